// Two clerks on one server database, each with their own connection and letter editor: adding to one account
// set at the same time, and changing or deleting a letter another clerk holds open.
#include "support/TestEnv.h"

#include "letters/AddEditRef.h"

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

void nameIt(TFrmAddEditRef* e, const QString& name) {
    child<QLineEdit>(e, "TxtName")->setText(name);
    child<QLineEdit>(e, "TxtUnit")->setText(QStringLiteral("建设局"));
}

} // namespace

class TestServerSeats : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("INTRO_LETTERS_TEST_ENGINE", "postgresql"); }
    void twoClerksAddingToOneSetGetTwoNumbers();
    void changedLetterIsRefusedAndTheEditorKeepsWhatWasTyped();
};

void TestServerSeats::twoClerksAddingToOneSetGetTwoNumbers() {
    TestEnv first;
    QVERIFY(first.ok());
    TestEnv second(first.server());
    QVERIFY(second.ok());
    QVERIFY(first.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText) Values (1, 2010, '2010年')")));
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
    TestEnv first;
    QVERIFY(first.ok());
    TestEnv second(first.server());
    QVERIFY(second.ok());
    QVERIFY(first.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText) Values (1, 2010, '2010年')")));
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

QTEST_MAIN(TestServerSeats)
#include "tst_server_seats.moc"
