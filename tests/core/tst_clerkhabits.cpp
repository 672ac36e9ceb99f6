// The habits a clerk brings from every desktop program: questions that destroy something default to 否, the
// letter editor asks before it throws work away, amount fields keep the clipboard keys and refuse what is not an
// amount out loud, dates take typed digits, the password change wants the current password, the lists show how
// to add, and the checks a clerk expects of account sets, staff names and agents.
#include "support/FakeMainHost.h"
#include "support/Modal.h"
#include "support/TestEnv.h"

#include "admin/AddUser.h"
#include "admin/SetPass.h"
#include "admin/UserMg.h"
#include "attorney/AddClient.h"
#include "attorney/Client.h"
#include "core/EncPass.h"
#include "core/PersonChecks.h"
#include "core/StaffRoles.h"
#include "letters/AddEditRef.h"
#include "letters/AddRefItem.h"
#include "letters/LetterCommands.h"
#include "letters/RefChart.h"
#include "letters/RefFind.h"
#include "letters/RefItem.h"
#include "refdata/EmpInfo.h"
#include "reports/ReportDesign.h"
#include "ui/AmountTyping.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace {

// Looks up a named descendant of type T and aborts the whole run with qFatal if it is missing.
// Callers can therefore dereference the result without a check, and a renamed widget fails here by
// name instead of as a null pointer later.
template <typename T> T* child(QObject* parent, const char* name) {
    auto* c = parent->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Reads one scalar as a 64-bit count; a NULL or non-numeric result converts to 0.
qint64 count(TestEnv& env, const QString& sql) { return env.scalar(sql).toLongLong(); }

// Account set 1 (2010, 甲公司) with two letters, open, and the letter list on it.
struct World {
    // The fixture owns its TestEnv, so every dialog and query built on it lives no longer than the
    // test row.
    TestEnv env;
    std::unique_ptr<TADOClass> list;
    // Set 2 has the same company as set 1 but no letters. This lets the tests tell a year clash
    // from a company clash and a set with letters from an empty one.
    World() {
        env.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText, CorpName) Values "
                                "(1, 2010, '2010年', '甲公司'), (2, 2011, '2011年', '甲公司')"));
        env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName, BuildUnits) Values "
                                "(1, '2010001', '一号楼', '建设局'), (1, '2010002', '二号楼', '建设局')"));
        // TestEnv::allRights() is used so that no action below is refused for lack of a
        // permission.
        env.loginAs(QStringLiteral("系统管理员"), TestEnv::allRights());
        env.ctx().CurrentItemID = 1;
        env.ctx().CurrentItemYear = 2010;
        list = std::make_unique<TADOClass>(env.db(), env.ctx().prompt);
        // The list binds ItemID 1, which matches CurrentItemID, so it holds exactly the two
        // letters of set 1.
        list->Search(QStringLiteral("Select * From R_RefList where ItemID=?"), {1});
    }
};

// Types the key into whatever modal box comes next, once it is up.
void pressInNextBox(Qt::Key key) {
    // The key is queued for the next modal widget, so each caller sets it up before the call that
    // raises the box.
    whenModal([key](QWidget* box) { QTest::keyClick(box, key); });
}

} // namespace

// cleanup calls closeLeftovers after every test function and data row, including rows that failed
// partway.
class TestClerkHabits : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { closeLeftovers(); }
    void enterInARealBoxKeepsTheDefault();
    void destructiveQuestionsDefaultToNo_data();
    void destructiveQuestionsDefaultToNo();
    void accountSetQuestionCountsLetters();
    void editorAsksBeforeDiscarding_data();
    void editorAsksBeforeDiscarding();
    void amountFieldKeepsClipboardKeys();
    void amountFieldRefusesOutLoud_data();
    void amountFieldRefusesOutLoud();
    void searchDatesTakeTypedDigits();
    void passwordChangeWantsTheCurrentOne_data();
    void passwordChangeWantsTheCurrentOne();
    void listsShowANewButton_data();
    void listsShowANewButton();
    void chartNamesYearAndCompany();
    void accountSetChecks_data();
    void accountSetChecks();
    void staffNameOnce();
    void idNumbers_data();
    void idNumbers();
    void agentWarningMayBePassed_data();
    void agentWarningMayBePassed();
};

// Through Qt's own box: Enter presses the default, so a question whose default is 否 keeps everything.
void TestClerkHabits::enterInARealBoxKeepsTheDefault() {
    // A real Prompt, not the script, so Qt's own message box decides which button Enter and the Y
    // key press.
    Prompt real;
    pressInNextBox(Qt::Key_Return);
    QVERIFY(!real.askYesNoDefaultNo(QStringLiteral("你真的要删除:\"甲\"吗？")));
    pressInNextBox(Qt::Key_Return);
    QVERIFY(real.askYesNo(QStringLiteral("要继续吗？"))); // the usual question still says yes to Enter
    pressInNextBox(Qt::Key_Y); // 是(&Y) stays one key away
    QVERIFY(real.askYesNoDefaultNo(QStringLiteral("你真的要删除:\"甲\"吗？")));
}

// The account-set count folds two tables into one number: with 2 sets and 2 letters it is 2 * 1000
// + 2 = 2002. Removing a set or any of its letters would change it.
void TestClerkHabits::destructiveQuestionsDefaultToNo_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("countSql"); // rows that must all still be there
    for (const auto& [what, sql] : {std::pair{"letter", "Select Count(*) From R_RefList"},
                                    {"staff", "Select Count(*) From E_XMJL"},
                                    {"agent", "Select Count(*) From E_Client"},
                                    {"user", "Select Count(*) From I_SysUser"},
                                    {"template", "Select Count(*) From R_Report"},
                                    {"account set", "Select (Select Count(*) From R_Item) * 1000 + "
                                                    "(Select Count(*) From R_RefList)"}})
        QTest::newRow(what) << QString::fromLatin1(what) << QString::fromLatin1(sql);
}

// Every delete asks Yes/No with 否 as the default; the scripted box answers as Enter would, with the default.
void TestClerkHabits::destructiveQuestionsDefaultToNo() {
    QFETCH(QString, what);
    QFETCH(QString, countSql);
    World w;
    TestEnv& env = w.env;
    // One staff member, one agent and one user are added so that each list has a row to delete.
    // The before > 0 check confirms that the chosen count sees rows.
    env.exec(QStringLiteral("Insert Into E_XMJL (Name) Values ('李工')"));
    env.exec(QStringLiteral("Insert Into E_Client (Name) Values ('王五')"));
    env.exec(QStringLiteral("Insert Into I_SysUser (Name, Pass, Pur) Values ('李四', '', 'P1=1')"));
    const qint64 before = count(env, countSql);
    QVERIFY(before > 0);
    if (what == QLatin1String("letter")) {
        LetterCommands::DeleteLetter(env.ctx(), w.list->Query(), nullptr);
    } else if (what == QLatin1String("staff")) {
        TFrmEmpInfo d(env.ctx(), int(StaffRole::XMJL));
        d.D2Click();
    } else if (what == QLatin1String("agent")) {
        TFrmClient d(env.ctx(), ClientMode::Manage);
        d.D2Click();
    } else if (what == QLatin1String("user")) {
        TFrmUserMg d(env.ctx());
        // The user list is moved onto the added user before the delete, so the question is about
        // that row.
        QVERIFY(d.UserQuery().Query().locate(QStringLiteral("Name"), QStringLiteral("李四")));
        d.D2Click();
    } else if (what == QLatin1String("template")) {
        TFrmReportDesign d(env.ctx(), ReportRunner::Register::Letters);
        d.N3Click();
    } else {
        FakeMainHost host(env.ctx());
        TFrmRefItem d(env.ctx(), host);
        d.D1Click();
    }
    // Exactly one question and no follow-up. No answer was queued, so the default No applies and
    // the count must equal before.
    QCOMPARE(env.script.shown.size(), 1);
    const PromptScript::Shown& question = env.script.shown.first();
    QCOMPARE(question.buttons, Prompt::Buttons(Prompt::Yes | Prompt::No));
    QCOMPARE(question.defaultButton, Prompt::No);
    QCOMPARE(count(env, countSql), before);
}

// Set 1 holds two letters and set 3 none, so the question must show both forms: a count of 2 and
// the no-letters sentence. Answering No each time keeps every letter, which the final count of 2
// checks.
void TestClerkHabits::accountSetQuestionCountsLetters() {
    World w;
    w.env.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText, CorpName) Values (3, 2012, '2012年', '乙公司')"));
    FakeMainHost host(w.env.ctx());
    TFrmRefItem d(w.env.ctx(), host);
    QStringList texts;
    for (int item : {1, 3}) {
        QVERIFY(d.ItemQuery().Query().locate(QStringLiteral("ItemID"), item));
        // The script is cleared and answered No before each delete, so lastText is that set's
        // question alone.
        w.env.script.clear();
        w.env.script.answer(Prompt::No);
        d.D1Click();
        texts << w.env.script.lastText();
    }
    QCOMPARE(texts.at(0), QStringLiteral("你真的要删除:\"甲公司\"介绍信帐套的所有资料吗？\r\r"
                                         "此帐套共有介绍信 2 份，将一并删除。\r删除后将不能恢复此信息。"));
    QCOMPARE(texts.at(1), QStringLiteral("你真的要删除:\"乙公司\"介绍信帐套的所有资料吗？\r\r"
                                         "此帐套中没有介绍信。\r删除后将不能恢复此信息。"));
    QCOMPARE(count(w.env, QStringLiteral("Select Count(*) From R_RefList")), 2);
}

// Mode 1 opens the editor to add and mode 2 to modify. An answer of NoButton queues nothing, so a
// changed form gets the scripted default, No, and stays open.
void TestClerkHabits::editorAsksBeforeDiscarding_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("change"); // the field typed into; empty: nothing changed
    QTest::addColumn<QString>("how");    // esc, cancel, close
    QTest::addColumn<int>("answer");     // to 是否放弃修改
    QTest::addColumn<bool>("closes");
    QTest::newRow("add, untouched, Esc") << 1 << "" << "esc" << int(Prompt::NoButton) << true;
    QTest::newRow("modify, untouched, close") << 2 << "" << "close" << int(Prompt::NoButton) << true;
    QTest::newRow("add, typed, Esc, No") << 1 << "TxtName" << "esc" << int(Prompt::No) << false;
    // With no answer queued, the default keeps the edit, the same outcome as an explicit No.
    QTest::newRow("add, typed, Esc, default") << 1 << "TxtMan" << "esc" << int(Prompt::NoButton) << false;
    QTest::newRow("add, typed, Esc, Yes") << 1 << "TxtName" << "esc" << int(Prompt::Yes) << true;
    QTest::newRow("modify, memo, 关闭, No") << 2 << "RefMemo" << "cancel" << int(Prompt::No) << false;
    QTest::newRow("modify, fee, close button, Yes") << 2 << "TxtSignUpCost" << "close" << int(Prompt::Yes) << true;
    QTest::newRow("modify, days, Esc, No") << 2 << "cxSpinDateDay" << "esc" << int(Prompt::No) << false;
}

// A single typed "7" makes the form count as changed. An untouched form closes without any box,
// whichever way it is closed.
void TestClerkHabits::editorAsksBeforeDiscarding() {
    QFETCH(int, mode);
    QFETCH(QString, change);
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    World w;
    TFrmAddEditRef e(w.env.ctx(), *w.list, EditMode(mode));
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    if (!change.isEmpty()) {
        QWidget* field = e.findChild<QWidget*>(change);
        QVERIFY(field);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("7"));
    }
    // Queued before the close attempt, because the question is asked inside that call.
    if (answer != Prompt::NoButton)
        w.env.script.answer(Prompt::Button(answer));
    if (how == QLatin1String("esc"))
        QTest::keyClick(&e, Qt::Key_Escape);
    else if (how == QLatin1String("cancel"))
        QTest::mouseClick(child<QPushButton>(&e, "BtnCancel"), Qt::LeftButton);
    else
        e.close();
    // A refused close must leave the window on screen; a close that goes through must hide it.
    QCOMPARE(!e.isVisible(), closes);
    if (change.isEmpty()) {
        QVERIFY(w.env.script.shown.isEmpty());
    } else {
        QCOMPARE(w.env.script.texts(), QStringList{QStringLiteral("介绍信资料已经修改，是否放弃修改？")});
        QCOMPARE(w.env.script.shown.first().defaultButton, Prompt::No);
    }
    if (!closes && change == QLatin1String("TxtName"))
        QCOMPARE(child<QLineEdit>(&e, "TxtName")->text(), QStringLiteral("7")); // the typing is all there
    // Whether it closes or stays, the editor ends with Rejected and there are still two letters:
    // nothing on this path saves.
    QCOMPARE(e.result(), int(QDialog::Rejected));
    QCOMPARE(count(w.env, QStringLiteral("Select Count(*) From R_RefList")), 2);
}

// The keys of every text field: select all, copy, cut, paste, undo.
void TestClerkHabits::amountFieldKeepsClipboardKeys() {
    // TxtCountCost shows the sum of the amounts: 12.5 + 12.5 = 25.00 after the paste, 12.50 once
    // the second field is cut empty, and 25.00 again after undo. Each clipboard key therefore
    // takes the path that updates the total.
    World w;
    TFrmAddEditRef e(w.env.ctx(), *w.list, EditMode::Add);
    auto* fee = child<QLineEdit>(&e, "TxtSignUpCost");
    auto* other = child<QLineEdit>(&e, "TxtElseCost");
    QTest::keyClicks(fee, QStringLiteral("12.5"));
    QTest::keyClick(fee, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(fee->selectedText(), QStringLiteral("12.5"));
    QTest::keyClick(fee, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("12.5"));
    QTest::keyClick(other, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(other->text(), QStringLiteral("12.5"));
    QCOMPARE(child<QLineEdit>(&e, "TxtCountCost")->text(), QStringLiteral("25.00"));
    QTest::keyClick(other, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(other, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(other->text(), QString());
    QCOMPARE(child<QLineEdit>(&e, "TxtCountCost")->text(), QStringLiteral("12.50"));
    QTest::keyClick(other, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(other->text(), QStringLiteral("12.5"));
    QCOMPARE(child<QLineEdit>(&e, "TxtCountCost")->text(), QStringLiteral("25.00"));
    // None of these keys may raise a refusal box.
    QVERIFY(w.env.script.shown.isEmpty());
}

// Pasted rows select the "8" first, so a refused paste leaves "8" and an accepted one replaces it.
// Typed rows go key by key, so only the offending key is refused: "-500" keeps 8 and adds 500 to
// give 8500, and ".5." keeps 8.5 when the second point is refused.
void TestClerkHabits::amountFieldRefusesOutLoud_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("byKeys"); // typed instead of pasted
    QTest::addColumn<QString>("text"); // the field afterwards: it held "8", selected before a paste
    QTest::addColumn<QString>("message");
    const QString negative = QStringLiteral("“报名费用(元)”不能是负数，“-500”没有填入。");
    QTest::newRow("-500 pasted") << "TxtSignUpCost" << "-500" << false << "8" << negative;
    QTest::newRow("-500 typed") << "TxtSignUpCost" << "-500" << true << "8500"
                                << QStringLiteral("“报名费用(元)”不能是负数，“-”没有填入。");
    QTest::newRow("letters pasted") << "TxtZBCost" << "12万" << false << "8"
                                    << QStringLiteral("“中标造价”只能填写金额（数字和一个小数点），“12万”不是金额，没有填入。");
    QTest::newRow("second point typed") << "TxtElseCost" << ".5." << true << "8.5"
                                        << QStringLiteral("“其它费用(元)”只能填写金额（数字和一个小数点），“.”不是金额，没有填入。");
    QTest::newRow("thousands pasted") << "TxtElseCost" << "1,000" << false << "8"
                                      << QStringLiteral("“其它费用(元)”只能填写金额（数字和一个小数点），“1,000”不是金额，没有填入。");
    // Blanks around an amount are trimmed and accepted without a box, so " 300 " becomes 300.
    QTest::newRow("blanks around") << "TxtSignUpCost" << " 300 " << false << "300" << QString();
    QTest::newRow("plain amount") << "TxtZBCost" << "0.25" << false << "0.25" << QString();
}

void TestClerkHabits::amountFieldRefusesOutLoud() {
    QFETCH(QString, field);
    QFETCH(QString, pasted);
    QFETCH(bool, byKeys);
    QFETCH(QString, text);
    QFETCH(QString, message);
    World w;
    TFrmAddEditRef e(w.env.ctx(), *w.list, EditMode::Add);
    auto* edit = e.findChild<QLineEdit*>(field);
    QVERIFY(edit);
    QTest::keyClicks(edit, QStringLiteral("8"));
    if (byKeys) {
        QTest::keyClicks(edit, pasted);
    } else {
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(edit->text(), text);
    QCoreApplication::processEvents(); // the box follows the refused edit
    QCOMPARE(w.env.script.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (message.isEmpty())
        return;
    // A refusal leaves the undo history alone: Ctrl+Z still takes back what was typed before.
    QVERIFY(edit->isUndoAvailable());
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    // The undo stepped back past input typed before the refused key or paste, so the field no
    // longer shows its final text.
    QVERIFY(edit->text() != text);
}

// The search's dates take digits the way the editor's do: focus the field and type the date.
void TestClerkHabits::searchDatesTakeTypedDigits() {
    // ChBDate is clicked first because each date field must be enabled before typing. Home puts
    // the cursor on the first section, so the eight digits fill year, month and day in turn:
    // 20251231 gives 2025-12-31.
    World w;
    TFrmRefFind d(w.env.ctx(), *w.list);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTest::mouseClick(child<QCheckBox>(&d, "ChBDate"), Qt::LeftButton);
    for (const auto& [name, keys, date] : {std::tuple{"DatePStart", "20250101", QDate(2025, 1, 1)},
                                           std::tuple{"DatePEnd", "20251231", QDate(2025, 12, 31)}}) {
        auto* edit = child<QDateEdit>(&d, name);
        QVERIFY(edit->isEnabled());
        edit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClicks(edit, QString::fromLatin1(keys));
        QCOMPARE(edit->date(), date);
    }
}

// Only the exact stored password passes. A change of case or a trailing blank fails just as an
// empty entry does, so no trimming or case folding takes place.
void TestClerkHabits::passwordChangeWantsTheCurrentOne_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("stored");
    QTest::newRow("right") << "Old-pass1" << "密码已经修改，下次登录时请使用新密码。" << true;
    QTest::newRow("empty") << "" << "原密码不正确，请检查后重新输入。" << false;
    QTest::newRow("wrong case") << "old-pass1" << "原密码不正确，请检查后重新输入。" << false;
    QTest::newRow("blank added") << "Old-pass1 " << "原密码不正确，请检查后重新输入。" << false;
}

// The user row holds HashPassword of the old password. Afterwards CheckPassword shows that the row
// matches exactly one of old and new: the new one only when stored is true.
void TestClerkHabits::passwordChangeWantsTheCurrentOne() {
    QFETCH(QString, current);
    QFETCH(QString, message);
    QFETCH(bool, stored);
    TestEnv env;
    env.exec(QStringLiteral("Insert Into I_SysUser (Name, Pass, Pur) Values ('李四', ?, 'P12=1')"),
             {HashPassword(QStringLiteral("Old-pass1"))});
    env.loginAs(QStringLiteral("李四"), QStringLiteral("P12=1"));
    TFrmSetPass d(env.ctx());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The dialog opens with focus on the current-password field, and that field masks its input.
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&d, "TxtOldPass"));
    QCOMPARE(child<QLineEdit>(&d, "TxtOldPass")->echoMode(), QLineEdit::Password);
    child<QLineEdit>(&d, "TxtOldPass")->setText(current);
    child<QLineEdit>(&d, "txtnewpass")->setText(QStringLiteral("新密码2"));
    child<QLineEdit>(&d, "txtenterpass")->setText(QStringLiteral("新密码2"));
    QTest::mouseClick(child<QPushButton>(&d, "BtnOk"), Qt::LeftButton);
    QCOMPARE(env.script.texts(), QStringList{message});
    // Accepted only when the new password was stored; a wrong current password leaves the result
    // not Accepted.
    QCOMPARE(d.result() == QDialog::Accepted, stored);
    const QString pass = env.scalar(QStringLiteral("Select Pass From I_SysUser Where Name='李四'")).toString();
    QCOMPARE(CheckPassword(pass, QStringLiteral("新密码2"), {}) != PasswordMatch::No, stored);
    QCOMPARE(CheckPassword(pass, QStringLiteral("Old-pass1"), {}) != PasswordMatch::No, !stored);
}

void TestClerkHabits::listsShowANewButton_data() {
    QTest::addColumn<QString>("list");
    for (const char* list : {"account sets", "staff", "agents", "users"})
        QTest::newRow(list) << QString::fromLatin1(list);
}

// Each list that says 此处可以新建… has a 新建 button beside its others, and it opens the same editor as the
// right-click menu's first entry.
void TestClerkHabits::listsShowANewButton() {
    QFETCH(QString, list);
    World w;
    TestEnv& env = w.env;
    FakeMainHost host(env.ctx());
    // editor holds the class name that the 新建 button is expected to open for this list.
    std::unique_ptr<QDialog> d;
    const char* editor = nullptr;
    if (list == QLatin1String("account sets")) {
        d = std::make_unique<TFrmRefItem>(env.ctx(), host);
        editor = TFrmAddRefItem::staticMetaObject.className();
    } else if (list == QLatin1String("staff")) {
        d = std::make_unique<TFrmEmpInfo>(env.ctx(), int(StaffRole::SGR));
        editor = "QDialog"; // the name is asked for in the shared text dialog
    } else if (list == QLatin1String("agents")) {
        d = std::make_unique<TFrmClient>(env.ctx(), ClientMode::Manage);
        editor = TFrmAddClient::staticMetaObject.className();
    } else {
        d = std::make_unique<TFrmUserMg>(env.ctx());
        editor = TFrmAddUser::staticMetaObject.className();
    }
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    auto* button = child<QPushButton>(d.get(), "BtnNew");
    QCOMPARE(button->text(), QStringLiteral("新建(&N)"));
    QVERIFY(button->isVisible());
    // The button must lie wholly inside the dialog and overlap no other visible button.
    QVERIFY(d->rect().contains(button->geometry()));
    QVERIFY(!button->autoDefault()); // Enter in the list never makes a new row
    for (QPushButton* other : d->findChildren<QPushButton*>())
        if (other != button && other->isVisible())
            QVERIFY2(!other->geometry().intersects(button->geometry()), qPrintable(other->objectName()));
    QString opened;
    // Records the class of whatever modal window opens and closes it at once, so the click
    // returns.
    whenModal([&opened](QWidget* w) {
        opened = QString::fromLatin1(w->metaObject()->className());
        w->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(opened, QString::fromLatin1(editor));
}

// Each R_Item row appears as its year text and company joined by " - ", so there are two entries
// for the two sets.
void TestClerkHabits::chartNamesYearAndCompany() {
    World w;
    TFrmRefChart chart(w.env.ctx());
    auto* items = child<QComboBox>(&chart, "CBXItem");
    QCOMPARE(items->count(), 2);
    QCOMPARE(items->itemText(0), QStringLiteral("2010年 - 甲公司"));
    QCOMPARE(items->itemText(1), QStringLiteral("2011年 - 甲公司"));
}

// Clashes are per company and year: 2010 under another company is stored, and a modify that keeps
// set 1's own year is no clash. Moving set 1 onto 2011 collides with set 2. Blank-only names count
// as empty, and a leading blank is trimmed before the clash check.
void TestClerkHabits::accountSetChecks_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("corp");
    QTest::addColumn<QString>("message"); // empty: stored
    const QString noName = QStringLiteral("请输入企业名称：每个介绍信帐套都属于一个公司。");
    QTest::newRow("new, no name") << 1 << 2012 << "" << noName;
    QTest::newRow("new, blanks") << 1 << 2012 << "   " << noName;
    QTest::newRow("new, year taken") << 1 << 2010 << "甲公司"
                                     << QStringLiteral("“甲公司”已经有2010年的介绍信帐套，请选择其他年度。");
    QTest::newRow("new, year taken, blank typed") << 1 << 2011 << " 甲公司"
                                                  << QStringLiteral("“甲公司”已经有2011年的介绍信帐套，请选择其他年度。");
    QTest::newRow("new, other company") << 1 << 2010 << "乙公司" << "";
    QTest::newRow("new, free year") << 1 << 2012 << "甲公司" << "";
    QTest::newRow("modify, own year") << 2 << 2010 << "甲公司" << "";
    QTest::newRow("modify, onto the other set") << 2 << 2011 << "甲公司"
                                                << QStringLiteral("“甲公司”已经有2011年的介绍信帐套，请选择其他年度。");
    QTest::newRow("modify, name emptied") << 2 << 2010 << "" << noName;
}

// items is placed on set 1 so that mode 2 edits it, and BtnOKClick is called directly. A stored
// new set raises R_Item from 2 to 3; a refusal or a modify leaves 2.
void TestClerkHabits::accountSetChecks() {
    QFETCH(int, mode);
    QFETCH(int, year);
    QFETCH(QString, corp);
    QFETCH(QString, message);
    World w;
    TADOClass items(w.env.db(), w.env.ctx().prompt);
    QVERIFY(items.Search(QStringLiteral("Select * From R_Item")));
    QVERIFY(items.Query().locate(QStringLiteral("ItemID"), 1));
    TFrmAddRefItem editor(w.env.ctx(), items, mode);
    child<QSpinBox>(&editor, "cxSpinYear")->setValue(year);
    child<QLineEdit>(&editor, "TxtCorpName")->setText(corp);
    editor.BtnOKClick();
    QCOMPARE(w.env.script.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(editor.result() == QDialog::Accepted, message.isEmpty());
    QCOMPARE(count(w.env, QStringLiteral("Select Count(*) From R_Item")), mode == 1 && message.isEmpty() ? 3 : 2);
}

void TestClerkHabits::staffNameOnce() {
    TestEnv env;
    env.exec(QStringLiteral("Insert Into E_SGR (Name) Values ('张三'), ('李四')"));
    env.exec(QStringLiteral("Insert Into E_ZJR (Name) Values ('王五')"));
    TFrmEmpInfo d(env.ctx(), int(StaffRole::SGR));
    // Fills the text dialog's memo and accepts it. It is queued before each call that opens the
    // dialog, because that call returns only once the dialog closes.
    const auto answerText = [](const QString& text) {
        whenModal([text](QWidget* w) {
            auto* memo = w->findChild<QPlainTextEdit*>();
            QVERIFY(memo);
            memo->setPlainText(text);
            QDialog* dialog = qobject_cast<QDialog*>(w);
            dialog->accept();
        });
    };
    answerText(QStringLiteral("李四"));
    d.A2Click();
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("“李四”已经在施工员名单中，不能重复添加。")});
    // The name is trimmed before the duplicate check: a leading blank and a trailing CR LF still
    // clash with the same name stored bare.
    answerText(QStringLiteral(" 张三\r\n"));
    env.script.clear();
    d.A2Click();
    QCOMPARE(env.script.shown.size(), 1);
    // The refused duplicate leaves the list at its two rows.
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From E_SGR")), 2);
    // Changing 张三 to 李四 would make two of one name; keeping his own name is no clash.
    env.script.clear();
    answerText(QStringLiteral("李四"));
    d.M2Click(); // the current row is the first, 张三
    QCOMPARE(env.script.shown.size(), 1);
    env.script.clear();
    answerText(QStringLiteral("张三"));
    d.M2Click();
    // Modifying a row to the name it already has raises no box.
    QVERIFY(env.script.shown.isEmpty());
    // Another list may hold the same person.
    answerText(QStringLiteral("王五"));
    d.A2Click();
    // A name already in E_ZJR is no clash in the E_SGR list, so the add goes through and the count
    // reaches 3.
    QVERIFY(env.script.shown.isEmpty());
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From E_SGR")), 3);
}

// 18-character numbers need a matching check character, with X accepted in either case.
// 15-character numbers must be all digits. Other lengths and full-width digits are refused, and
// blanks at the ends are trimmed first.
void TestClerkHabits::idNumbers_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("card");
    QTest::newRow("18, check digit right") << "11010519491231002X" << true;
    QTest::newRow("18, small x") << "11010519491231002x" << true;
    QTest::newRow("18, digit check") << "440524188001010014" << true;
    QTest::newRow("18, check digit wrong") << "110105194912310021" << false;
    QTest::newRow("18, one digit changed") << "11010519491231003X" << false;
    QTest::newRow("15 digits") << "110105491231002" << true;
    QTest::newRow("15 with a letter") << "11010549123100X" << false;
    QTest::newRow("17 digits") << "11010519491231002" << false;
    QTest::newRow("19 characters") << "11010519491231002X1" << false;
    QTest::newRow("blanks at the ends") << " 110105491231002 " << true;
    QTest::newRow("full-width digits") << "１１０１０５４９１２３１００２" << false;
}

void TestClerkHabits::idNumbers() {
    QFETCH(QString, id);
    QFETCH(bool, card);
    QCOMPARE(IsIdCardNumber(id), card);
}

// Every problem found goes into one question, joined by CR, with No as the default. An answer of 0
// queues nothing, so the default No applies and nothing is stored. Empty ID and empty age raise no
// warning.
void TestClerkHabits::agentWarningMayBePassed_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("age");
    QTest::addColumn<QStringList>("warnings"); // lines of the one question; empty: no question
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("stored");
    const QString badId =
        QStringLiteral("身份证号码“110105194912310021”不是正确的18位号码（末位校验码不符或位数不对），也不是15位的旧号码。");
    const QString badAge = QStringLiteral("年龄“四十”不是数字。");
    QTest::newRow("all right") << "11010519491231002X" << "40" << QStringList() << 0 << true;
    QTest::newRow("both empty") << "" << "" << QStringList() << 0 << true;
    QTest::newRow("bad id, passed") << "110105194912310021" << "40" << QStringList{badId} << int(Prompt::Yes) << true;
    QTest::newRow("bad id, back") << "110105194912310021" << "" << QStringList{badId} << int(Prompt::No) << false;
    QTest::newRow("bad age, default") << "" << "四十" << QStringList{badAge} << 0 << false;
    QTest::newRow("both, passed") << "110105194912310021" << "四十" << QStringList{badId, badAge} << int(Prompt::Yes)
                                  << true;
    // A sign makes the age not a number, the same as text does.
    QTest::newRow("age with sign") << "" << "-3" << QStringList{QStringLiteral("年龄“-3”不是数字。")} << 0 << false;
}

void TestClerkHabits::agentWarningMayBePassed() {
    QFETCH(QString, id);
    QFETCH(QString, age);
    QFETCH(QStringList, warnings);
    QFETCH(int, answer);
    QFETCH(bool, stored);
    TestEnv env;
    TADOClass agents(env.db(), env.ctx().prompt);
    QVERIFY(agents.Search(QStringLiteral("Select * From E_Client")));
    TFrmAddClient editor(env.ctx(), agents, 1);
    child<QLineEdit>(&editor, "TxtAtrPerson")->setText(QStringLiteral("王五"));
    child<QLineEdit>(&editor, "TxtCardCode")->setText(id);
    child<QLineEdit>(&editor, "TxtA_age")->setText(age);
    // Queued only for rows that expect a question, before BtnOKClick asks it.
    if (answer)
        env.script.answer(Prompt::Button(answer));
    editor.BtnOKClick();
    if (warnings.isEmpty()) {
        QVERIFY(env.script.shown.isEmpty());
    } else {
        QCOMPARE(env.script.shown.size(), 1);
        QCOMPARE(env.script.shown.first().text,
                 warnings.join(QChar(13)) + QStringLiteral("\r\r是否仍然保存？选“否”可以返回修改。"));
        QCOMPARE(env.script.shown.first().defaultButton, Prompt::No);
    }
    // One agent row is stored only when the editor is accepted, either with no warnings or with
    // Yes to the question.
    QCOMPARE(editor.result() == QDialog::Accepted, stored);
    QCOMPARE(count(env, QStringLiteral("Select Count(*) From E_Client")), stored ? 1 : 0);
}

QTEST_MAIN(TestClerkHabits)
#include "tst_clerkhabits.moc"
