// Every command of intro-letters-cli on both engines: a program folder that keeps the encrypted file, and one
// whose RAZConfig.ini names a database of the test cluster while a stale Data/Data.mdb still lies beside it.
// Each case looks at what the command did to the database it was told about, not only at its exit code, and
// on the server the stale file must come out of every command as it went in.
#include "support/PgTestServer.h"

#include "admin/DatabaseBackup.h"
#include "admin/ProgramLock.h"
#include "core/AppSettings.h"
#include "core/DatabaseSetup.h"
#include "db/Database.h"
#include "db/RecordSet.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The same key opens the local file, its backups and the stale file throughout the suite.
const QByteArray Key = AppSettings::defaultDatabaseKey();

// The letters a target holds before each case: set 1 (2024) with three, amounts included.
const QStringList TargetLetters = {QStringLiteral("目标库一号工程"), QStringLiteral("目标库二号工程"),
                                   QStringLiteral("目标库三号工程")};

struct Run {
    // Stays -1 when the tool crashed or never finished, so no case can mistake either for an exit
    // code.
    int exit = -1;
    QString out, err;
};

// The one way the tests start the command-line tool: in the program folder, with nothing else of this
// process's settings (the cluster trusts the socket, so no password travels).
Run cli(const QString& folder, const QStringList& arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the tool at the program folder it must act on.
    env.insert(QStringLiteral("INTRO_LETTERS_HOME"), folder);
    // The offscreen platform lets the tool start with no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CLI_PATH), arguments);
    Run r;
    // Gives each run 180 seconds; on timeout the process is killed and reaped, and the Run keeps
    // exit -1 with "did not finish" in err.
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not finish");
        return r;
    }
    // A crash yields -1 even if Qt reports an exit code.
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Inserts item 1 and then one letter per project; RefNumber is 2024000 + firstNumber + i, so
// TargetLetters with firstNumber 1 get 2024001 to 2024003 with CountCost 100.5, 201 and 301.5, and
// the stale file's letter with 900 gets 2024900.
bool fillLetters(Database& db, const QStringList& projects, int firstNumber) {
    QString error;
    // The item insert may fail without ending the fill, as long as item 1 is then present, so a
    // database that already holds item 1 is accepted.
    if (!db.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (1, 2024, '2024年', '栎川建设')"),
                 {}, &error) &&
        db.scalar(QStringLiteral("Select Count(*) From R_Item Where ItemID=1"), {}, nullptr).toInt() != 1) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    for (int i = 0; i < projects.size(); ++i)
        if (!db.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, CountCost) "
                                    "VALUES (1, ?, ?, '建设局', ?)"),
                     {QString::number(2024000 + firstNumber + i), projects.at(i), 100.5 * (i + 1)}, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
    return true;
}

// Names come back in RefNumber order; all numbers have seven digits, so the string order is the
// numeric order and '2024050' sorts after the three target letters.
QStringList projectsIn(Database& db) {
    RecordSet rows(db);
    QStringList names;
    if (!rows.open(QStringLiteral("Select ProjectName From R_RefList Order By RefNumber"), {}, nullptr))
        return {QStringLiteral("<unreadable>")};
    for (int r = 0; r < rows.recordCount(); ++r)
        names << rows.text(r, 0);
    return names;
}

// SHA-256 of the whole file, empty when it cannot be read; staleFileUntouched compares it with the
// digest taken when the file was made.
QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A template that lists the open set's letters by project name.
void writeListTemplate(const QString& path) {
    QFile f(path);
    // As in any helper, a failed QVERIFY here returns only from this function.
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A single master-data band bound to frxDBDatasetRef whose memo prints each row's ProjectName
    // (the &#34; entities are quotes inside the XML attribute); render checks the names in the
    // PDF, and template checks that the band name is reported.
    f.write(QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
        "<TfrxReport Version=\"4.7\" ScriptLanguage=\"PascalScript\">\r\n"
        "  <TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" "
        "LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">\r\n"
        "    <TfrxMasterData Name=\"MasterData1\" Height=\"20\" Top=\"20\" Width=\"718\" "
        "DataSet=\"frxDBDatasetRef\" DataSetName=\"frxDBDatasetRef\" RowCount=\"0\">\r\n"
        "      <TfrxMemoView Name=\"Memo1\" Left=\"0\" Top=\"0\" Width=\"600\" Height=\"18\" Font.Name=\"宋体\" "
        "ParentFont=\"False\" Text=\"[frxDBDatasetRef.&#34;ProjectName&#34;]\"/>\r\n"
        "    </TfrxMasterData>\r\n"
        "  </TfrxReportPage>\r\n"
        "</TfrxReport>\r\n"));
}

QString pdfText(const QString& path) {
    QProcess p;
    // pdftotext writes the text to standard output because the output name is "-"; if it fails,
    // the result is empty and every contains check fails.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString xlsxText(const QString& path) {
    QProcess p;
    // unzip -p concatenates every entry of the workbook to standard output, so the project names
    // can be searched in the raw XML.
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One program folder on one engine, with its target holding TargetLetters.
class Office {
public:
    explicit Office(bool onServer) : m_onServer(onServer) {
        // Data and Report are made up front, so the stale file, the local database and the
        // templates have a folder to go into.
        QDir(folder()).mkpath(QStringLiteral("Data"));
        QDir(folder()).mkpath(QStringLiteral("Report"));
        QString error;
        if (onServer) {
            // Without a server database the constructor returns early and m_ok stays false, which
            // the cases check through ok().
            m_server = PgTestServer::freshDatabase(true, &error);
            if (m_server.name.isEmpty()) {
                qWarning("no server database: %s", qPrintable(error));
                return;
            }
            // What the folder held before the office moved to the server: one letter of its own.
            Database stale;
            // The stale file holds only its own letter, numbered 2024900, so any command that read
            // it instead of the server would show that name.
            if (!DatabaseSetup::create(dataFile(), Key, QStringLiteral("888888"), &error) ||
                !stale.open(dataFile(), Key, &error) || !fillLetters(stale, {QStringLiteral("本机旧文件中的介绍信")}, 900)) {
                qWarning("stale file: %s", qPrintable(error));
                return;
            }
            // Closed before hashing, so the digest is taken of the file as it rests on disk.
            stale.close();
            m_staleDigest = digest(dataFile());
        } else if (!DatabaseSetup::create(dataFile(), Key, QStringLiteral("888888"), &error)) {
            qWarning("%s", qPrintable(error));
            return;
        }
        // In file mode m_server is empty, so this leaves an empty RAZConfig.ini.
        writeSettings(onServer);
        Database db;
        // The target is filled only after the settings are written, and only through open(), which
        // follows m_onServer.
        m_ok = open(db) && fillLetters(db, TargetLetters, 1);
    }
    bool ok() const { return m_ok; }
    bool onServer() const { return m_onServer; }
    QString folder() const { return m_dir.path(); }
    QString dataFile() const { return QDir(folder()).filePath(QStringLiteral("Data/Data.mdb")); }
    ServerSettings server() const { return m_server; }

    // The database the folder's settings name.
    bool open(Database& db) const {
        QString error;
        // The engine is chosen by m_onServer, not by what RAZConfig.ini says.
        const bool opened = m_onServer ? db.openServer(m_server, &error) : db.open(dataFile(), Key, &error);
        if (!opened)
            qWarning("target not opened: %s", qPrintable(error));
        return opened;
    }
    QStringList targetProjects() const {
        Database db;
        // "<closed>" marks a target that would not open, so it cannot be equal to TargetLetters.
        return open(db) ? projectsIn(db) : QStringList{QStringLiteral("<closed>")};
    }
    // On the server, the stale file is exactly as it was and nothing new lies beside it.
    bool staleFileUntouched() const {
        if (!m_onServer)
            return true;
        // Hidden files are listed too, so any extra file left in Data/ fails the check, not only a
        // changed Data.mdb.
        const QStringList data = QDir(folder() + QStringLiteral("/Data")).entryList(QDir::Files | QDir::Hidden);
        if (data != QStringList{QStringLiteral("Data.mdb")}) {
            qWarning("Data/ holds %s", qPrintable(data.join(QLatin1Char(' '))));
            return false;
        }
        return digest(dataFile()) == m_staleDigest;
    }
    // Settings that keep the file engine but name the server all the same (for migrate's way there).
    void writeSettings(bool engineIsServer) const {
        QFile ini(QDir(folder()).filePath(QStringLiteral("RAZConfig.ini")));
        // Opening in WriteOnly empties any earlier file, even when nothing is written afterwards.
        if (!ini.open(QIODevice::WriteOnly))
            return;
        if (m_server.name.isEmpty())
            return;
        // With engineIsServer false the section still names the server but says Engine=sqlcipher;
        // migrate's second half relies on that.
        ini.write(QStringLiteral("[Database]\nEngine=%1\nHost=%2\nPort=%3\nName=%4\nUser=%5\n")
                      .arg(engineIsServer ? QStringLiteral("postgresql") : QStringLiteral("sqlcipher"), m_server.host,
                           m_server.port, m_server.name, m_server.user)
                      .toUtf8());
    }
    // Only the server is replaced; m_onServer stays as constructed, so open() keeps using the
    // local file.
    void useServer(const ServerSettings& s) { m_server = s; }

private:
    // Declared first, so the folder exists before the constructor body uses it; it is deleted with
    // everything under it when the Office goes away.
    QTemporaryDir m_dir;
    bool m_onServer;
    bool m_ok = false;
    ServerSettings m_server;
    QByteArray m_staleDigest;
};

} // namespace

class TestServerCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void commandActsOnTheConfiguredEngine_data();
    void commandActsOnTheConfiguredEngine();
    void restoreRefusedWhileTheDatabaseIsInUse_data();
    void restoreRefusedWhileTheDatabaseIsInUse();
    void migrateCopiesBetweenTheEnginesItIsTold();
};

void TestServerCli::initTestCase() {
    // Without the cluster no case can run, so the whole suite fails here.
    QVERIFY2(PgTestServer::available(), "the test cluster is not running (INTRO_LETTERS_PG_STATE)");
}

void TestServerCli::commandActsOnTheConfiguredEngine_data() {
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<QString>("command");
    const QStringList commands = {QStringLiteral("check"),  QStringLiteral("backup"), QStringLiteral("restore"),
                                  QStringLiteral("compact"), QStringLiteral("export"), QStringLiteral("render"),
                                  QStringLiteral("template"), QStringLiteral("init"), QStringLiteral("import")};
    // Nine commands on two engines make 18 rows, named like "check on the file" or "render on the
    // server".
    for (const bool onServer : {false, true})
        for (const QString& c : commands)
            QTest::addRow("%s on the %s", qPrintable(c), onServer ? "server" : "file") << onServer << c;
}

void TestServerCli::commandActsOnTheConfiguredEngine() {
    QFETCH(bool, onServer);
    QFETCH(QString, command);
    Office office(onServer);
    QVERIFY(office.ok());
    const QString folder = office.folder();
    const QString backups = QDir(folder).filePath(QStringLiteral("Backup"));
    auto said = [](const Run& r) { return qPrintable(QStringLiteral("exit %1\n%2\n%3").arg(r.exit).arg(r.out, r.err)); };

    if (command == QLatin1String("check")) {
        const Run r = cli(folder, {command});
        QVERIFY2(r.exit == 0, said(r));
        // The target's three letters are counted, not the stale file's one.
        QVERIFY2(r.out.contains(QRegularExpression(QStringLiteral("^R_RefList\\s+3$"), QRegularExpression::MultilineOption)),
                 said(r));
        QVERIFY2(r.out.contains(QStringLiteral("结构版本：%1").arg(DatabaseSetup::kSchemaVersion)), said(r));
    } else if (command == QLatin1String("backup")) {
        const QString out = QDir(backups).filePath(QStringLiteral("每日.bak"));
        const Run r = cli(folder, {command, QStringLiteral("--out"), out});
        QVERIFY2(r.exit == 0, said(r));
        QString reason;
        // The copy must pass the same check a restore makes and hold the target's letters, not the
        // stale file's.
        QVERIFY2(DatabaseBackup::checkRestoreFile(out, Key, &reason), qPrintable(reason));
        Database copy;
        QVERIFY(copy.open(out, Key, nullptr));
        QCOMPARE(projectsIn(copy), TargetLetters);
    } else if (command == QLatin1String("restore")) {
        const QString bak = QDir(backups).filePath(QStringLiteral("恢复用.bak"));
        Run r = cli(folder, {QStringLiteral("backup"), QStringLiteral("--out"), bak});
        QVERIFY2(r.exit == 0, said(r));
        // A letter saved after the backup: the restore takes it away, and the copy kept first has it.
        {
            Database db;
            QVERIFY(office.open(db));
            QVERIFY(db.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName) VALUES (1, '2024050', '备份后新增')"),
                            {}, nullptr));
        }
        r = cli(folder, {command, bak});
        QVERIFY2(r.exit == 0, said(r));
        QCOMPARE(office.targetProjects(), TargetLetters);
        // The restore keeps exactly one copy of the database as it was, and that copy must hold
        // the added fourth letter after the other three.
        const QStringList kept = QDir(backups).entryList({QStringLiteral("恢复前自动备份*.bak")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        Database before;
        QVERIFY(before.open(QDir(backups).filePath(kept.first()), Key, nullptr));
        QCOMPARE(projectsIn(before), TargetLetters + QStringList{QStringLiteral("备份后新增")});
    } else if (command == QLatin1String("compact")) {
        const Run r = cli(folder, {command});
        QVERIFY2(r.exit == 0, said(r));
        QCOMPARE(office.targetProjects(), TargetLetters);
        // --repair is tried only on the server, where it must exit 1 with a message that mentions
        // the server.
        if (onServer) {
            // The server's own tidying, every table done: the owner ran it.
            QVERIFY2(r.out.contains(QStringLiteral("已整理数据库服务器")), said(r));
            const Run repair = cli(folder, {command, QStringLiteral("--repair")});
            QVERIFY2(repair.exit == 1 && repair.err.contains(QStringLiteral("服务器")), said(repair));
        }
    } else if (command == QLatin1String("export")) {
        const QString out = QDir(folder).filePath(QStringLiteral("letters.xlsx"));
        // Account 1 is item 1, which fillLetters gave all of the target's letters.
        const Run r = cli(folder, {command, QStringLiteral("--account"), QStringLiteral("1"), QStringLiteral("--out"), out});
        QVERIFY2(r.exit == 0, said(r));
        const QString text = xlsxText(out);
        for (const QString& project : TargetLetters)
            QVERIFY2(text.contains(project), qPrintable(project));
        QVERIFY(!text.contains(QStringLiteral("本机旧文件中的介绍信")));
    } else if (command == QLatin1String("render")) {
        const QString templ = QDir(folder).filePath(QStringLiteral("Report/list.fr3"));
        writeListTemplate(templ);
        const QString out = QDir(folder).filePath(QStringLiteral("letters.pdf"));
        const Run r = cli(folder, {command, QStringLiteral("--template"), templ, QStringLiteral("--account"),
                                   QStringLiteral("1"), QStringLiteral("--out"), out});
        QVERIFY2(r.exit == 0, said(r));
        const QString text = pdfText(out);
        for (const QString& project : TargetLetters)
            QVERIFY2(text.contains(project), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("本机旧文件中的介绍信")));
    } else if (command == QLatin1String("template")) {
        const QString templ = QDir(folder).filePath(QStringLiteral("Report/list.fr3"));
        writeListTemplate(templ);
        const Run r = cli(folder, {command, templ});
        QVERIFY2(r.exit == 0 && r.out.contains(QStringLiteral("MasterData1")), said(r));
    } else if (command == QLatin1String("init")) {
        // The target exists: init refuses and changes nothing, unless told an existing database is fine.
        Run r = cli(folder, {command});
        QVERIFY2(r.exit == 1, said(r));
        r = cli(folder, {command, QStringLiteral("--if-missing")});
        QVERIFY2(r.exit == 0, said(r));
        QCOMPARE(office.targetProjects(), TargetLetters);
    } else if (command == QLatin1String("import")) {
        // An old folder that is not there: the file engine reads nothing and says so; a server refuses any
        // import before it looks, since it would fill a local file nobody uses.
        const Run r = cli(folder, {command, QDir(folder).filePath(QStringLiteral("没有这个文件夹"))});
        QVERIFY2(r.exit != 0, said(r));
        if (onServer)
            QVERIFY2(r.err.contains(QStringLiteral("migrate")), said(r));
        QCOMPARE(office.targetProjects(), TargetLetters);
    }
    // Checked for every command; in file mode staleFileUntouched returns true at once.
    QVERIFY2(office.staleFileUntouched(), "the stale local file was touched while the engine is a server");
}

void TestServerCli::restoreRefusedWhileTheDatabaseIsInUse_data() {
    QTest::addColumn<bool>("onServer");
    QTest::newRow("file: the program runs") << false;
    QTest::newRow("server: another seat is connected") << true;
}

void TestServerCli::restoreRefusedWhileTheDatabaseIsInUse() {
    QFETCH(bool, onServer);
    Office office(onServer);
    QVERIFY(office.ok());
    const QString bak = QDir(office.folder()).filePath(QStringLiteral("Backup/恢复用.bak"));
    Run r = cli(office.folder(), {QStringLiteral("backup"), QStringLiteral("--out"), bak});
    QCOMPARE(r.exit, 0);
    Database seat;
    // This open connection is the other seat on the server; on the file engine the lock below
    // stands for the running program.
    QVERIFY(office.open(seat));
    QVERIFY(seat.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName) VALUES (1, '2024050', '正在录入')"),
                      {}, nullptr));
    std::unique_ptr<QLockFile> running;
    if (!onServer) {
        ProgramLock::Outcome outcome;
        // Taking the program lock makes the folder look as if the program runs; it is held until
        // `running` goes out of scope at the end of the test.
        running = ProgramLock::acquire(office.folder(), 0, &outcome);
        QVERIFY(running);
    }
    r = cli(office.folder(), {QStringLiteral("restore"), bak});
    // The refusal must come with exit 1 and the engine's own reason on standard error.
    QVERIFY2(r.exit == 1, qPrintable(r.out + r.err));
    QVERIFY2(r.err.contains(onServer ? QStringLiteral("其他用户") : QStringLiteral("程序正在使用")), qPrintable(r.err));
    // The seat's letter is still there and no pre-restore copy was made, so the refusal came
    // before anything was written.
    QCOMPARE(projectsIn(seat), TargetLetters + QStringList{QStringLiteral("正在录入")});
    QVERIFY(QDir(office.folder() + QStringLiteral("/Backup")).entryList({QStringLiteral("恢复前自动备份*")}).isEmpty());
    QVERIFY(office.staleFileUntouched());
}

void TestServerCli::migrateCopiesBetweenTheEnginesItIsTold() {
    // From the server to the folder's file: the one command that writes the local file in server mode, as told.
    Office office(true);
    QVERIFY(office.ok());
    Run r = cli(office.folder(), {QStringLiteral("migrate"), QStringLiteral("--to"), QStringLiteral("file"),
                                  QStringLiteral("--replace")});
    QVERIFY2(r.exit == 0, qPrintable(r.err));
    {
        Database file;
        QVERIFY(file.open(office.dataFile(), Key, nullptr));
        QCOMPARE(projectsIn(file), TargetLetters);
    }
    // And from a file folder to a server: an empty server database receives the file's letters.
    Office single(false);
    QVERIFY(single.ok());
    QString error;
    // A new server database for the second half, separate from the one the first Office used.
    const ServerSettings empty = PgTestServer::freshDatabase(false, &error);
    QVERIFY2(!empty.name.isEmpty(), qPrintable(error));
    single.useServer(empty);
    // The settings now name this server but keep Engine=sqlcipher, so the tool still reads the
    // folder's file and is told the target only by --to.
    single.writeSettings(false);
    r = cli(single.folder(), {QStringLiteral("migrate"), QStringLiteral("--to"), QStringLiteral("postgresql")});
    QVERIFY2(r.exit == 0, qPrintable(r.err));
    Database server;
    QVERIFY2(server.openServer(empty, &error), qPrintable(error));
    QCOMPARE(projectsIn(server), TargetLetters);
}

QTEST_MAIN(TestServerCli)
#include "tst_server_cli.moc"
