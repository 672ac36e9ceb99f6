// The password codec, stored passwords and the operator's rights.
#include "support/TestEnv.h"

#include "core/EncPass.h"

#include <QTest>

// Covers EncodePass and DecodePass with one fixed key, CheckPassword on hashed and legacy stored
// forms, and GetRight and CheckRight on an operator logged in through TestEnv.
class TestSession : public QObject {
    Q_OBJECT

private slots:
    void codecRoundTrip_data();
    void codecRoundTrip();
    void codecDecodeForms_data();
    void codecDecodeForms();
    void storedPasswordChecks_data();
    void storedPasswordChecks();
    void rights_data();
    void rights();
    void checkRightTellsOnceWithOperator();
    void noOperatorHasNoRights();
};

// Shared by every codec and legacy-password case in this file.
static const QByteArray kKey = QByteArray::fromHex("A73C5E912BD468F0");

void TestSession::codecRoundTrip_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("stored");
    // Expected texts worked by hand: GBK bytes XOR the key bytes, wrapping after eight.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("ascii") << QStringLiteral("abc") << QStringLiteral("C65E3D");
    QTest::newRow("chinese") << QStringLiteral("密码") << QStringLiteral("64E09C7A"); // 密码 is C3DC C2EB in GBK
    QTest::newRow("longer than eight") << QStringLiteral("1234567890") << QStringLiteral("960E6DA51EE25FC89E0C");
}

void TestSession::codecRoundTrip() {
    QFETCH(QString, password);
    QFETCH(QString, stored);
    const QString encoded = EncodePass(password, kKey);
    QCOMPARE(encoded, stored);
    // Two hex digits for each byte, so the length is always even.
    QCOMPARE(encoded.size() % 2, 0);
    // Written in upper case only, the form the stored text uses.
    QCOMPARE(encoded, encoded.toUpper());
    QCOMPARE(DecodePass(encoded, kKey), password);
}

void TestSession::codecDecodeForms_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::newRow("lower-case hex") << QStringLiteral("c65e3d") << QStringLiteral("abc") << true;
    // Seven characters make three full pairs, "C6", "5E" and "3D". The trailing F is dropped, so
    // the result is "abc" and ok stays true.
    QTest::newRow("odd length ignores last") << QStringLiteral("C65E3DF") << QStringLiteral("abc") << true;
    // One character makes no pair, so the result is empty and still counts as good.
    QTest::newRow("single character") << QStringLiteral("C") << QString() << true;
    // "C6" decodes to "a" before "ZZ" fails. The part read so far is returned and the flag turns
    // false.
    QTest::newRow("not hex") << QStringLiteral("C6ZZ") << QStringLiteral("a") << false;
}

void TestSession::codecDecodeForms() {
    QFETCH(QString, stored);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    // Starting opposite to the expected value proves that DecodePass itself writes the flag.
    bool good = !ok;
    QCOMPARE(DecodePass(stored, kKey, &good), password);
    QCOMPARE(good, ok);
}

void TestSession::storedPasswordChecks_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("match");
    // Hashed once in the data function, so every hash row compares against the same stored text.
    const QString hash = HashPassword(QStringLiteral("Secret1"));
    QTest::newRow("hash, right") << hash << QStringLiteral("Secret1") << int(PasswordMatch::Yes);
    // The hash comparison is case-sensitive.
    QTest::newRow("hash, other case") << hash << QStringLiteral("secret1") << int(PasswordMatch::No);
    QTest::newRow("hash, empty") << hash << QString() << int(PasswordMatch::No);
    QTest::newRow("legacy, right") << EncodePass(QStringLiteral("老密码"), kKey) << QStringLiteral("老密码")
                                   << int(PasswordMatch::YesLegacy);
    QTest::newRow("legacy, wrong") << EncodePass(QStringLiteral("abc"), kKey) << QStringLiteral("abd")
                                   << int(PasswordMatch::No);
    // An empty stored value is taken as the legacy form and accepts only an empty typed password.
    QTest::newRow("legacy empty matches empty") << QString() << QString() << int(PasswordMatch::YesLegacy);
    QTest::newRow("legacy empty refuses text") << QString() << QStringLiteral("x") << int(PasswordMatch::No);
    // Text that is not hex never matches, not even an empty password.
    QTest::newRow("legacy garbage") << QStringLiteral("ZZ") << QString() << int(PasswordMatch::No);
}

void TestSession::storedPasswordChecks() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(int, match);
    // PasswordMatch is carried through the data table as an int and compared as one.
    QCOMPARE(int(CheckPassword(stored, typed, kKey)), match);
}

void TestSession::rights_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("granted");
    // GetRight returns the value as written. CheckRight grants only the exact text "1": " 1",
    // "01", "0" and "" are all refused.
    QTest::newRow("plain") << QStringLiteral("P1=1\r\nP5=1") << "P5" << "1" << true;
    QTest::newRow("name without case") << QStringLiteral("p5=1") << "P5" << "1" << true;
    QTest::newRow("blank before digit") << QStringLiteral("P5= 1") << "P5" << " 1" << false;
    QTest::newRow("leading zero") << QStringLiteral("P5=01") << "P5" << "01" << false;
    // With the name twice, the first line decides.
    QTest::newRow("first line counts") << QStringLiteral("P3=0\r\nP3=1") << "P3" << "0" << false;
    QTest::newRow("refused") << QStringLiteral("P3=0") << "P3" << "0" << false;
    QTest::newRow("empty value") << QStringLiteral("P3=") << "P3" << "" << false;
    QTest::newRow("empty text") << QString() << "P3" << "0" << false;
    // An absent name reads as "0", as does any name when the text is empty.
    QTest::newRow("absent key") << QStringLiteral("P1=1\r\nP2=1") << "P12" << "0" << false;
    // Names are matched whole, so P1 does not find P12.
    QTest::newRow("P1 is not P12") << QStringLiteral("P12=1") << "P1" << "0" << false;
    // A lone LF or a lone CR separates entries as CRLF does.
    QTest::newRow("LF breaks") << QStringLiteral("P1=0\nP2=1") << "P2" << "1" << true;
    QTest::newRow("CR breaks") << QStringLiteral("P1=0\rP2=1") << "P2" << "1" << true;
    QTest::newRow("other names kept") << QStringLiteral("X=1\r\nP16=1") << "P16" << "1" << true;
}

void TestSession::rights() {
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, granted);
    TestEnv env;
    QVERIFY(env.ok());
    // Logs in the named operator with this rights text.
    env.loginAs(QStringLiteral("张三"), text);
    QCOMPARE(env.ctx().GetRight(key), value);
    QCOMPARE(env.ctx().CheckRight(key), granted);
    // A refused check shows exactly one message. A granted one shows none.
    QCOMPARE(env.script.shown.size(), granted ? 0 : 1);
}

void TestSession::checkRightTellsOnceWithOperator() {
    TestEnv env;
    QVERIFY(env.ok());
    env.loginAs(QStringLiteral("李四"), QStringLiteral("P1=1"));
    QVERIFY(!env.ctx().CheckRight(QStringLiteral("P13")));
    QCOMPARE(env.script.shown.size(), 1);
    // The message names the current operator inside the quotes.
    QCOMPARE(env.script.shown.first().text, QStringLiteral("当前操作员：“李四”  您没有操作此功能的权限?"));
    QCOMPARE(env.script.shown.first().title, QStringLiteral("提示"));
    QCOMPARE(env.script.shown.first().icon, Prompt::Information);
    QCOMPARE(env.script.shown.first().buttons, Prompt::Buttons(Prompt::Ok));
}

// With no one logged in, P1 to P16 all read "0".
void TestSession::noOperatorHasNoRights() {
    TestEnv env;
    QVERIFY(env.ok());
    for (int i = 1; i <= 16; ++i)
        QCOMPARE(env.ctx().GetRight(QStringLiteral("P%1").arg(i)), QStringLiteral("0"));
}

QTEST_MAIN(TestSession)
#include "tst_session.moc"
