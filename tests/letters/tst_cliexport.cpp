// intro-letters-cli export: an account set's letters under the letter grid's shown columns, read back from
// the workbook; refusals and exit codes.
#include "support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

class TestCliExport : public QObject {
    Q_OBJECT

private slots:
    void exportsTheShownColumns();
    void refusals_data();
    void refusals();

private:
    struct Result {
        int code;
        QString out;
        QString err;
    };
    static Result run(const TestEnv& env, const QStringList& args) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("INTRO_LETTERS_HOME"), env.folder());
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A runtime folder of its own, so that Qt has nothing to say about it on standard error.
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), env.folder());
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(CLI_PATH), QStringList{QStringLiteral("export")} + args);
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    static QString entry(const QString& zip, const QString& name) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, name});
        unzip.waitForFinished(10000);
        return QString::fromUtf8(unzip.readAllStandardOutput());
    }
};

void TestCliExport::exportsTheShownColumns() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year) VALUES (2, 2010), (3, 2011)"));
    env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, CountCost) VALUES "
                            "(2, '2010001', '一号楼工程', 200), (2, '2010002', '二号桥工程', 300.25), "
                            "(3, '2011001', '别的帐套', 1)"));
    // The stored layout decides: 工程名称 renamed, 建设单位 hidden.
    env.exec(QStringLiteral("UPDATE S_ColConfig SET ColName='项目' WHERE \"Index\"=1"));
    env.exec(QStringLiteral("UPDATE S_ColConfig SET IsShow=0 WHERE \"Index\"=2"));
    env.db().close();
    const QString path = QDir(env.folder()).filePath(QStringLiteral("帐套.xlsx"));
    const Result r = run(env, {QStringLiteral("--account"), QStringLiteral("2"), QStringLiteral("--out"), path});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.out.contains(QStringLiteral("2 份介绍信")));
    const QString strings = entry(path, QStringLiteral("xl/sharedStrings.xml"));
    QVERIFY(strings.contains(QStringLiteral("项目")));
    QVERIFY(!strings.contains(QStringLiteral("建设单位")));
    QVERIFY(strings.contains(QStringLiteral("二号桥工程")));
    QVERIFY(!strings.contains(QStringLiteral("别的帐套")));
    QVERIFY(strings.contains(QStringLiteral("共：2张")));
    const QString sheet = entry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY(sheet.contains(QStringLiteral("<v>300.25</v>")));
    QVERIFY(sheet.contains(QStringLiteral("<v>500.25</v>"))); // the total row's sum
}

void TestCliExport::refusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("no account") << QStringList{QStringLiteral("--out"), QStringLiteral("x.xlsx")} << 2;
    QTest::newRow("not xlsx") << QStringList{QStringLiteral("--account"), QStringLiteral("2"), QStringLiteral("--out"),
                                             QStringLiteral("x.csv")}
                              << 2;
    QTest::newRow("unknown account") << QStringList{QStringLiteral("--account"), QStringLiteral("99"),
                                                    QStringLiteral("--out"), QStringLiteral("x.xlsx")}
                                     << 1;
}

void TestCliExport::refusals() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    TestEnv env;
    QVERIFY(env.ok());
    env.db().close();
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(env.folder());
    const Result r = run(env, args);
    QDir::setCurrent(cwd);
    QCOMPARE(r.code, code);
    QCOMPARE(r.err.trimmed().count(QLatin1Char('\n')), 0); // one clear line
    QVERIFY(!r.err.trimmed().isEmpty());
    QVERIFY(!QFileInfo::exists(QDir(env.folder()).filePath(QStringLiteral("x.xlsx"))));
}

QTEST_MAIN(TestCliExport)
#include "tst_cliexport.moc"
