// No save dialog writes the files the program lives on: the live database and what lies beside it, the
// settings, the kept backups, however the name is spelled or linked. The clerk is told and asked again.
#include "support/TestEnv.h"

#include "core/GridExport.h"
#include "core/ProgramFolder.h"
#include "db/ProtectedFiles.h"
#include "db/RecordSet.h"
#include "ui/DataGrid.h"
#include "ui/RecordSetModel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>
#include <unistd.h>

namespace {

// A file that cannot be opened gives the marker "<absent>" instead of a hash, so a file missing
// both before and after still compares equal.
QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<absent>";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Makes what a case needs beside the program folder: links and a second folder. The name is relative to the
// program folder; "@elsewhere/" is a folder outside it.
struct Layout {
    // The program folder that TestEnv set up.
    QString folder;
    // A temporary folder outside the program folder. Links from it lead back inside.
    QString elsewhere;
    // The prefix "@elsewhere/" is 11 characters long, so mid(11) leaves the rest:
    // "@elsewhere/b/新.xlsx" becomes elsewhere/b/新.xlsx.
    QString path(const QString& name) const {
        return name.startsWith(QLatin1String("@elsewhere/")) ? QDir(elsewhere).filePath(name.mid(11))
                                                             : QDir(folder).filePath(name);
    }
};

// Makes the link at from, pointing to to. The parent of from is created first. A symlink may point
// to a file that does not exist, which the dangling journal row uses. Returns false when the
// system call fails.
bool makeLink(const Layout& at, const QString& kind, const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(at.path(from));
    const QByteArray b = QFile::encodeName(at.path(to));
    QDir().mkpath(QFileInfo(at.path(from)).absolutePath());
    // link() and symlink() take the target first and the new name second. The target is an
    // absolute path, so it resolves wherever the link is placed.
    return kind == QLatin1String("hard") ? ::link(b.constData(), a.constData()) == 0
                                         : ::symlink(b.constData(), a.constData()) == 0;
}

} // namespace

// Every case runs Prompt::getSaveFileName against a scripted dialog and reads back the answers
// given and the messages shown.
class TestSaveTargets : public QObject {
    Q_OBJECT

private slots:
    void dialogRefuses_data();
    void dialogRefuses();
    void backupMayGoToTheBackupFolder();
    void exportOntoTheDatabaseChangesNothing();
};

void TestSaveTargets::dialogRefuses_data() {
    // An empty linkKind means no link is made for that row.
    QTest::addColumn<QString>("chosen");   // relative to the program folder
    QTest::addColumn<QString>("linkKind"); // "", "soft" or "hard": chosen is made a link to linkTo first
    QTest::addColumn<QString>("linkTo");
    QTest::addColumn<QString>("suffix");   // what the dialog adds to a name without one
    // The text the warning must contain: the database in use, the program's settings file, or a
    // file in the backup folder.
    QTest::addColumn<QString>("what");     // empty: may be written
    const QString db = QStringLiteral("正在使用的数据库文件");
    const QString ini = QStringLiteral("程序的设置文件");
    const QString kept = QStringLiteral("备份文件夹中的文件");
    QTest::newRow("the database") << "Data/Data.mdb" << "" << "" << "" << db;
    QTest::newRow("the database, other case") << "Data/DATA.MDB" << "" << "" << "" << db;
    QTest::newRow("the database through ..") << "Report/../Data/./Data.mdb" << "" << "" << "" << db;
    // The journal is refused although it does not exist, because opening the database can create
    // it.
    QTest::newRow("its journal, not there") << "Data/Data.mdb-journal" << "" << "" << "" << db;
    QTest::newRow("its lock") << "Data/Data.mdb.lock" << "" << "" << "" << db;
    QTest::newRow("its write-ahead log") << "Data/Data.mdb-wal" << "" << "" << "" << db;
    QTest::newRow("a copy on its way in") << "Data/Data.mdb.new" << "" << "" << "" << db;
    QTest::newRow("the settings") << "RAZConfig.ini" << "" << "" << "" << ini;
    QTest::newRow("the settings, other case") << "razconfig.INI" << "" << "" << "" << ini;
    QTest::newRow("a kept backup") << "Backup/系统自动备份.bak" << "" << "" << "" << kept;
    QTest::newRow("a new file in the backups") << "Backup/导出.xlsx" << "" << "" << "" << kept;
    QTest::newRow("deep in the backups") << "Backup/Report/新.fr3" << "" << "" << "" << kept;
    QTest::newRow("a link to the database") << "@elsewhere/x.xlsx" << "soft" << "Data/Data.mdb" << "" << db;
    // The link is made as x.xlsx, and the dialog adds the suffix to the bare name, so the refusal
    // is decided on the name after the suffix is added.
    QTest::newRow("a link without its suffix") << "@elsewhere/x" << "soft" << "Data/Data.mdb" << "xlsx" << db;
    QTest::newRow("a hard link of the database") << "@elsewhere/h.xlsx" << "hard" << "Data/Data.mdb" << "" << db;
    QTest::newRow("a dangling link to the journal") << "@elsewhere/j.pdf" << "soft" << "Data/Data.mdb-journal"
                                                   << "" << db;
    QTest::newRow("a link to the settings") << "@elsewhere/s.rtf" << "soft" << "RAZConfig.ini" << "" << ini;
    QTest::newRow("a hard link of the settings") << "@elsewhere/s.rtf" << "hard" << "RAZConfig.ini" << "" << ini;
    // @elsewhere/b and @elsewhere/d are symlinks to Backup and Data, made in dialogRefuses for
    // every row.
    QTest::newRow("a linked folder of the backups") << "@elsewhere/b/新.xlsx" << "" << "" << "" << kept;
    QTest::newRow("a linked folder of the data") << "@elsewhere/d/Data.mdb" << "" << "" << "" << db;
    QTest::newRow("a hard link of a backup") << "@elsewhere/k.xlsx" << "hard" << "Backup/系统自动备份.bak" << ""
                                             << kept;
    // What a clerk saves every day.
    QTest::newRow("beside the program") << "导出.xlsx" << "" << "" << "" << "";
    QTest::newRow("a template") << "Report/新报表.fr3" << "" << "" << "" << "";
    // Only the database's own name and its companions are refused, not any file in Data.
    QTest::newRow("another file in Data") << "Data/Data.xlsx" << "" << "" << "" << "";
    QTest::newRow("elsewhere") << "@elsewhere/介绍信.pdf" << "" << "" << "" << "";
    // A link that leads only to another file outside stays allowed.
    QTest::newRow("a link to elsewhere") << "@elsewhere/l.pdf" << "soft" << "@elsewhere/real.pdf" << "" << "";
}

void TestSaveTargets::dialogRefuses() {
    QFETCH(QString, chosen);
    QFETCH(QString, linkKind);
    QFETCH(QString, linkTo);
    QFETCH(QString, suffix);
    QFETCH(QString, what);
    TestEnv env;
    QVERIFY(env.ok());
    QTemporaryDir outside;
    const Layout at{env.folder(), outside.path()};
    // Backup/Report exists for the "deep in the backups" row.
    QVERIFY(QDir().mkpath(at.path(QStringLiteral("Backup/Report"))));
    QFile kept(at.path(QStringLiteral("Backup/系统自动备份.bak")));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("a backup");
    kept.close();
    // Made empty when TestEnv has not written it, so the settings rows have a real file to link
    // to.
    QFile settings(at.path(QStringLiteral("RAZConfig.ini"))); // a folder the program has run in has its settings
    if (!settings.exists()) {
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.close();
    }
    QVERIFY(makeLink(at, QStringLiteral("soft"), QStringLiteral("@elsewhere/b"), QStringLiteral("Backup")));
    QVERIFY(makeLink(at, QStringLiteral("soft"), QStringLiteral("@elsewhere/d"), QStringLiteral("Data")));
    if (!linkKind.isEmpty())
        QVERIFY(makeLink(at, linkKind, chosen + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix), linkTo));

    // The script answers in order: the chosen name first, then an empty name, which cancels the
    // second dialog that opens after a refusal.
    env.script.answerFile(at.path(chosen));
    env.script.answerFile(QString()); // asked again: the clerk cancels
    const QString got = env.prompt.getSaveFileName(nullptr, QStringLiteral("导出到Excel"), env.folder(),
                                                   QStringLiteral("*.*"), suffix);
    // Allowed: the name comes back with its suffix, no message is shown, and the dialog was opened
    // once.
    if (what.isEmpty()) {
        QCOMPARE(got, at.path(chosen) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
        QVERIFY(env.script.shown.isEmpty());
        QCOMPARE(env.script.fileRequests.size(), 1);
        return;
    }
    // Refused: one warning, a second dialog, and an empty result, because the clerk cancelled it.
    QVERIFY(got.isEmpty());
    QCOMPARE(env.script.fileRequests.size(), 2);
    QCOMPARE(env.script.shown.size(), 1);
    QCOMPARE(env.script.shown.first().icon, Prompt::Warning);
    QCOMPARE(env.script.shown.first().title, QStringLiteral("提示"));
    QVERIFY2(env.script.lastText().contains(what), qPrintable(env.script.lastText()));
    QVERIFY(env.script.lastText().contains(QStringLiteral("请另选文件名")));
    // Asked again in the same folder.
    QCOMPARE(QDir(env.script.fileRequests.last().directory).canonicalPath(),
             QFileInfo(at.path(chosen)).dir().canonicalPath());
}

void TestSaveTargets::backupMayGoToTheBackupFolder() {
    TestEnv env;
    QVERIFY(env.ok());
    const QString backup = QDir(env.folder()).filePath(QStringLiteral("Backup/数据备份.bak"));
    const ProtectedFiles& files = env.prompt.protectedFiles();
    // The Backup folder is closed to ordinary output but open to the Backup purpose.
    QVERIFY(!files.refusal(backup, ProtectedFiles::Purpose::Output).isEmpty());
    QVERIFY(files.refusal(backup, ProtectedFiles::Purpose::Backup).isEmpty());
    for (const QString& name : {QStringLiteral("Data/Data.mdb"), QStringLiteral("Data/Data.mdb-journal"),
                                QStringLiteral("RAZConfig.ini")}) {
        // Even for a backup, the database, its journal and the settings are refused, with a
        // message saying a backup cannot be saved onto them.
        const QString why = files.refusal(QDir(env.folder()).filePath(name), ProtectedFiles::Purpose::Backup);
        QVERIFY2(why.contains(QStringLiteral("不能把备份保存到它上面")), qPrintable(name + why));
    }
    env.script.answerFile(backup);
    // With the Backup purpose the dialog returns the backup path without any warning.
    QCOMPARE(env.prompt.getSaveFileName(nullptr, QStringLiteral("数据备份"), backup, QString(), QString(),
                                        ProtectedFiles::Purpose::Backup),
             backup);
}

// 导出到Excel typed onto the database and confirmed: the database stays what it was and still opens.
void TestSaveTargets::exportOntoTheDatabaseChangesNothing() {
    TestEnv env;
    QVERIFY(env.ok());
    const QString database = ProgramFolder::databasePath(env.folder());
    const QString settings = QDir(env.folder()).filePath(QStringLiteral("RAZConfig.ini"));
    const QByteArray before = digest(database);
    const QByteArray settingsBefore = digest(settings);
    TADOClass users(env.db(), env.prompt);
    QVERIFY(users.Search(QStringLiteral("Select * From I_SysUser")));
    DataGrid grid;
    GridColumn name;
    name.field = QStringLiteral("Name");
    name.caption = QStringLiteral("用户名");
    // The model is parented to the grid, which deletes it.
    grid.setRecordSetModel(new RecordSetModel(users.Query(), {name}, &grid));
    env.script.answerFile(database);
    // Three answers: the database, then the settings, then cancel. Each of the first two is
    // refused with its own warning.
    env.script.answerFile(settings);
    env.script.answerFile(QString());
    ExportGridToExcel(env.ctx(), users.Query(), grid, QStringLiteral("介绍信"), nullptr);
    QCOMPARE(env.script.shown.size(), 2);
    // The database and settings hash the same as before, so neither was written.
    QCOMPARE(digest(database), before);
    QCOMPARE(digest(settings), settingsBefore);
    // A second search shows the database still opens and reads.
    QVERIFY(users.Search(QStringLiteral("Select * From I_SysUser")));
    QVERIFY(users.Query().recordCount() > 0);
}

QTEST_MAIN(TestSaveTargets)
#include "tst_savetargets.moc"
