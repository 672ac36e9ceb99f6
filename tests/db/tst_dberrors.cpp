// A write the engine refuses reaches the user as a reason in Chinese; the engine's own English words stay with
// the developer. Nothing of the refused write is left behind.
#include "support/TestEnv.h"

#include "db/Database.h"
#include "db/RecordSet.h"

#include <QTest>

class TestDbErrors : public QObject {
    Q_OBJECT

private slots:
    void refusedWriteHasChineseReason_data();
    void refusedWriteHasChineseReason();
    void readOnlyOpenIsKnown();
};

namespace {

// Puts the database into the state that makes the write fail.
bool arrange(TestEnv& env, const QString& how) {
    if (how == "read-only") {
        env.db().close();
        return env.db().open(env.databasePath(), env.settings.databaseKey(), nullptr, Database::Access::ReadOnly);
    }
    if (how == "full") {
        // The file may not grow by a single page, as on a disk with no room left.
        const int pages = env.scalar(QStringLiteral("PRAGMA page_count")).toInt();
        return env.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    }
    if (how == "trigger")
        return env.exec(QStringLiteral("Create Trigger Closed Before Insert On E_SGR "
                                       "Begin Select Raise(Abort, '施工员名单已关闭'); End"));
    return true;
}

} // namespace

void TestDbErrors::refusedWriteHasChineseReason_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("words");

    QTest::newRow("read-only file") << "read-only" << "Name" << "新的名字" << int(DbError::Kind::ReadOnly)
                                    << QStringLiteral("只读");
    QTest::newRow("disk full") << "full" << "Name" << QStringLiteral("很长的名字").repeated(20000)
                               << int(DbError::Kind::DiskFull) << QStringLiteral("磁盘空间不足");
    // A trigger's refusal is worded by whoever wrote the trigger, and reaches the user as written.
    QTest::newRow("trigger refuses") << "trigger" << "Name" << "新的名字" << int(DbError::Kind::TriggerRefusal)
                                     << QStringLiteral("施工员名单已关闭");
    QTest::newRow("missing account set") << "" << "ItemID" << "999" << int(DbError::Kind::Constraint)
                                         << QStringLiteral("冲突");
}

void TestDbErrors::refusedWriteHasChineseReason() {
    QFETCH(QString, how);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, words);
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year) VALUES (1, 2010)"));
    env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, ProjectName) VALUES (1, '甲工程')"));
    QVERIFY(arrange(env, how));
    const QString table = field == "Name" ? QStringLiteral("E_SGR") : QStringLiteral("R_RefList");
    const QString before = env.scalar(QStringLiteral("SELECT count(*) || '/' || ifnull(group_concat(%1), '') FROM %2")
                                          .arg(field, table))
                               .toString();

    // Through a result set, as a dialog saves a row.
    RecordSet rs(env.db());
    QVERIFY(rs.open(QStringLiteral("Select * From %1").arg(table), {}, nullptr));
    QVERIFY(rs.append());
    QVERIFY(rs.setText(field, text));
    QVERIFY(!rs.post());
    QCOMPARE(int(rs.failure().kind), kind);
    QVERIFY2(rs.lastError().contains(words), qPrintable(rs.lastError()));
    QVERIFY(!rs.failure().engineText.isEmpty()); // kept for the console
    if (rs.failure().kind != DbError::Kind::TriggerRefusal)
        QVERIFY2(!rs.lastError().contains(rs.failure().engineText), qPrintable(rs.lastError()));
    QCOMPARE(rs.state(), RecordSet::State::Insert); // what was typed is still there to save again

    // Through the connection, as a command runs.
    QString reason;
    DbError why;
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, field);
    QVERIFY(!env.db().exec(insert, {text}, &reason));
    QVERIFY(!env.db().exec(insert, {text}, &why));
    QCOMPARE(int(why.kind), kind);
    QCOMPARE(reason, rs.lastError());
    for (const char* english : {"readonly", "read-only", "constraint", "full", "database or disk"})
        QVERIFY2(!reason.contains(QLatin1String(english), Qt::CaseInsensitive), qPrintable(reason));

    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) || '/' || ifnull(group_concat(%1), '') FROM %2")
                            .arg(field, table))
                 .toString(),
             before);
}

void TestDbErrors::readOnlyOpenIsKnown() {
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(!env.db().isReadOnly());
    env.db().close();
    QString error;
    QVERIFY2(env.db().open(env.databasePath(), env.settings.databaseKey(), &error, Database::Access::ReadOnly),
             qPrintable(error));
    QVERIFY(env.db().isReadOnly());
    // Reading goes on as before.
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM I_SysUser")).toInt(), 1);
}

QTEST_MAIN(TestDbErrors)
#include "tst_dberrors.moc"
