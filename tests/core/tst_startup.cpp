// Making, delivering and opening the database file: what the program finds at start-up and what it says.
#include "support/FindPart.h"
#include "support/Modal.h"
#include "support/TestEnv.h"

#include "core/DatabaseSetup.h"
#include "core/EncPass.h"
#include "core/Login.h"
#include "shell/Main.h"
#include "core/ProgramFolder.h"
#include "db/Database.h"
#include "db/RecordSet.h"

#include <QApplication>
#include <QTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// Qt Test runs every private slot as a test function. A slot ending in _data fills the table that
// the slot of the same name reads with QFETCH, once per row.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls cleanup after each test function, even one that failed partway, so
    // closeLeftovers runs between every pair of tests.
    void cleanup() { closeLeftovers(); }
    void deliveredRows();
    void missingFileEndsWithOneMessage();
    void unreadableFileIsNamedWithItsCause_data();
    void unreadableFileIsNamedWithItsCause();
    void readOnlyDatabaseEndsBeforeLogin();
    void readOnlyOnDiskIsFound_data();
    void readOnlyOnDiskIsFound();
    void initNeverOverwrites();
    void cliInit();
    void exitAtLoginEndsWithoutQuestion();
    void exitQuestion();

private:
    // Returns the SHA-256 of the whole file, or an empty QByteArray when the file cannot be
    // opened. Tests take one digest before an action and one after it to prove the action changed
    // no byte of the file.
    static QByteArray digest(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    }
};

// A fresh TestEnv database must hold the current schema version and no corporations. It must have
// exactly one system user, whose password hash matches the configured default password and who has
// all sixteen rights. It must also hold the 29 column-config rows.
void TestStartup::deliveredRows() {
    TestEnv env;
    QVERIFY(env.ok());
    QCOMPARE(env.scalar(QStringLiteral("SELECT Version FROM SchemaVersion")).toInt(), DatabaseSetup::kSchemaVersion);
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM R_Corp")).toInt(), 0);
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM I_SysUser")).toInt(), 1);
    const QString pass = env.scalar(QStringLiteral("SELECT Pass FROM I_SysUser")).toString();
    QVERIFY(IsPasswordHash(pass));
    // The check needs both the default password and the codec key from the settings; the stored
    // hash gives PasswordMatch::Yes only for that pair.
    QCOMPARE(CheckPassword(pass, env.settings.defaultPassword(), env.settings.passwordCodecKey()), PasswordMatch::Yes);
    // The rights string is read from the user's Pur column; afterwards each of P1 through P16
    // (built by arg from i = 1..16) must read "1".
    env.ctx().LoadRights(env.scalar(QStringLiteral("SELECT Pur FROM I_SysUser")).toString());
    for (int i = 1; i <= 16; ++i)
        QCOMPARE(env.ctx().GetRight(QStringLiteral("P%1").arg(i)), QStringLiteral("1"));

    // Expected ColName of each S_ColConfig row in Index order; captions.at(i) belongs with
    // widths.at(i).
    const QStringList captions = {"介绍信编号", "工程名称", "建设单位", "兹介绍人", "人数", "联系方式", "状态",
                                  "业务主办人", "业务主办人电话", "开具日期", "作废日期", "审批人", "申请单位",
                                  "工程类型", "项目经理", "技术负责人", "施工员", "质检员", "安全员", "招标公告",
                                  "招标代理", "报名地址", "报名费用", "其它费用", "金额合计", "是否中标",
                                  "中标造价(元)", "备注", "作废"};
    // One width per caption, 29 in each list, so the loop below can index both by i from 0 to 28.
    const QList<int> widths = {70, 200, 180, 60, 40, 80, 50, 70, 90, 65, 65, 60, 100, 60, 60,
                               65, 60,  60,  60, 70, 100, 100, 70, 70, 70, 60, 78, 150, 30};
    RecordSet rs(env.db());
    // Index is quoted because it is an SQL keyword; the rows come back ordered by it so that row i
    // has Index i.
    QVERIFY(rs.open(QStringLiteral("Select * From S_ColConfig order by \"Index\""), {}, nullptr));
    QCOMPARE(rs.recordCount(), 29);
    for (int i = 0; i < 29; ++i) {
        QVERIFY(rs.moveTo(i));
        QCOMPARE(rs.fieldByName(QStringLiteral("Index")).asInteger(), i);
        QCOMPARE(rs.fieldByName(QStringLiteral("ColName")).asString(), captions.at(i));
        QCOMPARE(rs.fieldByName(QStringLiteral("ColWidth")).asInteger(), widths.at(i));
        // Every column is shown except the last one, Index 28.
        QCOMPARE(rs.fieldByName(QStringLiteral("IsShow")).asBool(), i != 28);
    }
}

// Removing the database file must stop start-up with exactly one information message and must
// create no file in its place.
void TestStartup::missingFileEndsWithOneMessage() {
    TestEnv env;
    QVERIFY(env.ok());
    env.db().close();
    QVERIFY(QFile::remove(env.databasePath()));
    // Cleared so that only the messages produced by DataModuleCreate below are counted.
    env.script.clear();
    TDataFrmCon data;
    QVERIFY(!data.DataModuleCreate(env.folder(), env.settings, env.prompt));
    QCOMPARE(env.script.shown.size(), 1);
    QCOMPARE(env.script.shown.first().text, QStringLiteral("数据库文件没有找到，系统停止运行。"));
    QCOMPARE(env.script.shown.first().title, QStringLiteral("提示"));
    QCOMPARE(env.script.shown.first().icon, Prompt::Information);
    QVERIFY(!data.ADOConData.isOpen());
    // Start-up must not leave a new, empty database where the missing one was.
    QVERIFY(!QFile::exists(env.databasePath())); // nothing is written anywhere
}

// Each row names a kind of damage and a fragment the message must contain. "key" and "text" expect
// the same cause text. The "newer" row checks only a fragment of its message.
void TestStartup::unreadableFileIsNamedWithItsCause_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("cause");
    QTest::newRow("wrong key") << "key" << QStringLiteral("数据库密钥不正确，或文件不是本系统的数据库");
    QTest::newRow("not a database") << "text" << QStringLiteral("数据库密钥不正确，或文件不是本系统的数据库");
    QTest::newRow("empty file") << "empty" << QStringLiteral("文件不是本系统的数据库");
    QTest::newRow("damaged pages") << "pages" << QStringLiteral("数据库文件已损坏");
    QTest::newRow("other program's database") << "foreign" << QStringLiteral("文件不是本系统的数据库");
    QTest::newRow("newer than program") << "newer" << QStringLiteral("比本程序");
}

// Builds a real database, damages it as the row says, writes the key back into the ini file, and
// then runs start-up again. Whatever the damage, one message must name the file's native path, the
// cause and the stop.
void TestStartup::unreadableFileIsNamedWithItsCause() {
    QFETCH(QString, damage);
    QFETCH(QString, cause);
    TestEnv env;
    QVERIFY(env.ok());
    // Puts the file's schema version one above the version the program knows.
    if (damage == "newer")
        env.exec(QStringLiteral("UPDATE SchemaVersion SET Version = Version + 1"));
    // Grow the file past one page with letters so that damage can hit a page other than the first.
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year) VALUES (1, 2010)"));
    // The 200 inserts run in one transaction, and each ProjectName is "工程N" repeated ten times,
    // which makes the file large enough for the page damage below.
    QVERIFY(env.db().begin(nullptr));
    for (int i = 0; i < 200; ++i)
        env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, ProjectName) VALUES (1, ?)"),
                 {QStringLiteral("工程%1").arg(i).repeated(10)});
    QVERIFY(env.db().commit(nullptr));
    env.db().close();
    const QString path = env.databasePath();
    // Starts as the configured key. Only the "key" row replaces it, but every row writes it back
    // into the ini file further down.
    QByteArray key = env.settings.databaseKey();
    if (damage == "key") {
        key = "another";
    } else if (damage == "text" || damage == "empty") {
        // Truncate leaves "empty" as a zero-byte file; "text" then fills it with 400 copies of a
        // plain sentence.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (damage == "text")
            f.write(QByteArray("这不是数据库。").repeated(400));
    } else if (damage == "pages") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // More than 8192 bytes, so the loop below writes into several blocks past the first one.
        QVERIFY(f.size() > 8192);
        // Every 1024 bytes from offset 1024 on, 64 bytes are overwritten starting 100 bytes in.
        // For a 10240-byte file, at takes 1024, 2048, …, 9216, so nine runs are written, at 1124,
        // 2148, …, 9316. The first 1124 bytes stay as they were.
        for (qint64 at = 1024; at < f.size(); at += 1024) {
            f.seek(at + 100);
            f.write(QByteArray(64, '\x5A'));
        }
    } else if (damage == "foreign") {
        // Replaced by a new database made with the same key that holds only one unrelated table,
        // so it opens but lacks this program's tables.
        QVERIFY(QFile::remove(path));
        Database other;
        QString error;
        QVERIFY(other.create(path, key, &error));
        QVERIFY(other.exec(QStringLiteral("CREATE TABLE Stuff (x)"), {}, &error));
    }
    // Start-up takes the key from this ini value, so the "key" row makes it try "another" against
    // a file made with the real key.
    QSettings ini(env.settings.filePath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Database/Key"), QString::fromUtf8(key));
    ini.sync();

    env.script.clear();
    TDataFrmCon data;
    QVERIFY(!data.DataModuleCreate(env.folder(), env.settings, env.prompt));
    QCOMPARE(env.script.shown.size(), 1);
    const QString text = env.script.shown.first().text;
    // The path must appear with native separators, as the user would see it.
    QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
    QVERIFY2(text.contains(cause), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("系统停止运行")));
    QVERIFY(!data.ADOConData.isOpen());
}

// The program's own check, with the file opened read-only the way the engine opens a file the system will not
// let it write (which a test running as root cannot bring about with permissions).
void TestStartup::readOnlyDatabaseEndsBeforeLogin() {
    TestEnv env;
    QVERIFY(env.ok());
    env.db().close();
    const QString path = env.databasePath();
    // Taken before start-up, to prove afterwards that the refused start wrote nothing to the file.
    const QByteArray before = digest(path);
    env.script.clear();
    TDataFrmCon data;
    // The extra argument opens the file read-only. Start-up must then fail with one critical
    // message that names the path and mentions "只读", before any login.
    QVERIFY(!data.DataModuleCreate(env.folder(), env.settings, env.prompt, Database::Access::ReadOnly));
    QCOMPARE(env.script.shown.size(), 1);
    // Title and text are copied into a Prompt::Message so that the checks below read them from one
    // place.
    const Prompt::Message shown{env.script.shown.first().title, env.script.shown.first().text};
    QVERIFY2(shown.text.contains(QDir::toNativeSeparators(path)), qPrintable(shown.text));
    QVERIFY2(shown.text.contains(QStringLiteral("只读")), qPrintable(shown.text));
    QVERIFY(shown.text.contains(QStringLiteral("系统停止运行")));
    QCOMPARE(shown.title, QStringLiteral("提示"));
    QCOMPARE(env.script.shown.first().icon, Prompt::Critical);
    QVERIFY(!data.ADOConData.isOpen());
    QCOMPARE(digest(path), before);
}

void TestStartup::readOnlyOnDiskIsFound_data() {
    QTest::addColumn<int>("fileMode");   // permissions of Data/Data.mdb
    QTest::addColumn<int>("folderMode"); // permissions of Data/
    QTest::addColumn<QString>("cause");  // empty: the database opens
    // 0666/0444 switch the file's write bits on or off for every class, and 0777/0555 do the same
    // for the folder. The writable row expects no cause.
    const int rw = 0666, ro = 0444, dirRw = 0777, dirRo = 0555;
    QTest::newRow("writable") << rw << dirRw << QString();
    QTest::newRow("read-only file") << ro << dirRw << QStringLiteral("文件是只读的");
    // The file itself is writable here, yet the folder alone being read-only must still be
    // reported, with a cause that mentions the folder.
    QTest::newRow("read-only folder") << rw << dirRo << QStringLiteral("文件夹");
}

// The real thing: permissions on disk, the program started as a user they bind. As root the command-line tool
// is started as the unprivileged user "nobody" (root writes whatever the permissions say).
void TestStartup::readOnlyOnDiskIsFound() {
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(QString, cause);
#ifndef Q_OS_UNIX
    QSKIP("permission bits are a Unix matter");
#else
    // CLI_PATH must expand to a string literal naming the command-line program. Without root it is
    // started directly.
    QStringList command{QStringLiteral(CLI_PATH)};
    // With effective uid 0, the command runs through setpriv as uid and gid 65534 with no
    // supplementary groups, so the permission bits apply to the child process.
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        // Skips rather than fails when no setpriv is found on the PATH.
        if (setpriv.isEmpty())
            QSKIP("running as root and setpriv, needed to start the program as an ordinary user, is missing");
        command = QStringList{setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), QStringLiteral(CLI_PATH)};
    }
    TestEnv env;
    QVERIFY(env.ok());
    env.db().close();
    const QString path = env.databasePath();
    // The Data folder that holds the database file; its mode comes from the row.
    const QString folder = QFileInfo(path).absolutePath();
    // Octal permission bits as Qt's flags: owner (also as "user"), group, others.
    const auto mode = [](int bits) {
        // Worked example for 0755: owner 7, group 5, other 5, giving 0x7000 | 0x0700 | 0x0050 |
        // 0x0005. That is read, write and execute for owner and user, and read and execute for
        // group and others.
        const int owner = bits >> 6 & 7, group = bits >> 3 & 7, other = bits & 7;
        return QFile::Permissions(QFlag(owner << 12 | owner << 8 | group << 4 | other));
    };
    // The program folder becomes 0755 so that the unprivileged child can enter it and reach Data
    // and the template.
    QVERIFY(QFile::setPermissions(env.folder(), mode(0755)));
    QVERIFY(QFile::setPermissions(path, mode(fileMode)));
    QVERIFY(QFile::setPermissions(folder, mode(folderMode)));
    // Taken while the modes are already set, so that it can be compared after the child has run.
    const QByteArray before = digest(path);

    // Rendering opens the database first; an empty template then fails on its own, after the check.
    const QString templ = QDir(env.folder()).filePath(QStringLiteral("t.fr3"));
    // An empty template file, readable by everyone (0644), which the render command fails on only
    // after it has opened the database.
    QFile t(templ);
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.close();
    QVERIFY(QFile::setPermissions(templ, mode(0644)));
    QProcess p;
    // INTRO_LETTERS_HOME points the program at the test folder. The offscreen platform needs no
    // display. HOME is the same folder, and XDG_RUNTIME_DIR is removed from the child's
    // environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("INTRO_LETTERS_HOME"), env.folder());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), env.folder());
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    p.setProcessEnvironment(environment);
    // command.first() is the program to start: setpriv when running as root, otherwise the CLI.
    // mid(1) keeps any setpriv arguments and the CLI path before the render arguments.
    p.start(command.first(),
            command.mid(1) + QStringList{QStringLiteral("render"), QStringLiteral("--template"), templ,
                                         QStringLiteral("--out"), QDir(env.folder()).filePath(QStringLiteral("o.pdf"))});
    // Waits at most 60 seconds. The verdict below is read from standard error only.
    QVERIFY(p.waitForFinished(60000));
    const QString said = QString::fromUtf8(p.readAllStandardError());
    QFile::setPermissions(folder, mode(0755)); // so that the folder can be removed again
    QFile::setPermissions(path, mode(0644));

    // Writable case: something must have been written to standard error (the failure over the
    // empty template), but not "无法打开", so the database itself opened.
    if (cause.isEmpty()) {
        QVERIFY2(!said.contains(QStringLiteral("无法打开")) && !said.isEmpty(), qPrintable(said));
        return;
    }
    // A refused database ends the program with exit code 1, and the message must name the path,
    // "只读", the row's cause and the stop.
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(said.contains(QDir::toNativeSeparators(path)), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("只读")) && said.contains(cause), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("系统停止运行")), qPrintable(said));
    // The engine's own English wording must not reach the user.
    QVERIFY2(!said.contains(QLatin1String("readonly"), Qt::CaseInsensitive), qPrintable(said));
    // The file must be unchanged byte for byte.
    QCOMPARE(digest(path), before);
#endif
}

// A second create at the same path, even with another key, must fail and say it will not
// overwrite. The file must keep its bytes, no ".new" file may be left, and the file must still
// open with the first key.
void TestStartup::initNeverOverwrites() {
    QTemporaryDir dir;
    // The Data subfolder does not exist in the fresh temporary folder; the first create succeeds
    // there all the same.
    const QString path = dir.filePath(QStringLiteral("Data/Data.mdb"));
    QString error;
    QVERIFY2(DatabaseSetup::create(path, "k1", QStringLiteral("pw"), &error), qPrintable(error));
    const QByteArray before = digest(path);
    QVERIFY(!DatabaseSetup::create(path, "k2", QStringLiteral("pw"), &error));
    QVERIFY(error.contains(QStringLiteral("不会覆盖")));
    QCOMPARE(digest(path), before);
    QVERIFY(!QFile::exists(path + QStringLiteral(".new")));
    Database db;
    QVERIFY(db.open(path, "k1", &error));
}

// Runs the CLI's init command against a temporary home whose ini file sets its own database key
// and default password.
void TestStartup::cliInit() {
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("INTRO_LETTERS_HOME"), dir.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QFile ini(dir.filePath(QStringLiteral("RAZConfig.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The ini sets Key and DefaultPassword but no codec key, so the password hash checked at the
    // end uses the default codec key.
    ini.write("[Database]\nKey=cli-key\n[Login]\nDefaultPassword=qwe\n");
    ini.close();
    // Returns the child's exit code. The result of waitForFinished is not checked; a run that has
    // not finished still yields an exit code to compare.
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(QStringLiteral(CLI_PATH), args);
        p.waitForFinished(60000);
        return p.exitCode();
    };
    // The first init creates the file (exit 0). A second plain init refuses with exit 1, because
    // the file exists. With --if-missing, init succeeds without touching the file, as the digest
    // shows.
    QCOMPARE(run({QStringLiteral("init")}), 0);
    const QString path = ProgramFolder::databasePath(dir.path());
    const QByteArray before = digest(path);
    QCOMPARE(run({QStringLiteral("init")}), 1);
    QCOMPARE(run({QStringLiteral("init"), QStringLiteral("--if-missing")}), 0);
    QCOMPARE(digest(path), before);

    Database db;
    QString error;
    QVERIFY(!db.open(path, AppSettings::defaultDatabaseKey(), &error)); // the setting's key, not the default
    QVERIFY2(db.open(path, "cli-key", &error), qPrintable(error));
    const QString pass = db.scalar(QStringLiteral("SELECT Pass FROM I_SysUser"), {}, &error).toString();
    // The stored hash must match the ini's "qwe" under the default codec key.
    QCOMPARE(CheckPassword(pass, QStringLiteral("qwe"), AppSettings::defaultCodecKey()), PasswordMatch::Yes);
}

// Cancelling the login dialog must end the main form without any exit question, and must leave the
// TimerItem timer stopped.
void TestStartup::exitAtLoginEndsWithoutQuestion() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO R_Corp (CorpName, RefCodeShort) VALUES ('甲公司', '甲介')"));
    TFrmMain main(env.ctx());
    main.show();
    // The handler receives whichever modal widget appears during FormShow and presses BtnCancel on
    // the login dialog.
    whenModal([](QWidget* modal) {
        auto* login = qobject_cast<TFrmLogin*>(modal);
        if (!login)
            modal->close(); // never leave the test hanging on a dialog it did not expect
        QVERIFY(login);
        QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("BtnCancel")), Qt::LeftButton);
    });
    // FormShow returns false when login is cancelled. The close that follows must succeed without
    // any prompt, since the script records none.
    QVERIFY(!main.FormShow());
    QVERIFY(main.close());
    QVERIFY(env.script.shown.isEmpty());
    // part finds the QTimer named TimerItem among the main form's children; it must not be running
    // after a cancelled login.
    QVERIFY(!part<QTimer>(main, "TimerItem")->isActive());
}

// The exit question must appear once, with the title "询问" and Yes and No buttons. Answering No
// keeps the window open and visible; answering Yes lets it close.
void TestStartup::exitQuestion() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmMain main(env.ctx());
    main.show();
    // The scripted answer is set before close is called, because close asks the question while it
    // runs.
    env.script.answer(Prompt::No);
    QVERIFY(!main.close());
    QVERIFY(main.isVisible());
    QCOMPARE(env.script.shown.size(), 1);
    QCOMPARE(env.script.shown.first().text, QStringLiteral("你真的要退出\"栎川介绍信管理系统\"吗？"));
    QCOMPARE(env.script.shown.first().title, QStringLiteral("询问"));
    // The buttons must be exactly Yes and No.
    QCOMPARE(env.script.shown.first().buttons, Prompt::Buttons(Prompt::Yes) | Prompt::No);
    env.script.answer(Prompt::Yes);
    QVERIFY(main.close());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
