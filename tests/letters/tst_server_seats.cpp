// Two clerks on one server database, each with their own connection and letter editor: adding to one account
// set at the same time, and changing or deleting a letter another clerk holds open.
#include "support/TestEnv.h"

#include "support/FakeMainHost.h"

#include "letters/AddEditRef.h"
#include "letters/RefListWatch.h"
#include "admin/CompactCommand.h"
#include "reports/ReportRunner.h"
#include "support/PgTestServer.h"
#include "ui/BackgroundTask.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <memory>

namespace {

const QString ListSql = QStringLiteral("Select * From R_RefList where ItemID=?");

template <typename T> T* child(QObject* parent, const char* name) {
    auto* c = parent->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// One clerk's seat: a session on the shared database with the letter list of account set 1 open.
struct Seat {
    explicit Seat(TestEnv& e) : env(e) {
        env.ctx().CurrentItemID = 1;
        env.ctx().CurrentItemYear = 2010;
        list = std::make_unique<TADOClass>(env.db(), env.ctx().prompt);
        QVERIFY(list->Search(ListSql, {1}));
    }
    std::unique_ptr<TFrmAddEditRef> editor(EditMode mode) {
        return std::make_unique<TFrmAddEditRef>(env.ctx(), *list, mode);
    }
    TestEnv& env;
    std::unique_ptr<TADOClass> list;
};

// Two clerks' sessions on one fresh server database that holds account set 1 (2010).
struct TwoClerks {
    TestEnv first;
    TestEnv second{first.server()};
    bool ready() {
        return first.ok() && second.ok() &&
               first.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText) Values (1, 2010, '2010年')"));
    }
};

// A new letter is dated in its set's year, so that the editor has no date to ask about.
void nameIt(TFrmAddEditRef* e, const QString& name) {
    child<QLineEdit>(e, "TxtName")->setText(name);
    child<QLineEdit>(e, "TxtUnit")->setText(QStringLiteral("建设局"));
    auto* date = child<QDateEdit>(e, "DateRefStart");
    if (e->mode() == EditMode::Add && date->date().year() != 2010)
        date->setDate(QDate(2010, 6, 1));
}

} // namespace

class TestServerSeats : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("INTRO_LETTERS_TEST_ENGINE", "postgresql"); }
    void twoClerksAddingToOneSetGetTwoNumbers();
    void changedLetterIsRefusedAndTheEditorKeepsWhatWasTyped();
    void anotherClerksLettersReachTheListOnTheSameRow();
    void aSetDeletedElsewhereClosesWithAMessage();
    void compactionTidiesTheServerWhileOthersWork();
    void compactionByANonOwnerSaysWhatWasSkipped_data();
    void compactionByANonOwnerSaysWhatWasSkipped();
    void listsFollowAgainAfterTheServerRestarts();
    void aFormatWhoseFileIsOnAnotherSeatIsToldMissing();
};

void TestServerSeats::twoClerksAddingToOneSetGetTwoNumbers() {
    TwoClerks office;
    QVERIFY(office.ready());
    auto& [first, second] = office;
    QVERIFY(first.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName, BuildUnits) Values "
                                      "(1, '2010001', '旧工程', '旧单位')")));
    Seat a(first), b(second);
    auto ea = a.editor(EditMode::Add);
    auto eb = b.editor(EditMode::Add);
    // Both editors opened before either saved, so both offer the same number.
    QCOMPARE(child<QLineEdit>(ea.get(), "TxtNumber")->text(), QStringLiteral("2010002"));
    QCOMPARE(child<QLineEdit>(eb.get(), "TxtNumber")->text(), QStringLiteral("2010002"));
    nameIt(eb.get(), QStringLiteral("乙的工程"));
    eb->BtnOKClick();
    QCOMPARE(eb->result(), int(QDialog::Accepted));
    nameIt(ea.get(), QStringLiteral("甲的工程"));
    ea->BtnOKClick();
    QCOMPARE(ea->result(), int(QDialog::Accepted));
    QCOMPARE(first.script.unanswered, 0);
    // The second to save takes the next free number, and shows it.
    QCOMPARE(child<QLineEdit>(ea.get(), "TxtNumber")->text(), QStringLiteral("2010003"));
    QCOMPARE(first.scalar(QStringLiteral("Select RefNumber From R_RefList Where ProjectName=?"), {QStringLiteral("甲的工程")})
                 .toString(),
             QStringLiteral("2010003"));
    QCOMPARE(first.scalar(QStringLiteral("Select Count(Distinct RefNumber) From R_RefList Where ItemID=1")).toLongLong(), 3);
    QCOMPARE(a.list->Query().fieldByName(QStringLiteral("RefNumber")).asString(), QStringLiteral("2010003"));
    // The server refuses a second letter under a number a set already holds, whoever writes it.
    QString error;
    QVERIFY(!second.db().exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber) Values (1, '2010003')"), {}, &error));
}

void TestServerSeats::changedLetterIsRefusedAndTheEditorKeepsWhatWasTyped() {
    TwoClerks office;
    QVERIFY(office.ready());
    auto& [first, second] = office;
    QVERIFY(first.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName, BuildUnits) Values "
                                      "(1, '2010001', '旧工程', '旧单位')")));
    Seat a(first), b(second);
    auto ea = a.editor(EditMode::Modify);
    auto eb = b.editor(EditMode::Modify);
    nameIt(eb.get(), QStringLiteral("乙改的"));
    eb->BtnOKClick();
    QCOMPARE(eb->result(), int(QDialog::Accepted));

    nameIt(ea.get(), QStringLiteral("甲改的"));
    ea->BtnOKClick();
    QVERIFY(ea->result() != int(QDialog::Accepted));
    QVERIFY2(first.script.lastText().contains(QStringLiteral("此记录已被其他用户修改，请刷新后重试。")),
             qPrintable(first.script.lastText()));
    QCOMPARE(child<QLineEdit>(ea.get(), "TxtName")->text(), QStringLiteral("甲改的"));
    QCOMPARE(first.scalar(QStringLiteral("Select ProjectName From R_RefList Where RefNumber='2010001'")).toString(),
             QStringLiteral("乙改的"));

    // Deleted by the other clerk while the editor is still open: said to be gone, nothing written, the
    // typed text still there.
    QVERIFY(b.list->Search(ListSql, {1}));
    QVERIFY(b.list->Query().deleteCurrent());
    ea->BtnOKClick();
    QVERIFY(ea->result() != int(QDialog::Accepted));
    QVERIFY2(first.script.lastText().contains(QStringLiteral("记录已不在数据库中")), qPrintable(first.script.lastText()));
    QCOMPARE(child<QLineEdit>(ea.get(), "TxtName")->text(), QStringLiteral("甲改的"));
    QCOMPARE(first.scalar(QStringLiteral("Select Count(*) From R_RefList")).toLongLong(), 0);
}

namespace {

// Waits (briefly) for the server's notice to arrive and the watch to act on it.
bool watchActs(RefListWatch& watch) {
    for (int i = 0; i < 100; ++i) {
        if (watch.check())
            return true;
        QTest::qWait(20);
    }
    return false;
}

} // namespace

void TestServerSeats::anotherClerksLettersReachTheListOnTheSameRow() {
    TwoClerks office;
    QVERIFY(office.ready());
    auto& [first, second] = office;
    for (const char* number : {"2010001", "2010002", "2010003"})
        QVERIFY(first.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName) Values (1, ?, '工程')"),
                           {QString::fromLatin1(number)}));
    first.ctx().CurrentItemID = 1;
    FakeMainHost host(first.ctx());
    host.OpenRefList(QStringLiteral("Select * From R_RefList where ItemID=? Order By RefNumber Desc"), {1});
    RecordSet& rows = host.RefListQuery().Query();
    QCOMPARE(rows.recordCount(), 3);
    QVERIFY(rows.moveTo(1));
    QCOMPARE(rows.fieldByName(QStringLiteral("RefNumber")).asString(), QStringLiteral("2010002"));
    RefListWatch watch(first.ctx(), host);
    QVERIFY(!watch.check()); // nothing new yet

    // The other clerk adds a letter, which sorts above the clerk's row, and changes the clerk's letter.
    QVERIFY(second.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName) Values (1, '2010004', '乙的')")));
    QVERIFY(second.exec(QStringLiteral("Update R_RefList Set ProjectName='乙改的' Where RefNumber='2010002'")));
    {
        // While a dialog is open (an editor works on the list's current row) the notices wait.
        QDialog editor;
        editor.setModal(true);
        editor.show();
        QVERIFY(QApplication::activeModalWidget() == &editor);
        QTest::qWait(200);
        QVERIFY(!watch.check());
        QCOMPARE(rows.recordCount(), 3);
    }
    {
        // While long work runs (it may be reading the list on a worker) they wait as well.
        bool acted = true;
        int count = -1;
        BackgroundTask::run({}, [&](WorkControl& control) {
            control.onWindowThread([&] {
                acted = watch.check();
                count = rows.recordCount();
            });
        });
        QVERIFY(!acted);
        QCOMPARE(count, 3);
    }
    QVERIFY(watchActs(watch));
    QCOMPARE(rows.recordCount(), 4);
    QCOMPARE(rows.fieldByName(QStringLiteral("RefNumber")).asString(), QStringLiteral("2010002"));
    QCOMPARE(rows.fieldByName(QStringLiteral("ProjectName")).asString(), QStringLiteral("乙改的"));
    QCOMPARE(first.script.texts(), QStringList());
    QVERIFY(first.ctx().CurrentItemID == 1);

    // A change to another table (a staff name) leaves the list alone.
    QVERIFY(second.exec(QStringLiteral("Insert Into E_XMJL (Name) Values ('乙')")));
    QTest::qWait(200);
    QVERIFY(!watch.check());
}

void TestServerSeats::aSetDeletedElsewhereClosesWithAMessage() {
    TwoClerks office;
    QVERIFY(office.ready());
    auto& [first, second] = office;
    QVERIFY(first.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText) Values (2, 2011, '2011年')")));
    QVERIFY(first.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber) Values (1, '2010001')")));
    first.ctx().CurrentItemID = 1;
    first.ctx().CurrentItemYear = 2010;
    FakeMainHost host(first.ctx());
    host.OpenRefList(ListSql, {1});
    RefListWatch watch(first.ctx(), host);

    // Another set changing is no reason to close this one.
    QVERIFY(second.exec(QStringLiteral("Update R_Item Set YearText='2011' Where ItemID=2")));
    QTest::qWait(200);
    QVERIFY(!watch.check());
    QCOMPARE(first.ctx().CurrentItemID, 1);
    QVERIFY(!host.calls.contains(QStringLiteral("CloseRefList")));

    QVERIFY(second.exec(QStringLiteral("Delete From R_RefList Where ItemID=1")));
    QVERIFY(second.exec(QStringLiteral("Delete From R_Item Where ItemID=1")));
    // The two deletions commit apart, so their notices may come in one check or in two.
    for (int i = 0; i < 100 && first.ctx().CurrentItemID != 0; ++i) {
        watch.check();
        QTest::qWait(20);
    }
    QCOMPARE(first.ctx().CurrentItemID, 0);
    QCOMPARE(first.ctx().CurrentItemYear, 0);
    QVERIFY(host.calls.contains(QStringLiteral("CloseRefList")));
    QCOMPARE(host.commandsEnabled, 0);
    QVERIFY(host.itemStatus.isEmpty());
    QCOMPARE(host.RefListQuery().Query().recordCount(), 0);
    QCOMPARE(first.script.texts(), QStringList{QStringLiteral("当前账套已被其他用户删除，介绍信列表已关闭。")});
    // Once closed, later notices change nothing and say nothing.
    QVERIFY(second.exec(QStringLiteral("Delete From R_Item Where ItemID=2")));
    QTest::qWait(200);
    QVERIFY(!watch.check());
    QCOMPARE(first.script.texts().size(), 1);
}

void TestServerSeats::compactionTidiesTheServerWhileOthersWork() {
    TwoClerks office;
    QVERIFY(office.ready());
    auto& [first, second] = office;
    QVERIFY(first.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber) Values (1, '2010001')")));
    first.ctx().CurrentItemID = 1;
    FakeMainHost host(first.ctx());
    host.OpenRefList(ListSql, {1});
    const QStringList before = QDir(first.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    first.script.answer(Prompt::Yes);
    RunCompactCommand(first.ctx(), host);
    QCOMPARE(first.script.shown.size(), 2);
    QVERIFY2(first.script.shown.first().text.contains(QStringLiteral("其他用户可以继续工作")),
             qPrintable(first.script.shown.first().text));
    QCOMPARE(first.script.lastText(), QStringLiteral("压缩修复系统数据库成功！\n\n已整理数据库服务器“%1”上的数据表并更新统计信息。")
                                          .arg(first.db().serverName()));
    // No lock file, no copy, nothing new in the folder; both seats go on, the list as it was.
    QCOMPARE(QDir(first.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    QCOMPARE(host.RefListQuery().Query().recordCount(), 1);
    QVERIFY(second.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber) Values (1, '2010002')")));
    QCOMPARE(first.scalar(QStringLiteral("Select Count(*) From R_RefList")).toLongLong(), 2);
}

void TestServerSeats::compactionByANonOwnerSaysWhatWasSkipped_data() {
    QTest::addColumn<QStringList>("owned"); // tables handed to the clerks' role first
    QTest::newRow("owns none") << QStringList();
    QTest::newRow("owns one") << QStringList{QStringLiteral("R_RefList")};
}

void TestServerSeats::compactionByANonOwnerSaysWhatWasSkipped() {
    QFETCH(QStringList, owned);
    TestEnv owner;
    QVERIFY(owner.ok());
    QString error;
    const QString clerk = PgTestServer::clerkRole(owner.server(), true, &error);
    QVERIFY2(!clerk.isEmpty(), qPrintable(error));
    for (const QString& table : owned)
        QVERIFY2(PgTestServer::superuser(QStringLiteral("ALTER TABLE \"%1\" OWNER TO %2").arg(table, clerk), &error,
                                         owner.server()),
                 qPrintable(error));
    ServerSettings asClerk = owner.server();
    asClerk.user = clerk;
    TestEnv seat(asClerk);
    QVERIFY(seat.ok());
    FakeMainHost host(seat.ctx());
    seat.script.answer(Prompt::Yes);
    RunCompactCommand(seat.ctx(), host);
    QCOMPARE(seat.script.shown.size(), 2);
    const QString told = seat.script.lastText();
    // Never "成功" for tables the server skipped; the account and the owner are named.
    QVERIFY2(!told.contains(QStringLiteral("成功")) && told.contains(clerk) && told.contains(owner.server().user) &&
                 told.contains(QStringLiteral("所有者")),
             qPrintable(told));
    QCOMPARE(seat.script.shown.last().icon, Prompt::Warning);
    if (owned.isEmpty()) {
        QVERIFY2(told.startsWith(QStringLiteral("压缩修复没有进行")), qPrintable(told));
    } else {
        QVERIFY2(told.contains(QStringLiteral("已整理数据库服务器“%1”上的 1 张数据表").arg(seat.db().serverName())),
                 qPrintable(told));
        QVERIFY2(!told.contains(QStringLiteral("R_RefList")) && told.contains(QStringLiteral("R_Item")), qPrintable(told));
    }
}

namespace {

// Waits (up to 15 s) until the list shows count rows, looking for notices as the window's timer would.
bool listReaches(RefListWatch& watch, RecordSet& rows, int count) {
    for (int i = 0; i < 150 && rows.recordCount() != count; ++i) {
        watch.check();
        if (rows.recordCount() != count)
            QTest::qWait(100);
    }
    return rows.recordCount() == count;
}

} // namespace

void TestServerSeats::listsFollowAgainAfterTheServerRestarts() {
    TwoClerks office;
    QVERIFY(office.ready());
    auto& [first, second] = office;
    for (const char* number : {"2010001", "2010002"})
        QVERIFY(first.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName, BuildUnits) Values (1, ?, '工程', '单位')"),
                           {QString::fromLatin1(number)}));
    // The first clerk sits idle with the list open; the second works with the list open too.
    first.ctx().CurrentItemID = 1;
    second.ctx().CurrentItemID = 1;
    second.ctx().CurrentItemYear = 2010;
    FakeMainHost idleHost(first.ctx()), busyHost(second.ctx());
    idleHost.OpenRefList(ListSql, {1});
    busyHost.OpenRefList(ListSql, {1});
    RefListWatch idle(first.ctx(), idleHost), busy(second.ctx(), busyHost);
    // The second clerk has heard of the first one's letters; both lists are up to date from here.
    QTest::qWait(200);
    idle.check();
    busy.check();
    QCOMPARE(idleHost.RefListQuery().Query().recordCount(), 2);
    QCOMPARE(busyHost.RefListQuery().Query().recordCount(), 2);

    // The busy clerk saves while the server is away: refused, and said so.
    {
        auto editor = std::make_unique<TFrmAddEditRef>(second.ctx(), busyHost.RefListQuery(), EditMode::Add);
        QVERIFY(PgTestServer::control(QStringLiteral("kill")));
        nameIt(editor.get(), QStringLiteral("断线时录入"));
        editor->BtnOKClick();
        QVERIFY(editor->result() != int(QDialog::Accepted));
        QVERIFY(!second.script.texts().isEmpty());
    }
    QVERIFY(PgTestServer::control(QStringLiteral("restart")));
    // The busy clerk's list is whole again without F5.
    QVERIFY2(listReaches(busy, busyHost.RefListQuery().Query(), 2),
             qPrintable(QStringLiteral("the list shows %1 letters").arg(busyHost.RefListQuery().Query().recordCount())));
    // A letter saved once the server is back reaches the clerk who sat idle through the restart.
    QString error;
    QVERIFY2(second.db().exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName) Values (1, '2010003', '恢复后')"),
                              {}, &error),
             qPrintable(error));
    QVERIFY2(listReaches(idle, idleHost.RefListQuery().Query(), 3),
             qPrintable(QStringLiteral("the idle list shows %1 letters").arg(idleHost.RefListQuery().Query().recordCount())));
    // And from then on notices come as before.
    QVERIFY(second.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName) Values (1, '2010004', '又一张')")));
    QVERIFY(listReaches(idle, idleHost.RefListQuery().Query(), 4));
}

void TestServerSeats::aFormatWhoseFileIsOnAnotherSeatIsToldMissing() {
    TwoClerks office;
    QVERIFY(office.ready());
    auto& [first, second] = office;
    QVERIFY(first.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName) Values (1, '2010001', '工程')")));
    // Made on the second seat: the register row is shared, the file stays in that seat's Report folder.
    QVERIFY(second.exec(QStringLiteral("Insert Into R_Report (ID, ReportName, ReportPath) Values (30, '乙的格式', 'Report/乙的格式.fr3')")));
    {
        QFile f(QDir(second.folder()).filePath(QStringLiteral("Report/乙的格式.fr3")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<TfrxReport Version=\"4.7\"/>");
    }
    first.ctx().CurrentItemID = 1;
    first.ctx().CurrentItemYear = 2010;
    FakeMainHost host(first.ctx());
    host.OpenRefList(ListSql, {1});
    ReportRunner runner(first.ctx(), host.RefListQuery());
    int previews = 0;
    runner.setPreviewHandler([&](reports::engine::ReportEngine&) { ++previews; });
    QVERIFY(!runner.run(ReportRunner::Register::Letters, 30, ReportRunner::Mode::Preview, nullptr));
    QCOMPARE(previews, 0);
    QCOMPARE(first.script.shown.size(), 1);
    const QString told = first.script.lastText();
    QVERIFY2(told.contains(QStringLiteral("乙的格式")) && told.contains(QStringLiteral("不在这台电脑上")) &&
                 told.contains(QDir::toNativeSeparators(QDir(first.folder()).filePath(QStringLiteral("Report/乙的格式.fr3")))),
             qPrintable(told));
}

QTEST_MAIN(TestServerSeats)
#include "tst_server_seats.moc"
