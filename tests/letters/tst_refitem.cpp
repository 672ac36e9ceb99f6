// The account-set list and its editor: opening a set into the main window, new, modify and delete (letters
// and set together or not at all), the rights they need and the state the dialog leaves behind.
#include "support/FakeMainHost.h"
#include "support/Modal.h"
#include "support/TestEnv.h"

#include "letters/AddRefItem.h"
#include "letters/RefItem.h"
#include "ui/DataGrid.h"
#include "ui/RecordSetModel.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <limits>

namespace {

// The dialog is expected to show exactly this prompt whenever a command needs a set and the list
// holds none; emptyListMessages compares the whole prompt log against this single entry.
const QString NoItemText = QStringLiteral("当前没有介绍信帐套，请先新建帐套?");

// Two account sets: 1 (2011, 甲公司) with two letters, 2 (2010, 乙公司) with one.
void addSets(TestEnv& env) {
    // The ItemIDs are fixed, so tests can address sets as 1 and 2 without reading them back.
    // listAndMenu expects set 2 (2010, 乙公司) on grid row 1, and several tests move to row 1 to act
    // on set 2.
    env.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText, CorpName) Values "
                            "(1, 2011, '2011年', '甲公司'), (2, 2010, '2010年', '乙公司')"));
    // Set 1 gets two letters and set 2 one. The counts 2 and 1 tell which set was opened or
    // deleted, and the delete question quotes the 2.
    env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName) Values "
                            "(1, '2011001', '一号楼'), (1, '2011002', '二号楼'), (2, '2010001', '三号桥')"));
}

// Runs a one-value query through the environment and reads it as a 64-bit count. The params bind
// to the ? placeholders in order.
qint64 count(TestEnv& env, const QString& sql, const QVariantList& params = {}) {
    return env.scalar(sql, params).toLongLong();
}

// Counts a set's letters straight from the database, not through the dialog's or host's record
// sets. Deletes are checked against what the tables hold, not what a list shows.
qint64 letters(TestEnv& env, int itemId) {
    return count(env, QStringLiteral("Select Count(*) From R_RefList Where ItemID=?"), {itemId});
}

// Finds a named descendant of the given type. A missing name stops the whole run with qFatal
// instead of returning null, so callers dereference the result without a check.
template <typename T> T* child(QObject* parent, const char* name) {
    auto* c = parent->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Turns one key from =1 to =0 in the full rights string. If key followed by =1 does not occur, the
// string comes back unchanged and the user keeps every right.
QString withoutRight(const QString& key) {
    QString rights = TestEnv::allRights();
    return rights.replace(key + QStringLiteral("=1"), key + QStringLiteral("=0"));
}

} // namespace

// QTest runs each private slot as one test. A slot with a _data partner runs once for each row
// that partner adds.
class TestRefItem : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void listAndMenu();
    void openSetsEverything_data();
    void openSetsEverything();
    void openTwiceReloadsLetters();
    void emptyListMessages_data();
    void emptyListMessages();
    void newDefaults_data();
    void newDefaults();
    void newIsAppendedAndCurrent();
    void modifyChangesCurrentRow();
    void editorCancelChangesNothing();
    void editorFailedPostStaysOpen();
    void deleteAnswer_data();
    void deleteAnswer();
    void deleteFailingMidwayKeepsAll_data();
    void deleteFailingMidwayKeepsAll();
    void deleteOpenSetClearsHost_data();
    void deleteOpenSetClearsHost();
    void rightsRefused_data();
    void rightsRefused();
    void closingDisablesWhenNoneOpen_data();
    void closingDisablesWhenNoneOpen();
};

// QTest calls cleanup after every test function and every data row, even one that returned early
// on a failed QVERIFY, so closeLeftovers always runs before the next test.
void TestRefItem::cleanup() {
    closeLeftovers();
}

void TestRefItem::listAndMenu() {
    TestEnv env;
    QVERIFY(env.ok());
    addSets(env);
    FakeMainHost host(env.ctx());
    // The dialog is not shown here; the checks below show that the list and the grid are already
    // filled when the constructor returns.
    TFrmRefItem dialog(env.ctx(), host);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("介绍信帐套"));
    QCOMPARE(dialog.size(), QSize(388, 448));
    DataGrid* grid = dialog.grid();
    QCOMPARE(grid->objectName(), QStringLiteral("cxGridTableRefItem"));
    QCOMPARE(grid->emptyText(), QStringLiteral("<当前无帐套>"));
    QCOMPARE(grid->model()->rowCount(), 2);
    QCOMPARE(grid->columnCaption(0), QStringLiteral("年度"));
    QCOMPARE(grid->columnCaption(1), QStringLiteral("公司名称"));
    QCOMPARE(grid->model()->index(1, 0).data().toString(), QStringLiteral("2010"));
    QCOMPARE(grid->model()->index(1, 1).data().toString(), QStringLiteral("乙公司"));
    QVERIFY(grid->columnsFitWidth());
    QStringList menu;
    // Separators are recorded as "-", so the expected list fixes their place between D1 and O1 as
    // well as the order of the actions.
    for (QAction* a : dialog.PopupMenu1()->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + QLatin1Char(' ') + a->text());
    QCOMPARE(menu, (QStringList{QStringLiteral("N1 新增帐套(&A)"), QStringLiteral("M1 修改帐套(&M)"),
                                QStringLiteral("D1 删除帐套(&D)"), QStringLiteral("-"),
                                QStringLiteral("O1 打开帐套(&O)")}));
    QCOMPARE(child<QPushButton>(&dialog, "BtnOK")->text(), QStringLiteral("打开"));
    QCOMPARE(child<QPushButton>(&dialog, "BtnCancel")->text(), QStringLiteral("关闭"));
}

void TestRefItem::openSetsEverything_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("button") << "button";
    QTest::newRow("menu") << "menu";
    QTest::newRow("double-click") << "double-click";
}

void TestRefItem::openSetsEverything() {
    QFETCH(QString, how);
    TestEnv env;
    QVERIFY(env.ok());
    addSets(env);
    // The user gets an empty rights string. If this passes, opening a set checks no right, unlike
    // N1, M1 and D1 in rightsRefused.
    env.loginAs(QStringLiteral("张三"), QString()); // opening needs no right
    FakeMainHost host(env.ctx());
    TFrmRefItem dialog(env.ctx(), host);
    dialog.show();
    // Waiting for exposure makes sure the grid is laid out, so visualRect gives a real cell for
    // the double-click row.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Row 1 holds set 2, so every expected value below names set 2 and not the first row the list
    // starts on.
    QVERIFY(dialog.ItemQuery().Query().moveTo(1));
    if (how == QLatin1String("button")) {
        QTest::mouseClick(child<QPushButton>(&dialog, "BtnOK"), Qt::LeftButton);
    } else if (how == QLatin1String("menu")) {
        child<QAction>(&dialog, "O1")->trigger();
    } else {
        DataGrid* grid = dialog.grid();
        // The double-click goes to the centre of row 1, column 1, in viewport coordinates, the
        // widget mouseDClick is sent to.
        const QRect cell = grid->visualRect(grid->model()->index(1, 1));
        QVERIFY(cell.isValid());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // An empty prompt log means the open produced no message at all.
    QVERIFY(env.script.shown.isEmpty());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Opening writes the chosen set's id and year into the shared context that other code reads as
    // the open set.
    QCOMPARE(env.ctx().CurrentItemID, 2);
    QCOMPARE(env.ctx().CurrentItemYear, 2010);
    QCOMPARE(host.itemStatus, QStringLiteral("帐套名称：2010年 - 乙公司"));
    // The fake host records the SQL and parameters of its last list query. The set's id is bound
    // as a parameter, not spliced into the text.
    QCOMPARE(host.lastSql, QStringLiteral("Select * From R_RefList where ItemID=?"));
    QCOMPARE(host.lastParams, QVariantList{qint64(2)});
    const RecordSet& list = host.RefListQuery().Query();
    QCOMPARE(list.recordCount(), 1);
    QCOMPARE(list.fieldByName(QStringLiteral("RefNumber")).asString(), QStringLiteral("2010001"));
    // The host's letter commands were enabled exactly once, and OpenRefList was the first host
    // call, before any status or enable call.
    QCOMPARE(host.commandsEnabled, 1);
    QCOMPARE(host.calls.first(), QStringLiteral("OpenRefList"));
}

void TestRefItem::openTwiceReloadsLetters() {
    TestEnv env;
    QVERIFY(env.ok());
    addSets(env);
    FakeMainHost host(env.ctx());
    {
        TFrmRefItem dialog(env.ctx(), host);
        // BtnOKClick is called directly without showing the dialog. With no move, the first row
        // (set 1) is opened, which gives the count of 2 below.
        QVERIFY(dialog.BtnOKClick());
    }
    QCOMPARE(host.RefListQuery().Query().recordCount(), 2);
    // This letter is written behind the host's back. Seeing 3 afterwards shows the second open
    // re-ran the list query instead of keeping the rows from the first open.
    env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber) Values (1, '2011003')"));
    TFrmRefItem dialog(env.ctx(), host);
    QVERIFY(dialog.BtnOKClick());
    QCOMPARE(host.RefListQuery().Query().recordCount(), 3);
    QCOMPARE(env.ctx().CurrentItemID, 1);
    QCOMPARE(env.ctx().CurrentItemYear, 2011);
}

void TestRefItem::emptyListMessages_data() {
    QTest::addColumn<QString>("how");
    // Only the OK button closes the dialog when the list is empty. The O1 menu action shows the
    // same prompt but leaves the dialog open.
    QTest::addColumn<bool>("closes");
    QTest::newRow("open button") << "button" << true;
    QTest::newRow("open menu") << "menu" << false;
    QTest::newRow("modify") << "modify" << false;
    QTest::newRow("delete") << "delete" << false;
}

void TestRefItem::emptyListMessages() {
    QFETCH(QString, how);
    QFETCH(bool, closes);
    TestEnv env;
    QVERIFY(env.ok());
    // All rights are granted so that modify and delete get as far as the empty-list check instead
    // of stopping at the rights check.
    env.loginAs(QStringLiteral("张三"), TestEnv::allRights());
    FakeMainHost host(env.ctx());
    TFrmRefItem dialog(env.ctx(), host);
    dialog.show();
    QCOMPARE(dialog.grid()->model()->rowCount(), 0);
    bool editorOpened = false;
    // Any TFrmAddRefItem that opens modally is rejected and sets editorOpened. The flag staying
    // false shows no command reached the editor.
    whenModal<TFrmAddRefItem>([](TFrmAddRefItem* e) { e->reject(); }, &editorOpened);
    if (how == QLatin1String("button"))
        QTest::mouseClick(child<QPushButton>(&dialog, "BtnOK"), Qt::LeftButton);
    else if (how == QLatin1String("menu"))
        child<QAction>(&dialog, "O1")->trigger();
    else if (how == QLatin1String("modify"))
        child<QAction>(&dialog, "M1")->trigger();
    else
        child<QAction>(&dialog, "D1")->trigger();
    // The short wait lets queued events run, so a deferred editor or prompt would have appeared
    // before the checks.
    QTest::qWait(20);
    QVERIFY(!editorOpened);
    QCOMPARE(env.script.texts(), QStringList{NoItemText});
    QCOMPARE(env.script.shown.first().title, QStringLiteral("提示"));
    QCOMPARE(env.script.shown.first().icon, Prompt::Information);
    QCOMPARE(dialog.isVisible(), !closes);
    QVERIFY(!host.calls.contains(QStringLiteral("OpenRefList")));
    // The environment starts with CurrentItemID at 0, and it is still 0, so nothing was opened.
    QCOMPARE(env.ctx().CurrentItemID, 0);
}

void TestRefItem::newDefaults_data() {
    QTest::addColumn<bool>("withCorp");
    QTest::newRow("company recorded") << true;
    QTest::newRow("no company row") << false;
}

void TestRefItem::newDefaults() {
    QFETCH(bool, withCorp);
    TestEnv env;
    QVERIFY(env.ok());
    env.loginAs(QStringLiteral("张三"), TestEnv::allRights());
    if (withCorp) {
        // The first company name has a leading space. The expected default keeps it, so the editor
        // must copy the name without trimming it.
        env.exec(QStringLiteral(
            "Insert Into R_Corp (CorpName, RefCodeShort) Values (' 丙公司', '丙'), ('丁公司', '丁')"));
    }
    FakeMainHost host(env.ctx());
    TFrmRefItem dialog(env.ctx(), host);
    QString title, name;
    int year = 0;
    bool opened = false;
    whenModal<TFrmAddRefItem>(
        [&](TFrmAddRefItem* e) {
            title = e->windowTitle();
            year = child<QSpinBox>(e, "cxSpinYear")->value();
            name = child<QLineEdit>(e, "TxtCorpName")->text();
            e->reject();
        },
        &opened);
    child<QAction>(&dialog, "N1")->trigger();
    QVERIFY(opened);
    QCOMPARE(title, QStringLiteral("新增介绍信帐套"));
    // A new set defaults to the current calendar year.
    QCOMPARE(year, QDate::currentDate().year());
    QCOMPARE(name, withCorp ? QStringLiteral(" 丙公司") : QString());
    // Rejecting the new-set editor must leave R_Item empty; nothing is written before OK.
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From R_Item")), 0);
}

void TestRefItem::newIsAppendedAndCurrent() {
    TestEnv env;
    QVERIFY(env.ok());
    addSets(env);
    env.loginAs(QStringLiteral("张三"), TestEnv::allRights());
    FakeMainHost host(env.ctx());
    TFrmRefItem dialog(env.ctx(), host);
    dialog.show();
    QPair<int, int> bounds;
    // No flag pointer is passed here. The handler fills the editor and clicks OK, so the new set
    // is posted before trigger returns.
    whenModal<TFrmAddRefItem>([&](TFrmAddRefItem* e) {
        auto* spin = child<QSpinBox>(e, "cxSpinYear");
        bounds = {spin->minimum(), spin->maximum()};
        spin->setValue(1999);
        child<QLineEdit>(e, "TxtCorpName")->setText(QStringLiteral(" 戊公司 "));
        QTest::mouseClick(child<QPushButton>(e, "BtnOK"), Qt::LeftButton);
    });
    child<QAction>(&dialog, "N1")->trigger();
    // No bounds: any year is taken as it is.
    QCOMPARE(bounds, qMakePair(std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    QVERIFY(env.script.shown.isEmpty());
    QVERIFY(dialog.isVisible()); // new keeps the list open
    const RecordSet& items = dialog.ItemQuery().Query();
    QCOMPARE(items.recordCount(), 3);
    // The new set is appended as the last row and becomes current both in the record set and in
    // the grid.
    QCOMPARE(items.currentRow(), 2);
    QCOMPARE(dialog.grid()->currentRow(), 2);
    QCOMPARE(dialog.grid()->model()->index(2, 1).data().toString(), QStringLiteral(" 戊公司 "));
    const qint64 id = items.fieldByName(QStringLiteral("ItemID")).asInteger();
    // This only shows the new key is past the two fixed ids; its exact value is not checked.
    QVERIFY(id > 2);
    QCOMPARE(env.scalar(QStringLiteral("Select Year From R_Item Where ItemID=?"), {id}).toInt(), 1999);
    // YearText is built from the year: 1999 gives "1999年". The company name below is stored with
    // both its spaces.
    QCOMPARE(env.scalar(QStringLiteral("Select YearText From R_Item Where ItemID=?"), {id}).toString(),
             QStringLiteral("1999年"));
    QCOMPARE(env.scalar(QStringLiteral("Select CorpName From R_Item Where ItemID=?"), {id}).toString(),
             QStringLiteral(" 戊公司 "));
}

void TestRefItem::modifyChangesCurrentRow() {
    TestEnv env;
    QVERIFY(env.ok());
    addSets(env);
    env.loginAs(QStringLiteral("张三"), TestEnv::allRights());
    FakeMainHost host(env.ctx());
    TFrmRefItem dialog(env.ctx(), host);
    // Moving to row 1 makes set 2 the one M1 edits; the editor's starting values below come from
    // that row.
    QVERIFY(dialog.ItemQuery().Query().moveTo(1));
    QString title, name;
    int year = 0;
    whenModal<TFrmAddRefItem>([&](TFrmAddRefItem* e) {
        title = e->windowTitle();
        year = child<QSpinBox>(e, "cxSpinYear")->value();
        name = child<QLineEdit>(e, "TxtCorpName")->text();
        child<QSpinBox>(e, "cxSpinYear")->setValue(2012);
        child<QLineEdit>(e, "TxtCorpName")->setText(QStringLiteral("乙集团"));
        // The editor's OK handler is called directly here, not through a mouse click as in the
        // new-set test.
        e->BtnOKClick();
    });
    child<QAction>(&dialog, "M1")->trigger();
    QCOMPARE(title, QStringLiteral("修改帐套资料"));
    QCOMPARE(year, 2010);
    QCOMPARE(name, QStringLiteral("乙公司"));
    // Modifying keeps the row count at 2 and the current row on 1. Row 1 now shows the new year,
    // 2012.
    QCOMPARE(dialog.ItemQuery().Query().recordCount(), 2);
    QCOMPARE(dialog.ItemQuery().Query().currentRow(), 1);
    QCOMPARE(dialog.grid()->model()->index(1, 0).data().toString(), QStringLiteral("2012"));
    // The year text is rebuilt from the new year, and the check on set 1 shows only the current
    // row was written.
    QCOMPARE(env.scalar(QStringLiteral(
                            "Select YearText || '/' || Year || '/' || CorpName From R_Item Where ItemID=2"))
                 .toString(),
             QStringLiteral("2012年/2012/乙集团"));
    QCOMPARE(env.scalar(QStringLiteral("Select CorpName From R_Item Where ItemID=1")).toString(),
             QStringLiteral("甲公司"));
}

void TestRefItem::editorCancelChangesNothing() {
    TestEnv env;
    QVERIFY(env.ok());
    addSets(env);
    env.loginAs(QStringLiteral("张三"), TestEnv::allRights());
    FakeMainHost host(env.ctx());
    TFrmRefItem dialog(env.ctx(), host);
    // N1 and M1 run in turn on one dialog. Each trigger gets its own handler, registered just
    // before it, that types a name and presses Escape.
    for (const char* command : {"N1", "M1"}) {
        whenModal<TFrmAddRefItem>([](TFrmAddRefItem* e) {
            child<QLineEdit>(e, "TxtCorpName")->setText(QStringLiteral("不要"));
            QTest::keyClick(e, Qt::Key_Escape);
        });
        child<QAction>(&dialog, command)->trigger();
    }
    QCOMPARE(dialog.ItemQuery().Query().recordCount(), 2);
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From R_Item Where CorpName='不要'")), 0);
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From R_Item")), 2);
}

void TestRefItem::editorFailedPostStaysOpen() {
    TestEnv env;
    QVERIFY(env.ok());
    addSets(env);
    // Inserts into R_Item fail until allow is called below, so the editor's first post fails at
    // the database.
    QVERIFY(env.refuse(QStringLiteral("R_Item"), QStringLiteral("INSERT")));
    TADOClass items(env.db(), env.prompt);
    items.Search(QStringLiteral("Select * From R_Item"));
    TFrmAddRefItem editor(env.ctx(), items, 1);
    editor.show();
    child<QLineEdit>(&editor, "TxtCorpName")->setText(QStringLiteral("己公司"));
    editor.BtnOKClick();
    // The first OK shows one message that starts with the not-saved text. The editor stays open so
    // the typed name is not lost.
    QCOMPARE(env.script.shown.size(), 1);
    QVERIFY(env.script.lastText().startsWith(QStringLiteral("帐套资料没有保存")));
    QVERIFY(editor.isVisible());
    QCOMPARE(items.Query().recordCount(), 2);
    // The failed append is undone: two records, Browse state. The second OK therefore starts from
    // a clean record set and adds exactly one row.
    QCOMPARE(items.Query().state(), RecordSet::State::Browse);
    QVERIFY(env.allow(QStringLiteral("R_Item"), QStringLiteral("INSERT")));
    editor.BtnOKClick();
    QVERIFY(!editor.isVisible());
    QCOMPARE(items.Query().recordCount(), 3);
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From R_Item Where CorpName='己公司'")), 1);
}

void TestRefItem::deleteAnswer_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestRefItem::deleteAnswer() {
    QFETCH(bool, yes);
    TestEnv env;
    QVERIFY(env.ok());
    addSets(env);
    env.loginAs(QStringLiteral("张三"), TestEnv::allRights());
    FakeMainHost host(env.ctx());
    TFrmRefItem dialog(env.ctx(), host);
    dialog.show();
    // The answer is queued before the prompt appears. D1 asks about the first row, set 1 (甲公司),
    // whose two letters the message counts.
    env.script.answer(yes ? Prompt::Yes : Prompt::No);
    child<QAction>(&dialog, "D1")->trigger();
    QCOMPARE(env.script.texts(),
             QStringList{QStringLiteral(
                 "你真的要删除:\"甲公司\"介绍信帐套的所有资料吗？\r\r此帐套共有介绍信 2 份，将一并删除。\r"
                 "删除后将不能恢复此信息。")});
    QCOMPARE(env.script.shown.first().title, QStringLiteral("提示"));
    QCOMPARE(env.script.shown.first().buttons, Prompt::Buttons(Prompt::Yes | Prompt::No));
    // No is the default button, so confirming the delete takes a deliberate choice of Yes.
    QCOMPARE(env.script.shown.first().defaultButton, Prompt::No);
    QVERIFY(dialog.isVisible());
    QCOMPARE(letters(env, 1), yes ? 0 : 2);
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From R_Item Where ItemID=1")), yes ? 0 : 1);
    QCOMPARE(letters(env, 2), 1);
    const RecordSet& items = dialog.ItemQuery().Query();
    QCOMPARE(items.recordCount(), yes ? 1 : 2);
    // The list moves to the neighbouring set.
    QCOMPARE(items.fieldByName(QStringLiteral("ItemID")).asInteger(), yes ? 2 : 1);
    // No set was opened in this environment, so a delete, confirmed or not, makes no host call.
    QVERIFY(host.calls.isEmpty());
}

void TestRefItem::deleteFailingMidwayKeepsAll_data() {
    QTest::addColumn<QString>("refusing"); // the table that refuses deletions
    QTest::addColumn<int>(
        "messages"); // the query helper's own message comes first when it ran the failing part
    QTest::newRow("letters refuse") << "R_RefList" << 2;
    QTest::newRow("set refuses after its letters went") << "R_Item" << 1;
}

void TestRefItem::deleteFailingMidwayKeepsAll() {
    QFETCH(QString, refusing);
    QFETCH(int, messages);
    TestEnv env;
    QVERIFY(env.ok());
    addSets(env);
    env.loginAs(QStringLiteral("张三"), TestEnv::allRights());
    // Set 1 is marked open in the context, though the host never opened it. A failed delete must
    // leave this id as it was.
    env.ctx().CurrentItemID = 1;
    env.ctx().CurrentItemYear = 2011;
    QVERIFY(env.refuse(refusing, QStringLiteral("DELETE")));
    FakeMainHost host(env.ctx());
    TFrmRefItem dialog(env.ctx(), host);
    env.script.answer(Prompt::Yes);
    dialog.D1Click();
    // The shown count is the question, plus any message from the query helper, plus the final
    // summary that says nothing was deleted.
    QCOMPARE(env.script.shown.size(), 1 + messages);
    QCOMPARE(env.script.lastText(), QStringLiteral("删除帐套没有成功，帐套和它的介绍信都没有删除。"));
    QCOMPARE(letters(env, 1), 2);
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From R_Item")), 2);
    // After the failure the connection is not left inside a transaction, and both the set and its
    // letters are still there.
    QVERIFY(!env.db().inTransaction());
    QCOMPARE(dialog.ItemQuery().Query().recordCount(), 2);
    QCOMPARE(dialog.ItemQuery().Query().fieldByName(QStringLiteral("ItemID")).asInteger(), 1);
    QCOMPARE(env.ctx().CurrentItemID, 1);
    QVERIFY(host.calls.isEmpty());
}

void TestRefItem::deleteOpenSetClearsHost_data() {
    QTest::addColumn<int>("openId");
    QTest::addColumn<bool>("clears");
    QTest::newRow("the open set") << 1 << true;
    QTest::newRow("another set") << 2 << false;
}

void TestRefItem::deleteOpenSetClearsHost() {
    QFETCH(int, openId);
    QFETCH(bool, clears);
    TestEnv env;
    QVERIFY(env.ok());
    addSets(env);
    env.loginAs(QStringLiteral("张三"), TestEnv::allRights());
    FakeMainHost host(env.ctx());
    {
        TFrmRefItem opener(env.ctx(), host);
        // locate makes the set with id openId current before BtnOKClick opens it through the host.
        QVERIFY(opener.ItemQuery().Query().locate(QStringLiteral("ItemID"), openId));
        QVERIFY(opener.BtnOKClick());
    }
    const QString status = host.itemStatus;
    const int year = env.ctx().CurrentItemYear;
    // The call log is cleared, so the comparison below holds only the calls made by the deletion.
    host.calls.clear();
    TFrmRefItem dialog(env.ctx(), host);
    QVERIFY(dialog.ItemQuery().Query().locate(QStringLiteral("ItemID"), 1));
    env.script.answer(Prompt::Yes);
    dialog.D1Click();
    QCOMPARE(letters(env, 1), 0);
    if (clears) {
        // Deleting the open set closes the host's list, clears its status and disables its
        // commands, in that order, and resets the context's id and year to 0.
        QCOMPARE(host.calls, (QStringList{QStringLiteral("CloseRefList"), QStringLiteral("SetItemStatus"),
                                          QStringLiteral("SetRefCommandsEnabled")}));
        QVERIFY(host.itemStatus.isEmpty());
        QCOMPARE(host.commandsEnabled, 0);
        QCOMPARE(host.RefListQuery().Query().recordCount(), 0);
        QCOMPARE(env.ctx().CurrentItemID, 0);
        QCOMPARE(env.ctx().CurrentItemYear, 0);
    } else {
        QVERIFY(host.calls.isEmpty());
        QCOMPARE(host.itemStatus, status);
        QCOMPARE(host.commandsEnabled, 1);
        // With set 2 open, the host's list keeps set 2's one letter, and the context still names
        // set 2.
        QCOMPARE(host.RefListQuery().Query().recordCount(), 1);
        QCOMPARE(env.ctx().CurrentItemID, openId);
        QCOMPARE(env.ctx().CurrentItemYear, year);
    }
}

void TestRefItem::rightsRefused_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("new") << "N1";
    QTest::newRow("modify") << "M1";
    QTest::newRow("delete") << "D1";
}

void TestRefItem::rightsRefused() {
    QFETCH(QString, command);
    TestEnv env;
    QVERIFY(env.ok());
    addSets(env);
    // Only the P5 key is turned off; every other right stays granted, so each refusal here comes
    // from P5 alone.
    env.loginAs(QStringLiteral("张三"), withoutRight(QStringLiteral("P5")));
    FakeMainHost host(env.ctx());
    TFrmRefItem dialog(env.ctx(), host);
    bool editorOpened = false;
    whenModal<TFrmAddRefItem>([](TFrmAddRefItem* e) { e->reject(); }, &editorOpened);
    // Yes is queued in advance, so a delete would go ahead if the rights check did not stop it
    // first.
    env.script.answer(Prompt::Yes); // would delete, were the question asked
    // The command's object name is converted to Latin-1 for child<>'s const char* parameter.
    child<QAction>(&dialog, command.toLatin1().constData())->trigger();
    QTest::qWait(20);
    QVERIFY(!editorOpened);
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("当前操作员：“张三”  您没有操作此功能的权限?")});
    QCOMPARE(letters(env, 1), 2);
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From R_Item")), 2);
}

void TestRefItem::closingDisablesWhenNoneOpen_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("currentItem");
    // Each way of closing is tried with no set open and with one open. The open id is 7, which
    // matches no row; only whether it is above zero matters below.
    for (const char* how : {"cancel", "escape", "close box", "open on empty list"}) {
        QTest::addRow("%s, none open", how) << QString::fromLatin1(how) << 0;
        QTest::addRow("%s, one open", how) << QString::fromLatin1(how) << 7;
    }
}

void TestRefItem::closingDisablesWhenNoneOpen() {
    QFETCH(QString, how);
    QFETCH(int, currentItem);
    TestEnv env;
    QVERIFY(env.ok());
    // The last row leaves the list empty, so pressing OK closes through the empty-list path, as in
    // emptyListMessages' button row.
    if (how != QLatin1String("open on empty list"))
        addSets(env);
    env.ctx().CurrentItemID = currentItem;
    FakeMainHost host(env.ctx());
    TFrmRefItem dialog(env.ctx(), host);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (how == QLatin1String("cancel"))
        QTest::mouseClick(child<QPushButton>(&dialog, "BtnCancel"), Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else if (how == QLatin1String("close box"))
        dialog.close();
    else
        QTest::mouseClick(child<QPushButton>(&dialog, "BtnOK"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    // Closing with no set open hands mode 0 to the host exactly once. With a set open, the host's
    // modes are left alone; either way the context keeps its id.
    QCOMPARE(host.enabledModes, currentItem > 0 ? QList<int>{} : QList<int>{0});
    QCOMPARE(env.ctx().CurrentItemID, currentItem);
}

// QTEST_MAIN builds the QApplication and runs every slot. The moc include is needed because this
// Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(TestRefItem)
#include "tst_refitem.moc"
