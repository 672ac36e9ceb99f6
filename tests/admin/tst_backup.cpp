// Backup, restore and the automatic backup: copies that hold one committed state and are checked before they
// take a name, the report folder merged into Backup/Report, restores refused before anything is touched, a
// good restore that keeps the database it replaces and restarts the program, and the switch on exit.
#include "support/DatabaseFiles.h"
#include "support/TestEnv.h"

#include "admin/AutoBackup.h"
#include "admin/BakData.h"
#include "admin/DatabaseBackup.h"
#include "admin/ProgramLock.h"
#include "core/DatabaseSetup.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

const QByteArray Key = AppSettings::defaultDatabaseKey();

QString dumpFile(const QString& path) {
    Database db;
    QString error;
    if (!db.open(path, Key, &error))
        return QStringLiteral("cannot open: ") + error;
    return dump(db);
}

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

void addLetter(TestEnv& env, const QString& project) {
    env.exec(QStringLiteral("Insert Or Ignore Into R_Item (ItemID, Year, YearText) Values (1, 2010, '2010年')"));
    env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName) Values (1, ?, ?)"),
             {project, project});
}

// Many letters in one transaction: one write to the disk instead of one per letter.
void addLetters(TestEnv& env, int count, int padding) {
    QString error;
    QVERIFY(env.db().begin(&error));
    for (int i = 0; i < count; ++i)
        addLetter(env, QStringLiteral("工程%1").arg(i) + QString(padding, QLatin1Char('x')));
    QVERIFY(env.db().commit(&error));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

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
};

void TestBackup::cleanup() {
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

// The program's own connection has a transaction open: the backup holds what was committed, nothing else.
void TestBackup::backupHoldsCommittedRows() {
    TestEnv env;
    QVERIFY(env.ok());
    addLetter(env, QStringLiteral("已提交"));
    QString error;
    QVERIFY(env.db().begin(&error));
    addLetter(env, QStringLiteral("未提交"));
    const QString target = env.folder() + QStringLiteral("/elsewhere/copy.bak");
    QDir().mkpath(env.folder() + QStringLiteral("/elsewhere"));
    env.script.answerFile(target);
    TFrmBakData dialog(env.ctx());
    dialog.BtnBakupClick();
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("备份成功！")});
    QCOMPARE(env.script.shown.first().icon, Prompt::Information);
    QCOMPARE(projects(target), QStringList{QStringLiteral("已提交")});
    env.db().rollback();
    // Same key, same content as the database.
    QCOMPARE(dumpFile(target), dump(env.db()));
    QCOMPARE(entries(env.folder() + QStringLiteral("/elsewhere")), QStringList{QStringLiteral("copy.bak")});
}

void TestBackup::backupProposesNameAndMergesReports() {
    TestEnv env;
    QVERIFY(env.ok());
    const QString folder = env.folder();
    writeFile(folder + QStringLiteral("/Report/介绍信.fr3"), "new letter");
    writeFile(folder + QStringLiteral("/Report/sub/表.fr3"), "nested");
    writeFile(folder + QStringLiteral("/Backup/Report/介绍信.fr3"), "old letter");
    writeFile(folder + QStringLiteral("/Backup/Report/旧模板.fr3"), "kept");
    const QString proposed = folder + QStringLiteral("/Backup/数据备份") +
                             QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".bak");
    env.script.answerFile(proposed);
    TFrmBakData dialog(env.ctx());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("数据备份或恢复"));
    dialog.BtnBakupClick();
    QCOMPARE(env.script.fileRequests.size(), 1);
    QCOMPARE(env.script.fileRequests.first().kind, Prompt::FileRequest::Save);
    QCOMPARE(QDir::cleanPath(env.script.fileRequests.first().directory), QDir::cleanPath(proposed));
    QCOMPARE(env.script.fileRequests.first().filter, QStringLiteral("数据备份(*.Bak)"));
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("备份成功！")});
    QCOMPARE(dumpFile(proposed), dump(env.db()));
    QCOMPARE(readFile(folder + QStringLiteral("/Backup/Report/介绍信.fr3")), QByteArray("new letter"));
    QCOMPARE(readFile(folder + QStringLiteral("/Backup/Report/sub/表.fr3")), QByteArray("nested"));
    QCOMPARE(readFile(folder + QStringLiteral("/Backup/Report/旧模板.fr3")), QByteArray("kept"));
    QCOMPARE(entries(folder + QStringLiteral("/Backup/Report")),
             (QStringList{QStringLiteral("sub"), QStringLiteral("介绍信.fr3"), QStringLiteral("旧模板.fr3")}));

    // The same name again: the earlier file is replaced by a copy of what the database holds now.
    addLetter(env, QStringLiteral("第二次"));
    env.script.clear();
    env.script.answerFile(proposed);
    dialog.BtnBakupClick();
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("备份成功！")});
    QCOMPARE(projects(proposed), QStringList{QStringLiteral("第二次")});
}

void TestBackup::backupWithoutReportFolder() {
    TestEnv env;
    QVERIFY(env.ok());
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
    QVERIFY(QDir(env.folder() + QStringLiteral("/Backup")).removeRecursively());
    TFrmBakData dialog(env.ctx());
    dialog.BtnBakupClick();
    QCOMPARE(env.script.fileRequests.size(), 1);
    QVERIFY(env.script.shown.isEmpty());
    QVERIFY(entries(env.folder() + QStringLiteral("/Backup")).isEmpty()); // made before the dialog, and empty
}

void TestBackup::backupFailsLeavingEarlierFile_data() {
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
    addLetters(env, 200, 200);
    const QString backups = env.folder() + QStringLiteral("/Backup");
    const QString earlier = backups + QStringLiteral("/earlier.bak");
    writeFile(earlier, "an earlier backup");
    QString target = earlier;
    if (how == QLatin1String("below-file"))
        target = earlier + QStringLiteral("/x.bak");
    else if (how == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(target = backups + QStringLiteral("/folder.bak")));
    env.script.answerFile(target);
    TFrmBakData dialog(env.ctx());
    {
        std::unique_ptr<FileSizeLimit> full;
        if (how == QLatin1String("full"))
            full = std::make_unique<FileSizeLimit>(64 * 1024);
        dialog.BtnBakupClick();
    }
    QCOMPARE(env.script.shown.size(), 1);
    QVERIFY2(env.script.lastText().startsWith(QStringLiteral("备份失败！")), qPrintable(env.script.lastText()));
    QCOMPARE(env.script.shown.first().icon, Prompt::Critical);
    QCOMPARE(readFile(earlier), QByteArray("an earlier backup"));
    QStringList left{QStringLiteral("earlier.bak")};
    if (how == QLatin1String("folder"))
        left << QStringLiteral("folder.bak");
    QCOMPARE(entries(backups), left);
    // The database goes on as before.
    QCOMPARE(env.scalar(QStringLiteral("Select Count(*) From R_RefList")).toInt(), 200);
}

void TestBackup::restoreRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // a part of the reason told
    QTest::newRow("garbage bytes") << "garbage" << QStringLiteral("密钥不正确");
    QTest::newRow("empty file") << "empty" << QStringLiteral("空");
    QTest::newRow("another key") << "key" << QStringLiteral("密钥不正确");
    QTest::newRow("truncated backup") << "truncated" << QStringLiteral("损坏");
    QTest::newRow("newer schema") << "newer" << QStringLiteral("新版程序");
    QTest::newRow("another program's database") << "foreign" << QStringLiteral("不是本系统的数据库");
    QTest::newRow("a missing table") << "missing-table" << QStringLiteral("E_Client");
    QTest::newRow("damaged page") << "damaged" << QString();
}

void TestBackup::restoreRefused() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestEnv env;
    QVERIFY(env.ok());
    addLetters(env, 300, 100);
    const QString before = dump(env.db());
    const QByteArray bytesBefore = readFile(env.databasePath());
    const QString file = env.folder() + QStringLiteral("/chosen.bak");
    QString error;
    QVERIFY(DatabaseBackup::backupTo(env.databasePath(), Key, file, {}, &error));
    const QByteArray good = readFile(file);

    if (kind == QLatin1String("garbage")) {
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        for (char& c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        writeFile(file, bytes);
    } else if (kind == QLatin1String("empty")) {
        writeFile(file, QByteArray());
    } else if (kind == QLatin1String("key")) {
        QFile::remove(file);
        QVERIFY(DatabaseSetup::create(file, "another key", QStringLiteral("123"), &error));
    } else if (kind == QLatin1String("truncated")) {
        writeFile(file, good.left(good.size() / 2));
    } else if (kind == QLatin1String("damaged")) {
        QByteArray bytes = good;
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 3000; ++i)
            bytes[i] = char(bytes[i] ^ 0x5A);
        writeFile(file, bytes);
    } else {
        Database other;
        QVERIFY(other.open(file, Key, &error));
        if (kind == QLatin1String("newer"))
            QVERIFY(other.exec(QStringLiteral("Update SchemaVersion Set Version = ?"),
                               {DatabaseSetup::kSchemaVersion + 1}, &error));
        else if (kind == QLatin1String("missing-table"))
            QVERIFY(other.exec(QStringLiteral("Drop Table E_Client"), {}, &error));
        else
            QVERIFY(other.exec(QStringLiteral("Drop Table SchemaVersion"), {}, &error) &&
                    other.exec(QStringLiteral("Drop Table R_RefList"), {}, &error));
    }

    env.script.answer(Prompt::Yes);
    env.script.answerFile(file);
    TFrmBakData dialog(env.ctx());
    bool quit = false;
    dialog.setQuitHandler([&quit] { quit = true; });
    dialog.BtnRenewClick();
    QCOMPARE(env.script.shown.size(), 2);
    const QString told = env.script.lastText();
    QVERIFY2(told.startsWith(QStringLiteral("恢复失败！")), qPrintable(told));
    QVERIFY2(told.contains(reason), qPrintable(told));
    QVERIFY(told.size() > QStringLiteral("恢复失败！").size() + 2); // a reason is given
    QCOMPARE(env.script.shown.last().icon, Prompt::Critical);
    QVERIFY(!quit);
    QVERIFY(env.script.started.isEmpty());
    // Nothing touched: the same bytes, no leftovers, no pre-restore copy, and the connection still works.
    QCOMPARE(readFile(env.databasePath()), bytesBefore);
    QCOMPARE(entries(env.folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
    QCOMPARE(entries(env.folder() + QStringLiteral("/Backup")), QStringList());
    QVERIFY(env.db().isOpen());
    QCOMPARE(dump(env.db()), before);
}

void TestBackup::restoreNotConfirmed_data() {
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
    QCOMPARE(env.script.shown.size(), 1);
    const PromptScript::Shown& question = env.script.shown.first();
    QCOMPARE(question.text, QStringLiteral("恢复数据将导致现在的数据文件被覆盖，你确认吗？"));
    QCOMPARE(question.icon, Prompt::Question);
    QCOMPARE(question.buttons, Prompt::Buttons(Prompt::Yes | Prompt::No));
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
    QVERIFY(DatabaseBackup::backupTo(env.databasePath(), Key, file, {}, &error));
    const QString saved = dumpFile(file);
    env.exec(QStringLiteral("Delete From R_RefList"));
    addLetter(env, QStringLiteral("恢复前的工程"));
    const QString current = dump(env.db());

    env.script.answer(Prompt::Yes);
    env.script.answerFile(file);
    TFrmBakData dialog(env.ctx());
    bool quit = false;
    dialog.setQuitHandler([&quit] { quit = true; });
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    dialog.BtnRenewClick();

    QCOMPARE(env.script.texts(), (QStringList{QStringLiteral("恢复数据将导致现在的数据文件被覆盖，你确认吗？"),
                                              QStringLiteral("恢复成功，软件将重新启动！")}));
    QCOMPARE(env.script.started.size(), 1);
    QCOMPARE(env.script.started.first(),
             (QStringList{QCoreApplication::applicationFilePath(), ProgramLock::restartArgument()}));
    QVERIFY(quit);
    QVERIFY(!env.db().isOpen());
    QCOMPARE(dumpFile(env.databasePath()), saved);
    QCOMPARE(entries(env.folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
    // The database it replaced is kept, under a name that tells when.
    const QStringList kept = entries(env.folder() + QStringLiteral("/Backup"));
    QCOMPARE(kept.size(), 1);
    QVERIFY2(kept.first().startsWith(QStringLiteral("恢复前自动备份")), qPrintable(kept.first()));
    const QDateTime stamp = QDateTime::fromString(kept.first().mid(7, 15), QStringLiteral("yyyyMMdd-HHmmss"));
    QVERIFY2(stamp.isValid() && stamp >= started.addSecs(-1) && stamp <= QDateTime::currentDateTime(),
             qPrintable(kept.first()));
    QVERIFY(kept.first().endsWith(QStringLiteral(".bak")));
    QCOMPARE(dumpFile(env.folder() + QStringLiteral("/Backup/") + kept.first()), current);
    // The chosen file itself is left as it was.
    QCOMPARE(dumpFile(file), saved);
    // The kept database is a file of its own: what is written to the restored one afterwards stays out of it.
    {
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
    env.script.startSucceeds = false;
    env.script.answer(Prompt::Yes);
    env.script.answerFile(file);
    TFrmBakData dialog(env.ctx());
    bool quit = false;
    dialog.setQuitHandler([&quit] { quit = true; });
    dialog.BtnRenewClick();
    QCOMPARE(env.script.shown.size(), 3);
    QVERIFY(env.script.lastText().contains(QStringLiteral("手动启动")));
    QVERIFY(quit); // the program ends all the same: its data are no longer the file's
}

namespace {

const char OwnSchema[] = "Create Table SchemaVersion (Version Integer); Insert Into SchemaVersion Values (3);"
                         "Create Table Note (Body Text); Insert Into Note Values ('盖章');";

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
    QVERIFY(noteIn(target, Key).startsWith(QStringLiteral("cannot open")));
    QVERIFY(!DatabaseBackup::backupTo(path, Key, dir.filePath(QStringLiteral("other.bak")), {}, &error));
    QVERIFY2(error.contains(QStringLiteral("密钥不正确")), qPrintable(error));
    QCOMPARE(entries(dir.path()), (QStringList{QStringLiteral("Data.mdb"), QStringLiteral("copy.bak")}));
}

void TestBackup::autoBackupSwitch() {
    TestEnv env;
    QVERIFY(env.ok());
    const QString automatic = env.folder() + QStringLiteral("/Backup/系统自动备份.bak");
    env.ctx().AutoBackupOnExit = 0;
    AutoBackup(env.ctx());
    QVERIFY(!QFile::exists(automatic));
    writeFile(automatic, "older");
    AutoBackup(env.ctx());
    QCOMPARE(readFile(automatic), QByteArray("older"));

    env.ctx().AutoBackupOnExit = 2; // only 1 is on
    AutoBackup(env.ctx());
    QCOMPARE(readFile(automatic), QByteArray("older"));

    env.ctx().AutoBackupOnExit = 1;
    addLetter(env, QStringLiteral("第一次关闭"));
    AutoBackup(env.ctx());
    QCOMPARE(projects(automatic), QStringList{QStringLiteral("第一次关闭")});
    addLetter(env, QStringLiteral("第二次关闭"));
    AutoBackup(env.ctx());
    QCOMPARE(projects(automatic), (QStringList{QStringLiteral("第一次关闭"), QStringLiteral("第二次关闭")}));
    QCOMPARE(entries(env.folder() + QStringLiteral("/Backup")), QStringList{QStringLiteral("系统自动备份.bak")});
    QVERIFY(env.script.shown.isEmpty());
}

void TestBackup::autoBackupNeverTells() {
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(QDir(env.folder() + QStringLiteral("/Backup")).removeRecursively());
    writeFile(env.folder() + QStringLiteral("/Backup"), "a file where the folder should be");
    env.ctx().AutoBackupOnExit = 1;
    AutoBackup(env.ctx());
    QVERIFY(env.script.shown.isEmpty());
    QCOMPARE(readFile(env.folder() + QStringLiteral("/Backup")), QByteArray("a file where the folder should be"));
    QVERIFY(env.db().isOpen());
}

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
