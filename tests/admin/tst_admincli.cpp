// One program at a time, and the admin commands of intro-letters-cli: the lock that refuses a second program
// and a replacing command while a live process holds it, a stale lock taken over, and backup, restore,
// compact and check with their exit codes and their one line on standard error.
#include "support/CliOperatorFile.h"
#include "support/DatabaseFiles.h"
#include "support/TestEnv.h"

#include "admin/DatabaseBackup.h"
#include "admin/FileOps.h"
#include "admin/ProgramLock.h"
#include "core/DatabaseSetup.h"
#include "core/EncPass.h"
#include "core/ProcessPlatform.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

namespace {

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// A lock file as a process that has died would have left it: our own lock's content with another pid.
void leaveStaleLock(const QString& folder) {
    QProcess gone;
    gone.start(QStringLiteral("true"));
    QVERIFY(gone.waitForStarted());
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished());
    ProgramLock::Outcome outcome;
    QByteArray content;
    {
        auto lock = ProgramLock::acquire(folder, 0, &outcome);
        QCOMPARE(outcome, ProgramLock::Outcome::Acquired);
        content = readFile(ProgramLock::lockPath(folder));
    }
    QList<QByteArray> lines = content.split('\n');
    lines[0] = QByteArray::number(pid);
    QFile f(ProgramLock::lockPath(folder));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(lines.join('\n'));
}

} // namespace

class TestAdminCli : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void secondProgramRefused();
    void staleLockTakenOver();
    void replacingCommandsRefusedWhileHeld_data();
    void replacingCommandsRefusedWhileHeld();
    void backupDefaultAndOut();
    void restoreGoodAndBad();
    void compactShrinks();
    void checkReports();
    void backupOntoLiveDatabaseRefused_data();
    void backupOntoLiveDatabaseRefused();
    void outputsOntoProtectedFilesRefused_data();
    void outputsOntoProtectedFilesRefused();
    void operatorRequired_data();
    void operatorRequired();
    void usageTellsTheRights();
    void folderSyncedAfterRename();
    void restoreBackupOfAnotherInstallation();
    void startRemovesLeftoversAndTightensSettings();
    void crashedSaveRolledBackBeforeCheck();
    void noCoreDumps();
    void staleLockOnReadOnlyFolderIsNoRunningProgram();

private:
    struct Result {
        int code;
        QString out;
        QString err;
    };
    Result run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("INTRO_LETTERS_HOME"), m_env->folder());
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Without a runtime folder Qt itself writes a line on standard error; the command's own line is the one
        // that counts.
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(CLI_PATH), withOperator(args));
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    void addLetters(int count) {
        QString error;
        QVERIFY(m_env->db().begin(&error));
        m_env->exec(QStringLiteral("Insert Or Ignore Into R_Item (ItemID, Year, YearText) Values (1, 2010, '2010年')"));
        for (int i = 0; i < count; ++i)
            m_env->exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, Memo) Values (1, ?, ?)"),
                        {i, QString(300, QLatin1Char('m'))});
        QVERIFY(m_env->db().commit(&error));
    }
    std::unique_ptr<TestEnv> m_env;
    QTemporaryDir m_runtime;
};

void TestAdminCli::init() {
    m_env = std::make_unique<TestEnv>();
    QVERIFY(m_env->ok());
}

void TestAdminCli::cleanup() { m_env.reset(); }

void TestAdminCli::secondProgramRefused() {
    const QString folder = m_env->folder();
    auto first = AcquireProgramLock(folder, {}, m_env->prompt);
    QVERIFY(first);
    QVERIFY(first->isLocked());
    QVERIFY(m_env->script.shown.isEmpty());
    QVERIFY(ProgramLock::heldByOther(folder));

    QElapsedTimer timer;
    timer.start();
    QVERIFY(!AcquireProgramLock(folder, {}, m_env->prompt));
    QVERIFY(timer.elapsed() < 3000); // a second start is told at once
    QCOMPARE(m_env->script.shown.size(), 1);
    QVERIFY2(m_env->script.lastText().contains(QStringLiteral("已经在运行")), qPrintable(m_env->script.lastText()));

    // A program started by a restore waits for the old one to go, however long it takes to end (within reason).
    std::thread oldProgram([&first] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        first->unlock();
    });
    timer.restart();
    auto second = AcquireProgramLock(folder, {ProgramLock::restartArgument()}, m_env->prompt);
    oldProgram.join();
    QVERIFY(second && second->isLocked());
    QVERIFY(timer.elapsed() >= 1000);
    QCOMPARE(m_env->script.shown.size(), 1); // nothing more was said
}

void TestAdminCli::staleLockTakenOver() {
    const QString folder = m_env->folder();
    leaveStaleLock(folder);
    QVERIFY(QFile::exists(ProgramLock::lockPath(folder)));
    QVERIFY(!ProgramLock::heldByOther(folder));
    auto lock = AcquireProgramLock(folder, {}, m_env->prompt);
    QVERIFY(lock && lock->isLocked());
    QVERIFY(m_env->script.shown.isEmpty());
    lock.reset();
    // The command line takes over such a lock too.
    leaveStaleLock(folder);
    m_env->db().close();
    const Result r = run({QStringLiteral("compact")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
}

void TestAdminCli::replacingCommandsRefusedWhileHeld_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("restore") << "restore";
    QTest::newRow("compact") << "compact";
}

void TestAdminCli::replacingCommandsRefusedWhileHeld() {
    QFETCH(QString, command);
    const QString file = m_env->folder() + QStringLiteral("/good.bak");
    QString error;
    QVERIFY(DatabaseBackup::backupTo(m_env->databasePath(), AppSettings::defaultDatabaseKey(), file, {}, &error));
    m_env->db().close();
    const QByteArray before = readFile(m_env->databasePath());
    ProgramLock::Outcome outcome;
    auto running = ProgramLock::acquire(m_env->folder(), 0, &outcome);
    QCOMPARE(outcome, ProgramLock::Outcome::Acquired);
    QStringList args{command};
    if (command == QLatin1String("restore"))
        args << file;
    const Result r = run(args);
    QVERIFY(r.code != 0);
    QCOMPARE(r.err.trimmed().count(QLatin1Char('\n')), 0);
    QVERIFY2(r.err.contains(QStringLiteral("程序正在使用")), qPrintable(r.err));
    QCOMPARE(readFile(m_env->databasePath()), before);
    QVERIFY(entries(m_env->folder() + QStringLiteral("/Backup")).isEmpty());
    // A backup only reads: it goes on while the program runs.
    QCOMPARE(run({QStringLiteral("backup")}).code, 0);
}

void TestAdminCli::backupOntoLiveDatabaseRefused_data() {
    QTest::addColumn<QString>("out"); // below the program folder
    QTest::addColumn<QString>("what");
    const QString db = QStringLiteral("正在使用的数据库");
    QTest::newRow("Data/Data.mdb") << "Data/Data.mdb" << db;
    QTest::newRow("another spelling") << "Backup/../Data//Data.mdb" << db;
    QTest::newRow("the engine's journal") << "Data/Data.mdb-journal" << db;
    QTest::newRow("the program's lock") << "Data/Data.mdb.lock" << db;
    QTest::newRow("the settings") << "RAZConfig.ini" << QStringLiteral("程序的设置文件");
}

// backup --out pointed at the live database is refused and leaves it as it was.
void TestAdminCli::backupOntoLiveDatabaseRefused() {
    QFETCH(QString, out);
    QFETCH(QString, what);
    addLetters(20);
    m_env->db().close();
    QDir().mkpath(m_env->folder() + QStringLiteral("/Backup"));
    const QByteArray before = readFile(m_env->databasePath());
    const QByteArray settings = readFile(m_env->folder() + QStringLiteral("/RAZConfig.ini"));
    const Result r = run({QStringLiteral("backup"), QStringLiteral("--out"), m_env->folder() + QLatin1Char('/') + out});
    QVERIFY(r.code != 0);
    QVERIFY2(r.err.contains(what), qPrintable(r.err));
    QCOMPARE(readFile(m_env->databasePath()), before);
    QCOMPARE(readFile(m_env->folder() + QStringLiteral("/RAZConfig.ini")), settings);
    QCOMPARE(entries(m_env->folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
}

void TestAdminCli::outputsOntoProtectedFilesRefused_data() {
    QTest::addColumn<QStringList>("command"); // "@" stands for the program folder
    QTest::addColumn<QString>("link");        // when set: "@/x.xlsx" is made a link to it first
    QTest::addColumn<QString>("what");
    const QString db = QStringLiteral("正在使用的数据库");
    const QString ini = QStringLiteral("程序的设置文件");
    const QString kept = QStringLiteral("备份文件夹中的文件");
    QTest::newRow("export onto a link to the database")
        << QStringList{"export", "--account", "1", "--out", "@/x.xlsx"} << "@/Data/Data.mdb" << db;
    QTest::newRow("export onto a link to the settings")
        << QStringList{"export", "--account", "1", "--out", "@/x.xlsx"} << "@/RAZConfig.ini" << ini;
    QTest::newRow("export into the backups") << QStringList{"export", "--account", "1", "--out", "@/Backup/x.xlsx"}
                                             << "" << kept;
    QTest::newRow("render onto the database's journal")
        << QStringList{"render", "--template", SOURCE_ROOT "/data/Report/介绍信.fr3", "--out", "@/Data/Data.mdb-journal.pdf"}
        << "" << db;
    QTest::newRow("render into the backups")
        << QStringList{"render", "--template", SOURCE_ROOT "/data/Report/介绍信.fr3", "--out", "@/Backup/系统自动备份.png"}
        << "" << kept;
    QTest::newRow("template saved onto the database")
        << QStringList{"template", SOURCE_ROOT "/data/Report/介绍信.fr3", "--save", "@/Data/Data.mdb"} << "" << db;
    QTest::newRow("template saved onto the settings")
        << QStringList{"template", SOURCE_ROOT "/data/Report/介绍信.fr3", "--save", "@/Backup/../RAZConfig.ini"} << ""
        << ini;
}

// Every output of the tool keeps off the files the program lives on, as the save dialogs do.
void TestAdminCli::outputsOntoProtectedFilesRefused() {
    QFETCH(QStringList, command);
    QFETCH(QString, link);
    QFETCH(QString, what);
    addLetters(5);
    m_env->db().close();
    const QString folder = m_env->folder();
    QDir().mkpath(folder + QStringLiteral("/Backup"));
    for (QString& arg : command)
        arg.replace(QLatin1Char('@'), folder);
    if (!link.isEmpty())
        QVERIFY(QFile::link(link.replace(QLatin1Char('@'), folder), folder + QStringLiteral("/x.xlsx")));
    const QByteArray database = readFile(m_env->databasePath());
    const QByteArray settings = readFile(folder + QStringLiteral("/RAZConfig.ini"));
    const QStringList backups = entries(folder + QStringLiteral("/Backup"));
    const Result r = run(command);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(what) && r.err.contains(QStringLiteral("请另选文件名")), qPrintable(r.err));
    QCOMPARE(readFile(m_env->databasePath()), database);
    QCOMPARE(readFile(folder + QStringLiteral("/RAZConfig.ini")), settings);
    QCOMPARE(entries(folder + QStringLiteral("/Backup")), backups);
    QCOMPARE(entries(folder + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
}

void TestAdminCli::operatorRequired_data() {
    QTest::addColumn<QStringList>("command"); // "@" stands for the program folder
    QTest::addColumn<QString>("who");         // "": no operator; else a user of the table below
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("mode");            // of the password file
    QTest::addColumn<QString>("refusal");     // empty: the command runs
    const QStringList exportSet{"export", "--account", "1", "--out", "@/导出.xlsx"};
    const QStringList backup{"backup", "--out", "@/copy.bak"};
    const QStringList restore{"restore", "@/Backup/good.bak"};
    const QStringList compact{"compact", "--repair", "--accept-loss"};
    const QStringList import{"import", "@/old", "--replace"};
    const QStringList migrate{"migrate", "--to", "postgresql", "--replace"};
    const QStringList render{"render", "--template", SOURCE_ROOT "/data/Report/介绍信.fr3", "--account", "1",
                             "--out", "@/letter.pdf"};
    const QString none = QStringLiteral("请用 --operator NAME 给出操作员");
    const QString noRight = QStringLiteral("您没有操作此功能的权限");
    const QString wrong = QStringLiteral("不存在或密码不正确");
    const QString open = QStringLiteral("其他用户也可以读写");
    const QString admin = QStringLiteral("系统管理员");
    for (const auto& [name, cmd] : {std::pair{"export", exportSet}, std::pair{"backup", backup},
                                    std::pair{"restore", restore}, std::pair{"compact", compact},
                                    std::pair{"import", import}, std::pair{"migrate", migrate},
                                    std::pair{"render --account", render}}) {
        QTest::addRow("%s without an operator", name) << cmd << "" << "" << 0600 << none;
        QTest::addRow("%s with a wrong password", name) << cmd << admin << "000000" << 0600 << wrong;
        QTest::addRow("%s by an unknown user", name) << cmd << "外人" << "888888" << 0600 << wrong;
        QTest::addRow("%s with a password file others read", name) << cmd << admin << "888888" << 0644 << open;
        QTest::addRow("%s with a password file the group reads", name) << cmd << admin << "888888" << 0640 << open;
    }
    // The rights the window asks for the same work.
    for (const auto& [name, cmd] : {std::pair{"backup", backup}, std::pair{"restore", restore},
                                    std::pair{"compact", compact}, std::pair{"import", import},
                                    std::pair{"migrate", migrate}, std::pair{"render --account", render}})
        QTest::addRow("%s by a clerk", name) << cmd << "办事员" << "pw" << 0600 << noRight;
    QTest::newRow("export by a clerk") << exportSet << "办事员" << "pw" << 0600 << "";
    QTest::newRow("backup by the backup keeper") << backup << "备份员" << "pw" << 0600 << "";
    QTest::newRow("render --account by a clerk who prints") << render << "打印员" << "pw" << 0600 << "";
    // What stays open to anyone.
    QTest::newRow("check") << QStringList{"check"} << "" << "" << 0600 << "";
    QTest::newRow("template") << QStringList{"template", SOURCE_ROOT "/data/Report/介绍信.fr3"} << "" << "" << 0600
                              << "";
    QTest::newRow("render alone") << QStringList{"render", "--template", SOURCE_ROOT "/data/Report/介绍信.fr3",
                                                 "--out", "@/proof.pdf"}
                                  << "" << "" << 0600 << "";
    QTest::newRow("init --if-missing") << QStringList{"init", "--if-missing"} << "" << "" << 0600 << "";
}

// A command that changes or exports data takes an operator and his password and the right the window asks;
// refused, it says why in Chinese, ends with 1 and leaves the database as it was.
void TestAdminCli::operatorRequired() {
    QFETCH(QStringList, command);
    QFETCH(QString, who);
    QFETCH(QString, password);
    QFETCH(int, mode);
    QFETCH(QString, refusal);
    addLetters(5);
    const QString folder = m_env->folder();
    for (const auto& [name, rights] : {std::pair{QStringLiteral("办事员"), QStringLiteral("P1=1\r\nP12=1")},
                                       std::pair{QStringLiteral("备份员"), QStringLiteral("P15=1")},
                                       std::pair{QStringLiteral("打印员"), QStringLiteral("P2=1")}})
        m_env->exec(QStringLiteral("Insert Into I_SysUser (Name, Pass, Pur) Values (?, ?, ?)"),
                    {name, HashPassword(QStringLiteral("pw")), rights});
    // Letters a template can print: their dates filled in.
    m_env->exec(QStringLiteral("Update R_RefList Set DateStart='2010-03-01', DateEnd='2010-03-31'"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Backup")));
    QString error;
    QVERIFY2(DatabaseBackup::backupTo(m_env->databasePath(), m_env->settings.databaseKey(),
                                      folder + QStringLiteral("/Backup/good.bak"), {}, &error),
             qPrintable(error));
    m_env->db().close();
    for (QString& arg : command)
        arg.replace(QLatin1Char('@'), folder);
    const QByteArray before = readFile(m_env->databasePath());
    const QStringList backups = entries(folder + QStringLiteral("/Backup"));

    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("INTRO_LETTERS_HOME"), folder);
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    p.setProcessEnvironment(e);
    std::unique_ptr<CliOperatorFile> op;
    QStringList args = command;
    if (!who.isEmpty()) {
        op = std::make_unique<CliOperatorFile>(who, password, mode);
        args = op->around(command);
    }
    p.start(QStringLiteral(CLI_PATH), args);
    QVERIFY(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (refusal.isEmpty()) {
        QVERIFY2(p.exitCode() == 0, qPrintable(err));
        return;
    }
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains(refusal), qPrintable(err));
    // The password never shows, whatever went wrong.
    if (!password.isEmpty())
        QVERIFY(!err.contains(password));
    QCOMPARE(readFile(m_env->databasePath()), before);
    QCOMPARE(entries(folder + QStringLiteral("/Backup")), backups);
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/导出.xlsx")));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/copy.bak")));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/letter.pdf")));
}

// --help and the usage say which command needs an operator and which right.
void TestAdminCli::usageTellsTheRights() {
    QProcess p;
    p.start(QStringLiteral(CLI_PATH), QStringList{});
    QVERIFY(p.waitForFinished(60000));
    const QString usage = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(usage.contains(QStringLiteral("--password-file")), qPrintable(usage));
    QCOMPARE(usage.count(QStringLiteral("需要操作员拥有“备份与恢复”权限")), 5); // backup, restore, compact, import, migrate
    QVERIFY(usage.contains(QStringLiteral("“介绍信打印”或“委托书打印”")));
    const Result help = run({QStringLiteral("backup"), QStringLiteral("--help")});
    QVERIFY2(help.out.contains(QStringLiteral("--operator")) && help.out.contains(QStringLiteral("--password-file")),
             qPrintable(help.out));
}

// After the checked copy takes its name, the folder holding that name is forced to the disk.
void TestAdminCli::folderSyncedAfterRename() {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed (scripts/setup installs it)");
    addLetters(20);
    const QString folder = m_env->folder() + QStringLiteral("/usb");
    QDir().mkpath(folder);
    const QString log = m_env->folder() + QStringLiteral("/trace.log");
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("INTRO_LETTERS_HOME"), m_env->folder());
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    p.setProcessEnvironment(e);
    p.start(strace, QStringList{QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-o"), log, QStringLiteral("-e"),
                                QStringLiteral("trace=rename,renameat,renameat2,fsync,fdatasync"),
                                QStringLiteral(CLI_PATH)} +
                        withOperator({QStringLiteral("backup"), QStringLiteral("--out"), folder + QStringLiteral("/copy.bak")}));
    QVERIFY(p.waitForFinished(120000));
    if (p.exitCode() != 0 && readFile(log).isEmpty())
        QSKIP("strace cannot trace here");
    QCOMPARE(p.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(readFile(log)).split(QLatin1Char('\n'));
    qsizetype renamed = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).contains(QStringLiteral("rename")) && lines.at(i).contains(QStringLiteral("copy.bak")))
            renamed = i;
    QVERIFY2(renamed >= 0, qPrintable(lines.join(QLatin1Char('\n'))));
    bool synced = false;
    const QString nativeFolder = QString::fromLocal8Bit(QFile::encodeName(folder));
    for (qsizetype i = renamed + 1; i < lines.size() && !synced; ++i)
        synced = lines.at(i).contains(QStringLiteral("fsync(")) && lines.at(i).contains(QLatin1Char('<') + nativeFolder + QLatin1Char('>'));
    QVERIFY2(synced, qPrintable(lines.mid(renamed).join(QLatin1Char('\n'))));
}

void TestAdminCli::backupDefaultAndOut() {
    addLetters(50);
    const Result r = run({QStringLiteral("backup")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString proposed = QStringLiteral("数据备份") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                             QStringLiteral(".bak");
    QCOMPARE(entries(m_env->folder() + QStringLiteral("/Backup")), QStringList{proposed});
    const QString out = m_env->folder() + QStringLiteral("/b.bak");
    QVERIFY(run({QStringLiteral("backup"), QStringLiteral("--out"), out}).code == 0);
    QString reason;
    QVERIFY2(DatabaseBackup::checkRestoreFile(out, AppSettings::defaultDatabaseKey(), &reason), qPrintable(reason));
    const Result bad = run({QStringLiteral("backup"), QStringLiteral("--out"), out + QStringLiteral("/below/a/file.bak")});
    QVERIFY(bad.code != 0);
    QCOMPARE(bad.err.trimmed().count(QLatin1Char('\n')), 0);
    QVERIFY(!bad.err.trimmed().isEmpty());
}

void TestAdminCli::restoreGoodAndBad() {
    addLetters(10);
    const QString file = m_env->folder() + QStringLiteral("/good.bak");
    QString error;
    QVERIFY(DatabaseBackup::backupTo(m_env->databasePath(), AppSettings::defaultDatabaseKey(), file, {}, &error));
    m_env->exec(QStringLiteral("Delete From R_RefList"));
    m_env->db().close();
    const QByteArray current = readFile(m_env->databasePath());

    const QString garbage = m_env->folder() + QStringLiteral("/garbage.bak");
    QFile g(garbage);
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.write(QByteArray(20000, 'g'));
    g.close();
    const Result bad = run({QStringLiteral("restore"), garbage});
    QVERIFY(bad.code != 0);
    QCOMPARE(bad.err.trimmed().count(QLatin1Char('\n')), 0);
    QCOMPARE(readFile(m_env->databasePath()), current);
    QVERIFY(entries(m_env->folder() + QStringLiteral("/Backup")).isEmpty());

    const Result good = run({QStringLiteral("restore"), file});
    QVERIFY2(good.code == 0, qPrintable(good.err));
    QCOMPARE(entries(m_env->folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
    const QStringList kept = entries(m_env->folder() + QStringLiteral("/Backup"));
    QCOMPARE(kept.size(), 1);
    QVERIFY(kept.first().startsWith(QStringLiteral("恢复前自动备份")));
    Database db;
    QVERIFY(db.open(m_env->databasePath(), AppSettings::defaultDatabaseKey(), &error));
    QCOMPARE(db.scalar(QStringLiteral("Select Count(*) From R_RefList"), {}, &error).toInt(), 10);
    Database old;
    QVERIFY(old.open(m_env->folder() + QStringLiteral("/Backup/") + kept.first(), AppSettings::defaultDatabaseKey(), &error));
    QCOMPARE(old.scalar(QStringLiteral("Select Count(*) From R_RefList"), {}, &error).toInt(), 0);
}

void TestAdminCli::compactShrinks() {
    addLetters(1000);
    m_env->exec(QStringLiteral("Delete From R_RefList Where CAST(RefNumber AS INTEGER) % 2 = 0"));
    m_env->db().close();
    const qint64 before = QFileInfo(m_env->databasePath()).size();
    const Result r = run({QStringLiteral("compact")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(QFileInfo(m_env->databasePath()).size() < before);
    QCOMPARE(entries(m_env->folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
    const Result checked = run({QStringLiteral("check")});
    QVERIFY2(checked.code == 0, qPrintable(checked.err));
    QVERIFY2(checked.out.contains(QRegularExpression(QStringLiteral("R_RefList\\s+500\\b"))), qPrintable(checked.out));
}

void TestAdminCli::checkReports() {
    addLetters(3);
    m_env->db().close();
    const Result r = run({QStringLiteral("check")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.out.contains(QStringLiteral("完整性：正常")));
    QVERIFY(r.out.contains(QStringLiteral("结构版本：%1").arg(DatabaseSetup::kSchemaVersion)));
    QVERIFY(r.out.contains(QRegularExpression(QStringLiteral("I_SysUser\\s+1\\b"))));
    QVERIFY(r.out.contains(QRegularExpression(QStringLiteral("R_RefList\\s+3\\b"))));
    // The sets, with the names --account takes for them.
    QVERIFY2(r.out.contains(QStringLiteral("ID:1  2010年\n")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("--account")), qPrintable(r.out));
    {
        Database db;
        QString error;
        QVERIFY(db.open(m_env->databasePath(), AppSettings::defaultDatabaseKey(), &error));
        QVERIFY(db.exec(QStringLiteral("Update SchemaVersion Set Version = 99"), {}, &error));
    }
    const Result newer = run({QStringLiteral("check")});
    QVERIFY(newer.code != 0);
    QVERIFY2(newer.err.contains(QStringLiteral("99")), qPrintable(newer.err));
    const Result missing = run({QStringLiteral("check"), m_env->folder() + QStringLiteral("/nothing.bak")});
    QVERIFY(missing.code != 0);
    QCOMPARE(missing.err.trimmed().count(QLatin1Char('\n')), 0);
}

// A backup made by another installation is encrypted with that installation's key: restore asks for it in a
// file its owner alone may read, and the restored data take this installation's key.
void TestAdminCli::restoreBackupOfAnotherInstallation() {
    const QByteArray otherKey = AppSettings::newDatabaseKey();
    const QString file = m_env->folder() + QStringLiteral("/other.bak");
    QString error;
    QVERIFY2(DatabaseSetup::create(file, otherKey, QStringLiteral("1"), &error), qPrintable(error));
    {
        Database other;
        QVERIFY(other.open(file, otherKey, &error));
        QVERIFY(other.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText) Values (7, 2012, '2012年')"), {},
                           &error));
        QVERIFY(other.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber) Values (7, '别处的')"), {}, &error));
    }
    m_env->db().close();
    const QByteArray current = readFile(m_env->databasePath());

    const Result noKey = run({QStringLiteral("restore"), file});
    QCOMPARE(noKey.code, 1);
    QVERIFY2(noKey.err.contains(QStringLiteral("--key-file")), qPrintable(noKey.err));
    QCOMPARE(readFile(m_env->databasePath()), current);

    const QString keyFile = m_runtime.filePath(QStringLiteral("other.key"));
    {
        QFile f(keyFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(otherKey + "\n");
    }
    QVERIFY(QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    const Result open = run({QStringLiteral("restore"), file, QStringLiteral("--key-file"), keyFile});
    QCOMPARE(open.code, 1);
    QVERIFY2(open.err.contains(QStringLiteral("600")), qPrintable(open.err));
    QCOMPARE(readFile(m_env->databasePath()), current);

    QVERIFY(QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const Result good = run({QStringLiteral("restore"), file, QStringLiteral("--key-file"), keyFile});
    QVERIFY2(good.code == 0, qPrintable(good.err));
    Database db;
    QVERIFY2(db.open(m_env->databasePath(), AppSettings::defaultDatabaseKey(), &error), qPrintable(error));
    QCOMPARE(db.scalar(QStringLiteral("Select RefNumber From R_RefList"), {}, &error).toString(), QStringLiteral("别处的"));
    db.close();
    QVERIFY(!db.open(m_env->databasePath(), otherKey, &error));
}

// What killed runs left is gone at the next start of the command-line tool (here: check), whatever command it
// runs; files a running operation claims stay, and so do the clerk's own. The settings that hold the key are
// made the owner's alone.
void TestAdminCli::startRemovesLeftoversAndTightensSettings() {
    const QString data = m_env->folder() + QStringLiteral("/Data");
    const QString backups = m_env->folder() + QStringLiteral("/Backup");
    const QString report = m_env->folder() + QStringLiteral("/Report");
    m_env->db().close();
    auto put = [](const QString& path, const QByteArray& bytes, int ageSeconds = 0) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.flush(); // written before its time is set back
        if (ageSeconds > 0)
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    };
    const QStringList leftovers{data + QStringLiteral("/~CPk1ll3d.tmp"), data + QStringLiteral("/~CPk1ll3d.tmp-journal"),
                                data + QStringLiteral("/~RSk1ll3d.tmp"), data + QStringLiteral("/Data.mdb.new"),
                                data + QStringLiteral("/Data.mdb.import"), backups + QStringLiteral("/~BKk1ll3d.tmp")};
    for (const QString& f : leftovers)
        put(f, QByteArray(100000, 'x'));
    put(report + QStringLiteral("/sub/~RPk1ll3d.tmp"), "a template half restored", 7200);
    const QString fresh = report + QStringLiteral("/~RPfresh.tmp");
    put(fresh, "a backup copying the report folder right now");
    put(data + QStringLiteral("/~CPnotes.txt"), "the clerk's");
    FileOps::TemporaryClaim running;
    QString error;
    QVERIFY(running.claim(data, QStringLiteral("~CP"), &error));
    const QString ini = m_env->folder() + QStringLiteral("/RAZConfig.ini");
    put(ini, "[System]\nBakData=0\n");
    QVERIFY(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ReadOther));

    const Result r = run({QStringLiteral("check")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    for (const QString& f : leftovers)
        QVERIFY2(!QFile::exists(f), qPrintable(f));
    QVERIFY(!QFile::exists(report + QStringLiteral("/sub/~RPk1ll3d.tmp")));
    QVERIFY(QFile::exists(fresh));
    QVERIFY(QFile::exists(running.path()));
    QVERIFY(QFile::exists(data + QStringLiteral("/~CPnotes.txt")));
    QCOMPARE(QFileInfo(ini).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    // While the program runs (it holds the lock), what only a lock protects is left to it.
    put(data + QStringLiteral("/Data.mdb.new"), "a restore of the running program");
    {
        ProgramLock::Outcome outcome;
        auto lock = ProgramLock::acquire(m_env->folder(), 0, &outcome);
        QCOMPARE(outcome, ProgramLock::Outcome::Acquired);
        const Result held = run({QStringLiteral("check")});
        QVERIFY2(held.code == 0, qPrintable(held.err));
        QVERIFY(QFile::exists(data + QStringLiteral("/Data.mdb.new")));
    }
}

// A save killed while it wrote into the database leaves a journal that only a writing connection can roll
// back: the command-line tool does so at its start, so check and backup work without the program first.
void TestAdminCli::crashedSaveRolledBackBeforeCheck() {
    addLetters(300);
    const QString committed = dump(m_env->db());
    m_env->db().close();
    const QString db = m_env->databasePath();
    const pid_t child = fork();
    if (child == 0) {
        Database crashing;
        QString why;
        if (!crashing.open(db, AppSettings::defaultDatabaseKey(), &why))
            ::_exit(3);
        crashing.exec(QStringLiteral("PRAGMA cache_size=8"), {}, &why);
        crashing.begin(&why);
        crashing.exec(QStringLiteral("Update R_RefList Set Memo = '写到一半'"), {}, &why);
        ::raise(SIGKILL);
        ::_exit(4);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QVERIFY(QFileInfo(db + QStringLiteral("-journal")).size() > 0);
    const Result checked = run({QStringLiteral("check")});
    QVERIFY2(checked.code == 0, qPrintable(checked.err));
    QVERIFY2(!checked.err.contains(QStringLiteral("只读")), qPrintable(checked.err));
    QVERIFY(!QFile::exists(db + QStringLiteral("-journal")));
    const Result backedUp = run({QStringLiteral("backup"), QStringLiteral("--out"), m_env->folder() + QStringLiteral("/after.bak")});
    QVERIFY2(backedUp.code == 0, qPrintable(backedUp.err));
    QString error;
    QVERIFY(m_env->db().open(db, AppSettings::defaultDatabaseKey(), &error));
    QCOMPARE(dump(m_env->db()), committed);
}

// The command-line tool holds the key and decrypted rows: while it runs, the system would write no core dump of
// it (its limit is 0), and the routine the program shares does the same for whoever calls it.
void TestAdminCli::noCoreDumps() {
#ifndef Q_OS_LINUX
    QSKIP("Linux process limits");
#else
    // The backup waits for the write lock this test holds, long enough to look at the running tool.
    QString error;
    QVERIFY(m_env->db().exec(QStringLiteral("BEGIN EXCLUSIVE"), {}, &error));
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("INTRO_LETTERS_HOME"), m_env->folder());
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(CLI_PATH), withOperator({QStringLiteral("backup"), QStringLiteral("--out"),
                                                    m_env->folder() + QStringLiteral("/waiting.bak")}));
    QVERIFY(p.waitForStarted());
    QString limits;
    QElapsedTimer waited;
    waited.start();
    const QRegularExpression core(QStringLiteral("Max core file size\\s+(\\S+)\\s+(\\S+)"));
    QRegularExpressionMatch m;
    // The limit is set as the tool starts: read until it shows, or the tool has ended.
    while (waited.elapsed() < 8000 && p.state() == QProcess::Running) {
        QFile f(QStringLiteral("/proc/%1/limits").arg(p.processId()));
        if (f.open(QIODevice::ReadOnly))
            limits = QString::fromLatin1(f.readAll());
        m = core.match(limits);
        // The soft limit may be 0 from the start; the hard one too shows the tool's own doing.
        if (m.hasMatch() && m.captured(1) == QLatin1String("0") && m.captured(2) == QLatin1String("0"))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_env->db().rollback();
    p.waitForFinished(30000);
    QVERIFY2(m.hasMatch(), qPrintable(limits));
    QCOMPARE(m.captured(1), QStringLiteral("0"));
    QCOMPARE(m.captured(2), QStringLiteral("0"));

    const pid_t child = fork();
    if (child == 0) {
        const bool ok = DisableCoreDumps();
        rlimit l{};
        getrlimit(RLIMIT_CORE, &l);
        ::_exit(ok && l.rlim_cur == 0 && l.rlim_max == 0 && prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
#endif
}

// A lock left by a crash in a folder that has since become read-only cannot be taken over; it is no program
// running either, and the clerk is not told one is.
void TestAdminCli::staleLockOnReadOnlyFolderIsNoRunningProgram() {
#ifndef Q_OS_UNIX
    QSKIP("POSIX permissions");
#else
    if (::geteuid() == 0)
        QSKIP("the superuser writes into read-only folders");
    const QString folder = m_env->folder();
    leaveStaleLock(folder);
    const QString data = folder + QStringLiteral("/Data");
    QVERIFY(QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    ProgramLock::Outcome outcome;
    auto lock = ProgramLock::acquire(folder, 0, &outcome);
    const auto held = AcquireProgramLock(folder, {}, m_env->prompt);
    QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(outcome, ProgramLock::Outcome::Unavailable);
    QVERIFY(held);
    QVERIFY(m_env->script.shown.isEmpty());
#endif
}

QTEST_MAIN(TestAdminCli)
#include "tst_admincli.moc"
