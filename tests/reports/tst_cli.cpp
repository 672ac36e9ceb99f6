// intro-letters-cli render and template: the same host as the program, its exit codes and its outputs.
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QStringEncoder>
#include <QTest>

// Each slot starts the command-line program as a separate process against one shared home folder.
// The database rows seeded in initTestCase and any files left in that folder carry over from one
// slot to the next in declaration order, so a slot that writes a file at a fixed path removes it
// first when it checks that the file exists.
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
    void savingAnInheritedTemplateWhereItsParentIsMissing();
    void warningsAndStrict_data();
    void warningsAndStrict();
    void templateListsTheProofWarnings();
    void legacyCodePageFromSettings_data();
    void legacyCodePageFromSettings();

private:
    // Exit code and both output streams of one run, decoded as UTF-8 so that Chinese messages can
    // be searched.
    struct Result {
        int code;
        QString out;
        QString err;
    };
    // Points INTRO_LETTERS_HOME at the test folder so that the program opens the seeded database
    // and any settings file there. Uses the offscreen platform so that rendering needs no display.
    // Waits up to two minutes, then reads the code and output whether or not the wait succeeded.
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
    // Runs pdftotext with -layout and "-" as the output file, so the text arrives on standard
    // output. If the tool cannot run, the text is empty and the caller's contains() check fails.
    static QString pdfText(const QString& path) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The delivered template is read where it lies in the source tree. No slot writes to this
    // path; templateOutlineAndSave saves its copy inside the test folder.
    QString letterTemplate() const { return QStringLiteral(SOURCE_ROOT "/data/Report/介绍信.fr3"); }
    // Created once in initTestCase and kept for every slot. Its folder is the home of every run
    // and also holds every output file.
    std::unique_ptr<TestEnv> m_env;
};

// Seeds one company, one account set (ItemID 2, year 2010, company 甲) and its two letters, 2010001
// and 2010002. The selectors "2", "2010" and "2010/甲" used later all resolve to this set. Account
// 77 and letter 9 in refusals_data are chosen to match nothing here.
void TestCli::initTestCase() {
    m_env = std::make_unique<TestEnv>();
    // If this fails inside initTestCase, QtTest runs none of the other slots.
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

// With no --account the command renders a layout proof. The PDF must still show the company seeded
// in R_Corp, and standard error must hold no error line even though the exit code is 0.
void TestCli::layoutProofWithoutAccount() {
    const QString out = m_env->folder() + QStringLiteral("/proof.pdf");
    const Result r = run({QStringLiteral("render"), QStringLiteral("--template"), letterTemplate(), QStringLiteral("--out"), out});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(QFile::exists(out));
    QVERIFY(!r.err.contains(QStringLiteral("错误：")));
    QVERIFY(pdfText(out).contains(QStringLiteral("甲建设公司")));
}

void TestCli::letterOfAnAccountSet() {
    // The set by its ItemID, by its year, and by its year and company: the same letter each time.
    for (const QString& account : {QStringLiteral("2"), QStringLiteral("2010"), QStringLiteral("2010/甲")}) {
        // All three selectors share one output path. Removing it first keeps a PDF from the
        // previous selector from passing the checks for this one.
        const QString out = m_env->folder() + QStringLiteral("/letter.pdf");
        QFile::remove(out);
        const Result r = run({QStringLiteral("render"), QStringLiteral("--template"), letterTemplate(),
                              QStringLiteral("--account"), account, QStringLiteral("--letter"), QStringLiteral("2010002"),
                              QStringLiteral("--out"), out});
        QVERIFY2(r.code == 0, qPrintable(account + QStringLiteral(": ") + r.err));
        const QString text = pdfText(out);
        QVERIFY2(text.contains(QStringLiteral("二号桥工程")), qPrintable(text));
        // Only the chosen letter prints, not the other letter of the same set.
        QVERIFY(!text.contains(QStringLiteral("一号楼工程")));
        // The letter's DateStart, 2010-05-01, written out in Chinese numerals.
        QVERIFY(text.contains(QStringLiteral("二○一○年五月一日")));
    }
}

// Given a .png output, the tool names every file it wrote on its own line of standard output. The
// test takes the paths from there and checks that each exists. It creates the pages subfolder
// beforehand.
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

// Each row holds the arguments, the expected exit code and a fragment that standard error must
// contain. Code 2 marks a malformed command line: a missing --out, a wrong suffix, --letter
// without --account, or an unknown command. Code 1 marks well-formed arguments naming something
// that does not exist. The "no such letter" row uses the existing account 2, so that the letter
// lookup is actually reached.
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
                                      << QStringLiteral("找不到报表模板");
    QTest::newRow("no such account") << QStringList{"render", "--template", t, "--account", "77", "--out", "x.pdf"} << 1
                                     << QStringLiteral("没有与“77”相符的帐套");
    QTest::newRow("no such letter") << QStringList{"render", "--template", t, "--account", "2", "--letter", "9", "--out", "x.pdf"}
                                    << 1 << QStringLiteral("没有编号为 9 的介绍信");
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << QStringLiteral("未知的命令“frobnicate”");
}

void TestCli::refusals() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, says);
    const Result r = run(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
}

// The template command prints an outline that contains field references such as [{工程名称}], and
// --save writes the template again. The saved bytes must equal the delivered file exactly.
void TestCli::templateOutlineAndSave() {
    const QString saved = m_env->folder() + QStringLiteral("/again.fr3");
    const Result r = run({QStringLiteral("template"), letterTemplate(), QStringLiteral("--save"), saved});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.out.contains(QStringLiteral("[{工程名称}]")));
    QFile a(letterTemplate()), b(saved);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), a.readAll()); // the delivered file is exactly what the writer writes
    // A Markdown file is no template: exit code 1 and an error line.
    const Result broken = run({QStringLiteral("template"), QStringLiteral(SOURCE_ROOT "/README.md")});
    QCOMPARE(broken.code, 1);
    QVERIFY(broken.err.contains(QStringLiteral("错误：")));
}

// An inherited template saved into a folder without its parent could not be opened there: the tool says so,
// names the parent, writes nothing and fails; beside its parent it saves as before.
void TestCli::savingAnInheritedTemplateWhereItsParentIsMissing() {
    // from holds the parent and the child; elsewhere holds neither.
    QTemporaryDir from, elsewhere;
    const auto put = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    const QByteArray header = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    // The parent is a complete one-page report with a memo A printing 甲.
    put(from.filePath(QStringLiteral("基础.fr3")),
        header + "<TfrxReport><TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\">"
                 "<TfrxMemoView Name=\"A\" Left=\"10\" Top=\"10\" Width=\"100\" Height=\"20\" Text=\"甲\"/>"
                 "</TfrxReportPage></TfrxReport>");
    // The child names its parent by a bare relative file name and overrides only memo A's text.
    const QString child = from.filePath(QStringLiteral("分公司.fr3"));
    put(child, header + "<inherited ParentReport=\"基础.fr3\"><TfrxReportPage Name=\"Page1\">"
                        "<TfrxMemoView Name=\"A\" Text=\"乙\"/></TfrxReportPage></inherited>");

    // In elsewhere the relative name 基础.fr3 resolves to nothing, so the save must be refused.
    const QString target = elsewhere.filePath(QStringLiteral("分公司.fr3"));
    const Result refused = run({QStringLiteral("template"), child, QStringLiteral("--save"), target});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("基础.fr3")) && refused.err.contains(QStringLiteral("没有该模板")),
             qPrintable(refused.err));
    // Refusal means no file at all, not a partial one.
    QVERIFY(!QFileInfo::exists(target));

    // The same folder as the parent, under a new name. The save succeeds and keeps the
    // ParentReport reference, compared as UTF-8 bytes.
    const QString beside = from.filePath(QStringLiteral("分公司2.fr3"));
    const Result saved = run({QStringLiteral("template"), child, QStringLiteral("--save"), beside});
    QVERIFY2(saved.code == 0, qPrintable(saved.err));
    QFile f(beside);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("ParentReport=\"" + QStringLiteral("基础.fr3").toUtf8() + "\""));
}

// tooLong is a 19-character phrase repeated 6 times, 114 characters in all, which cannot fit a box
// 120 wide and 20 high. The expected warning quotes its first 30 characters, then an ellipsis and
// the page. Without --strict the overflow exits with 0; with --strict it exits with 3 and prints
// the same warning. In either mode the PDF is still written.
void TestCli::warningsAndStrict_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("warnings");
    const QString tooLong = QStringLiteral("这段文字太长，放不进这个小小的文本框里").repeated(6);
    const QStringList cut{QStringLiteral("警告：文本超出框：“%1…”（第 1 页）").arg(tooLong.left(30))};
    QTest::newRow("fits") << QStringLiteral("介绍信") << false << 0 << QStringList();
    QTest::newRow("fits, strict") << QStringLiteral("介绍信") << true << 0 << QStringList();
    QTest::newRow("cut off") << tooLong << false << 0 << cut;
    QTest::newRow("cut off, strict") << tooLong << true << 3 << cut;
    // Datasets are found without case: one missing dataset is one warning however the template spells it.
    QTest::newRow("missing dataset, two spellings")
        << QStringLiteral("[Ds.&#34;A&#34;][dS.&#34;B&#34;]") << false << 0
        << QStringList{QStringLiteral("警告：数据集“Ds”不存在，它的字段打印为空。")};
}

// Writes a one-memo template into the home's Report folder, with the row's text placed into the
// Text attribute. The rows escape quotation marks as &#34;, so the attribute stays well formed.
void TestCli::warningsAndStrict() {
    QFETCH(QString, text);
    QFETCH(bool, strict);
    QFETCH(int, code);
    QFETCH(QStringList, warnings);
    const QString templ = m_env->folder() + QStringLiteral("/Report/cut.fr3");
    QDir().mkpath(m_env->folder() + QStringLiteral("/Report"));
    QFile f(templ);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
                           "<TfrxReport Version=\"6.0\"><TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" "
                           "PaperHeight=\"297\" Font.Name=\"宋体\"><TfrxReportTitle Name=\"T\" Left=\"0\" Top=\"0\" "
                           "Width=\"718.1107\" Height=\"60\"><TfrxMemoView Name=\"Memo12\" Left=\"0\" Top=\"0\" "
                           "Width=\"120\" Height=\"20\" Text=\"%1\"/></TfrxReportTitle></TfrxReportPage>"
                           "</TfrxReport>")
                .arg(text)
                .toUtf8());
    f.close();
    const QString out = m_env->folder() + QStringLiteral("/cut.pdf");
    // Removing the old PDF makes the existence check below prove that this very run wrote it.
    QFile::remove(out);
    QStringList args{QStringLiteral("render"), QStringLiteral("--template"), templ, QStringLiteral("--out"), out};
    if (strict)
        args << QStringLiteral("--strict");
    const Result r = run(args);
    QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + QLatin1Char(' ') + r.err));
    QVERIFY(QFile::exists(out)); // warnings never keep the report from being written
    QStringList printed;
    // Only lines that start with the warning prefix are kept, trimmed of stray \r. The comparison
    // is of exact lists, so an extra or a repeated warning fails as well as a missing one.
    for (const QString& line : r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(QStringLiteral("警告：")))
            printed << line.trimmed();
    QCOMPARE(printed, warnings);
}

// `template` runs the same proof as `render` and lists its warnings with the outline; a hidden object is
// marked; a missing linked picture is named as the template names it.
void TestCli::templateListsTheProofWarnings() {
    // One template holds four cases: an overflowing memo, the hidden memo Secret, an OLE object,
    // and a picture whose FileLink is a relative path with a backslash.
    const QString templ = m_env->folder() + QStringLiteral("/Report/proof.fr3");
    QDir().mkpath(m_env->folder() + QStringLiteral("/Report"));
    QFile f(templ);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
                "<TfrxReport Version=\"6.0\"><TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" "
                "PaperHeight=\"297\" Font.Name=\"宋体\"><TfrxReportTitle Name=\"T\" Left=\"0\" Top=\"0\" "
                "Width=\"718.1107\" Height=\"200\">"
                "<TfrxMemoView Name=\"Memo12\" Left=\"0\" Top=\"0\" Width=\"120\" Height=\"20\" Text=\"%1\"/>"
                "<TfrxMemoView Name=\"Secret\" Left=\"0\" Top=\"30\" Width=\"120\" Height=\"20\" "
                "Visible=\"False\" Text=\"内部\"/>"
                "<TfrxOLEView Name=\"Ole1\" Left=\"0\" Top=\"60\" Width=\"50\" Height=\"50\"/>"
                "<TfrxPictureView Name=\"Seal\" Left=\"100\" Top=\"60\" Width=\"50\" Height=\"50\" "
                "FileLink=\"seals\\公章.png\"/>"
                "</TfrxReportTitle></TfrxReportPage></TfrxReport>")
                .arg(QStringLiteral("这段文字太长，放不进这个小小的文本框里").repeated(6))
                .toUtf8());
    f.close();

    const QString pdf = m_env->folder() + QStringLiteral("/proof.pdf");
    const Result rendered =
        run({QStringLiteral("render"), QStringLiteral("--template"), templ, QStringLiteral("--out"), pdf});
    QVERIFY2(rendered.code == 0, qPrintable(rendered.err));
    QStringList renderWarnings;
    // mid(3) drops the three-character prefix 警告：, so that each bare message can be sought in the
    // outline's warning list.
    for (const QString& line : rendered.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(QStringLiteral("警告：")))
            renderWarnings << line.mid(3).trimmed();
    // At least the overflow, the OLE object and the missing picture, which are the cases the
    // outline is checked for below.
    QVERIFY2(renderWarnings.size() >= 3, qPrintable(rendered.err));

    const Result listed = run({QStringLiteral("template"), templ});
    QVERIFY2(listed.code == 0, qPrintable(listed.err));
    // Everything after the first "Warnings:" in the outline; the warnings are sought only there.
    const QString warningsPart = listed.out.section(QStringLiteral("Warnings:"), 1);
    for (const QString& w : renderWarnings)
        QVERIFY2(warningsPart.contains(w), qPrintable(w + QStringLiteral(" missing in\n") + listed.out));
    QVERIFY(warningsPart.contains(QStringLiteral("文本超出框：“这段文字太长，放不进这个小小的文本框里这段文字太长")));
    QVERIFY(warningsPart.contains(QStringLiteral("Ole1")));
    QVERIFY2(warningsPart.contains(QStringLiteral("图片 Seal 不打印：找不到文件“seals\\公章.png”")),
             qPrintable(listed.out));
    // The picture is named as the template spells it, never resolved to a path under the Report
    // folder.
    QVERIFY(!listed.out.contains(m_env->folder() + QStringLiteral("/Report/seals")));

    // Spaces around the names keep longer names from matching. If a name appears on several lines,
    // the last such line decides.
    bool secretHidden = false, memoShown = false;
    for (const QString& line : listed.out.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral(" Secret ")))
            secretHidden = line.contains(QStringLiteral(", hidden"));
        if (line.contains(QStringLiteral(" Memo12 ")))
            memoShown = !line.contains(QStringLiteral(", hidden"));
    }
    QVERIFY2(secretHidden && memoShown, qPrintable(listed.out));
}

// Each row pairs the [Report] LegacyCodePage setting with the encoding in which the test writes
// the memo's bytes, and with what must appear in a warning. A non-numeric value and an unknown
// number both fall back to GBK. The first row's warning names the setting key; the second names
// the rejected number.
void TestCli::legacyCodePageFromSettings_data() {
    QTest::addColumn<QString>("setting"); // the [Report] LegacyCodePage line, empty for none
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("warning"); // what standard error must say, empty for nothing
    QTest::newRow("default GBK") << QString() << QByteArray("GBK") << QString();
    QTest::newRow("1251") << QStringLiteral("1251") << QByteArray("windows-1251") << QString();
    QTest::newRow("950") << QStringLiteral("950") << QByteArray("Big5") << QString();
    QTest::newRow("nonsense falls back to GBK")
        << QStringLiteral("abc") << QByteArray("GBK") << QStringLiteral("LegacyCodePage");
    QTest::newRow("unknown number falls back to GBK")
        << QStringLiteral("4242") << QByteArray("GBK") << QStringLiteral("4242");
}

// Text of old templates that is neither UTF-8 nor marked by its font is read in the code page of the
// settings file; `template --save` writes it as UTF-8.
void TestCli::legacyCodePageFromSettings() {
    // The text is chosen per encoding so that the encoder can represent every character of it.
    QFETCH(QString, setting);
    QFETCH(QByteArray, codec);
    QFETCH(QString, warning);
    const QString text = codec == "windows-1251" ? QStringLiteral("Доверенность")
                         : codec == "Big5"       ? QStringLiteral("介紹信範本")
                                                 : QStringLiteral("介绍信范本");
    QStringEncoder encoder(codec.constData());
    // These raw bytes go straight into an attribute of a file that declares utf-8: the legacy case
    // the setting exists for.
    const QByteArray bytes = encoder.encode(text);
    const QString ini = m_env->folder() + QStringLiteral("/RAZConfig.ini");
    // The settings file is removed before each row and after the run, so that an earlier row's
    // setting cannot leak into a later row or slot.
    QFile::remove(ini);
    if (!setting.isEmpty()) {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Report]\r\nLegacyCodePage=" + setting.toUtf8() + "\r\n");
    }
    const QString templ = m_env->folder() + QStringLiteral("/Report/legacy.fr3");
    QDir().mkpath(m_env->folder() + QStringLiteral("/Report"));
    QFile f(templ);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<TfrxReport Version=\"5.0\"><TfrxReportPage "
            "Name=\"Page1\">"
            "<TfrxReportTitle Name=\"T\" Height=\"40\"><TfrxMemoView Name=\"Memo1\" Width=\"300\" "
            "Height=\"20\" Text=\"" +
            bytes + "\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>");
    f.close();
    const QString saved = m_env->folder() + QStringLiteral("/legacy-saved.fr3");
    const Result r = run({QStringLiteral("template"), templ, QStringLiteral("--save"), saved});
    QFile::remove(ini);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The outline must show the memo's text decoded correctly in the configured code page.
    QVERIFY2(r.out.contains(QStringLiteral("Memo1")) && r.out.contains(text), qPrintable(r.out));
    if (warning.isEmpty())
        QVERIFY2(!r.err.contains(QStringLiteral("LegacyCodePage")), qPrintable(r.err));
    else
        QVERIFY2(r.err.contains(QStringLiteral("警告：")) && r.err.contains(warning), qPrintable(r.err));
    QFile s(saved);
    QVERIFY(s.open(QIODevice::ReadOnly));
    const QByteArray written = s.readAll();
    QVERIFY(written.contains(text.toUtf8()));
    // EF BF BD is the UTF-8 form of U+FFFD. Its absence means no byte was left undecodable when
    // the file was saved.
    QVERIFY(!written.contains("\xEF\xBF\xBD"));
}

// Generates main() for this test class.
QTEST_MAIN(TestCli)
#include "tst_cli.moc"
