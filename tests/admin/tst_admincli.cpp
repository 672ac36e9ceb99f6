// One program at a time, and the admin commands of intro-letters-cli: the lock that refuses a second program
// and a replacing command while a live process holds it, a stale lock taken over, and backup, restore,
// compact and check with their exit codes and their one line on standard error.
#include "support/DatabaseFiles.h"
#include "support/TestEnv.h"

#include "admin/DatabaseBackup.h"
#include "admin/ProgramLock.h"
#include "core/DatabaseSetup.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>

namespace {

// Only files, sorted by name, so a listing compares equal to an expected list whatever order the
// directory returns; subfolders are left out.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// A lock file as a process that has died would have left it: our own lock's content with another pid.
void leaveStaleLock(const QString& folder) {
    // Starting `true` and waiting for it to end yields a pid whose process has already exited,
    // which is the mark of a stale lock.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    QVERIFY(gone.waitForStarted());
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished());
    ProgramLock::Outcome outcome;
    QByteArray content;
    {
        // The inner scope releases the real lock before its file is rewritten; the content is read
        // while the lock is still held, so it has the exact form the lock writes.
        auto lock = ProgramLock::acquire(folder, 0, &outcome);
        QCOMPARE(outcome, ProgramLock::Outcome::Acquired);
        content = readFile(ProgramLock::lockPath(folder));
    }
    // The first line holds the owner's pid: only that line is swapped for the dead process's pid,
    // and the rest of the content is kept as written.
    QList<QByteArray> lines = content.split('\n');
    lines[0] = QByteArray::number(pid);
    QFile f(ProgramLock::lockPath(folder));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // WriteOnly truncates, so the file ends up holding exactly the rewritten lines.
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
    void folderSyncedAfterRename();

private:
    struct Result {
        int code;
        QString out;
        QString err;
    };
    // Runs the command-line program against this test's folder with the offscreen platform and
    // waits up to two minutes; standard output and standard error are decoded as UTF-8 for the
    // checks.
    Result run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("INTRO_LETTERS_HOME"), m_env->folder());
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Without a runtime folder Qt itself writes a line on standard error; the command's own line is the one
        // that counts.
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(CLI_PATH), args);
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    // All rows go in one transaction. Insert Or Ignore lets repeated calls share item 1, and
    // RefNumber runs 0 to count - 1. The 300-character memo gives every row real size, so deleting
    // rows leaves space that compaction can reclaim.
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

// Each test gets a fresh environment and folder, and cleanup drops it, so no database or lock
// carries over between tests.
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
    // Without the restart argument the second acquire must fail at once and show exactly one
    // message, which says the program is already running.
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
    // The file exists, but its pid is dead, so it does not count as held by another process.
    QVERIFY(!ProgramLock::heldByOther(folder));
    auto lock = AcquireProgramLock(folder, {}, m_env->prompt);
    QVERIFY(lock && lock->isLocked());
    QVERIFY(m_env->script.shown.isEmpty());
    lock.reset();
    // The command line takes over such a lock too.
    leaveStaleLock(folder);
    // The database is closed before compact, since compact replaces the file on disk.
    m_env->db().close();
    const Result r = run({QStringLiteral("compact")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
}

// The two commands that replace the database file; backup only reads it and is checked separately
// at the end.
void TestAdminCli::replacingCommandsRefusedWhileHeld_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("restore") << "restore";
    QTest::newRow("compact") << "compact";
}

void TestAdminCli::replacingCommandsRefusedWhileHeld() {
    QFETCH(QString, command);
    const QString file = m_env->folder() + QStringLiteral("/good.bak");
    QString error;
    // A valid backup is made first, so that a refused restore can only be due to the lock.
    QVERIFY(DatabaseBackup::backupTo(m_env->databasePath(), AppSettings::defaultDatabaseKey(), file, {}, &error));
    m_env->db().close();
    const QByteArray before = readFile(m_env->databasePath());
    ProgramLock::Outcome outcome;
    // The test process itself holds the lock, standing in for a running program.
    auto running = ProgramLock::acquire(m_env->folder(), 0, &outcome);
    QCOMPARE(outcome, ProgramLock::Outcome::Acquired);
    QStringList args{command};
    if (command == QLatin1String("restore"))
        args << file;
    const Result r = run(args);
    QVERIFY(r.code != 0);
    // After trimming, no newline is left, so standard error holds exactly one line.
    QCOMPARE(r.err.trimmed().count(QLatin1Char('\n')), 0);
    QVERIFY2(r.err.contains(QStringLiteral("程序正在使用")), qPrintable(r.err));
    QCOMPARE(readFile(m_env->databasePath()), before);
    // An empty Backup folder shows that the refusal came before any automatic backup or
    // replacement.
    QVERIFY(entries(m_env->folder() + QStringLiteral("/Backup")).isEmpty());
    // A backup only reads: it goes on while the program runs.
    QCOMPARE(run({QStringLiteral("backup")}).code, 0);
}

// Three ways to hit the live database: its plain path, a spelling with ".." and a doubled slash
// that resolves to the same file, and the journal beside it.
void TestAdminCli::backupOntoLiveDatabaseRefused_data() {
    QTest::addColumn<QString>("out"); // below the program folder
    QTest::newRow("Data/Data.mdb") << "Data/Data.mdb";
    QTest::newRow("another spelling") << "Backup/../Data//Data.mdb";
    QTest::newRow("the engine's journal") << "Data/Data.mdb-journal";
}

// backup --out pointed at the live database is refused and leaves it as it was.
void TestAdminCli::backupOntoLiveDatabaseRefused() {
    QFETCH(QString, out);
    addLetters(20);
    m_env->db().close();
    // The second spelling passes through Backup, so that folder must exist for the path to resolve
    // to the live file.
    QDir().mkpath(m_env->folder() + QStringLiteral("/Backup"));
    const QByteArray before = readFile(m_env->databasePath());
    const Result r = run({QStringLiteral("backup"), QStringLiteral("--out"), m_env->folder() + QLatin1Char('/') + out});
    QVERIFY(r.code != 0);
    QVERIFY2(r.err.contains(QStringLiteral("正在使用的数据库")), qPrintable(r.err));
    QCOMPARE(readFile(m_env->databasePath()), before);
    // Data holds only Data.mdb afterwards, so no journal or partial copy was left beside it.
    QCOMPARE(entries(m_env->folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
}

// After the checked copy takes its name, the folder holding that name is forced to the disk.
void TestAdminCli::folderSyncedAfterRename() {
    // The test skips when strace is absent rather than failing.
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
    // -f follows child processes, -y prints each descriptor with its path as fd<path>, and the
    // trace is limited to renames and syncs, written to the log.
    p.start(strace, {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-o"), log, QStringLiteral("-e"),
                     QStringLiteral("trace=rename,renameat,renameat2,fsync,fdatasync"), QStringLiteral(CLI_PATH),
                     QStringLiteral("backup"), QStringLiteral("--out"), folder + QStringLiteral("/copy.bak")});
    QVERIFY(p.waitForFinished(120000));
    // A failed run with an empty log means strace could not trace in this environment, so the test
    // skips rather than fails.
    if (p.exitCode() != 0 && readFile(log).isEmpty())
        QSKIP("strace cannot trace here");
    QCOMPARE(p.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(readFile(log)).split(QLatin1Char('\n'));
    qsizetype renamed = -1;
    // Keeps the index of the last rename that mentions copy.bak, so the search for the sync starts
    // after the copy took its name.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).contains(QStringLiteral("rename")) && lines.at(i).contains(QStringLiteral("copy.bak")))
            renamed = i;
    QVERIFY2(renamed >= 0, qPrintable(lines.join(QLatin1Char('\n'))));
    bool synced = false;
    // The folder is converted to local 8-bit and back, so it matches the path exactly as strace
    // prints it.
    const QString nativeFolder = QString::fromLocal8Bit(QFile::encodeName(folder));
    // Only an fsync whose descriptor prints as <folder>, and that comes after the rename, counts
    // as the folder being synced.
    for (qsizetype i = renamed + 1; i < lines.size() && !synced; ++i)
        synced = lines.at(i).contains(QStringLiteral("fsync(")) && lines.at(i).contains(QLatin1Char('<') + nativeFolder + QLatin1Char('>'));
    QVERIFY2(synced, qPrintable(lines.mid(renamed).join(QLatin1Char('\n'))));
}

void TestAdminCli::backupDefaultAndOut() {
    addLetters(50);
    const Result r = run({QStringLiteral("backup")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The default backup name is 数据备份 followed by today's date as yyyy-MM-dd and .bak, and it must
    // be the only file in Backup.
    const QString proposed = QStringLiteral("数据备份") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                             QStringLiteral(".bak");
    QCOMPARE(entries(m_env->folder() + QStringLiteral("/Backup")), QStringList{proposed});
    const QString out = m_env->folder() + QStringLiteral("/b.bak");
    QVERIFY(run({QStringLiteral("backup"), QStringLiteral("--out"), out}).code == 0);
    QString reason;
    // The --out copy must pass the same check a restore applies, using the default key.
    QVERIFY2(DatabaseBackup::checkRestoreFile(out, AppSettings::defaultDatabaseKey(), &reason), qPrintable(reason));
    // The --out path lies below a path that is a file, so it cannot be created: the command must
    // fail with one non-empty line.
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
    // The backup holds 10 letters, and the live database then has none, so the two states can be
    // told apart after the restore.
    m_env->exec(QStringLiteral("Delete From R_RefList"));
    m_env->db().close();
    const QByteArray current = readFile(m_env->databasePath());

    const QString garbage = m_env->folder() + QStringLiteral("/garbage.bak");
    QFile g(garbage);
    QVERIFY(g.open(QIODevice::WriteOnly));
    // A file of 20000 'g' bytes is not a backup; its restore must fail and leave the database and
    // the Backup folder untouched.
    g.write(QByteArray(20000, 'g'));
    g.close();
    const Result bad = run({QStringLiteral("restore"), garbage});
    QVERIFY(bad.code != 0);
    QCOMPARE(bad.err.trimmed().count(QLatin1Char('\n')), 0);
    QCOMPARE(readFile(m_env->databasePath()), current);
    QVERIFY(entries(m_env->folder() + QStringLiteral("/Backup")).isEmpty());

    const Result good = run({QStringLiteral("restore"), file});
    QVERIFY2(good.code == 0, qPrintable(good.err));
    // After a good restore, Data holds only Data.mdb, and Backup holds exactly one automatic
    // backup made before the restore.
    QCOMPARE(entries(m_env->folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
    const QStringList kept = entries(m_env->folder() + QStringLiteral("/Backup"));
    QCOMPARE(kept.size(), 1);
    QVERIFY(kept.first().startsWith(QStringLiteral("恢复前自动备份")));
    Database db;
    QVERIFY(db.open(m_env->databasePath(), AppSettings::defaultDatabaseKey(), &error));
    // The restored database has the backup's 10 letters, and the automatic backup keeps the 0
    // letters from just before the restore.
    QCOMPARE(db.scalar(QStringLiteral("Select Count(*) From R_RefList"), {}, &error).toInt(), 10);
    Database old;
    QVERIFY(old.open(m_env->folder() + QStringLiteral("/Backup/") + kept.first(), AppSettings::defaultDatabaseKey(), &error));
    QCOMPARE(old.scalar(QStringLiteral("Select Count(*) From R_RefList"), {}, &error).toInt(), 0);
}

void TestAdminCli::compactShrinks() {
    addLetters(1000);
    // Deleting the even RefNumbers of 0 to 999 leaves 500 rows and frees space inside the file,
    // which compaction must give back.
    m_env->exec(QStringLiteral("Delete From R_RefList Where CAST(RefNumber AS INTEGER) % 2 = 0"));
    m_env->db().close();
    const qint64 before = QFileInfo(m_env->databasePath()).size();
    const Result r = run({QStringLiteral("compact")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(QFileInfo(m_env->databasePath()).size() < before);
    QCOMPARE(entries(m_env->folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
    const Result checked = run({QStringLiteral("check")});
    QVERIFY2(checked.code == 0, qPrintable(checked.err));
    // \b keeps 500 from matching the start of a larger count.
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
        // A schema version of 99 stands for a database from a newer program; check must refuse it
        // and name the version.
        QVERIFY(db.exec(QStringLiteral("Update SchemaVersion Set Version = 99"), {}, &error));
    }
    const Result newer = run({QStringLiteral("check")});
    QVERIFY(newer.code != 0);
    QVERIFY2(newer.err.contains(QStringLiteral("99")), qPrintable(newer.err));
    // Checking a file that does not exist must fail with a single line.
    const Result missing = run({QStringLiteral("check"), m_env->folder() + QStringLiteral("/nothing.bak")});
    QVERIFY(missing.code != 0);
    QCOMPARE(missing.err.trimmed().count(QLatin1Char('\n')), 0);
}

QTEST_MAIN(TestAdminCli)
#include "tst_admincli.moc"
