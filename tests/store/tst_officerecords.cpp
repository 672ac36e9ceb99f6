// The office's other records without a window: account sets (one per company and year; deleted with their
// letters in one transaction), the staff lists, the client agents and the company. Runs on both engines.
#include "support/TestEnv.h"

#include "core/StaffRoles.h"
#include "db/RecordSet.h"
#include "store/AccountSets.h"
#include "store/ClientAgents.h"
#include "store/Company.h"
#include "store/StaffLists.h"

#include <QTest>

namespace {

// Reads the one value a Select Count(*) returns as a qint64, the type every count check below
// compares against.
qint64 count(TestEnv& env, const QString& sql) {
    return env.scalar(sql).toLongLong();
}

// Sets 1 (甲公司 2010, two letters) and 2 (甲公司 2011, one letter).
void addSets(TestEnv& env) {
    // The ItemIDs are given outright so later checks can name sets 1 and 2 by number, as the
    // letter counts of ItemID=1 and ItemID=2 do.
    env.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText, CorpName) Values "
                            "(1, 2010, '2010年', '甲公司'), (2, 2011, '2011年', '甲公司')"));
    // Set 1 gets two letters and set 2 gets one, so deleting set 1 must leave exactly one letter
    // behind.
    env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName, BuildUnits) Values "
                            "(1, '2010001', '一', '甲'), (1, '2010002', '二', '乙'), (2, '2011001', '三', '丙')"));
}

} // namespace

// Each slot builds its own TestEnv, so no test sees rows that another left behind; each _data slot
// feeds rows to the slot of the same name.
class TestOfficeRecords : public QObject {
    Q_OBJECT

private slots:
    void accountSetRules_data();
    void accountSetRules();
    void accountSetDeleteTakesItsLetters();
    void accountSetDeleteFailingMidwayKeepsAll_data();
    void accountSetDeleteFailingMidwayKeepsAll();
    void staffNames_data();
    void staffNames();
    void staffRemove();
    void agents();
    void company_data();
    void company();
};

// Field holds the column the refusal names and is empty when the save must succeed. Against the
// two sets, adding 2010 甲公司 collides with set 1. " 甲公司 " for 2011 is trimmed and collides with set
// 2. Modify changes set 1 (2010), so 2010 keeps its own year and 2011 takes set 2's year.
void TestOfficeRecords::accountSetRules_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("corp");
    QTest::addColumn<QString>("field");
    QTest::newRow("new year") << int(EditMode::Add) << 2012 << "甲公司" << "";
    QTest::newRow("same year, other company") << int(EditMode::Add) << 2010 << "乙公司" << "";
    QTest::newRow("second set of a year") << int(EditMode::Add) << 2010 << "甲公司" << "Year";
    QTest::newRow("blanks do not make another company") << int(EditMode::Add) << 2011 << " 甲公司 " << "Year";
    QTest::newRow("no company") << int(EditMode::Add) << 2012 << "  " << "CorpName";
    QTest::newRow("a set keeps its own year") << int(EditMode::Modify) << 2010 << "甲公司" << "";
    QTest::newRow("modified into another set's year") << int(EditMode::Modify) << 2011 << "甲公司" << "Year";
}

void TestOfficeRecords::accountSetRules() {
    QFETCH(int, mode);
    QFETCH(int, year);
    QFETCH(QString, corp);
    QFETCH(QString, field);
    TestEnv env;
    QVERIFY(env.ok());
    addSets(env);
    RecordSet items(env.db());
    QVERIFY(items.open(QStringLiteral("Select * From R_Item Order By ItemID"), {}, nullptr));
    QVERIFY(items.first());
    // The record set stands on set 1, which is the row a Modify rewrites; EditMode travels through
    // the data table as an int and is cast back here.
    const StoreResult r = AccountSets(env.db()).save(items, EditMode(mode), year, corp);
    QCOMPARE(r.ok(), field.isEmpty());
    QCOMPARE(r.field(), field);
    // Only a successful Add makes a third set; every refusal and every Modify leaves two.
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From R_Item")), mode == int(EditMode::Add) && r ? 3 : 2);
    if (r) {
        // A saved set is found by its year and company, and its YearText is built from the year,
        // e.g. 2012 gives 2012年.
        QCOMPARE(env.scalar(QStringLiteral("Select YearText From R_Item Where Year=? And CorpName=?"), {year, corp})
                     .toString(),
                 QStringLiteral("%1年").arg(year));
    } else {
        QVERIFY(!r.reason().isEmpty());
        // A refusal leaves the record set browsing, with no insert or edit left open.
        QCOMPARE(items.state(), RecordSet::State::Browse);
    }
}

void TestOfficeRecords::accountSetDeleteTakesItsLetters() {
    TestEnv env;
    QVERIFY(env.ok());
    addSets(env);
    AccountSets sets(env.db());
    // Starts at -1 so that a letterCount which wrote nothing cannot pass the compare with 2.
    qint64 letters = -1;
    QVERIFY(sets.letterCount(1, &letters));
    QCOMPARE(letters, 2);
    QCOMPARE(AccountSets::deleteQuestion(QStringLiteral("甲公司"), letters),
             QStringLiteral("你真的要删除:\"甲公司\"介绍信帐套的所有资料吗？\r\r此帐套共有介绍信 2 份，将一并删除。\r"
                            "删除后将不能恢复此信息。"));
    QVERIFY(AccountSets::deleteQuestion(QStringLiteral("乙"), 0).contains(QStringLiteral("此帐套中没有介绍信。")));
    RecordSet items(env.db());
    QVERIFY(items.open(QStringLiteral("Select * From R_Item Order By ItemID"), {}, nullptr));
    QVERIFY(items.first());
    // Starts true so the check after remove shows that remove wrote false.
    bool stale = true;
    QVERIFY(sets.remove(items, &stale));
    QVERIFY(!stale);
    // Only set 1's letters go. Set 2 keeps its one letter, and the open record set drops the
    // deleted row itself: recordCount is 1 without a reopen.
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From R_RefList Where ItemID=1")), 0);
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From R_RefList Where ItemID=2")), 1);
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From R_Item")), 1);
    QCOMPARE(items.recordCount(), 1);
}

// Refusing R_RefList makes the first step fail. Refusing R_Item makes the failure come after the
// letters were already deleted inside the transaction.
void TestOfficeRecords::accountSetDeleteFailingMidwayKeepsAll_data() {
    QTest::addColumn<QString>("refusing");
    QTest::newRow("letters refuse") << "R_RefList";
    QTest::newRow("the set refuses after its letters went") << "R_Item";
}

void TestOfficeRecords::accountSetDeleteFailingMidwayKeepsAll() {
    QFETCH(QString, refusing);
    TestEnv env;
    QVERIFY(env.ok());
    addSets(env);
    // From here on, a DELETE on the chosen table fails.
    QVERIFY(env.refuse(refusing, QStringLiteral("DELETE")));
    RecordSet items(env.db());
    QVERIFY(items.open(QStringLiteral("Select * From R_Item Order By ItemID"), {}, nullptr));
    QVERIFY(items.first());
    bool stale = false;
    const StoreResult r = AccountSets(env.db()).remove(items, &stale);
    QVERIFY(!r);
    QCOMPARE(r.reason(), QStringLiteral("删除帐套没有成功，帐套和它的介绍信都没有删除。"));
    // Either failure rolls everything back: set 1 keeps both letters, R_Item keeps both sets, no
    // transaction is left open on the connection, and the record set still lists both rows.
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From R_RefList Where ItemID=1")), 2);
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From R_Item")), 2);
    QVERIFY(!env.db().inTransaction());
    QCOMPARE(items.recordCount(), 2);
}

// The list holds 张三 and 李四, with the cursor on 张三. Names are trimmed of blanks and line breaks
// before they are compared. On Add, " 张三 " therefore collides with 张三, while on Modify "张三 "
// renames the current row to itself and is accepted.
void TestOfficeRecords::staffNames_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("new name") << int(EditMode::Add) << "王五" << "王五";
    QTest::newRow("trimmed") << int(EditMode::Add) << "  王五\r\n" << "王五";
    QTest::newRow("already there") << int(EditMode::Add) << "张三" << "";
    QTest::newRow("already there with blanks") << int(EditMode::Add) << " 张三 " << "";
    QTest::newRow("blank") << int(EditMode::Add) << "   " << "";
    QTest::newRow("renamed to itself") << int(EditMode::Modify) << "张三 " << "张三";
    QTest::newRow("renamed to another's name") << int(EditMode::Modify) << "李四" << "";
}

void TestOfficeRecords::staffNames() {
    QFETCH(int, mode);
    QFETCH(QString, name);
    QFETCH(QString, stored);
    TestEnv env;
    QVERIFY(env.ok());
    // XMJL's table and caption stand in for every role here; a refusal of a nonblank name must
    // carry the role's caption.
    const QString table = StaffTable(StaffRole::XMJL);
    env.exec(QStringLiteral("Insert Into %1 (Name) Values ('张三'), ('李四')").arg(table));
    RecordSet rows(env.db());
    QVERIFY(rows.open(QStringLiteral("Select * From %1 Order By Name").arg(table), {}, nullptr));
    // Modify rewrites the row under the cursor, so the cursor is placed on 张三.
    QVERIFY(rows.locate(QStringLiteral("Name"), QStringLiteral("张三")));
    const StoreResult r = StaffLists::save(rows, EditMode(mode), name, StaffCaption(int(StaffRole::XMJL)));
    QCOMPARE(r.ok(), !stored.isEmpty());
    const qint64 names = count(env, QStringLiteral("Select Count(*) From %1").arg(table));
    QCOMPARE(names, mode == int(EditMode::Add) && r ? 3 : 2);
    // A save stores the trimmed name exactly once. A blank name's reason is not checked, since it
    // need not name the role.
    if (r)
        QCOMPARE(count(env, QStringLiteral("Select Count(*) From %1 Where Name='%2'").arg(table, stored)), 1);
    else if (!name.trimmed().isEmpty())
        QVERIFY2(r.reason().contains(StaffCaption(int(StaffRole::XMJL))), qPrintable(r.reason()));
}

// The first remove runs while the table refuses DELETE: it fails with the 人员没有删除： prefix and keeps
// the row in the record set. Once DELETE is allowed again, the same row is removed.
void TestOfficeRecords::staffRemove() {
    TestEnv env;
    QVERIFY(env.ok());
    const QString table = StaffTable(StaffRole::AQR);
    env.exec(QStringLiteral("Insert Into %1 (Name) Values ('张三')").arg(table));
    RecordSet rows(env.db());
    QVERIFY(rows.open(QStringLiteral("Select * From %1").arg(table), {}, nullptr));
    QVERIFY(rows.first());
    QCOMPARE(StaffLists::deleteQuestion(QStringLiteral("张三")),
             QStringLiteral("你真的要删除:\"张三\"吗？\r\r删除后将不能恢复此信息。"));
    QVERIFY(env.refuse(table, QStringLiteral("DELETE"), QStringLiteral("不许删")));
    const StoreResult refused = StaffLists::remove(rows);
    QVERIFY(!refused);
    QVERIFY(refused.reason().startsWith(QStringLiteral("人员没有删除：")));
    QCOMPARE(rows.recordCount(), 1);
    QVERIFY(env.allow(table, QStringLiteral("DELETE")));
    QVERIFY(StaffLists::remove(rows));
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From %1").arg(table)), 0);
}

void TestOfficeRecords::agents() {
    TestEnv env;
    QVERIFY(env.ok());
    RecordSet rows(env.db());
    // E_Client starts empty, so the record set has no row to stand on when the first Modify runs.
    QVERIFY(rows.open(QStringLiteral("Select * From E_Client"), {}, nullptr));
    ClientAgents::Agent agent{QStringLiteral("赵六"), QStringLiteral("男"), QStringLiteral("40"), QStringLiteral("经营部"),
                              QStringLiteral("经理"), QStringLiteral("本公司"), QStringLiteral("11010519491231002X")};
    // Modifying an empty register adds, as it always has.
    QVERIFY(ClientAgents::save(rows, EditMode::Modify, agent));
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From E_Client")), 1);
    // The second Modify rewrites the one row: the count stays 1 and Duty changes.
    agent.duty = QStringLiteral("副经理");
    QVERIFY(ClientAgents::save(rows, EditMode::Modify, agent));
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From E_Client")), 1);
    QCOMPARE(env.scalar(QStringLiteral("Select Duty From E_Client")).toString(), QStringLiteral("副经理"));
    // A name of only a blank and a tab is refused on the Name field, and nothing is inserted.
    ClientAgents::Agent nameless = agent;
    nameless.name = QStringLiteral(" \t");
    const StoreResult refused = ClientAgents::save(rows, EditMode::Add, nameless);
    QVERIFY(!refused);
    QCOMPARE(refused.field(), QStringLiteral("Name"));
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From E_Client")), 1);
    QCOMPARE(ClientAgents::deleteQuestion(QStringLiteral("赵六")),
             QStringLiteral("你真的要删除委托代理人:\"赵六\"吗？\r\r删除后将不能恢复此信息。"));
    // remove deletes the row under the cursor, which is the only row.
    QVERIFY(ClientAgents::remove(rows));
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From E_Client")), 0);
}

// hadRow says whether R_Corp holds an old row before the save. A blank name is refused on
// CorpName, and an empty prefix is refused on RefCodeShort.
void TestOfficeRecords::company_data() {
    QTest::addColumn<bool>("hadRow");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("field");
    QTest::newRow("first row") << false << "甲公司" << "甲介NO：" << "";
    QTest::newRow("changes the one row") << true << "甲公司" << "甲介NO：" << "";
    QTest::newRow("no name") << true << " " << "甲介NO：" << "CorpName";
    QTest::newRow("no prefix") << true << "甲公司" << "" << "RefCodeShort";
}

void TestOfficeRecords::company() {
    QFETCH(bool, hadRow);
    QFETCH(QString, name);
    QFETCH(QString, prefix);
    QFETCH(QString, field);
    TestEnv env;
    QVERIFY(env.ok());
    // R_Corp is emptied first so that the row decides alone whether an old company exists.
    env.exec(QStringLiteral("Delete From R_Corp"));
    if (hadRow)
        env.exec(QStringLiteral("Insert Into R_Corp (CorpName, RefCodeShort) Values ('旧公司', '旧')"));
    RecordSet rows(env.db());
    QVERIFY(rows.open(QStringLiteral("Select * From R_Corp"), {}, nullptr));
    // Only the name and the last member, the prefix, vary between rows; the other members are
    // fixed.
    const Company::Data data{name, QStringLiteral("0571-1"), QString(), QStringLiteral("某路1号"), QString(), prefix};
    const StoreResult r = Company::save(rows, data);
    QCOMPARE(r.ok(), field.isEmpty());
    QCOMPARE(r.field(), field);
    // R_Corp never holds more than one row. With an old row the count stays 1 whether or not the
    // save succeeds; without one it is 1 only on success. On refusal the old name 旧公司 stays, or
    // there is no row, which reads as an empty string.
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From R_Corp")), hadRow || r ? 1 : 0);
    QCOMPARE(env.scalar(QStringLiteral("Select CorpName From R_Corp")).toString(),
             r ? name : (hadRow ? QStringLiteral("旧公司") : QString()));
}

// The test world installs the report fonts, which needs a GUI application; no widget is made.
QTEST_MAIN(TestOfficeRecords)
#include "tst_officerecords.moc"
