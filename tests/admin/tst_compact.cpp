// Compaction and repair: a smaller file with every row kept, the letter list shown again, nothing replaced and
// nothing left behind when the folder or the disk refuses, and a damaged database rescued only with consent.
#include "support/FakeMainHost.h"
#include "support/DatabaseFiles.h"
#include "support/TestEnv.h"

#include "admin/CompactCommand.h"
#include "admin/DatabaseBackup.h"
#include "core/DbMessages.h"
#include "db/PageSalvage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// The key every database open in these tests uses; it is passed to the salvage, backup inspection
// and compaction routines too, and a reopen with it after compaction shows the key survived.
const QByteArray Key = AppSettings::defaultDatabaseKey();

// Names of the files and subfolders directly in the folder, sorted by name and without "." and
// "..". Comparing this against a one-name list is how the tests prove no temporary or half-written
// file was left behind.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Two account sets of letters with long texts, in one transaction.
void fill(TestEnv& env, int letters) {
    QString error;
    QVERIFY(env.db().begin(&error));
    // Two account sets, ItemID 1 and 2, which the letters below alternate between.
    env.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText) Values (1, 2010, '2010年'), (2, 2011, '2011年')"));
    // Letter i goes to set 1 + i % 2, so even numbers land in set 1 and odd ones in set 2. Its
    // RefNumber is zero-padded to six digits (i = 7 gives "000007"). Its Memo is 400 copies of one
    // character, cycling through 500 code points.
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
    // Assumes 1024-byte pages. More than 40 are required so that the middle run of three pages
    // lies well inside the file.
    const qint64 pages = f.size() / 1024;
    QVERIFY(pages > 40);
    // With 100 pages, pages 50, 51 and 52 each get 200 bytes overwritten starting 100 bytes into
    // the page, leaving the page starts untouched.
    for (qint64 page = pages / 2; page < pages / 2 + 3; ++page) {
        f.seek(page * 1024 + 100);
        f.write(QByteArray(200, '\x5A'));
    }
}

// The question every compaction starts with: nothing has happened yet, and it says what a repair may cost.
bool isStartQuestion(const PromptScript::Shown& shown) {
    // Requires exactly the Yes and No buttons and both phrases in the text, so a prompt with other
    // buttons or without the warning about loss does not count.
    return shown.icon == Prompt::Question && shown.buttons == Prompt::Buttons(Prompt::Yes | Prompt::No) &&
           shown.text.contains(QStringLiteral("是否开始压缩修复")) && shown.text.contains(QStringLiteral("丢失"));
}

// Letters whose every value follows from their number x (= rowid): about 650 bytes each, so one to a page, and
// every tenth 2,400 bytes long, running over into overflow pages. One transaction, made by the engine.
void fillNumbered(TestEnv& env, int letters) {
    QString error;
    QVERIFY(env.db().begin(&error));
    // Only set 1 exists here, so every letter has ItemID 1, as kIntactLetter expects.
    QVERIFY(env.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText) Values (1, 2010, '2010年')")));
    // The recursive CTE yields x = 1..letters in a single statement. hex(zeroblob(100)) is 200 '0'
    // characters, each replaced by a three-byte character, giving about 600 bytes plus the number.
    // For x = 30, 400 zero bytes become 800 characters, and ZBCost is NULL because 30 % 3 == 0.
    QVERIFY(env.exec(QStringLiteral(
                         "INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, Memo, SignUpCost, ZBCost) "
                         "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                         "SELECT 1, printf('%06d', x), '工程' || x, "
                         "replace(hex(zeroblob(CASE WHEN x % 10 = 0 THEN 400 ELSE 100 END)), '0', '介') || x, "
                         "x * 1.5, CASE WHEN x % 3 = 0 THEN NULL ELSE x * 1000 END FROM n"),
                     {letters}));
    QVERIFY(env.db().commit(&error));
}

// Letters that are there exactly as written, and how many there are.
const char kIntactLetter[] =
    "rowid = CAST(RefNumber AS INTEGER) AND ItemID = 1 AND ProjectName = '工程' || rowid AND "
    "Memo = replace(hex(zeroblob(CASE WHEN rowid % 10 = 0 THEN 400 ELSE 100 END)), '0', '介') || rowid AND "
    "SignUpCost = rowid * 1.5 AND ZBCost IS (CASE WHEN rowid % 3 = 0 THEN NULL ELSE rowid * 1000 END)";

// XOR with 0x10 changes exactly one bit of the byte at offset at, so the file keeps its size and
// differs from the original in one place.
void flipByte(const QString& path, qint64 at) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(at));
    char c = 0;
    QVERIFY(f.getChar(&c));
    QVERIFY(f.seek(at));
    QVERIFY(f.putChar(char(c ^ 0x10)));
}

// Three kinds of spoiling used by spoil: a byte in the table's root page, a byte in one interior
// page, or 64 KB of zeros.
enum class Damage { Root, Interior, Zeroed64K };

// Spoils the letters' table as the case says; returns the letters the damage may cost at most.
int spoil(TestEnv& env, Damage damage) {
    const QString path = env.databasePath();
    // The root page number is read while the database is still open. The file is then closed so
    // the byte edits below go straight to the file.
    const quint32 root = env.scalar(QStringLiteral("Select rootpage From sqlite_master Where name = 'R_RefList'")).toUInt();
    env.db().close();
    const int page = 1024;
    switch (damage) {
    case Damage::Root:
        // Page numbers start at 1, so page p begins at (p - 1) * 1024. Returning 0 makes the
        // caller demand that every letter comes back.
        flipByte(path, qint64(root - 1) * page + 300);
        return 0;
    case Damage::Interior: {
        // Every interior page of a table but the schema's and the letters' root is one of the letters' tree.
        QHash<quint32, int> types;
        QString error;
        // QVERIFY returns from the enclosing function with no value, which an int function cannot
        // do. Each check is therefore wrapped in a lambda: a failure is recorded and the lambda
        // returns, while spoil carries on. The caller then tests QTest::currentTestFailed().
        [&] { QVERIFY2(PageSalvage::pageTypes(path, Key, &types, &error), qPrintable(error)); }();
        QList<quint32> interior;
        for (auto it = types.cbegin(); it != types.cend(); ++it)
            if (it.value() == 5 && it.key() != 1 && it.key() != root)
                interior << it.key();
        // Sorting makes the chosen page, the middle one of the list, the same from run to run,
        // since QHash iteration order is not fixed.
        std::sort(interior.begin(), interior.end());
        [&] { QVERIFY(interior.size() > 5); }();
        // Needed because the failed check above does not stop execution, and indexing an empty
        // list would crash.
        if (interior.isEmpty())
            return 0;
        flipByte(path, qint64(interior[interior.size() / 2] - 1) * page + 200);
        return 0;
    }
    case Damage::Zeroed64K: {
        QFile f(path);
        [&] { QVERIFY(f.open(QIODevice::ReadWrite)); }();
        // Rounds half the file size down to a page boundary: 2,600,000 bytes gives 1,300,000, then
        // 1269 pages, so offset 1,299,456. The zeros cover 64 whole pages.
        const qint64 at = f.size() / 2 / page * page;
        f.seek(at);
        f.write(QByteArray(64 * 1024, '\0'));
        return 64; // a letter of 650 bytes or more never shares a page with another
    }
    }
    return 0;
}

} // namespace

class TestCompact : public QObject {
    Q_OBJECT

private slots:
    // Closes any modal dialog a test left open, one at a time until none is active, so the next
    // test does not start under it.
    void cleanup();
    void compactionShrinksAndKeepsRows_data();
    void compactionShrinksAndKeepsRows();
    void fullDiskLeavesDatabase();
    void readOnlyFolderLeavesDatabase();
    void damagedDatabase_data();
    void damagedDatabase();
    void bareRoutineRefusesDamage();
    void repairKeepsLettersOfReadablePages_data();
    void repairKeepsLettersOfReadablePages();
    void commandLineRepairNeedsConsentToLoss();
    void compactionAsksFirst();
    void damagedListTellsTheClerk();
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
    // Half of the 2000 letters are in set 2. Deleting the odd numbers then removes all of set 2,
    // freeing about half the pages that compaction must give back.
    fill(env, 2000);
    env.exec(QStringLiteral("Delete From R_RefList Where CAST(RefNumber AS INTEGER) % 2 = 1"));
    // A dump taken before compaction. The dump after must match it exactly, so no row may be lost,
    // added or changed.
    const QString before = dump(env.db());
    const qint64 sizeBefore = QFileInfo(env.databasePath()).size();

    FakeMainHost host(env.ctx());
    const QString sql = QStringLiteral("Select * From R_RefList where ItemID=?");
    if (setOpen) {
        env.ctx().CurrentItemID = 1;
        host.OpenRefList(sql, {1});
        // "000100" is even and so lies in set 1. Positioning on it proves the list is open and
        // holds that letter before compaction.
        QVERIFY(host.RefListQuery().Query().locate(QStringLiteral("RefNumber"), QStringLiteral("000100")));
    }
    // Clears the calls made while setting up, so only what the compaction command asks of the host
    // is checked.
    host.calls.clear();
    // One queued answer, Yes, for the start question. The success message is the second and last
    // prompt.
    env.script.answer(Prompt::Yes);
    RunCompactCommand(env.ctx(), host);

    QCOMPARE(env.script.shown.size(), 2);
    QVERIFY(isStartQuestion(env.script.shown.first()));
    QCOMPARE(env.script.lastText(), QStringLiteral("压缩修复系统数据库成功！"));
    QCOMPARE(env.script.shown.last().icon, Prompt::Information);
    QCOMPARE(env.script.shown.last().title, QStringLiteral("提示"));
    const qint64 sizeAfter = QFileInfo(env.databasePath()).size();
    // With half the rows gone, the file must shrink below two thirds of its size. For example,
    // 3,000,000 bytes must end below 2,000,000.
    QVERIFY2(sizeAfter < sizeBefore * 2 / 3, qPrintable(QStringLiteral("%1 -> %2").arg(sizeBefore).arg(sizeAfter)));
    QVERIFY(env.db().isOpen());
    QCOMPARE(dump(env.db()), before);
    // Only the database file remains in Data, with no temporary copy beside it.
    QCOMPARE(entries(env.folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
    if (setOpen) {
        // With a set open, the command reopens the list exactly once, with the same statement and
        // parameter. Without one, it calls the host not at all.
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
    // On other platforms the test is skipped at run time. The code below still compiles but does
    // not run.
    QSKIP("needs a file-size limit");
#endif
    TestEnv env;
    QVERIFY(env.ok());
    fill(env, 600);
    const QByteArray bytes = readFile(env.databasePath());
    FakeMainHost host(env.ctx());
    {
        // A third of the original size, so a complete compacted copy of this database cannot be
        // written.
        FileSizeLimit full(bytes.size() / 3);
        env.script.answer(Prompt::Yes);
        RunCompactCommand(env.ctx(), host);
    }
    QCOMPARE(env.script.shown.size(), 2);
    QVERIFY2(env.script.lastText().startsWith(QStringLiteral("压缩修复系统数据库失败！")), qPrintable(env.script.lastText()));
    QCOMPARE(env.script.shown.last().icon, Prompt::Critical);
    // The original file must be byte for byte as it was, and no partial output may remain in Data.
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
    // Owner, group and others keep read and search rights on Data, but nobody has write rights.
    // New files cannot be created there, while the existing database file can still be opened.
    QVERIFY(QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // The effective user ID is 0 for root, whose writes ignore these permissions, so refusal
    // cannot be shown in-process.
    const bool root = ::geteuid() == 0;
    if (!root) {
        FakeMainHost host(env.ctx());
        env.script.answer(Prompt::Yes);
        RunCompactCommand(env.ctx(), host);
        QCOMPARE(env.script.shown.size(), 2);
        QVERIFY(env.script.lastText().startsWith(QStringLiteral("压缩修复系统数据库失败！")));
        QCOMPARE(env.script.shown.last().icon, Prompt::Critical);
        QVERIFY(env.db().isOpen());
    } else {
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("running as root without setpriv: no way to be refused a write");
        // Closed so the child process is the only one using the file.
        env.db().close();
        // The unprivileged user must reach the program folder and read and write the database file itself.
        QFile::setPermissions(env.folder(), QFile::permissions(env.folder()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
        QFile::setPermissions(env.databasePath(), QFile::permissions(env.databasePath()) | QFileDevice::ReadOther |
                                                      QFileDevice::WriteOther);
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("INTRO_LETTERS_HOME"), env.folder());
        // The offscreen platform lets the child run its Qt code without a display.
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/tmp"));
        p.setProcessEnvironment(e);
        // setpriv runs the command-line program under another real and effective user and group
        // with no supplementary groups, so it does not inherit root's rights.
        p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                            QStringLiteral("--clear-groups"), QStringLiteral(CLI_PATH),
                                            QStringLiteral("compact")});
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // If the program itself cannot be executed by that user, the refusal being tested never
        // happens, so the test is skipped rather than failed.
        if (err.contains(QStringLiteral("Permission denied")) && err.contains(QStringLiteral(CLI_PATH)))
            QSKIP("the unprivileged user cannot reach the program");
        // A non-zero exit code, the compaction failure phrase on standard error, and some
        // non-blank output are all required.
        QVERIFY2(p.exitCode() != 0, qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("压缩失败")), qPrintable(err));
        QVERIFY2(!err.trimmed().isEmpty(), "one line on standard error");
    }
    // Gives the owner write rights back on both branches before the final checks.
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
    // Two answers are queued: Yes for the start question, then the operator's choice for the
    // damage question.
    env.script.answer(Prompt::Yes);
    env.script.answer(agree ? Prompt::Yes : Prompt::No);
    RunCompactCommand(env.ctx(), host);

    // Three prompts in order: the start question, the damage question, and the result.
    QCOMPARE(env.script.shown.size(), 3);
    QVERIFY(isStartQuestion(env.script.shown.first()));
    const PromptScript::Shown& question = env.script.shown[1];
    QVERIFY2(question.text.contains(QStringLiteral("损坏")), qPrintable(question.text));
    QCOMPARE(question.buttons, Prompt::Buttons(Prompt::Yes | Prompt::No));
    // No is the default, so pressing Enter does not agree to a repair that may lose data.
    QCOMPARE(question.defaultButton, Prompt::No);
    // The engine's own report is behind the details, never in the message.
    QVERIFY(!question.details.isEmpty());
    // The first line of the engine's report, taken from the details, must not appear in the
    // message text itself.
    QVERIFY2(!question.text.contains(question.details.section(QLatin1Char('\n'), 0, 0)), qPrintable(question.text));
    QCOMPARE(entries(env.folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
    if (!agree) {
        QVERIFY(env.script.lastText().startsWith(QStringLiteral("压缩修复系统数据库失败！")));
        QCOMPARE(readFile(env.databasePath()), damaged);
        // On refusal, nothing is copied aside and the damaged file stays exactly as it was.
        QVERIFY(entries(env.folder() + QStringLiteral("/Backup")).isEmpty());
        return;
    }
    QCOMPARE(env.script.lastText(), QStringLiteral("压缩修复系统数据库成功！"));
    const QStringList kept = entries(env.folder() + QStringLiteral("/Backup"));
    QCOMPARE(kept.size(), 1);
    // On agreement, exactly one backup exists. Its name starts with the damaged-database prefix
    // and its bytes equal the damaged file's.
    QVERIFY(kept.first().startsWith(QStringLiteral("损坏的数据库")));
    QCOMPARE(readFile(env.folder() + QStringLiteral("/Backup/") + kept.first()), damaged);
    // The rescued file is whole, opens with the key, and holds what could be read.
    OnlineBackup::Inspection found;
    QString error;
    // The inspection must report the rescued file as intact when opened with the same key.
    QVERIFY(OnlineBackup::inspect(env.databasePath(), Key, true, &found, &error));
    QVERIFY(found.intact);
    QVERIFY(env.db().isOpen());
    // Three spoiled pages cost at most the letters they held: a letter of 1,200 bytes keeps under 300 of them
    // on its leaf page (the rest in overflow pages), so three to a page.
    const int letters = env.scalar(QStringLiteral("Select Count(*) From R_RefList")).toInt();
    // Three pages at three letters each allows at most 9 to go missing, so 791 to 800 letters must
    // remain, with no RefNumber twice.
    QVERIFY2(letters >= 800 - 3 * 3 && letters <= 800, qPrintable(QString::number(letters)));
    QCOMPARE(env.scalar(QStringLiteral("Select Count(Distinct RefNumber) From R_RefList")).toInt(), letters);
    QCOMPARE(env.scalar(QStringLiteral("Select Count(*) From I_SysUser")).toInt(), 1);
    QCOMPARE(env.scalar(QStringLiteral("Select Count(*) From E_XMJL")).toInt(), 2);
    QCOMPARE(env.scalar(QStringLiteral("Select Version From SchemaVersion")).toInt(), 1);
}

void TestCompact::bareRoutineRefusesDamage() {
    TestEnv env;
    QVERIFY(env.ok());
    fill(env, 800);
    env.db().close();
    // Compacting the healthy file must succeed first. This shows that the later failures come from
    // the damage, and then from the wrong key.
    QVERIFY(CompactAccess(env.databasePath(), Key));
    damage(env.databasePath());
    const QByteArray damaged = readFile(env.databasePath());
    // The bare routine must refuse without asking, leaving the damaged file byte-identical and no
    // extra file in Data.
    QVERIFY(!CompactAccess(env.databasePath(), Key));
    QCOMPARE(readFile(env.databasePath()), damaged);
    QCOMPARE(entries(env.folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});
    QVERIFY(!CompactAccess(env.databasePath(), "wrong key"));
}

void TestCompact::repairKeepsLettersOfReadablePages_data() {
    QTest::addColumn<int>("damage");
    QTest::newRow("root page of the letters, one byte flipped") << int(Damage::Root);
    QTest::newRow("an interior page of the letters, one byte flipped") << int(Damage::Interior);
    QTest::newRow("64 KB of zeros in the middle of the file") << int(Damage::Zeroed64K);
}

void TestCompact::repairKeepsLettersOfReadablePages() {
    QFETCH(int, damage);
    const int n = 2500;
    TestEnv env;
    QVERIFY(env.ok());
    fillNumbered(env, n);
    // Before spoiling, all 2500 letters must match their numbered values, so any later mismatch
    // comes from the repair.
    QCOMPARE(env.scalar(QStringLiteral("Select Count(*) From R_RefList Where ") + QString::fromUtf8(kIntactLetter)).toInt(), n);
    const int mayLose = spoil(env, Damage(damage));
    // spoil's checks run inside lambdas. A failure there only shows up here.
    if (QTest::currentTestFailed())
        return;
    const QByteArray damaged = readFile(env.databasePath());

    FakeMainHost host(env.ctx());
    env.script.answer(Prompt::Yes);
    // Yes to the start question and, if shown, Yes to the list of losses.
    env.script.answer(Prompt::Yes);
    RunCompactCommand(env.ctx(), host);
    QVERIFY(isStartQuestion(env.script.shown[0]));
    QCOMPARE(env.script.lastText(), QStringLiteral("压缩修复系统数据库成功！"));

    const int letters = env.scalar(QStringLiteral("Select Count(*) From R_RefList")).toInt();
    const int whole = env.scalar(QStringLiteral("Select Count(*) From R_RefList Where ") + QString::fromUtf8(kIntactLetter)).toInt();
    // Whatever the count, each surviving letter must equal what was written under its own number.
    // A moved, altered or duplicated row would fail this equality.
    QCOMPARE(whole, letters); // every letter kept is the letter written, under its own number, none twice
    QVERIFY2(letters >= n - mayLose && letters <= n, qPrintable(QStringLiteral("%1 of %2").arg(letters).arg(n)));
    // spoil returns 0 for the two single-byte cases. There every letter must come back, and the
    // list question is not shown.
    if (mayLose == 0) {
        // Every letter came back, as the letters' index counts them: nothing to agree to.
        QCOMPARE(letters, n);
        QCOMPARE(env.script.shown.size(), 2);
    } else {
        // Fewer letters, or too much damage to count them: the clerk sees the list and agrees first.
        QCOMPARE(env.script.shown.size(), 3);
        const PromptScript::Shown& list = env.script.shown[1];
        // When the original count can be read, the list states the old count, the new count and
        // the difference. Otherwise it states only the new count. Either form is accepted.
        QVERIFY2(list.text.contains(QStringLiteral("介绍信（R_RefList）：原有 %1 条，修复后 %2 条，缺少 %3 条")
                                        .arg(n)
                                        .arg(letters)
                                        .arg(n - letters)) ||
                     list.text.contains(QStringLiteral("介绍信（R_RefList）：原有记录数无法统计，修复后 %1 条").arg(letters)),
                 qPrintable(list.text));
        // The account-set table is untouched and reported as one row before and after.
        QVERIFY2(list.text.contains(QStringLiteral("账套（R_Item）：原有 1 条，修复后 1 条")), qPrintable(list.text));
        QCOMPARE(list.defaultButton, Prompt::No);
    }
    QCOMPARE(env.scalar(QStringLiteral("Select Count(*) From I_SysUser")).toInt(), 1);
    OnlineBackup::Inspection found;
    QString error;
    QVERIFY(OnlineBackup::inspect(env.databasePath(), Key, true, &found, &error));
    QVERIFY(found.intact);
    const QStringList kept = entries(env.folder() + QStringLiteral("/Backup"));
    QCOMPARE(kept.size(), 1);
    // The one backup holds the file exactly as it was before the repair.
    QCOMPARE(readFile(env.folder() + QStringLiteral("/Backup/") + kept.first()), damaged);
}

void TestCompact::commandLineRepairNeedsConsentToLoss() {
    TestEnv env;
    QVERIFY(env.ok());
    fillNumbered(env, 1000);
    // Up to 64 letters may be lost. spoil also closes the database, which the child process then
    // uses alone.
    spoil(env, Damage::Zeroed64K);
    const QByteArray damaged = readFile(env.databasePath());
    // Runs the command-line program against this test's folder. It returns -1 on timeout or
    // abnormal exit, in which case err is left as it was.
    auto run = [&](const QStringList& args, QString* err) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("INTRO_LETTERS_HOME"), env.folder());
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(CLI_PATH), args);
        if (!p.waitForFinished(120000))
            return -1;
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QString err;
    // Without --accept-loss, a repair that loses letters stops with exit code 1. It names the
    // letters' table and the flag, leaving the file unchanged and no backup behind.
    QCOMPARE(run({QStringLiteral("compact"), QStringLiteral("--repair")}, &err), 1);
    QVERIFY2(err.contains(QStringLiteral("介绍信（R_RefList）：")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("--accept-loss")), qPrintable(err));
    QCOMPARE(readFile(env.databasePath()), damaged);
    QVERIFY(entries(env.folder() + QStringLiteral("/Backup")).isEmpty());
    QCOMPARE(entries(env.folder() + QStringLiteral("/Data")), QStringList{QStringLiteral("Data.mdb")});

    QCOMPARE(run({QStringLiteral("compact"), QStringLiteral("--repair"), QStringLiteral("--accept-loss")}, &err), 0);
    QString error;
    QVERIFY2(env.db().open(env.databasePath(), Key, &error), qPrintable(error));
    const int letters = env.scalar(QStringLiteral("Select Count(*) From R_RefList")).toInt();
    // With consent, at least 936 and fewer than 1000 letters remain. Every one of them must match
    // its number exactly.
    QVERIFY2(letters >= 1000 - 64 && letters < 1000, qPrintable(QString::number(letters)));
    QCOMPARE(env.scalar(QStringLiteral("Select Count(*) From R_RefList Where ") + QString::fromUtf8(kIntactLetter)).toInt(), letters);
    QCOMPARE(entries(env.folder() + QStringLiteral("/Backup")).size(), 1);
}

void TestCompact::compactionAsksFirst() {
    TestEnv env;
    QVERIFY(env.ok());
    fill(env, 300);
    env.ctx().CurrentItemID = 1;
    FakeMainHost host(env.ctx());
    host.OpenRefList(QStringLiteral("Select * From R_RefList where ItemID=?"), {1});
    host.calls.clear();
    const QByteArray bytes = readFile(env.databasePath());
    // No to the start question: it is the only prompt, and the queued answer is used up.
    env.script.answer(Prompt::No);
    RunCompactCommand(env.ctx(), host);
    QCOMPARE(env.script.shown.size(), 1);
    QVERIFY(isStartQuestion(env.script.shown.first()));
    QCOMPARE(env.script.unanswered, 0);
    QVERIFY(env.db().isOpen());
    QVERIFY(host.calls.isEmpty());
    // fill(300) puts 150 even-numbered letters in set 1. The open list still shows them, nothing
    // was reopened, and the file bytes are unchanged.
    QCOMPARE(host.RefListQuery().Query().recordCount(), 150);
    QCOMPARE(readFile(env.databasePath()), bytes);
}

// A letter list that meets a damaged file names the file and what mends it, not a failed statement.
void TestCompact::damagedListTellsTheClerk() {
    TestEnv env;
    QVERIFY(env.ok());
    fillNumbered(env, 1500);
    // The root page is spoiled and the database closed. Opening it again still succeeds, and the
    // damage only shows when the table is read.
    spoil(env, Damage::Root);
    QString error;
    QVERIFY2(env.db().open(env.databasePath(), Key, &error), qPrintable(error));
    FakeMainHost host(env.ctx());
    host.OpenRefList(QStringLiteral("Select * From R_RefList where ItemID=?"), {1});
    QCOMPARE(env.script.shown.size(), 1);
    const QString text = env.script.lastText();
    // The one prompt is exactly the damaged-file message for this path, with the native separators
    // of the platform. It is not an error from the failed statement.
    QCOMPARE(text, DbMessages::damagedFile(env.databasePath()));
    QVERIFY(text.startsWith(QStringLiteral("数据库文件已损坏（")));
    QVERIFY(text.contains(QDir::toNativeSeparators(env.databasePath())));
    QVERIFY(text.endsWith(QStringLiteral("……请使用“压缩修复”修复。")));
}

QTEST_MAIN(TestCompact)
#include "tst_compact.moc"
