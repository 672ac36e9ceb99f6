// Backup, restore and the automatic backup: copies that hold one committed state and are checked before they
// take a name, the report folder merged into Backup/Report, restores refused before anything is touched, a
// good restore that keeps the database it replaces and restarts the program, and the switch on exit.
#include "support/DatabaseFiles.h"
#include "support/TestEnv.h"

#include "admin/AutoBackup.h"
#include "admin/BakData.h"
#include "admin/DatabaseBackup.h"
#include "admin/FileOps.h"
#include "admin/ProgramLock.h"
#include "core/DatabaseSetup.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Default database key from the settings. Every helper below opens files with it unless it is
// given another key, so a copy written under a different key fails to open here.
const QByteArray Key = AppSettings::defaultDatabaseKey();

// Returns the dump of the file's content. When the file will not open, it returns "cannot open: "
// plus the error instead, so a QCOMPARE against a real dump fails and shows the reason in its
// message.
QString dumpFile(const QString& path) {
    Database db;
    QString error;
    if (!db.open(path, Key, &error))
        return QStringLiteral("cannot open: ") + error;
    return dump(db);
}

// Lists the ProjectName of every R_RefList row, sorted by name, so a test can compare a file's
// letters whatever order they were inserted in. A file that will not open gives a one-element list
// that holds the reason.
QStringList projects(const QString& path) {
    Database db;
    QString error;
    QStringList names;
    if (!db.open(path, Key, &error))
        return {QStringLiteral("cannot open: ") + error};
    RecordSet rows(db);
    rows.open(QStringLiteral("Select ProjectName From R_RefList Order By ProjectName"), {}, &error);
    for (int r = 0; r < rows.recordCount(); ++r)
        names << rows.text(r, 0);
    return names;
}

// The R_Item row with ItemID 1 is inserted once; Insert Or Ignore makes repeated calls harmless.
// Each call then adds one letter whose RefNumber and ProjectName are both the given text, so a
// letter can later be found by either column.
void addLetter(TestEnv& env, const QString& project) {
    env.exec(QStringLiteral("Insert Or Ignore Into R_Item (ItemID, Year, YearText) Values (1, 2010, '2010年')"));
    env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName) Values (1, ?, ?)"),
             {project, project});
}

// Many letters in one transaction: one write to the disk instead of one per letter.
void addLetters(TestEnv& env, int count, int padding) {
    // For example, addLetters(env, 200, 200) writes letters named 工程0 to 工程199, each followed by
    // 200 'x', which gives the database bulk. A failing QVERIFY here returns from this helper
    // only. The calling test records the failure but goes on running.
    QString error;
    QVERIFY(env.db().begin(&error));
    for (int i = 0; i < count; ++i)
        addLetter(env, QStringLiteral("工程%1").arg(i) + QString(padding, QLatin1Char('x')));
    QVERIFY(env.db().commit(&error));
}

// Makes any missing parent folders first and truncates an existing file. A test can therefore
// plant a file at any depth, or overwrite a file planted earlier, with one call.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Files and folders, without . and .., sorted by name. Tests compare whole listings with this, so
// any leftover temporary, journal or extra copy in a folder shows up as a mismatch.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows for the slot of the same
// name, which reads them with QFETCH.
class TestBackup : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void backupHoldsCommittedRows();
    void backupProposesNameAndMergesReports();
    void backupWithoutReportFolder();
    void backupCancelled();
    void backupFailsLeavingEarlierFile_data();
    void backupFailsLeavingEarlierFile();
    void restoreRefused_data();
    void restoreRefused();
    void restoreNotConfirmed_data();
    void restoreNotConfirmed();
    void restoreReplacesAndRestarts();
    void restoreStartFails();
    void backupWithRawKey();
    void autoBackupSwitch();
    void autoBackupNeverTells();
    void preRestoreCopyIsItsOwnFile_data();
    void preRestoreCopyIsItsOwnFile();
    void restoresInOneSecondKeepEveryCopy();
    void backupOntoLiveDatabaseRefused_data();
    void backupOntoLiveDatabaseRefused();
    void saveDuringBackupSucceeds();
    void leftoversRemovedLiveFilesKept_data();
    void leftoversRemovedLiveFilesKept();
    void ownerOnlyPermissions();
    void restoreAfterCrash_data();
    void restoreAfterCrash();
    void autoBackupKeepsSevenDays();
    void backupCarriesTemplates_data();
    void backupCarriesTemplates();
    void hostileTemplatesStayInReport();
};

// QtTest calls cleanup after every test function. It closes any modal widget a test left open, so
// the next test does not start behind a dialog.
void TestBackup::cleanup() {
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

// The program's own connection has a transaction open: the backup holds what was committed, nothing else.
void TestBackup::backupHoldsCommittedRows() {
    // Each test builds its own TestEnv: a fresh folder with a database and a scripted prompt.
    // env.ok() is checked before anything else runs.
    TestEnv env;
    QVERIFY(env.ok());
    addLetter(env, QStringLiteral("已提交"));
    QString error;
    // The transaction stays open during the backup. The second letter is written on the program's
    // connection but not committed, so the copy has to come from committed data only.
    QVERIFY(env.db().begin(&error));
    addLetter(env, QStringLiteral("未提交"));
    // The copy goes into a folder of its own, so the listing at the end proves the backup left
    // nothing beside the copy: no temporary and no journal.
    const QString target = env.folder() + QStringLiteral("/elsewhere/copy.bak");
    QDir().mkpath(env.folder() + QStringLiteral("/elsewhere"));
    // answerFile scripts the file the save dialog returns, so BtnBakupClick runs with no real
    // dialog on screen.
    env.script.answerFile(target);
    TFrmBakData dialog(env.ctx());
    dialog.BtnBakupClick();
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("备份成功！")});
    QCOMPARE(env.script.shown.first().icon, Prompt::Information);
    QCOMPARE(projects(target), QStringList{QStringLiteral("已提交")});
    // The rollback drops the uncommitted letter from the live connection too. After it,
    // dump(env.db()) shows the committed state that the copy must equal.
    env.db().rollback();
    // Same key, same content as the database.
    QCOMPARE(dumpFile(target), dump(env.db()));
    QCOMPARE(entries(env.folder() + QStringLiteral("/elsewhere")), QStringList{QStringLiteral("copy.bak")});
}

void TestBackup::backupProposesNameAndMergesReports() {
    TestEnv env;
    QVERIFY(env.ok());
    const QString folder = env.folder();
    // Report holds a changed template and a nested one. Backup/Report already holds an older
    // version of the same name and a template found only there. The merge must overwrite the
    // first, copy the nested one with its folder, and keep the extra one.
    writeFile(folder + QStringLiteral("/Report/介绍信.fr3"), "new letter");
    writeFile(folder + QStringLiteral("/Report/sub/表.fr3"), "nested");
    writeFile(folder + QStringLiteral("/Backup/Report/介绍信.fr3"), "old letter");
    writeFile(folder + QStringLiteral("/Backup/Report/旧模板.fr3"), "kept");
    // The expected proposal is the Backup folder, the prefix, today's date in yyyy-MM-dd form and
    // the .bak extension, all in one name.
    const QString proposed = folder + QStringLiteral("/Backup/数据备份") +
                             QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".bak");
    env.script.answerFile(proposed);
    TFrmBakData dialog(env.ctx());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("数据备份或恢复"));
    dialog.BtnBakupClick();
    // Exactly one file request is made, and it is a Save request.
    QCOMPARE(env.script.fileRequests.size(), 1);
    QCOMPARE(env.script.fileRequests.first().kind, Prompt::FileRequest::Save);
    // Both sides are passed through cleanPath, so separators or doubled slashes in the path handed
    // to the dialog do not decide the comparison.
    QCOMPARE(QDir::cleanPath(env.script.fileRequests.first().directory), QDir::cleanPath(proposed));
    QCOMPARE(env.script.fileRequests.first().filter, QStringLiteral("数据备份(*.Bak)"));
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("备份成功！")});
    QCOMPARE(dumpFile(proposed), dump(env.db()));
    // After the merge, the same-named template holds the new content, the nested file exists under
    // sub, and the template found only in Backup/Report is still there. The merge never removes
    // anything.
    QCOMPARE(readFile(folder + QStringLiteral("/Backup/Report/介绍信.fr3")), QByteArray("new letter"));
    QCOMPARE(readFile(folder + QStringLiteral("/Backup/Report/sub/表.fr3")), QByteArray("nested"));
    QCOMPARE(readFile(folder + QStringLiteral("/Backup/Report/旧模板.fr3")), QByteArray("kept"));
    QCOMPARE(entries(folder + QStringLiteral("/Backup/Report")),
             (QStringList{QStringLiteral("sub"), QStringLiteral("介绍信.fr3"), QStringLiteral("旧模板.fr3")}));

    // The same name again: the earlier file is replaced by a copy of what the database holds now.
    addLetter(env, QStringLiteral("第二次"));
    // clear drops the messages and file requests recorded in the first round, so texts() below
    // sees only the second click.
    env.script.clear();
    env.script.answerFile(proposed);
    dialog.BtnBakupClick();
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("备份成功！")});
    // The database held no letters at the first backup. A result holding exactly the one new
    // letter therefore proves the file under that name was written again rather than kept.
    QCOMPARE(projects(proposed), QStringList{QStringLiteral("第二次")});
}

void TestBackup::backupWithoutReportFolder() {
    TestEnv env;
    QVERIFY(env.ok());
    // With no Report folder at all, there is nothing to merge. The backup must still report
    // success and write the file.
    QVERIFY(QDir(env.folder() + QStringLiteral("/Report")).removeRecursively());
    const QString target = env.folder() + QStringLiteral("/Backup/a.bak");
    env.script.answerFile(target);
    TFrmBakData dialog(env.ctx());
    dialog.BtnBakupClick();
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("备份成功！")});
    QVERIFY(QFile::exists(target));
}

void TestBackup::backupCancelled() {
    TestEnv env;
    QVERIFY(env.ok());
    // The Backup folder is removed first, so the empty folder found at the end proves this click
    // made it again, even though the save was cancelled.
    QVERIFY(QDir(env.folder() + QStringLiteral("/Backup")).removeRecursively());
    // No file answer is scripted, so the single file request comes back without a choice.
    TFrmBakData dialog(env.ctx());
    dialog.BtnBakupClick();
    QCOMPARE(env.script.fileRequests.size(), 1);
    // A cancelled save shows no message at all, neither success nor failure.
    QVERIFY(env.script.shown.isEmpty());
    QVERIFY(entries(env.folder() + QStringLiteral("/Backup")).isEmpty()); // made before the dialog, and empty
}

void TestBackup::backupFailsLeavingEarlierFile_data() {
    // Each row is a way the write can fail. The disk-full row uses FileSizeLimit and is built only
    // under Unix.
    QTest::addColumn<QString>("how");
    QTest::newRow("target below a file") << "below-file";
    QTest::newRow("target is a folder") << "folder";
#ifdef Q_OS_UNIX
    QTest::newRow("disk full") << "full";
#endif
}

void TestBackup::backupFailsLeavingEarlierFile() {
    QFETCH(QString, how);
    TestEnv env;
    QVERIFY(env.ok());
    // The bulk of 200 padded letters makes the copy span more than a few pages, so a write limit
    // can stop it partway through.
    addLetters(env, 200, 200);
    const QString backups = env.folder() + QStringLiteral("/Backup");
    const QString earlier = backups + QStringLiteral("/earlier.bak");
    writeFile(earlier, "an earlier backup");
    // By default the target is the earlier backup itself. In the disk-full row the copy would
    // replace it, and the earlier file must still survive the failed copy.
    QString target = earlier;
    if (how == QLatin1String("below-file"))
        target = earlier + QStringLiteral("/x.bak");
    else if (how == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(target = backups + QStringLiteral("/folder.bak")));
    env.script.answerFile(target);
    TFrmBakData dialog(env.ctx());
    {
        // The limit lives only inside this block. unique_ptr releases it when the block ends, so
        // the reads and checks after the click run without it. The limit is 64 * 1024 = 65536
        // bytes.
        std::unique_ptr<FileSizeLimit> full;
        if (how == QLatin1String("full"))
            full = std::make_unique<FileSizeLimit>(64 * 1024);
        dialog.BtnBakupClick();
    }
    // One critical message that starts with the failure text, and the earlier backup still
    // byte-for-byte as written.
    QCOMPARE(env.script.shown.size(), 1);
    QVERIFY2(env.script.lastText().startsWith(QStringLiteral("备份失败！")), qPrintable(env.script.lastText()));
    QCOMPARE(env.script.shown.first().icon, Prompt::Critical);
    QCOMPARE(readFile(earlier), QByteArray("an earlier backup"));
    // The Backup folder ends with only earlier.bak, plus the planted folder in the folder row. A
    // failed backup leaves no partial or temporary file behind.
    QStringList left{QStringLiteral("earlier.bak")};
    if (how == QLatin1String("folder"))
        left << QStringLiteral("folder.bak");
    QCOMPARE(entries(backups), left);
    // The database goes on as before.
    QCOMPARE(env.scalar(QStringLiteral("Select Count(*) From R_RefList")).toInt(), 200);
}

void TestBackup::restoreRefused_data() {
    // Each row names a way the chosen file can be wrong, and a fragment that the refusal message
    // has to contain. The damaged row asks for no particular wording.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // a part of the reason told
    QTest::newRow("garbage bytes") << "garbage" << QStringLiteral("密钥不正确");
    QTest::newRow("empty file") << "empty" << QStringLiteral("空");
    QTest::newRow("another key") << "key" << QStringLiteral("密钥不正确");
    QTest::newRow("truncated backup") << "truncated" << QStringLiteral("损坏");
    QTest::newRow("newer schema") << "newer" << QStringLiteral("新版程序");
    QTest::newRow("another program's database") << "foreign" << QStringLiteral("不是本系统的数据库");
    QTest::newRow("a missing table") << "missing-table" << QStringLiteral("E_Client");
    QTest::newRow("letters without their columns") << "missing-columns" << QStringLiteral("缺少字段 R_RefList.");
    QTest::newRow("an older version without the columns") << "older-missing-columns" << QStringLiteral("缺少字段");
    QTest::newRow("damaged page") << "damaged" << QString();
}

void TestBackup::restoreRefused() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestEnv env;
    QVERIFY(env.ok());
    // 300 letters padded by 100 give the file enough pages that cutting it in half, or flipping
    // bytes from its middle, lands inside the data.
    addLetters(env, 300, 100);
    // The dump and the raw bytes are both taken before the restore. The checks at the end then
    // prove the live database was not touched at all.
    const QString before = dump(env.db());
    const QByteArray bytesBefore = readFile(env.databasePath());
    const QString file = env.folder() + QStringLiteral("/chosen.bak");
    QString error;
    // A good backup is written first. Every row then spoils this file or rebuilds it, so only the
    // named fault differs from a file that would restore.
    QVERIFY(DatabaseBackup::backupTo(env.databasePath(), Key, file, {}, &error));
    const QByteArray good = readFile(file);

    if (kind == QLatin1String("garbage")) {
        // 64 KiB of random bytes that match no database format.
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        for (char& c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        writeFile(file, bytes);
    } else if (kind == QLatin1String("empty")) {
        writeFile(file, QByteArray());
    } else if (kind == QLatin1String("key")) {
        QFile::remove(file);
        // A real database of this program made under another key. Its structure is valid, but it
        // cannot be opened with Key.
        QVERIFY(DatabaseSetup::create(file, "another key", QStringLiteral("123"), &error));
    } else if (kind == QLatin1String("truncated")) {
        // Keeps only the first half of the good file's bytes.
        writeFile(file, good.left(good.size() / 2));
    } else if (kind == QLatin1String("damaged")) {
        // Each byte is XORed with 0x5A over 3000 bytes starting at the midpoint, so the file keeps
        // its size but its content there is wrong. For a file of 600000 bytes, that is bytes
        // 300000 to 302999.
        QByteArray bytes = good;
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 3000; ++i)
            bytes[i] = char(bytes[i] ^ 0x5A);
        writeFile(file, bytes);
    } else {
        // The remaining kinds open the good copy with Key and alter its schema. The file stays a
        // readable database of the right key that should still be refused.
        Database other;
        QVERIFY(other.open(file, Key, &error));
        // The recorded schema version is set to one above the version this program knows.
        if (kind == QLatin1String("newer"))
            QVERIFY(other.exec(QStringLiteral("Update SchemaVersion Set Version = ?"),
                               {DatabaseSetup::kSchemaVersion + 1}, &error));
        else if (kind == QLatin1String("missing-table"))
            QVERIFY(other.exec(QStringLiteral("Drop Table E_Client"), {}, &error));
        else if (kind.endsWith(QLatin1String("missing-columns")))
            // The engine of this program cannot drop a column: the table is made again with two of them.
            QVERIFY2(other.execScript(QStringLiteral("PRAGMA foreign_keys=OFF;"
                                                     "Create Table Letters2 As Select ItemID, RefNumber From R_RefList;"
                                                     "Drop Table R_RefList; Alter Table Letters2 Rename To R_RefList;") +
                                          (kind.startsWith(QLatin1String("older"))
                                               ? QStringLiteral("Update SchemaVersion Set Version = 0;")
                                               : QString()),
                                      &error),
                     qPrintable(error));
        else
            QVERIFY(other.exec(QStringLiteral("Drop Table SchemaVersion"), {}, &error) &&
                    other.exec(QStringLiteral("Drop Table R_RefList"), {}, &error));
    }

    // Answers are consumed in order: Yes to the overwrite question, then the chosen file for the
    // open dialog.
    env.script.answer(Prompt::Yes);
    env.script.answerFile(file);
    TFrmBakData dialog(env.ctx());
    bool quit = false;
    // The quit handler only records the request, so the test process keeps running and can check
    // that no quit was asked for.
    dialog.setQuitHandler([&quit] { quit = true; });
    dialog.BtnRenewClick();
    // Two messages are shown: the overwrite question and the refusal.
    QCOMPARE(env.script.shown.size(), 2);
    const QString told = env.script.lastText();
    QVERIFY2(told.startsWith(QStringLiteral("恢复失败！")), qPrintable(told));
    QVERIFY2(told.contains(reason), qPrintable(told));
    // The text must be longer than the bare prefix plus two characters, so a refusal that only
    // repeats the prefix fails this check.
    QVERIFY(told.size() > QStringLiteral("恢复失败！").size() + 2); // a reason is given
    QCOMPARE(env.script.shown.last().icon, Prompt::Critical);
    QVERIFY(!quit);
    // No restart was launched.
    QVERIFY(env.script.started.isEmpty());
    // Nothing touched: the same bytes, no leftovers, no pre-restore copy, and the connection still works.
    QCOMPARE(readFile(env.databasePath()), bytesBefore);
    // The Data folder still holds only Data.mdb, so no staged or journal file was left beside it.
    QCOMPARE(entries(env.folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
    // The Backup folder is empty: no pre-restore copy was made. The file is therefore checked
    // before anything is written.
    QCOMPARE(entries(env.folder() + QStringLiteral("/Backup")), QStringList());
    QVERIFY(env.db().isOpen());
    QCOMPARE(dump(env.db()), before);
}

void TestBackup::restoreNotConfirmed_data() {
    // false answers No to the question. true answers Yes but scripts no file, so the open dialog
    // is cancelled.
    QTest::addColumn<bool>("yes");
    QTest::newRow("No to the question") << false;
    QTest::newRow("open dialog cancelled") << true;
}

void TestBackup::restoreNotConfirmed() {
    QFETCH(bool, yes);
    TestEnv env;
    QVERIFY(env.ok());
    const QByteArray before = readFile(env.databasePath());
    env.script.answer(yes ? Prompt::Yes : Prompt::No);
    TFrmBakData dialog(env.ctx());
    dialog.BtnRenewClick();
    // In both rows only the question is shown. Neither a No nor a cancelled dialog adds a message
    // of its own.
    QCOMPARE(env.script.shown.size(), 1);
    const PromptScript::Shown& question = env.script.shown.first();
    QCOMPARE(question.text, QStringLiteral("恢复数据将导致现在的数据文件被覆盖，你确认吗？"));
    QCOMPARE(question.icon, Prompt::Question);
    QCOMPARE(question.buttons, Prompt::Buttons(Prompt::Yes | Prompt::No));
    // The file is asked for only after Yes.
    QCOMPARE(env.script.fileRequests.size(), yes ? 1 : 0);
    if (yes)
        QCOMPARE(env.script.fileRequests.first().filter, QStringLiteral("数据备份(*.Bak)"));
    QVERIFY(env.db().isOpen());
    QCOMPARE(readFile(env.databasePath()), before);
}

void TestBackup::restoreReplacesAndRestarts() {
    TestEnv env;
    QVERIFY(env.ok());
    addLetter(env, QStringLiteral("备份时的工程"));
    const QString file = env.folder() + QStringLiteral("/saved.bak");
    QString error;
    // The saved copy holds this one letter.
    QVERIFY(DatabaseBackup::backupTo(env.databasePath(), Key, file, {}, &error));
    const QString saved = dumpFile(file);
    // The live database is then changed: the saved letter is deleted and another added. The
    // restored file is thus told apart both from this state and from the kept copy.
    env.exec(QStringLiteral("Delete From R_RefList"));
    addLetter(env, QStringLiteral("恢复前的工程"));
    const QString current = dump(env.db());

    env.script.answer(Prompt::Yes);
    env.script.answerFile(file);
    TFrmBakData dialog(env.ctx());
    bool quit = false;
    dialog.setQuitHandler([&quit] { quit = true; });
    // Taken one second early, so that a stamp written at whole-second resolution just before this
    // clock reading still falls inside the range checked below.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    dialog.BtnRenewClick();

    QCOMPARE(env.script.texts(), (QStringList{QStringLiteral("恢复数据将导致现在的数据文件被覆盖，你确认吗？"),
                                              QStringLiteral("恢复成功，软件将重新启动！")}));
    QCOMPARE(env.script.started.size(), 1);
    // The restart runs the program's own executable with ProgramLock's restart argument, launched
    // exactly once.
    QCOMPARE(env.script.started.first(),
             (QStringList{QCoreApplication::applicationFilePath(), ProgramLock::restartArgument()}));
    QVERIFY(quit);
    // The program's connection is closed by the restore, and its file has been replaced with the
    // saved content.
    QVERIFY(!env.db().isOpen());
    QCOMPARE(dumpFile(env.databasePath()), saved);
    // Only Data.mdb remains in Data: no staged copy is left under another name.
    QCOMPARE(entries(env.folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
    // The database it replaced is kept, under a name that tells when.
    const QStringList kept = entries(env.folder() + QStringLiteral("/Backup"));
    QCOMPARE(kept.size(), 1);
    QVERIFY2(kept.first().startsWith(QStringLiteral("恢复前自动备份")), qPrintable(kept.first()));
    // The prefix 恢复前自动备份 is 7 characters long, so mid(7, 15) takes the 15 characters of
    // yyyyMMdd-HHmmss that follow it.
    const QDateTime stamp = QDateTime::fromString(kept.first().mid(7, 15), QStringLiteral("yyyyMMdd-HHmmss"));
    // The stamp must be valid and fall between two seconds before the click and now, since started
    // was already taken one second early.
    QVERIFY2(stamp.isValid() && stamp >= started.addSecs(-1) && stamp <= QDateTime::currentDateTime(),
             qPrintable(kept.first()));
    QVERIFY(kept.first().endsWith(QStringLiteral(".bak")));
    QCOMPARE(dumpFile(env.folder() + QStringLiteral("/Backup/") + kept.first()), current);
    // The chosen file itself is left as it was.
    QCOMPARE(dumpFile(file), saved);
    // The kept database is a file of its own: what is written to the restored one afterwards stays out of it.
    {
        // A separate connection inside a block, closed before the kept copy is dumped again. The
        // change is then fully written to the restored file when the copy is compared.
        Database restored;
        QVERIFY2(restored.open(env.databasePath(), Key, &error), qPrintable(error));
        QVERIFY(restored.exec(QStringLiteral("Update R_RefList Set ProjectName = '恢复后改的'"), {}, &error));
    }
    QCOMPARE(dumpFile(env.folder() + QStringLiteral("/Backup/") + kept.first()), current);
    QCOMPARE(projects(env.databasePath()), QStringList{QStringLiteral("恢复后改的")});
}

void TestBackup::restoreStartFails() {
    TestEnv env;
    QVERIFY(env.ok());
    const QString file = env.folder() + QStringLiteral("/saved.bak");
    QString error;
    QVERIFY(DatabaseBackup::backupTo(env.databasePath(), Key, file, {}, &error));
    // startSucceeds false makes the scripted launch of the new process fail after the restore
    // itself has succeeded.
    env.script.startSucceeds = false;
    env.script.answer(Prompt::Yes);
    env.script.answerFile(file);
    TFrmBakData dialog(env.ctx());
    bool quit = false;
    dialog.setQuitHandler([&quit] { quit = true; });
    dialog.BtnRenewClick();
    // Three messages: the question, the success message and a third telling the clerk to start the
    // program by hand.
    QCOMPARE(env.script.shown.size(), 3);
    QVERIFY(env.script.lastText().contains(QStringLiteral("手动启动")));
    QVERIFY(quit); // the program ends all the same: its data are no longer the file's
}

namespace {

// A small schema with a version table and one Note row, not the program's own tables. The backup
// below succeeds on it, and the Note text proves what the copy holds.
const char OwnSchema[] = "Create Table SchemaVersion (Version Integer); Insert Into SchemaVersion Values (3);"
                         "Create Table Note (Body Text); Insert Into Note Values ('盖章');";

// Opens the file with the given key and returns the Note body, or "cannot open: " plus the error.
QString noteIn(const QString& path, const QByteArray& key) {
    Database db;
    QString error;
    if (!db.open(path, key, &error))
        return QStringLiteral("cannot open: ") + error;
    return db.scalar(QStringLiteral("Select Body From Note"), {}, &error).toString();
}

} // namespace

// A key set in the settings as raw key material is used as it is, for the copy and for its check.
void TestBackup::backupWithRawKey() {
    QTemporaryDir dir;
    QString error;
    // The key is written in raw form, x'…' around the hex of 32 bytes, which gives 64 hex digits.
    // The same string is passed to create, to backupTo and to noteIn.
    const QByteArray raw = "x'" + QByteArray(32, char(0x5a)).toHex() + "'";
    const QString path = dir.filePath(QStringLiteral("Data.mdb"));
    {
        Database db;
        QVERIFY2(db.create(path, raw, &error) && db.execScript(QString::fromUtf8(OwnSchema), &error),
                 qPrintable(error));
    }
    const QString target = dir.filePath(QStringLiteral("copy.bak"));
    QVERIFY2(DatabaseBackup::backupTo(path, raw, target, {}, &error), qPrintable(error));
    QCOMPARE(noteIn(target, raw), QStringLiteral("盖章"));
    // The copy keeps the raw key and does not open with the default key.
    QVERIFY(noteIn(target, Key).startsWith(QStringLiteral("cannot open")));
    // A backup asked with the wrong key is refused and names the key in its error. The listing
    // below shows it left no other.bak behind.
    QVERIFY(!DatabaseBackup::backupTo(path, Key, dir.filePath(QStringLiteral("other.bak")), {}, &error));
    QVERIFY2(error.contains(QStringLiteral("密钥不正确")), qPrintable(error));
    QCOMPARE(entries(dir.path()), (QStringList{QStringLiteral("Data.mdb"), QStringLiteral("copy.bak")}));
}

void TestBackup::autoBackupSwitch() {
    TestEnv env;
    QVERIFY(env.ok());
    const QString automatic = env.folder() + QStringLiteral("/Backup/系统自动备份.bak");
    // 0 means off: AutoBackup writes nothing, and an existing file under the fixed name is not
    // touched.
    env.ctx().AutoBackupOnExit = 0;
    AutoBackup(env.ctx());
    QVERIFY(!QFile::exists(automatic));
    writeFile(automatic, "older");
    AutoBackup(env.ctx());
    QCOMPARE(readFile(automatic), QByteArray("older"));

    env.ctx().AutoBackupOnExit = 2; // only 1 is on
    AutoBackup(env.ctx());
    QCOMPARE(readFile(automatic), QByteArray("older"));

    // With 1, each call copies the current database under the fixed name and replaces the previous
    // copy. The second result therefore holds both letters.
    env.ctx().AutoBackupOnExit = 1;
    addLetter(env, QStringLiteral("第一次关闭"));
    AutoBackup(env.ctx());
    QCOMPARE(projects(automatic), QStringList{QStringLiteral("第一次关闭")});
    addLetter(env, QStringLiteral("第二次关闭"));
    AutoBackup(env.ctx());
    QCOMPARE(projects(automatic), (QStringList{QStringLiteral("第一次关闭"), QStringLiteral("第二次关闭")}));
    // Both calls happen on the same day, so no dated copy is moved aside and only the fixed name
    // is present.
    QCOMPARE(entries(env.folder() + QStringLiteral("/Backup")), QStringList{QStringLiteral("系统自动备份.bak")});
    // AutoBackup shows no message, neither on success nor when it is off.
    QVERIFY(env.script.shown.isEmpty());
}

void TestBackup::autoBackupNeverTells() {
    TestEnv env;
    QVERIFY(env.ok());
    // A plain file is put where the Backup folder should be, so the copy cannot be written.
    // AutoBackup must stay silent, leave that file as it was and keep the connection open.
    QVERIFY(QDir(env.folder() + QStringLiteral("/Backup")).removeRecursively());
    writeFile(env.folder() + QStringLiteral("/Backup"), "a file where the folder should be");
    env.ctx().AutoBackupOnExit = 1;
    AutoBackup(env.ctx());
    QVERIFY(env.script.shown.isEmpty());
    QCOMPARE(readFile(env.folder() + QStringLiteral("/Backup")), QByteArray("a file where the folder should be"));
    QVERIFY(env.db().isOpen());
}

namespace {

#ifdef Q_OS_UNIX
// Runs work in a child process and waits for it; the child ends itself with SIGKILL where work says so.
int inChild(const std::function<void()>& work) {
    // The child runs work and leaves with _exit(0), skipping exit handlers and static teardown it
    // shares with the parent. The parent waits for it and returns the raw status, which callers
    // read with WIFSIGNALED and WTERMSIG.
    const pid_t pid = ::fork();
    if (pid == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// True only when both stat calls succeed and device and inode match, that is, when both names lead
// to the same file. A missing file gives false.
bool sameInode(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Returns only the permission bits, masked with 0777, so a regular file with mode 0100600 gives
// 0600. Returns -1 when stat fails.
int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}
#endif

// Files, hidden ones included, whose names start with start, sorted by name. Folders are never
// listed.
QStringList filesNamed(const QString& folder, const QString& start) {
    return QDir(folder).entryList({start + QStringLiteral("*")}, QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

void TestBackup::preRestoreCopyIsItsOwnFile_data() {
    // Each row names a step that restoreFrom reports to the step observer. The child kills itself
    // the moment that step is reported.
    QTest::addColumn<QString>("step");
    QTest::newRow("killed before the new file takes the name") << "kept";
    QTest::newRow("killed after") << "replaced";
}

// However the restore ends, the copy of the database it replaces is a file of its own: a save into the live
// database afterwards leaves it as it was.
void TestBackup::preRestoreCopyIsItsOwnFile() {
#ifndef Q_OS_UNIX
    QSKIP("needs fork");
#else
    QFETCH(QString, step);
    TestEnv env;
    QVERIFY(env.ok());
    addLetter(env, QStringLiteral("备份里的"));
    const QString file = env.folder() + QStringLiteral("/saved.bak");
    QString error;
    QVERIFY(DatabaseBackup::backupTo(env.databasePath(), Key, file, {}, &error));
    env.exec(QStringLiteral("Delete From R_RefList"));
    addLetter(env, QStringLiteral("恢复前的"));
    const QString current = dump(env.db());
    // The live connection is closed, and the child's restore gets nullptr for it, so the restore
    // works on the files alone.
    env.db().close();
    // The kept path is computed in the parent, so the parent knows where to look after the child
    // has died.
    const QString keptPath = DatabaseBackup::preRestorePath(env.folder(), QDateTime::currentDateTime());
    const int status = inChild([&] {
        // The observer is set inside the child only. The parent's later restore calls run in
        // separate memory and never see it.
        DatabaseBackup::setStepObserver([&step](const QString& s) {
            if (s == step)
                ::raise(SIGKILL);
        });
        QString why;
        DatabaseBackup::restoreFrom(file, env.databasePath(), Key, keptPath, nullptr, &why);
    });
    // The child must have died by SIGKILL, which proves the named step was reached before the
    // restore could finish and exit normally.
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    QVERIFY(QFile::exists(keptPath));
    // The kept copy and any ~BK temporary must not share an inode with the live database, so a
    // write into the live file cannot change them.
    QVERIFY(!sameInode(keptPath, env.databasePath()));
    for (const QString& tmp : filesNamed(env.folder() + QStringLiteral("/Backup"), QStringLiteral("~BK")))
        QVERIFY2(!sameInode(env.folder() + QStringLiteral("/Backup/") + tmp, env.databasePath()), qPrintable(tmp));
    QCOMPARE(dumpFile(keptPath), current);
    {
        Database live;
        QVERIFY2(live.open(env.databasePath(), Key, &error), qPrintable(error));
        QVERIFY(live.exec(QStringLiteral("Update R_RefList Set ProjectName = '之后改的'"), {}, &error));
    }
    QCOMPARE(dumpFile(keptPath), current);
#endif
}

// Two restores within one second: each keeps the database it replaced, under names no earlier copy has.
void TestBackup::restoresInOneSecondKeepEveryCopy() {
    TestEnv env;
    QVERIFY(env.ok());
    addLetter(env, QStringLiteral("第一份"));
    const QString first = env.folder() + QStringLiteral("/first.bak");
    QString error;
    QVERIFY(DatabaseBackup::backupTo(env.databasePath(), Key, first, {}, &error));
    env.exec(QStringLiteral("Delete From R_RefList"));
    addLetter(env, QStringLiteral("最初的"));
    const QString original = dump(env.db());
    env.db().close();
    // One proposed name is computed once and given to both restores, as when two restores fall
    // within the same second.
    const QString keptPath = DatabaseBackup::preRestorePath(env.folder(), QDateTime::currentDateTime());
    DatabaseBackup::RestoreOutcome one, two;
    QVERIFY2(DatabaseBackup::restoreFrom(first, env.databasePath(), Key, keptPath, nullptr, &error, {}, &one),
             qPrintable(error));
    const QString afterFirst = dumpFile(env.databasePath());
    QVERIFY2(DatabaseBackup::restoreFrom(first, env.databasePath(), Key, keptPath, nullptr, &error, {}, &two),
             qPrintable(error));
    // The first restore keeps its copy under the exact proposed name. The second has to choose a
    // different one.
    QCOMPARE(one.keptAs, keptPath);
    QVERIFY(two.keptAs != one.keptAs);
    QCOMPARE(dumpFile(one.keptAs), original);
    // The second copy holds the database as the first restore left it, so neither copy overwrote
    // the other.
    QCOMPARE(dumpFile(two.keptAs), afterFirst);
    // Two pre-restore copies exist in the Backup folder.
    QCOMPARE(filesNamed(env.folder() + QStringLiteral("/Backup"), QStringLiteral("恢复前自动备份")).size(), 2);
}

void TestBackup::backupOntoLiveDatabaseRefused_data() {
    QTest::addColumn<QString>("how");
    // Each row reaches the live database, or its journal, under a different name. The symlink and
    // hard link rows are built only under Unix.
    QTest::newRow("the database itself") << "same";
    QTest::newRow("spelled with ..") << "dots";
    QTest::newRow("its journal") << "journal";
#ifdef Q_OS_UNIX
    QTest::newRow("a symbolic link to it") << "symlink";
    QTest::newRow("a hard link to it") << "hardlink";
    QTest::newRow("a linked folder") << "folderlink";
#endif
}

// The dialog pointed at the live database (by any name) refuses; the database and its folder are untouched.
void TestBackup::backupOntoLiveDatabaseRefused() {
    QFETCH(QString, how);
    TestEnv env;
    QVERIFY(env.ok());
    addLetters(env, 100, 50);
    const QString db = env.databasePath();
    const QString data = env.folder() + QStringLiteral("/Data");
    QString target = db;
    if (how == QLatin1String("dots"))
        target = env.folder() + QStringLiteral("/Backup/../Data/./Data.mdb");
    else if (how == QLatin1String("journal"))
        target = db + QStringLiteral("-journal");
#ifdef Q_OS_UNIX
    else if (how == QLatin1String("symlink"))
        QVERIFY(QFile::link(db, target = env.folder() + QStringLiteral("/link.bak")));
    else if (how == QLatin1String("hardlink"))
        QCOMPARE(::link(QFile::encodeName(db).constData(),
                        QFile::encodeName(target = env.folder() + QStringLiteral("/hard.bak")).constData()),
                 0);
    else if (how == QLatin1String("folderlink")) {
        // A symbolic link to the Data folder, so the target's folder part is a link while the file
        // name is the database's own.
        QVERIFY(QFile::link(data, env.folder() + QStringLiteral("/DataLink")));
        target = env.folder() + QStringLiteral("/DataLink/Data.mdb");
    }
#endif
    // The database bytes and the Data listing are taken before the click. Any write, truncation or
    // leftover file then shows up as a difference.
    const QByteArray before = readFile(db);
    const QStringList dataBefore = entries(data);
    env.script.answerFile(target);
    TFrmBakData dialog(env.ctx());
    dialog.BtnBakupClick();
    // One message: a failure that names the database in use.
    QCOMPARE(env.script.shown.size(), 1);
    QVERIFY2(env.script.lastText().startsWith(QStringLiteral("备份失败！")) &&
                 env.script.lastText().contains(QStringLiteral("正在使用的数据库")),
             qPrintable(env.script.lastText()));
    QCOMPARE(readFile(db), before);
    QCOMPARE(entries(data), dataBefore);
    // The 100 letters are all still readable through the program's connection.
    QCOMPARE(env.scalar(QStringLiteral("Select Count(*) From R_RefList")).toInt(), 100);
}

// A clerk saves while a backup of three seconds runs: the save goes through, and the backup still holds one
// committed state of the database.
void TestBackup::saveDuringBackupSucceeds() {
    TestEnv env;
    QVERIFY(env.ok());
    addLetters(env, 1000, 600); // several steps of the copy
    const QString target = env.folder() + QStringLiteral("/Backup/slow.bak");
    // inStep is set when the copy pauses inside a step. done is set when backupTo returns,
    // whatever the outcome, so the wait loop below also ends if the copy never pauses.
    std::atomic<bool> inStep{false};
    std::atomic<bool> done{false};
    bool copied = false;
    QString error;
    // The backup runs on a worker thread while the main thread saves on the program's own
    // connection.
    std::thread worker([&] {
        bool first = true;
        copied = DatabaseBackup::backupTo(
            env.databasePath(), Key, target,
            [&](qint64 pagesDone, qint64 total) {
                // On the first progress call with pages still left, the callback sleeps three
                // seconds, holding the copy midway. Returning true lets the copy go on.
                if (first && pagesDone < total) {
                    first = false;
                    inStep = true;
                    std::this_thread::sleep_for(std::chrono::seconds(3));
                }
                return true;
            },
            &error);
        done = true;
    });
    // qWait keeps processing events while it polls every 10 ms.
    while (!inStep && !done)
        QTest::qWait(10);
    QElapsedTimer saving;
    saving.start();
    QString why;
    // The where clause matches letter 工程7 as addLetters wrote it, with 600 'x' after the number.
    const bool saved = env.db().exec(QStringLiteral("Update R_RefList Set ProjectName = '备份时保存的' Where RefNumber = ?"),
                                     {QStringLiteral("工程7") + QString(600, QLatin1Char('x'))}, &why);
    const qint64 waited = saving.elapsed();
    worker.join();
    QVERIFY2(saved, qPrintable(why));
    // The save has to finish within 1.5 seconds while the copy sleeps for 3. The backup must not
    // hold a lock that keeps writers out for its whole run.
    QVERIFY2(waited < 1500, qPrintable(QString::number(waited)));
    QVERIFY2(copied, qPrintable(error));
    QString reason;
    // checkRestoreFile accepts the copy.
    QVERIFY2(DatabaseBackup::checkRestoreFile(target, Key, &reason), qPrintable(reason));
    // The copy equals the live database as it stands after the save.
    QCOMPARE(dumpFile(target), dump(env.db()));
}

void TestBackup::leftoversRemovedLiveFilesKept_data() {
    // Rows for the three operations whose next run has to remove leftovers of a killed run.
    QTest::addColumn<QString>("operation");
    QTest::newRow("backup") << "backup";
    QTest::newRow("restore") << "restore";
    QTest::newRow("compaction") << "compact";
}

// What a killed run left is gone after the next run of the same operation; a file another run still works on,
// and anything not of our making, stay.
void TestBackup::leftoversRemovedLiveFilesKept() {
    QFETCH(QString, operation);
    TestEnv env;
    QVERIFY(env.ok());
    addLetter(env, QStringLiteral("一封"));
    const QString backups = env.folder() + QStringLiteral("/Backup");
    const QString data = env.folder() + QStringLiteral("/Data");
    const QString file = env.folder() + QStringLiteral("/saved.bak");
    QString error;
    QVERIFY(DatabaseBackup::backupTo(env.databasePath(), Key, file, {}, &error));
    // Compaction keeps its temporaries in Data under ~CP. Backup and restore keep theirs in Backup
    // under ~BK.
    const QString folder = operation == QLatin1String("compact") ? data : backups;
    const QString prefix = operation == QLatin1String("compact") ? QStringLiteral("~CP") : QStringLiteral("~BK");
    // A temporary file and its journal, as a run killed midway would leave them.
    writeFile(folder + QLatin1Char('/') + prefix + QStringLiteral("k1ll3d.tmp"), "left by a killed run");
    writeFile(folder + QLatin1Char('/') + prefix + QStringLiteral("k1ll3d.tmp-journal"), "its journal");
    if (operation == QLatin1String("restore"))
        writeFile(env.databasePath() + QStringLiteral(".new"), "a half-copied restore");
    // Not ours, or not finished: a note of the clerk's and a file a run elsewhere is still writing.
    writeFile(folder + QLatin1Char('/') + prefix + QStringLiteral("notes.txt"), "the clerk's");
    // The claim takes a temporary name in the folder with the prefix, as a run still in progress
    // would hold it. Its file must survive the cleanup.
    FileOps::TemporaryClaim running;
    QVERIFY(running.claim(folder, prefix, &error));
    writeFile(running.path(), "still being written");

    bool ok = false;
    if (operation == QLatin1String("backup")) {
        ok = DatabaseBackup::backupTo(env.databasePath(), Key, backups + QStringLiteral("/new.bak"), {}, &error);
    } else if (operation == QLatin1String("restore")) {
        ok = DatabaseBackup::restoreFrom(file, env.databasePath(), Key,
                                         DatabaseBackup::preRestorePath(env.folder(), QDateTime::currentDateTime()),
                                         &env.db(), &error);
    } else {
        // Compaction gets the file alone, so the program's connection is closed first.
        env.db().close();
        // Only a Compacted result counts as success here.
        ok = DatabaseBackup::compact(env.databasePath(), Key, backups, {}, &error) ==
             DatabaseBackup::CompactResult::Compacted;
    }
    QVERIFY2(ok, qPrintable(error));
    // After the run, only the claimed file and the clerk's note carry the prefix. Both killed-run
    // files are gone.
    QStringList left = filesNamed(folder, prefix);
    QStringList kept{QFileInfo(running.path()).fileName(), prefix + QStringLiteral("notes.txt")};
    // The running claim's name is random: compare the two lists in one order.
    left.sort();
    kept.sort();
    QCOMPARE(left, kept);
    QCOMPARE(readFile(running.path()), QByteArray("still being written"));
    // The staged .new copy is removed too.
    QVERIFY(!QFile::exists(env.databasePath() + QStringLiteral(".new")));
    // The data is intact after the operation.
    QCOMPARE(projects(env.databasePath()), QStringList{QStringLiteral("一封")});
}

// The key's file, the database and every copy of it are for their owner's eyes only, whatever the umask.
void TestBackup::ownerOnlyPermissions() {
#ifndef Q_OS_UNIX
    QSKIP("POSIX permissions");
#else
    // With umask 022, new files would get 0644. Every check below expects 0600, so the code has to
    // set the mode itself. The old mask is put back at the end.
    const mode_t oldMask = ::umask(022);
    TestEnv env;
    QVERIFY(env.ok());
    addLetter(env, QStringLiteral("一封"));
    QString error;
    const QString made = env.folder() + QStringLiteral("/made.mdb");
    // A database made by DatabaseSetup::create.
    QVERIFY2(DatabaseSetup::create(made, Key, QStringLiteral("123"), &error), qPrintable(error));
    QCOMPARE(modeOf(made), 0600);

    const QString manual = env.folder() + QStringLiteral("/Backup/manual.bak");
    env.script.answerFile(manual);
    TFrmBakData dialog(env.ctx());
    dialog.BtnBakupClick();
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("备份成功！")});
    // A manual backup made through the dialog also gets 0600.
    QCOMPARE(modeOf(manual), 0600);

    env.ctx().AutoBackupOnExit = 1;
    AutoBackup(env.ctx());
    // So does the automatic backup written on exit.
    QCOMPARE(modeOf(DatabaseBackup::autoBackupPath(env.folder())), 0600);

    // The manual backup is loosened to 0644 before it is restored. A 0600 on the restored database
    // therefore cannot come from the source file's mode.
    QVERIFY(QFile::setPermissions(manual, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ReadOther));
    DatabaseBackup::RestoreOutcome outcome;
    QVERIFY2(DatabaseBackup::restoreFrom(manual, env.databasePath(), Key,
                                         DatabaseBackup::preRestorePath(env.folder(), QDateTime::currentDateTime()),
                                         &env.db(), &error, {}, &outcome),
             qPrintable(error));
    // The restored database and the copy kept of the database it replaced are both 0600.
    QCOMPARE(modeOf(env.databasePath()), 0600);
    QCOMPARE(modeOf(outcome.keptAs), 0600);

    // Files from before: tightened at the next start.
    const QString ini = env.folder() + QStringLiteral("/RAZConfig.ini");
    // The settings file and the manual backup are set to 0604, as files made before protection
    // existed might be.
    writeFile(ini, "[System]\nBakData=0\n");
    QVERIFY(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    QVERIFY(QFile::setPermissions(manual, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    // protectFiles tightens both to 0600.
    DatabaseBackup::protectFiles(env.folder());
    QCOMPARE(modeOf(ini), 0600);
    QCOMPARE(modeOf(manual), 0600);
    // The settings file is loosened again. Writing a setting through AppSettings leaves it at 0600
    // as well.
    QVERIFY(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    QVERIFY(AppSettings(env.folder()).setBakData(1));
    QCOMPARE(modeOf(ini), 0600);
    ::umask(oldMask);
#endif
}

void TestBackup::restoreAfterCrash_data() {
    // hot is a journal left by a writer killed mid-save. empty is a zero-length journal file.
    // restarted chooses between the dialog on a connection opened again and a direct restoreFrom
    // call.
    QTest::addColumn<QString>("journal");
    QTest::addColumn<bool>("restarted"); // the program restores; otherwise the command line does
    QTest::newRow("save killed midway, program started again") << "hot" << true;
    QTest::newRow("save killed midway, command line") << "hot" << false;
    QTest::newRow("killed before the journal's header, program") << "empty" << true;
    QTest::newRow("killed before the journal's header, command line") << "empty" << false;
}

// A save killed in the middle leaves a journal beside the database: restore rolls it back (or removes one
// that holds nothing) and goes on, instead of refusing until some later edit.
void TestBackup::restoreAfterCrash() {
#ifndef Q_OS_UNIX
    QSKIP("needs fork");
#else
    QFETCH(QString, journal);
    QFETCH(bool, restarted);
    TestEnv env;
    QVERIFY(env.ok());
    // 150 letters padded by 300 give the table bulk, so the update below changes many pages.
    addLetters(env, 150, 300);
    const QString file = env.folder() + QStringLiteral("/saved.bak");
    QString error;
    QVERIFY(DatabaseBackup::backupTo(env.databasePath(), Key, file, {}, &error));
    // The committed state before the crash is the state the kept copy has to match.
    const QString committed = dump(env.db());
    // The connection is closed, so the child below is the only writer.
    env.db().close();
    const QString db = env.databasePath();
    if (journal == QLatin1String("hot")) {
        // The child opens the database, begins a transaction, renames every letter and kills
        // itself before committing.
        const int status = inChild([&db] {
            Database crashing;
            QString why;
            // If the child cannot open the database, it exits with code 3 rather than by a signal.
            // The WIFSIGNALED check then fails.
            if (!crashing.open(db, Key, &why))
                ::_exit(3);
            // A small cache spills the changed pages into the file before the commit: the journal is hot.
            crashing.exec(QStringLiteral("PRAGMA cache_size=8"), {}, &why);
            crashing.begin(&why);
            crashing.exec(QStringLiteral("Update R_RefList Set ProjectName = '写到一半'"), {}, &why);
            ::raise(SIGKILL);
        });
        QVERIFY(WIFSIGNALED(status));
        // A non-empty journal proves the killed save left pages to roll back.
        QVERIFY(QFileInfo(db + QStringLiteral("-journal")).size() > 0);
    } else {
        writeFile(db + QStringLiteral("-journal"), QByteArray());
    }

    // The proposed kept path, used only by the command-line row.
    const QString kept = DatabaseBackup::preRestorePath(env.folder(), QDateTime::currentDateTime());
    if (restarted) {
        // The program is started again: its connection opens as at start-up, and the clerk restores.
        QVERIFY(env.db().open(db, Key, &error));
        env.script.answer(Prompt::Yes);
        env.script.answerFile(file);
        TFrmBakData dialog(env.ctx());
        bool quit = false;
        dialog.setQuitHandler([&quit] { quit = true; });
        dialog.BtnRenewClick();
        // The dialog's last message must be the restore success message.
        QCOMPARE(env.script.lastText(), QStringLiteral("恢复成功，软件将重新启动！"));
    } else {
        QVERIFY2(DatabaseBackup::restoreFrom(file, db, Key, kept, nullptr, &error), qPrintable(error));
    }
    // Either way, no journal remains beside the restored database.
    QVERIFY(!QFile::exists(db + QStringLiteral("-journal")));
    // The copy kept of the database it replaced holds what was committed before the crash, nothing half-done.
    const QStringList copies = filesNamed(env.folder() + QStringLiteral("/Backup"), QStringLiteral("恢复前自动备份"));
    QCOMPARE(copies.size(), 1);
    const QString copy = env.folder() + QStringLiteral("/Backup/") + copies.first();
    // The kept copy equals the committed state, so the half-done update was rolled back before the
    // copy was taken.
    QCOMPARE(dumpFile(copy), committed);
    QString reason;
    QVERIFY2(DatabaseBackup::checkRestoreFile(copy, Key, &reason), qPrintable(reason));
#endif
}

// Closing the program on many days: the copy of each earlier day moves aside under its date, and seven days
// of copies stay, the newest under the fixed name.
void TestBackup::autoBackupKeepsSevenDays() {
    TestEnv env;
    QVERIFY(env.ok());
    const QString folder = env.folder();
    // The fixed name under which the newest automatic copy is kept.
    const QString automatic = DatabaseBackup::autoBackupPath(folder);
    const QDate today = QDate::currentDate();
    // Copies of earlier days, with a gap (no run on some days), and yesterday's under the fixed name.
    const QList<int> earlier = {2, 3, 5, 8, 9, 12, 20};
    // Dated copies are planted for earlier days, each holding its own day count as text.
    for (int back : earlier)
        writeFile(autoBackupDayPath(folder, today.addDays(-back)), QByteArray::number(back));
    // Yesterday's copy sits under the fixed name. The block below sets its modification time to
    // 18:00 yesterday, so the copy counts as yesterday's.
    writeFile(automatic, "yesterday");
    {
        QFile f(automatic);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime(today.addDays(-1), QTime(18, 0)), QFileDevice::FileModificationTime));
    }
    // A manual backup with a different name, which the pruning must neither count nor remove.
    writeFile(folder + QStringLiteral("/Backup/数据备份2010-01-01.bak"), "the clerk's own");
    env.ctx().AutoBackupOnExit = 1;
    addLetter(env, QStringLiteral("今天的错误"));
    AutoBackup(env.ctx());
    QCOMPARE(projects(automatic), QStringList{QStringLiteral("今天的错误")});
    // Yesterday's copy moves aside under its date, unchanged.
    QCOMPARE(readFile(autoBackupDayPath(folder, today.addDays(-1))), QByteArray("yesterday"));
    QStringList expected{QStringLiteral("系统自动备份.bak")};
    // Seven files remain: the fixed name plus days 1, 2, 3, 5, 8 and 9. The copies from 12 and 20
    // days back are removed. Because of the gaps at 4, 6 and 7, the seven kept are the seven
    // newest copies and not seven calendar days.
    for (int back : {1, 2, 3, 5, 8, 9})
        expected << QFileInfo(autoBackupDayPath(folder, today.addDays(-back))).fileName();
    QStringList found = filesNamed(folder + QStringLiteral("/Backup"), QStringLiteral("系统自动备份"));
    // The expected list is sorted before it is compared with the sorted listing.
    std::sort(expected.begin(), expected.end());
    QCOMPARE(found, expected);
    QVERIFY(QFile::exists(folder + QStringLiteral("/Backup/数据备份2010-01-01.bak")));

    // Closing again the same day replaces only today's copy.
    addLetter(env, QStringLiteral("傍晚"));
    // A second close on the same day writes only the fixed name again. The dated set stays as it
    // was.
    AutoBackup(env.ctx());
    // Today's copy now holds both of today's letters.
    QCOMPARE(projects(automatic).size(), 2);
    QCOMPARE(readFile(autoBackupDayPath(folder, today.addDays(-1))), QByteArray("yesterday"));
    QCOMPARE(filesNamed(folder + QStringLiteral("/Backup"), QStringLiteral("系统自动备份")), expected);
}

void TestBackup::backupCarriesTemplates_data() {
    // false answers No to the template question, which is also its default. true answers Yes.
    QTest::addColumn<bool>("bringBack");
    QTest::newRow("keep today's (default)") << false;
    QTest::newRow("bring them back") << true;
}

// A backup saved anywhere carries the Report folder's files; restore asks, and only on 是 brings them back.
void TestBackup::backupCarriesTemplates() {
    QFETCH(bool, bringBack);
    TestEnv env;
    QVERIFY(env.ok());
    const QString report = env.folder() + QStringLiteral("/Report");
    // Report is emptied and refilled with exactly two templates, one of them nested, so the count
    // carried in the backup is known.
    QVERIFY(QDir(report).removeRecursively());
    writeFile(report + QStringLiteral("/介绍信.fr3"), "letter as backed up");
    writeFile(report + QStringLiteral("/子目录/委托书.fr3"), "attorney as backed up");
    // The target lies outside Backup, so the templates have to travel inside the file itself and
    // not only in Backup/Report.
    const QString stick = env.folder() + QStringLiteral("/usb/备份.bak");
    env.script.answerFile(stick);
    {
        TFrmBakData dialog(env.ctx());
        dialog.BtnBakupClick();
    }
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("备份成功！")});
    // The backup file records two templates.
    QCOMPARE(DatabaseBackup::templateCount(stick, Key), 2);
    // The dialog's backup still merges into Backup/Report as well.
    QCOMPARE(readFile(env.folder() + QStringLiteral("/Backup/Report/介绍信.fr3")), QByteArray("letter as backed up"));

    // Today's templates differ: one changed, one gone, one new.
    writeFile(report + QStringLiteral("/介绍信.fr3"), "letter of today");
    QVERIFY(QFile::remove(report + QStringLiteral("/子目录/委托书.fr3")));
    writeFile(report + QStringLiteral("/新模板.fr3"), "new today");
    env.script.clear();
    // Answers in order: Yes to overwrite, the template choice, then the file to restore.
    env.script.answer(Prompt::Yes);
    env.script.answer(bringBack ? Prompt::Yes : Prompt::No);
    env.script.answerFile(stick);
    TFrmBakData dialog(env.ctx());
    dialog.setQuitHandler([] {});
    dialog.BtnRenewClick();
    QCOMPARE(env.script.shown.size(), 3);
    // The second message asks about the templates, names their count and has No as its default
    // button.
    const PromptScript::Shown& question = env.script.shown.at(1);
    QVERIFY2(question.text.contains(QStringLiteral("2 个报表模板")), qPrintable(question.text));
    QCOMPARE(question.defaultButton, Prompt::No);
    QCOMPARE(env.script.lastText(), QStringLiteral("恢复成功，软件将重新启动！"));
    // Bringing templates back restores the backed-up letter and recreates the deleted nested file.
    // In both rows the template added today stays, so a restore overwrites and adds but never
    // deletes.
    QCOMPARE(readFile(report + QStringLiteral("/介绍信.fr3")),
             bringBack ? QByteArray("letter as backed up") : QByteArray("letter of today"));
    QCOMPARE(QFile::exists(report + QStringLiteral("/子目录/委托书.fr3")), bringBack);
    QCOMPARE(readFile(report + QStringLiteral("/新模板.fr3")), QByteArray("new today"));
    // The live database is the program's own: the templates' table stayed in the backup file.
    Database live;
    QString error;
    QVERIFY(live.open(env.databasePath(), Key, &error));
    // The live database has no template table. The templates stay only in the backup file.
    QVERIFY(!live.hasTable(QStringLiteral("BackupReportFile")));
    // The backup file is unchanged by the restore and still records two templates.
    QCOMPARE(DatabaseBackup::templateCount(stick, Key), 2);
}

// A backup file made by an attacker names templates outside the Report folder: nothing is written outside it,
// the database is restored, and the clerk is told why the templates were not.
void TestBackup::hostileTemplatesStayInReport() {
    TestEnv env;
    QVERIFY(env.ok());
    const QString report = env.folder() + QStringLiteral("/Report");
    const QString outside = env.folder() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    QDir().mkpath(report);
#ifdef Q_OS_UNIX
    // Under Unix, a link named escape inside Report leads to the folder outside it.
    QVERIFY(QFile::link(outside, report + QStringLiteral("/escape")));
#endif
    const QString file = env.folder() + QStringLiteral("/evil.bak");
    QString error;
    QVERIFY(DatabaseBackup::backupTo(env.databasePath(), Key, file, {}, &error));
    // Candidate names: a parent-relative path, an absolute path, a path that climbs out after a
    // subfolder, a name through the link, a backslash form and one plain name.
    const QStringList names = {QStringLiteral("../outside/a.fr3"), QStringLiteral("/tmp/abs.fr3"),
                               QStringLiteral("sub/../../outside/b.fr3"), QStringLiteral("escape/c.fr3"),
                               QStringLiteral("..\\\\outside\\\\d.fr3"), QStringLiteral("ok.fr3")};
    for (const QString& name : names) {
        // isSafeTemplateName must refuse every name except ok.fr3 and the escape/ name. As a
        // string, the escape/ name looks harmless; only the link it passes through leads outside.
        QVERIFY(!DatabaseBackup::isSafeTemplateName(name) || name == QLatin1String("ok.fr3") ||
                name.startsWith(QLatin1String("escape/")));
        // Each name is added to the backup's template table. Create If Not Exists reuses the table
        // whether the backup already held it or an earlier pass made it. Path is the primary key,
        // and all the names differ.
        Database evil;
        QVERIFY(evil.open(file, Key, &error));
        QVERIFY(evil.exec(QStringLiteral("Create Table If Not Exists BackupReportFile (Path Text Primary Key, Content Blob)"),
                          {}, &error));
        QVERIFY(evil.exec(QStringLiteral("Insert Into BackupReportFile Values (?, ?)"), {name, QByteArray("evil")}, &error));
    }
    // The options give the Report folder and ask for templates directly, without any dialog
    // question.
    DatabaseBackup::RestoreOptions options;
    options.reportFolder = report;
    options.bringTemplates = true;
    DatabaseBackup::RestoreOutcome outcome;
    QVERIFY2(DatabaseBackup::restoreFrom(file, env.databasePath(), Key,
                                         DatabaseBackup::preRestorePath(env.folder(), QDateTime::currentDateTime()),
                                         &env.db(), &error, options, &outcome),
             qPrintable(error));
    // The outcome note tells why templates were not restored.
    QVERIFY2(outcome.note.contains(QStringLiteral("报表模板")), qPrintable(outcome.note));
    // Nothing was written into outside, to the absolute path, or into the environment folder.
    QCOMPARE(entries(outside), QStringList());
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/abs.fr3")));
    QCOMPARE(entries(env.folder()).contains(QStringLiteral("a.fr3")), false);

    // Only a symbolic link out: the name itself is harmless, the folder it leads to is refused.
    QVERIFY(DatabaseBackup::backupTo(env.databasePath(), Key, file + QStringLiteral("2"), {}, &error));
    {
        Database evil;
        QVERIFY(evil.open(file + QStringLiteral("2"), Key, &error));
        // Plain Create Table succeeds only if this fresh copy holds no template table, so these
        // two rows are its only templates.
        QVERIFY(evil.exec(QStringLiteral("Create Table BackupReportFile (Path Text Primary Key, Content Blob)"), {}, &error));
        QVERIFY(evil.exec(QStringLiteral("Insert Into BackupReportFile Values ('escape/c.fr3', ?), ('ok.fr3', ?)"),
                          {QByteArray("evil"), QByteArray("fine")}, &error));
    }
    // The connection is opened again before the second restore, which is given it as the first one
    // was.
    QVERIFY(env.db().open(env.databasePath(), Key, &error));
    QVERIFY2(DatabaseBackup::restoreFrom(file + QStringLiteral("2"), env.databasePath(), Key,
                                         DatabaseBackup::preRestorePath(env.folder(), QDateTime::currentDateTime()),
                                         &env.db(), &error, options, &outcome),
             qPrintable(error));
    QCOMPARE(entries(outside), QStringList());
    // ok.fr3 is written, and the name through the link is refused, so exactly one template is
    // counted as restored and a note is given.
    QCOMPARE(readFile(report + QStringLiteral("/ok.fr3")), QByteArray("fine"));
    QCOMPARE(outcome.templatesRestored, 1);
    QVERIFY(!outcome.note.isEmpty());
}

// QTEST_MAIN creates the application object and runs every slot in declaration order. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
