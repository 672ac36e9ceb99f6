// Where the program keeps its folder when installed, and how a new folder is filled on first use.
#include "core/AppSettings.h"
#include "core/EncPass.h"
#include "core/ProgramFolder.h"
#include "db/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Each test builds its files inside its own QTemporaryDir, so nothing reaches a real home folder.
// init and cleanup save and restore the three environment variables that ProgramFolder::path()
// reads, because configuredFolder and environmentComesFirst change them.
class TestProgramFolder : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstUseFillsTheFolder();
    void finishedFolderIsLeftAlone_data();
    void finishedFolderIsLeftAlone();
    void interruptedFirstUseIsCompleted();
    void nothingDeliveredNothingMade();
    void unwritableFolderIsToldInChinese();
    void configuredFolder_data();
    void configuredFolder();
    void environmentComesFirst();

private:
    // A delivered share: one template in a subfolder, and settings with a key and password of their own.
    QString makeDelivered(const QString& root) {
        // The share sits at root/share, beside the folders the tests fill, so prepare() is given
        // two separate trees.
        const QString delivered = QDir(root).filePath(QStringLiteral("share"));
        // mkpath makes Report and Report/sub together, so the writes below can open their files.
        QDir().mkpath(delivered + QStringLiteral("/Report/sub"));
        writeFile(delivered + QStringLiteral("/Report/介绍信.fr3"), "<TfrxReport/>");
        writeFile(delivered + QStringLiteral("/Report/sub/b.fr3"), "<b/>");
        // firstUseFillsTheFolder later opens the database with this Key and logs in with this
        // DefaultPassword, which shows that prepare() builds the database from the copied
        // settings.
        writeFile(delivered + QStringLiteral("/RAZConfig.ini"),
                  "[Database]\nKey=Office-Key-1\n[Login]\nDefaultPassword=246810\n");
        // As a package installs them: read-only for the user.
        for (const QString& f : {QStringLiteral("/Report/介绍信.fr3"), QStringLiteral("/RAZConfig.ini")})
            QFile(delivered + f).setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        // Callers pass this path to prepare() as the delivered folder.
        return delivered;
    }
    // QVERIFY in a void helper returns only from the helper. A failed open is still recorded
    // against the running test.
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray readFile(const QString& path) {
        QFile f(path);
        // A file that cannot be opened reads as an empty array, so a comparison against a missing
        // file fails instead of throwing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Saved by init() and written back by cleanup(). Tests that change these variables then leave
    // the next test as they found it.
    QByteArray m_savedHome, m_savedConfigHome, m_savedConfigDirs;
};

// QTest calls init() before every test function.
void TestProgramFolder::init() {
    m_savedHome = qgetenv("INTRO_LETTERS_HOME");
    m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    m_savedConfigDirs = qgetenv("XDG_CONFIG_DIRS");
}

// QTest calls cleanup() after every test function, also after one that failed.
void TestProgramFolder::cleanup() {
    qputenv("INTRO_LETTERS_HOME", m_savedHome);
    qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
    qputenv("XDG_CONFIG_DIRS", m_savedConfigDirs);
}

// A fresh first start: the target is several levels deep and none of it exists, so prepare() must
// create every parent.
void TestProgramFolder::firstUseFillsTheFolder() {
    QTemporaryDir tmp;
    const QString delivered = makeDelivered(tmp.path());
    const QString folder = tmp.filePath(QStringLiteral("home/user/.local/share/intro-letters"));

    const auto first = ProgramFolder::prepare(folder, delivered);
    QVERIFY2(first.ok, qPrintable(first.error));
    QCOMPARE(readFile(folder + QStringLiteral("/Report/介绍信.fr3")), QByteArray("<TfrxReport/>"));
    QCOMPARE(readFile(folder + QStringLiteral("/Report/sub/b.fr3")), QByteArray("<b/>"));
    // Backup is made although the share has no Backup folder.
    QVERIFY(QFileInfo(folder + QStringLiteral("/Backup")).isDir());
    // The settings are copied byte for byte, key and password included.
    QCOMPARE(readFile(folder + QStringLiteral("/RAZConfig.ini")), readFile(delivered + QStringLiteral("/RAZConfig.ini")));
    // The user's copies are theirs to change, though the delivered ones are read-only.
    QVERIFY(QFileInfo(folder + QStringLiteral("/RAZConfig.ini")).isWritable());
    QVERIFY(QFileInfo(folder + QStringLiteral("/Report/介绍信.fr3")).isWritable());
    // Nothing of the work in progress is left behind.
    const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : left)
        QVERIFY2(!name.contains(QLatin1String(".new")), qPrintable(name));

    // The database opens with the delivered key, and the delivered password logs in.
    Database db;
    QString msg;
    // The key is the one from the delivered settings, not a default, so a database made with any
    // other key would not open.
    QVERIFY2(db.open(ProgramFolder::databasePath(folder), "Office-Key-1", &msg), qPrintable(msg));
    const QString pass = db.scalar(QStringLiteral("SELECT Pass FROM I_SysUser WHERE Name = '系统管理员'"), {}, &msg).toString();
    // Yes rather than YesLegacy: the session tests get YesLegacy for a password stored in the old
    // encoded form.
    QCOMPARE(CheckPassword(pass, QStringLiteral("246810"), AppSettings::defaultCodecKey()), PasswordMatch::Yes);
    // made lists what prepare() created on this call. The second call below must report none.
    QCOMPARE(first.made.size(), 4);

    // A second start finds the folder made and touches nothing.
    const auto second = ProgramFolder::prepare(folder, delivered);
    QVERIFY(second.ok);
    QVERIFY(second.made.isEmpty());
}

// Both rows have settings already present. The first also shows that an absent database is not
// created then.
void TestProgramFolder::finishedFolderIsLeftAlone_data() {
    QTest::addColumn<bool>("withDatabase");
    QTest::newRow("settings only: the missing database stays the user's message") << false;
    QTest::newRow("settings and database") << true;
}

void TestProgramFolder::finishedFolderIsLeftAlone() {
    QFETCH(bool, withDatabase);
    QTemporaryDir tmp;
    const QString delivered = makeDelivered(tmp.path());
    const QString folder = tmp.filePath(QStringLiteral("office"));
    // Data exists without a database in the first row, so only the settings show the folder is in
    // use.
    QDir().mkpath(folder + QStringLiteral("/Data"));
    writeFile(folder + QStringLiteral("/RAZConfig.ini"), "[System]\nBakData=1\n");
    // These bytes are not a database. The check below only needs them to be left unchanged.
    if (withDatabase)
        writeFile(ProgramFolder::databasePath(folder), "not ours to touch");

    const auto result = ProgramFolder::prepare(folder, delivered);
    QVERIFY(result.ok);
    // A folder that already has its settings counts as finished: nothing is copied or made.
    QVERIFY(result.made.isEmpty());
    QCOMPARE(readFile(folder + QStringLiteral("/RAZConfig.ini")), QByteArray("[System]\nBakData=1\n"));
    // Without a database the file is still missing afterwards, as the row's name says.
    QCOMPARE(QFileInfo::exists(ProgramFolder::databasePath(folder)), withDatabase);
    // Templates are not copied into a finished folder.
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Report")));
}

void TestProgramFolder::interruptedFirstUseIsCompleted() {
    // A first start that died after the templates and the database: the user's own template and the database
    // stay, and what was missing is added.
    QTemporaryDir tmp;
    const QString delivered = makeDelivered(tmp.path());
    const QString folder = tmp.filePath(QStringLiteral("half"));
    QDir().mkpath(folder + QStringLiteral("/Report"));
    QDir().mkpath(folder + QStringLiteral("/Data"));
    writeFile(folder + QStringLiteral("/Report/mine.fr3"), "mine");
    writeFile(ProgramFolder::databasePath(folder), "existing");

    const auto result = ProgramFolder::prepare(folder, delivered);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(readFile(ProgramFolder::databasePath(folder)), QByteArray("existing"));
    QCOMPARE(readFile(folder + QStringLiteral("/Report/mine.fr3")), QByteArray("mine"));
    // The Report folder already exists, so the delivered template is not added to it beside the
    // user's own.
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Report/介绍信.fr3")));
    // The missing settings are what prepare() adds.
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/RAZConfig.ini")));
}

void TestProgramFolder::nothingDeliveredNothingMade() {
    // A portable run and the tests: no delivered files, the folder stays as the user left it.
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("empty"));
    // An empty delivered path means nothing is made, not even the folder.
    const auto result = ProgramFolder::prepare(folder, QString());
    QVERIFY(result.ok);
    QVERIFY(result.made.isEmpty());
    QVERIFY(!QFileInfo::exists(folder));
}

void TestProgramFolder::unwritableFolderIsToldInChinese() {
    QTemporaryDir tmp;
    const QString delivered = makeDelivered(tmp.path());
    const QString locked = tmp.filePath(QStringLiteral("locked"));
    QDir().mkpath(locked);
    // Read and execute only for the owner, so a subfolder cannot be created inside it.
    QFile(locked).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    // root ignores these permission bits, so the test skips instead of failing.
    if (QFileInfo(locked).isWritable())
        QSKIP("running as a user who may write anywhere");
    const auto result = ProgramFolder::prepare(locked + QStringLiteral("/intro-letters"), delivered);
    // Write access is given back before any check, so that a failing QVERIFY, which returns at
    // once, still lets QTemporaryDir remove the folder.
    QFile(locked).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!result.ok);
    // The message must say that the program folder cannot be created.
    QVERIFY2(result.error.contains(QStringLiteral("无法创建程序文件夹")), qPrintable(result.error));
}

// '@' stands for the temporary folder in both columns and is replaced at run time. '~' is expanded
// to QDir::homePath() in the expected value only, so the setting itself keeps the tilde.
void TestProgramFolder::configuredFolder_data() {
    QTest::addColumn<QString>("home");      // as written in the setting
    QTest::addColumn<QString>("expected");  // relative to the configuration folder, or with ~ for the home
    QTest::newRow("absolute") << QStringLiteral("@/share/office") << QStringLiteral("@/share/office");
    // The setting file lies in config/intro-letters, so ../office resolves to config/office.
    QTest::newRow("relative to the setting's folder") << QStringLiteral("../office")
                                                      << QStringLiteral("@/config/office");
    QTest::newRow("home") << QStringLiteral("~/办公室/介绍信") << QStringLiteral("~/办公室/介绍信");
}

void TestProgramFolder::configuredFolder() {
    QFETCH(QString, home);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    const QString config = tmp.filePath(QStringLiteral("config"));
    QDir().mkpath(config + QStringLiteral("/intro-letters"));
    {
        // The QSettings sits in its own block, so it is destroyed and written to disk before
        // path() reads it.
        QSettings ini(config + QLatin1Char('/') + ProgramFolder::settingFileName(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Folder/Home"), QString(home).replace(QLatin1Char('@'), tmp.path()));
    }
    // Unset, because environmentComesFirst shows this variable would take precedence over the
    // setting.
    qunsetenv("INTRO_LETTERS_HOME");
    // The user's configuration folder points at a folder with no setting yet, so only the system
    // entry in XDG_CONFIG_DIRS is found.
    qputenv("XDG_CONFIG_HOME", tmp.filePath(QStringLiteral("nobody")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", config.toUtf8()); // as /etc/xdg would be
    expected.replace(QLatin1Char('@'), tmp.path());
    if (expected.startsWith(QLatin1Char('~')))
        expected = QDir::homePath() + expected.mid(1);
    // cleanPath takes out the ".." from the relative row before the comparison.
    QCOMPARE(ProgramFolder::path(), QDir::cleanPath(expected));

    // The user's own setting comes before the system's.
    const QString user = tmp.filePath(QStringLiteral("nobody"));
    QDir().mkpath(user + QStringLiteral("/intro-letters"));
    {
        QSettings ini(user + QLatin1Char('/') + ProgramFolder::settingFileName(), QSettings::IniFormat);
        // The same key, now in XDG_CONFIG_HOME. It must win over the system setting written above.
        ini.setValue(QStringLiteral("Folder/Home"), tmp.filePath(QStringLiteral("mine")));
    }
    QCOMPARE(ProgramFolder::path(), tmp.filePath(QStringLiteral("mine")));
}

void TestProgramFolder::environmentComesFirst() {
    QTemporaryDir tmp;
    const QString config = tmp.filePath(QStringLiteral("config"));
    QDir().mkpath(config + QStringLiteral("/intro-letters"));
    {
        QSettings ini(config + QLatin1Char('/') + ProgramFolder::settingFileName(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Folder/Home"), tmp.filePath(QStringLiteral("configured")));
    }
    qputenv("XDG_CONFIG_DIRS", config.toUtf8());
    // The variable wins over the setting written above.
    qputenv("INTRO_LETTERS_HOME", tmp.filePath(QStringLiteral("portable")).toUtf8());
    QCOMPARE(ProgramFolder::path(), tmp.filePath(QStringLiteral("portable")));
}

QTEST_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
