// intro-letters-cli render and template: the same host as the program, its exit codes and its outputs.
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

class TestCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void layoutProofWithoutAccount();
    void letterOfAnAccountSet();
    void pngOnePerPage();
    void refusals_data();
    void refusals();
    void templateOutlineAndSave();

private:
    struct Result {
        int code;
        QString out;
        QString err;
    };
    Result run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("INTRO_LETTERS_HOME"), m_env->folder());
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(CLI_PATH), args);
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    static QString pdfText(const QString& path) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QString letterTemplate() const { return QStringLiteral(SOURCE_ROOT "/data/Report/介绍信.fr3"); }
    std::unique_ptr<TestEnv> m_env;
};

void TestCli::initTestCase() {
    m_env = std::make_unique<TestEnv>();
    QVERIFY(m_env->ok());
    m_env->exec(QStringLiteral("INSERT INTO R_Corp (CorpName, RefCodeShort) VALUES ('甲建设公司', '甲介')"));
    m_env->exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (2, 2010, '2010年', '甲')"));
    m_env->exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, Introducer, "
                               "IntUserCount, DateStart, DateEnd, CountCost) VALUES "
                               "(2, '2010001', '一号楼工程', '乙业主', '张三', '贰', '2010-03-25', '2010-04-24', 200), "
                               "(2, '2010002', '二号桥工程', '丙业主', '李四', '叁', '2010-05-01', '2010-05-31', 300)"));
    // The CLI opens the file itself: close ours so that nothing is held open meanwhile.
    m_env->db().close();
}

void TestCli::layoutProofWithoutAccount() {
    const QString out = m_env->folder() + QStringLiteral("/proof.pdf");
    const Result r = run({QStringLiteral("render"), QStringLiteral("--template"), letterTemplate(), QStringLiteral("--out"), out});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(QFile::exists(out));
    QVERIFY(!r.err.contains(QStringLiteral("error:")));
    QVERIFY(pdfText(out).contains(QStringLiteral("甲建设公司")));
}

void TestCli::letterOfAnAccountSet() {
    const QString out = m_env->folder() + QStringLiteral("/letter.pdf");
    const Result r = run({QStringLiteral("render"), QStringLiteral("--template"), letterTemplate(), QStringLiteral("--account"),
                          QStringLiteral("2"), QStringLiteral("--letter"), QStringLiteral("2010002"), QStringLiteral("--out"), out});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString text = pdfText(out);
    QVERIFY2(text.contains(QStringLiteral("二号桥工程")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("一号楼工程")));
    QVERIFY(text.contains(QStringLiteral("二○一○年五月一日")));
}

void TestCli::pngOnePerPage() {
    const QString out = m_env->folder() + QStringLiteral("/pages/list.png");
    QDir().mkpath(m_env->folder() + QStringLiteral("/pages"));
    const Result r = run({QStringLiteral("render"), QStringLiteral("--template"),
                          QStringLiteral(SOURCE_ROOT "/data/Report/介绍信登记表.fr3"), QStringLiteral("--account"),
                          QStringLiteral("2"), QStringLiteral("--out"), out});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QStringList written = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!written.isEmpty());
    for (const QString& f : written)
        QVERIFY2(QFile::exists(f), qPrintable(f));
}

void TestCli::refusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    const QString t = QStringLiteral(SOURCE_ROOT "/data/Report/介绍信.fr3");
    QTest::newRow("no out") << QStringList{"render", "--template", t} << 2 << "--out";
    QTest::newRow("wrong suffix") << QStringList{"render", "--template", t, "--out", "x.doc"} << 2 << ".pdf";
    QTest::newRow("letter without account") << QStringList{"render", "--template", t, "--letter", "1", "--out", "x.pdf"} << 2
                                            << "--account";
    QTest::newRow("no such template") << QStringList{"render", "--template", "/nonexistent.fr3", "--out", "x.pdf"} << 1
                                      << "no such template";
    QTest::newRow("no such account") << QStringList{"render", "--template", t, "--account", "77", "--out", "x.pdf"} << 1
                                     << "no account set";
    QTest::newRow("no such letter") << QStringList{"render", "--template", t, "--account", "2", "--letter", "9", "--out", "x.pdf"}
                                    << 1 << "no letter";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "usage";
}

void TestCli::refusals() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, says);
    const Result r = run(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
}

void TestCli::templateOutlineAndSave() {
    const QString saved = m_env->folder() + QStringLiteral("/again.fr3");
    const Result r = run({QStringLiteral("template"), letterTemplate(), QStringLiteral("--save"), saved});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.out.contains(QStringLiteral("[{工程名称}]")));
    QFile a(letterTemplate()), b(saved);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), a.readAll()); // the delivered file is exactly what the writer writes
    const Result broken = run({QStringLiteral("template"), QStringLiteral(SOURCE_ROOT "/README.md")});
    QCOMPARE(broken.code, 1);
    QVERIFY(broken.err.contains(QStringLiteral("error:")));
}

QTEST_MAIN(TestCli)
#include "tst_cli.moc"
