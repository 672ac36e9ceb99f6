// The client-agent register and its editor: the list in both modes, picking for the letter editor, add,
// modify and delete through the list's own result set, the name check and a refused write.
#include "support/Modal.h"
#include "support/TestEnv.h"

#include "attorney/AddClient.h"
#include "attorney/Client.h"
#include "attorney/ClientPick.h"
#include "ui/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace {

// Database column names of E_Client, in the order used for the grid columns, `ClientAgentFields`
// and `Editors`; `agents()` reads each cell by these names, so reordering one list breaks the
// comparisons against the others.
const QStringList Columns = {QStringLiteral("Name"),   QStringLiteral("Sex"),     QStringLiteral("Age"),
                             QStringLiteral("Branch"), QStringLiteral("Duty"),    QStringLiteral("Company"),
                             QStringLiteral("CardID")};
// Object names of the editor's seven input widgets, matched by index to `Columns`: `Editors[i]`
// edits column `Columns[i]`. `CBXA_Sex` is a combo box and the rest are line edits, which is why
// the text helpers check for a combo first.
const char* const Editors[] = {"TxtAtrPerson", "CBXA_Sex", "TxtA_age", "TxtA_Bumen",
                               "TxtA_ZhiWu",   "TxtA_DW",  "TxtCardCode"};

// Adds two agents in a known order, so that row 0 is 王五 and row 1 is 赵六; later tests rely on this
// when they call `moveTo(0)` or `moveTo(1)` and expect those names back. The second card number
// ends in X, so the CardID column has to hold text.
void addAgents(TestEnv& env) {
    env.exec(QStringLiteral("Insert Into E_Client (Name, Sex, Age, Branch, Duty, Company, CardID) Values "
                            "('王五', '男', '35', '经营部', '经理', '甲建设公司', '110101198001011232'), "
                            "('赵六', '女', '28', '工程部', '主管', '乙建设公司', '32010219920102234X')"));
}

// Every agent row in rowid order, each as its seven texts.
QList<QStringList> agents(TestEnv& env) {
    // Reads the table cell by cell through scalar queries: the count first, then one query per
    // column and row, using `Offset i` over rowid order. For the two seeded agents that is 1 + 2×7
    // = 15 queries, and an empty table gives an empty list.
    QList<QStringList> rows;
    const qint64 n = env.scalar(QStringLiteral("Select Count(*) From E_Client")).toLongLong();
    for (qint64 i = 0; i < n; ++i) {
        QStringList row;
        for (const QString& c : Columns)
            row << env.scalar(QStringLiteral("Select ") + c + QStringLiteral(" From E_Client Order By rowid "
                                                                               "Limit 1 Offset ?"),
                              {i})
                       .toString();
        rows << row;
    }
    return rows;
}

// Puts the fields in the same order as `Columns`, so a picked record can be compared directly with
// a row returned by `agents()`.
QStringList fieldsOf(const ClientAgentFields& f) {
    return {f.name, f.sex, f.age, f.branch, f.duty, f.company, f.cardId};
}

// A missing widget stops the whole run through `qFatal` instead of returning null. A renamed
// object name then fails with its name printed rather than crashing on a null pointer later.
template <typename T> T* child(QObject* parent, const char* name) {
    auto* c = parent->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// `findChild<QWidget*>` matches any widget type, and `qobject_cast` returns null when the widget
// is not a combo box. In that case the lookup is repeated as a line edit, and `child()` aborts if
// that is missing too.
QString editorText(QWidget* editor, const char* name) {
    if (auto* combo = qobject_cast<QComboBox*>(editor->findChild<QWidget*>(QString::fromLatin1(name))))
        return combo->currentText();
    return child<QLineEdit>(editor, name)->text();
}

// Writing through `setEditText` puts text into an editable combo even when it is not one of its
// items. The tests use this to enter 不详 and 其他, which are neither of the items 男 and 女.
void setEditorText(QWidget* editor, const char* name, const QString& text) {
    if (auto* combo = qobject_cast<QComboBox*>(editor->findChild<QWidget*>(QString::fromLatin1(name))))
        combo->setEditText(text);
    else
        child<QLineEdit>(editor, name)->setText(text);
}

// Fills the editor with the seven texts and presses 确定.
void fillAndConfirm(TFrmAddClient* editor, const QStringList& texts) {
    // Reads exactly seven entries with `at()`, so `texts` must have at least seven, in `Columns`
    // order.
    for (int i = 0; i < 7; ++i)
        setEditorText(editor, Editors[i], texts.at(i));
    // Clicks the real button, so the confirmation runs through the same clicked path a user would
    // trigger.
    QTest::mouseClick(child<QPushButton>(editor, "BtnOK"), Qt::LeftButton);
}

// The name has spaces around it and the sex is not one of the combo items. `addStoresAsTyped`
// expects both to come back from the table unchanged, so the editor neither trims values nor
// limits the sex to its list.
const QStringList Newcomer = {QStringLiteral("  孙七 "), QStringLiteral("不详"), QStringLiteral("41"),
                              QStringLiteral("技术部"), QStringLiteral("总工"), QStringLiteral("丙公司"),
                              QStringLiteral("330106198301013451")};

} // namespace

// Each private slot is a Qt Test function; a slot ending in `_data` supplies the rows for the
// function of the same name, which reads them with `QFETCH`.
class TestClient : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void listLayout();
    void windowHeights_data();
    void windowHeights();
    void pickReturnsCurrentRow_data();
    void pickReturnsCurrentRow();
    void cancelPicksNothing_data();
    void cancelPicksNothing();
    void chooseOnEmptyListStays();
    void manageDoubleClickCloses();
    void enterChoosesOnlyWhenPicking_data();
    void enterChoosesOnlyWhenPicking();
    void editorLayout();
    void addStoresAsTyped();
    void addedWhilePickingCanBeChosen();
    void pickingChangesNeedRight_data();
    void pickingChangesNeedRight();
    void modifyChangesCurrentRow();
    void modifyOnEmptyListAdds();
    void blankNameRefused_data();
    void blankNameRefused();
    void refusedPostKeepsEditorOpen();
    void deleteAnswer_data();
    void deleteAnswer();
    void deleteOnEmptyListChangesNothing();
    void fieldsTakeTheirColumnsSize();
};

// Qt Test calls `cleanup()` after every test function, and after each data row, so
// `closeLeftovers` runs between all of them.
void TestClient::cleanup() {
    closeLeftovers();
}

void TestClient::listLayout() {
    TestEnv env;
    QVERIFY(env.ok());
    addAgents(env);
    // Manage mode on two rows: the checks cover the window texts, grid size and captions, the
    // stored values reaching the grid, and the popup's actions with their object names.
    TFrmClient dialog(env.ctx(), ClientMode::Manage);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("委托代理人"));
    QCOMPARE(child<QLabel>(&dialog, "LblHeader")->text(), QStringLiteral("此处可以新增、修改委托代理人资料。"));
    DataGrid* grid = dialog.grid();
    QCOMPARE(grid->objectName(), QStringLiteral("cxGridTableClient"));
    QCOMPARE(grid->size(), QSize(566, 383));
    QCOMPARE(grid->emptyText(), QStringLiteral("<无数据>"));
    QVERIFY(grid->columnsFitWidth());
    QStringList captions;
    for (int i = 0; i < grid->columnCount(); ++i)
        captions << grid->columnCaption(i);
    QCOMPARE(captions, (QStringList{QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("年龄"),
                                    QStringLiteral("部门"), QStringLiteral("职务"), QStringLiteral("所属单位"),
                                    QStringLiteral("身份证号码")}));
    QCOMPARE(grid->model()->rowCount(), 2);
    QCOMPARE(grid->model()->index(1, 0).data().toString(), QStringLiteral("赵六"));
    // The card number of row 1 ends in X and shows as stored, so the column is displayed as text.
    QCOMPARE(grid->model()->index(1, 6).data().toString(), QStringLiteral("32010219920102234X"));
    QStringList menu;
    for (QAction* a : dialog.PopupMenu1()->actions())
        menu << a->objectName() + QLatin1Char(' ') + a->text();
    QCOMPARE(menu, (QStringList{QStringLiteral("A2 新增(&A)"), QStringLiteral("M2 修改(&M)"),
                                QStringLiteral("D2 删除(&D)")}));
    QCOMPARE(child<QPushButton>(&dialog, "BtnOK")->text(), QStringLiteral("选择"));
    QCOMPARE(child<QPushButton>(&dialog, "BtnCancel")->text(), QStringLiteral("取消"));
    // A y of 450 is one pixel below the 449-pixel client height that `windowHeights` expects in
    // manage mode, so the buttons lie outside the visible area there.
    QCOMPARE(child<QPushButton>(&dialog, "BtnOK")->y(), 450);
}

void TestClient::windowHeights_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("outer");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("buttonsSeen");
    // Managing keeps the designed client height; picking sets the whole window's height, frame included.
    QTest::newRow("manage") << 0 << false << 449 << false;
    QTest::newRow("pick") << 1 << true << 509 << true;
}

void TestClient::windowHeights() {
    QFETCH(int, mode);
    QFETCH(bool, outer);
    QFETCH(int, height);
    QFETCH(bool, buttonsSeen);
    TestEnv env;
    QVERIFY(env.ok());
    TFrmClient dialog(env.ctx(), ClientMode(mode));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // `outer` chooses the frame height, title bar included, over the client height, because
    // picking sizes the whole window to 509 while managing keeps a client area 449 high.
    QCOMPARE(outer ? dialog.frameGeometry().height() : dialog.height(), height);
    QCOMPARE(dialog.width(), 582);
    for (const char* name : {"BtnOK", "BtnCancel"}) {
        const QRect button = child<QPushButton>(&dialog, name)->geometry();
        // Checking both `contains` and `intersects` makes the buttons either wholly inside the
        // client area when picking, or wholly outside it when managing, never cut off partway.
        QCOMPARE(dialog.rect().contains(button), buttonsSeen);
        QCOMPARE(dialog.rect().intersects(button), buttonsSeen);
    }
}

void TestClient::pickReturnsCurrentRow_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("button") << "button";
    QTest::newRow("double-click") << "double-click";
}

void TestClient::pickReturnsCurrentRow() {
    QFETCH(QString, how);
    TestEnv env;
    QVERIFY(env.ok());
    addAgents(env);
    bool seen = false;
    // `ShowClient` builds and runs the list itself, so this handler, called once the modal
    // `TFrmClient` is up, is the only place the test can select a row and press a button; `seen`
    // records that it ran.
    whenModal<TFrmClient>(
        [how](TFrmClient* list) {
            QVERIFY(list->ClientQuery().Query().moveTo(1));
            if (how == QLatin1String("button")) {
                QTest::mouseClick(child<QPushButton>(list, "BtnOK"), Qt::LeftButton);
            } else {
                DataGrid* grid = list->grid();
                // The double-click lands on column 2 (Age) of row 1, so any cell of the current
                // row picks the whole agent, not just the name cell.
                const QRect cell = grid->visualRect(grid->model()->index(1, 2));
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            }
        },
        &seen);
    ClientAgentFields picked;
    QVERIFY(ShowClient(env.ctx(), ClientMode::Pick, &picked));
    QVERIFY(seen);
    QCOMPARE(fieldsOf(picked), agents(env).at(1));
    // Picking must not raise any prompt.
    QVERIFY(env.script.shown.isEmpty());
}

void TestClient::cancelPicksNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("button") << "button";
    QTest::newRow("escape") << "escape";
}

void TestClient::cancelPicksNothing() {
    QFETCH(QString, how);
    TestEnv env;
    QVERIFY(env.ok());
    addAgents(env);
    bool seen = false;
    whenModal<TFrmClient>(
        [how](TFrmClient* list) {
            if (how == QLatin1String("button"))
                QTest::mouseClick(child<QPushButton>(list, "BtnCancel"), Qt::LeftButton);
            else
                QTest::keyClick(list, Qt::Key_Escape);
        },
        &seen);
    // The output record is filled in beforehand, so the checks after cancelling prove that
    // `ShowClient` leaves it untouched when it returns false; sex stays at its default empty
    // value.
    ClientAgentFields picked;
    picked.name = QStringLiteral("已填");
    picked.cardId = QStringLiteral("123");
    QVERIFY(!ShowClient(env.ctx(), ClientMode::Pick, &picked));
    QVERIFY(seen);
    QCOMPARE(picked.name, QStringLiteral("已填"));
    QCOMPARE(picked.cardId, QStringLiteral("123"));
    QVERIFY(picked.sex.isEmpty());
}

void TestClient::chooseOnEmptyListStays() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmClient dialog(env.ctx(), ClientMode::Pick);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // On an empty list, Choose keeps the dialog open, records no choice and shows no prompt.
    QTest::mouseClick(child<QPushButton>(&dialog, "BtnOK"), Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.hasChosen());
    QVERIFY(env.script.shown.isEmpty());
}

void TestClient::manageDoubleClickCloses() {
    TestEnv env;
    QVERIFY(env.ok());
    addAgents(env);
    TFrmClient dialog(env.ctx(), ClientMode::Manage);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    DataGrid* grid = dialog.grid();
    // In manage mode, a double-click on row 0 closes the dialog as Accepted without choosing
    // anything.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Managing hands nothing on.
    QVERIFY(!dialog.hasChosen());
}

void TestClient::enterChoosesOnlyWhenPicking_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("closes");
    QTest::newRow("manage") << 0 << false;
    QTest::newRow("pick") << 1 << true;
}

void TestClient::enterChoosesOnlyWhenPicking() {
    QFETCH(int, mode);
    QFETCH(bool, closes);
    TestEnv env;
    QVERIFY(env.ok());
    addAgents(env);
    TFrmClient dialog(env.ctx(), ClientMode(mode));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Gives the grid focus so the Return key goes to it; with `moveTo(1)` on the seeded rows, a
    // choice in pick mode is 赵六.
    dialog.grid()->setFocus();
    QVERIFY(dialog.ClientQuery().Query().moveTo(1));
    QTest::keyClick(dialog.grid(), Qt::Key_Return);
    QCOMPARE(dialog.isVisible(), !closes);
    QCOMPARE(dialog.hasChosen(), closes);
    if (closes)
        QCOMPARE(dialog.chosen().name, QStringLiteral("赵六"));
}

void TestClient::editorLayout() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmClient list(env.ctx(), ClientMode::Manage);
    // The third argument is the editor mode; `blankNameRefused` passes 1 to add and 2 to modify.
    TFrmAddClient editor(env.ctx(), list.ClientQuery(), 1);
    QCOMPARE(editor.size(), QSize(379, 247));
    QCOMPARE(child<QGroupBox>(&editor, "PanelClient")->title(), QStringLiteral("委托代理人-信息"));
    auto* sex = child<QComboBox>(&editor, "CBXA_Sex");
    QVERIFY(sex->isEditable());
    QCOMPARE(sex->count(), 2);
    QCOMPARE(sex->itemText(0), QStringLiteral("男"));
    QCOMPARE(sex->itemText(1), QStringLiteral("女"));
    QCOMPARE(child<QLineEdit>(&editor, "TxtAtrPerson")->toolTip(),
             QStringLiteral("说明：请输入当前介绍信法人委托人的姓名。"));
    QCOMPARE(child<QLineEdit>(&editor, "TxtCardCode")->toolTip(),
             QStringLiteral("说明：请输入当前介绍信法人委托人的身份证号码。"));
    QCOMPARE(child<QPushButton>(&editor, "BtnOK")->text(), QStringLiteral("确定"));
    QCOMPARE(child<QPushButton>(&editor, "BtnCancel")->text(), QStringLiteral("取消"));
    // Every field and its label lie inside the panel, and the panel and the buttons inside the dialog.
    const QRect panel = child<QGroupBox>(&editor, "PanelClient")->geometry();
    QVERIFY(editor.rect().contains(panel));
    for (const char* name : Editors)
        QVERIFY2(QRect(QPoint(0, 0), panel.size()).contains(editor.findChild<QWidget*>(name)->geometry()), name);
    QVERIFY(editor.rect().contains(child<QPushButton>(&editor, "BtnCancel")->geometry()));
}

// Each field takes what its E_Client column holds (the sex, the age and the card less than a Text column).
void TestClient::fieldsTakeTheirColumnsSize() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmClient list(env.ctx(), ClientMode::Manage);
    TFrmAddClient editor(env.ctx(), list.ClientQuery(), 1);
    // Each value is the length a field keeps after 400 characters are typed into it. For example,
    // 400 × 代 in `TxtCardCode` reads back as 30, and the sex combo's edit text is cut to 10.
    const int sizes[] = {255, 10, 10, 255, 255, 255, 30};
    for (int i = 0; i < 7; ++i) {
        setEditorText(&editor, Editors[i], QString(400, QChar(u'代')));
        QCOMPARE(editorText(&editor, Editors[i]).size(), sizes[i]);
    }
}

void TestClient::addStoresAsTyped() {
    TestEnv env;
    QVERIFY(env.ok());
    addAgents(env);
    TFrmClient list(env.ctx(), ClientMode::Manage);
    bool seen = false;
    QString caption;
    QStringList before;
    whenModal<TFrmAddClient>(
        [&](TFrmAddClient* editor) {
            caption = editor->windowTitle();
            for (const char* name : Editors)
                before << editorText(editor, name);
            // The editor must open blank, titled for adding; the values typed here are stored as
            // given, spaces included.
            fillAndConfirm(editor, Newcomer);
        },
        &seen);
    // The checks below assume the modal editor has already closed, with the handler having run, by
    // the time `A2Click` returns.
    list.A2Click();
    QVERIFY(seen);
    QCOMPARE(caption, QStringLiteral("新增委托代理人"));
    QCOMPARE(before, QStringList(7, QString()));
    const QList<QStringList> rows = agents(env);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(2), Newcomer);
    // The list shows it without a new query, as its current row.
    QCOMPARE(list.grid()->model()->rowCount(), 3);
    QCOMPARE(list.grid()->model()->index(2, 0).data().toString(), Newcomer.at(0));
    // The new row is appended as row 2 and becomes current, so a following Choose would pick it.
    QCOMPARE(list.ClientQuery().Query().currentRow(), 2);
    QVERIFY(env.script.shown.isEmpty());
}

void TestClient::addedWhilePickingCanBeChosen() {
    TestEnv env;
    QVERIFY(env.ok());
    // This operator has P5, the register's right named in the comment on
    // `pickingChangesNeedRight`, so adding is allowed from pick mode here.
    env.loginAs(QStringLiteral("张三"), QStringLiteral("P1=1\r\nP5=1"));
    TFrmClient list(env.ctx(), ClientMode::Pick);
    whenModal<TFrmAddClient>([](TFrmAddClient* editor) { fillAndConfirm(editor, Newcomer); });
    list.A2Click();
    // No row is selected by hand; the choice works only because adding leaves the new agent as the
    // current row.
    list.BtnOKClick();
    QVERIFY(list.hasChosen());
    QCOMPARE(fieldsOf(list.chosen()), Newcomer);
}

void TestClient::modifyChangesCurrentRow() {
    TestEnv env;
    QVERIFY(env.ok());
    addAgents(env);
    const QList<QStringList> original = agents(env);
    TFrmClient list(env.ctx(), ClientMode::Manage);
    QVERIFY(list.ClientQuery().Query().moveTo(1));
    QString caption;
    QStringList shown;
    QStringList changed = original.at(1);
    // Changes only the sex, to a value outside the combo's items, and the duty, so the check can
    // tell that just those two cells of row 1 change and row 0 stays as it was.
    changed[1] = QStringLiteral("其他");
    changed[4] = QStringLiteral("副总");
    whenModal<TFrmAddClient>([&](TFrmAddClient* editor) {
        caption = editor->windowTitle();
        for (const char* name : Editors)
            shown << editorText(editor, name);
        fillAndConfirm(editor, changed);
    });
    list.M2Click();
    QCOMPARE(caption, QStringLiteral("修改委托代理人资料"));
    QCOMPARE(shown, original.at(1));
    const QList<QStringList> rows = agents(env);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0), original.at(0));
    QCOMPARE(rows.at(1), changed);
    QCOMPARE(list.grid()->model()->index(1, 4).data().toString(), QStringLiteral("副总"));
}

void TestClient::modifyOnEmptyListAdds() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmClient list(env.ctx(), ClientMode::Manage);
    QStringList shown;
    whenModal<TFrmAddClient>([&](TFrmAddClient* editor) {
        for (const char* name : Editors)
            shown << editorText(editor, name);
        fillAndConfirm(editor, Newcomer);
    });
    // With no current row, Modify opens blank fields, and confirming inserts a row instead of
    // changing one.
    list.M2Click();
    QCOMPARE(shown, QStringList(7, QString()));
    QCOMPARE(agents(env), QList<QStringList>{Newcomer});
    QCOMPARE(list.grid()->model()->rowCount(), 1);
}

void TestClient::blankNameRefused_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    // Mode 1 adds and mode 2 modifies. Spaces and tabs count as blank here, yet `Newcomer`'s
    // spaced name is stored as typed, so spaces are ignored only when checking whether the name is
    // empty.
    QTest::newRow("add, empty") << 1 << QString();
    QTest::newRow("add, blanks") << 1 << QStringLiteral("   ");
    QTest::newRow("add, tab") << 1 << QStringLiteral(" \t ");
    QTest::newRow("modify, blanks") << 2 << QStringLiteral("  ");
}

void TestClient::blankNameRefused() {
    QFETCH(int, mode);
    QFETCH(QString, name);
    TestEnv env;
    QVERIFY(env.ok());
    addAgents(env);
    const QList<QStringList> original = agents(env);
    TFrmClient list(env.ctx(), ClientMode::Manage);
    bool stayedOpen = false;
    whenModal<TFrmAddClient>([&](TFrmAddClient* editor) {
        QStringList texts = Newcomer;
        texts[0] = name;
        fillAndConfirm(editor, texts);
        // Visibility is read after OK and before Cancel, because Cancel closes the editor and
        // `ShowAddClient` then returns false.
        stayedOpen = editor->isVisible();
        QTest::mouseClick(child<QPushButton>(editor, "BtnCancel"), Qt::LeftButton);
    });
    QVERIFY(!ShowAddClient(env.ctx(), list.ClientQuery(), mode, &list));
    QVERIFY(stayedOpen);
    // The refusal is the only prompt shown, as an Information box titled 提示; neither the table nor
    // the grid gains a row.
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("错误：姓名不能为空。请重新输入姓名？")});
    QCOMPARE(env.script.shown.first().title, QStringLiteral("提示"));
    QCOMPARE(env.script.shown.first().icon, Prompt::Information);
    QCOMPARE(agents(env), original);
    QCOMPARE(list.grid()->model()->rowCount(), 2);
}

void TestClient::refusedPostKeepsEditorOpen() {
    TestEnv env;
    QVERIFY(env.ok());
    addAgents(env);
    // Makes the next INSERT on E_Client fail with this message, so confirming the editor hits a
    // database error rather than the name check.
    QVERIFY(env.refuse(QStringLiteral("E_Client"), QStringLiteral("INSERT"), QStringLiteral("register is closed")));
    TFrmClient list(env.ctx(), ClientMode::Manage);
    bool stayedOpen = false;
    QString keptName;
    whenModal<TFrmAddClient>([&](TFrmAddClient* editor) {
        fillAndConfirm(editor, Newcomer);
        stayedOpen = editor->isVisible();
        keptName = editorText(editor, "TxtAtrPerson");
        // Closes the still-open editor from inside the handler so that `A2Click` can return.
        editor->reject();
    });
    list.A2Click();
    QVERIFY(stayedOpen);
    QCOMPARE(keptName, Newcomer.at(0));
    QCOMPARE(env.script.shown.size(), 1);
    QVERIFY2(env.script.lastText().contains(QStringLiteral("register is closed")), qPrintable(env.script.lastText()));
    QCOMPARE(agents(env).size(), 2);
    QCOMPARE(list.grid()->model()->rowCount(), 2);
    // After the refused insert, the grid still has two rows and the record set is back in Browse,
    // not left mid-insert.
    QCOMPARE(list.ClientQuery().Query().state(), RecordSet::State::Browse);
}

void TestClient::deleteAnswer_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("yes") << int(Prompt::Yes) << true;
    QTest::newRow("no") << int(Prompt::No) << false;
}

void TestClient::deleteAnswer() {
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    TestEnv env;
    QVERIFY(env.ok());
    addAgents(env);
    const QList<QStringList> original = agents(env);
    TFrmClient list(env.ctx(), ClientMode::Manage);
    QVERIFY(list.ClientQuery().Query().moveTo(0));
    // The answer must be scripted before `D2Click`, because the confirmation is asked during that
    // call; with row 0 current, the question names 王五.
    env.script.answer(Prompt::Button(answer));
    list.D2Click();
    QCOMPARE(env.script.shown.size(), 1);
    const PromptScript::Shown& question = env.script.shown.first();
    QCOMPARE(question.text, QStringLiteral("你真的要删除委托代理人:\"王五\"吗？\r\r删除后将不能恢复此信息。"));
    QCOMPARE(question.title, QStringLiteral("提示"));
    QCOMPARE(question.icon, Prompt::Information);
    QCOMPARE(question.buttons, Prompt::Buttons(Prompt::Yes | Prompt::No));
    // Yes leaves only 赵六, who moves to grid row 0; No keeps both rows in their original order,
    // with 王五 still first.
    const QList<QStringList> expected = deleted ? QList<QStringList>{original.at(1)} : original;
    QCOMPARE(agents(env), expected);
    QCOMPARE(list.grid()->model()->rowCount(), expected.size());
    QCOMPARE(list.grid()->model()->index(0, 0).data().toString(), expected.first().first());
}

void TestClient::pickingChangesNeedRight_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("add") << "A2";
    QTest::newRow("modify") << "M2";
    QTest::newRow("delete") << "D2";
}

// The letter editor opens the register without a right; adding, changing or deleting an agent from there
// still asks for the right of the register (P5), as opening it from the ribbon does.
void TestClient::pickingChangesNeedRight() {
    QFETCH(QString, command);
    TestEnv env;
    QVERIFY(env.ok());
    addAgents(env);
    // This operator has P1 and P12 but not P5, so the register's changes are refused while
    // choosing stays open.
    env.loginAs(QStringLiteral("张三"), QStringLiteral("P1=1\r\nP12=1"));
    const QList<QStringList> original = agents(env);
    TFrmClient list(env.ctx(), ClientMode::Pick);
    QVERIFY(list.ClientQuery().Query().moveTo(0));
    bool editorSeen = false;
    if (command != QLatin1String("D2"))
        whenModal<TFrmAddClient>([](TFrmAddClient* editor) { fillAndConfirm(editor, Newcomer); }, &editorSeen, 500);
    env.script.answer(Prompt::Yes);
    // Calls `A2Click`, `M2Click` or `D2Click` by name; `invokeMethod` returns false if the name
    // does not match an invokable method, which fails the check.
    QVERIFY(QMetaObject::invokeMethod(&list, qPrintable(command + QStringLiteral("Click"))));
    QVERIFY(!editorSeen);
    // The only prompt is the rights message naming the operator; no delete question comes before
    // it, and the table stays unchanged.
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("当前操作员：“张三”  您没有操作此功能的权限?")});
    QCOMPARE(agents(env), original);
    // Choosing stays open to him.
    list.BtnOKClick();
    QVERIFY(list.hasChosen());
    QCOMPARE(list.chosen().name, QStringLiteral("王五"));
}

void TestClient::deleteOnEmptyListChangesNothing() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmClient list(env.ctx(), ClientMode::Manage);
    env.script.answer(Prompt::Yes);
    // Delete with no current row asks nothing, even with Yes scripted, and changes nothing.
    list.D2Click();
    QVERIFY(env.script.shown.isEmpty());
    QCOMPARE(list.grid()->model()->rowCount(), 0);
    QCOMPARE(agents(env).size(), 0);
}

// `QTEST_MAIN` supplies `main()` with an application object, and the moc include is needed because
// the `Q_OBJECT` class is declared in this .cpp file.
QTEST_MAIN(TestClient)
#include "tst_client.moc"
