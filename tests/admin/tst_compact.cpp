// Compaction and repair: a smaller file with every row kept, the letter list shown again, nothing replaced and
// nothing left behind when the folder or the disk refuses, and a damaged database rescued only with consent.
#include "support/FakeMainHost.h"
#include "support/DatabaseFiles.h"
#include "support/TestEnv.h"

#include "admin/CompactCommand.h"
#include "admin/DatabaseBackup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

const QByteArray Key = AppSettings::defaultDatabaseKey();

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Two account sets of letters with long texts, in one transaction.
void fill(TestEnv& env, int letters) {
    QString error;
    QVERIFY(env.db().begin(&error));
    env.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText) Values (1, 2010, '2010年'), (2, 2011, '2011年')"));
    for (int i = 0; i < letters; ++i)
        env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName, Memo) Values (?, ?, ?, ?)"),
                 {1 + i % 2, QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("工程%1").arg(i),
                  QString(400, QChar(0x4E00 + i % 500))});
    env.exec(QStringLiteral("Insert Into E_XMJL (Name) Values ('张三'), ('李四')"));
    QVERIFY(env.db().commit(&error));
}

// Spoils a run of pages in the middle of the file, as a failing disk would.
void damage(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 pages = f.size() / 1024;
    QVERIFY(pages > 40);
    for (qint64 page = pages / 2; page < pages / 2 + 3; ++page) {
        f.seek(page * 1024 + 100);
        f.write(QByteArray(200, '\x5A'));
    }
}

} // namespace

class TestCompact : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void compactionShrinksAndKeepsRows_data();
    void compactionShrinksAndKeepsRows();
    void fullDiskLeavesDatabase();
    void readOnlyFolderLeavesDatabase();
    void damagedDatabase_data();
    void damagedDatabase();
    void bareRoutineRefusesDamage();
};

void TestCompact::cleanup() {
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

void TestCompact::compactionShrinksAndKeepsRows_data() {
    QTest::addColumn<bool>("setOpen");
    QTest::newRow("account set open") << true;
    QTest::newRow("no account set") << false;
}

void TestCompact::compactionShrinksAndKeepsRows() {
    QFETCH(bool, setOpen);
    TestEnv env;
    QVERIFY(env.ok());
    fill(env, 2000);
    env.exec(QStringLiteral("Delete From R_RefList Where CAST(RefNumber AS INTEGER) % 2 = 1"));
    const QString before = dump(env.db());
    const qint64 sizeBefore = QFileInfo(env.databasePath()).size();

    FakeMainHost host(env.ctx());
    const QString sql = QStringLiteral("Select * From R_RefList where ItemID=?");
    if (setOpen) {
        env.ctx().CurrentItemID = 1;
        host.OpenRefList(sql, {1});
        QVERIFY(host.RefListQuery().Query().locate(QStringLiteral("RefNumber"), QStringLiteral("000100")));
    }
    host.calls.clear();
    RunCompactCommand(env.ctx(), host);

    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("压缩修复系统数据库成功！")});
    QCOMPARE(env.script.shown.first().icon, Prompt::Information);
    QCOMPARE(env.script.shown.first().title, QStringLiteral("提示"));
    const qint64 sizeAfter = QFileInfo(env.databasePath()).size();
    QVERIFY2(sizeAfter < sizeBefore * 2 / 3, qPrintable(QStringLiteral("%1 -> %2").arg(sizeBefore).arg(sizeAfter)));
    QVERIFY(env.db().isOpen());
    QCOMPARE(dump(env.db()), before);
    QCOMPARE(entries(env.folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
    if (setOpen) {
        QCOMPARE(host.calls, QStringList{QStringLiteral("OpenRefList")});
        QCOMPARE(host.lastSql, sql);
        QCOMPARE(host.lastParams, QVariantList{1});
        QCOMPARE(host.RefListQuery().Query().recordCount(), 1000); // the odd letters, all of set 2, are gone
    } else {
        QVERIFY(host.calls.isEmpty());
    }
    // Still the same key.
    Database again;
    QString error;
    QVERIFY2(again.open(env.databasePath(), Key, &error), qPrintable(error));
}

void TestCompact::fullDiskLeavesDatabase() {
#ifndef Q_OS_UNIX
    QSKIP("needs a file-size limit");
#endif
    TestEnv env;
    QVERIFY(env.ok());
    fill(env, 600);
    const QByteArray bytes = readFile(env.databasePath());
    FakeMainHost host(env.ctx());
    {
        FileSizeLimit full(bytes.size() / 3);
        RunCompactCommand(env.ctx(), host);
    }
    QCOMPARE(env.script.shown.size(), 1);
    QVERIFY2(env.script.lastText().startsWith(QStringLiteral("压缩修复系统数据库失败！")), qPrintable(env.script.lastText()));
    QCOMPARE(env.script.shown.first().icon, Prompt::Critical);
    QCOMPARE(readFile(env.databasePath()), bytes);
    QCOMPARE(entries(env.folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
    QVERIFY(env.db().isOpen());
}

// A folder the program may not write to. Root writes anywhere, so there the refusal is made real by running
// the command-line compaction as an unprivileged user.
void TestCompact::readOnlyFolderLeavesDatabase() {
#ifndef Q_OS_UNIX
    QSKIP("permissions are tested on Unix");
#else
    TestEnv env;
    QVERIFY(env.ok());
    fill(env, 300);
    const QString data = env.folder() + QStringLiteral("/Data");
    const QByteArray bytes = readFile(env.databasePath());
    QVERIFY(QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const bool root = ::geteuid() == 0;
    if (!root) {
        FakeMainHost host(env.ctx());
        RunCompactCommand(env.ctx(), host);
        QCOMPARE(env.script.shown.size(), 1);
        QVERIFY(env.script.lastText().startsWith(QStringLiteral("压缩修复系统数据库失败！")));
        QCOMPARE(env.script.shown.first().icon, Prompt::Critical);
        QVERIFY(env.db().isOpen());
    } else {
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("running as root without setpriv: no way to be refused a write");
        env.db().close();
        // The unprivileged user must reach the program folder and read and write the database file itself.
        QFile::setPermissions(env.folder(), QFile::permissions(env.folder()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
        QFile::setPermissions(env.databasePath(), QFile::permissions(env.databasePath()) | QFileDevice::ReadOther |
                                                      QFileDevice::WriteOther);
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("INTRO_LETTERS_HOME"), env.folder());
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/tmp"));
        p.setProcessEnvironment(e);
        p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                            QStringLiteral("--clear-groups"), QStringLiteral(CLI_PATH),
                                            QStringLiteral("compact")});
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (err.contains(QStringLiteral("Permission denied")) && err.contains(QStringLiteral(CLI_PATH)))
            QSKIP("the unprivileged user cannot reach the program");
        QVERIFY2(p.exitCode() != 0, qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("compact failed")), qPrintable(err));
        QVERIFY2(!err.trimmed().isEmpty(), "one line on standard error");
    }
    QFile::setPermissions(data, QFile::permissions(data) | QFileDevice::WriteOwner);
    QCOMPARE(readFile(env.databasePath()), bytes);
    QCOMPARE(entries(data), QStringList{QStringLiteral("Data.mdb")});
#endif
}

void TestCompact::damagedDatabase_data() {
    QTest::addColumn<bool>("agree");
    QTest::newRow("operator agrees") << true;
    QTest::newRow("operator declines") << false;
}

void TestCompact::damagedDatabase() {
    QFETCH(bool, agree);
    TestEnv env;
    QVERIFY(env.ok());
    fill(env, 800);
    env.db().close();
    damage(env.databasePath());
    const QByteArray damaged = readFile(env.databasePath());
    FakeMainHost host(env.ctx());
    env.script.answer(agree ? Prompt::Yes : Prompt::No);
    RunCompactCommand(env.ctx(), host);

    QCOMPARE(env.script.shown.size(), 2);
    const PromptScript::Shown& question = env.script.shown.first();
    QVERIFY2(question.text.contains(QStringLiteral("损坏")), qPrintable(question.text));
    QCOMPARE(question.buttons, Prompt::Buttons(Prompt::Yes | Prompt::No));
    QCOMPARE(entries(env.folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
    if (!agree) {
        QVERIFY(env.script.lastText().startsWith(QStringLiteral("压缩修复系统数据库失败！")));
        QCOMPARE(readFile(env.databasePath()), damaged);
        QVERIFY(entries(env.folder() + QStringLiteral("/Backup")).isEmpty());
        return;
    }
    QCOMPARE(env.script.lastText(), QStringLiteral("压缩修复系统数据库成功！"));
    const QStringList kept = entries(env.folder() + QStringLiteral("/Backup"));
    QCOMPARE(kept.size(), 1);
    QVERIFY(kept.first().startsWith(QStringLiteral("损坏的数据库")));
    QCOMPARE(readFile(env.folder() + QStringLiteral("/Backup/") + kept.first()), damaged);
    // The rescued file is whole, opens with the key, and holds what could be read.
    OnlineBackup::Inspection found;
    QString error;
    QVERIFY(OnlineBackup::inspect(env.databasePath(), Key, true, &found, &error));
    QVERIFY(found.intact);
    QVERIFY(env.db().isOpen());
    const int letters = env.scalar(QStringLiteral("Select Count(*) From R_RefList")).toInt();
    QVERIFY2(letters > 0 && letters < 800, qPrintable(QString::number(letters)));
    QCOMPARE(env.scalar(QStringLiteral("Select Count(*) From I_SysUser")).toInt(), 1);
    QCOMPARE(env.scalar(QStringLiteral("Select Count(*) From E_XMJL")).toInt(), 2);
    QCOMPARE(env.scalar(QStringLiteral("Select Version From SchemaVersion")).toInt(), 1);
}

void TestCompact::bareRoutineRefusesDamage() {
    TestEnv env;
    QVERIFY(env.ok());
    fill(env, 800);
    env.db().close();
    QVERIFY(CompactAccess(env.databasePath(), Key));
    damage(env.databasePath());
    const QByteArray damaged = readFile(env.databasePath());
    QVERIFY(!CompactAccess(env.databasePath(), Key));
    QCOMPARE(readFile(env.databasePath()), damaged);
    QCOMPARE(entries(env.folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
    QVERIFY(!CompactAccess(env.databasePath(), "wrong key"));
}

QTEST_MAIN(TestCompact)
#include "tst_compact.moc"
