// The staff lists of the seven roles: each role's table, captions and label; adding and renaming through the
// text entry dialog with blanks and line breaks trimmed only at the ends; deleting after the question; blank
// entries and commands on an empty list changing nothing.
#include "support/Modal.h"
#include "support/TestEnv.h"

#include "core/StaffRoles.h"
#include "refdata/EmpInfo.h"
#include "ui/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The seven role tables in role order, 1 for E_Transactor through 7 for E_AQR, as roles_data pairs
// them.
const QStringList Tables = {QStringLiteral("E_Transactor"), QStringLiteral("E_Auditing"), QStringLiteral("E_XMJL"),
                            QStringLiteral("E_JSFZR"),      QStringLiteral("E_SGR"),      QStringLiteral("E_ZJR"),
                            QStringLiteral("E_AQR")};

// Names of a table in ID order.
QStringList names(TestEnv& env, const QString& table) {
    QStringList result;
    // Counts the rows, then reads one name per query by ID with LIMIT 1 OFFSET i; with three rows
    // that is offsets 0, 1 and 2, giving the names in ID order.
    const qint64 n = env.scalar(QStringLiteral("Select Count(*) From ") + table).toLongLong();
    for (qint64 i = 0; i < n; ++i)
        result << env.scalar(QStringLiteral("Select Name From ") + table + QStringLiteral(" Order By ID Limit 1 "
                                                                                         "Offset ?"),
                             {i})
                      .toString();
    return result;
}

// What the text entry dialog showed when it came up.
struct MemoSeen {
    // Stays false when no entry dialog came up, which the tests check before trusting the other
    // fields.
    bool opened = false;
    QString title;
    QString prompt;
    QString initial;
};

// Answers the next text entry dialog: types text into its memo and presses 确定, or 取消 when confirm is false.
void answerMemo(const QString& text, bool confirm, MemoSeen* seen) {
    // A modal dialog with any other object name is closed unanswered, so a stray dialog cannot
    // block the test; seen is written through a pointer and must outlive the command that opens
    // the entry dialog.
    whenModal([text, confirm, seen](QWidget* dialog) {
        if (dialog->objectName() != QLatin1String("InputMemoQuery")) {
            dialog->close();
            return;
        }
        auto* memo = dialog->findChild<QPlainTextEdit*>(QStringLiteral("Memo"));
        seen->opened = true;
        seen->title = dialog->windowTitle();
        seen->prompt = dialog->findChild<QLabel*>(QStringLiteral("Prompt"))->text();
        // Read before the memo is overwritten, so a rename shows the name it started from.
        seen->initial = memo->toPlainText();
        memo->setPlainText(text);
        const char* button = confirm ? "BtnOK" : "BtnCancel";
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    });
}

// A modal dialog that nobody expected is closed and noted, so a test neither hangs nor misses it.
void watchForAnyDialog(bool* opened) {
    // Sets *opened and closes the dialog; nothing resets the flag, so it stays true once any
    // watched dialog appeared.
    whenModal([opened](QWidget* dialog) {
        *opened = true;
        dialog->close();
    });
}

// The three people every list-changing test starts from; the expectations take them in this order.
void addPeople(TestEnv& env, const QString& table) {
    env.exec(QStringLiteral("Insert Into ") + table + QStringLiteral(" (Name) Values ('张三'), ('李四'), ('王五')"));
}

} // namespace

class TestEmpInfo : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void roles_data();
    void roles();
    void unknownRole_data();
    void unknownRole();
    void addTrimsEnds_data();
    void addTrimsEnds();
    void addListWithAKnownNameAddsNone_data();
    void addListWithAKnownNameAddsNone();
    void modifyRenamesFocused();
    void blankEntryIgnored_data();
    void blankEntryIgnored();
    void cancelledEntryChangesNothing_data();
    void cancelledEntryChangesNothing();
    void deleteAnswer_data();
    void deleteAnswer();
    void emptyListCommandsDoNothing_data();
    void emptyListCommandsDoNothing();
};

// Runs after each test function, so what closeLeftovers clears does not carry into the next one.
void TestEmpInfo::cleanup() {
    closeLeftovers();
}

void TestEmpInfo::roles_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("caption");
    QTest::newRow("1") << 1 << "E_Transactor" << QStringLiteral("业务主办人");
    QTest::newRow("2") << 2 << "E_Auditing" << QStringLiteral("审批人");
    QTest::newRow("3") << 3 << "E_XMJL" << QStringLiteral("项目经理");
    QTest::newRow("4") << 4 << "E_JSFZR" << QStringLiteral("技术负责人");
    QTest::newRow("5") << 5 << "E_SGR" << QStringLiteral("施工员");
    QTest::newRow("6") << 6 << "E_ZJR" << QStringLiteral("质检员");
    QTest::newRow("7") << 7 << "E_AQR" << QStringLiteral("安全员");
}

// Each table holds one person named after it, so the list shows exactly the role's own table.
void TestEmpInfo::roles() {
    QFETCH(int, role);
    QFETCH(QString, table);
    QFETCH(QString, caption);
    TestEnv env;
    QVERIFY(env.ok());
    // Every role table gets one person named after the table, so the single row and its text prove
    // the dialog reads its own table and no other.
    for (const QString& t : Tables)
        env.exec(QStringLiteral("Insert Into ") + t + QStringLiteral(" (Name) Values (?)"), {t + QStringLiteral("人")});
    // Role number to table and caption goes through StaffTable and StaffCaption, which the title,
    // label and query are then checked against.
    QCOMPARE(StaffTable(role), table);
    QCOMPARE(StaffCaption(role), caption);

    TFrmEmpInfo dialog(env.ctx(), role);
    QCOMPARE(dialog.windowTitle(), caption);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("LblText"))->text(),
             QStringLiteral("此处可以新增、修改") + caption + QStringLiteral("。"));
    QCOMPARE(dialog.EmpQuery().GetSQL(), QStringLiteral("Select * From ") + table);
    DataGrid* grid = dialog.grid();
    QCOMPARE(grid->objectName(), QStringLiteral("cxGridTableEmp"));
    QCOMPARE(grid->columnCount(), 1);
    QCOMPARE(grid->columnCaption(0), QStringLiteral("姓名"));
    QCOMPARE(grid->emptyText(), QStringLiteral("<无数据>"));
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->model()->index(0, 0).data().toString(), table + QStringLiteral("人"));
    // Each action is recorded as object name and text, so a renamed action or a lost & mnemonic
    // fails the comparison.
    QStringList menu;
    for (QAction* a : dialog.PopupMenu1()->actions())
        menu << a->objectName() + QLatin1Char(' ') + a->text();
    QCOMPARE(menu, (QStringList{QStringLiteral("A2 新增(&A)"), QStringLiteral("M2 修改(&M)"),
                                QStringLiteral("D2 删除(&D)")}));
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("BtnOK"))->text(), QStringLiteral("确定"));
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("BtnCancel"))->text(), QStringLiteral("取消"));
    QVERIFY(env.script.shown.isEmpty());
}

void TestEmpInfo::unknownRole_data() {
    QTest::addColumn<int>("role");
    // Values just outside 1 to 7 on both sides, and a negative one.
    QTest::newRow("0") << 0;
    QTest::newRow("8") << 8;
    QTest::newRow("-1") << -1;
}

void TestEmpInfo::unknownRole() {
    QFETCH(int, role);
    TestEnv env;
    QVERIFY(env.ok());
    // People in the first role's table, so the empty grid below shows an unknown role reads no
    // table at all, not even that one.
    addPeople(env, QStringLiteral("E_Transactor"));
    QVERIFY(StaffTable(role).isEmpty());

    bool opened = false;
    watchForAnyDialog(&opened);
    // ShowEmpInfo opens nothing for an unknown role; processEvents gives any queued dialog the
    // chance to come up before opened is read.
    ShowEmpInfo(env.ctx(), role);
    QCoreApplication::processEvents();
    QVERIFY(!opened);

    // Built directly, the dialog still comes up, with an empty query and no rows.
    TFrmEmpInfo dialog(env.ctx(), role);
    QVERIFY(dialog.EmpQuery().GetSQL().isEmpty());
    QCOMPARE(dialog.grid()->model()->rowCount(), 0);
    // Nothing to add to: the entry dialog does not even open.
    watchForAnyDialog(&opened);
    dialog.A2Click();
    QCoreApplication::processEvents();
    QVERIFY(!opened);
    QVERIFY(env.script.shown.isEmpty());
}

void TestEmpInfo::addTrimsEnds_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("stored");
    // Only the ends are trimmed: spaces and tabs around a name go, a blank inside it stays.
    QTest::newRow("plain") << QStringLiteral("赵六") << QStringList{QStringLiteral("赵六")};
    QTest::newRow("surrounding blanks") << QStringLiteral("  赵 六\t ") << QStringList{QStringLiteral("赵 六")};
    QTest::newRow("empty lines around") << QStringLiteral("\n\n  赵六\n\n") << QStringList{QStringLiteral("赵六")};
    // One person a line: a pasted list adds each of them, never one person named by two lines.
    QTest::newRow("two lines, two people") << QStringLiteral(" 赵六\n 孙七 \n")
                                           << QStringList{QStringLiteral("赵六"), QStringLiteral("孙七")};
    // CR LF endings count as line breaks and the empty line adds no one, so three names give three
    // people.
    QTest::newRow("a pasted list with an empty line")
        << QStringLiteral("赵六\r\n\r\n孙七\r\n周八") << QStringList{QStringLiteral("赵六"), QStringLiteral("孙七"), QStringLiteral("周八")};
    // A name already in the list is refused: tst_clerkhabits (staffNameOnce).
}

void TestEmpInfo::addTrimsEnds() {
    QFETCH(QString, typed);
    QFETCH(QStringList, stored);
    TestEnv env;
    QVERIFY(env.ok());
    addPeople(env, QStringLiteral("E_XMJL"));
    // Role 3 is the E_XMJL list; another role's table, E_JSFZR, is checked empty afterwards.
    TFrmEmpInfo dialog(env.ctx(), 3);
    MemoSeen seen;
    answerMemo(typed, true, &seen);
    dialog.A2Click();
    QVERIFY(seen.opened);
    QCOMPARE(seen.title, QStringLiteral("新增"));
    QCOMPARE(seen.prompt, QStringLiteral("请输入新增人员姓名："));
    QVERIFY(seen.initial.isEmpty());
    // New names follow the three existing ones in ID order, and the grid shows them from row 3 on,
    // so it was refreshed after the insert.
    QCOMPARE(names(env, QStringLiteral("E_XMJL")),
             (QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")} + stored));
    QCOMPARE(dialog.grid()->model()->rowCount(), 3 + stored.size());
    for (int i = 0; i < stored.size(); ++i)
        QCOMPARE(dialog.grid()->model()->index(3 + i, 0).data().toString(), stored.at(i));
    // The other roles' tables are untouched.
    QVERIFY(names(env, QStringLiteral("E_JSFZR")).isEmpty());
    QVERIFY(env.script.shown.isEmpty());
}

void TestEmpInfo::addListWithAKnownNameAddsNone_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("told");
    // A name is refused when already listed or typed twice; the message names each refused name
    // once, in typed order, with the role's caption.
    QTest::newRow("one already listed") << QStringLiteral("赵六\n李四\n孙七") << QStringLiteral("“李四”已经在项目经理名单中，不能重复添加。");
    QTest::newRow("twice in the list") << QStringLiteral("赵六\n孙七\n赵六") << QStringLiteral("“赵六”已经在项目经理名单中，不能重复添加。");
    QTest::newRow("two of them") << QStringLiteral("王五\n赵六\n张三")
                                 << QStringLiteral("“王五”、“张三”已经在项目经理名单中，不能重复添加。");
}

// Every name of a pasted list is checked before the first is stored: nothing is half added.
void TestEmpInfo::addListWithAKnownNameAddsNone() {
    QFETCH(QString, typed);
    QFETCH(QString, told);
    TestEnv env;
    QVERIFY(env.ok());
    addPeople(env, QStringLiteral("E_XMJL"));
    TFrmEmpInfo dialog(env.ctx(), 3);
    MemoSeen seen;
    answerMemo(typed, true, &seen);
    dialog.A2Click();
    QVERIFY(seen.opened);
    // One prompt, and the table still holds only the three starting names: nothing from the list
    // was stored.
    QCOMPARE(env.script.texts(), QStringList{told});
    QCOMPARE(names(env, QStringLiteral("E_XMJL")),
             (QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}));
}

void TestEmpInfo::modifyRenamesFocused() {
    TestEnv env;
    QVERIFY(env.ok());
    addPeople(env, QStringLiteral("E_Auditing"));
    TFrmEmpInfo dialog(env.ctx(), 2);
    // Row 1 is the second person; modify renames the focused row, and the entry dialog opens with
    // its current name.
    QVERIFY(dialog.EmpQuery().Query().moveTo(1));
    MemoSeen seen;
    // The leading empty line and trailing blanks are dropped; the blank inside the new name is
    // kept.
    answerMemo(QStringLiteral("\n 李 四四  \n\n"), true, &seen);
    dialog.M2Click();
    QVERIFY(seen.opened);
    QCOMPARE(seen.title, QStringLiteral("修改"));
    QCOMPARE(seen.prompt, QStringLiteral("请输入新的人员姓名："));
    QCOMPARE(seen.initial, QStringLiteral("李四"));
    QCOMPARE(names(env, QStringLiteral("E_Auditing")),
             (QStringList{QStringLiteral("张三"), QStringLiteral("李 四四"), QStringLiteral("王五")}));
    QCOMPARE(dialog.grid()->model()->index(1, 0).data().toString(), QStringLiteral("李 四四"));
    // Two lines are two people, which one row cannot hold: refused, the name stays.
    answerMemo(QStringLiteral("李四\n第二行"), true, &seen);
    dialog.M2Click();
    // A two-line entry in modify is refused with this single message, the only prompt so far, and
    // the earlier rename stays.
    QCOMPARE(env.script.texts(),
             QStringList{QStringLiteral("修改时只能输入一个人员姓名（只写一行），新增人员请用“新增”，每行一人。")});
    QCOMPARE(names(env, QStringLiteral("E_Auditing")).at(1), QStringLiteral("李 四四"));
    // Closing with 取消 afterwards keeps what was stored.
    dialog.reject();
    // The rename was stored at once, not on 确定, so rejecting the dialog does not undo it.
    QCOMPARE(names(env, QStringLiteral("E_Auditing")).at(1), QStringLiteral("李 四四"));
}

void TestEmpInfo::blankEntryIgnored_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("typed");
    // Four blank forms for each command: eight rows, each expected to open the entry dialog, store
    // nothing and show no message.
    for (const char* command : {"add", "modify"}) {
        QTest::addRow("%s, nothing", command) << command << QString();
        QTest::addRow("%s, blanks", command) << command << QStringLiteral("    ");
        QTest::addRow("%s, empty lines", command) << command << QStringLiteral("\n\n\n");
        QTest::addRow("%s, tabs and lines", command) << command << QStringLiteral(" \t\n \n\t");
    }
}

void TestEmpInfo::blankEntryIgnored() {
    QFETCH(QString, command);
    QFETCH(QString, typed);
    TestEnv env;
    QVERIFY(env.ok());
    addPeople(env, QStringLiteral("E_SGR"));
    const QStringList before = names(env, QStringLiteral("E_SGR"));
    TFrmEmpInfo dialog(env.ctx(), 5);
    MemoSeen seen;
    answerMemo(typed, true, &seen);
    if (command == QLatin1String("add"))
        dialog.A2Click();
    else
        dialog.M2Click();
    QVERIFY(seen.opened);
    QCOMPARE(names(env, QStringLiteral("E_SGR")), before);
    QCOMPARE(dialog.grid()->model()->rowCount(), 3);
    QCOMPARE(dialog.grid()->model()->index(0, 0).data().toString(), QStringLiteral("张三"));
    QVERIFY(env.script.shown.isEmpty());
}

void TestEmpInfo::cancelledEntryChangesNothing_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("add") << "add";
    QTest::newRow("modify") << "modify";
}

void TestEmpInfo::cancelledEntryChangesNothing() {
    QFETCH(QString, command);
    TestEnv env;
    QVERIFY(env.ok());
    addPeople(env, QStringLiteral("E_ZJR"));
    const QStringList before = names(env, QStringLiteral("E_ZJR"));
    TFrmEmpInfo dialog(env.ctx(), 6);
    MemoSeen seen;
    // confirm false presses 取消 with a name typed, so only the button decides that nothing is
    // stored.
    answerMemo(QStringLiteral("新名字"), false, &seen);
    if (command == QLatin1String("add"))
        dialog.A2Click();
    else
        dialog.M2Click();
    QVERIFY(seen.opened);
    QCOMPARE(names(env, QStringLiteral("E_ZJR")), before);
    QCOMPARE(dialog.grid()->model()->rowCount(), 3);
}

void TestEmpInfo::deleteAnswer_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("yes") << int(Prompt::Yes) << QStringList{QStringLiteral("张三"), QStringLiteral("王五")};
    QTest::newRow("no") << int(Prompt::No)
                        << QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
}

void TestEmpInfo::deleteAnswer() {
    QFETCH(int, answer);
    QFETCH(QStringList, left);
    TestEnv env;
    QVERIFY(env.ok());
    addPeople(env, QStringLiteral("E_AQR"));
    TFrmEmpInfo dialog(env.ctx(), 7);
    // Delete asks about the focused row, the second person.
    QVERIFY(dialog.EmpQuery().Query().moveTo(1));
    // The scripted answer for the next prompt; the question itself is checked below, including its
    // Yes and No buttons.
    env.script.answer(Prompt::Button(answer));
    dialog.D2Click();
    QCOMPARE(env.script.shown.size(), 1);
    const PromptScript::Shown& question = env.script.shown.first();
    // The name is quoted in the question, followed by two CRs before the warning line.
    QCOMPARE(question.text, QStringLiteral("你真的要删除:\"李四\"吗？\r\r删除后将不能恢复此信息。"));
    QCOMPARE(question.title, QStringLiteral("提示"));
    QCOMPARE(question.icon, Prompt::Information);
    QCOMPARE(question.buttons, Prompt::Buttons(Prompt::Yes | Prompt::No));
    QCOMPARE(names(env, QStringLiteral("E_AQR")), left);
    QCOMPARE(dialog.grid()->model()->rowCount(), left.size());
    // Row 1 is the third person after yes and still the second after no, as the left column lists.
    QCOMPARE(dialog.grid()->model()->index(1, 0).data().toString(), left.at(1));
}

void TestEmpInfo::emptyListCommandsDoNothing_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("modify") << "modify";
    QTest::newRow("delete") << "delete";
}

void TestEmpInfo::emptyListCommandsDoNothing() {
    QFETCH(QString, command);
    TestEnv env;
    QVERIFY(env.ok());
    addPeople(env, QStringLiteral("E_XMJL")); // another role's people are not this list's
    // Role 4 reads E_JSFZR, so the list opens empty.
    TFrmEmpInfo dialog(env.ctx(), 4);
    QCOMPARE(dialog.grid()->model()->rowCount(), 0);
    bool opened = false;
    watchForAnyDialog(&opened);
    // Yes is queued so that a delete question, if one were asked, would go through; the empty
    // prompt list shows none was asked.
    env.script.answer(Prompt::Yes);
    if (command == QLatin1String("modify"))
        dialog.M2Click();
    else
        dialog.D2Click();
    QCoreApplication::processEvents();
    QVERIFY(!opened);
    QVERIFY(env.script.shown.isEmpty());
    QVERIFY(names(env, QStringLiteral("E_JSFZR")).isEmpty());
    // Neither table changed: E_JSFZR stays empty and the other role's three people remain.
    QCOMPARE(names(env, QStringLiteral("E_XMJL")).size(), 3);
    QCOMPARE(dialog.grid()->model()->rowCount(), 0);
}

QTEST_MAIN(TestEmpInfo)
#include "tst_empinfo.moc"
