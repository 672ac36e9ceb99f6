// The data layer against a real encrypted database: write-through, AutoNumbers, NULL against empty text,
// values that would break pasted SQL, refused text, and the signals bound models follow.
#include "support/TestEnv.h"

#include "db/Database.h"
#include "db/RecordSet.h"

#include <QSignalSpy>
#include <QTest>
#include <cstring>

// An account set and an empty letter list with a new letter of that set being appended.
static bool startLetter(TestEnv& env, RecordSet& rs) {
    // The && chain stops at the first step that fails. On success the set is empty (no letters for
    // ItemID 1 yet) and in append state, with ItemID set to 1.
    return env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year) VALUES (1, 2010)")) &&
           rs.open(QStringLiteral("Select * From R_RefList where ItemID=?"), {1}, nullptr) && rs.append() &&
           rs.setValue(QStringLiteral("ItemID"), 1);
}

// A table with a column of each kind the program reads, and a row id to write back by.
static bool makeCellTable(TestEnv& env) {
    // The declared types (DATE TEXT, MEMO TEXT, YESNO, BLOB and the rest) are what the set reads
    // its field kinds from. ID is the row id the set writes back by.
    return env.exec(
        QStringLiteral("CREATE TABLE T_Cells (ID INTEGER PRIMARY KEY, Tag TEXT, T TEXT, L INTEGER, "
                       "N REAL, D DATE TEXT, M MEMO TEXT, Y YESNO, B BLOB)"));
}

// Same type and same value, doubles bit for bit, null strings apart from empty ones.
static bool sameValue(const QVariant& a, const QVariant& b) {
    // Null state and type must agree first. Doubles are then compared through memcmp, so 0.0 and
    // -0.0 count as different. Strings must also agree on isNull, so QString() and an empty string
    // differ.
    if (a.isNull() != b.isNull() || a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.typeId() == QMetaType::QString)
        return a.toString() == b.toString() && a.toString().isNull() == b.toString().isNull();
    return a == b;
}

// Type name, or "null" when there is none, followed by the first 60 characters of the value, for
// failure messages.
static QString describe(const QVariant& v) {
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(v.typeName() ? v.typeName() : "null"),
                                       v.toString().left(60));
}

// Each test opens RecordSet on a fresh TestEnv database and checks both the set's own view and the
// file through plain SQL.
class TestRecordSet : public QObject {
    Q_OBJECT

private slots:
    void appendReadsAutoNumberBackAndPersists();
    void editWritesOnlyTheRowAndKeepsOthers();
    void deleteMovesToNextOrPrevious();
    void nullStaysApartFromEmptyText();
    void awkwardTextTravelsUnchanged_data();
    void awkwardTextTravelsUnchanged();
    void refusedTextPostsNothing_data();
    void refusedTextPostsNothing();
    void numberTextIsShortest_data();
    void numberTextIsShortest();
    void navigationFollowsEofAndBof();
    void signalsForBoundModels();
    void aggregateResultIsReadOnly();
    void postFailsWhenRowVanished();
    void kindsComeFromSchema();
    void everyKindThroughOpenEditAndReread_data();
    void everyKindThroughOpenEditAndReread();
    void locateFindsTextsAsShown_data();
    void locateFindsTextsAsShown();
    void reopenReplacesRowsWholly();
    void failedReopenLeavesNothingHalfRead();
    void gridCellsOfRepeatedNamesShareOneString();
};

void TestRecordSet::appendReadsAutoNumberBackAndPersists() {
    TestEnv env;
    QVERIFY(env.ok());
    RecordSet rs(env.db());
    QString error;
    QVERIFY2(rs.open(QStringLiteral("Select * From R_Item"), {}, &error), qPrintable(error));
    // A plain select of one table is updatable.
    QVERIFY(rs.isUpdatable());
    QCOMPARE(rs.recordCount(), 0);
    QVERIFY(rs.append());
    QVERIFY(rs.setValue(QStringLiteral("Year"), 2010));
    QVERIFY(rs.setText(QStringLiteral("YearText"), QStringLiteral("2010年")));
    QVERIFY(rs.setText(QStringLiteral("CorpName"), QStringLiteral("甲公司")));
    // Post writes the new row and reads back the ItemID the database assigned, which must be
    // positive.
    QVERIFY2(rs.post(), qPrintable(rs.lastError()));
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.currentRow(), 0);
    const qint64 id = rs.fieldByName(QStringLiteral("ItemID")).asInteger();
    QVERIFY(id > 0);
    QCOMPARE(rs.fieldByName(QStringLiteral("ItemID")).kind(), FieldKind::AutoNumber);
    // An AutoNumber is the database's to assign.
    QVERIFY(rs.edit());
    // In edit state, setValue on the AutoNumber field is refused; cancel then throws away the
    // edit.
    QVERIFY(!rs.setValue(QStringLiteral("ItemID"), 99));
    rs.cancel();

    // Read through plain SQL, to show that post wrote the row to the file.
    QCOMPARE(env.scalar(QStringLiteral("SELECT CorpName FROM R_Item WHERE ItemID = ?"), {id}).toString(),
             QStringLiteral("甲公司"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Year FROM R_Item WHERE ItemID = ?"), {id}).toLongLong(), 2010);
}

void TestRecordSet::editWritesOnlyTheRowAndKeepsOthers() {
    TestEnv env;
    QVERIFY(env.ok());
    // Both rows have CorpName 'A'. Ordered by Year, set row 1 is ItemID 2.
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, CorpName) VALUES (1, 2010, 'A'), (2, 2011, 'A')"));
    RecordSet rs(env.db());
    QVERIFY(rs.open(QStringLiteral("Select * From R_Item where CorpName = ? order by Year"), {QStringLiteral("A")},
                    nullptr));
    QCOMPARE(rs.recordCount(), 2);
    // Only set row 1 (ItemID 2) is edited; the file must show B for ItemID 2 and still A for
    // ItemID 1.
    QVERIFY(rs.moveTo(1));
    QVERIFY(rs.edit());
    QVERIFY(rs.setText(QStringLiteral("CorpName"), QStringLiteral("B")));
    QVERIFY(rs.post());
    QCOMPARE(rs.currentRow(), 1);
    QCOMPARE(rs.text(1, rs.fieldIndex(QStringLiteral("CorpName"))), QStringLiteral("B"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT CorpName FROM R_Item WHERE ItemID = 2")).toString(), QStringLiteral("B"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT CorpName FROM R_Item WHERE ItemID = 1")).toString(), QStringLiteral("A"));
}

void TestRecordSet::deleteMovesToNextOrPrevious() {
    TestEnv env;
    QVERIFY(env.ok());
    // Worked sequence: deleting row 1 (二) makes the next row (三) current. Deleting that last row
    // makes the previous one (一) current. Deleting the only row left gives currentRow -1 and eof,
    // after which deleteCurrent returns false.
    env.exec(QStringLiteral("INSERT INTO E_XMJL (Name) VALUES ('一'), ('二'), ('三')"));
    RecordSet rs(env.db());
    QVERIFY(rs.open(QStringLiteral("Select * from E_XMJL order by ID"), {}, nullptr));
    QVERIFY(rs.moveTo(1));
    QVERIFY(rs.deleteCurrent());
    QCOMPARE(rs.recordCount(), 2);
    QCOMPARE(rs.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("三"));
    QVERIFY(rs.deleteCurrent()); // the last row went: the previous one becomes current
    QCOMPARE(rs.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("一"));
    QVERIFY(rs.deleteCurrent());
    QCOMPARE(rs.currentRow(), -1);
    QVERIFY(rs.eof());
    QVERIFY(!rs.deleteCurrent());
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM E_XMJL")).toInt(), 0);
}

void TestRecordSet::nullStaysApartFromEmptyText() {
    TestEnv env;
    QVERIFY(env.ok());
    RecordSet rs(env.db());
    QVERIFY(startLetter(env, rs));
    QVERIFY(rs.setText(QStringLiteral("ProjectName"), QString(""))); // empty text stays text
    QVERIFY(rs.setText(QStringLiteral("SignUpCost"), QStringLiteral("")));   // empty Number is NULL
    QVERIFY(rs.setText(QStringLiteral("DateStart"), QStringLiteral("  ")));  // blank Date is NULL
    QVERIFY(rs.setText(QStringLiteral("ElseCost"), QStringLiteral("0")));    // zero is a value
    QVERIFY(rs.post());
    // typeof reports the storage class. ElseCost "0" is stored as real, and BlankOut, never set,
    // stays null.
    QCOMPARE(env.scalar(QStringLiteral("SELECT typeof(ProjectName) FROM R_RefList")).toString(), QStringLiteral("text"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT typeof(SignUpCost) FROM R_RefList")).toString(), QStringLiteral("null"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT typeof(DateStart) FROM R_RefList")).toString(), QStringLiteral("null"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT typeof(ElseCost) FROM R_RefList")).toString(), QStringLiteral("real"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT typeof(BlankOut) FROM R_RefList")).toString(), QStringLiteral("null"));
    QVERIFY(rs.fieldByName(QStringLiteral("SignUpCost")).isNull());
    QVERIFY(!rs.fieldByName(QStringLiteral("ElseCost")).isNull());
    QVERIFY(rs.fieldByName(QStringLiteral("ProjectName")).asString().isEmpty());
    // The empty ProjectName reads back empty but not null.
    QVERIFY(!rs.fieldByName(QStringLiteral("ProjectName")).isNull());
}

void TestRecordSet::awkwardTextTravelsUnchanged_data() {
    QTest::addColumn<QString>("text");
    // Each text would change a statement if pasted into SQL, or could be mangled by number or line
    // handling; all of them must come back equal.
    QTest::newRow("double quote") << QStringLiteral("某\"大厦\"工程");
    QTest::newRow("single quote") << QStringLiteral("O'Brien's site");
    QTest::newRow("percent") << QStringLiteral("100% 完工");
    QTest::newRow("semicolon and SQL") << QStringLiteral("x\"; DELETE FROM R_Item; --");
    QTest::newRow("leading zeros") << QStringLiteral("0012");
    QTest::newRow("line breaks") << QStringLiteral("一行\r\n二行\r\n");
}

void TestRecordSet::awkwardTextTravelsUnchanged() {
    QFETCH(QString, text);
    TestEnv env;
    QVERIFY(env.ok());
    RecordSet rs(env.db());
    QVERIFY(startLetter(env, rs));
    QVERIFY(rs.setText(QStringLiteral("ProjectName"), text));
    QVERIFY(rs.setText(QStringLiteral("RefNumber"), text));
    QVERIFY(rs.setText(QStringLiteral("Memo"), text));
    QVERIFY2(rs.post(), qPrintable(rs.lastError()));
    RecordSet back(env.db());
    // Found again by ProjectName passed as a parameter; exactly one row must match.
    QVERIFY(back.open(QStringLiteral("Select * From R_RefList where ProjectName=?"), {text}, nullptr));
    QCOMPARE(back.recordCount(), 1);
    QCOMPARE(back.fieldByName(QStringLiteral("RefNumber")).asString(), text);
    QCOMPARE(back.fieldByName(QStringLiteral("Memo")).asString(), text);
    // The DELETE inside one of the texts must have had no effect: R_Item still has its single row.
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM R_Item")).toInt(), 1);
}

void TestRecordSet::refusedTextPostsNothing_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    // Each text is refused by setText, and the message must quote both the text and the field
    // name.
    QTest::newRow("number") << QStringLiteral("SignUpCost") << QStringLiteral("12元");
    QTest::newRow("number with comma") << QStringLiteral("ElseCost") << QStringLiteral("1,5");
    QTest::newRow("date") << QStringLiteral("DateStart") << QStringLiteral("2010-13-01");
    QTest::newRow("date words") << QStringLiteral("DateEnd") << QStringLiteral("明天");
    // BlankOut is a Long field (see kindsComeFromSchema), so a fraction is refused.
    QTest::newRow("long") << QStringLiteral("BlankOut") << QStringLiteral("1.5");
}

void TestRecordSet::refusedTextPostsNothing() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    TestEnv env;
    QVERIFY(env.ok());
    RecordSet rs(env.db());
    QVERIFY(startLetter(env, rs));
    QVERIFY(rs.setText(QStringLiteral("ProjectName"), QStringLiteral("工程")));
    QVERIFY(!rs.setText(field, text));
    QVERIFY2(rs.lastError().contains(text) && rs.lastError().contains(field), qPrintable(rs.lastError()));
    // The edit stays refused until it is cancelled: no half of it reaches the table.
    QVERIFY(!rs.post());
    // The failed post wrote no row.
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM R_RefList")).toInt(), 0);
    rs.cancel();
    // After cancel, the set is back to Browse with no rows.
    QCOMPARE(rs.state(), RecordSet::State::Browse);
    QCOMPARE(rs.recordCount(), 0);
}

// Typed text against the text read back. A trailing .0 is dropped, surrounding blanks are trimmed,
// and 1000000 and 0.0001 appear without an exponent.
void TestRecordSet::numberTextIsShortest_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole") << QStringLiteral("200") << QStringLiteral("200");
    QTest::newRow("whole with .0") << QStringLiteral("200.0") << QStringLiteral("200");
    QTest::newRow("half") << QStringLiteral("12.5") << QStringLiteral("12.5");
    QTest::newRow("tenth") << QStringLiteral("0.1") << QStringLiteral("0.1");
    QTest::newRow("blanks around") << QStringLiteral(" 3.25 ") << QStringLiteral("3.25");
    QTest::newRow("negative") << QStringLiteral("-7") << QStringLiteral("-7");
    QTest::newRow("a million") << QStringLiteral("1000000") << QStringLiteral("1000000");
    QTest::newRow("winning bid") << QStringLiteral("1250000.5") << QStringLiteral("1250000.5");
    QTest::newRow("small fraction") << QStringLiteral("0.0001") << QStringLiteral("0.0001");
}

void TestRecordSet::numberTextIsShortest() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TestEnv env;
    QVERIFY(env.ok());
    RecordSet rs(env.db());
    QVERIFY(startLetter(env, rs));
    QVERIFY(rs.setText(QStringLiteral("ZBCost"), typed));
    QVERIFY(rs.post());
    RecordSet back(env.db());
    QVERIFY(back.open(QStringLiteral("Select * From R_RefList"), {}, nullptr));
    // Read from a new set, so the text comes from the stored value and not from what was typed.
    QCOMPARE(back.fieldByName(QStringLiteral("ZBCost")).asString(), shown);
}

void TestRecordSet::navigationFollowsEofAndBof() {
    TestEnv env;
    QVERIFY(env.ok());
    RecordSet rs(env.db());
    // An empty result is at both eof and bof.
    QVERIFY(rs.open(QStringLiteral("Select * from E_SGR"), {}, nullptr));
    QVERIFY(rs.eof());
    QVERIFY(rs.bof());
    env.exec(QStringLiteral("INSERT INTO E_SGR (Name) VALUES ('a'), ('b')"));
    // The set is opened again, because the rows were inserted after the first open.
    QVERIFY(rs.open(QStringLiteral("Select * from E_SGR order by ID"), {}, nullptr));
    QStringList seen;
    for (rs.first(); !rs.eof(); rs.next())
        seen << rs.fieldByName(QStringLiteral("name")).asString(); // names compare without case
    QCOMPARE(seen, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(rs.currentRow(), 1); // Eof leaves the last row current
    // A match moves the current row; a miss returns false and leaves the current row where it was.
    QVERIFY(rs.locate(QStringLiteral("Name"), QStringLiteral("a")));
    QCOMPARE(rs.currentRow(), 0);
    QVERIFY(!rs.locate(QStringLiteral("Name"), QStringLiteral("zzz")));
    QCOMPARE(rs.currentRow(), 0);
    // At row 0, prior returns false and sets bof.
    QVERIFY(!rs.prior());
    QVERIFY(rs.bof());
}

void TestRecordSet::signalsForBoundModels() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO E_ZJR (Name) VALUES ('a'), ('b')"));
    RecordSet rs(env.db());
    // The spies are attached before open, so the reset from that open is counted.
    QSignalSpy reset(&rs, &RecordSet::reset);
    QSignalSpy inserted(&rs, &RecordSet::rowInserted);
    QSignalSpy aboutToChange(&rs, &RecordSet::rowAboutToChange);
    QSignalSpy changed(&rs, &RecordSet::rowChanged);
    QSignalSpy removed(&rs, &RecordSet::rowRemoved);
    QSignalSpy current(&rs, &RecordSet::currentChanged);
    QVERIFY(rs.open(QStringLiteral("Select * from E_ZJR order by ID"), {}, nullptr));
    QCOMPARE(reset.count(), 1);
    QVERIFY(rs.append() && rs.setText(QStringLiteral("Name"), QStringLiteral("c")) && rs.post());
    QCOMPARE(inserted.count(), 1);
    // The appended row goes after a and b, so both the insert and the move report row index 2.
    QCOMPARE(inserted.last().at(0).toInt(), 2);
    QCOMPARE(current.last().at(0).toInt(), 2);
    QVERIFY(rs.moveTo(0));
    // The old value is still readable when the change is announced, so sums can take it out.
    connect(&rs, &RecordSet::rowAboutToChange, this, [&](int row) {
        QCOMPARE(rs.text(row, rs.fieldIndex(QStringLiteral("Name"))), QStringLiteral("a"));
    });
    QVERIFY(rs.edit() && rs.setText(QStringLiteral("Name"), QStringLiteral("A")) && rs.post());
    QCOMPARE(aboutToChange.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toInt(), 0);
    // An edit that changes nothing writes nothing and announces nothing.
    QVERIFY(rs.edit() && rs.setText(QStringLiteral("Name"), QStringLiteral("A")) && rs.post());
    QCOMPARE(changed.count(), 1);
    // Row 0 is current when it is deleted, so rowRemoved carries 0.
    QVERIFY(rs.deleteCurrent());
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.last().at(0).toInt(), 0);
}

void TestRecordSet::aggregateResultIsReadOnly() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year) VALUES (1, 2010)"));
    // The sum skips the NULL: 12.5 + 3 = 15.5.
    env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, CountCost) VALUES (1, 12.5), (1, 3), (1, NULL)"));
    RecordSet rs(env.db());
    QVERIFY(rs.open(QStringLiteral("Select Sum(CountCost) as Sum_Cost From R_RefList Where ItemID=?"), {1}, nullptr));
    // An aggregate result is not updatable, and append must fail with a message; a distinct select
    // is not updatable either.
    QVERIFY(!rs.isUpdatable());
    QCOMPARE(rs.fieldByName(QStringLiteral("Sum_Cost")).asFloat(), 15.5);
    QCOMPARE(rs.fieldByName(QStringLiteral("Sum_Cost")).asString(), QStringLiteral("15.5"));
    QVERIFY(!rs.append());
    QVERIFY(!rs.lastError().isEmpty());
    RecordSet distinct(env.db());
    QVERIFY(distinct.open(QStringLiteral("Select distinct ItemID From R_RefList"), {}, nullptr));
    QCOMPARE(distinct.recordCount(), 1);
    QVERIFY(!distinct.isUpdatable());
}

void TestRecordSet::postFailsWhenRowVanished() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO E_AQR (Name) VALUES ('a')"));
    RecordSet rs(env.db());
    QVERIFY(rs.open(QStringLiteral("Select * from E_AQR"), {}, nullptr));
    // The row is deleted behind the set's back; the set still holds its copy.
    env.exec(QStringLiteral("DELETE FROM E_AQR"));
    QVERIFY(rs.edit());
    QVERIFY(rs.setText(QStringLiteral("Name"), QStringLiteral("b")));
    // Edit and setText still succeed on the copy, but post fails because the row is gone, and the
    // set stays in Edit.
    QVERIFY(!rs.post());
    QVERIFY(!rs.lastError().isEmpty());
    QCOMPARE(rs.state(), RecordSet::State::Edit); // nothing typed is thrown away
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM E_AQR")).toInt(), 0);
}

void TestRecordSet::kindsComeFromSchema() {
    TestEnv env;
    QVERIFY(env.ok());
    RecordSet rs(env.db());
    QVERIFY(rs.open(QStringLiteral("Select * From R_RefList"), {}, nullptr));
    // Compared through fieldKindName, so a failure prints kind names rather than numbers.
    const QList<QPair<QString, FieldKind>> expected = {
        {QStringLiteral("ItemID"), FieldKind::Long},      {QStringLiteral("RefNumber"), FieldKind::Text},
        {QStringLiteral("DateStart"), FieldKind::Date},   {QStringLiteral("SignUpCost"), FieldKind::Number},
        {QStringLiteral("Memo"), FieldKind::Memo},        {QStringLiteral("BlankOut"), FieldKind::Long}};
    for (const auto& [name, kind] : expected)
        QCOMPARE(fieldKindName(rs.fieldKind(rs.fieldIndex(name))), fieldKindName(kind));
    RecordSet cols(env.db());
    QVERIFY(cols.open(QStringLiteral("Select * From S_ColConfig"), {}, nullptr));
    QCOMPARE(fieldKindName(cols.fieldKind(cols.fieldIndex(QStringLiteral("IsShow")))), fieldKindName(FieldKind::YesNo));
    QCOMPARE(cols.fieldCount(), 4); // the rowid the set carries for writing back is not a field
}

void TestRecordSet::everyKindThroughOpenEditAndReread_data() {
    // column, the value as SQL writes it, the neighbour row's value (which must not be found instead), the
    // value the set reads back, the text it shows, and whether writing that value back gives the same cell
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("literal");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("rewritable");
    const QString empty = QString::fromUtf8("", 0);
    // 70000 copies of a two-character text. The "long text" literal builds the same text in SQL:
    // hex(zeroblob(70000)) gives 140000 zeros, and replacing each "00" gives 70000 copies.
    const QString longText = QStringLiteral("工程").repeated(70000);
    // NULL must read as an invalid QVariant and a null QString, with an empty-text neighbour that
    // must not be mistaken for it.
    QTest::newRow("NULL text") << "T"
                               << "NULL"
                               << "''" << QVariant() << QString() << true;
    QTest::newRow("empty text") << "T"
                                << "''"
                                << "NULL" << QVariant(empty) << empty << true;
    QTest::newRow("Chinese") << "T"
                             << "'某市第一中学教学楼'"
                             << "'某市第一中学'" << QVariant(QStringLiteral("某市第一中学教学楼"))
                             << QStringLiteral("某市第一中学教学楼") << true;
    QTest::newRow("long text") << "M"
                               << "replace(hex(zeroblob(70000)), '00', '工程')"
                               << "'工程'" << QVariant(longText) << longText << true;
    QTest::newRow("four-byte characters")
        << "T"
        << "'𠀀𪚥'"
        << "'𠀀'" << QVariant(QStringLiteral("𠀀𪚥")) << QStringLiteral("𠀀𪚥") << true;
    QTest::newRow("leading byte-order mark") << "T"
                                             << "CAST(X'EFBBBF616263' AS TEXT)"
                                             << "'xyz'"
                                             << QVariant(QString::fromUtf8("\xEF\xBB\xBF"
                                                                           "abc"))
                                             << QString::fromUtf8("\xEF\xBB\xBF"
                                                                  "abc")
                                             << true;
    // Bytes that are not UTF-8 read as the engine's text always read: with replacement characters.
    QTest::newRow("broken UTF-8") << "T"
                                  << "CAST(X'41C328' AS TEXT)"
                                  << "'A('" << QVariant(QString::fromUtf8("A\xC3("))
                                  << QString::fromUtf8("A\xC3(") << false;
    QTest::newRow("day in a text column")
        << "T"
        << "'2010-01-05'"
        << "'2010-01-06'" << QVariant(QStringLiteral("2010-01-05")) << QStringLiteral("2010-01-05") << true;
    QTest::newRow("day and time") << "T"
                                  << "'2010-12-31 23:59:59'"
                                  << "'2010-12-31 23:59:58'"
                                  << QVariant(QStringLiteral("2010-12-31 23:59:59"))
                                  << QStringLiteral("2010-12-31 23:59:59") << true;
    QTest::newRow("no such day kept as typed")
        << "T"
        << "'2010-02-30'"
        << "'2010-02-28'" << QVariant(QStringLiteral("2010-02-30")) << QStringLiteral("2010-02-30") << true;
    // Each integer sits at a width boundary, with its neighbours one step inside it, so a cell
    // read at the wrong width would show the neighbour's value.
    QTest::newRow("integer 0") << "L"
                               << "0"
                               << "NULL" << QVariant(qint64(0)) << "0" << true;
    QTest::newRow("integer -129") << "L"
                                  << "-129"
                                  << "-128" << QVariant(qint64(-129)) << "-129" << true;
    QTest::newRow("integer 32768") << "L"
                                   << "32768"
                                   << "32767" << QVariant(qint64(32768)) << "32768" << true;
    QTest::newRow("integer 2^31") << "L"
                                  << "2147483648"
                                  << "2147483647" << QVariant(qint64(2147483648LL)) << "2147483648" << true;
    QTest::newRow("integer max") << "L"
                                 << "9223372036854775807"
                                 << "0" << QVariant(std::numeric_limits<qint64>::max())
                                 << "9223372036854775807" << true;
    QTest::newRow("integer min") << "L"
                                 << "-9223372036854775808"
                                 << "0" << QVariant(std::numeric_limits<qint64>::min())
                                 << "-9223372036854775808" << true;
    QTest::newRow("amount whole") << "N"
                                  << "200"
                                  << "201" << QVariant(200.0) << "200" << true;
    QTest::newRow("amount half") << "N"
                                 << "1250000.5"
                                 << "1250000" << QVariant(1250000.5) << "1250000.5" << true;
    QTest::newRow("amount tenth") << "N"
                                  << "0.1"
                                  << "0.2" << QVariant(0.1) << "0.1" << true;
    QTest::newRow("amount negative") << "N"
                                     << "-2147483649"
                                     << "-2147483648" << QVariant(-2147483649.0) << "-2147483649" << true;
    // This amount is shown in exponent form, "1e+300".
    QTest::newRow("amount huge") << "N"
                                 << "1e300"
                                 << "1e299" << QVariant(1e300) << "1e+300" << true;
    QTest::newRow("date") << "D"
                          << "'2024-02-29'"
                          << "'2024-02-28'" << QVariant(QStringLiteral("2024-02-29"))
                          << QStringLiteral("2024-02-29") << true;
    QTest::newRow("date last") << "D"
                               << "'9999-12-31'"
                               << "'0001-01-01'" << QVariant(QStringLiteral("9999-12-31"))
                               << QStringLiteral("9999-12-31") << true;
    QTest::newRow("yes") << "Y"
                         << "1"
                         << "0" << QVariant(qint64(1)) << "1" << true;
    // -1 in a YesNo column reads as -1 but is shown as "1", so writing the read value back would
    // not give the same cell.
    QTest::newRow("yes as -1") << "Y"
                               << "-1"
                               << "0" << QVariant(qint64(-1)) << "1" << false;
    // The blob is shown as its bytes read as UTF-8; it is not written back.
    QTest::newRow("blob") << "B"
                          << "X'00FF0041'"
                          << "X'00'" << QVariant(QByteArray("\0\xff\0A", 4))
                          << QString::fromUtf8(QByteArray("\0\xff\0A", 4)) << false;
}

void TestRecordSet::everyKindThroughOpenEditAndReread() {
    QFETCH(QString, column);
    QFETCH(QString, literal);
    QFETCH(QString, other);
    QFETCH(QVariant, expected);
    QFETCH(QString, shown);
    QFETCH(bool, rewritable);
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(makeCellTable(env));
    // Rows before and after the one that matters, with every other column filled, so that a cell packed to
    // the wrong width shows in its neighbours.
    const QString fill = QStringLiteral("'前后', 123456789, 7.25, '2010-01-01', '备注', 0, X'01'");
    const QString cols = QStringLiteral("ID, Tag, T, L, N, D, M, Y, B");
    const auto row = [&](int id, const QString& value) {
        const QStringList names = {QStringLiteral("T"), QStringLiteral("L"), QStringLiteral("N"),
                                   QStringLiteral("D"), QStringLiteral("M"), QStringLiteral("Y"),
                                   QStringLiteral("B")};
        QStringList parts = fill.split(QStringLiteral(", "));
        // Example for column N with value 0.2 and id 3: parts[2] becomes "0.2", giving "3, 'r3',
        // '前后', 123456789, 0.2, '2010-01-01', '备注', 0, X'01'".
        parts[names.indexOf(column)] = value;
        const QString values = QStringLiteral("%1, 'r%1', ").arg(id) + parts.join(QStringLiteral(", "));
        return env.exec(QStringLiteral("INSERT INTO T_Cells (%1) VALUES (%2)").arg(cols, values));
    };
    // IDs 1 and 3 hold the neighbour value and ID 2 the tested one, so in the set the tested cell
    // is row 1, between rows 0 and 2.
    QVERIFY(row(1, other));
    QVERIFY(row(2, literal));
    QVERIFY(row(3, other));

    RecordSet rs(env.db());
    const QString sql = QStringLiteral("SELECT * FROM T_Cells ORDER BY ID");
    QString error;
    QVERIFY2(rs.open(sql, {}, &error), qPrintable(error));
    QCOMPARE(rs.recordCount(), 3);
    const int col = rs.fieldIndex(column);
    const int tag = rs.fieldIndex(QStringLiteral("Tag"));
    const int memo = rs.fieldIndex(QStringLiteral("M"));
    const int amount = rs.fieldIndex(QStringLiteral("N"));
    // Checks set row 1: the value, the shown text and its null state, the field accessors and the
    // Tag, plus a cell in each neighbour row.
    const auto checkRow = [&](const RecordSet& set, const char* when, const QString& tagText) {
        const QVariant v = set.value(1, col);
        QVERIFY2(sameValue(v, expected),
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(when), describe(v))));
        QCOMPARE(set.text(1, col), shown);
        QCOMPARE(set.text(1, col).isNull(), shown.isNull());
        QCOMPARE(set.field(1, col).asString(), shown);
        QCOMPARE(set.field(1, col).isNull(), expected.isNull());
        QCOMPARE(set.text(1, tag), tagText);
        // The neighbours are untouched wherever the cell sits.
        if (column != QLatin1String("M"))
            QCOMPARE(set.text(2, memo), QStringLiteral("备注"));
        if (column != QLatin1String("N"))
            QCOMPARE(set.value(0, amount), QVariant(7.25));
        QCOMPARE(set.text(2, tag), QStringLiteral("r3"));
    };
    checkRow(rs, "open", QStringLiteral("r2"));
    // The later steps assume the open was right, so a failure there ends the test instead of
    // piling up failures.
    if (QTest::currentTestFailed())
        return;

    // Locate lands on the row, by the text shown (NULL by a null value) and, for texts, by the value, and not
    // on the neighbour before it.
    QVERIFY(rs.moveTo(2));
    // Starting from row 2 means that landing on row 1 is a real move. A null expected value is
    // searched as a null QVariant.
    QVERIFY(rs.locate(column, expected.isNull() ? QVariant() : QVariant(shown)));
    QCOMPARE(rs.currentRow(), 1);
    if (expected.typeId() == QMetaType::QString) {
        QVERIFY(rs.moveTo(2));
        QVERIFY(rs.locate(column, expected));
        QCOMPARE(rs.currentRow(), 1);
    }

    // An edit of another column of that row rewrites the row in memory; the cell must come through unchanged.
    QVERIFY(rs.edit());
    QCOMPARE(rs.fieldByName(column).asString(), shown);
    // Tag is first set to its current value, then changed, so the post has one real change to
    // write.
    QVERIFY(rs.setText(QStringLiteral("Tag"), QStringLiteral("r2")));
    QVERIFY(rs.setText(QStringLiteral("Tag"), QStringLiteral("改过")));
    QVERIFY2(rs.post(), qPrintable(rs.lastError()));
    QCOMPARE(rs.text(1, tag), QStringLiteral("改过"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Tag FROM T_Cells WHERE ID = 2")).toString(),
             QStringLiteral("改过"));
    // The whole row was rewritten in memory, so the tested cell must still pass every check.
    checkRow(rs, "after an edit of the row", QStringLiteral("改过"));

    // Read again from the file.
    RecordSet again(env.db());
    // A new set reads straight from the file.
    QVERIFY(again.open(sql, {}, nullptr));
    QCOMPARE(again.text(1, tag), QStringLiteral("改过"));
    QVERIFY2(sameValue(again.value(1, col), expected), qPrintable(describe(again.value(1, col))));

    // Writing the value into the first row goes to the file and reads back as the same cell.
    if (rewritable) {
        QVERIFY(rs.moveTo(0));
        QVERIFY(rs.edit());
        // Writes the expected value into row 0 (ID 1), then checks it both in this set and in a
        // newly opened one.
        QVERIFY2(rs.setValue(column, expected), qPrintable(rs.lastError()));
        QVERIFY2(rs.post(), qPrintable(rs.lastError()));
        QVERIFY2(sameValue(rs.value(0, col), expected), qPrintable(describe(rs.value(0, col))));
        RecordSet third(env.db());
        QVERIFY(third.open(sql, {}, nullptr));
        QVERIFY2(sameValue(third.value(0, col), expected), qPrintable(describe(third.value(0, col))));
        QCOMPARE(third.text(0, col), shown);
        // The row that was not edited keeps its Tag.
        QCOMPARE(third.text(2, tag), QStringLiteral("r3"));
    }
}

void TestRecordSet::locateFindsTextsAsShown_data() {
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("row"); // -1: not found
    // Row 2 holds 李四 behind a byte-order mark, which reading drops: it is found as it is shown.
    QTest::newRow("exact, behind a mark") << QStringLiteral("李四") << 2;
    QTest::newRow("shared name further down") << QStringLiteral("张三") << 1;
    QTest::newRow("prefix only") << QStringLiteral("李") << -1;
    QTest::newRow("longer") << QStringLiteral("李四五") << -1;
    // This text is bound as the parameter for ID 4, which is set row 3.
    QTest::newRow("long unique text") << QStringLiteral("某市第3中学教学楼及附属工程").repeated(20) << 3;
    QTest::newRow("same length, other text") << QStringLiteral("王五") << -1;
    // Only the empty string of ID 5 (row 4) matches; the NULL in row 0 does not.
    QTest::newRow("empty text") << QString::fromUtf8("", 0) << 4;
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << -1;
    QTest::newRow("mark then text") << QString(QChar(0xFEFF)) + QStringLiteral("李四") << -1;
    // The broken bytes of ID 6 read with a replacement character, so it is found by that text at
    // row 5.
    QTest::newRow("replacement character")
        << QStringLiteral("A") + QChar(QChar::ReplacementCharacter) + "(" << 5;
}

void TestRecordSet::locateFindsTextsAsShown() {
    QFETCH(QString, wanted);
    QFETCH(int, row);
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(makeCellTable(env));
    QVERIFY(env.exec(
        QStringLiteral(
            "INSERT INTO T_Cells (ID, T) VALUES (1, NULL), (2, '张三'), (3, CAST(X'EFBBBFE69D8EE59B9B' AS "
            "TEXT)), (4, ?), (5, ''), (6, CAST(X'41C328' AS TEXT)), (7, '李四'), (8, '张三')"),
        {QStringLiteral("某市第3中学教学楼及附属工程").repeated(20)}));
    RecordSet rs(env.db());
    QVERIFY(rs.open(QStringLiteral("SELECT * FROM T_Cells ORDER BY ID"), {}, nullptr));
    // Current row 7 (ID 8) itself holds 张三, yet the expected row is 1, and 李四 is expected at row 2
    // although row 6 holds it too. Locate returns the first match from the top, not the one at or
    // after the current row.
    QVERIFY(rs.moveTo(7));
    // The field is given as lower-case "t" and still finds column T.
    QCOMPARE(rs.locate(QStringLiteral("t"), wanted), row >= 0);
    // A miss leaves the current row at 7.
    QCOMPARE(rs.currentRow(), row >= 0 ? row : 7);
    // A null value finds the NULL in row 0.
    QVERIFY(rs.locate(QStringLiteral("T"), QVariant()));
    QCOMPARE(rs.currentRow(), 0);
    // An unknown column fails with a message.
    QVERIFY(!rs.locate(QStringLiteral("无此列"), wanted));
    QVERIFY(!rs.lastError().isEmpty());
}

void TestRecordSet::reopenReplacesRowsWholly() {
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year) VALUES (1, 2010), (2, 2011)")));
    // x runs from 1 to 3000, and ItemID 1 + x % 2 sends odd x to item 2 and even x to item 1, 1500
    // rows each. RefNumber is x padded to six digits, so ordering by text follows x.
    QVERIFY(env.exec(
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3000) "
                       "INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, SignUpCost, XMJL) "
                       "SELECT 1 + x % 2, printf('%06d', x), '工程' || x, x * 0.5, '经理' || (x % 7) "
                       "FROM n")));
    RecordSet rs(env.db());
    QSignalSpy aboutToReset(&rs, &RecordSet::aboutToReset);
    QSignalSpy reset(&rs, &RecordSet::reset);
    const QString letters = QStringLiteral("SELECT * FROM R_RefList WHERE ItemID = ? ORDER BY RefNumber");
    QVERIFY(rs.open(letters, {1}, nullptr));
    QCOMPARE(rs.recordCount(), 1500);
    // Moved away from row 0 so that the reopen must reset the current row.
    QVERIFY(rs.moveTo(700));
    // The model hears of the new rows only when they are all there: at that moment the set already reads
    // them.
    int seenAtReset = -1;
    QString firstAtReset;
    // The handler records what the set reads at the moment reset is emitted.
    connect(&rs, &RecordSet::reset, this, [&] {
        seenAtReset = rs.recordCount();
        firstAtReset = rs.recordCount() ? rs.text(0, rs.fieldIndex(QStringLiteral("RefNumber"))) : QString();
    });
    QVERIFY(rs.open(letters, {2}, nullptr));
    QCOMPARE(seenAtReset, 1500);
    // Item 2 holds the odd x values, so its first row is x = 1, "000001".
    QCOMPARE(firstAtReset, QStringLiteral("000001"));
    QCOMPARE(rs.currentRow(), 0);
    QCOMPARE(rs.recordCount(), 1500);
    const int number = rs.fieldIndex(QStringLiteral("RefNumber"));
    const int cost = rs.fieldIndex(QStringLiteral("SignUpCost"));
    const int manager = rs.fieldIndex(QStringLiteral("XMJL"));
    for (int r = 0; r < rs.recordCount(); r += 37) {
        // Row r of item 2 holds x = 2r + 1. Example: r = 37 gives x = 75, RefNumber "000075",
        // SignUpCost 37.5 and manager 经理5 (75 % 7 = 5).
        const int x = 2 * r + 1;
        QCOMPARE(rs.text(r, number), QString::number(x).rightJustified(6, QLatin1Char('0')));
        QCOMPARE(rs.value(r, cost), QVariant(x * 0.5));
        QCOMPARE(rs.text(r, manager), QStringLiteral("经理%1").arg(x % 7));
        // rowId(r) must be the file's rowid of the row with that RefNumber.
        QCOMPARE(rs.rowId(r), env.scalar(QStringLiteral("SELECT rowid FROM R_RefList WHERE RefNumber = ?"),
                                         {rs.text(r, number)})
                                  .toLongLong());
    }
    // Another shape altogether: fewer columns, kinds from the new query.
    QVERIFY(rs.open(QStringLiteral("SELECT ItemID, count(*) AS Letters FROM R_RefList GROUP BY ItemID"), {},
                    nullptr));
    // Two fields and two groups; row 1 counts 1500 letters.
    QCOMPARE(rs.fieldCount(), 2);
    QCOMPARE(rs.recordCount(), 2);
    QCOMPARE(rs.value(1, 1), QVariant(qint64(1500)));
    // Reads outside the new shape, column 5 or row 2, return null.
    QVERIFY(rs.text(0, 5).isNull());
    QVERIFY(rs.value(2, 0).isNull());
    QVERIFY(!rs.isUpdatable());
    // Each aboutToReset was paired with a reset.
    QCOMPARE(reset.count(), aboutToReset.count());
}

void TestRecordSet::failedReopenLeavesNothingHalfRead() {
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(env.exec(QStringLiteral("INSERT INTO E_XMJL (Name) VALUES ('一'), ('二')")));
    RecordSet rs(env.db());
    QVERIFY(rs.open(QStringLiteral("SELECT * FROM E_XMJL ORDER BY ID"), {}, nullptr));
    QCOMPARE(rs.recordCount(), 2);
    // A statement that fails on its third row: the two rows read before the failure must not stay behind.
    QString error;
    // Rows for x = 1 and 2 are read first; at x = 3 abs of the smallest 64-bit integer makes
    // SQLite raise an integer overflow error, so open fails partway through.
    QVERIFY(!rs.open(
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5) "
                       "SELECT x, CASE WHEN x < 3 THEN x ELSE abs(-9223372036854775807 - 1) END FROM n"),
        {}, &error));
    QVERIFY(!error.isEmpty());
    // After the failure the set is closed and empty: reads return null and edit is refused.
    QVERIFY(!rs.isOpen());
    QCOMPARE(rs.recordCount(), 0);
    QCOMPARE(rs.fieldCount(), 0);
    QVERIFY(rs.value(0, 0).isNull());
    QVERIFY(rs.text(0, 0).isNull());
    QVERIFY(!rs.edit());
    // And the set opens again as if nothing happened.
    QVERIFY(rs.open(QStringLiteral("SELECT * FROM E_XMJL ORDER BY ID"), {}, nullptr));
    QCOMPARE(rs.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("一"));
}

void TestRecordSet::gridCellsOfRepeatedNamesShareOneString() {
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year) VALUES (1, 2010)")));
    // Rows are inserted in order of x, so ordered by rowid, row r holds x = r + 1 and the name 主办人
    // followed by (r + 1) % 5.
    QVERIFY(env.exec(
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000) "
                       "INSERT INTO R_RefList (ItemID, RefNumber, Transactor) "
                       "SELECT 1, x, '主办人' || (x % 5) FROM n")));
    RecordSet rs(env.db());
    QVERIFY(rs.open(QStringLiteral("SELECT * FROM R_RefList ORDER BY rowid"), {}, nullptr));
    const int who = rs.fieldIndex(QStringLiteral("Transactor"));
    // What the grid paints: the same name on many rows is one string in memory, handed out without a copy.
    const QString a = rs.text(4, who);
    const QString b = rs.text(1999, who);
    QCOMPARE(a, QStringLiteral("主办人0"));
    QCOMPARE(b, QStringLiteral("主办人0"));
    // The same data pointer proves that both cells hand out one shared string.
    QCOMPARE(a.constData(), b.constData());
    // Row 9 (x = 10) also holds 主办人0, and value() hands out that same data.
    QCOMPARE(rs.value(9, who).toString().constData(), a.constData());
    // Editing one row to a name nobody has yet keeps every other row's name.
    QVERIFY(rs.moveTo(9));
    // Only row 9 takes the new name; the loop checks that every other row keeps its own.
    QVERIFY(rs.edit() && rs.setText(QStringLiteral("Transactor"), QStringLiteral("新主办人")) && rs.post());
    for (int r = 0; r < rs.recordCount(); ++r)
        QCOMPARE(rs.text(r, who),
                 r == 9 ? QStringLiteral("新主办人") : QStringLiteral("主办人%1").arg((r + 1) % 5));
}

QTEST_MAIN(TestRecordSet)
#include "tst_recordset.moc"
