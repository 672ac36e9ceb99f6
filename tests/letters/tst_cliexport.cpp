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
    void accountByYearAndCompany_data();
    void accountByYearAndCompany();

private:
    // Outcome of one CLI run: the exit code, with standard output and standard error decoded as
    // UTF-8.
    struct Result {
        int code;
        QString out;
        QString err;
    };
    // Runs the CLI's export command with the given arguments after "export". INTRO_LETTERS_HOME
    // points it at the test's folder, and the offscreen platform lets it run without a display. It
    // waits up to two minutes before reading the exit code and both streams.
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
    // An xlsx workbook is a zip archive. `unzip -p` writes the named member to standard output, so
    // this returns that part's XML text. If unzip writes nothing, the result is empty and every
    // contains() check on it fails.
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
    // Two sets. Set 2 gets two letters and set 3 one, so the export of set 2 must leave out 别的帐套.
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year) VALUES (2, 2010), (3, 2011)"));
    env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, CountCost) VALUES "
                            "(2, '2010001', '一号楼工程', 200), (2, '2010002', '二号桥工程', 300.25), "
                            "(3, '2011001', '别的帐套', 1)"));
    // The stored layout decides: 工程名称 renamed, 建设单位 hidden.
    env.exec(QStringLiteral("UPDATE S_ColConfig SET ColName='项目' WHERE \"Index\"=1"));
    // Column layouts are keyed by "Index" in S_ColConfig. The export must follow the stored names
    // and visibility, not a default header.
    env.exec(QStringLiteral("UPDATE S_ColConfig SET IsShow=0 WHERE \"Index\"=2"));
    // The test's connection is closed before the child process opens the same store.
    env.db().close();
    const QString path = QDir(env.folder()).filePath(QStringLiteral("帐套.xlsx"));
    // Only set 2 is exported, so the output reports two letters.
    const Result r = run(env, {QStringLiteral("--account"), QStringLiteral("2"), QStringLiteral("--out"), path});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.out.contains(QStringLiteral("2 份介绍信")));
    const QString strings = entry(path, QStringLiteral("xl/sharedStrings.xml"));
    QVERIFY(strings.contains(QStringLiteral("项目")));
    QVERIFY(!strings.contains(QStringLiteral("建设单位")));
    QVERIFY(strings.contains(QStringLiteral("二号桥工程")));
    QVERIFY(!strings.contains(QStringLiteral("别的帐套")));
    // The total row's count is the number of exported letters, so set 3's letter is not counted.
    QVERIFY(strings.contains(QStringLiteral("共：2张")));
    const QString sheet = entry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY(sheet.contains(QStringLiteral("<v>300.25</v>")));
    // 200 + 300.25 = 500.25, using set 2's costs only.
    QVERIFY(sheet.contains(QStringLiteral("<v>500.25</v>"))); // the total row's sum
}

void TestCliExport::refusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    // Usage errors, such as a missing --account or an --out that is not .xlsx, exit with 2. A
    // well-formed request for a set that does not exist exits with 1.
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
    // The relative path x.xlsx resolves against the current directory. Pointing it at the test
    // folder lets the check below see any stray file, and the real directory is restored before
    // any check can return early.
    QDir::setCurrent(env.folder());
    const Result r = run(env, args);
    QDir::setCurrent(cwd);
    QCOMPARE(r.code, code);
    // After trimming, standard error must hold no newline, so a refusal is exactly one line. The
    // next check ensures that line is not empty.
    QCOMPARE(r.err.trimmed().count(QLatin1Char('\n')), 0); // one clear line
    QVERIFY(!r.err.trimmed().isEmpty());
    // A refusal must write nothing, not even an empty workbook.
    QVERIFY(!QFileInfo::exists(QDir(env.folder()).filePath(QStringLiteral("x.xlsx"))));
}

void TestCliExport::accountByYearAndCompany_data() {
    // Four sets, each with its own count of letters so that the count tells which set was exported: ItemID 2
    // (2010 甲) 1 letter, 3 (2011 甲) 2, 4 (2011 乙) 3, 2012 (2013 丙) 4.
    QTest::addColumn<QString>("account");
    QTest::addColumn<int>("letters"); // 0: refused
    QTest::addColumn<QStringList>("listed"); // what a refusal names
    QTest::addColumn<QStringList>("notListed");
    // --account resolves in turn as an ItemID, a year with one set, a year/company pair (blanks
    // around parts trimmed) or "ID:n". Several matches or none is refused with exit 1, and the
    // refusal lists the sets.
    QTest::newRow("ItemID") << "2" << 1 << QStringList() << QStringList();
    QTest::newRow("year of one set") << "2010" << 1 << QStringList() << QStringList();
    QTest::newRow("year of two sets")
        << "2011" << 0 << QStringList{"ID:3  2011年 - 甲公司", "ID:4  2011年 - 乙公司", "年度/公司名称"}
        << QStringList{"ID:2 ", "ID:2012"};
    QTest::newRow("year and company") << "2011/乙公司" << 3 << QStringList() << QStringList();
    QTest::newRow("year and company, blanks") << " 2011 / 甲公司 " << 2 << QStringList() << QStringList();
    QTest::newRow("year and another company")
        << "2011/丙公司" << 0 << QStringList{"ID:2  2010年 - 甲公司", "ID:2012  2013年 - 丙公司"} << QStringList();
    // 2013 is a year, so it finds ItemID 2012's set, which has four letters.
    QTest::newRow("year whose ItemID is another's") << "2013" << 4 << QStringList() << QStringList();
    // No set has the year 2012, so "2012" falls back to ItemID 2012, again four letters.
    QTest::newRow("ItemID that is no year") << "2012" << 4 << QStringList() << QStringList();
    QTest::newRow("ItemID written out") << "ID:3" << 2 << QStringList() << QStringList();
    QTest::newRow("no such set") << "2099" << 0 << QStringList{"2099", "ID:4  2011年 - 乙公司"} << QStringList();
    QTest::newRow("company alone") << "甲公司" << 0 << QStringList{"年度/公司名称", "ID:3  2011年 - 甲公司"}
                                   << QStringList();
    // The quote must be taken as part of the company name, so it matches nothing and the refusal
    // still lists the sets.
    QTest::newRow("SQL in the name") << "2011/乙公司' OR '1'='1" << 0 << QStringList{"ID:4"} << QStringList();
}

void TestCliExport::accountByYearAndCompany() {
    QFETCH(QString, account);
    QFETCH(int, letters);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, notListed);
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, CorpName) VALUES (2, 2010, '甲公司'), (3, 2011, '甲公司'), "
                            "(4, 2011, '乙公司'), (2012, 2013, '丙公司')"));
    int number = 0;
    // Sets get 1, 2, 3 and 4 letters, ten in all. RefNumbers run "1" to "10" so no two letters
    // share one.
    for (const auto& [item, count] : {std::pair{2, 1}, {3, 2}, {4, 3}, {2012, 4}})
        for (int i = 0; i < count; ++i)
            env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName) VALUES (?, ?, '工程')"),
                     {item, QString::number(++number)});
    env.db().close();
    const QString path = QDir(env.folder()).filePath(QStringLiteral("帐套.xlsx"));
    const Result r = run(env, {QStringLiteral("--account"), account, QStringLiteral("--out"), path});
    if (letters > 0) {
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The count is matched with its full-width parentheses, so a digit elsewhere in the output
        // cannot pass for it.
        QVERIFY2(r.out.contains(QStringLiteral("（%1 份介绍信）").arg(letters)), qPrintable(r.out));
        return;
    }
    QCOMPARE(r.code, 1);
    // Neither the refused run nor an earlier case may leave the workbook behind.
    QVERIFY(!QFileInfo::exists(path));
    for (const QString& text : listed)
        QVERIFY2(r.err.contains(text), qPrintable(r.err));
    for (const QString& text : notListed)
        QVERIFY2(!r.err.contains(text), qPrintable(r.err));
}

QTEST_MAIN(TestCliExport)
#include "tst_cliexport.moc"
