// The file engine's statements as the server reads them: parameters, names, LIKE and GLOB, and where no value
// (NULL) sorts.
#include "db/PgDialect.h"

#include <QTest>

// Table-driven checks of the text that PgDialect::translate produces; only its .sql member is
// compared.
class TestPgDialect : public QObject {
    Q_OBJECT

private slots:
    void nullsSortAsInTheFile_data();
    void nullsSortAsInTheFile();
    void likeTakesNoEscapeCharacter_data();
    void likeTakesNoEscapeCharacter();
};

void TestPgDialect::nullsSortAsInTheFile_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    // The phrase goes after each ORDER BY term, on a new line. An ascending term (no keyword or
    // asc) gets NULLS FIRST; a descending one gets NULLS LAST.
    const QString first = QStringLiteral("\nNULLS FIRST"), last = QStringLiteral("\nNULLS LAST");
    QTest::newRow("one term") << "Select a From t Order By a" << "Select a From t Order By a" + first;
    QTest::newRow("descending") << "Select a From t Order By a Desc" << "Select a From t Order By a Desc" + last;
    // Each of the three terms gets its own phrase, placed before the comma that follows it.
    QTest::newRow("several terms") << "Select a From t order by a, b DESC, c asc"
                                   << "Select a From t order by a" + first + ", b DESC" + last + ", c asc" + first;
    // COLLATE PINYIN is written as the quoted, lower-case "pinyin", and NULLS FIRST follows the
    // collation.
    QTest::newRow("collation") << "Select a From t Order By a COLLATE PINYIN, b"
                               << "Select a From t Order By a COLLATE \"pinyin\"" + first + ", b" + first;
    // A term that already states its NULLS order keeps it unchanged; only b gets a phrase.
    QTest::newRow("said already") << "Select a From t Order By a Nulls Last, b"
                                  << "Select a From t Order By a Nulls Last, b" + first;
    QTest::newRow("before limit") << "Select a From t Order By a Limit 5" << "Select a From t Order By a " + first + " Limit 5";
    QTest::newRow("function call term") << "Select a From t Order By coalesce(a, b), c"
                                        << "Select a From t Order By coalesce(a, b)" + first + ", c" + first;
    // The ORDER BY inside the subquery is rewritten as well, with the phrase before its Limit.
    QTest::newRow("in a subquery") << "Select a From t Where a In (Select b From u Order By b Desc Limit 1)"
                                   << "Select a From t Where a In (Select b From u Order By b Desc " + last + " Limit 1)";
    // An ORDER BY inside an OVER clause gets the phrase before the closing bracket.
    QTest::newRow("window") << "Select row_number() Over (Partition By a Order By b) From t"
                            << "Select row_number() Over (Partition By a Order By b" + first + ") From t";
    // ORDER BY inside a quoted string is left alone.
    QTest::newRow("in a string") << "Select a From t Where a = 'order by x'" << "Select a From t Where a = 'order by x'";
    // The newline at the start of the phrase is what keeps NULLS FIRST out of the trailing --
    // comment.
    QTest::newRow("comment at the end") << "Select a From t Order By a -- the name"
                                        << "Select a From t Order By a -- the name" + first;
    // Each ? becomes a numbered $n, counted from 1 in the order of appearance.
    QTest::newRow("no order") << "Select a From t Where b=?" << "Select a From t Where b=$1";
    QTest::newRow("parameter term") << "Select a From t Order By ?" << "Select a From t Order By $1" + first;
}

void TestPgDialect::nullsSortAsInTheFile() {
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    // The second argument is empty; only the translated text is checked.
    QCOMPARE(PgDialect::translate(sql, {}).sql, expected);
}

void TestPgDialect::likeTakesNoEscapeCharacter_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    // Each LIKE becomes ILIKE, with this phrase added after its pattern so that no character acts
    // as an escape.
    const QString none = QStringLiteral(" ESCAPE ''");
    QTest::newRow("at the end") << "Select a From t Where b like ?" << "Select a From t Where b ILIKE $1" + none;
    QTest::newRow("a built pattern") << "Select a From t Where b like '%' || ? || '%'"
                                     << "Select a From t Where b ILIKE '%' || $1 || '%'" + none;
    // The phrase ends at the pattern, before "and"; the second ? becomes $2.
    QTest::newRow("before and") << "Select a From t Where b like ? and c=?" << "Select a From t Where b ILIKE $1" + none + " and c=$2";
    QTest::newRow("before or, in brackets") << "Select a From t Where (b like ? or c like ?) and d=1"
                                            << "Select a From t Where (b ILIKE $1" + none + " or c ILIKE $2" + none + ") and d=1";
    // Both rewrites in one statement: the ESCAPE phrase goes before Order By, and the order term
    // gets NULLS FIRST.
    QTest::newRow("a call in the pattern") << "Select a From t Where b like lower(?) Order By a"
                                           << "Select a From t Where b ILIKE lower($1)" + none + " Order By a\nNULLS FIRST";
    QTest::newRow("not like") << "Select a From t Where b not like ?" << "Select a From t Where b not ILIKE $1" + none;
    // A LIKE that names its own escape character gets no phrase.
    QTest::newRow("its own escape") << "Select a From t Where b like ? escape '!'"
                                    << "Select a From t Where b ILIKE $1 escape '!'";
    QTest::newRow("a column of the select") << "Select b like ?, c From t" << "Select b ILIKE $1" + none + ", c From t";
    QTest::newRow("in a case") << "Select Case When b like ? Then 1 Else 0 End From t"
                               << "Select Case When b ILIKE $1" + none + " Then 1 Else 0 End From t";
    QTest::newRow("in a string") << "Select a From t Where b = 'x like y'" << "Select a From t Where b = 'x like y'";
    // As with NULLS, the phrase goes on a new line after the comment, so the comment does not
    // swallow it.
    QTest::newRow("before a comment line") << "Select a From t Where b like ? -- the keyword\n and c=1"
                                           << "Select a From t Where b ILIKE $1 -- the keyword\nESCAPE ''\n and c=1";
}

void TestPgDialect::likeTakesNoEscapeCharacter() {
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    // The same call as above, with the second argument empty.
    QCOMPARE(PgDialect::translate(sql, {}).sql, expected);
}

QTEST_GUILESS_MAIN(TestPgDialect)
#include "tst_pgdialect.moc"
