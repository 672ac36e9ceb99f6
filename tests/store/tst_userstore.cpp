// The rules of users and rights without a window: nobody reaches a user who holds more than himself, nobody
// grants what he lacks, the delivered administrator keeps a password it knows, and a refusal changes nothing.
#include "support/TestEnv.h"

#include "core/Right.h"
#include "db/RecordSet.h"
#include "store/UserStore.h"

#include <QTest>

namespace {

// The administrator's name as UserStore gives it; rows compare against it to tell the
// administrator from ordinary users.
const QString Admin = UserStore::deliveredAdministrator();

// Builds the stored Pur text by setting each listed right in an empty RightSet; the tests insert
// this text and also parse it back into the session's rights.
QString textOf(const QList<Right>& rights) {
    RightSet set;
    for (Right r : rights)
        set.set(r, true);
    return set.text();
}

// Every row of I_SysUser as "name|pass|rights", to show a refusal left the table as it was.
QStringList snapshot(TestEnv& env) {
    RecordSet rows(env.db());
    // Sorted by Name, so two snapshots of an unchanged table compare equal; a failed read gives a
    // marker entry in place of the rows.
    if (!rows.open(QStringLiteral("Select Name, Pass, Pur From I_SysUser Order By Name"), {}, nullptr))
        return {QStringLiteral("<unreadable>")};
    QStringList all;
    for (int r = 0; r < rows.recordCount(); ++r)
        all << rows.text(r, 0) + QLatin1Char('|') + rows.text(r, 1) + QLatin1Char('|') + rows.text(r, 2);
    return all;
}

} // namespace

class TestUserStore : public QObject {
    Q_OBJECT

private slots:
    void rightsTable();
    void rightsText_data();
    void rightsText();
    void reach_data();
    void reach();
    void newUserGetsNoMoreThanItsMaker_data();
    void newUserGetsNoMoreThanItsMaker();
};

// The stored keys and the dialog's captions, by number, as every database since the first has them.
void TestUserStore::rightsTable() {
    const QStringList captions = {"介绍信修改", "介绍信打印", "介绍信查找",     "介绍信分析", "介绍信人员维护",
                                  "介绍信帐套维护", "介绍信报表设计", "委托书打印", "委托书查找", "委托书报表设计",
                                  "公司信息修改", "更改密码", "用户管理", "权限管理", "备份与恢复", "系统设置"};
    QCOMPARE(int(Rights::all().size()), int(captions.size()));
    for (int i = 0; i < captions.size(); ++i) {
        const Right r = Rights::all()[std::size_t(i)];
        // Position i in Rights::all carries key P(i+1), e.g. index 12 is 用户管理 with key P13.
        // fromKey also accepts a lowercase p.
        QCOMPARE(Rights::key(r), QStringLiteral("P%1").arg(i + 1));
        QCOMPARE(Rights::caption(r), captions.at(i));
        Right back;
        QVERIFY(Rights::fromKey(QStringLiteral("p%1").arg(i + 1), &back));
        QCOMPARE(back, r);
    }
    QCOMPARE(Rights::key(Right::UserManagement), QStringLiteral("P13"));
    QCOMPARE(Rights::key(Right::BackupRestore), QStringLiteral("P15"));
    Right none;
    // P0 and P17 fall outside 1 to 16, and a trailing blank makes a key unknown, so fromKey does
    // no trimming.
    QVERIFY(!Rights::fromKey(QStringLiteral("P0"), &none));
    QVERIFY(!Rights::fromKey(QStringLiteral("P17"), &none));
    QVERIFY(!Rights::fromKey(QStringLiteral("P1 "), &none));
}

// Rights text is KEY=VALUE lines. The first line for a key wins, so P4=0 then P4=1 leaves P4
// unset, while p5=1 then P5=0 grants Staff. Only the exact value 1 grants, so true, " 1" and 11 do
// not. CR, LF and CRLF each end a line, unknown keys are dropped, and empty text grants nothing.
void TestUserStore::rightsText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Right>>("held");
    QTest::newRow("default") << UserStore::defaultRightsText() << QList<Right>{Right::LetterEdit, Right::ChangePassword};
    QTest::newRow("first of a name counts") << QStringLiteral("P4=0\r\nP4=1\r\np5=1\r\nP5=0") << QList<Right>{Right::Staff};
    QTest::newRow("only 1 grants") << QStringLiteral("P1=true\r\nP2= 1\r\nP3=11\r\nP6=1") << QList<Right>{Right::AccountSets};
    QTest::newRow("lone CR and LF") << QStringLiteral("p16=1\rP3=1\nP10=1")
                                    << QList<Right>{Right::LetterFind, Right::AttorneyDesign, Right::SystemSettings};
    QTest::newRow("others ignored") << QStringLiteral("P17=1\r\nX=1\r\nP13=1") << QList<Right>{Right::UserManagement};
    QTest::newRow("empty") << QString() << QList<Right>{};
}

void TestUserStore::rightsText() {
    QFETCH(QString, text);
    QFETCH(QList<Right>, held);
    const RightSet set = RightSet::fromText(text);
    // Compared against an empty set, beyond lists everything held, in key order rather than text
    // order: p16, P3, P10 come back as P3, P10, P16.
    QCOMPARE(set.beyond(RightSet()), held);
    // Written back: sixteen lines in order, read again the same.
    const QString written = set.text();
    QCOMPARE(written.count(QStringLiteral("\r\n")), 16);
    QVERIFY(written.startsWith(QStringLiteral("P1=")));
    QCOMPARE(RightSet::fromText(written), set);
}

// Targets hold more than, as much as, or less than the operator. Holding a right the operator
// lacks refuses the action, and the reason quotes the missing rights. The administrator can be
// modified only by itself, even by a holder of every right, yet a holder of every right may delete
// it.
void TestUserStore::reach_data() {
    QTest::addColumn<QString>("op");           // the operator's name
    QTest::addColumn<QList<Right>>("opRights");
    QTest::addColumn<QString>("target");       // 李四 holds targetRights; the administrator holds all
    QTest::addColumn<QList<Right>>("targetRights");
    QTest::addColumn<QString>("action");       // modify, delete, grant
    QTest::addColumn<QList<Right>>("granted"); // for grant
    QTest::addColumn<QString>("refusal");      // empty: done; else a part of the reason
    const QList<Right> manager{Right::UserManagement};
    const QList<Right> usual{Right::LetterEdit, Right::ChangePassword};
    // Every right, as the administrator holds them.
    QList<Right> every;
    for (Right r : Rights::all())
        every << r;
    const QList<Right> managerAndRights{Right::UserManagement, Right::RightsManagement, Right::LetterEdit,
                                        Right::ChangePassword};
    // The takeover: 用户管理 alone against the administrator.
    QTest::newRow("P13 modifies the administrator") << "张三" << manager << Admin << every << "modify" << QList<Right>{}
                                                    << "只能由它自己修改";
    QTest::newRow("P13 deletes the administrator") << "张三" << manager << Admin << every << "delete" << QList<Right>{}
                                                   << "拥有您没有的权限";
    QTest::newRow("P13+P14 re-rights the administrator") << "张三" << managerAndRights << Admin << every << "grant"
                                                         << QList<Right>{} << "拥有您没有的权限";
    QTest::newRow("P13 modifies one who backs up") << "张三" << manager << "李四"
                                                   << QList<Right>{Right::BackupRestore} << "modify" << QList<Right>{}
                                                   << "“备份与恢复”";
    QTest::newRow("P13 modifies a usual user") << "张三" << manager << "李四" << usual << "modify" << QList<Right>{}
                                               << "“介绍信修改”、“更改密码”";
    // In a grant to himself, the reason names 备份与恢复, the right he lacks, although 用户管理 in the same
    // grant is one he holds.
    QTest::newRow("P13+P14 grants himself backups") << "张三" << managerAndRights << "张三" << managerAndRights
                                                    << "grant" << QList<Right>{Right::UserManagement,
                                                                                Right::BackupRestore}
                                                    << "您自己没有“备份与恢复”权限";
    // What stays open.
    QTest::newRow("all rights modify the administrator") << "张三" << every << Admin << every << "modify"
                                                         << QList<Right>{} << "只能由它自己修改";
    QTest::newRow("the administrator modifies itself") << Admin << every << Admin << every << "modify"
                                                       << QList<Right>{} << "";
    QTest::newRow("all rights delete the administrator") << "张三" << every << Admin << every << "delete"
                                                         << QList<Right>{} << "";
    QTest::newRow("usual user by one who holds as much") << "张三" << managerAndRights << "李四" << usual
                                                          << "modify" << QList<Right>{} << "";
    QTest::newRow("delete a usual user") << "张三" << managerAndRights << "李四" << usual << "delete"
                                         << QList<Right>{} << "";
    QTest::newRow("grant what he holds") << "张三" << managerAndRights << "李四" << usual << "grant"
                                         << QList<Right>{Right::LetterEdit} << "";
}

void TestUserStore::reach() {
    QFETCH(QString, op);
    QFETCH(QList<Right>, opRights);
    QFETCH(QString, target);
    QFETCH(QList<Right>, targetRights);
    QFETCH(QString, action);
    QFETCH(QList<Right>, granted);
    QFETCH(QString, refusal);
    TestEnv env;
    QVERIFY(env.ok());
    // The operator is a user of the table too, and holds what the session holds.
    if (op != Admin)
        QVERIFY(env.exec(QStringLiteral("Insert Into I_SysUser (Name, Pass, Pur) Values (?, '', ?)"),
                         {op, textOf(opRights)}));
    // The administrator's row is already present, as the locate on it shows, and an operator
    // acting on himself needs only one row.
    if (target != Admin && target != op)
        QVERIFY(env.exec(QStringLiteral("Insert Into I_SysUser (Name, Pass, Pur) Values (?, '', ?)"),
                         {target, textOf(targetRights)}));
    // The session's rights are parsed from the same text stored in the operator's row, so session
    // and table agree.
    RightSet opSet = RightSet::fromText(textOf(opRights));
    UserStore store(env.db(), {op, opSet});
    RecordSet users(env.db());
    QVERIFY(users.open(QStringLiteral("Select * From I_SysUser"), {}, nullptr));
    QVERIFY(users.locate(QStringLiteral("Name"), target));
    const QStringList before = snapshot(env);

    StoreResult result;
    RightSet grant;
    for (Right r : granted)
        grant.set(r, true);
    // modify passes the target's own name with a new password hash text.
    if (action == QLatin1String("modify"))
        result = store.modify(users, target, QStringLiteral("$argon2id$new"));
    else if (action == QLatin1String("delete"))
        result = store.remove(users);
    else
        result = store.grant(users, grant);

    if (refusal.isEmpty()) {
        QVERIFY2(result.ok(), qPrintable(result.reason()));
        // A success must change some row of the table.
        QVERIFY(snapshot(env) != before);
        return;
    }
    QVERIFY(!result.ok());
    QVERIFY2(result.reason().contains(refusal), qPrintable(result.reason()));
    QCOMPARE(snapshot(env), before);
    // The list the dialog shows still holds the row as it was.
    QVERIFY(users.locate(QStringLiteral("Name"), target));
}

void TestUserStore::newUserGetsNoMoreThanItsMaker_data() {
    QTest::addColumn<QList<Right>>("opRights");
    QTest::addColumn<QString>("stored");
    QTest::newRow("holds both") << QList<Right>{Right::UserManagement, Right::LetterEdit, Right::ChangePassword}
                                << UserStore::defaultRightsText();
    // A new user gets the default rights, LetterEdit and ChangePassword, cut down to what its
    // maker holds: both, none, or only 更改密码.
    QTest::newRow("holds neither") << QList<Right>{Right::UserManagement} << RightSet().text();
    RightSet password;
    password.set(Right::ChangePassword, true);
    QTest::newRow("holds 更改密码") << QList<Right>{Right::UserManagement, Right::ChangePassword} << password.text();
}

void TestUserStore::newUserGetsNoMoreThanItsMaker() {
    QFETCH(QList<Right>, opRights);
    QFETCH(QString, stored);
    TestEnv env;
    QVERIFY(env.ok());
    // The maker 张三 holds its rights only through the session; no I_SysUser row is inserted for it.
    UserStore store(env.db(), {QStringLiteral("张三"), RightSet::fromText(textOf(opRights))});
    RecordSet users(env.db());
    QVERIFY(users.open(QStringLiteral("Select * From I_SysUser"), {}, nullptr));
    const StoreResult added = store.add(users, QStringLiteral("新人"), QStringLiteral("$argon2id$x"));
    QVERIFY2(added.ok(), qPrintable(added.reason()));
    // Pur is compared as stored text, so the whole sixteen-line form must match.
    QCOMPARE(env.scalar(QStringLiteral("Select Pur From I_SysUser Where Name='新人'")).toString(), stored);
}

QTEST_MAIN(TestUserStore)
#include "tst_userstore.moc"
