// Copying the register from the file to a server: each table goes over in one COPY, and every value arrives as
// it was, whatever characters its text holds.
#include "support/PgTestServer.h"
#include "support/TestEnv.h"

#include "admin/EngineCopy.h"
#include "db/Database.h"
#include "db/RecordSet.h"

#include <QTest>
#include <cstring>

namespace {

// Two values match only when both are null or both are not null and both have the same type.
// Doubles are compared by their raw bytes, so a value must come back with the exact same bit
// pattern, for example 0.1 + 0.2. A value rounded on the way fails, and so does 0.0 against -0.0.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() != b.isNull() || a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    return a == b;
}

// Used only in failure messages. It prints the type name with the text, so a null, an empty string
// and a value with the same text but another type are told apart.
QString show(const QVariant& v) {
    return v.isNull() ? QStringLiteral("NULL") : QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName()), v.toString());
}

} // namespace

class TestServerCopy : public QObject {
    Q_OBJECT
private slots:
    // Fails the whole test case at once when no server cluster can be reached. The message names
    // the setting the test server reads.
    void initTestCase() { QVERIFY2(PgTestServer::available(), "no test cluster (INTRO_LETTERS_PG_STATE)"); }

    void everyValueArrivesInOneStatementPerTable() {
        TestEnv env;
        QVERIFY(env.ok());
        // Texts that COPY's own format gives a meaning to, and numbers that must keep every bit.
        const QStringList texts = {QStringLiteral("制表\t符"), QStringLiteral("两\n行"), QStringLiteral("回车\r\n"),
                                   QStringLiteral("反斜杠\\"), QStringLiteral("\\N"), QStringLiteral("\\.")
                                   , QStringLiteral(""), QStringLiteral("引号\"'"), QStringLiteral("工程名称")};
        // Six amounts, one of them null. Row i takes amounts[i % 6], so each amount appears fifty
        // times over the 300 rows.
        const QVariantList amounts = {12.5, 200.0, 0.1 + 0.2, 1e-7, QVariant(), -3.25};
        QString error;
        // The 301 inserts run in one transaction on the file.
        QVERIFY(env.db().begin(&error));
        env.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText, CorpName) Values (1, 2024, '2024年', '甲\t公司')"));
        // RefNumber is "2024" plus i padded to three digits, for example i = 7 gives "2024007".
        // The numbers are fixed width, so ordering by them puts the rows in the same order on both
        // sides. ProjectName cycles through the nine texts. Memo is null on every seventh row;
        // otherwise it is text (i + 3) % 9 repeated 1 + i % 4 times, for example i = 5 gives text
        // 8 twice. BlankOut is 1 on every tenth row.
        const int letters = 300;
        for (int i = 0; i < letters; ++i)
            env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName, Memo, CountCost, DateStart, BlankOut) "
                                    "Values (1, ?, ?, ?, ?, ?, ?)"),
                     {QStringLiteral("2024%1").arg(i, 3, 10, QLatin1Char('0')), texts.at(i % texts.size()),
                      i % 7 == 0 ? QVariant() : QVariant(texts.at((i + 3) % texts.size()).repeated(1 + i % 4)),
                      amounts.at(i % amounts.size()), QStringLiteral("2024-02-29"), i % 10 == 0 ? 1 : 0});
        QVERIFY(env.db().commit(&error));

        // An empty name means the server could not make the database, and the reason is in error.
        const ServerSettings server = PgTestServer::freshDatabase(true, &error);
        QVERIFY2(!server.name.isEmpty(), qPrintable(error));
        Database target;
        QVERIFY2(target.openServer(server, &error), qPrintable(error));
        // Counts the statements that write letters on the server.
        QVERIFY2(target.execScript(QStringLiteral(
                                       "CREATE TABLE copy_statements (n integer);"
                                       "INSERT INTO copy_statements VALUES (0);"
                                       "CREATE FUNCTION count_statement() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                       "BEGIN UPDATE copy_statements SET n = n + 1; RETURN NULL; END $$;"
                                       "CREATE TRIGGER count_statement AFTER INSERT ON \"R_RefList\" "
                                       "FOR EACH STATEMENT EXECUTE FUNCTION count_statement();"),
                                   &error),
                 qPrintable(error));

        QString summary;
        QVERIFY2(EngineCopy::copyAll(env.db(), target, true, &summary, &error), qPrintable(error));
        // n == 1 proves that all 300 letters went over in a single statement.
        QCOMPARE(target.scalar(QStringLiteral("Select n From copy_statements"), {}, &error).toInt(), 1);

        // Both sides are read with the same statement and order, so row r on the file and on the
        // server hold the same letter.
        const QString letterSql = QStringLiteral("Select * From R_RefList Order By RefNumber");
        RecordSet a(env.db()), b(target);
        QVERIFY(a.open(letterSql, {}, &error));
        QVERIFY2(b.open(letterSql, {}, &error), qPrintable(error));
        // Checked against letters rather than against a's count, so a file that lost rows would
        // not hide a short copy.
        QCOMPARE(b.recordCount(), letters);
        QCOMPARE(b.fieldCount(), a.fieldCount());
        // Every cell must match in nullness, type and value. A date or number that comes back as
        // text fails here.
        for (int r = 0; r < a.recordCount(); ++r)
            for (int c = 0; c < a.fieldCount(); ++c)
                QVERIFY2(sameValue(a.value(r, c), b.value(r, c)),
                         qPrintable(QStringLiteral("row %1 %2: file %3, server %4")
                                        .arg(r)
                                        .arg(a.fieldName(c), show(a.value(r, c)), show(b.value(r, c)))));
        // The tab inside the R_Item name must survive too, not only the texts in R_RefList.
        QCOMPARE(target.scalar(QStringLiteral("Select CorpName From R_Item"), {}, &error).toString(), QStringLiteral("甲\t公司"));
    }

    // A value the server refuses ends the copy with nothing written and the reason told.
    void aRefusedRowLeavesTheServerAsItWas() {
        TestEnv env;
        QVERIFY(env.ok());
        // This row and the one after are valid. Only the R_Item row with the year in words below
        // is refused.
        env.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText) Values (1, 2024, '2024年')"));
        env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber) Values (1, '2024001')"));
        // The file keeps a year written in words; the server's whole-number column does not take it.
        env.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText) Values (2, '二〇二五', '2025年')"));
        QString error;
        const ServerSettings server = PgTestServer::freshDatabase(true, &error);
        QVERIFY2(!server.name.isEmpty(), qPrintable(error));
        Database target;
        QVERIFY2(target.openServer(server, &error), qPrintable(error));
        // Counted before the copy, so the check at the end proves the copy added nothing, whatever
        // the fresh database already holds.
        const qint64 sets = target.scalar(QStringLiteral("Select Count(*) From R_Item"), {}, &error).toLongLong();
        QString summary;
        // The copy must report failure and fill error.
        QVERIFY(!EngineCopy::copyAll(env.db(), target, true, &summary, &error));
        QVERIFY(!error.isEmpty());
        // The failed copy must not leave a transaction open on the target.
        QVERIFY(!target.inTransaction());
        // R_RefList stays empty although its own row is valid, so a failure in one table also
        // undoes what other tables received.
        QCOMPARE(target.scalar(QStringLiteral("Select Count(*) From R_RefList"), {}, &error).toLongLong(), 0);
        QCOMPARE(target.scalar(QStringLiteral("Select Count(*) From R_Item"), {}, &error).toLongLong(), sets);
    }
};

QTEST_MAIN(TestServerCopy)
#include "tst_server_copy.moc"
