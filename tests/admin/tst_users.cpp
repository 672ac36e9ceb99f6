// Users, rights and the password change: what is stored for a password (trimmed, hashed, checked by the
// login), the default rights and how the rights dialog shows and writes them, names that must be refused,
// names that must work however they are spelt, and the user manager that must never be deleted.
#include "support/Modal.h"
#include "support/TestEnv.h"

#include "admin/AddUser.h"
#include "admin/Purview.h"
#include "admin/SetPass.h"
#include "admin/UserMg.h"
#include "admin/UserRights.h"
#include "core/Login.h"
#include "ui/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The administrator row. Later tests rely on it holding all rights and the default password.
const QString Admin = QStringLiteral("系统管理员");

QString storedPass(TestEnv& env, const QString& name) {
    return env.scalar(QStringLiteral("Select Pass From I_SysUser Where Name=?"), {name}).toString();
}
QString storedRights(TestEnv& env, const QString& name) {
    return env.scalar(QStringLiteral("Select Pur From I_SysUser Where Name=?"), {name}).toString();
}
qint64 userCount(TestEnv& env) { return env.scalar(QStringLiteral("Select Count(*) From I_SysUser")).toLongLong(); }

// The login dialog, as the operator uses it: pick the name, type the password, press 登录.
bool canLogin(TestEnv& env, const QString& name, const QString& password) {
    TFrmLogin login(env.ctx());
    auto* users = login.findChild<QComboBox*>(QStringLiteral("CBxUser"));
    // A name missing from the combo box gives false without trying the password.
    const int index = users->findText(name, Qt::MatchExactly);
    if (index < 0)
        return false;
    users->setCurrentIndex(index);
    login.findChild<QLineEdit*>(QStringLiteral("TxtPass"))->setText(password);
    // The login counts only when FormCloseQuery accepts and the run's operator becomes that name.
    return login.FormCloseQuery() && env.ctx().CurrentOperator == name;
}

const QString StoredText = QStringLiteral("密码已经修改，下次登录时请使用新密码。");

// Sets the text directly, without key events.
void type(QDialog& dialog, const char* edit, const QString& text) {
    dialog.findChild<QLineEdit*>(QString::fromLatin1(edit))->setText(text);
}

// Runs the user editor of the list: fills its edits and presses 确定. True when it closed with the row stored.
bool runEditor(TestEnv& env, TFrmUserMg& list, int mode, const QString& name, const QString& pass,
               const QString& confirm) {
    // The editor works on the list's query, so a stored row shows up in the list.
    TFrmAddUser editor(env.ctx(), list.UserQuery(), mode, &list);
    // In mode 1 the name is always typed, even a null one. In other modes a null name keeps the
    // name the editor filled in, which is how modifyKeepsRights keeps the name.
    if (mode == 1 || !name.isNull())
        type(editor, "TxtUser", name);
    type(editor, "txtnewpass", pass);
    type(editor, "txtenterpass", confirm);
    QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("BtnOk")), Qt::LeftButton);
    return editor.result() == QDialog::Accepted;
}

// The current password is typed first; rows made by addUser store an empty one.
bool runSetPass(TestEnv& env, const QString& pass, const QString& confirm, const QString& current = QString()) {
    TFrmSetPass dialog(env.ctx());
    type(dialog, "TxtOldPass", current);
    type(dialog, "txtnewpass", pass);
    type(dialog, "txtenterpass", confirm);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtnOk")), Qt::LeftButton);
    return dialog.result() == QDialog::Accepted;
}

// Writes the row directly with an empty Pass and the rights text as given, without going through
// the editor.
void addUser(TestEnv& env, const QString& name, const QString& rights) {
    env.exec(QStringLiteral("Insert Into I_SysUser (Name, Pass, Pur) Values (?, '', ?)"), {name, rights});
}

// Moves the record set's current row. Dialogs that follow it then show that user.
bool focusUser(RecordSet& rows, const QString& name) { return rows.locate(QStringLiteral("Name"), name); }

// Indexes are zero based, so item 0 is P1 and item 11 is P12.
QList<int> tickedItems(const TFrmPurview& dialog) {
    QList<int> items;
    const QList<bool> ticks = dialog.checkedItems();
    for (int i = 0; i < ticks.size(); ++i)
        if (ticks.at(i))
            items << i;
    return items;
}

// Every line ends in CR LF, the last one too. P1 to P9 take 6 characters each and P10 to P16 take
// 7, which gives 9 × 6 + 7 × 7 = 103 characters.
QString allLines(bool on) {
    QString text;
    for (int i = 1; i <= 16; ++i)
        text += QStringLiteral("P%1=%2\r\n").arg(i).arg(on ? 1 : 0);
    return text;
}

} // namespace

class TestUsers : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void passwordRules_data();
    void passwordRules();
    void newUserDefaultRights();
    void modifyKeepsRights();
    void quotedNameEverywhere();
    void nameRefused_data();
    void nameRefused();
    void deleteAsks_data();
    void deleteAsks();
    void lastUserManagerKept_data();
    void lastUserManagerKept();
    // Shares the rows of lastUserManagerKept_data. Here deleted means that removing the
    // administrator's right is allowed.
    void lastManagerRightKept_data() { lastUserManagerKept_data(); }
    void lastManagerRightKept();
    void rightsShown_data();
    void rightsShown();
    void rightsStored_data();
    void rightsStored();
    void rightsFollowKeyboard();
    void editorFromTheList_data();
    void editorFromTheList();
    void setPassOperatorGone();
    void setPassFirstOfSameName();
    void rightsButtonNeedsItsRight_data();
    void rightsButtonNeedsItsRight();
};

void TestUsers::cleanup() {
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

void TestUsers::passwordRules_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("message"); // empty: stored
    QTest::addColumn<QString>("login");   // the password that logs in afterwards
    // Each of the eight cases below runs for both the user editor and the password change, which
    // makes sixteen rows.
    const QString empty = QStringLiteral("密码不能为空，请检查后重新输入。");
    const QString differ = QStringLiteral("\"新密码\"与\"确认密码\"不一致，请检查后重新输入。");
    for (const char* dialog : {"add", "setpass"}) {
        QTest::addRow("%s: trailing blank in one", dialog) << dialog << "abc123 " << "abc123" << QString() << "abc123";
        // Both texts trim to "pass word". Blanks at the ends go and the inner blank stays.
        QTest::addRow("%s: blanks at both ends", dialog) << dialog << "  pass word\t" << "pass word  " << QString()
                                                          << "pass word";
        QTest::addRow("%s: Chinese", dialog) << dialog << QStringLiteral("密码一") << QStringLiteral("密码一")
                                              << QString() << QStringLiteral("密码一");
        // The comparison keeps case, so these two passwords differ.
        QTest::addRow("%s: case only", dialog) << dialog << "Secret" << "secret" << differ << QString();
        QTest::addRow("%s: different", dialog) << dialog << "abc" << "abd" << differ << QString();
        QTest::addRow("%s: new empty", dialog) << dialog << "" << "abc" << empty << QString();
        QTest::addRow("%s: new blanks", dialog) << dialog << "   " << "abc" << empty << QString();
        // Blanks alone in the confirmation give the empty message, not the differ message, so
        // emptiness is checked before the two are compared.
        QTest::addRow("%s: confirm blanks", dialog) << dialog << "abc" << " \t " << empty << QString();
    }
}

void TestUsers::passwordRules() {
    QFETCH(QString, dialog);
    QFETCH(QString, typed);
    QFETCH(QString, again);
    QFETCH(QString, message);
    QFETCH(QString, login);
    TestEnv env;
    QVERIFY(env.ok());
    const QString name = QStringLiteral("张三");
    addUser(env, name, UserRights::defaultText());
    // 张三 gets the administrator's stored password, the default one, which the password change
    // below types as the current password.
    env.exec(QStringLiteral("Update I_SysUser Set Pass=? Where Name=?"), {storedPass(env, Admin), name});
    const QString before = storedPass(env, name);
    const qint64 users = userCount(env);

    bool closed;
    if (dialog == QLatin1String("add")) {
        // On the add path the row is removed first, so the editor adds the name anew. A refused
        // add therefore leaves one row fewer than before.
        env.exec(QStringLiteral("Delete From I_SysUser Where Name=?"), {name});
        TFrmUserMg list(env.ctx());
        closed = runEditor(env, list, 1, name, typed, again);
    } else {
        env.loginAs(name, UserRights::defaultText());
        closed = runSetPass(env, typed, again, AppSettings::defaultDefaultPassword());
    }

    // A refusal keeps the dialog open and shows exactly one information prompt titled 提示. Nothing
    // is stored.
    if (!message.isEmpty()) {
        QVERIFY(!closed);
        QCOMPARE(env.script.shown.size(), 1);
        QCOMPARE(env.script.shown.first().text, message);
        QCOMPARE(env.script.shown.first().title, QStringLiteral("提示"));
        QCOMPARE(env.script.shown.first().icon, Prompt::Information);
        if (dialog == QLatin1String("add"))
            QCOMPARE(userCount(env), users - 1);
        else
            QCOMPARE(storedPass(env, name), before);
        return;
    }
    QVERIFY(closed);
    if (dialog == QLatin1String("add"))
        QVERIFY(env.script.shown.isEmpty());
    else
        QCOMPARE(env.script.texts(), QStringList{StoredText});
    QCOMPARE(userCount(env), users);
    const QString stored = storedPass(env, name);
    // The stored value is an argon2id hash and does not contain the password in plain text.
    QVERIFY2(stored.startsWith(QLatin1String("$argon2id$")), qPrintable(stored));
    QVERIFY(!stored.contains(login));
    QVERIFY(canLogin(env, name, login));
    // When blanks were trimmed away, the text as typed, blanks included, must not log in.
    if (login != typed)
        QVERIFY(!canLogin(env, name, typed));
    // A case change must not log in. When upper case changes nothing, as with 密码一, a different
    // text is made by lowering it and adding "x".
    QVERIFY(!canLogin(env, name, login.toUpper() == login ? login.toLower() + QLatin1Char('x') : login.toUpper()));
    // The other users are untouched.
    QVERIFY(canLogin(env, Admin, AppSettings::defaultDefaultPassword()));
}

void TestUsers::newUserDefaultRights() {
    TestEnv env;
    QVERIFY(env.ok());
    {
        TFrmUserMg list(env.ctx());
        QVERIFY(runEditor(env, list, 1, QStringLiteral("李四"), QStringLiteral("pw"), QStringLiteral("pw")));
        // Two rows: the administrator and the new user.
        QCOMPARE(list.grid()->model()->rowCount(), 2);
        QCOMPARE(list.grid()->model()->index(1, 0).data().toString(), QStringLiteral("李四"));
    }
    const QString rights = storedRights(env, QStringLiteral("李四"));
    // The default rights text is 18 characters: "P1=1", CR LF, "p12=1", CR LF, "P2=20".
    QCOMPARE(rights, QStringLiteral("P1=1\r\np12=1\r\nP2=20"));
    QCOMPARE(rights.size(), 18);

    QVERIFY(canLogin(env, QStringLiteral("李四"), QStringLiteral("pw")));
    QStringList granted;
    // Only P1 and the lower-case p12 are granted. P2=20 is not, because only the value 1 grants a
    // right.
    for (int i = 1; i <= 16; ++i)
        if (env.ctx().GetRight(QStringLiteral("P%1").arg(i)) == QLatin1String("1"))
            granted << QStringLiteral("P%1").arg(i);
    QCOMPARE(granted, (QStringList{QStringLiteral("P1"), QStringLiteral("P12")}));

    // 授权 rewrites the row as all sixteen lines. The two granted rights become 1, and P2=20 becomes
    // P2=0.
    TFrmPurview rightsDialog(env.ctx());
    QVERIFY(focusUser(rightsDialog.UserQuery().Query(), QStringLiteral("李四")));
    QCOMPARE(tickedItems(rightsDialog), (QList<int>{0, 11}));
    QTest::mouseClick(rightsDialog.findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
    QString expected = allLines(false);
    expected.replace(QStringLiteral("P1=0\r\n"), QStringLiteral("P1=1\r\n"));
    expected.replace(QStringLiteral("P12=0"), QStringLiteral("P12=1"));
    QCOMPARE(storedRights(env, QStringLiteral("李四")), expected);
}

void TestUsers::modifyKeepsRights() {
    TestEnv env;
    QVERIFY(env.ok());
    addUser(env, QStringLiteral("王五"), QStringLiteral("P7=1\r\nX=2"));
    TFrmUserMg list(env.ctx());
    QVERIFY(focusUser(list.UserQuery().Query(), QStringLiteral("王五")));
    {
        // In mode 2 the editor fills in the focused user's name with an empty password. Its title
        // is the same as when adding.
        TFrmAddUser editor(env.ctx(), list.UserQuery(), 2);
        QCOMPARE(editor.findChild<QLineEdit*>(QStringLiteral("TxtUser"))->text(), QStringLiteral("王五"));
        QVERIFY(editor.findChild<QLineEdit*>(QStringLiteral("txtnewpass"))->text().isEmpty());
        QCOMPARE(editor.windowTitle(), QStringLiteral("新增操作用户"));
    }
    // Keeping the name is no clash with itself.
    QVERIFY(runEditor(env, list, 2, QString(), QStringLiteral("one"), QStringLiteral("one")));
    QVERIFY(canLogin(env, QStringLiteral("王五"), QStringLiteral("one")));
    QVERIFY(runEditor(env, list, 2, QStringLiteral("王小五"), QStringLiteral("two"), QStringLiteral("two")));
    QCOMPARE(env.scalar(QStringLiteral("Select Count(*) From I_SysUser Where Name='王五'")).toInt(), 0);
    QCOMPARE(storedRights(env, QStringLiteral("王小五")), QStringLiteral("P7=1\r\nX=2"));
    QVERIFY(canLogin(env, QStringLiteral("王小五"), QStringLiteral("two")));
    QCOMPARE(userCount(env), 2);
    QCOMPARE(list.grid()->model()->index(1, 0).data().toString(), QStringLiteral("王小五"));
}

// A name that would break a statement built by pasting: it goes in, logs in, changes its password and gets
// its rights like any other.
void TestUsers::quotedNameEverywhere() {
    // The name holds both quote characters and an always-true comparison.
    const QString name = QStringLiteral("张\"三' or \"1\"=\"1");
    TestEnv env;
    QVERIFY(env.ok());
    {
        TFrmUserMg list(env.ctx());
        QVERIFY(runEditor(env, list, 1, name, QStringLiteral("first"), QStringLiteral("first")));
    }
    QCOMPARE(storedRights(env, name), UserRights::defaultText());
    QVERIFY(canLogin(env, name, QStringLiteral("first")));
    QVERIFY(runSetPass(env, QStringLiteral("second"), QStringLiteral("second"), QStringLiteral("first")));
    QCOMPARE(env.script.texts(), QStringList{StoredText});
    QVERIFY(!canLogin(env, name, QStringLiteral("first")));
    QVERIFY(canLogin(env, name, QStringLiteral("second")));
    QVERIFY(canLogin(env, Admin, AppSettings::defaultDefaultPassword())); // nobody else's password moved

    TFrmPurview rights(env.ctx());
    QVERIFY(focusUser(rights.UserQuery().Query(), name));
    // Calls the button slots directly. 全选 then 授权 stores all sixteen rights as 1.
    rights.BtnSelAllClick();
    rights.BtnOKClick();
    QCOMPARE(storedRights(env, name), allLines(true));
    QCOMPARE(env.script.lastText(), QStringLiteral("授权成功!"));
}

void TestUsers::nameRefused_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // The name is trimmed before it is checked, so a name of blanks is empty and " 李四 " clashes
    // with 李四. In mode 2 only another user's name clashes.
    const QString blank = QStringLiteral("用户名不能为空，请输入用户名。");
    const QString taken = QStringLiteral("用户名“%1”已经存在，请换一个用户名。");
    QTest::newRow("add: empty") << 1 << QString() << blank;
    QTest::newRow("add: blanks") << 1 << QStringLiteral("  \t ") << blank;
    QTest::newRow("add: existing") << 1 << QStringLiteral("李四") << taken.arg(QStringLiteral("李四"));
    QTest::newRow("add: existing with end blanks") << 1 << QStringLiteral(" 李四 ") << taken.arg(QStringLiteral("李四"));
    QTest::newRow("add: the administrator") << 1 << Admin << taken.arg(Admin);
    QTest::newRow("modify: blank") << 2 << QStringLiteral("   ") << blank;
    QTest::newRow("modify: another user's") << 2 << Admin << taken.arg(Admin);
}

void TestUsers::nameRefused() {
    QFETCH(int, mode);
    QFETCH(QString, name);
    QFETCH(QString, message);
    TestEnv env;
    QVERIFY(env.ok());
    addUser(env, QStringLiteral("李四"), QStringLiteral("P5=1"));
    TFrmUserMg list(env.ctx());
    // The focused row is the one a mode-2 edit changes.
    QVERIFY(focusUser(list.UserQuery().Query(), QStringLiteral("李四")));
    const QString passBefore = storedPass(env, QStringLiteral("李四"));

    QVERIFY(!runEditor(env, list, mode, name, QStringLiteral("pw"), QStringLiteral("pw")));
    QCOMPARE(env.script.shown.size(), 1);
    QCOMPARE(env.script.shown.first().text, message);
    QCOMPARE(env.script.shown.first().title, QStringLiteral("提示"));
    QCOMPARE(env.script.shown.first().icon, Prompt::Information);
    // After the refusal the administrator and 李四 are still the only rows, and 李四's password,
    // rights and list row are unchanged.
    QCOMPARE(userCount(env), 2);
    QCOMPARE(storedPass(env, QStringLiteral("李四")), passBefore);
    QCOMPARE(storedRights(env, QStringLiteral("李四")), QStringLiteral("P5=1"));
    QCOMPARE(list.grid()->model()->rowCount(), 2);
    QCOMPARE(list.grid()->model()->index(1, 0).data().toString(), QStringLiteral("李四"));
}

void TestUsers::deleteAsks_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<qint64>("left");
    // Yes leaves only the administrator. No keeps both users.
    QTest::newRow("yes") << int(Prompt::Yes) << qint64(1);
    QTest::newRow("no") << int(Prompt::No) << qint64(2);
}

void TestUsers::deleteAsks() {
    QFETCH(int, answer);
    QFETCH(qint64, left);
    TestEnv env;
    QVERIFY(env.ok());
    addUser(env, QStringLiteral("李四"), UserRights::defaultText());
    TFrmUserMg list(env.ctx());
    QStringList menu;
    for (QAction* a : list.PopupMenu1()->actions())
        menu << a->objectName() + QLatin1Char(' ') + a->text();
    QCOMPARE(menu, (QStringList{QStringLiteral("A2 新增(&A)"), QStringLiteral("M2 修改(&M)"),
                                QStringLiteral("D2 删除(&D)")}));
    QCOMPARE(list.grid()->columnCaption(0), QStringLiteral("用户名"));
    QCOMPARE(list.grid()->emptyText(), QStringLiteral("<无操作员>"));
    QVERIFY(focusUser(list.UserQuery().Query(), QStringLiteral("李四")));
    // The answer is scripted before the click, so the prompt returns it without showing a window.
    env.script.answer(Prompt::Button(answer));
    list.D2Click();
    QCOMPARE(env.script.shown.size(), 1);
    // The question quotes the user's name and separates its two parts with two carriage returns.
    QCOMPARE(env.script.shown.first().text, QStringLiteral("你真的要删除:\"李四\"用户吗？\r\r删除后将不能恢复此信息。"));
    QCOMPARE(env.script.shown.first().buttons, Prompt::Buttons(Prompt::Yes | Prompt::No));
    QCOMPARE(userCount(env), left);
    QCOMPARE(list.grid()->model()->rowCount(), int(left));
}

void TestUsers::lastUserManagerKept_data() {
    QTest::addColumn<QString>("otherRights");
    QTest::addColumn<bool>("deleted");
    // P13 counts as held only when its first line says exactly 1. The key may be lower case and
    // the line may end in a lone LF. The default rights lack P13.
    QTest::newRow("other holds P13") << QStringLiteral("P1=1\r\nP13=1") << true;
    QTest::newRow("other holds p13, lone LF") << QStringLiteral("P1=1\np13=1") << true;
    QTest::newRow("other has P13=0") << QStringLiteral("P13=0") << false;
    QTest::newRow("other has P13=20") << QStringLiteral("P13=20") << false;
    QTest::newRow("other has P13=1 after P13=0") << QStringLiteral("P13=0\r\nP13=1") << false;
    QTest::newRow("other has the default") << UserRights::defaultText() << false;
}

// The administrator is logged in and deletes the own row: allowed only while someone else may manage users.
void TestUsers::lastUserManagerKept() {
    QFETCH(QString, otherRights);
    QFETCH(bool, deleted);
    TestEnv env;
    QVERIFY(env.ok());
    addUser(env, QStringLiteral("李四"), otherRights);
    // The administrator logs in with all rights, and then the test tries to delete the
    // administrator's own row.
    env.loginAs(Admin, TestEnv::allRights());
    TFrmUserMg list(env.ctx());
    QVERIFY(focusUser(list.UserQuery().Query(), Admin));
    env.script.answer(Prompt::Yes);
    list.D2Click();
    QCOMPARE(env.script.shown.size(), 1);
    if (deleted) {
        QCOMPARE(userCount(env), 1);
        QCOMPARE(env.script.shown.first().buttons, Prompt::Buttons(Prompt::Yes | Prompt::No));
        // The program goes on with the rights it loaded at login.
        QVERIFY(env.ctx().CheckRight(QStringLiteral("P13")));
        return;
    }
    QCOMPARE(userCount(env), 2);
    // The refusal offers only OK and names the user-management right.
    QCOMPARE(env.script.shown.first().buttons, Prompt::Buttons(Prompt::Ok));
    QCOMPARE(env.script.shown.first().icon, Prompt::Information);
    QVERIFY(env.script.shown.first().text.contains(QStringLiteral("最后一个拥有“用户管理”权限")));
    // A user without the right goes as usual.
    QVERIFY(focusUser(list.UserQuery().Query(), QStringLiteral("李四")));
    env.script.answer(Prompt::Yes);
    list.D2Click();
    QCOMPARE(userCount(env), 1);
}

// 全清 and 授权 on the only user manager would leave nobody able to give the right back.
void TestUsers::lastManagerRightKept() {
    QFETCH(QString, otherRights);
    QFETCH(bool, deleted);
    TestEnv env;
    QVERIFY(env.ok());
    addUser(env, QStringLiteral("李四"), otherRights);
    TFrmPurview dialog(env.ctx());
    QVERIFY(focusUser(dialog.UserQuery().Query(), Admin));
    // 全清 then 授权 on the administrator. While another user holds P13 this stores all sixteen lines
    // as 0.
    dialog.BtnUnSelAllClick();
    dialog.BtnOKClick();
    QCOMPARE(env.script.shown.size(), 1);
    if (deleted) {
        QCOMPARE(storedRights(env, Admin), allLines(false));
        QCOMPARE(env.script.lastText(), QStringLiteral("授权成功!"));
        return;
    }
    // A refusal leaves the administrator's rights text exactly as it was.
    QCOMPARE(storedRights(env, Admin), TestEnv::allRights());
    QCOMPARE(env.script.shown.first().icon, Prompt::Information);
    QCOMPARE(env.script.lastText(), QStringLiteral("“系统管理员”是最后一个拥有“用户管理”权限的用户，不能取消这项权限。\r\r"
                                                   "请先给其他用户授予“用户管理”权限。"));
    // Other rights of the last manager change as usual while 用户管理 stays ticked.
    dialog.BtnSelAllClick();
    dialog.CkListBox()->item(0)->setCheckState(Qt::Unchecked);
    dialog.BtnOKClick();
    QCOMPARE(env.script.lastText(), QStringLiteral("授权成功!"));
    QVERIFY(!UserRights::grants(storedRights(env, Admin), QStringLiteral("P1")));
    QVERIFY(UserRights::grants(storedRights(env, Admin), UserRights::managerKey()));
}

void TestUsers::rightsShown_data() {
    QTest::addColumn<QString>("rights");
    QTest::addColumn<QList<int>>("ticked");
    // "Empty" ticks nothing. A lone CR, a lone LF and lower-case keys are all read. The first line
    // of a key wins. Only the exact value 1 ticks a right, so "true", " 1" and "11" do not. P0,
    // P17 and a key with a trailing blank are ignored, so only P11 (item 10) is ticked in the last
    // row.
    QTest::newRow("empty") << QString() << QList<int>{};
    QTest::newRow("default") << UserRights::defaultText() << QList<int>{0, 11};
    QTest::newRow("all, CR LF") << TestEnv::allRights()
                                << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    QTest::newRow("lone CR and LF, lower case") << QStringLiteral("p16=1\rP3=1\nP10=1") << QList<int>{2, 9, 15};
    QTest::newRow("first line of a key wins") << QStringLiteral("P4=0\r\nP4=1\r\nP5=1\r\nP5=0") << QList<int>{4};
    QTest::newRow("values other than 1") << QStringLiteral("P1=true\r\nP2= 1\r\nP3=11\r\nP6=1") << QList<int>{5};
    QTest::newRow("keys beyond P16 and P1 prefix") << QStringLiteral("P17=1\r\nP0=1\r\nP1 =1\r\nP11=1")
                                                   << QList<int>{10};
}

void TestUsers::rightsShown() {
    QFETCH(QString, rights);
    QFETCH(QList<int>, ticked);
    TestEnv env;
    QVERIFY(env.ok());
    addUser(env, QStringLiteral("赵六"), rights);
    TFrmPurview dialog(env.ctx());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("用户权限设置"));
    // Sixteen rights in a fixed order. Item 12 is user management, which is P13.
    QCOMPARE(dialog.CkListBox()->count(), 16);
    QStringList captions;
    for (int i = 0; i < 16; ++i)
        captions << dialog.CkListBox()->item(i)->text();
    QCOMPARE(captions, UserRights::captions());
    QCOMPARE(captions.at(12), QStringLiteral("用户管理"));
    // Shown at once for the first user, then for whichever user takes the focus.
    QCOMPARE(tickedItems(dialog).size(), 16);
    QVERIFY(focusUser(dialog.UserQuery().Query(), QStringLiteral("赵六")));
    QCOMPARE(tickedItems(dialog), ticked);
    QVERIFY(focusUser(dialog.UserQuery().Query(), Admin));
    QCOMPARE(tickedItems(dialog).size(), 16);
}

void TestUsers::rightsStored_data() {
    QTest::addColumn<QString>("button"); // before 授权
    QTest::addColumn<bool>("press");     // 授权
    QTest::addColumn<QString>("stored");
    // 授权 rewrites the row as the sixteen lines and drops the unknown key Z9. Without 授权 the row
    // keeps its text as it was.
    QTest::newRow("全选, 授权") << "BtnSelAll" << true << allLines(true);
    QTest::newRow("全清, 授权") << "BtnUnSelAll" << true << allLines(false);
    QTest::newRow("全选 alone") << "BtnSelAll" << false << QStringLiteral("P3=1\r\nZ9=x");
    QTest::newRow("全清 alone") << "BtnUnSelAll" << false << QStringLiteral("P3=1\r\nZ9=x");
}

void TestUsers::rightsStored() {
    QFETCH(QString, button);
    QFETCH(bool, press);
    QFETCH(QString, stored);
    TestEnv env;
    QVERIFY(env.ok());
    addUser(env, QStringLiteral("赵六"), QStringLiteral("P3=1\r\nZ9=x"));
    TFrmPurview dialog(env.ctx());
    dialog.show();
    QVERIFY(focusUser(dialog.UserQuery().Query(), QStringLiteral("赵六")));
    QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton);
    if (press)
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
    QCOMPARE(storedRights(env, QStringLiteral("赵六")), stored);
    if (press) {
        // 103 characters, nine lines of 6 and seven lines of 7.
        QCOMPARE(stored.size(), 103);
        QCOMPARE(env.script.texts(), QStringList{QStringLiteral("授权成功!")});
        QCOMPARE(env.script.shown.first().title, QStringLiteral("提示"));
        QVERIFY(dialog.isVisible()); // still open for the next user
    } else {
        QVERIFY(env.script.shown.isEmpty());
    }
    // Only the focused user's row is written.
    QCOMPARE(storedRights(env, Admin), TestEnv::allRights()); // the other user is untouched
}

// Arrow keys move the focused user; the ticks follow, and 授权 writes to the user they show.
void TestUsers::rightsFollowKeyboard() {
    TestEnv env;
    QVERIFY(env.ok());
    addUser(env, QStringLiteral("赵六"), QStringLiteral("P2=1"));
    addUser(env, QStringLiteral("孙七"), QStringLiteral("P9=1"));
    TFrmPurview dialog(env.ctx());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    DataGrid* grid = dialog.grid();
    grid->setFocus();
    QCOMPARE(tickedItems(dialog).size(), 16);
    // The rows are the administrator, 赵六 and 孙七 in that order. Down shows 赵六 with P2 ticked, then
    // 孙七 with P9 ticked.
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(grid->currentRow(), 1);
    QCOMPARE(tickedItems(dialog), QList<int>{1});
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(tickedItems(dialog), QList<int>{8});
    dialog.CkListBox()->item(15)->setCheckState(Qt::Checked);
    QTest::keyClick(grid, Qt::Key_Up); // ticks not stored are dropped when another user shows
    QCOMPARE(tickedItems(dialog), QList<int>{1});
    // Coming back to 孙七 shows only P9 again. The tick added below is the one 授权 stores, so 孙七 then
    // holds P9 and P16, two rights.
    QTest::keyClick(grid, Qt::Key_Down);
    dialog.CkListBox()->item(15)->setCheckState(Qt::Checked);
    dialog.BtnOKClick();
    QCOMPARE(UserRights::ticked(storedRights(env, QStringLiteral("孙七"))).count(true), 2);
    QVERIFY(UserRights::grants(storedRights(env, QStringLiteral("孙七")), QStringLiteral("P16")));
    // 赵六's row keeps its short text, because 授权 writes only the user shown.
    QCOMPARE(storedRights(env, QStringLiteral("赵六")), QStringLiteral("P2=1"));
}

void TestUsers::editorFromTheList_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<qint64>("users");
    // Enter stores a second user. Esc leaves only the administrator.
    QTest::newRow("Enter stores") << int(Qt::Key_Return) << qint64(2);
    QTest::newRow("Esc cancels") << int(Qt::Key_Escape) << qint64(1);
}

// The list's 新增 opens the editor over it; the operator types and presses Enter or Esc.
void TestUsers::editorFromTheList() {
    QFETCH(int, key);
    QFETCH(qint64, users);
    TestEnv env;
    QVERIFY(env.ok());
    TFrmUserMg list(env.ctx());
    list.show();
    QString title;
    // trigger() blocks in the editor's modal loop, so this runs once that loop is running. Any
    // other modal dialog is closed so the test cannot hang on it.
    QTimer::singleShot(0, [&title, key] {
        QWidget* editor = QApplication::activeModalWidget();
        if (!editor || editor->objectName() != QLatin1String("TFrmAddUser")) {
            if (editor)
                editor->close();
            return;
        }
        title = editor->windowTitle();
        // The name is set directly. The passwords are typed key by key, and the last key goes to
        // the confirmation edit.
        editor->findChild<QLineEdit*>(QStringLiteral("TxtUser"))->setText(QStringLiteral("周八"));
        QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("txtnewpass")), QStringLiteral("pw8"));
        auto* confirm = editor->findChild<QLineEdit*>(QStringLiteral("txtenterpass"));
        QTest::keyClicks(confirm, QStringLiteral("pw8"));
        QTest::keyClick(confirm, Qt::Key(key));
    });
    list.findChild<QAction*>(QStringLiteral("A2"))->trigger();
    // The title stays empty if the editor never appeared.
    QCOMPARE(title, QStringLiteral("新增操作用户"));
    QCOMPARE(userCount(env), users);
    QCOMPARE(list.grid()->model()->rowCount(), int(users));
    if (users == 2)
        QVERIFY(canLogin(env, QStringLiteral("周八"), QStringLiteral("pw8")));
}

void TestUsers::setPassOperatorGone() {
    TestEnv env;
    QVERIFY(env.ok());
    // The logged-in operator has no row in the table.
    env.loginAs(QStringLiteral("已删除的人"), TestEnv::allRights());
    const QString before = storedPass(env, Admin);
    TFrmSetPass dialog(env.ctx());
    // The dialog shows that name in a disabled edit.
    QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("TxtUser"))->text(), QStringLiteral("已删除的人"));
    QVERIFY(!dialog.findChild<QLineEdit*>(QStringLiteral("TxtUser"))->isEnabled());
    // 确定 closes without any prompt and changes no stored password, the administrator's included.
    QVERIFY(runSetPass(env, QStringLiteral("x"), QStringLiteral("x")));
    QVERIFY(env.script.shown.isEmpty());
    QCOMPARE(storedPass(env, Admin), before);
}

void TestUsers::setPassFirstOfSameName() {
    TestEnv env;
    QVERIFY(env.ok());
    // Two rows share one name, and both store an empty password.
    addUser(env, QStringLiteral("重名"), QStringLiteral("P1=1"));
    addUser(env, QStringLiteral("重名"), QStringLiteral("P2=1"));
    env.loginAs(QStringLiteral("重名"), QStringLiteral("P12=1"));
    // Only the row inserted first gets the new hash. The second row keeps its empty password.
    QVERIFY(runSetPass(env, QStringLiteral("pw"), QStringLiteral("pw")));
    const QString first = env.scalar(QStringLiteral("Select Pass From I_SysUser Where Pur='P1=1'")).toString();
    const QString second = env.scalar(QStringLiteral("Select Pass From I_SysUser Where Pur='P2=1'")).toString();
    QVERIFY(first.startsWith(QLatin1String("$argon2id$")));
    QVERIFY(second.isEmpty());
}

void TestUsers::rightsButtonNeedsItsRight_data() {
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("opens");
    // The rights dialog opens only when P14 is exactly 1 as well as P13.
    QTest::newRow("用户管理 alone") << QStringLiteral("P13=1") << false;
    QTest::newRow("权限管理 set to another value") << QStringLiteral("P13=1\r\nP14=20") << false;
    QTest::newRow("用户管理 and 权限管理") << QStringLiteral("P13=1\r\nP14=1") << true;
}

// 授权管理 in the user list opens the rights dialog only for an operator who holds 权限管理 (P14): with 用户管理
// alone he could otherwise tick all sixteen rights for himself.
void TestUsers::rightsButtonNeedsItsRight() {
    QFETCH(QString, rights);
    QFETCH(bool, opens);
    TestEnv env;
    QVERIFY(env.ok());
    env.loginAs(QStringLiteral("张三"), rights);
    TFrmUserMg list(env.ctx());
    list.show();
    bool seen = false;
    // If the rights dialog appears it is rejected at once, so click() returns. The wait is longer
    // only when the dialog is expected.
    whenModal<TFrmPurview>([](TFrmPurview* dialog) { dialog->reject(); }, &seen, opens ? 3000 : 500);
    list.findChild<QPushButton*>(QStringLiteral("BtnPur"))->click();
    QCOMPARE(seen, opens);
    if (opens)
        QVERIFY(env.script.shown.isEmpty());
    else
        QCOMPARE(env.script.texts(), QStringList{QStringLiteral("当前操作员：“张三”  您没有操作此功能的权限?")});
}

QTEST_MAIN(TestUsers)
#include "tst_users.moc"
