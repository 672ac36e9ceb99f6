// The query helper: the five actions compared exactly, the four fixed messages, the state Query is left in.
#include "support/TestEnv.h"

#include <QTest>

// Each slot builds its own TestEnv, so no test sees rows, prompts or results left by another. Each
// _data slot feeds rows to the slot of the same name without the suffix.
class TestADOClass : public QObject {
    Q_OBJECT

private slots:
    void actions_data();
    void actions();
    void failedSearchClosesQueryAndKeepsSQL();
    void searchReplacesResult();
    void valuesNeverEnterSQL();
    void searchRunsQueriesOnly_data();
    void searchRunsQueriesOnly();
    void forEachValue_data();
    void forEachValue();
};

// Every row starts from one E_SGR row and a result already opened by a Search. rowsLeft traces
// what the SQL did: Del and ExecSQL of the delete empty the table (0), Add inserts one (2), and
// Mod, Search and every failure leave the one row.
void TestADOClass::actions_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("message"); // empty: none shown
    QTest::addColumn<int>("rowsLeft");    // E_SGR rows afterwards (one to start with)

    const QString del = QStringLiteral("Delete from E_SGR");
    // bad names a table the schema lacks, so any action that runs it fails. Del and Add then show
    // the same update message, while ExecSQL shows a message of its own.
    const QString bad = QStringLiteral("Delete from NoSuchTable");
    const QString ins = QStringLiteral("Insert into E_SGR (Name) values ('x')");
    QTest::newRow("Search") << QStringLiteral("Select * from E_SGR") << "Search" << true << QString() << 1;
    // Action names are matched exactly, case included: "search" and "Delete" are both unknown.
    // Each fails with the general statement message and never runs the delete, so the row count
    // stays 1.
    QTest::newRow("search in lower case") << del << "search" << false << QStringLiteral("执行SQL语句失败，请检查！") << 1;
    QTest::newRow("unknown action") << del << "Delete" << false << QStringLiteral("执行SQL语句失败，请检查！") << 1;
    QTest::newRow("Del") << del << "Del" << true << QString() << 0;
    QTest::newRow("Add") << ins << "Add" << true << QString() << 2;
    QTest::newRow("Mod") << QStringLiteral("Update E_SGR set Name='y'") << "Mod" << true << QString() << 1;
    QTest::newRow("ExecSQL") << del << "ExecSQL" << true << QString() << 0;
    // A failed Search shows the query message, which differs from the messages the writing actions
    // show.
    QTest::newRow("failed Search") << QStringLiteral("Select * from NoSuchTable") << "Search" << false
                                   << QStringLiteral("执行SQL查询操作失败，请检查！") << 1;
    QTest::newRow("failed Del") << bad << "Del" << false << QStringLiteral("执行更新数据失败，请检查！") << 1;
    QTest::newRow("failed Add") << bad << "Add" << false << QStringLiteral("执行更新数据失败，请检查！") << 1;
    QTest::newRow("failed ExecSQL") << bad << "ExecSQL" << false << QStringLiteral("执行SQL更新操作失败，请检查！") << 1;
}

// The Search before the action opens the helper's result, so the isOpen check at the end can tell
// whether the action under test closed it.
void TestADOClass::actions() {
    QFETCH(QString, sql);
    QFETCH(QString, action);
    QFETCH(bool, succeeds);
    QFETCH(QString, message);
    QFETCH(int, rowsLeft);
    TestEnv env;
    QVERIFY(env.ok());
    // One row to start, which is the baseline that rowsLeft is counted from.
    env.exec(QStringLiteral("INSERT INTO E_SGR (Name) VALUES ('a')"));
    TADOClass q(env.db(), env.prompt);
    QVERIFY(q.Search(QStringLiteral("Select * from E_SGR")));
    QVERIFY(q.Query().isOpen());
    // This drops whatever the setup Search showed, so the checks below count only what Execute
    // prompted.
    env.script.clear();

    QCOMPARE(q.Execute(sql, action), succeeds);
    if (message.isEmpty()) {
        QVERIFY(env.script.shown.isEmpty());
    } else {
        // Exactly one box per failure, always with the same title and the Information icon,
        // whatever the message.
        QCOMPARE(env.script.shown.size(), 1);
        QCOMPARE(env.script.shown.first().text, message);
        QCOMPARE(env.script.shown.first().title, QStringLiteral("系统提示"));
        QCOMPARE(env.script.shown.first().icon, Prompt::Information);
    }
    // Open after a good Search; closed after anything else that ran; untouched by an unknown action.
    const bool unknown = action != "Search" && action != "ExecSQL" && action != "Add" && action != "Mod" && action != "Del";
    // Worked cases: a successful "Del" gives unknown false and no Search, so Query must be closed.
    // "Delete" is unknown, so the result from the setup Search must still be open.
    QCOMPARE(q.Query().isOpen(), unknown || (action == "Search" && succeeds));
    // The count is read through env rather than the helper, so it does not depend on the state
    // Query was left in.
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM E_SGR")).toInt(), rowsLeft);
}

// The failed run must keep the statement and parameters that SetSQL stored, must close the result,
// and must show one query message.
void TestADOClass::failedSearchClosesQueryAndKeepsSQL() {
    TestEnv env;
    QVERIFY(env.ok());
    TADOClass q(env.db(), env.prompt);
    q.SetSQL(QStringLiteral("Select * from Nowhere where Name=?"), {QStringLiteral("x")});
    QVERIFY(!q.Execute(q.GetSQL(), QStringLiteral("Search"), q.GetParams()));
    QCOMPARE(q.GetSQL(), QStringLiteral("Select * from Nowhere where Name=?"));
    QCOMPARE(q.GetParams(), QVariantList{QStringLiteral("x")});
    QVERIFY(!q.Query().isOpen());
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("执行SQL查询操作失败，请检查！")});
}

// Each Search replaces the result rather than adding to it: 3 rows, then 2 once the bound
// parameter excludes "b". Reload reruns the stored statement with its parameter, so after "d" is
// inserted it sees a, c and d, which is 3.
void TestADOClass::searchReplacesResult() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO E_JSFZR (Name) VALUES ('a'), ('b'), ('c')"));
    TADOClass q(env.db(), env.prompt);
    QVERIFY(q.Search(QStringLiteral("Select * from E_JSFZR")));
    QCOMPARE(q.Query().recordCount(), 3);
    QVERIFY(q.Search(QStringLiteral("Select * from E_JSFZR where Name<>?"), {QStringLiteral("b")}));
    QCOMPARE(q.Query().recordCount(), 2);
    env.exec(QStringLiteral("INSERT INTO E_JSFZR (Name) VALUES ('d')"));
    QVERIFY(q.Reload());
    QCOMPARE(q.Query().recordCount(), 3);
}

// The hostile text is bound as a value, so it is compared as a literal name. It matches none of
// the table's one row and yields 0, not every row.
void TestADOClass::valuesNeverEnterSQL() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO E_Client (Name) VALUES ('张三')"));
    TADOClass q(env.db(), env.prompt);
    const QString hostile = QStringLiteral("\" or \"\"=\"");
    QVERIFY(q.Search(QStringLiteral("Select * From E_Client where Name=?"), {hostile}));
    QCOMPARE(q.Query().recordCount(), 0);
    // A second statement smuggled after a semicolon is refused, not run.
    QVERIFY(!q.Execute(QStringLiteral("Delete from E_AQR; Delete from E_Client"), QStringLiteral("Del")));
    // E_Client's one row survives, so neither half of the two-statement string ran.
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM E_Client")).toInt(), 1);
}

// Each row writes data, schema, a setting or transaction state. None of them may run through the
// Search action.
void TestADOClass::searchRunsQueriesOnly_data() {
    QTest::addColumn<QString>("sql");
    QTest::newRow("delete") << QStringLiteral("Delete from E_SGR");
    QTest::newRow("delete in upper case") << QStringLiteral("DELETE FROM E_SGR WHERE 1");
    QTest::newRow("update") << QStringLiteral("Update E_SGR set Name='y'");
    QTest::newRow("insert") << QStringLiteral("Insert into E_SGR (Name) values ('x')");
    QTest::newRow("insert from select") << QStringLiteral("Insert into E_SGR (Name) Select Name From E_SGR");
    QTest::newRow("replace") << QStringLiteral("Replace into E_SGR (Name) values ('x')");
    QTest::newRow("drop") << QStringLiteral("Drop table E_SGR");
    QTest::newRow("create") << QStringLiteral("Create table Extra (x)");
    QTest::newRow("set a pragma") << QStringLiteral("Pragma user_version = 7");
    QTest::newRow("begin") << QStringLiteral("Begin");
}

// A search that is handed a command refuses it with the search's message and leaves the file as it was.
void TestADOClass::searchRunsQueriesOnly() {
    QFETCH(QString, sql);
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO E_SGR (Name) VALUES ('a')"));
    const auto fingerprint = [&env] {
        return QStringList{env.scalar(QStringLiteral("SELECT group_concat(Name, '|') FROM E_SGR")).toString(),
                           env.scalar(QStringLiteral("SELECT group_concat(name, '|') FROM sqlite_master")).toString(),
                           env.scalar(QStringLiteral("PRAGMA user_version")).toString()};
    };
    const QStringList before = fingerprint();
    TADOClass q(env.db(), env.prompt);
    env.script.clear();

    QVERIFY(!q.Execute(sql, QStringLiteral("Search")));
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("执行SQL查询操作失败，请检查！")});
    QVERIFY(!q.Query().isOpen());
    // Begin leaves no trace in the fingerprint; if it ran, it would show as an open transaction on
    // the connection.
    QVERIFY(!env.db().inTransaction());
    QCOMPARE(fingerprint(), before);

    // The helper that keeps the statement for a reload refuses it the same way.
    env.script.clear();
    // The same refusal is checked through Search's own entry point: one box and an unchanged file
    // again.
    QVERIFY(!q.Search(sql));
    QCOMPARE(env.script.shown.size(), 1);
    QCOMPARE(fingerprint(), before);
}

// rowsLeft is 3 in every row because the pass only reads. The refused Delete with Name<>'b' would
// otherwise have left 1.
void TestADOClass::forEachValue_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QStringList>("values"); // what the pass saw, in order
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("rowsLeft");
    const QVariantList b{QStringLiteral("b")};
    QTest::newRow("every row") << QStringLiteral("Select Name From E_SGR Order By ID") << QVariantList{}
                               << QStringList{"a", "b", "c"} << true << 3;
    // With two columns selected, only the first, Name, reaches the callback. The result is a and
    // c, with b excluded by the parameter.
    QTest::newRow("first column only") << QStringLiteral("Select Name, ID From E_SGR Where Name<>? Order By ID") << b
                                       << QStringList{"a", "c"} << true << 3;
    QTest::newRow("no rows") << QStringLiteral("Select Name From E_SGR Where Name=?") << QVariantList{QStringLiteral("z")}
                             << QStringList{} << true << 3;
    QTest::newRow("a statement that writes is refused") << QStringLiteral("Delete From E_SGR Where Name<>?") << b
                                                        << QStringList{} << false << 3;
    QTest::newRow("unknown table") << QStringLiteral("Select Name From Nowhere") << QVariantList{} << QStringList{} << false << 3;
}

// The setup Search gives the helper its own result and stored statement. The checks after
// ForEachValue then show that the pass ran separately and left both in place, whether it succeeded
// or failed.
void TestADOClass::forEachValue() {
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(QStringList, values);
    QFETCH(bool, succeeds);
    QFETCH(int, rowsLeft);
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO E_SGR (Name) VALUES ('a'), ('b'), ('c')"));
    TADOClass q(env.db(), env.prompt);
    QVERIFY(q.Search(QStringLiteral("Select * from E_SGR")));
    QStringList seen;
    // The callback appends each value in row order. A refused or failing statement must call it
    // zero times, so seen stays empty.
    QCOMPARE(q.ForEachValue(sql, params, [&](const QVariant& v) { seen << v.toString(); }), succeeds);
    QCOMPARE(seen, values);
    // The helper's own result and statement are left as they were.
    QVERIFY(q.Query().isOpen());
    QCOMPARE(q.GetSQL(), QStringLiteral("Select * from E_SGR"));
    // One query message on failure and none on success, the no-rows case included.
    QCOMPARE(env.script.shown.size(), succeeds ? 0 : 1);
    if (!succeeds)
        QCOMPARE(env.script.shown.first().text, QStringLiteral("执行SQL查询操作失败，请检查！"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM E_SGR")).toInt(), rowsLeft);
}

QTEST_MAIN(TestADOClass)
#include "tst_adoclass.moc"
