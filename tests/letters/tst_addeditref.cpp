// The letter editor: numbering, validity dates, fees, the save checks, the duplicate question, modifying
// without renumbering, the memo's line breaks, refused amounts and picking a client agent.
#include "support/Modal.h"
#include "support/TestEnv.h"

#include "letters/AddEditRef.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

// The whole refusal of the first save check, both rules in one message with \r as its only line
// break; saveChecks compares it exactly, so any change to the wording or the breaks must be made
// here too.
const QString SaveCheckText =
    QStringLiteral("错误：\r1：建设单位和工程名称不能为空。\r2：建设单位和工程名称不能相同。");
// The list query takes the account set as its one parameter; World binds 1, so the list the editor
// works on never holds the letter seeded into set 2.
const QString ListSql = QStringLiteral("Select * From R_RefList where ItemID=?");

// Looks a descendant up by object name, searching the whole tree below the parent, and ends the
// run through qFatal instead of returning null, so a renamed widget stops the tests at once rather
// than crashing on a null pointer further on.
template <typename T> T* child(QObject* parent, const char* name) {
    auto* c = parent->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// The open account set 1 of 2010, the letter list on it, and a second set whose letters must never count.
struct World {
    // Declared before list on purpose: members are built in declaration order and destroyed in
    // reverse, and list is built from env.db(), so the database is there before the list and
    // outlives it.
    TestEnv env;
    // Held through a pointer so that it can be built in the constructor body, after the account
    // sets are inserted.
    std::unique_ptr<TADOClass> list;

    // Seeds two account sets, ItemID 1 for 2010 and ItemID 2 for 2011, and one letter numbered
    // 99999999 in set 2 only; if numbering, counting or the duplicate question looked past set 1,
    // that letter would show up in their results.
    World() {
        env.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText, CorpName) Values "
                                "(1, 2010, '2010年', '甲公司'), (2, 2011, '2011年', '甲公司')"));
        env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName, BuildUnits) Values "
                                "(2, '99999999', '别的帐套', '别的单位')"));
        // These two values make set 1 of 2010 the open set; nameIt's date and the year question in
        // dateOutsideSetYearAsks are both checked against this 2010.
        env.ctx().CurrentItemID = 1;
        env.ctx().CurrentItemYear = 2010;
        list = std::make_unique<TADOClass>(env.db(), env.ctx().prompt);
        // The list is empty until its query has run once, so the constructor runs it before any
        // editor is made.
        reload();
    }
    // On failure QVERIFY returns from reload only; the failure is still recorded, but the calling
    // test goes on with the list as it was.
    void reload() { QVERIFY(list->Search(ListSql, {1})); }
    // Every letter added here starts on 2010-03-01 and names 张三 as introducer, which is what the
    // duplicate question quotes; without a project the name becomes 工程 plus the number, so two
    // letters never share a name by chance.
    void addLetter(const QString& number, const QString& project = QString()) {
        env.exec(
            QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, DateStart, "
                           "Introducer) Values (1, ?, ?, '建设单位', '2010-03-01', '张三')"),
            {number, project.isEmpty() ? QStringLiteral("工程") + number : project});
    }
    // Counts set 1 only, so the letter seeded into set 2 is never part of the number.
    qint64 letters() {
        return env.scalar(QStringLiteral("Select Count(*) From R_RefList Where ItemID=1")).toLongLong();
    }
    // The column name is spliced in with arg, so only names written by the tests go there; the
    // letter number is bound as a parameter.
    QVariant column(const QString& col, const QString& number) {
        return env.scalar(QStringLiteral("Select %1 From R_RefList Where ItemID=1 And RefNumber=?").arg(col),
                          {number});
    }
    // Mode 1 opens the editor for a new letter and 2 for the list's current row (the window titles
    // checked below are 新增介绍信 and 修改介绍信); every editor shares the one list, so moving the list's
    // current row picks the letter a modify editor opens.
    std::unique_ptr<TFrmAddEditRef> editor(int mode) {
        return std::make_unique<TFrmAddEditRef>(env.ctx(), *list, EditMode(mode));
    }
};

// Fills the two required fields so that a save gets past the first check; a new letter is dated in the open
// set's year (2010), as the clerk who keeps that year's set dates them.
void nameIt(TFrmAddEditRef* e, const QString& name = QStringLiteral("一号楼"),
            const QString& unit = QStringLiteral("建设局")) {
    // Both fields are set, because a save is refused when either is empty or when the two are
    // equal.
    child<QLineEdit>(e, "TxtName")->setText(name);
    child<QLineEdit>(e, "TxtUnit")->setText(unit);
    auto* date = child<QDateEdit>(e, "DateRefStart");
    // Only a new letter's date is moved, and only when it is outside 2010: today in another year
    // becomes 2010-06-01, so no year question comes up; a modified letter keeps its stored date.
    if (e->mode() == EditMode::Add && date->date().year() != 2010)
        date->setDate(QDate(2010, 6, 1));
}

// The editor is accepted only when a save went through, so this reads as "the letter was written"
// in every test below.
bool saved(TFrmAddEditRef* e) {
    return e->result() == QDialog::Accepted;
}

} // namespace

class TestAddEditRef : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void addModeInitialState();
    void tabOrderFollowsPanels();
    void modifyWithoutLetterDoesNotOpen();
    void staffListsFilled_data();
    void staffListsFilled();
    void numbering_data();
    void numbering();
    void nextNumberRefusesUnknownNames();
    void clearedStartNumberRefused();
    void validity_data();
    void validity();
    void olderLetterEndingBeforeItStarts();
    void validityFollowsStartDate();
    void typedStartDate_data();
    void typedStartDate();
    void impossibleTypedDateRefused_data();
    void impossibleTypedDateRefused();
    void dateOutsideSetYearAsks_data();
    void dateOutsideSetYearAsks();
    void feeTotals_data();
    void feeTotals();
    void amountKeysDropShortcuts();
    void amountsStoredAsNumbers();
    void saveChecks_data();
    void saveChecks();
    void duplicateQuestion_data();
    void duplicateQuestion();
    void duplicateIgnoresLatinCase_data();
    void duplicateIgnoresLatinCase();
    void modifyKeepsNumberAndSet();
    void modifyShowsStartOfTexts_data();
    void modifyShowsStartOfTexts();
    void memo_data();
    void memo();
    void pastedAmountRefused_data();
    void pastedAmountRefused();
    void amountRules_data();
    void amountRules();
    void textFieldsTakeTheirColumnsSize_data();
    void textFieldsTakeTheirColumnsSize();
    void olderLongerTextKeptWhole();
    void failedPostKeepsDialog();
    void cancelWritesNothing();
    void pickAgent_data();
    void pickAgent();
};

// QTest calls this after every test function, once for each data row, so whatever closeLeftovers
// deals with does not carry over into the next row.
void TestAddEditRef::cleanup() {
    closeLeftovers();
}

void TestAddEditRef::addModeInitialState() {
    // One letter already exists, so the number field is expected to be disabled below, as
    // numbering shows for every set that has a letter.
    World w;
    w.addLetter(QStringLiteral("2010001"));
    auto e = w.editor(1);
    QCOMPARE(e->windowTitle(), QStringLiteral("新增介绍信"));
    // Wider and taller than the old 676 x 558, so that company names, ID numbers and large amounts show whole.
    QCOMPARE(e->size(), QSize(800, 608));
    // Equal minimum and maximum sizes make the dialog one that cannot be resized.
    QCOMPARE(e->minimumSize(), e->maximumSize());
    QCOMPARE(child<QComboBox>(e.get(), "CBXManCount")->currentText(), QStringLiteral("贰"));
    QCOMPARE(child<QComboBox>(e.get(), "CBXManCount")->count(), 6);
    QCOMPARE(child<QComboBox>(e.get(), "CBXType")->currentText(), QStringLiteral("土建"));
    QCOMPARE(child<QComboBox>(e.get(), "CBXType")->count(), 11);
    QCOMPARE(child<QComboBox>(e.get(), "ComBoxStatus")->currentText(), QStringLiteral("开具"));
    for (const char* empty : {"CBXAffiche", "CBXISZhongbiao", "CBXA_Sex", "CBXAuditing"}) {
        QVERIFY2(child<QComboBox>(e.get(), empty)->currentText().isEmpty(), empty);
        QVERIFY2(child<QComboBox>(e.get(), empty)->isEditable(), empty);
    }
    QCOMPARE(child<QComboBox>(e.get(), "CBXISZhongbiao")->count(), 4);
    // The default validity is 30 days, so the end date opens on today plus 30 and is shown in the
    // yyyy年MM月dd日 form.
    QCOMPARE(child<QSpinBox>(e.get(), "cxSpinDateDay")->value(), 30);
    QCOMPARE(child<QDateEdit>(e.get(), "DateRefStart")->date(), QDate::currentDate());
    QCOMPARE(child<QDateEdit>(e.get(), "DateRefEnd")->date(), QDate::currentDate().addDays(30));
    QCOMPARE(child<QDateEdit>(e.get(), "DateRefEnd")->displayFormat(), QStringLiteral("yyyy年MM月dd日"));
    // These three are computed rather than typed: the number once a set has letters, the end date
    // from start and days, and the fee total from the two fees.
    for (const char* off : {"TxtNumber", "DateRefEnd", "TxtCountCost"})
        QVERIFY2(!child<QWidget>(e.get(), off)->isEnabled(), off);
    QCOMPARE(child<QLineEdit>(e.get(), "TxtNumber")->toolTip(),
             QStringLiteral("说明：介绍信编号只有在帐套第一张介绍信输入时需要\r    "
                            "录入初始编号，如：2010001,以后软件将自动累加编号"));
    QCOMPARE(child<QLineEdit>(e.get(), "TxtAtrPerson")->toolTip(),
             QStringLiteral("代理人姓名\r\n\r\n点击按钮，可以选择所有委托代理人资料"));
    QCOMPARE(child<QPushButton>(e.get(), "BtnCancel")->text(), QStringLiteral("关闭"));
    QCOMPARE(child<QPushButton>(e.get(), "BtnOK")->toolTip(),
             QStringLiteral("1：点击此处将保存当前介绍信资料。"));
    QCOMPARE(e->font().pixelSize(), 12);
}

// Checks the order in which the named fields are reached by Tab; widgets that are not on the
// expected list are skipped, so only the relative order of the listed fields counts.
void TestAddEditRef::tabOrderFollowsPanels() {
    World w;
    auto e = w.editor(1);
    const QStringList expected{"TxtNumber",
                               "TxtName",
                               "TxtUnit",
                               "TxtMan",
                               "CBXManCount",
                               "TxtManTel",
                               "DateRefStart",
                               "CBXAuditing",
                               "DateRefEnd",
                               "cxSpinDateDay",
                               "TxtAppUnit",
                               "TxtSupply",
                               "TxtSignUpAddres",
                               "CBXType",
                               "CBXXMJL",
                               "CBXAffiche",
                               "ComBoxStatus",
                               "CBXISZhongbiao",
                               "TxtZBCost",
                               "CBXTransactor",
                               "TxtTraTel",
                               "CBXJSFZR",
                               "CBXSGR",
                               "CBXZJR",
                               "CBXAQR",
                               "TxtSignUpCost",
                               "TxtElseCost",
                               "TxtCountCost",
                               "RefMemo",
                               "TxtAtrPerson",
                               "TxtAtrPersonButton",
                               "CBXA_Sex",
                               "TxtA_age",
                               "TxtA_Bumen",
                               "TxtA_ZhiWu",
                               "TxtA_DW",
                               "TxtCardCode",
                               "TxtA_Memo",
                               "BtnOK",
                               "BtnCancel"};
    QStringList chain;
    QWidget* start = child<QWidget>(e.get(), "TxtNumber");
    QWidget* w2 = start;
    // Walks the focus chain from TxtNumber until it comes back round to it; a name is kept only
    // the first time it is met, so the focus chain going through a field's inner widgets adds no
    // duplicates.
    do {
        if (expected.contains(w2->objectName()) && !chain.contains(w2->objectName()))
            chain << w2->objectName();
        w2 = w2->nextInFocusChain();
    } while (w2 != start);
    QCOMPARE(chain, expected);
}

// The list of set 1 is empty, so there is no current letter to modify: the editor reports it is
// not ready and ShowAddEditRef returns false without writing anything.
void TestAddEditRef::modifyWithoutLetterDoesNotOpen() {
    World w;
    auto e = w.editor(2);
    QVERIFY(!e->isReady());
    QVERIFY(!ShowAddEditRef(w.env.ctx(), *w.list, EditMode::Modify));
    QCOMPARE(w.letters(), 0);
}

void TestAddEditRef::staffListsFilled_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("combo");
    QTest::newRow("审批人") << "E_Auditing"
                            << "CBXAuditing";
    QTest::newRow("项目经理") << "E_XMJL"
                              << "CBXXMJL";
    QTest::newRow("业务主办人") << "E_Transactor"
                                << "CBXTransactor";
    QTest::newRow("技术负责人") << "E_JSFZR"
                                << "CBXJSFZR";
    QTest::newRow("施工员") << "E_SGR"
                            << "CBXSGR";
    QTest::newRow("质检员") << "E_ZJR"
                            << "CBXZJR";
    QTest::newRow("安全员") << "E_AQR"
                            << "CBXAQR";
}

// The staff names are inserted with ID 2 before ID 1, so a list that came out in ID order shows 王五
// first, and one in insertion order would not.
void TestAddEditRef::staffListsFilled() {
    QFETCH(QString, table);
    QFETCH(QString, combo);
    World w;
    // Inserted out of ID order: the list follows ID.
    w.env.exec(QStringLiteral("Insert Into %1 (ID, Name) Values (2, '李四'), (1, '王五')").arg(table));
    auto e = w.editor(1);
    auto* box = e->findChild<QComboBox*>(combo);
    QVERIFY(box);
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(0), QStringLiteral("王五"));
    QCOMPARE(box->itemText(1), QStringLiteral("李四"));
    QVERIFY(box->currentText().isEmpty());
    // A name that is not on the list is taken as typed.
    box->setCurrentText(QStringLiteral("赵六"));
    nameIt(e.get());
    e->BtnOKClick();
    QVERIFY(saved(e.get()));
    // Cutting the three letters of CBX gives the column name, for example CBXXMJL becomes XMJL,
    // since each of these lists saves to the column of the same name.
    const QString column = combo.mid(3); // CBXAuditing -> Auditing
    // No letter existed in set 1, so the saved letter is the first one of the 2010 set, numbered
    // 2010001.
    QCOMPARE(w.column(column, QStringLiteral("2010001")).toString(), QStringLiteral("赵六"));
}

// Each row gives the numbers already in set 1, one of them to delete through the list, a number
// typed over the proposal, the number proposed, whether the number field is open, and the number
// proposed after saving. With 8 and 9 the proposal is 10 because the largest is taken as a number,
// not as text; X号 and 2010007.5 are passed over, so 2010002 leads to 2010003 and 2010001 to
// 2010002; deleting 2010003 makes it free again.
void TestAddEditRef::numbering_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("first");
    QTest::addColumn<QString>("following");
    QTest::newRow("first letter of a 2010 set") << QStringList() << ""
                                                << ""
                                                << "2010001" << true << "2010002";
    QTest::newRow("typed start number") << QStringList() << ""
                                        << "2010500"
                                        << "2010001" << true << "2010501";
    QTest::newRow("after 2010001") << QStringList{"2010001"} << ""
                                   << ""
                                   << "2010002" << false << "2010003";
    QTest::newRow("after deleting the highest") << QStringList{"2010001", "2010002", "2010003"} << "2010003"
                                                << ""
                                                << "2010003" << false << "2010004";
    QTest::newRow("mixed widths 9, 10, 11") << QStringList{"8", "9"} << ""
                                            << ""
                                            << "10" << false << "11";
    QTest::newRow("non-numeric last number") << QStringList{"2010001", "2010002", "X号"} << ""
                                             << ""
                                             << "2010003" << false << "2010004";
    QTest::newRow("fraction ignored") << QStringList{"2010001", "2010007.5"} << ""
                                      << ""
                                      << "2010002" << false << "2010003";
    QTest::newRow("only non-numeric numbers") << QStringList{"abc"} << ""
                                              << ""
                                              << "2010001" << true << "2010002";
}

void TestAddEditRef::numbering() {
    QFETCH(QStringList, existing);
    QFETCH(QString, deleted);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, first);
    QFETCH(QString, following);
    World w;
    for (const QString& n : existing)
        w.addLetter(n);
    w.reload();
    // Deleted through the list's record set so that the database and the list the editor reads
    // both lose the letter.
    if (!deleted.isEmpty()) {
        RecordSet& rs = w.list->Query();
        QVERIFY(rs.locate(QStringLiteral("RefNumber"), deleted));
        QVERIFY(rs.deleteCurrent());
    }

    auto e = w.editor(1);
    QVERIFY(e->isReady());
    auto* number = child<QLineEdit>(e.get(), "TxtNumber");
    QCOMPARE(number->text(), shown);
    QCOMPARE(number->isEnabled(), first);
    QCOMPARE(child<QLabel>(e.get(), "LblCreateNum")->isVisibleTo(e.get()), first);
    QCOMPARE(child<QLabel>(e.get(), "LblCreateNum")->text(), QStringLiteral("初始编号格式如：2010001"));
    // Selecting first makes the typed number replace the proposed one instead of being added to
    // it, as in 2010500 taking the place of 2010001.
    if (!typed.isEmpty()) {
        number->selectAll();
        QTest::keyClicks(number, typed);
    }
    nameIt(e.get(), QStringLiteral("新工程"));
    e->BtnOKClick();
    QVERIFY(saved(e.get()));
    // A typed start number is the one stored; otherwise the proposed number is, and the next
    // proposal counts on from whichever was saved, 2010500 leading to 2010501.
    const QString stored = typed.isEmpty() ? shown : typed;
    QCOMPARE(w.column(QStringLiteral("ProjectName"), stored).toString(), QStringLiteral("新工程"));
    // The list shows the new letter at once, as the current row.
    QCOMPARE(w.list->Query().fieldByName(QStringLiteral("RefNumber")).asString(), stored);

    auto again = w.editor(1);
    QCOMPARE(child<QLineEdit>(again.get(), "TxtNumber")->text(), following);
    QVERIFY(!child<QLineEdit>(again.get(), "TxtNumber")->isEnabled());
    // The static call, given the table, the set column, the number column and the set as text,
    // must agree with what a fresh editor proposes.
    QCOMPARE(TFrmAddEditRef::GetNextNumber(w.env.ctx(), "R_RefList", "ItemID", "RefNumber", "1"), following);
}

void TestAddEditRef::nextNumberRefusesUnknownNames() {
    World w;
    w.addLetter(QStringLiteral("5"));
    // Starts as true, so the false values read further on can only come from the calls themselves.
    bool ok = true;
    QVERIFY(TFrmAddEditRef::GetNextNumber(w.env.ctx(), "R_RefList", "ItemID", "RefNumber", "1", &ok) == "6" &&
            ok);
    // A table name carrying more than a name, or a column that does not exist, gives an empty
    // number with ok cleared instead of a proposal.
    QVERIFY(TFrmAddEditRef::GetNextNumber(w.env.ctx(), "R_RefList; drop", "ItemID", "RefNumber", "1", &ok)
                .isEmpty());
    QVERIFY(!ok);
    QVERIFY(TFrmAddEditRef::GetNextNumber(w.env.ctx(), "R_RefList", "ItemID", "NoSuch", "1", &ok).isEmpty());
    QVERIFY(!ok);
}

// Only the first letter of a set has its number field open, so clearing it there leaves a letter
// with no number: the save is refused with a single message naming 编号 and nothing is written.
void TestAddEditRef::clearedStartNumberRefused() {
    World w;
    auto e = w.editor(1);
    nameIt(e.get());
    child<QLineEdit>(e.get(), "TxtNumber")->clear();
    e->BtnOKClick();
    QVERIFY(!saved(e.get()));
    QCOMPARE(w.letters(), 0);
    QCOMPARE(w.env.script.shown.size(), 1);
    QVERIFY(w.env.script.lastText().contains(QStringLiteral("编号")));
}

// Every row starts on 2010-03-01. Thirty days end on 2010-03-31; 3650 days end on 2020-02-27, not
// on 03-01, because the leap days of 2012, 2016 and 2020 all fall inside, so 3651 lands on
// 2020-02-28 and is past the limit. A negative number still moves the end date: -1 shows
// 2010-02-28 and is only refused on save.
void TestAddEditRef::validity_data() {
    QTest::addColumn<int>("days");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("30 days") << 30 << QDate(2010, 3, 31) << true;
    QTest::newRow("0 days") << 0 << QDate(2010, 3, 1) << true;
    QTest::newRow("ten years") << 3650 << QDate(2020, 2, 27) << true;
    QTest::newRow("negative") << -1 << QDate(2010, 2, 28) << false;
    QTest::newRow("a year back") << -365 << QDate(2009, 3, 1) << false;
    QTest::newRow("far back") << -99999 << QDate(2010, 3, 1).addDays(-99999) << false;
    QTest::newRow("past ten years") << 3651 << QDate(2020, 2, 28) << false;
}

// The end follows the start and the days; a period that would put the end before the start, or past ten
// years, is refused on save with the bounds in the message, and nothing is written.
void TestAddEditRef::validity() {
    QFETCH(int, days);
    QFETCH(QDate, end);
    QFETCH(bool, accepted);
    World w;
    auto e = w.editor(1);
    child<QDateEdit>(e.get(), "DateRefStart")->setDate(QDate(2010, 3, 1));
    child<QSpinBox>(e.get(), "cxSpinDateDay")->setValue(days);
    auto* endEdit = child<QDateEdit>(e.get(), "DateRefEnd");
    // The end date follows the days even when they are refused, so the field shows the date a save
    // would store and the refusal comes only with the save.
    QCOMPARE(endEdit->date(), end);
    QCOMPARE(endEdit->text(), end.toString(QStringLiteral("yyyy年MM月dd日")));
    nameIt(e.get());
    e->BtnOKClick();
    if (!accepted) {
        QVERIFY(!saved(e.get()));
        QCOMPARE(w.letters(), 0);
        QCOMPARE(w.env.script.shown.size(), 1);
        // The refusal names the field by its caption and gives the allowed range, 0 to 3650 days.
        QVERIFY2(w.env.script.lastText().contains(QStringLiteral("有效期(天)")) &&
                     w.env.script.lastText().contains(QStringLiteral("0 到 3650 天")),
                 qPrintable(w.env.script.lastText()));
        return;
    }
    QVERIFY2(saved(e.get()), qPrintable(w.env.script.lastText()));
    QCOMPARE(w.column("DateStart", "2010001").toString(), QStringLiteral("2010-03-01"));
    QCOMPARE(w.column("DateEnd", "2010001").toString(), end.toString(QStringLiteral("yyyy-MM-dd")));
}

// Stored with 2026-12-13 as start and 2026-11-13 as end, the letter opens with -30 days, which a
// save refuses while the stored end stays unchanged; with 30 days it saves, and the end becomes
// 2027-01-12, 18 days to the end of December plus 12. It starts outside 2010, yet no answer is
// scripted, since a modified letter whose date is left alone is not asked about its year.
void TestAddEditRef::olderLetterEndingBeforeItStarts() {
    // Stored before the rule: modifying it cannot save the contradiction again; a new period can.
    World w;
    w.env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, DateStart, DateEnd) "
                              "Values (1, '2010001', '一号楼', '建设局', '2026-12-13', '2026-11-13')"));
    w.reload();
    auto m = w.editor(2);
    QCOMPARE(child<QSpinBox>(m.get(), "cxSpinDateDay")->value(), -30);
    m->BtnOKClick();
    QVERIFY(!saved(m.get()));
    QVERIFY2(w.env.script.lastText().contains(QStringLiteral("有效期")), qPrintable(w.env.script.lastText()));
    QCOMPARE(w.column("DateEnd", "2010001").toString(), QStringLiteral("2026-11-13"));
    child<QSpinBox>(m.get(), "cxSpinDateDay")->setValue(30);
    m->BtnOKClick();
    QVERIFY2(saved(m.get()), qPrintable(w.env.script.lastText()));
    QCOMPARE(w.column("DateEnd", "2010001").toString(), QStringLiteral("2027-01-12"));
}

// With 10 days, a start of 2010-02-25 ends on 2010-03-07: three days to the 28th, February 2010
// having 28, then seven into March.
void TestAddEditRef::validityFollowsStartDate() {
    World w;
    auto e = w.editor(1);
    child<QSpinBox>(e.get(), "cxSpinDateDay")->setValue(10);
    child<QDateEdit>(e.get(), "DateRefStart")->setDate(QDate(2010, 2, 25));
    QCOMPARE(child<QDateEdit>(e.get(), "DateRefEnd")->date(), QDate(2010, 3, 7));
    // A period running off the calendar leaves the end date alone.
    child<QSpinBox>(e.get(), "cxSpinDateDay")->setValue(std::numeric_limits<int>::max());
    QCOMPARE(child<QDateEdit>(e.get(), "DateRefEnd")->date(), QDate(2010, 3, 7));
}

// The positions count characters of 2010年03月01日 from 0: 0 and 2 fall in the year, 6 in the month
// and 9 in the day.
void TestAddEditRef::typedStartDate_data() {
    // The character clicked in 2010年03月01日; -1: tabbed in; -2: typed at without entering it.
    QTest::addColumn<int>("clickAt");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QDate>("start");
    QTest::newRow("tabbed in, whole date") << -1 << "20100715" << QDate(2010, 7, 15);
    QTest::newRow("not entered, whole date") << -2 << "20101115" << QDate(2010, 11, 15);
    QTest::newRow("clicked into the year, whole date") << 2 << "20101231" << QDate(2010, 12, 31);
    QTest::newRow("clicked at the start, another year's leap day") << 0 << "20200229" << QDate(2020, 2, 29);
    // Digits typed after a click into one section change that section only, so 07 gives July and
    // keeps the year 2010 and the first of the month.
    QTest::newRow("clicked into the month") << 6 << "07" << QDate(2010, 7, 1);
    QTest::newRow("clicked into the day") << 9 << "15" << QDate(2010, 3, 15);
}

// The start date takes digits section by section however the field was entered, and the end date follows.
void TestAddEditRef::typedStartDate() {
    QFETCH(int, clickAt);
    QFETCH(QString, keys);
    QFETCH(QDate, start);
    World w;
    auto e = w.editor(1);
    // Mouse clicks and focus need the window to be on screen, so the test waits until it is shown.
    e->show();
    QVERIFY(QTest::qWaitForWindowExposed(e.get()));
    auto* date = child<QDateEdit>(e.get(), "DateRefStart");
    nameIt(e.get());
    date->setDate(QDate(2010, 3, 1));
    if (clickAt == -1) {
        date->setFocus(Qt::TabFocusReason);
    } else if (clickAt >= 0) {
        auto* text = date->findChild<QLineEdit*>();
        QVERIFY(text);
        // Moves right pixel by pixel until the position under the mouse reaches the wanted
        // character, or the field runs out, then clicks one pixel further so the cursor lands
        // inside that section rather than before it.
        int x = 0;
        while (x < text->width() && text->cursorPositionAt(QPoint(x, text->height() / 2)) < clickAt)
            ++x;
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(x + 1, text->height() / 2));
        QVERIFY(date->hasFocus());
    }
    // In the -2 row the field was never given focus, and the keys still reach it.
    QTest::keyClicks(date, keys);
    QCOMPARE(date->date(), start);
    QCOMPARE(child<QDateEdit>(e.get(), "DateRefEnd")->date(), start.addDays(30));
    // A date of another year than the set's is saved once the clerk confirms it.
    if (start.year() != 2010)
        w.env.script.answer(Prompt::Yes);
    e->BtnOKClick();
    QVERIFY(saved(e.get()));
    // Only the 2020 row leaves 2010, and its one confirmation is the only message of the row.
    QCOMPARE(w.env.script.shown.size(), start.year() != 2010 ? 1 : 0);
    QCOMPARE(w.column("DateStart", "2010001").toString(), start.toString(QStringLiteral("yyyy-MM-dd")));
}

// The refusal quotes what was typed and gives one reason: the days of that month (30 February, 31
// April), the range of months (13), or the order of year, month and day for digits that are no
// such date, such as eleven digits or nine.
void TestAddEditRef::impossibleTypedDateRefused_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("message");
    QTest::newRow("30 February")
        << "20100230" << "开具日期中输入的“20100230”不是有效的日期（2010年2月只有 28 天），请重新输入开具日期。";
    QTest::newRow("31 April")
        << "20100431" << "开具日期中输入的“20100431”不是有效的日期（2010年4月只有 30 天），请重新输入开具日期。";
    QTest::newRow("month 13")
        << "20101301" << "开具日期中输入的“20101301”不是有效的日期（月份只能是 1 到 12），请重新输入开具日期。";
    QTest::newRow("a phone number")
        << "13800000000"
        << "开具日期中输入的“13800000000”不是有效的日期（日期应写成年月日，如 20260228 或 2026-02-28），请重新输入开具日期。";
    QTest::newRow("a digit too many")
        << "201003011"
        << "开具日期中输入的“201003011”不是有效的日期（日期应写成年月日，如 20260228 或 2026-02-28），请重新输入开具日期。";
}

// A date the field could not take as typed is not saved as some other date: the clerk is told what was typed
// and why it is no date, nothing is written, and the date typed anew is saved.
void TestAddEditRef::impossibleTypedDateRefused() {
    QFETCH(QString, keys);
    QFETCH(QString, message);
    World w;
    auto e = w.editor(1);
    e->show();
    QVERIFY(QTest::qWaitForWindowExposed(e.get()));
    nameIt(e.get());
    auto* date = child<QDateEdit>(e.get(), "DateRefStart");
    date->setDate(QDate(2010, 3, 1));
    date->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(date, keys);
    e->BtnOKClick();
    QVERIFY(!saved(e.get()));
    QCOMPARE(w.letters(), 0);
    // Exactly one message, with exactly this text, and the date field gets the focus back so the
    // clerk can type again at once.
    QCOMPARE(w.env.script.texts(), QStringList{message});
    QVERIFY(date->hasFocus());
    // Saving again without touching the date is refused again.
    e->BtnOKClick();
    QVERIFY(!saved(e.get()));
    QCOMPARE(w.env.script.shown.size(), 2);
    // Typed anew, whole, after a click at the start of the year.
    auto* text = date->findChild<QLineEdit*>();
    QVERIFY(text);
    // A click two pixels from the left edge puts the cursor at the start of the year, so all eight
    // digits of 20100228 go in from the first section.
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(2, text->height() / 2));
    QTest::keyClicks(date, QStringLiteral("20100228"));
    QCOMPARE(date->date(), QDate(2010, 2, 28));
    e->BtnOKClick();
    QVERIFY(saved(e.get()));
    QCOMPARE(w.column("DateStart", "2010001").toString(), QStringLiteral("2010-02-28"));
}

// The year is what counts, not a span of days: 2009-12-30 and 2011-01-01 are asked about,
// 2010-01-01 and 2010-12-31 are not even though No is scripted for them, and the year 1380 is
// asked about like any other.
void TestAddEditRef::dateOutsideSetYearAsks_data() {
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("written");
    QTest::newRow("last day of the year before, no") << QDate(2009, 12, 30) << int(Prompt::No) << true << false;
    QTest::newRow("last day of the year before, yes") << QDate(2009, 12, 30) << int(Prompt::Yes) << true << true;
    QTest::newRow("next year, no") << QDate(2011, 1, 1) << int(Prompt::No) << true << false;
    QTest::newRow("far year, yes") << QDate(1380, 7, 31) << int(Prompt::Yes) << true << true;
    QTest::newRow("first day of the set's year") << QDate(2010, 1, 1) << int(Prompt::No) << false << true;
    QTest::newRow("last day of the set's year") << QDate(2010, 12, 31) << int(Prompt::No) << false << true;
}

// A letter dated outside its set's year would count in this set's lists and chart: the clerk is asked first,
// and the default answer writes nothing.
void TestAddEditRef::dateOutsideSetYearAsks() {
    QFETCH(QDate, start);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, written);
    World w;
    auto e = w.editor(1);
    nameIt(e.get());
    child<QDateEdit>(e.get(), "DateRefStart")->setDate(start);
    // An answer is scripted for every row; rows that ask nothing leave it unused.
    w.env.script.answer(Prompt::Button(answer));
    e->BtnOKClick();
    QCOMPARE(saved(e.get()), written);
    QCOMPARE(w.letters(), written ? 1 : 0);
    QCOMPARE(w.env.script.shown.size(), asked ? 1 : 0);
    if (asked) {
        const PromptScript::Shown& q = w.env.script.shown.first();
        // The question offers Yes and No, and No is the default.
        QCOMPARE(q.buttons, Prompt::Buttons(Prompt::Yes | Prompt::No));
        QCOMPARE(q.defaultButton, Prompt::No);
        QVERIFY2(q.text.contains(start.toString(QStringLiteral("yyyy年MM月dd日"))) &&
                     q.text.contains(QStringLiteral("2010年度")),
                 qPrintable(q.text));
    }
    // Only letters that were written with a date outside 2010 go on to the modify check.
    if (!written || start.year() == 2010)
        return;
    // Modifying that letter later, without touching its date, asks nothing more.
    w.reload();
    // Making 2010001 the list's current row is what makes the modify editor open it.
    QVERIFY(w.list->Query().locate(QStringLiteral("RefNumber"), QStringLiteral("2010001")));
    // The earlier question is cleared so that any count above zero can only come from the modify.
    w.env.script.shown.clear();
    auto modify = w.editor(2);
    child<QLineEdit>(modify.get(), "TxtUnit")->setText(QStringLiteral("另一建设局"));
    modify->BtnOKClick();
    QVERIFY(saved(modify.get()));
    QCOMPARE(w.env.script.shown.size(), 0);
    QCOMPARE(w.column("BuildUnits", "2010001").toString(), QStringLiteral("另一建设局"));
}

// Keys that are not digits or a first point are dropped: 1a2b keeps 12 and x.5 keeps .5, giving
// 12.50; 9 then backspace leaves nothing and a total of 0.00; 1.2.3 drops the second point to
// 1.23, so 1.23 plus 1 gives 2.23. The total always has two decimals.
void TestAddEditRef::feeTotals_data() {
    QTest::addColumn<QString>("signUpKeys");
    QTest::addColumn<QString>("elseKeys");
    QTest::addColumn<QString>("signUp");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("total");
    QTest::newRow("12.5 + 3") << "12.5"
                              << "3"
                              << "12.5"
                              << "3"
                              << "15.50";
    QTest::newRow("letters ignored") << "1a2b"
                                     << "x.5"
                                     << "12"
                                     << ".5"
                                     << "12.50";
    QTest::newRow("other fee only") << ""
                                    << "7"
                                    << ""
                                    << "7"
                                    << "7.00";
    QTest::newRow("typed then erased") << "9\b"
                                       << ""
                                       << ""
                                       << ""
                                       << "0.00";
    QTest::newRow("second point refused") << "1.2.3"
                                          << "1"
                                          << "1.23"
                                          << "1"
                                          << "2.23";
}

void TestAddEditRef::feeTotals() {
    QFETCH(QString, signUpKeys);
    QFETCH(QString, elseKeys);
    QFETCH(QString, signUp);
    QFETCH(QString, other);
    QFETCH(QString, total);
    World w;
    auto e = w.editor(1);
    auto* a = child<QLineEdit>(e.get(), "TxtSignUpCost");
    auto* b = child<QLineEdit>(e.get(), "TxtElseCost");
    QTest::keyClicks(a, signUpKeys);
    QTest::keyClicks(b, elseKeys);
    QCOMPARE(a->text(), signUp);
    QCOMPARE(b->text(), other);
    QCOMPARE(child<QLineEdit>(e.get(), "TxtCountCost")->text(), total);
}

// The clipboard keys work in the amount fields as in any text field; what is not an amount is refused whole,
// however it comes in, and the clerk is told.
void TestAddEditRef::amountKeysDropShortcuts() {
    World w;
    auto e = w.editor(1);
    auto* zb = child<QLineEdit>(e.get(), "TxtZBCost");
    QTest::keyClicks(zb, "8x0");
    QCOMPARE(zb->text(), QStringLiteral("80"));
    QApplication::clipboard()->setText(QStringLiteral("55"));
    QTest::keyClick(zb, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(zb->text(), QStringLiteral("8055"));
    // Pasting through the context menu goes the same way, and moves the total like typing.
    auto* fee = child<QLineEdit>(e.get(), "TxtSignUpCost");
    fee->paste();
    QCOMPARE(fee->text(), QStringLiteral("55"));
    QCOMPARE(child<QLineEdit>(e.get(), "TxtCountCost")->text(), QStringLiteral("55.00"));
    QApplication::clipboard()->setText(QStringLiteral("-5"));
    fee->paste();
    QCOMPARE(fee->text(), QStringLiteral("55"));
    // Pending events are run before the messages are read, so messages the refusals may leave
    // queued are counted too.
    QCoreApplication::processEvents();
    QCOMPARE(w.env.script.texts(),
             (QStringList{QStringLiteral("“中标造价”只能填写金额（数字和一个小数点），“x”不是金额，没有填入。"),
                          QStringLiteral("“报名费用(元)”不能是负数，“-5”没有填入。")}));
    // Moving and deleting still work.
    QTest::keyClick(zb, Qt::Key_Home);
    QTest::keyClick(zb, Qt::Key_Delete);
    QCOMPARE(zb->text(), QStringLiteral("055"));
    // An ordinary field takes any key.
    auto* tel = child<QLineEdit>(e.get(), "TxtTraTel");
    QTest::keyClicks(tel, "a1");
    QCOMPARE(tel->text(), QStringLiteral("a1"));
}

void TestAddEditRef::amountsStoredAsNumbers() {
    World w;
    auto e = w.editor(1);
    nameIt(e.get());
    // 12.5 and 3 are expected back as 15.5 in the total column.
    QTest::keyClicks(child<QLineEdit>(e.get(), "TxtSignUpCost"), "12.5");
    QTest::keyClicks(child<QLineEdit>(e.get(), "TxtElseCost"), "3");
    e->BtnOKClick();
    QVERIFY(saved(e.get()));
    // The typeof query reports how each value is stored: both entered amounts and the total are
    // stored as reals, and the bid left empty is stored as null rather than as an empty text.
    QCOMPARE(w.env
                 .scalar("Select typeof(SignUpCost) || typeof(CountCost) || typeof(ZBCost) From R_RefList "
                         "Where ItemID=1")
                 .toString(),
             QStringLiteral("realrealnull"));
    QCOMPARE(w.column("CountCost", "2010001").toDouble(), 15.5);
}

// Blanks only are refused with the same message as an empty field; Tower against tower and a
// trailing blank pass, because the two fields are compared as exact text, unlike the duplicate
// lookup further on.
void TestAddEditRef::saveChecks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("no name") << ""
                             << "建设局" << false;
    QTest::newRow("no unit") << "一号楼"
                             << "" << false;
    QTest::newRow("both the same") << "一号楼"
                                   << "一号楼" << false;
    QTest::newRow("blanks only") << "   "
                                 << "   " << false;
    QTest::newRow("differ in case") << "Tower"
                                    << "tower" << true;
    QTest::newRow("differ in a blank") << "一号楼 "
                                       << "一号楼" << true;
}

void TestAddEditRef::saveChecks() {
    QFETCH(QString, name);
    QFETCH(QString, unit);
    QFETCH(bool, accepted);
    World w;
    auto e = w.editor(1);
    nameIt(e.get(), name, unit);
    // Clicking the button, instead of calling BtnOKClick, also covers its connection to the save.
    child<QPushButton>(e.get(), "BtnOK")->click();
    QCOMPARE(saved(e.get()), accepted);
    QCOMPARE(w.letters(), accepted ? 1 : 0);
    if (accepted) {
        QVERIFY(w.env.script.shown.isEmpty());
        // The name is stored as typed, so the trailing blank of 一号楼 is kept.
        QCOMPARE(w.column("ProjectName", "2010001").toString(), name);
    } else {
        QCOMPARE(w.env.script.texts(), QStringList{SaveCheckText});
        QCOMPARE(w.env.script.shown.first().title, QStringLiteral("提示"));
        // After a refusal the typed name is still in its field.
        QCOMPARE(child<QLineEdit>(e.get(), "TxtName")->text(), name);
    }
}

// The double-quoted names check that quotes in a project name neither hide a duplicate nor end up
// in the question in another form.
void TestAddEditRef::duplicateQuestion_data() {
    QTest::addColumn<QString>("project");
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << "一号楼" << int(Prompt::Yes);
    QTest::newRow("no") << "一号楼" << int(Prompt::No);
    QTest::newRow("name with a double quote, yes") << "\"东方\"大厦" << int(Prompt::Yes);
    QTest::newRow("name with a double quote, no") << "\"东方\"大厦" << int(Prompt::No);
}

void TestAddEditRef::duplicateQuestion() {
    QFETCH(QString, project);
    QFETCH(int, answer);
    World w;
    w.addLetter(QStringLiteral("2010001"), project);
    auto e = w.editor(1);
    nameIt(e.get(), project);
    w.env.script.answer(Prompt::Button(answer));
    e->BtnOKClick();
    QCOMPARE(w.env.script.shown.size(), 1);
    const auto& asked = w.env.script.shown.first();
    QCOMPARE(asked.title, QStringLiteral("提示：您所开具的介绍信重复"));
    // The question quotes the stored letter's start date and introducer, from addLetter, and mixes
    // \r\r and \n\n breaks, so the text must match character for character.
    QCOMPARE(
        asked.text,
        QStringLiteral("工程名称：") + project +
            QStringLiteral(
                "\r\r此介绍信于：2010-03-01 兹介绍人：张三\n\n已经开具？您真的想开具一张重复的介绍信吗？"));
    QCOMPARE(asked.buttons, Prompt::Buttons(Prompt::Yes | Prompt::No));
    // Yes writes a second letter with the same project, giving 2; No writes nothing and leaves 1.
    const bool yes = answer == Prompt::Yes;
    QCOMPARE(saved(e.get()), yes);
    QCOMPARE(w.letters(), yes ? 2 : 1);

    // The same project in another account set, and a modified letter, ask nothing.
    w.env.script.clear();
    // Set 2's letter takes the name 二号楼, so a new 二号楼 in set 1 matches a letter only in the other
    // set, and no question may come.
    w.env.exec("Update R_RefList Set ProjectName=? Where ItemID=2", {QStringLiteral("二号楼")});
    auto other = w.editor(1);
    nameIt(other.get(), QStringLiteral("二号楼"));
    other->BtnOKClick();
    QVERIFY(saved(other.get()));
    w.reload();
    // Making the first letter current and saving it unchanged asks nothing, although its own name
    // is in the set, and by the yes rows a second time.
    QVERIFY(w.list->Query().first());
    auto modify = w.editor(2);
    modify->BtnOKClick();
    QVERIFY(saved(modify.get()));
    QVERIFY(w.env.script.shown.isEmpty());
}

// The lookup treats Latin upper and lower case as the same, in mixed Chinese text too, but a
// different letter or an extra blank makes it another name.
void TestAddEditRef::duplicateIgnoresLatinCase_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("asked");
    QTest::newRow("lower case") << "Tower A" << "tower a" << true;
    QTest::newRow("upper case, mixed with Chinese") << "一号楼Block b" << "一号楼BLOCK B" << true;
    QTest::newRow("another letter") << "Tower A" << "Tower B" << false;
    QTest::newRow("a blank more") << "Tower A" << "Tower  A" << false;
}

void TestAddEditRef::duplicateIgnoresLatinCase() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, asked);
    World w;
    w.addLetter(QStringLiteral("2010001"), stored);
    auto e = w.editor(1);
    nameIt(e.get(), typed);
    // No is scripted, so a row that asks writes nothing and keeps one letter, and a row that asks
    // nothing saves a second one.
    w.env.script.answer(Prompt::No);
    e->BtnOKClick();
    QCOMPARE(w.env.script.shown.size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(w.env.script.shown.first().title, QStringLiteral("提示：您所开具的介绍信重复"));
    QCOMPARE(saved(e.get()), !asked);
    QCOMPARE(w.letters(), asked ? 1 : 2);
}

void TestAddEditRef::modifyShowsStartOfTexts_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("field");
    QTest::newRow("project") << "ProjectName" << "TxtName";
    QTest::newRow("building unit") << "BuildUnits" << "TxtUnit";
    QTest::newRow("sign-up address") << "SignUpAddres" << "TxtSignUpAddres";
    QTest::newRow("agent's company") << "A_DW" << "TxtA_DW";
    QTest::newRow("approver, a list with typing") << "Auditing" << "CBXAuditing";
}

// A long text opens on its beginning, not scrolled to its end.
void TestAddEditRef::modifyShowsStartOfTexts() {
    QFETCH(QString, column);
    QFETCH(QString, field);
    World w;
    w.addLetter(QStringLiteral("2010001"));
    const QString text = QStringLiteral("浙江省杭州市西湖区某某路一百二十八号栎川建设工程有限公司");
    w.env.exec(QStringLiteral("Update R_RefList Set %1=? Where ItemID=1").arg(column), {text});
    w.reload();
    auto e = w.editor(2);
    e->show();
    QVERIFY(QTest::qWaitForWindowExposed(e.get()));
    QWidget* widget = child<QWidget>(e.get(), field.toLatin1().constData());
    auto* combo = qobject_cast<QComboBox*>(widget);
    // For an editable list the text sits in the list's own line edit.
    QLineEdit* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(widget);
    QVERIFY(edit);
    QCOMPARE(edit->text(), text);
    // The cursor at 0 with nothing selected means the field shows the start of the text.
    QCOMPARE(edit->cursorPosition(), 0);
    QVERIFY(!edit->hasSelectedText());
}

void TestAddEditRef::modifyKeepsNumberAndSet() {
    World w;
    w.addLetter(QStringLiteral("2010001"));
    // A whole row is inserted with its values in column order, so any change to R_RefList's
    // columns has to be made here too; the memo is bound with \r\n breaks, one after each line.
    w.env.exec(
        QStringLiteral(
            "Insert Into R_RefList Values (1, '2010002', '二号楼', '建设局', '李四', '叁', '13800000000', "
            "'王审批', "
            "'预留', '2010-03-01', '2010-03-16', '装饰', '项经理', '技负责', '施工甲', '质检乙', '安全丙', "
            "'有', "
            "'代理公司', '申请单位', '主办人', '010-1234', '报名地址', 12.5, 3, 15.5, '中标', 1000000, "
            "'代理人', '女', "
            "'35', '经营部', '经理', '甲公司', '110101198001010010', '委托备注', ?, NULL, '委托人', '证号')"),
        {QStringLiteral("第一行\r\n第二行\r\n")});
    w.reload();
    // The letter before it goes away: numbers are never reused for an existing letter.
    QVERIFY(w.list->Query().locate("RefNumber", "2010001"));
    QVERIFY(w.list->Query().deleteCurrent());
    QVERIFY(w.list->Query().locate("RefNumber", "2010002"));
    // Every column of the current row is copied before the editor opens, to be compared after the
    // save.
    const QStringList columns = w.list->Query().fieldNames();
    QVariantList before;
    for (int c = 0; c < columns.size(); ++c)
        before << w.list->Query().value(w.list->Query().currentRow(), c);

    auto e = w.editor(2);
    QCOMPARE(e->windowTitle(), QStringLiteral("修改介绍信"));
    QCOMPARE(child<QLineEdit>(e.get(), "TxtNumber")->text(), QStringLiteral("2010002"));
    QVERIFY(!child<QLineEdit>(e.get(), "TxtNumber")->isEnabled());
    // The days field is worked out from the stored dates: 2010-03-01 to 2010-03-16 is 15 days.
    QCOMPARE(child<QSpinBox>(e.get(), "cxSpinDateDay")->value(), 15);
    QCOMPARE(child<QDateEdit>(e.get(), "DateRefEnd")->date(), QDate(2010, 3, 16));
    // The stored 15.5 is shown as stored, not in the two-decimal form of a total computed from
    // typing.
    QCOMPARE(child<QLineEdit>(e.get(), "TxtCountCost")->text(), QStringLiteral("15.5"));
    QCOMPARE(child<QLineEdit>(e.get(), "TxtZBCost")->text(), QStringLiteral("1000000"));
    QCOMPARE(child<QComboBox>(e.get(), "CBXManCount")->currentText(), QStringLiteral("叁"));
    QCOMPARE(child<QComboBox>(e.get(), "ComBoxStatus")->currentText(), QStringLiteral("预留"));
    QCOMPARE(child<QComboBox>(e.get(), "CBXA_Sex")->currentText(), QStringLiteral("女"));
    // The memo is shown with plain \n breaks and without the line break that ends the stored text.
    QCOMPARE(child<QPlainTextEdit>(e.get(), "RefMemo")->toPlainText(), QStringLiteral("第一行\n第二行"));
    QCOMPARE(child<QLineEdit>(e.get(), "TxtA_Memo")->text(), QStringLiteral("委托备注"));

    child<QLineEdit>(e.get(), "TxtName")->setText(QStringLiteral("三号楼"));
    child<QPushButton>(e.get(), "BtnOK")->click();
    QVERIFY(saved(e.get()));
    QCOMPARE(w.letters(), 1);
    // Everything read back as it was stored, except the one field changed.
    RecordSet& rs = w.list->Query();
    QCOMPARE(rs.fieldByName("RefNumber").asString(), QStringLiteral("2010002"));
    // Only the project name may differ after saving; the memo's breaks, the NULL column and the
    // amounts must read back exactly as stored.
    for (int c = 0; c < columns.size(); ++c) {
        const QVariant now = rs.value(rs.currentRow(), c);
        if (columns[c] == QStringLiteral("ProjectName"))
            QCOMPARE(now.toString(), QStringLiteral("三号楼"));
        else
            QVERIFY2(now == before[c],
                     qPrintable(columns[c] + ": " + now.toString() + " != " + before[c].toString()));
    }
    // The saved letter keeps set 1 and number 2010002.
    QCOMPARE(w.env.scalar("Select ItemID || '/' || RefNumber From R_RefList Where ProjectName='三号楼'")
                 .toString(),
             QStringLiteral("1/2010002"));
}

// Each stored line ends in \r\n, the last one included: a typed trailing break is not doubled, an
// empty line inside is kept, and an empty memo stays empty.
void TestAddEditRef::memo_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("blank") << ""
                           << "";
    QTest::newRow("one line") << "abc"
                              << "abc\r\n";
    QTest::newRow("one line and a break") << "abc\n"
                                          << "abc\r\n";
    QTest::newRow("two lines") << "a\nb"
                               << "a\r\nb\r\n";
    QTest::newRow("an empty line inside") << "a\n\nb"
                                          << "a\r\n\r\nb\r\n";
}

void TestAddEditRef::memo() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    World w;
    auto e = w.editor(1);
    nameIt(e.get());
    child<QPlainTextEdit>(e.get(), "RefMemo")->setPlainText(typed);
    e->BtnOKClick();
    QVERIFY(saved(e.get()));
    const QVariant memo = w.column("Memo", "2010001");
    // Even an empty memo is stored as text, not as NULL.
    QVERIFY(!memo.isNull());
    QCOMPARE(memo.toString(), stored);
    // Opened again and saved unchanged, the memo stays the same.
    auto again = w.editor(2);
    again->BtnOKClick();
    QVERIFY(saved(again.get()));
    QCOMPARE(w.column("Memo", "2010001").toString(), stored);
}

void TestAddEditRef::pastedAmountRefused_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("caption");
    QTest::newRow("sign-up fee") << "TxtSignUpCost"
                                 << "报名费用(元)";
    QTest::newRow("other fee") << "TxtElseCost"
                               << "其它费用(元)";
    QTest::newRow("winning bid") << "TxtZBCost"
                                 << "中标造价";
}

void TestAddEditRef::pastedAmountRefused() {
    QFETCH(QString, field);
    QFETCH(QString, caption);
    World w;
    // Added: nothing may reach the database.
    auto e = w.editor(1);
    nameIt(e.get());
    auto* amount = e->findChild<QLineEdit*>(field);
    QVERIFY(amount);
    // setText goes past the key filter, as a paste through other means could, so only the check on
    // save stands between 12元 and the database.
    amount->setText(QStringLiteral("12元"));
    e->BtnOKClick();
    QVERIFY(!saved(e.get()));
    QCOMPARE(w.letters(), 0);
    QCOMPARE(w.env.script.shown.size(), 1);
    QVERIFY(w.env.script.lastText().contains(caption));
    QVERIFY(w.env.script.lastText().contains(QStringLiteral("12元")));
    // The list back in Browse shows the refused save left no unfinished new row behind.
    QCOMPARE(w.list->Query().state(), RecordSet::State::Browse);
    // Corrected, the same dialog saves.
    amount->setText(QStringLiteral("12"));
    e->BtnOKClick();
    QVERIFY(saved(e.get()));
    QCOMPARE(w.letters(), 1);

    // Modified: the stored letter stays as it was.
    auto m = w.editor(2);
    child<QLineEdit>(m.get(), "TxtName")->setText(QStringLiteral("改名"));
    m->findChild<QLineEdit*>(field)->setText(QStringLiteral("abc"));
    m->BtnOKClick();
    QVERIFY(!saved(m.get()));
    QCOMPARE(w.column("ProjectName", "2010001").toString(), QStringLiteral("一号楼"));
    QCOMPARE(w.list->Query().state(), RecordSet::State::Browse);
}

// The limit is ten trillion: a bid of exactly 10000000000000 or a fee of 99999999999999 is too
// large, and two fees of 5000000000000, or 9999999999999.99 plus 0.01, reach it in the total,
// which is the field then named; 9999999999999.98 plus 0.01 stays just under. Blanks around an
// amount are allowed and blanks inside are not, a sign, an exponent or a second point is no
// amount, and decimals beyond the fen are refused only when they are not zeros.
void TestAddEditRef::amountRules_data() {
    QTest::addColumn<QString>("signUp");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("bid");
    QTest::addColumn<QString>("named"); // the field the refusal names; empty: the letter is saved
    QTest::addColumn<QString>("reason");
    const QString signUp = QStringLiteral("报名费用(元)");
    const QString other = QStringLiteral("其它费用(元)");
    const QString bid = QStringLiteral("中标造价");
    const QString total = QStringLiteral("金额合计(元)");
    QTest::newRow("negative fee") << "-5" << "" << "" << signUp << QStringLiteral("负数");
    QTest::newRow("negative bid") << "" << "" << " -100.5" << bid << QStringLiteral("负数");
    QTest::newRow("exponent") << "" << "1e5" << "" << other << QStringLiteral("不是有效的金额");
    QTest::newRow("plus sign") << "+5" << "" << "" << signUp << QStringLiteral("不是有效的金额");
    QTest::newRow("two points") << "" << "" << "1.2.3" << bid << QStringLiteral("不是有效的金额");
    QTest::newRow("blank inside") << "1 000" << "" << "" << signUp << QStringLiteral("不是有效的金额");
    QTest::newRow("fee of a hundred trillion") << "" << "99999999999999" << "" << other << QStringLiteral("太大");
    QTest::newRow("bid of ten trillion") << "" << "" << "10000000000000" << bid << QStringLiteral("太大");
    QTest::newRow("fees adding up to ten trillion") << "5000000000000" << "5000000000000" << "" << total
                                                    << QStringLiteral("10000000000000");
    QTest::newRow("cents carrying the total over") << "9999999999999.99" << "0.01" << "" << total
                                                   << QStringLiteral("10000000000000");
    QTest::newRow("just below the limit") << "9999999999999.98" << "0.01" << "0009999999999999.9" << ""
                                          << "";
    QTest::newRow("plain amounts") << "12." << ".5" << " 300 " << "" << "";
    QTest::newRow("half a fen") << "0.005" << "" << "" << signUp << QStringLiteral("两位小数");
    QTest::newRow("a tenth of a fen on the bid") << "" << "" << "100.001" << bid << QStringLiteral("两位小数");
    QTest::newRow("three decimals of other fees") << "" << "1.234" << "" << other << QStringLiteral("两位小数");
    QTest::newRow("zeros after the fen") << "12.500" << "0.10" << "7.0000" << "" << "";
}

// Amounts pasted past the key filter are checked on save: a refusal names the field, keeps the dialog open
// and writes nothing.
void TestAddEditRef::amountRules() {
    QFETCH(QString, signUp);
    QFETCH(QString, other);
    QFETCH(QString, bid);
    QFETCH(QString, named);
    QFETCH(QString, reason);
    World w;
    auto e = w.editor(1);
    nameIt(e.get());
    child<QLineEdit>(e.get(), "TxtSignUpCost")->setText(signUp);
    child<QLineEdit>(e.get(), "TxtElseCost")->setText(other);
    child<QLineEdit>(e.get(), "TxtZBCost")->setText(bid);
    e->BtnOKClick();
    if (named.isEmpty()) {
        QVERIFY2(saved(e.get()), qPrintable(w.env.script.lastText()));
        QCOMPARE(w.letters(), 1);
        // A saved bid has to come back as the number its trimmed text reads: 300 for " 300 ", and
        // 9999999999999.9 for the bid written with leading zeros.
        QCOMPARE(w.column("ZBCost", "2010001").toDouble(), bid.trimmed().toDouble());
        return;
    }
    QVERIFY(!saved(e.get()));
    QCOMPARE(w.letters(), 0);
    // After any refusal the list is back in Browse, with no unfinished new row.
    QCOMPARE(w.list->Query().state(), RecordSet::State::Browse);
    QCOMPARE(w.env.script.shown.size(), 1);
    QCOMPARE(w.env.script.shown.first().title, QStringLiteral("提示"));
    // The field is named inside the Chinese quotation marks, as the refusal quotes it.
    QVERIFY2(w.env.script.lastText().contains(QStringLiteral("“") + named + QStringLiteral("”")),
             qPrintable(w.env.script.lastText()));
    QVERIFY2(w.env.script.lastText().contains(reason), qPrintable(w.env.script.lastText()));
}

// Each text field's length limit is its column's size: 255 for most, 10 for the agent's sex and 30
// for the card number.
void TestAddEditRef::textFieldsTakeTheirColumnsSize_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("size");
    QTest::newRow("project") << "TxtName" << "ProjectName" << 255;
    QTest::newRow("builder") << "TxtUnit" << "BuildUnits" << 255;
    QTest::newRow("introducer") << "TxtMan" << "Introducer" << 255;
    QTest::newRow("address") << "TxtSignUpAddres" << "SignUpAddres" << 255;
    QTest::newRow("transactor, typed in its list") << "CBXTransactor" << "Transactor" << 255;
    QTest::newRow("agent") << "TxtAtrPerson" << "ArtName" << 255;
    QTest::newRow("agent's sex") << "CBXA_Sex" << "A_Sex" << 10;
    QTest::newRow("agent's card") << "TxtCardCode" << "A_CardCode" << 30;
    QTest::newRow("attorney remark") << "TxtA_Memo" << "A_Memo" << 255;
}

// A 2,000-character paste stops at the column's size, and what is stored is what the field shows.
void TestAddEditRef::textFieldsTakeTheirColumnsSize() {
    QFETCH(QString, field);
    QFETCH(QString, column);
    QFETCH(int, size);
    World w;
    auto e = w.editor(1);
    nameIt(e.get());
    QLineEdit* edit = e->findChild<QLineEdit*>(field);
    if (!edit)
        edit = child<QComboBox>(e.get(), qPrintable(field))->lineEdit();
    QVERIFY(edit);
    edit->setFocus();
    // 2,000 characters are pasted over a selection of the whole field, so the result is what the
    // limit lets in, not an old text with the paste added.
    QApplication::clipboard()->setText(QString(2000, QChar(u'楼')));
    edit->selectAll();
    edit->paste();
    QCOMPARE(edit->text().size(), size);
    // A card number of this kind is no ID number: the clerk is warned and may keep it.
    if (column == QLatin1String("A_CardCode"))
        w.env.script.answer(Prompt::Yes);
    e->BtnOKClick();
    QVERIFY2(saved(e.get()), qPrintable(w.env.script.lastText()));
    QCOMPARE(w.column(column, "2010001").toString(), QString(size, QChar(u'楼')));
    // No text field of the editor is left without its limit.
    auto again = w.editor(1);
    // Every line edit of a fresh editor must be limited to 255 or less; a line edit left at Qt's
    // default limit of 32767 fails here. Edits whose parent is a spin box, which covers the date
    // fields and the days field, and the four amount fields are skipped.
    for (QLineEdit* any : again->findChildren<QLineEdit*>()) {
        if (qobject_cast<QAbstractSpinBox*>(any->parentWidget()) ||
            QStringList{"TxtSignUpCost", "TxtElseCost", "TxtCountCost", "TxtZBCost"}.contains(any->objectName()))
            continue; // the dates and the days; amounts are numbers, checked as amounts
        QVERIFY2(any->maxLength() <= 255, qPrintable(any->objectName() + QLatin1Char('/') + any->parentWidget()->objectName()));
    }
}

// A letter stored before the limits, with a longer name, opens and saves again without losing a character.
void TestAddEditRef::olderLongerTextKeptWhole() {
    World w;
    const QString longName = QString(300, QChar(u'长'));
    w.env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, DateStart, DateEnd) "
                              "Values (1, '2010001', ?, '建设局', '2010-03-01', '2010-03-31')"),
               {longName});
    w.reload();
    auto m = w.editor(2);
    QCOMPARE(child<QLineEdit>(m.get(), "TxtName")->text(), longName);
    child<QLineEdit>(m.get(), "TxtMan")->setText(QStringLiteral("李四"));
    m->BtnOKClick();
    QVERIFY2(saved(m.get()), qPrintable(w.env.script.lastText()));
    QCOMPARE(w.column("ProjectName", "2010001").toString(), longName);
    QCOMPARE(w.column("Introducer", "2010001").toString(), QStringLiteral("李四"));
}

void TestAddEditRef::failedPostKeepsDialog() {
    World w;
    // A database that refuses every letter stands in for a full disk.
    QVERIFY(w.env.refuse(QStringLiteral("R_RefList"), QStringLiteral("INSERT"), QStringLiteral("磁盘已满")));
    auto e = w.editor(1);
    nameIt(e.get());
    e->BtnOKClick();
    QVERIFY(!saved(e.get()));
    QCOMPARE(w.env.script.shown.size(), 1);
    QVERIFY(w.env.script.lastText().contains(QStringLiteral("没有保存")));
    // After the failed write the list is back in Browse with no row, so nothing half written is
    // shown.
    QCOMPARE(w.list->Query().state(), RecordSet::State::Browse);
    QCOMPARE(w.list->Query().recordCount(), 0);
    // Once inserts are allowed again, the same dialog, still open, saves on the next click.
    QVERIFY(w.env.allow(QStringLiteral("R_RefList"), QStringLiteral("INSERT")));
    e->BtnOKClick();
    QVERIFY(saved(e.get()));
    QCOMPARE(w.letters(), 1);
}

void TestAddEditRef::cancelWritesNothing() {
    World w;
    // Starts as true, so the false read below can only come from ShowAddEditRef.
    bool result = true;
    // The callback runs once the dialog opened by ShowAddEditRef below is shown modally; it fills
    // the two fields, so the letter counts as changed, and then presses Escape.
    whenModal([&](QWidget* modal) {
        auto* e = qobject_cast<TFrmAddEditRef*>(modal);
        QVERIFY(e);
        nameIt(e);
        QTest::keyClick(e, Qt::Key_Escape);
    });
    // The Yes answers the question about dropping the changes, so the dialog closes,
    // ShowAddEditRef returns false and nothing is written.
    w.env.script.answer(Prompt::Yes); // 是否放弃修改
    result = ShowAddEditRef(w.env.ctx(), *w.list, EditMode::Add);
    QVERIFY(!result);
    QCOMPARE(w.letters(), 0);
    QCOMPARE(w.env.script.texts(), QStringList{QStringLiteral("介绍信资料已经修改，是否放弃修改？")});
}

void TestAddEditRef::pickAgent_data() {
    QTest::addColumn<bool>("choose");
    QTest::newRow("chosen") << true;
    QTest::newRow("cancelled") << false;
}

// One client is inserted with all seven fields that picking fills; the picker is opened from the
// tool button and either chosen or cancelled.
void TestAddEditRef::pickAgent() {
    QFETCH(bool, choose);
    World w;
    w.env.exec("Insert Into E_Client (Name, Sex, Age, Branch, Duty, Company, CardID) Values "
               "('钱七', '男', '41', '工程部', '主任', '乙公司', '110101197901010011')");
    auto e = w.editor(1);
    // The editor is shown, not run modally, so the one modal window met by the callback is the
    // picker; the check on the editor itself guards against handling the wrong window.
    e->show();
    child<QLineEdit>(e.get(), "TxtAtrPerson")->setText(QStringLiteral("原来的人"));
    child<QLineEdit>(e.get(), "TxtA_Memo")->setText(QStringLiteral("原备注"));
    bool pickerOpened = false;
    whenModal([&](QWidget* picker) {
        pickerOpened = picker != e.get();
        if (!pickerOpened)
            return;
        // The picker's buttons are looked up by name; when one is missing the picker is closed, so
        // the test cannot hang on a window nobody answers.
        auto* button = picker->findChild<QPushButton*>(choose ? "BtnOK" : "BtnCancel");
        if (button)
            button->click();
        else
            picker->close();
    });
    child<QToolButton>(e.get(), "TxtAtrPersonButton")->click();
    QVERIFY(pickerOpened);
    // Choosing fills the name, sex, age, branch, duty, company and card number from the client;
    // cancelling keeps the typed name and leaves the other six empty, as they were. The agent's
    // remark is left alone either way.
    const QStringList expected =
        choose ? QStringList{"钱七", "男", "41", "工程部", "主任", "乙公司", "110101197901010011"}
               : QStringList{"原来的人", "", "", "", "", "", ""};
    QCOMPARE(child<QLineEdit>(e.get(), "TxtAtrPerson")->text(), expected[0]);
    QCOMPARE(child<QComboBox>(e.get(), "CBXA_Sex")->currentText(), expected[1]);
    QCOMPARE(child<QLineEdit>(e.get(), "TxtA_age")->text(), expected[2]);
    QCOMPARE(child<QLineEdit>(e.get(), "TxtA_Bumen")->text(), expected[3]);
    QCOMPARE(child<QLineEdit>(e.get(), "TxtA_ZhiWu")->text(), expected[4]);
    QCOMPARE(child<QLineEdit>(e.get(), "TxtA_DW")->text(), expected[5]);
    QCOMPARE(child<QLineEdit>(e.get(), "TxtCardCode")->text(), expected[6]);
    QCOMPARE(child<QLineEdit>(e.get(), "TxtA_Memo")->text(), QStringLiteral("原备注"));
    QVERIFY(e->isVisible());
    // Picking writes nothing; the letter takes the agent when it is saved.
    QCOMPARE(w.letters(), 0);
    nameIt(e.get());
    e->BtnOKClick();
    QVERIFY(saved(e.get()));
    QCOMPARE(w.column("ArtName", "2010001").toString(), expected[0]);
    QCOMPARE(w.column("A_CardCode", "2010001").toString(), expected[6]);
}

// QTEST_MAIN gives the tests a full application, which the shown windows, the mouse clicks and the
// clipboard need.
QTEST_MAIN(TestAddEditRef)
#include "tst_addeditref.moc"
