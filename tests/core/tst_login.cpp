// The login dialog: every way of closing runs the check; only a good password or 退出 leaves it.
#include "support/TestEnv.h"

#include "core/EncPass.h"
#include "core/Login.h"
#include "support/Modal.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Qt Test fixture for the login dialog. Each slot builds its own local TestEnv, checks env.ok()
// before it touches the dialog, and reads prompts back from env.script instead of showing real
// message boxes.
class TestLogin : public QObject {
    Q_OBJECT

private slots:
    void looksAsItShould();
    void defaultPasswordLogsIn();
    void enterInPasswordBoxLogsIn();
    void wrongPasswordClearsBoxAndKeepsFocus();
    void closingTheWindowRunsTheCheck();
    void emptyUserTable();
    void userDeletedAfterListWasRead();
    void legacyPasswordIsReplacedByHash();
    void nameWithDoubleQuote();
    void exitLeavesWithoutCheck();
    void deliveredPasswordIsRemindedUntilChanged();

private:
    // Fills the password box through setText, so no key presses reach the dialog. The check runs
    // only when a button click, Return or close follows.
    static void type(TFrmLogin& login, const QString& text) {
        login.findChild<QLineEdit*>(QStringLiteral("TxtPass"))->setText(text);
    }
    // Performs a real left mouse click on the push button with this object name (e.g. "BtnOK" or
    // "BtnCancel"), so the dialog's own button wiring is exercised.
    static void click(TFrmLogin& login, const char* name) {
        QTest::mouseClick(login.findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
    }
};

// Checks the static shape of the dialog: its title, the fixed 427x300 size, stay-on-top with no
// close button, a read-only user list, the tooltip on the password box, and the captions of the
// two buttons.
void TestLogin::looksAsItShould() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmLogin login(env.ctx());
    QCOMPARE(login.windowTitle(), QStringLiteral("系统登录"));
    QCOMPARE(login.size(), QSize(427, 300));
    QVERIFY(login.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!login.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    auto* user = login.findChild<QComboBox*>(QStringLiteral("CBxUser"));
    QVERIFY(!user->isEditable());
    // A fresh TestEnv holds one user, the administrator at index 0. Tests that add a user pick
    // index 1 to reach it.
    QCOMPARE(user->count(), 1);
    QCOMPARE(user->currentText(), QStringLiteral("系统管理员"));
    const QString hint = login.findChild<QLineEdit*>(QStringLiteral("TxtPass"))->toolTip();
    QVERIFY(hint.contains(QStringLiteral("登录提示")));
    QVERIFY(hint.contains(QStringLiteral("请输入当前用户对应的密码进行登录。")));
    // The hint embeds the configured default password, so the expected text follows env.settings
    // rather than a fixed string.
    QVERIFY(hint.contains(QStringLiteral("系统默认密码为：") + env.settings.defaultPassword()));
    QCOMPARE(login.findChild<QPushButton*>(QStringLiteral("BtnOK"))->text(), QStringLiteral("登录"));
    QCOMPARE(login.findChild<QPushButton*>(QStringLiteral("BtnCancel"))->text(), QStringLiteral("退出"));
}

// A successful login must hide the dialog with Accepted, leave exitRequested false, show no
// prompt, make the administrator the operator and grant every right from P1 to P16.
void TestLogin::defaultPasswordLogsIn() {
    TestEnv env;
    QVERIFY(env.ok());
    // The spy exists before the dialog is built, so every operatorChanged emission during the
    // login is counted. A second emission would break the expected count of 1.
    QSignalSpy changed(&env.ctx(), &AppContext::operatorChanged);
    TFrmLogin login(env.ctx());
    login.show();
    type(login, env.settings.defaultPassword());
    click(login, "BtnOK");
    QVERIFY(!login.isVisible());
    QCOMPARE(login.result(), int(QDialog::Accepted));
    QVERIFY(!login.exitRequested());
    QVERIFY(env.script.shown.isEmpty());
    QCOMPARE(env.ctx().CurrentOperator, QStringLiteral("系统管理员"));
    // Rights are named P1..P16 and read back as the string "1" when granted; an ungranted right
    // reads "0", as the wrong-password test shows.
    for (int i = 1; i <= 16; ++i)
        QCOMPARE(env.ctx().GetRight(QStringLiteral("P%1").arg(i)), QStringLiteral("1"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toString(), QStringLiteral("系统管理员"));
}

void TestLogin::enterInPasswordBoxLogsIn() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmLogin login(env.ctx());
    login.show();
    auto* pass = login.findChild<QLineEdit*>(QStringLiteral("TxtPass"));
    type(login, env.settings.defaultPassword());
    // Return inside the password box must run the same check as the login button.
    QTest::keyClick(pass, Qt::Key_Return);
    QCOMPARE(login.result(), int(QDialog::Accepted));
    QCOMPARE(env.ctx().CurrentOperator, QStringLiteral("系统管理员"));
}

void TestLogin::wrongPasswordClearsBoxAndKeepsFocus() {
    TestEnv env;
    QVERIFY(env.ok());
    // The added user has a hash of "Abc" and only the right P1, so a later login as this user is
    // distinguishable from the administrator.
    env.exec(QStringLiteral("INSERT INTO I_SysUser (Name, Pass, Pur) VALUES (?, ?, 'P1=1')"),
             {QStringLiteral("张三"), HashPassword(QStringLiteral("Abc"))});
    TFrmLogin login(env.ctx());
    login.show();
    auto* user = login.findChild<QComboBox*>(QStringLiteral("CBxUser"));
    user->setCurrentIndex(1);
    type(login, QStringLiteral("abc")); // the comparison minds letter case
    click(login, "BtnOK");
    QVERIFY(login.isVisible());
    // One failed attempt records exactly one prompt, with the wrong-password text and the
    // system-prompt title.
    QCOMPARE(env.script.shown.size(), 1);
    QCOMPARE(env.script.shown.first().text, QStringLiteral("您输入的密码不正确,请检查后重新输入？"));
    QCOMPARE(env.script.shown.first().title, QStringLiteral("系统提示"));
    // After a failure the box is emptied and keeps focus for the next attempt, and the chosen user
    // stays selected.
    QVERIFY(login.findChild<QLineEdit*>(QStringLiteral("TxtPass"))->text().isEmpty());
    QCOMPARE(login.focusWidget(), login.findChild<QLineEdit*>(QStringLiteral("TxtPass")));
    QCOMPARE(user->currentText(), QStringLiteral("张三"));
    // Nothing about the operator changes until a login succeeds: the name stays empty and P1 still
    // reads "0".
    QVERIFY(env.ctx().CurrentOperator.isEmpty());
    QCOMPARE(env.ctx().GetRight(QStringLiteral("P1")), QStringLiteral("0"));

    // The same dialog accepts the right password afterwards, so a failure leaves it usable.
    type(login, QStringLiteral("Abc"));
    click(login, "BtnOK");
    QVERIFY(!login.isVisible());
    QCOMPARE(env.ctx().CurrentOperator, QStringLiteral("张三"));
}

// close() and Escape run the password check instead of dismissing the dialog. Two wrong attempts
// give two messages; once the default password is in the box, a plain close() logs in.
void TestLogin::closingTheWindowRunsTheCheck() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmLogin login(env.ctx());
    login.show();
    type(login, QStringLiteral("nope"));
    login.close();
    QVERIFY(login.isVisible());
    QTest::keyClick(&login, Qt::Key_Escape);
    QVERIFY(login.isVisible());
    QCOMPARE(env.script.texts(), QStringList(2, QStringLiteral("您输入的密码不正确,请检查后重新输入？")));
    type(login, env.settings.defaultPassword());
    login.close();
    QVERIFY(!login.isVisible());
    QCOMPARE(env.ctx().CurrentOperator, QStringLiteral("系统管理员"));
}

// With an empty user table, both the login button and close() report the choose-a-valid-user
// message without looking at a password. Only 退出 lets the dialog go, and it sets exitRequested.
void TestLogin::emptyUserTable() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("DELETE FROM I_SysUser"));
    TFrmLogin login(env.ctx());
    login.show();
    QCOMPARE(login.findChild<QComboBox*>(QStringLiteral("CBxUser"))->count(), 0);
    click(login, "BtnOK");
    login.close();
    QVERIFY(login.isVisible());
    QCOMPARE(env.script.texts(), QStringList(2, QStringLiteral("请选择一个正确的用户名!")));
    click(login, "BtnCancel");
    QVERIFY(!login.isVisible());
    QVERIFY(login.exitRequested());
}

// The list is filled when the dialog is built. Deleting the rows afterwards makes the login's own
// lookup fail with the user-does-not-exist message rather than the password message.
void TestLogin::userDeletedAfterListWasRead() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmLogin login(env.ctx());
    login.show();
    env.exec(QStringLiteral("DELETE FROM I_SysUser"));
    type(login, env.settings.defaultPassword());
    click(login, "BtnOK");
    QVERIFY(login.isVisible());
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("您选择的用户名不存在!")});
    QVERIFY(env.ctx().CurrentOperator.isEmpty());
}

// A password stored in the older encoded form (EncodePass with the configured codec key) still
// logs in. The login then rewrites the stored value as a hash that CheckPassword accepts, and
// leaves the rights column Pur as it was.
void TestLogin::legacyPasswordIsReplacedByHash() {
    TestEnv env;
    QVERIFY(env.ok());
    const QString legacy = EncodePass(QStringLiteral("旧密码1"), env.settings.passwordCodecKey());
    env.exec(QStringLiteral("INSERT INTO I_SysUser (Name, Pass, Pur) VALUES ('老用户', ?, 'P2=1')"), {legacy});
    TFrmLogin login(env.ctx());
    login.show();
    login.findChild<QComboBox*>(QStringLiteral("CBxUser"))->setCurrentIndex(1);
    type(login, QStringLiteral("旧密码1"));
    click(login, "BtnOK");
    QVERIFY(!login.isVisible());
    QCOMPARE(env.ctx().CurrentOperator, QStringLiteral("老用户"));
    const QString stored = env.scalar(QStringLiteral("SELECT Pass FROM I_SysUser WHERE Name='老用户'")).toString();
    QVERIFY(IsPasswordHash(stored));
    QCOMPARE(CheckPassword(stored, QStringLiteral("旧密码1"), env.settings.passwordCodecKey()), PasswordMatch::Yes);
    QCOMPARE(env.scalar(QStringLiteral("SELECT Pur FROM I_SysUser WHERE Name='老用户'")).toString(), QStringLiteral("P2=1"));
}

// A double quote inside a user name must reach the operator name unchanged, with no prompt, and
// that user's rights string P3=1 must still be read.
void TestLogin::nameWithDoubleQuote() {
    TestEnv env;
    QVERIFY(env.ok());
    const QString name = QStringLiteral("王\"五\"");
    env.exec(QStringLiteral("INSERT INTO I_SysUser (Name, Pass, Pur) VALUES (?, ?, 'P3=1')"),
             {name, HashPassword(QStringLiteral("x"))});
    TFrmLogin login(env.ctx());
    login.show();
    login.findChild<QComboBox*>(QStringLiteral("CBxUser"))->setCurrentIndex(1);
    type(login, QStringLiteral("x"));
    click(login, "BtnOK");
    QVERIFY(!login.isVisible());
    QVERIFY(env.script.shown.isEmpty());
    QCOMPARE(env.ctx().CurrentOperator, name);
    QCOMPARE(env.ctx().GetRight(QStringLiteral("P3")), QStringLiteral("1"));
}

// 退出 closes the dialog with exitRequested set, even with a wrong password in the box. It shows
// nothing and logs no one in.
void TestLogin::exitLeavesWithoutCheck() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmLogin login(env.ctx());
    login.show();
    type(login, QStringLiteral("wrong"));
    click(login, "BtnCancel");
    QVERIFY(!login.isVisible());
    QVERIFY(login.exitRequested());
    QVERIFY(env.script.shown.isEmpty());
    QVERIFY(env.ctx().CurrentOperator.isEmpty());
}

void TestLogin::deliveredPasswordIsRemindedUntilChanged() {
    TestEnv env;
    QVERIFY(env.ok());
    // Each call arms whenModal with a callback that fills the modal login's box and clicks 登录,
    // then runs ShowLogin and returns its result.
    auto logInWith = [&](const QString& password) {
        whenModal([password](QWidget* w) {
            w->findChild<QLineEdit*>(QStringLiteral("TxtPass"))->setText(password);
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
        });
        return ShowLogin(env.ctx());
    };
    const QString reminder = QStringLiteral("您的密码仍是系统默认密码");
    // The reminder appears on every login while the default password is stored, here twice in a
    // row. Its text starts with the reminder and points to 修改密码.
    for (int login = 0; login < 2; ++login) {
        env.script.shown.clear();
        QVERIFY(logInWith(env.settings.defaultPassword()));
        QCOMPARE(env.script.shown.size(), 1);
        QVERIFY2(env.script.shown.first().text.startsWith(reminder), qPrintable(env.script.shown.first().text));
        QVERIFY(env.script.shown.first().text.contains(QStringLiteral("修改密码")));
    }
    // Changed: no more reminder.
    env.exec(QStringLiteral("UPDATE I_SysUser SET Pass = ? WHERE Name = '系统管理员'"), {HashPassword(QStringLiteral("x7#Kq"))});
    // Once the stored hash no longer matches the default password, a login shows no prompt at all.
    env.script.shown.clear();
    QVERIFY(logInWith(QStringLiteral("x7#Kq")));
    QVERIFY(env.script.shown.isEmpty());
    QCOMPARE(env.ctx().CurrentOperator, QStringLiteral("系统管理员"));
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
