// The server engine against a real PostgreSQL cluster (a ctest fixture starts it): the same statements give the
// same rows, kinds and values as the encrypted file; another seat's change is never overwritten; the server
// going away is told and survived; a second host takes over.
#include "support/PgTestServer.h"

#include "admin/DatabaseBackup.h"
#include "admin/EngineCopy.h"
#include "core/AppSettings.h"
#include "core/DataCon.h"
#include "core/ServerLogin.h"
#include "support/Modal.h"
#include "ui/Prompt.h"
#include "core/DatabaseSetup.h"
#include "core/DbMessages.h"
#include "db/Database.h"
#include "db/RecordSet.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFile>
#include <QProcess>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstring>
#include <future>
#include <optional>
#include <thread>

namespace {

// Type and null-ness must match. Doubles are compared by their bytes, so 0.30000000000000004 read
// back from one engine as 0.3 fails. Everything else uses QVariant's ==.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() != b.isNull() || a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    return a == b;
}

// Formats a value for failure messages as "NULL" or as type(value).
QString show(const QVariant& v) {
    return v.isNull() ? QStringLiteral("NULL")
                      : QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName()), v.toString());
}

// The rows both engines hold: amounts that are not exact in binary, a million, a whole number, no amount;
// letters without a date; names in Latin of both cases and in Chinese.
bool fill(Database& db) {
    // The last failing statement's error is logged with the statement, and fill stops at the first
    // failure.
    QString error;
    auto run = [&](const QString& sql, const QVariantList& params) {
        if (db.exec(sql, params, &error))
            return true;
        qWarning("%s: %s", qPrintable(sql), qPrintable(error));
        return false;
    };
    // The first account set gets ItemID 1 by hand. The second leaves ItemID to the engine, and the
    // letters below refer to it as set 2.
    if (!run(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (?, ?, ?, ?)"),
             {1, 2024, QStringLiteral("2024"), QStringLiteral("栎川建设")}) ||
        !run(QStringLiteral("INSERT INTO R_Item (Year, YearText) VALUES (?, ?)"), {2025, QStringLiteral("2025")}))
        return false;
    const QString insert = QStringLiteral(
        "INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, Transactor, DateStart, CountCost, BlankOut, Memo, "
        "ISZhongbiao) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Seven letters: five in set 1 and two in set 2, the counts later checks rely on. The amounts
    // cover an inexact 0.1 + 0.2, 1000000.0, a whole 3.0 and NULL. The memos cover CRLF, NULL and
    // an empty string, and one letter has an empty DateStart.
    const QVariantList rows[] = {
        {1, QStringLiteral("2024001"), QStringLiteral("Alpha 道路工程"), QStringLiteral("张三"),
         QStringLiteral("2024-03-05"), 0.1 + 0.2, 0, QStringLiteral("第一行\r\n第二行"), QStringLiteral("是")},
        {1, QStringLiteral("2024002"), QStringLiteral("alpha 桥梁"), QStringLiteral("李四"),
         QStringLiteral("2024-11-20"), 1000000.0, 1, QVariant(), QStringLiteral("否")},
        {1, QStringLiteral("2024003"), QStringLiteral("BETA 大楼"), QStringLiteral("阿明"),
         QStringLiteral("2024-03-31"), 12.5, QVariant(), QString(""), QStringLiteral("是")},
        {1, QStringLiteral("2024010"), QStringLiteral("Ärger 学校 50%"), QStringLiteral("王五"), QString(""),
         QVariant(), 0, QStringLiteral("x"), QVariant()},
        {1, QStringLiteral("2024004"), QStringLiteral("gamma_1"), QStringLiteral("赵六"),
         QStringLiteral("2025-01-01"), 3.0, 0, QVariant(), QStringLiteral("是")},
        {2, QStringLiteral("2025001"), QStringLiteral("其他帐套"), QStringLiteral("张三"),
         QStringLiteral("2025-02-02"), 7.25, 0, QVariant(), QVariant()},
        // A path typed into a project name: a backslash is text like any other character.
        {2, QStringLiteral("2025002"), QStringLiteral("C:\\data\\新建_1"), QStringLiteral("李四"),
         QStringLiteral("2025-02-03"), 1.0, 0, QStringLiteral("见 \\\\srv\\共享"), QVariant()},
    };
    for (const QVariantList& r : rows)
        if (!run(insert, r))
            return false;
    // One template row, so R_Report is not empty for the "next key" query.
    return run(QStringLiteral("INSERT INTO R_Report (ReportName, ReportPath) VALUES (?, ?)"),
               {QStringLiteral("介绍信"), QStringLiteral("Report/a.fr3")});
}

// The settings of a program folder that name the server database s, logging in as user.
bool nameServer(const QString& folder, const ServerSettings& s, const QString& user) {
    // Writes the settings file the program folder is read from: engine, host, port, name and user.
    // It has no password line. Success needs the open and a write of more than zero bytes.
    QFile ini(QDir(folder).filePath(QStringLiteral("RAZConfig.ini")));
    return ini.open(QIODevice::WriteOnly) &&
           ini.write(QStringLiteral("[Database]\nEngine=postgresql\nHost=%1\nPort=%2\nName=%3\nUser=%4\n")
                         .arg(s.host, s.port, s.name, user)
                         .toUtf8()) > 0;
}

// Runs the command-line tool on the program folder; its exit code, and what it wrote to stderr when asked.
int runCli(const QString& folder, const QStringList& arguments, QString* stderrText = nullptr) {
    // INTRO_LETTERS_HOME tells the tool which program folder to use, and CLI_PATH is a
    // compile-time macro. The wait is capped at 120 s, and stderr is read only when the caller
    // asks for it.
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("INTRO_LETTERS_HOME"), folder);
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(CLI_PATH), arguments);
    cli.waitForFinished(120000);
    if (stderrText)
        *stderrText = QString::fromUtf8(cli.readAllStandardError());
    return cli.exitCode();
}

} // namespace

// m_file and m_server are opened and filled alike once in initTestCase, and the comparison tests
// share them. Tests that change rows or stop the server each make their own fresh server database.
class TestServerEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAnswersOnBothEngines_data();
    void sameAnswersOnBothEngines();
    void aListWithoutOrderKeepsItAfterAnEdit();
    void editOfAChangedRowIsRefusedKeepingWhatWasTyped();
    void rowDeletedUnderAnOpenEditorIsSaidToBeGone();
    void serverGoneIsToldAndTheNextCommandReconnects();
    void secondHostTakesOverWhenTheFirstIsDown();
    void cliInitMakesTheSchemaOnTheServerOnce();
    void otherSeatsChangesAreHeard();
    void passwordIsAskedAgainUntilRightOrCancelled();
    void passwordDialogTakesThePasswordHidden();
    void migrateBothWaysKeepsEveryRowAndRefusesToOverwriteLetters();
    void backupIsAFileAndRestoreWaitsForOtherSeats();
    void permissionProblemsNameTheMissingRight();
    void encryptionThatCannotBeMadeIsToldWhy_data();
    void encryptionThatCannotBeMadeIsToldWhy();
    void wrongPasswordFromThePasswordFileIsToldSo();
    void stoppedServerIsToldWithinBounds_data();
    void stoppedServerIsToldWithinBounds();

private:
    ServerSettings newServerDatabase();
    QTemporaryDir m_dir;
    Database m_file;
    Database m_server;
};

// On failure this logs why and returns settings with an empty name, which each caller checks. The
// databases it makes are filled or queried at once, with no init run first.
ServerSettings TestServerEngine::newServerDatabase() {
    QString error;
    const ServerSettings s = PgTestServer::freshDatabase(true, &error);
    if (s.name.isEmpty())
        qWarning("No server database: %s", qPrintable(error));
    return s;
}

// Fails at once if the cluster fixture is not up. It then makes a new encrypted file with the
// default key and opens a fresh server database, and fills both with the same rows.
void TestServerEngine::initTestCase() {
    QVERIFY2(PgTestServer::available(), "the test cluster is not running (INTRO_LETTERS_PG_STATE)");
    QString error;
    const QString path = m_dir.filePath(QStringLiteral("Data.mdb"));
    QVERIFY2(DatabaseSetup::create(path, AppSettings::defaultDatabaseKey(), QStringLiteral("888888"), &error),
             qPrintable(error));
    QVERIFY2(m_file.open(path, AppSettings::defaultDatabaseKey(), &error), qPrintable(error));
    const ServerSettings s = newServerDatabase();
    QVERIFY(!s.name.isEmpty());
    QVERIFY2(m_server.openServer(s, &error), qPrintable(error));
    QVERIFY(m_server.isServer());
    QVERIFY(fill(m_file));
    QVERIFY(fill(m_server));
}

void TestServerEngine::sameAnswersOnBothEngines_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    // -1 means the count is not fixed here, as for S_ColConfig, whose rows come from setup. Only
    // the two engines are then compared.
    QTest::addColumn<int>("rows"); // how many rows the answer has, so that an empty answer on both fails
    // Monthly totals for one set. The GLOB keeps only well-formed dates, which drops the letter
    // with an empty DateStart. The CASE adds only numeric amounts. For set 1 the months are 3, 11,
    // 3 and 1, giving three groups.
    const QString stats = QStringLiteral(
        "Select CAST(substr(DateStart,6,2) AS INTEGER) AS M, "
        "total(CASE WHEN typeof(CountCost) IN ('integer','real') THEN CountCost ELSE 0 END) AS V "
        "From R_RefList Where ItemID=? and DateStart GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' "
        "Group By M Order By M");
    QTest::newRow("whole letters, every kind") << QStringLiteral("Select * From R_RefList where ItemID=? Order By RefNumber")
                                               << QVariantList{1} << 5;
    // '%ALPHA%' matches "Alpha 道路工程" and "alpha 桥梁", two rows. The "ä%" row below expects 0, since
    // "Ärger" must not match a lower-case ä.
    QTest::newRow("like ignores Latin case")
        << QStringLiteral("Select ProjectName From R_RefList where ItemID=? and ProjectName like '%' || ? || '%' Order By RefNumber")
        << QVariantList{1, QStringLiteral("ALPHA")} << 2;
    QTest::newRow("like on Chinese") << QStringLiteral("Select RefNumber From R_RefList where ProjectName like ? Order By RefNumber")
                                     << QVariantList{QStringLiteral("%大楼")} << 1;
    QTest::newRow("like keeps case of other letters")
        << QStringLiteral("Select RefNumber From R_RefList where ProjectName like ?") << QVariantList{QStringLiteral("ä%")} << 0;
    QTest::newRow("pinyin order") << QStringLiteral("Select Transactor, DateStart From R_RefList Where ItemID=? Order BY Transactor COLLATE PINYIN,DateStart")
                                  << QVariantList{1} << 5;
    // The letter with no amount must come first when ascending and last when descending, on both
    // engines.
    QTest::newRow("no amount sorts first") << QStringLiteral("Select RefNumber, CountCost From R_RefList Where ItemID=? Order By CountCost, RefNumber")
                                           << QVariantList{1} << 5;
    QTest::newRow("and last when descending")
        << QStringLiteral("Select RefNumber From R_RefList Where ItemID=? Order By CountCost Desc, Memo COLLATE PINYIN, RefNumber")
        << QVariantList{1} << 5;
    // A NULL memo must sort before an empty one. Ties are broken by RefNumber descending, so the
    // order is fixed.
    QTest::newRow("no memo before an empty one") << QStringLiteral("Select RefNumber, Memo From R_RefList Where ItemID=? Order By Memo, RefNumber Desc")
                                                 << QVariantList{1} << 5;
    QTest::newRow("monthly sums") << stats << QVariantList{1} << 3;
    QTest::newRow("sums by clerk")
        << QStringLiteral("Select Transactor AS T, total(CountCost) AS V From R_RefList Where ItemID=? Group By Transactor Order BY Transactor COLLATE PINYIN")
        << QVariantList{1} << 5;
    // March 2024 holds 2024-03-05 and 2024-03-31, compared as text. Count(*) still gives one row.
    QTest::newRow("date range") << QStringLiteral("Select Count(*) From R_RefList where ItemID=? and DateStart>=? and DateStart<=?")
                                << QVariantList{1, QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31")} << 1;
    QTest::newRow("lower equals") << QStringLiteral("Select * From R_RefList where ItemID=? and lower(ProjectName)=lower(?)")
                                  << QVariantList{1, QStringLiteral("ALPHA 桥梁")} << 1;
    QTest::newRow("next key") << QStringLiteral("Select Coalesce(Max(ID), 0) + 1 From R_Report") << QVariantList{} << 1;
    QTest::newRow("yes/no column") << QStringLiteral("Select * From S_ColConfig Order By \"Index\"") << QVariantList{} << -1;
    QTest::newRow("rights with line breaks") << QStringLiteral("Select Name, Pur From I_SysUser") << QVariantList{} << 1;
    QTest::newRow("account sets, one numbered by the engine") << QStringLiteral("Select * From R_Item Order By ItemID")
                                                              << QVariantList{} << 2;
    // The keyword search's statement with backslashes typed into the keyword: no engine takes "\\" as an escape.
    const QString keyword = QStringLiteral("Select RefNumber From R_RefList where ProjectName like '%' || ? || '%' Order By RefNumber");
    // These keyword rows show that a backslash is a plain character. "50\%" expects 0: as an
    // escape it would match "50%" in "Ärger 学校 50%". As plain text it needs "50\", which no name
    // has. "data\%" matches "C:\data\新建_1" through the same reading.
    QTest::newRow("backslash in a keyword") << keyword << QVariantList{QStringLiteral("C:\\data")} << 1;
    QTest::newRow("a lone backslash") << keyword << QVariantList{QStringLiteral("\\")} << 1;
    QTest::newRow("a backslash last") << keyword << QVariantList{QStringLiteral("C:\\")} << 1;
    QTest::newRow("backslash before a wildcard") << keyword << QVariantList{QStringLiteral("data\\%")} << 1;
    QTest::newRow("backslash before a percent sign") << keyword << QVariantList{QStringLiteral("50\\%")} << 0;
    // The pattern has two backslashes before "srv", matching the memo of set 2's second letter.
    QTest::newRow("two backslashes") << QStringLiteral("Select RefNumber From R_RefList where Memo like ?")
                                     << QVariantList{QStringLiteral("%\\\\srv%")} << 1;
    // With ESCAPE '!', "!_" is a literal underscore while the backslash is still plain text, so
    // "C:\data\新建_1" matches.
    QTest::newRow("backslash with its own escape") << QStringLiteral("Select RefNumber From R_RefList where ProjectName like ? ESCAPE '!'")
                                                   << QVariantList{QStringLiteral("%\\新建!_1")} << 1;
    // The Memo pattern "x" has no wildcard and would match set 1's memo "x". ItemID=2 leaves only
    // the path row.
    QTest::newRow("backslash in a pattern among conditions")
        << QStringLiteral("Select RefNumber From R_RefList where (ProjectName like ? or Memo like ?) and ItemID=? Order By RefNumber")
        << QVariantList{QStringLiteral("%\\data%"), QStringLiteral("x"), 2} << 1;
    // Set 1 has three letters with ISZhongbiao '是'.
    QTest::newRow("won bids") << QStringLiteral("Select * From R_RefList Where ItemID=? and ISZhongbiao=?")
                              << QVariantList{1, QStringLiteral("是")} << 3;
}

void TestServerEngine::sameAnswersOnBothEngines() {
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(int, rows);
    // Both engines run the same text with the same parameters. The file engine's count is checked
    // against the expected number, and the server's against the file engine's.
    RecordSet file(m_file), server(m_server);
    QString error;
    QVERIFY2(file.open(sql, params, &error), qPrintable(error));
    QVERIFY2(server.open(sql, params, &error), qPrintable(error));
    if (rows >= 0)
        QCOMPARE(file.recordCount(), rows);
    QCOMPARE(server.recordCount(), file.recordCount());
    QCOMPARE(server.fieldCount(), file.fieldCount());
    QCOMPARE(server.isUpdatable(), file.isUpdatable());
    for (int c = 0; c < file.fieldCount(); ++c) {
        // Expressions are named by each engine in its own way; columns and aliases are named alike.
        if (!file.fieldName(c).contains(QLatin1Char('(')))
            QCOMPARE(server.fieldName(c), file.fieldName(c));
        // Kinds are compared through fieldKindName, so a failure prints readable names on both
        // sides.
        QCOMPARE(fieldKindName(server.fieldKind(c)), fieldKindName(file.fieldKind(c)));
        for (int r = 0; r < file.recordCount(); ++r) {
            const QVariant a = file.value(r, c), b = server.value(r, c);
            QVERIFY2(sameValue(a, b), qPrintable(QStringLiteral("row %1 %2: file %3, server %4")
                                                     .arg(r).arg(file.fieldName(c), show(a), show(b))));
            // The display text must match as well as the value, so formatting of doubles and dates
            // agrees.
            QCOMPARE(server.text(r, c), file.text(r, c));
        }
    }
}

// Setting CountCost to itself changes no value but still writes the row on both engines. The five
// letters of set 1 must come back in the same order before and after.
void TestServerEngine::aListWithoutOrderKeepsItAfterAnEdit() {
    // The letter list asks for no order: the file engine gives the rows as they were stored, before and after
    // one of them is saved; the server must not move a saved row to the end.
    const QString sql = QStringLiteral("Select RefNumber From R_RefList where ItemID=?");
    auto numbers = [&](Database& db) {
        RecordSet rs(db);
        QStringList out;
        if (!rs.open(sql, {1}, nullptr))
            return QStringList{QStringLiteral("(failed)")};
        for (int r = 0; r < rs.recordCount(); ++r)
            out << rs.text(r, 0);
        return out;
    };
    const QStringList before = numbers(m_file);
    QCOMPARE(before.size(), 5);
    QCOMPARE(numbers(m_server), before);
    for (Database* db : {&m_file, &m_server})
        QVERIFY(db->exec(QStringLiteral("Update R_RefList Set CountCost=CountCost Where RefNumber=?"),
                         {before.first()}, nullptr));
    QCOMPARE(numbers(m_file), before);
    QCOMPARE(numbers(m_server), before);
}

void TestServerEngine::editOfAChangedRowIsRefusedKeepingWhatWasTyped() {
    const ServerSettings s = newServerDatabase();
    Database seatA, seatB;
    // Only seat A has a describer, so only A's lastError carries the user's message checked below.
    seatA.setDescriber(&DbMessages::describe);
    QString error;
    QVERIFY2(seatA.openServer(s, &error) && seatB.openServer(s, &error), qPrintable(error));
    QVERIFY(fill(seatA));
    RecordSet a(seatA), b(seatB);
    const QString sql = QStringLiteral("Select * From R_RefList where ItemID=? Order By RefNumber");
    QVERIFY(a.open(sql, {1}, nullptr) && b.open(sql, {1}, nullptr));
    QVERIFY(a.isUpdatable());

    // Seat B saves first; seat A, still holding the old row, must not overwrite it.
    QVERIFY(b.edit() && b.setValue(QStringLiteral("ProjectName"), QStringLiteral("B 改过")) && b.post());
    QVERIFY(a.edit() && a.setValue(QStringLiteral("Introducer"), QStringLiteral("A 输入的")));
    QVERIFY(!a.post());
    QCOMPARE(a.failure().kind, DbError::Kind::ChangedByOther);
    QCOMPARE(a.lastError(), QStringLiteral("此记录已被其他用户修改，请刷新后重试。"));
    // The refused post leaves A in Edit with the typed value, so nothing the user typed is lost.
    QCOMPARE(a.state(), RecordSet::State::Edit);
    QCOMPARE(a.fieldByName(QStringLiteral("Introducer")).asString(), QStringLiteral("A 输入的"));
    QCOMPARE(seatA.scalar(QStringLiteral("Select ProjectName From R_RefList Where RefNumber=?"), {QStringLiteral("2024001")}, nullptr)
                 .toString(),
             QStringLiteral("B 改过"));
    // The Introducer must still be NULL, so scalar must give an invalid QVariant.
    QVERIFY(!seatA.scalar(QStringLiteral("Select Introducer From R_RefList Where RefNumber=?"), {QStringLiteral("2024001")}, nullptr)
                 .isValid());

    // After a reload the same edit goes through, and the other seat's change stays.
    a.cancel();
    QVERIFY(a.open(sql, {1}, nullptr));
    QVERIFY(a.edit() && a.setValue(QStringLiteral("Introducer"), QStringLiteral("A 输入的")) && a.post());
    QCOMPARE(seatB.scalar(QStringLiteral("Select ProjectName || '/' || Introducer From R_RefList Where RefNumber=?"),
                          {QStringLiteral("2024001")}, nullptr)
                 .toString(),
             QStringLiteral("B 改过/A 输入的"));

    // The same refusal for the other registers: a staff name, a client agent, a user, a template row of
    // either register.
    const std::pair<QString, QString> registers[] = {
        {QStringLiteral("E_XMJL"), QStringLiteral("Name")},          {QStringLiteral("E_Client"), QStringLiteral("Name")},
        {QStringLiteral("I_SysUser"), QStringLiteral("Name")},       {QStringLiteral("R_Report"), QStringLiteral("ReportName")},
        {QStringLiteral("W_Report"), QStringLiteral("ReportName")},
    };
    // Each table gets a row "甲". B renames it "乙" first, then A's rename to "丙" must be refused.
    // Afterwards exactly one "乙" and no "丙" remain.
    for (const auto& [table, column] : registers) {
        QVERIFY(seatA.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, column), {QStringLiteral("甲")}, nullptr));
        RecordSet x(seatA), y(seatB);
        const QString q = QStringLiteral("Select * From %1 Where %2=?").arg(table, column);
        QVERIFY(x.open(q, {QStringLiteral("甲")}, nullptr) && y.open(q, {QStringLiteral("甲")}, nullptr));
        QVERIFY(y.edit() && y.setValue(column, QStringLiteral("乙")) && y.post());
        QVERIFY(x.edit() && x.setValue(column, QStringLiteral("丙")));
        QVERIFY2(!x.post(), qPrintable(table));
        QCOMPARE(x.failure().kind, DbError::Kind::ChangedByOther);
        QCOMPARE(x.fieldByName(column).asString(), QStringLiteral("丙"));
        QCOMPARE(seatB.scalar(QStringLiteral("Select Count(*) From %1 Where %2=?").arg(table, column),
                              {QStringLiteral("乙")}, nullptr).toLongLong(), 1);
        QCOMPARE(seatB.scalar(QStringLiteral("Select Count(*) From %1 Where %2=?").arg(table, column),
                              {QStringLiteral("丙")}, nullptr).toLongLong(), 0);
    }
}

void TestServerEngine::rowDeletedUnderAnOpenEditorIsSaidToBeGone() {
    const ServerSettings s = newServerDatabase();
    Database seatA, seatB;
    QString error;
    QVERIFY2(seatA.openServer(s, &error) && seatB.openServer(s, &error), qPrintable(error));
    QVERIFY(fill(seatA));
    RecordSet a(seatA), b(seatB);
    const QString sql = QStringLiteral("Select * From R_RefList where ItemID=? Order By RefNumber");
    QVERIFY(a.open(sql, {1}, nullptr) && b.open(sql, {1}, nullptr));
    QVERIFY(a.edit() && a.setValue(QStringLiteral("Introducer"), QStringLiteral("还在输入")));
    // deleteCurrent removes 2024001, the first row of the ordered set, which A is editing.
    QVERIFY(b.deleteCurrent());
    QVERIFY(!a.post());
    QCOMPARE(a.failure().kind, DbError::Kind::RecordGoneNotSaved);
    // A stays in Edit with its typed value, and the post does not bring the deleted row back: the
    // count stays 0.
    QCOMPARE(a.state(), RecordSet::State::Edit);
    QCOMPARE(seatA.scalar(QStringLiteral("Select Count(*) From R_RefList Where RefNumber=?"), {QStringLiteral("2024001")}, nullptr)
                 .toLongLong(),
             0);
}

void TestServerEngine::serverGoneIsToldAndTheNextCommandReconnects() {
    const ServerSettings s = newServerDatabase();
    Database db;
    QString error;
    QVERIFY2(db.openServer(s, &error), qPrintable(error));
    QVERIFY(db.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year) VALUES (1, 2024)"), {}, nullptr));

    // Mid-save: the transaction is open and one row written when the server stops hard.
    QVERIFY(db.begin(nullptr));
    QVERIFY(db.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber) VALUES (1, '2024001')"), {}, nullptr));
    QVERIFY(PgTestServer::control(QStringLiteral("kill")));
    DbError why;
    QVERIFY(!db.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber) VALUES (1, '2024002')"), {}, &why));
    QCOMPARE(why.kind, DbError::Kind::ServerUnreachable);
    QVERIFY(!DbMessages::describe(why).isEmpty());
    // The commit must fail, and the rollback clears the connection's transaction state before the
    // next use.
    QVERIFY(!db.commit(&why));
    db.rollback();

    // While it is down every command says so; none crashes.
    RecordSet rs(db);
    // While the server is down, opening a record set fails with ServerUnreachable rather than a
    // generic error.
    QVERIFY(!rs.open(QStringLiteral("Select * From R_Item"), {}, &why));
    QCOMPARE(why.kind, DbError::Kind::ServerUnreachable);

    QVERIFY(PgTestServer::control(QStringLiteral("restart")));
    // The same Database object works after the restart without a new openServer, so a failed
    // command leads to a reconnect.
    QVERIFY2(rs.open(QStringLiteral("Select * From R_RefList"), {}, &error), qPrintable(error));
    // The row of the unconfirmed transaction is not there.
    QCOMPARE(rs.recordCount(), 0);
    // Inserting 2024001 again succeeds, which shows the lost transaction left no row behind.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber) VALUES (1, '2024001')"), {}, nullptr));
}

void TestServerEngine::secondHostTakesOverWhenTheFirstIsDown() {
    ServerSettings s = newServerDatabase();
    QTemporaryDir nowhere;
    // The host and port lists get a first entry that cannot answer. A host that is an absolute
    // path names a Unix socket directory to libpq, and this empty temporary directory holds no
    // socket. The connection must go on to the real host.
    s.host = nowhere.path() + QLatin1Char(',') + s.host;
    s.port = s.port + QLatin1Char(',') + s.port;
    Database db;
    QString error;
    QVERIFY2(db.openServer(s, &error), qPrintable(error));
    QVERIFY(db.serverName().startsWith(PgTestServer::cluster().host));
    QCOMPARE(db.scalar(QStringLiteral("Select Version From SchemaVersion"), {}, nullptr).toInt(), DatabaseSetup::kSchemaVersion);
}

void TestServerEngine::cliInitMakesTheSchemaOnTheServerOnce() {
    QString error;
    const ServerSettings s = PgTestServer::freshDatabase(false, &error);
    QVERIFY2(!s.name.isEmpty(), qPrintable(error));
    QTemporaryDir home;
    QVERIFY(nameServer(home.path(), s, s.user));
    auto init = [&](const QStringList& extra) { return runCli(home.path(), QStringList{QStringLiteral("init")} + extra); };
    QCOMPARE(init({}), 0);
    // Init against a server configuration makes no local data file.
    QVERIFY(!QFile::exists(QDir(home.path()).filePath(QStringLiteral("Data/Data.mdb"))));
    Database db;
    QVERIFY2(db.openServer(s, &error), qPrintable(error));
    QCOMPARE(db.scalar(QStringLiteral("Select Count(*) From S_ColConfig"), {}, nullptr).toLongLong(),
             m_file.scalar(QStringLiteral("Select Count(*) From S_ColConfig"), {}, nullptr).toLongLong());
    // The setup user's password is stored as an argon2id hash string, not as given.
    QVERIFY(db.scalar(QStringLiteral("Select Pass From I_SysUser"), {}, nullptr).toString().startsWith(QStringLiteral("$argon2id$")));
    // The server folds the unquoted table name to lower case, yet the column lists must equal the
    // file engine's.
    QCOMPARE(db.columns(QStringLiteral("r_reflist")), m_file.columns(QStringLiteral("R_RefList")));
    // A second init changes nothing and says so, unless told that an existing database is fine.
    QCOMPARE(init({}), 1);
    QCOMPARE(init({QStringLiteral("--if-missing")}), 0);
}

void TestServerEngine::otherSeatsChangesAreHeard() {
    const ServerSettings s = newServerDatabase();
    Database seatA, seatB;
    QString error;
    QVERIFY2(seatA.openServer(s, &error) && seatB.openServer(s, &error), qPrintable(error));
    QVERIFY(seatA.takeChanges().isEmpty());
    QVERIFY(seatB.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year) VALUES (7, 2024)"), {}, nullptr));
    QStringList heard;
    // Polls up to 50 times, 20 ms apart, about one second, until seat A hears of seat B's insert.
    // What it hears is the table's name.
    for (int i = 0; i < 50 && heard.isEmpty(); ++i) {
        heard = seatA.takeChanges();
        if (heard.isEmpty())
            QTest::qWait(20);
    }
    QCOMPARE(heard, QStringList{QStringLiteral("R_Item")});
    // A seat's own changes are no news to it.
    QVERIFY(seatA.exec(QStringLiteral("DELETE FROM R_Item WHERE ItemID = 7"), {}, nullptr));
    // After its own delete, seat A waits 100 ms and must still hear nothing, while seat B hears
    // R_Item.
    QTest::qWait(100);
    QVERIFY(seatA.takeChanges().isEmpty());
    QCOMPARE(seatB.takeChanges(), QStringList{QStringLiteral("R_Item")});
}

void TestServerEngine::migrateBothWaysKeepsEveryRowAndRefusesToOverwriteLetters() {
    QString error;
    const ServerSettings s = PgTestServer::freshDatabase(false, &error);
    QVERIFY2(!s.name.isEmpty(), qPrintable(error));
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("Data"));
    const QString path = QDir(home.path()).filePath(QStringLiteral("Data/Data.mdb"));
    // The migration reads a copy of the filled file in a fresh program folder, so m_file is never
    // touched.
    QVERIFY(QFile::copy(m_dir.filePath(QStringLiteral("Data.mdb")), path));
    QVERIFY(nameServer(home.path(), s, s.user));
    QString said; // the last run's stderr
    auto migrate = [&](const QStringList& options) {
        return runCli(home.path(), QStringList{QStringLiteral("migrate")} + options, &said);
    };
    const QString letters = QStringLiteral("Select * From R_RefList Order By ItemID, RefNumber");

    // Into an empty server database: the schema is made, every row arrives.
    QCOMPARE(migrate({QStringLiteral("--to"), QStringLiteral("postgresql")}), 0);
    Database server;
    QVERIFY2(server.openServer(s, &error), qPrintable(error));
    RecordSet a(m_file), b(server);
    QVERIFY(a.open(letters, {}, nullptr) && b.open(letters, {}, nullptr));
    QCOMPARE(b.recordCount(), a.recordCount());
    for (int r = 0; r < a.recordCount(); ++r)
        for (int c = 0; c < a.fieldCount(); ++c)
            QVERIFY2(sameValue(a.value(r, c), b.value(r, c)), qPrintable(a.fieldName(c)));
    // The server's own numbering goes on after the copied account sets.
    QVERIFY(server.exec(QStringLiteral("INSERT INTO R_Item (Year) VALUES (2030)"), {}, nullptr));
    // The copied sets are 1 and 2, so the server's own numbering must give 3 to the next set.
    QCOMPARE(server.lastInsertRowId(), 3);

    // The server now holds letters: a second copy is refused without --replace and changes nothing.
    QVERIFY(server.exec(QStringLiteral("UPDATE R_RefList SET ProjectName = ? WHERE RefNumber = ?"),
                        {QStringLiteral("服务器上改过"), QStringLiteral("2024001")}, nullptr));
    // The server now holds letters, so copying again without --replace exits 1. The row edited on
    // the server keeps its new name.
    QCOMPARE(migrate({QStringLiteral("--to"), QStringLiteral("postgresql")}), 1);
    QCOMPARE(server.scalar(QStringLiteral("Select ProjectName From R_RefList Where RefNumber=?"), {QStringLiteral("2024001")}, nullptr)
                 .toString(),
             QStringLiteral("服务器上改过"));

    // Back to a file: the old file holds letters, so again only with --replace; then it is kept beside.
    QCOMPARE(migrate({QStringLiteral("--to"), QStringLiteral("file")}), 1);
    QCOMPARE(migrate({QStringLiteral("--to"), QStringLiteral("file"), QStringLiteral("--replace")}), 0);
    // --replace back to the file keeps the old file under the name Data.mdb.before-migrate-*
    // beside the new one, exactly once.
    QCOMPARE(QDir(home.path() + QStringLiteral("/Data")).entryList({QStringLiteral("Data.mdb.before-migrate-*")}).size(), 1);
    Database back;
    QVERIFY2(back.open(path, AppSettings::defaultDatabaseKey(), &error), qPrintable(error));
    QCOMPARE(back.scalar(QStringLiteral("Select ProjectName From R_RefList Where RefNumber=?"), {QStringLiteral("2024001")}, nullptr)
                 .toString(),
             QStringLiteral("服务器上改过"));
    // The file now mirrors the server: the server-side edit, three account sets, and the same
    // amount total as the original file.
    QCOMPARE(back.scalar(QStringLiteral("Select Count(*) From R_Item"), {}, nullptr).toLongLong(), 3);
    QCOMPARE(back.scalar(QStringLiteral("Select total(CountCost) From R_RefList"), {}, nullptr).toDouble(),
             m_file.scalar(QStringLiteral("Select total(CountCost) From R_RefList"), {}, nullptr).toDouble());

    // A file with two letters under one number in a set (as an older program could leave them) does not go to
    // a server, which allows no such twins: the twins are named, and the server keeps what it had.
    QVERIFY(back.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName) VALUES (1, '2024001', '重号')"),
                      {}, nullptr));
    // The file is closed so the tool can read it.
    back.close();
    QCOMPARE(migrate({QStringLiteral("--to"), QStringLiteral("postgresql"), QStringLiteral("--replace")}), 1);
    // Stderr must name the duplicate number with its count of 2 and say nothing was copied. The
    // counts and name checked next show the server untouched.
    QVERIFY2(said.contains(QStringLiteral("编号 2024001：2 份")) && said.contains(QStringLiteral("没有复制")), qPrintable(said));
    QCOMPARE(server.scalar(QStringLiteral("Select Count(*) From R_RefList Where RefNumber=?"), {QStringLiteral("2024001")}, nullptr)
                 .toLongLong(),
             1);
    QCOMPARE(server.scalar(QStringLiteral("Select ProjectName From R_RefList Where RefNumber=?"), {QStringLiteral("2024001")}, nullptr)
                 .toString(),
             QStringLiteral("服务器上改过"));
}

void TestServerEngine::backupIsAFileAndRestoreWaitsForOtherSeats() {
    const ServerSettings s = newServerDatabase();
    Database db, other;
    QString error;
    QVERIFY2(db.openServer(s, &error) && other.openServer(s, &error), qPrintable(error));
    // The other seat stays connected on purpose: the first restore below must be refused because
    // of it.
    QVERIFY(fill(db));
    // This seat's templates go into the backup as a single seat's do.
    QTemporaryDir seat;
    const QString reports = QDir(seat.path()).filePath(QStringLiteral("Report"));
    QVERIFY(QDir().mkpath(reports + QStringLiteral("/法人委托书")));
    const QByteArray letterTemplate = "<TfrxReport Version=\"4.0\"/>\n介绍信";
    // Two templates, one in a subfolder, go into the backup from this folder.
    for (const QString& name : {QStringLiteral("介绍信.fr3"), QStringLiteral("法人委托书/委托书.fr3")}) {
        QFile f(QDir(reports).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(letterTemplate + name.toUtf8());
    }
    const QString file = m_dir.filePath(QStringLiteral("server.bak"));
    QVERIFY2(EngineCopy::backupServer(db, AppSettings::defaultDatabaseKey(), file, &error, reports), qPrintable(error));
    // The backup is an encrypted file like a single seat's: the file engine opens it with the key.
    Database copy;
    QVERIFY2(copy.open(file, AppSettings::defaultDatabaseKey(), &error), qPrintable(error));
    // The backup opens with the file engine and the default key, and all seven letters are there.
    QCOMPARE(copy.scalar(QStringLiteral("Select Count(*) From R_RefList"), {}, nullptr).toLongLong(), 7);
    copy.close();
    QCOMPARE(DatabaseBackup::templateCount(file, AppSettings::defaultDatabaseKey()), 2);
    QVERIFY(DatabaseBackup::checkRestoreFile(file, AppSettings::defaultDatabaseKey(), &error));

    // Deleting set 2's two letters leaves 5, and the extra letter makes 6. The restore must bring
    // back 7 without the extra one.
    QVERIFY(db.exec(QStringLiteral("Delete From R_RefList Where ItemID = 2"), {}, nullptr));
    // A letter saved after the backup: the restore replaces it, and the copy kept first still holds it.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName) VALUES (1, '2024099', '备份后新增')"),
                    {}, nullptr));
    const QString kept = m_dir.filePath(QStringLiteral("Backup/恢复前自动备份.bak"));
    QString keptAs;
    // Refused while another seat is connected. The message names the other seat's user, the count
    // stays 6, and no copy is kept.
    QVERIFY(!EngineCopy::restoreServer(file, AppSettings::defaultDatabaseKey(), db, kept, &keptAs, &error));
    QVERIFY2(error.contains(QStringLiteral("其他用户")) && error.contains(s.user), qPrintable(error));
    QCOMPARE(db.scalar(QStringLiteral("Select Count(*) From R_RefList"), {}, nullptr).toLongLong(), 6);
    QVERIFY2(!QFile::exists(kept), "a refused restore keeps no copy");
    other.close();
    // The 200 ms wait gives the server time to see the other seat disconnect before the next
    // restore.
    QTest::qWait(200);
    // A file a single seat would refuse is refused here too, before anything is copied or replaced.
    const QString notABackup = m_dir.filePath(QStringLiteral("not-a-backup.bak"));
    {
        QFile junk(notABackup);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x' are not a backup. The restore must refuse before keeping a copy or
        // changing any row.
        junk.write(QByteArray(8192, 'x'));
    }
    QVERIFY(!EngineCopy::restoreServer(notABackup, AppSettings::defaultDatabaseKey(), db, kept, &keptAs, &error));
    QVERIFY2(error.contains(QStringLiteral("不能用来恢复")), qPrintable(error));
    QVERIFY(!QFile::exists(kept));
    QCOMPARE(db.scalar(QStringLiteral("Select Count(*) From R_RefList"), {}, nullptr).toLongLong(), 6);

    // Now the restore succeeds: 7 letters, no 2024099, and the pre-restore copy saved under the
    // path asked for.
    QVERIFY2(EngineCopy::restoreServer(file, AppSettings::defaultDatabaseKey(), db, kept, &keptAs, &error), qPrintable(error));
    QCOMPARE(db.scalar(QStringLiteral("Select Count(*) From R_RefList"), {}, nullptr).toLongLong(), 7);
    QCOMPARE(db.scalar(QStringLiteral("Select Count(*) From R_RefList Where RefNumber='2024099'"), {}, nullptr).toLongLong(), 0);
    QCOMPARE(keptAs, kept);
    {
        Database before;
        // The kept copy is the database just before the restore: it has the letter added after the
        // backup and no set-2 letters.
        QVERIFY2(before.open(kept, AppSettings::defaultDatabaseKey(), &error), qPrintable(error));
        QCOMPARE(before.scalar(QStringLiteral("Select ProjectName From R_RefList Where RefNumber='2024099'"), {}, nullptr)
                     .toString(),
                 QStringLiteral("备份后新增"));
        QCOMPARE(before.scalar(QStringLiteral("Select Count(*) From R_RefList Where ItemID=2"), {}, nullptr).toLongLong(), 0);
    }
    // A second restore keeps a second copy beside the first.
    QVERIFY2(EngineCopy::restoreServer(file, AppSettings::defaultDatabaseKey(), db, kept, &keptAs, &error), qPrintable(error));
    QVERIFY(keptAs != kept && QFile::exists(keptAs) && QFile::exists(kept));

    // The templates come back to a seat's folder, the backup file left as it was.
    QTemporaryDir another;
    const QString into = QDir(another.path()).filePath(QStringLiteral("Report"));
    int written = 0;
    QString note;
    // Both templates are written to a new folder byte for byte, with no note. templateCount
    // afterwards shows the backup file still holds both.
    QVERIFY2(DatabaseBackup::restoreTemplates(file, AppSettings::defaultDatabaseKey(), into, &written, &note, &error),
             qPrintable(error));
    QCOMPARE(written, 2);
    QVERIFY2(note.isEmpty(), qPrintable(note));
    for (const QString& name : {QStringLiteral("介绍信.fr3"), QStringLiteral("法人委托书/委托书.fr3")}) {
        QFile f(QDir(into).filePath(name));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name));
        QCOMPARE(f.readAll(), letterTemplate + name.toUtf8());
    }
    QCOMPARE(DatabaseBackup::templateCount(file, AppSettings::defaultDatabaseKey()), 2);
}

void TestServerEngine::passwordIsAskedAgainUntilRightOrCancelled() {
    // A role that must give its password (the test cluster trusts everyone else).
    const ServerSettings s = newServerDatabase();
    QString error;
    Database admin;
    // The admin connection uses the cluster's own settings to make a login role whose password
    // must be given.
    QVERIFY2(admin.connectServer(PgTestServer::cluster(), &error), qPrintable(error));
    QVERIFY(admin.exec(QStringLiteral("DROP ROLE IF EXISTS pw_clerk"), {}, &error));
    QVERIFY2(admin.exec(QStringLiteral("CREATE ROLE pw_clerk LOGIN SUPERUSER PASSWORD 'richtig-123'"), {}, &error),
             qPrintable(error));
    // asked.ok() must hold: for as long as this object lives, the role has to give its password.
    const PgTestServer::PasswordRequired asked(QStringLiteral("pw_clerk"));
    QVERIFY(asked.ok());

    QTemporaryDir home;
    QVERIFY(nameServer(home.path(), s, QStringLiteral("pw_clerk")));
    const AppSettings settings(home.path());
    Prompt prompt;
    QStringList reasons;
    QStringList answers{QStringLiteral("falsch"), QStringLiteral("richtig-123")};
    {
        TDataFrmCon con;
        // The callback records each reason. It hands out "falsch" first, then the right password,
        // and an empty answer for any other user or once the list is used up.
        con.askServerPassword = [&](const ServerSettings& server, const QString& reason) {
            reasons << reason;
            return server.user == QLatin1String("pw_clerk") && !answers.isEmpty() ? answers.takeFirst() : QString();
        };
        QVERIFY(con.DataModuleCreate(home.path(), settings, prompt));
        QVERIFY(con.ADOConData.isServer());
        // Asked first without a reason, then told why the first answer failed.
        QCOMPARE(reasons.size(), 2);
        QVERIFY(reasons.at(0).isEmpty());
        QVERIFY2(reasons.at(1).contains(QStringLiteral("密码")), qPrintable(reasons.at(1)));
    }
    {
        // Cancelled: no connection, and no more questions.
        TDataFrmCon con;
        int asked = 0;
        // An empty answer counts as cancel: DataModuleCreate fails after one question and leaves
        // the database closed.
        con.askServerPassword = [&](const ServerSettings&, const QString&) {
            ++asked;
            return QString();
        };
        QVERIFY(!con.DataModuleCreate(home.path(), settings, prompt));
        QCOMPARE(asked, 1);
        QVERIFY(!con.ADOConData.isOpen());
    }
}

void TestServerEngine::passwordDialogTakesThePasswordHidden() {
    ServerSettings server;
    server.host = QStringLiteral("db1.office.lan");
    server.name = QStringLiteral("intro_letters");
    server.user = QStringLiteral("intro_clerk");
    for (const bool accept : {true, false}) {
        bool seen = false;
        // whenModal runs the handler when the dialog shows and sets seen. askPassword below blocks
        // on that dialog until the handler clicks OK or Cancel.
        whenModal<TFrmServerLogin>(
            [&](TFrmServerLogin* d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("连接数据库服务器"));
                auto* edit = d->findChild<QLineEdit*>(QStringLiteral("TxtServerPassword"));
                QVERIFY(edit);
                QCOMPARE(edit->echoMode(), QLineEdit::Password);
                const QString text = d->findChild<QLabel*>()->text();
                // The label starts with the reason given to askPassword plus "。", and names the
                // host and the user.
                QVERIFY2(text.startsWith(QStringLiteral("密码不对。")) && text.contains(QStringLiteral("db1.office.lan")) &&
                             text.contains(QStringLiteral("intro_clerk")),
                         qPrintable(text));
                // Key clicks add "geheim 1", and insert adds text the way an input method does, so
                // both ways of typing reach the answer.
                QTest::keyClicks(edit, QStringLiteral("geheim 1"));
                edit->insert(QStringLiteral("密码")); // typed through an input method
                auto* box = d->findChild<QDialogButtonBox*>();
                box->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            },
            &seen);
        const QString answer = ServerLogin::askPassword(server, QStringLiteral("密码不对"));
        QVERIFY(seen);
        // OK returns everything typed. Cancel returns an empty string.
        QCOMPARE(answer, accept ? QStringLiteral("geheim 1密码") : QString());
    }
}

void TestServerEngine::permissionProblemsNameTheMissingRight() {
    QString error;
    // init as the clerks' role: it may not make tables in the schema, which is not a fault in a statement.
    const ServerSettings empty = PgTestServer::freshDatabase(false, &error);
    QVERIFY2(!empty.name.isEmpty(), qPrintable(error));
    // The clerk role runs init on a database that has no schema yet. Init must exit 1 with a
    // message about the public schema's owner, not about a faulty statement.
    const QString clerk = PgTestServer::clerkRole(empty, true, &error);
    QVERIFY2(!clerk.isEmpty(), qPrintable(error));
    QTemporaryDir home;
    QVERIFY(nameServer(home.path(), empty, clerk));
    QString said;
    QCOMPARE(runCli(home.path(), {QStringLiteral("init")}, &said), 1);
    QVERIFY2(said.contains(QStringLiteral("模式“public”")) && said.contains(clerk) && said.contains(QStringLiteral("所有者")) &&
                 !said.contains(QStringLiteral("SQL 语句有误")),
             qPrintable(said));

    // A clerk connecting before the grants are given is told so, not sent to run init again.
    const ServerSettings made = newServerDatabase();
    // The role is made on a database that has the schema, but the table grants are not given yet.
    const QString early = PgTestServer::clerkRole(made, false, &error);
    QVERIFY2(!early.isEmpty(), qPrintable(error));
    ServerSettings asClerk = made;
    asClerk.user = early;
    Database db;
    DbError why;
    QVERIFY(!db.openServer(asClerk, &why));
    QCOMPARE(why.kind, DbError::Kind::ServerPermission);
    // describeConnect names the role and the GRANT to run, and does not send the clerk to init.
    const QString told = DbMessages::describeConnect(why);
    QVERIFY2(told.contains(early) && told.contains(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE")) &&
                 !told.contains(QStringLiteral("init")),
             qPrintable(told));
    QTemporaryDir seat;
    QVERIFY(nameServer(seat.path(), made, early));
    // The CLI check reports the missing table rights too, without the init hint.
    QCOMPARE(runCli(seat.path(), {QStringLiteral("check")}, &said), 1);
    QVERIFY2(said.contains(QStringLiteral("没有读写数据表")) && !said.contains(QStringLiteral("运行 intro-letters-cli init")),
             qPrintable(said));
    // Once granted, the same clerk works; a schema never made still asks for init.
    for (const QString& grant : {QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1"),
                                 QStringLiteral("GRANT USAGE, UPDATE ON ALL SEQUENCES IN SCHEMA public TO %1")})
        QVERIFY2(PgTestServer::superuser(grant.arg(early), &error, made), qPrintable(error));
    // Once both grants are given, the same settings connect.
    QVERIFY2(db.openServer(asClerk, &error), qPrintable(error));
    db.close();
    Database none;
    // The database from the first part never got a schema, so opening it is NotOurs, and that
    // message does mention init.
    QVERIFY(!none.openServer(empty, &why));
    QCOMPARE(why.kind, DbError::Kind::NotOurs);
    QVERIFY(DbMessages::describeConnect(why).contains(QStringLiteral("init")));
}

void TestServerEngine::encryptionThatCannotBeMadeIsToldWhy_data() {
    // The PostgreSQL protocol answers a TLS request with one byte: 'S' agrees to TLS, 'N' refuses
    // it.
    QTest::addColumn<char>("answer"); // the server's answer to the request for TLS
    QTest::addColumn<QString>("sslMode");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("words");
    // require against 'N' is expected to fail in the "no-tls" field. verify-full against 'S' is
    // expected to fail in "certificate", because the office-ca.crt named in the settings does not
    // exist.
    QTest::newRow("a server without TLS") << 'N' << QStringLiteral("require") << QStringLiteral("no-tls")
                                         << QStringLiteral("不接受加密连接");
    QTest::newRow("no root certificate to trust it by") << 'S' << QStringLiteral("verify-full")
                                                        << QStringLiteral("certificate") << QStringLiteral("SslRootCert");
}

void TestServerEngine::encryptionThatCannotBeMadeIsToldWhy() {
    QFETCH(char, answer);
    QFETCH(QString, sslMode);
    QFETCH(QString, field);
    QFETCH(QString, words);
    std::promise<quint16> listening;
    std::thread standIn([&listening, answer] {
        // Made, used and ended on its own thread; the test's thread waits in libpq meanwhile.
        QTcpServer listener;
        if (!listener.listen(QHostAddress::LocalHost)) {
            listening.set_value(0);
            return;
        }
        listening.set_value(listener.serverPort());
        if (!listener.waitForNewConnection(15000))
            return;
        std::unique_ptr<QTcpSocket> peer(listener.nextPendingConnection());
        if (peer && peer->waitForReadyRead(10000)) {
            peer->readAll();
            peer->write(QByteArray(1, answer));
            peer->waitForBytesWritten(5000);
            peer->waitForDisconnected(5000);
        }
    });
    const quint16 port = listening.get_future().get();
    // A std::thread still joinable when destroyed ends the program, so it is joined before QVERIFY
    // can return from the test.
    if (port == 0)
        standIn.join();
    QVERIFY(port != 0);
    // The seat's settings as a clerk writes them, the root certificate named relative to the program folder.
    QTemporaryDir home;
    {
        QFile ini(home.filePath(QStringLiteral("RAZConfig.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Database]\nEngine=postgresql\nHost=127.0.0.1\nPort=%1\nName=intro_letters\n"
                                 "User=intro_clerk\nSslMode=%2\nSslRootCert=office-ca.crt\n")
                      .arg(port)
                      .arg(sslMode)
                      .toUtf8());
    }
    // The relative SslRootCert must come back as a path inside the program folder.
    const ServerSettings s = AppSettings(home.path()).serverSettings();
    QCOMPARE(s.sslRootCert, home.filePath(QStringLiteral("office-ca.crt")));
    Database db;
    DbError why;
    const bool opened = db.openServer(s, &why);
    // Joined right after the connect attempt, before any check that could return early.
    standIn.join();
    QVERIFY(!opened);
    QCOMPARE(why.kind, DbError::Kind::ServerTls);
    QCOMPARE(why.field, field);
    const QString told = DbMessages::describe(why);
    QVERIFY2(told.contains(words), qPrintable(told));
    // The file the settings name is the one libpq looked for.
    if (answer == 'S')
        QVERIFY2(why.engineText.contains(s.sslRootCert), qPrintable(why.engineText));
}

void TestServerEngine::wrongPasswordFromThePasswordFileIsToldSo() {
    const ServerSettings s = newServerDatabase();
    QString error;
    // A clerk role with a known password, and a guard that makes the role give it.
    const QString role = PgTestServer::clerkRole(s, true, &error, QStringLiteral("richtig-456"));
    QVERIFY2(!role.isEmpty(), qPrintable(error));
    std::optional<PgTestServer::PasswordRequired> asked(std::in_place, role);
    QVERIFY(asked->ok());

    QTemporaryDir home;
    const QString passFile = home.filePath(QStringLiteral("pgpass"));
    {
        QFile f(passFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The password file matches any host, port and database for this role, but holds the wrong
        // password.
        f.write(QStringLiteral("*:*:*:%1:falsch\n").arg(role).toUtf8());
        // Owner-only rights, since libpq skips a password file that others can read.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const QByteArray savedPassFile = qgetenv("PGPASSFILE");
    const QByteArray savedPassword = qgetenv("PGPASSWORD");
    // PGPASSWORD is unset so it cannot win over the password file.
    qputenv("PGPASSFILE", passFile.toUtf8());
    qunsetenv("PGPASSWORD");
    ServerSettings asRole = s;
    asRole.user = role;
    DbError why;
    Database db;
    const bool opened = db.openServer(asRole, &why);
    // A password the clerk types is told as before, without pointing at the file.
    asRole.password = QStringLiteral("auch-falsch");
    DbError typed;
    Database again;
    const bool openedTyped = again.openServer(asRole, &typed);
    // Both variables and the role's guard are put back before any check, so a failing check leaves
    // no changed environment behind for later tests.
    if (savedPassFile.isEmpty())
        qunsetenv("PGPASSFILE");
    else
        qputenv("PGPASSFILE", savedPassFile);
    if (!savedPassword.isEmpty())
        qputenv("PGPASSWORD", savedPassword);
    asked.reset();

    QVERIFY(!opened);
    QCOMPARE(why.kind, DbError::Kind::ServerLogin);
    const QString told = DbMessages::describe(why);
    // The first failure names the password file's path and the role.
    QVERIFY2(told.contains(QStringLiteral("密码文件")) && told.contains(passFile) && told.contains(role), qPrintable(told));
    QVERIFY(!openedTyped);
    QCOMPARE(typed.kind, DbError::Kind::ServerLogin);
    // The failure from the typed password does not mention the password file.
    QVERIFY(!DbMessages::describe(typed).contains(QStringLiteral("密码文件")));
}

void TestServerEngine::stoppedServerIsToldWithinBounds_data() {
    QTest::addColumn<bool>("wholeServer");
    // Either the backend of an open session is stopped mid-session, or the whole postmaster is
    // stopped before connecting.
    QTest::newRow("the seat's server process stops mid-session") << false;
    QTest::newRow("the server stops before the seat connects") << true;
}

void TestServerEngine::stoppedServerIsToldWithinBounds() {
    // A stopped process answers nothing and closes nothing: the same silence as a cable pulled out.
    QFETCH(bool, wholeServer);
    const ServerSettings s = newServerDatabase();
    Database db;
    QString error;
    if (!wholeServer)
        QVERIFY2(db.openServer(s, &error), qPrintable(error));
    const qint64 stopped = wholeServer ? PgTestServer::postmasterPid()
                                       : db.scalar(QStringLiteral("Select pg_backend_pid()"), {}, nullptr).toLongLong();
    QVERIFY(stopped > 0);
    // SIGSTOP freezes the process without closing its sockets, so the client gets no error and
    // must rely on its own time limits.
    QVERIFY(::kill(pid_t(stopped), SIGSTOP) == 0);
    QElapsedTimer clock;
    clock.start();
    // Run apart, so that a statement that hangs fails this test instead of stopping it.
    auto done = std::async(std::launch::async, [&] {
        DbError why;
        const bool ok = wholeServer ? db.openServer(s, &why) : db.exec(QStringLiteral("Select Count(*) From R_Item"), {}, &why);
        return std::make_pair(ok, why);
    });
    const bool answered = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    const qint64 took = clock.elapsed();
    ::kill(pid_t(stopped), SIGCONT);
    QVERIFY2(answered, "no answer within 20 s");
    const auto [ok, why] = done.get();
    QVERIFY(!ok);
    // The failure must be reported within 15 s, as ServerUnreachable, with the message for a
    // server that cannot be reached.
    QVERIFY2(took < 15000, qPrintable(QStringLiteral("told after %1 ms").arg(took)));
    QCOMPARE(why.kind, DbError::Kind::ServerUnreachable);
    QVERIFY(DbMessages::describe(why).contains(QStringLiteral("无法连接数据库服务器")));
    // Once the server answers again, the next command works on a new connection.
    QTest::qWait(200);
    // After a short wait the same object works again: it reconnects for the select, or opens anew
    // for the whole-server case.
    QVERIFY2(wholeServer ? db.openServer(s, &error) : db.exec(QStringLiteral("Select Count(*) From R_Item"), {}, &error),
             qPrintable(error));
}

QTEST_MAIN(TestServerEngine)
#include "tst_server_engine.moc"
