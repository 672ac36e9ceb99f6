/*
 * Checks that Fr3Reader turns template files into a ReportTemplate and that Fr3Writer writes one
 * back so that reading the output again gives an equal template. The cases cover real sample
 * files, files that mix GBK and UTF-8 bytes, gzip-packed files, child templates that inherit from
 * a parent file, and broken input, which must be refused with a reason and an empty template.
 * PropDataStream is exercised both alone and through the reader, and TemplateOutline is checked
 * against a known sample. Each test builds its own reader; within a test one reader is reused, and
 * errorString() describes the last read.
 */
#include "reports/engine/Fr3Reader.h"
#include "reports/engine/Fr3Writer.h"
#include "reports/engine/GzipCodec.h"
#include "reports/engine/PropDataStream.h"
#include "reports/engine/TemplateOutline.h"

#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace reports::engine;

namespace {

// Returns an empty array when the file cannot be opened. Callers that need a sample verify it is
// non-empty, so a missing sample fails there instead of producing a misleading cut or gzip row.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Walks the tree depth first, taking each node before its children. The pointers point into the
// template that was passed in and are only valid while it lives.
QList<const TemplateNode*> allOfClass(const TemplateNode& node, const QString& cls) {
    QList<const TemplateNode*> out;
    if (node.isClass(cls))
        out.append(&node);
    for (const TemplateNode& c : node.children())
        out += allOfClass(c, cls);
    return out;
}

// Has no standalone attribute. gbkAttributesBesideUtf8Text relies on this: a header like this one
// lets the reader take attributes other than Text as GBK, whereas a standalone="no" header keeps
// every attribute UTF-8.
const QByteArray Header = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows that QFETCH reads in the
// slot of the same name.
class TestFr3 : public QObject {
    Q_OBJECT
private slots:
    void samplesLoadAndRoundTrip_data();
    void samplesLoadAndRoundTrip();
    void version4PropDataListsAndCommaDecimals();
    void gbkAttributesBesideUtf8Text();
    void entities_data();
    void entities();
    void singleQuotedAttributes();
    void writerForm();
    void brokenFilesAreRefused_data();
    void brokenFilesAreRefused();
    void gzipTemplate();
    void everyCutOfASampleIsReadOrRefused();
    void inheritedTemplate();
    void inheritedTemplateSavedInherited();
    void inheritanceChains_data();
    void inheritanceChains();
    void propDataStreamRoundTrip();
    void outlineTellsWhatWasRead();
};

// File names are relative to SAMPLES_DIR. The row names give the version and feature each sample
// stands for.
void TestFr3::samplesLoadAndRoundTrip_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("datasets");
    QTest::addColumn<int>("memos");
    // Counts taken from the files by eye: they tell that nothing was dropped on reading.
    QTest::newRow("v4.11 master/detail") << "atlemarkeng_DELPHI-FastReport_4.fr3" << 1 << 4 << 31;
    QTest::newRow("v4.7 groups") << "SLC-Delphi_AlgunsReatoriosFastReport_Delphi_PedidoProdVenda_Agrupa.fr3"
                                 << 1 << 3 << 19;
    QTest::newRow("v5.4 GBK") << "liuying1129_yklis-release_report_Cur.fr3" << 1 << 2 << 29;
    QTest::newRow("v5.4 label") << "liuying1129_SRC_LIS_TubeLabels.fr3" << 1 << 0 << 4;
    QTest::newRow("v6 layout") << "bogdanpolak_fastreport-vcl-demo_02-CustomerSales-MasterDetail.fr3" << 1
                               << 3 << 25;
}

// Reads a sample, checks that nothing was dropped, writes it, reads the output back and compares
// the two templates with ==.
void TestFr3::samplesLoadAndRoundTrip() {
    QFETCH(QString, file);
    QFETCH(int, pages);
    QFETCH(int, datasets);
    QFETCH(int, memos);
    Fr3Reader reader;
    ReportTemplate first;
    QVERIFY2(reader.readFile(QStringLiteral(SAMPLES_DIR "/") + file, &first),
             qPrintable(reader.errorString()));
    QCOMPARE(first.pages().size(), pages);
    QCOMPARE(first.datasets().size(), datasets);
    // Plain memos and system memos are counted together, because each sample's expected count
    // covers both classes.
    const int memoCount = int(allOfClass(first.root(), QStringLiteral("TfrxMemoView")).size() +
                              allOfClass(first.root(), QStringLiteral("TfrxSysMemoView")).size());
    QCOMPARE(memoCount, memos);

    const QByteArray written = Fr3Writer::write(first);
    ReportTemplate second;
    QVERIFY2(reader.readData(written, &second), qPrintable(reader.errorString()));
    QVERIFY(first == second);
    // Writing is a fixed point: the second save is byte for byte the first.
    QCOMPARE(Fr3Writer::write(second), written);
}

// The version-4 sample holds its datasets in a hex property stream rather than in a Datasets
// element, and it writes decimals with a comma.
void TestFr3::version4PropDataListsAndCommaDecimals() {
    Fr3Reader reader;
    ReportTemplate t;
    QVERIFY(reader.readFile(QStringLiteral(SAMPLES_DIR "/atlemarkeng_DELPHI-FastReport_4.fr3"), &t));
    QStringList names;
    for (const TemplateNode& d : t.datasets())
        names << d.value(QStringLiteral("DataSetName"));
    // The order is the order the stream held the datasets in, so a reader that sorted or reversed
    // them would fail here.
    QCOMPARE(names, QStringList({"Customers", "Items", "Orders", "Parts"}));
    QCOMPARE(t.datasets().first().value(QStringLiteral("DataSet")), QStringLiteral("ReportData.CustomersDS"));

    const TemplateNode* band = t.root().findByName(QStringLiteral("Band1"));
    QVERIFY(band);
    // value() keeps the text exactly as the file wrote it, while number() parses it, accepting the
    // form the file used.
    QCOMPARE(band->value(QStringLiteral("Height")), QStringLiteral("22.67718"));
    QCOMPARE(band->number(QStringLiteral("Height")), 22.67718);
    // Text that happens to look like a number with a comma is not a number and stays as written.
    const TemplateNode* created = &t.root();
    QCOMPARE(created->value(QStringLiteral("ReportOptions.CreateDate")), QStringLiteral("37871.9961568403"));

    // The datasets leave the property stream for elements; what else the stream held stays in it.
    QList<PropDataStream::Entry> rest;
    // PropData must still decode after the reader has taken the datasets out of it, and only the
    // three remaining entries may be left.
    QVERIFY(PropDataStream::decodeHex(t.root().value(QStringLiteral("PropData")), &rest));
    QStringList restNames;
    for (const auto& e : rest)
        restNames << QString::fromLatin1(e.first);
    QCOMPARE(restNames, QStringList({"Left", "Top", "Style"}));
    const QByteArray written = Fr3Writer::write(t);
    // The writer puts the datasets back as a Datasets element, using CRLF line ends and a
    // four-space indent for each item.
    QVERIFY(written.contains(
        "<Datasets>\r\n    <item DataSet=\"ReportData.CustomersDS\" DataSetName=\"Customers\"/>"));
}

// Reads a real file whose font names and variables are GBK while its Text is UTF-8, then checks
// the same mixture on a small file built by hand.
void TestFr3::gbkAttributesBesideUtf8Text() {
    Fr3Reader reader;
    ReportTemplate t;
    QVERIFY(reader.readFile(QStringLiteral(SAMPLES_DIR "/liuying1129_yklis-release_report_Cur.fr3"), &t));
    QCOMPARE(t.pages().first()->value(QStringLiteral("Font.Name")), QStringLiteral("宋体"));
    QCOMPARE(t.root().findByName(QStringLiteral("Memo1"))->value(QStringLiteral("Text")),
             QStringLiteral("姓  名：[ADObasic.\"姓名\"]"));
    QCOMPARE(t.variable(QStringLiteral("SymbolHigh"))->value(QStringLiteral("Value")), QStringLiteral("↑"));
    // A category is stored as a variable whose name starts with a space, and the reader keeps that
    // space.
    QCOMPARE(t.variables().first().name(), QStringLiteral(" alarm symbol"));

    // A hand-made file: GBK in a font name and a filter, UTF-8 in the text, no standalone in the header.
    QStringEncoder gbk("GBK");
    // Starts with Header, so no standalone attribute is present and the Filter and Font.Name bytes
    // may be read as GBK.
    QByteArray data = Header + "<TfrxReport Version=\"5.4\"><TfrxReportPage Name=\"Page1\">"
                               "<TfrxMasterData Name=\"M\" Filter=\"";
    data += QByteArray(gbk.encode(QStringLiteral("&#60;D.&#34;状态&#34;&#62;='正常'")));
    data += "\"><TfrxMemoView Name=\"Memo1\" Font.Name=\"";
    data += QByteArray(gbk.encode(QStringLiteral("黑体")));
    data += "\" Text=\"";
    data += QStringLiteral("工程名称：[{工程名称}]").toUtf8();
    data += "\"/></TfrxMasterData></TfrxReportPage></TfrxReport>";
    ReportTemplate h;
    QVERIFY2(reader.readData(data, &h), qPrintable(reader.errorString()));
    const TemplateNode* memo = h.root().findByName(QStringLiteral("Memo1"));
    QCOMPARE(memo->value(QStringLiteral("Font.Name")), QStringLiteral("黑体"));
    QCOMPARE(memo->value(QStringLiteral("Text")), QStringLiteral("工程名称：[{工程名称}]"));
    QCOMPARE(h.root().findByName(QStringLiteral("M"))->value(QStringLiteral("Filter")),
             QStringLiteral("<D.\"状态\">='正常'"));
    // GBK that happens to be valid UTF-8 ("卢" is C2 AC, "¬" in UTF-8) is still GBK outside the text; the
    // text attribute, and every attribute of a standalone file, stay UTF-8.
    const QByteArray lu = QByteArray(gbk.encode(QStringLiteral("卢")));
    // Confirms the premise of the next check: these GBK bytes also form valid UTF-8.
    QCOMPARE(lu, QByteArray("\xC2\xAC"));
    const QByteArray ambiguous = "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMemoView Name=\"M\" Hint=\"" +
                                 lu + "\" Text=\"" + lu + "\"/></TfrxReportPage></TfrxReport>";
    ReportTemplate a;
    // Without standalone, the same two bytes come out as 卢 in Hint and as ¬ in Text.
    QVERIFY(reader.readData(Header + ambiguous, &a));
    QCOMPARE(a.root().findByName(QStringLiteral("M"))->value(QStringLiteral("Hint")), QStringLiteral("卢"));
    QCOMPARE(a.root().findByName(QStringLiteral("M"))->value(QStringLiteral("Text")), QStringLiteral("¬"));
    // With standalone="no" in the header, Hint is read as UTF-8 as well.
    QVERIFY(reader.readData("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>" + ambiguous, &a));
    QCOMPARE(a.root().findByName(QStringLiteral("M"))->value(QStringLiteral("Hint")), QStringLiteral("¬"));

    // After a save the whole file is UTF-8 and reads back the same.
    ReportTemplate again;
    // The writer's output is UTF-8 throughout, so a file that mixed encodings reads back equal to
    // the one it came from.
    QVERIFY(reader.readData(Fr3Writer::write(h), &again));
    QVERIFY(again == h);
}

// The rows cover decimal, hex and named entities, raw tabs and line breaks, and ampersands that
// start no valid entity, which must be kept literally.
void TestFr3::entities_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("text");
    QTest::newRow("numeric quote and brackets")
        << QByteArray("[A.&#34;F&#34;] &#60;b&#62;") << "[A.\"F\"] <b>";
    QTest::newRow("line break") << QByteArray("one&#13;&#10;two") << "one\r\ntwo";
    QTest::newRow("named") << QByteArray("&amp;&lt;&gt;&quot;&apos;") << "&<>\"'";
    QTest::newRow("hex") << QByteArray("&#x4E2D;&#20013;") << "中中";
    QTest::newRow("raw tab") << QByteArray("a\tb") << "a\tb";
    QTest::newRow("raw line break and brackets") << QByteArray("a\r\nb <c> d'e") << "a\r\nb <c> d'e";
    QTest::newRow("not an entity") << QByteArray("R&D & co; &#xZZ;") << "R&D & co; &#xZZ;";
}

// Checks the text once after reading and again after a write and re-read, so the writer must
// escape whatever the reader would otherwise misread.
void TestFr3::entities() {
    QFETCH(QByteArray, raw);
    QFETCH(QString, text);
    Fr3Reader reader;
    ReportTemplate t;
    QVERIFY2(reader.readData(Header +
                                 "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMemoView Name=\"M\" Text=\"" +
                                 raw + "\"/></TfrxReportPage></TfrxReport>",
                             &t),
             qPrintable(reader.errorString()));
    QCOMPARE(t.root().findByName(QStringLiteral("M"))->value(QStringLiteral("Text")), text);
    ReportTemplate again;
    QVERIFY(reader.readData(Fr3Writer::write(t), &again));
    QCOMPARE(again.root().findByName(QStringLiteral("M"))->value(QStringLiteral("Text")), text);
}

// With single quotes around a value, double quotes inside it need no escaping.
void TestFr3::singleQuotedAttributes() {
    Fr3Reader reader;
    ReportTemplate t;
    QVERIFY2(reader.readData(
                 Header + "<TfrxReport><TfrxReportPage Name='P'><TfrxMemoView Name='M' Text='say \"hi\"'/>"
                          "</TfrxReportPage></TfrxReport>",
                 &t),
             qPrintable(reader.errorString()));
    QCOMPARE(t.root().findByName(QStringLiteral("M"))->value(QStringLiteral("Text")),
             QStringLiteral("say \"hi\""));
}

// Builds a template in code rather than reading one, so the exact bytes the writer produces can be
// checked.
void TestFr3::writerForm() {
    ReportTemplate t;
    TemplateNode page(QStringLiteral("TfrxReportPage"));
    page.setValue(QStringLiteral("Name"), QStringLiteral("Page1"));
    TemplateNode memo(QStringLiteral("TfrxMemoView"));
    memo.setValue(QStringLiteral("Text"), QStringLiteral("a \"b\" <c> & d\r\ne\t中"));
    memo.setValue(QStringLiteral("Left"), QStringLiteral("1.5"));
    memo.setValue(QStringLiteral("Name"), QStringLiteral("Memo1"));
    // The memo's values are set before it is attached, and the page is attached to the root only
    // after it holds the memo.
    page.children().append(memo);
    t.root().children().append(page);
    // The expected output shows how a category is written: as a variable item whose Name begins
    // with a space and which has no Value attribute.
    t.addCategory(QStringLiteral("公司信息变量"));
    t.addVariable(QStringLiteral("{公司名称}"), QString());
    const QByteArray out = Fr3Writer::write(t);
    // The writer always adds standalone="no", which also makes its own output read back as UTF-8
    // in every attribute.
    QVERIFY(
        out.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<TfrxReport>\r\n"));
    // Equal counts mean every line feed is part of a CRLF pair.
    QCOMPARE(out.count("\n"), out.count("\r\n"));
    QVERIFY(out.contains("\r\n  <Variables>\r\n    <item Name=\" 公司信息变量\"/>\r\n"
                         "    <item Name=\"{公司名称}\" Value=\"\"/>\r\n  </Variables>\r\n"));
    // Name is written first, ahead of the order the values were set in. Quotes, angle brackets,
    // the ampersand, CR and LF become decimal entities, while the tab and the Chinese character
    // stay raw.
    QVERIFY(out.contains(QStringLiteral("    <TfrxMemoView Name=\"Memo1\" Left=\"1.5\" "
                                        "Text=\"a &#34;b&#34; &#60;c&#62; &#38; d&#13;&#10;e\t中\"/>\r\n")
                             .toUtf8()));
}

// Each reason is a fragment that the error message must contain, not the whole message.
void TestFr3::brokenFilesAreRefused_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason");
    const QByteArray sample = readBytes(QStringLiteral(SAMPLES_DIR "/atlemarkeng_DELPHI-FastReport_4.fr3"));
    QVERIFY(!sample.isEmpty());
    // Half the sample stops somewhere inside the file, typically in the middle of an attribute
    // value.
    QTest::newRow("cut short in a value") << sample.left(sample.size() / 2) << "不完整";
    // Stops just before the last page close, so every element read so far is complete but the
    // document is not.
    QTest::newRow("cut short between elements")
        << sample.left(sample.lastIndexOf("</TfrxReportPage>")) << "不完整";
    QTest::newRow("mismatched close") << Header + "<TfrxReport><TfrxReportPage></TfrxMemoView></TfrxReport>"
                                      << "不匹配";
    QTest::newRow("unquoted value") << Header + "<TfrxReport Version=4></TfrxReport>"
                                    << "没有加引号";
    QTest::newRow("empty") << QByteArray() << "空的";
    // The length is passed explicitly because the bytes include a zero, which would end a plain C
    // string early.
    QTest::newRow("encrypted") << QByteArray("\x9A\x13\x55\x02rC\xF0\x11\x00\x01", 10) << "已加密";
    QTest::newRow("not a template") << Header + "<html><body/></html>"
                                    << "不是报表模板";
    // Keeps the gzip header but drops the rest of the stream, so the data is recognised as packed
    // and then refused as damaged.
    QTest::newRow("damaged gzip") << GzipCodec::compress(sample).left(200) << "压缩的模板已损坏";
    QTest::newRow("two roots") << Header + "<TfrxReport/><TfrxReport/>"
                               << "模板结束之后";
    // One hundred thousand open elements must be refused with the nesting reason.
    QTest::newRow("absurd nesting") << Header + "<TfrxReport>" + QByteArray("<a>").repeated(100000)
                                    << "嵌套过深";
}

// Besides the failure and its reason, the test checks that the output template is still empty.
void TestFr3::brokenFilesAreRefused() {
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    Fr3Reader reader;
    ReportTemplate t;
    QVERIFY(!reader.readData(data, &t));
    QVERIFY2(reader.errorString().contains(reason), qPrintable(reader.errorString()));
    QVERIFY(t.isEmpty()); // nothing half-read is handed out
}

// A packed copy of a sample must read to the same template as the plain file.
void TestFr3::gzipTemplate() {
    const QByteArray plain = readBytes(
        QStringLiteral(SAMPLES_DIR "/bogdanpolak_fastreport-vcl-demo_02-CustomerSales-MasterDetail.fr3"));
    const QByteArray packed = GzipCodec::compress(plain);
    QVERIFY(GzipCodec::isGzip(packed));
    Fr3Reader reader;
    ReportTemplate fromPlain;
    ReportTemplate fromPacked;
    QVERIFY(reader.readData(plain, &fromPlain));
    QVERIFY2(reader.readData(packed, &fromPacked), qPrintable(reader.errorString()));
    QVERIFY(fromPacked == fromPlain);

    // A template marked compressed is saved compressed.
    fromPacked.root().setValue(QStringLiteral("ReportOptions.Compressed"), QStringLiteral("True"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("packed.fr3"));
    QString error;
    QVERIFY2(Fr3Writer::writeFile(fromPacked, path, &error), qPrintable(error));
    QVERIFY(GzipCodec::isGzip(readBytes(path)));
    ReportTemplate back;
    QVERIFY(reader.readFile(path, &back));
    QVERIFY(back == fromPacked);
}

// Reads prefixes of a sample in steps of 37 bytes, starting with the empty prefix at cut 0.
void TestFr3::everyCutOfASampleIsReadOrRefused() {
    const QByteArray sample =
        readBytes(QStringLiteral(SAMPLES_DIR "/liuying1129_yklis-release_report_Cur.fr3"));
    QVERIFY(!sample.isEmpty());
    Fr3Reader reader;
    int refused = 0;
    // Because cut stays below the size, every prefix is shorter than the whole file. For a
    // 100-byte file the cuts would be 0, 37 and 74, three in all, which equals (100 + 36) / 37.
    for (qsizetype cut = 0; cut < sample.size(); cut += 37) {
        ReportTemplate t;
        if (!reader.readData(sample.left(cut), &t)) {
            ++refused;
            QVERIFY(!reader.errorString().isEmpty());
        }
    }
    // Only the whole file is a template; every shorter piece is refused with a reason.
    QCOMPARE(refused, int((sample.size() + 36) / 37));
}

// The child names its parent by a path relative to its own folder, and the page, band and memo
// names connect the child's objects to the parent's.
void TestFr3::inheritedTemplate() {
    QTemporaryDir dir;
    auto put = [&](const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    put(QStringLiteral("base.fr3"),
        Header + "<TfrxReport><TfrxReportPage Name=\"Page1\" PaperWidth=\"210\">"
                 "<TfrxPageHeader Name=\"H\"><TfrxMemoView Name=\"Title\" Text=\"Base\"/>"
                 "</TfrxPageHeader></TfrxReportPage></TfrxReport>");
    // Overrides Title's text and adds Extra. It gives no PaperWidth, so that value must come from
    // the parent.
    put(QStringLiteral("child.fr3"),
        Header + "<inherited ParentReport=\"base.fr3\"><TfrxReportPage Name=\"Page1\">"
                 "<TfrxPageHeader Name=\"H\"><TfrxMemoView Name=\"Title\" Text=\"Child\"/>"
                 "<TfrxMemoView Name=\"Extra\" Text=\"New\"/></TfrxPageHeader>"
                 "</TfrxReportPage></inherited>");
    // The parent this file names does not exist in the folder.
    put(QStringLiteral("orphan.fr3"), Header + "<inherited ParentReport=\"missing.fr3\"/>");

    Fr3Reader reader;
    ReportTemplate t;
    QVERIFY2(reader.readFile(dir.filePath(QStringLiteral("child.fr3")), &t),
             qPrintable(reader.errorString()));
    QCOMPARE(t.root().findByName(QStringLiteral("Title"))->value(QStringLiteral("Text")),
             QStringLiteral("Child"));
    QVERIFY(t.root().findByName(QStringLiteral("Extra")));
    QCOMPARE(t.pages().first()->value(QStringLiteral("PaperWidth")), QStringLiteral("210"));

    ReportTemplate orphan;
    // The error message must name the missing parent file.
    QVERIFY(!reader.readFile(dir.filePath(QStringLiteral("orphan.fr3")), &orphan));
    QVERIFY2(reader.errorString().contains(QStringLiteral("missing.fr3")), qPrintable(reader.errorString()));
    // Without a folder to look in, the parent cannot be found either.
    QVERIFY(!reader.readData(readBytes(dir.filePath(QStringLiteral("child.fr3"))), &orphan));
}

namespace {

// A failed check returns from this helper only. The write must report exactly as many bytes as
// were given.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

// Lists each variable as name=value in template order. Categories have no Value, so they show as a
// name followed by =.
QStringList variableList(const ReportTemplate& t) {
    QStringList out;
    for (const TemplateNode& v : t.variables())
        out << v.name() + QLatin1Char('=') + v.value(QStringLiteral("Value"));
    return out;
}

} // namespace

// A child that adds objects, changes an attribute of a parent's object and adds a variable: read, it is the
// whole report with the parent's variables and categories; saved, it stays a child holding only its own.
void TestFr3::inheritedTemplateSavedInherited() {
    // The parent has datasets, categories, variables and two memos. The child changes two
    // attributes of Title, overrides one variable, adds one and adds a memo.
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("base.fr3")),
              Header +
                  "<TfrxReport Version=\"6.0\" ScriptLanguage=\"PascalScript\">"
                  "<Datasets><item DataSet=\"frxDBDatasetRef\" DataSetName=\"Ref\"/></Datasets>"
                  "<Variables><item Name=\" 单位\"/><item Name=\"公司\" Value=\"'甲公司'\"/>"
                  "<item Name=\"电话\" Value=\"'0731'\"/><item Name=\" 其他\"/>"
                  "<item Name=\"备注\" Value=\"''\"/></Variables>"
                  "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\">"
                  "<TfrxPageHeader Name=\"H\" Height=\"40\">"
                  "<TfrxMemoView Name=\"Title\" Left=\"10\" Width=\"200\" Height=\"20\" Font.Height=\"-13\" "
                  "Text=\"介绍信\"/>"
                  "<TfrxMemoView Name=\"Stamp\" Left=\"300\" Width=\"100\" Height=\"20\" Text=\"[公司]\"/>"
                  "</TfrxPageHeader></TfrxReportPage></TfrxReport>");
    writeFile(
        dir.filePath(QStringLiteral("child.fr3")),
        Header +
            "<inherited ParentReport=\"base.fr3\" ReportOptions.Name=\"分公司\">"
            "<Variables><item Name=\" 单位\"/><item Name=\"公司\" Value=\"'乙分公司'\"/>"
            "<item Name=\"传真\" Value=\"'0732'\"/></Variables>"
            "<TfrxReportPage Name=\"Page1\"><TfrxPageHeader Name=\"H\">"
            "<TfrxMemoView Name=\"Title\" Font.Height=\"-16\" Text=\"授权委托书\"/>"
            "<TfrxMemoView Name=\"Extra\" Left=\"10\" Top=\"20\" Width=\"80\" Height=\"18\" Text=\"[传真]\"/>"
            "</TfrxPageHeader></TfrxReportPage></inherited>");

    Fr3Reader reader;
    ReportTemplate t;
    QVERIFY2(reader.readFile(dir.filePath(QStringLiteral("child.fr3")), &t),
             qPrintable(reader.errorString()));
    QCOMPARE(t.parentReport(), QStringLiteral("base.fr3"));
    const TemplateNode* title = t.root().findByName(QStringLiteral("Title"));
    QVERIFY(title);
    QCOMPARE(title->value(QStringLiteral("Text")), QStringLiteral("授权委托书"));
    QCOMPARE(title->value(QStringLiteral("Font.Height")), QStringLiteral("-16"));
    QCOMPARE(title->value(QStringLiteral("Width")), QStringLiteral("200")); // the parent's, untouched
    QVERIFY(t.root().findByName(QStringLiteral("Stamp")));
    QVERIFY(t.root().findByName(QStringLiteral("Extra")));
    QCOMPARE(t.root().value(QStringLiteral("ScriptLanguage")), QStringLiteral("PascalScript"));
    QCOMPARE(t.root().value(QStringLiteral("ReportOptions.Name")), QStringLiteral("分公司"));
    QVERIFY(!t.root().has(QStringLiteral("ParentReport")));
    // The parent's variables and categories, the child's value over the parent's, the new one in its
    // category.
    QCOMPARE(variableList(t),
             (QStringList{" 单位=", "公司='乙分公司'", "电话='0731'", "传真='0732'", " 其他=", "备注=''"}));
    // The child declares no datasets, so the only dataset comes from the parent.
    QCOMPARE(t.datasets().size(), 1);
    QCOMPARE(t.datasets().first().value(QStringLiteral("DataSetName")), QStringLiteral("Ref"));

    // Saved, it is still a child: its root names the parent, and only what it changed is written.
    const QByteArray saved = Fr3Writer::write(t);
    QVERIFY2(saved.contains("<inherited "), saved.constData());
    QVERIFY(saved.contains("ParentReport=\"base.fr3\""));
    QVERIFY(!saved.contains("<TfrxReport "));
    QVERIFY(!saved.contains("Stamp"));      // the parent's object, unchanged
    QVERIFY(!saved.contains("PaperWidth")); // the parent's page attribute, unchanged
    QVERIFY(!saved.contains("ScriptLanguage"));
    QVERIFY(!saved.contains("frxDBDatasetRef"));
    // The parent's variables that the child did not change stay out of the saved file.
    QVERIFY(!saved.contains(QStringLiteral("电话").toUtf8()));
    QVERIFY(!saved.contains(QStringLiteral("其他").toUtf8()));
    QVERIFY(saved.contains(QStringLiteral("乙分公司").toUtf8()));
    QVERIFY(saved.contains(QStringLiteral("Name=\" 单位\"").toUtf8())); // the heading of the new variable
    QVERIFY2(saved.contains("Font.Height=\"-16\""), saved.constData());
    // Width is the parent's value on a memo the child did change, so only the changed attributes
    // of that memo are written.
    QVERIFY(!saved.contains("Width=\"200\""));
    QVERIFY(saved.contains("Name=\"Extra\""));

    // Written over the child and read again, through the parent, it is the same report.
    const QString again = dir.filePath(QStringLiteral("child.fr3"));
    QString error;
    QVERIFY2(Fr3Writer::writeFile(t, again, &error), qPrintable(error));
    ReportTemplate reread;
    QVERIFY2(reader.readFile(again, &reread), qPrintable(reader.errorString()));
    // Reading the rewritten child goes through the parent again, and writing the result gives the
    // same bytes as the first save.
    QVERIFY(reread == t);
    QCOMPARE(Fr3Writer::write(reread), saved);

    // A change made after reading reaches the saved child and survives the next read.
    reread.root()
        .findByName(QStringLiteral("Stamp"))
        ->setValue(QStringLiteral("Left"), QStringLiteral("320"));
    // A new variable added after reading must also end up in the child.
    reread.addVariable(QStringLiteral("地址"), QStringLiteral("'长沙'"));
    QVERIFY(Fr3Writer::writeFile(reread, again, &error));
    ReportTemplate third;
    QVERIFY(reader.readFile(again, &third));
    QCOMPARE(third.root().findByName(QStringLiteral("Stamp"))->value(QStringLiteral("Left")),
             QStringLiteral("320"));
    QCOMPARE(third.variable(QStringLiteral("地址"))->value(QStringLiteral("Value")),
             QStringLiteral("'长沙'"));
    QVERIFY(third == reread);

    // Saved into a folder without its parent it could not be read back: refused, with the parent named,
    // and nothing written. Made whole (no parent) it saves anywhere.
    QTemporaryDir other;
    const QString away = other.filePath(QStringLiteral("child.fr3"));
    // missingParent is not empty here because base.fr3 is not beside the target path.
    QVERIFY(!Fr3Writer::missingParent(third, away).isEmpty());
    error.clear();
    QVERIFY(!Fr3Writer::writeFile(third, away, &error));
    QVERIFY2(error.contains(QStringLiteral("base.fr3")), qPrintable(error));
    // A refused save leaves no file at the target.
    QVERIFY(!QFileInfo::exists(away));
    QVERIFY(Fr3Writer::missingParent(third, again).isEmpty());
    ReportTemplate whole = third;
    // An empty parent name and a null parent detach the template, so it can be written as a
    // complete report.
    whole.setParent(QString(), nullptr);
    QVERIFY2(Fr3Writer::writeFile(whole, away, &error), qPrintable(error));
}

// Each row is a set of files written into a fresh folder. When says is not empty, the read must
// fail and the error must contain it.
void TestFr3::inheritanceChains_data() {
    QTest::addColumn<QStringList>("files"); // name=content pairs, the first one is opened
    QTest::addColumn<QString>("says");      // empty: it is read
    const QString child = QStringLiteral("<inherited ParentReport=\"%1\"/>");
    const QString plain = QStringLiteral("<TfrxReport><TfrxReportPage Name=\"Page1\"/></TfrxReport>");
    // A file that names itself as its parent is refused as a ring.
    QTest::newRow("itself") << QStringList{"a.fr3=" + child.arg("a.fr3")} << "互相继承";
    QTest::newRow("two in a ring") << QStringList{"a.fr3=" + child.arg("b.fr3"),
                                                  "b.fr3=" + child.arg("a.fr3")}
                                   << "互相继承";
    // The subfolder path is refused by the folder rule before any ring can form.
    QTest::newRow("ring through a subfolder")
        << QStringList{"a.fr3=" + child.arg("sub/b.fr3"), "sub/b.fr3=" + child.arg("../a.fr3")}
        << "不在本模板所在的文件夹内";
    // Builds c0 through c11, each naming the next file, and a plain c12: twelve steps from c0 down
    // to the plain file.
    QStringList deep;
    for (int i = 0; i < 12; ++i)
        deep << QStringLiteral("c%1.fr3=").arg(i) + child.arg(QStringLiteral("c%1.fr3").arg(i + 1));
    deep << QStringLiteral("c12.fr3=") + plain;
    QTest::newRow("too deep") << deep << "超过 8 层";
    // Keeps c8 through c12, a chain of four parent steps from c8, which stays within the limit.
    QStringList fine = deep.mid(8);
    QTest::newRow("four deep is read") << fine << "";
    QTest::newRow("parent outside") << QStringList{"a.fr3=" + child.arg("../outside.fr3")}
                                    << "不在本模板所在的文件夹内";
    // An absolute path is refused by the same folder rule as a path that leaves the folder.
    QTest::newRow("absolute parent") << QStringList{"a.fr3=" + child.arg("/etc/passwd")}
                                     << "不在本模板所在的文件夹内";
    // When the parent exists but is not a template, the error names the parent file.
    QTest::newRow("parent is no template")
        << QStringList{"a.fr3=" + child.arg("b.fr3"), "b.fr3=<html/>"} << "b.fr3";
}

void TestFr3::inheritanceChains() {
    QFETCH(QStringList, files);
    QFETCH(QString, says);
    QTemporaryDir dir;
    // The text before the first = is the file's path, which may include a subfolder, so its folder
    // is created first.
    for (const QString& f : files) {
        const qsizetype eq = f.indexOf(QLatin1Char('='));
        const QString path = dir.filePath(f.left(eq));
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFile(path, Header + f.mid(eq + 1).toUtf8());
    }
    Fr3Reader reader;
    ReportTemplate t;
    const bool read = reader.readFile(dir.filePath(files.first().section(QLatin1Char('='), 0, 0)), &t);
    if (says.isEmpty()) {
        QVERIFY2(read, qPrintable(reader.errorString()));
        QCOMPARE(t.pages().size(), 1);
        return;
    }
    QVERIFY(!read);
    QVERIFY2(reader.errorString().contains(says), qPrintable(reader.errorString()));
    // The error names the parent the way the child wrote it, without the temporary folder's path.
    QVERIFY(!reader.errorString().contains(dir.path())); // the parent as the file names it, not our folder
}

// Builds the property stream that version-4 files use for variables, encodes it to hex and decodes
// it back, then feeds it to the reader inside a PropData attribute.
void TestFr3::propDataStreamRoundTrip() {
    // Version-4 variables: a list of lists, each holding one attribute string in the ANSI code page.
    QStringEncoder gbk("GBK");
    PropValue category;
    category.tag = PropValue::List;
    PropValue s1;
    s1.tag = PropValue::LString;
    s1.bytes = QByteArray(gbk.encode(QStringLiteral(" Name=\" 公司信息变量\"")));
    category.items = {s1};
    PropValue variable = category;
    // Copies the category's shape and swaps in the variable's attribute text, which holds an
    // entity the reader must later expand.
    variable.items[0].bytes =
        QByteArray(gbk.encode(QStringLiteral(" Name=\"{公司名称}\" Value=\"&#39;x&#39;\"")));
    PropValue vars;
    vars.tag = PropValue::List;
    vars.items = {category, variable};
    PropValue left;
    left.tag = PropValue::Int16;
    // A negative 16-bit value tests that the sign survives the round trip.
    left.integer = -300;
    const QList<PropDataStream::Entry> entries = {{"Left", left}, {"Variables", vars}};
    const QString hex = PropDataStream::encodeHex(entries);
    QList<PropDataStream::Entry> decoded;
    QVERIFY(PropDataStream::decodeHex(hex, &decoded));
    QVERIFY(decoded == entries);
    // Removing the last four hex digits drops two bytes, and the shortened stream must be refused.
    QVERIFY(!PropDataStream::decodeHex(hex.left(hex.size() - 4), &decoded));

    Fr3Reader reader;
    ReportTemplate t;
    QVERIFY(reader.readData(Header + "<TfrxReport PropData=\"" + hex.toLatin1() +
                                "\"><TfrxReportPage Name=\"P\"/></TfrxReport>",
                            &t));
    QCOMPARE(t.variables().size(), 2);
    QCOMPARE(t.variables().at(0).name(), QStringLiteral(" 公司信息变量"));
    QCOMPARE(t.variable(QStringLiteral("{公司名称}"))->value(QStringLiteral("Value")), QStringLiteral("'x'"));
}

// Describes a known sample along with one warning and checks single lines of the outline text.
void TestFr3::outlineTellsWhatWasRead() {
    Fr3Reader reader;
    ReportTemplate t;
    QVERIFY(reader.readFile(QStringLiteral(SAMPLES_DIR "/liuying1129_yklis-release_report_Cur.fr3"), &t));
    const QStringList lines = TemplateOutline::describe(t, {QStringLiteral("a warning")}).split('\n');
    QVERIFY(lines.contains(QStringLiteral("Page Page1: 210 x 148 mm, margins 10/10/10/10 mm")));
    QVERIFY(lines.contains(QStringLiteral("  TfrxMasterData MasterData1, 4.5 mm high, over ADO_print")));
    // Bands in designer order: the page header before the data band before the page footer.
    const auto indexOf = [&](const QString& start) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines.at(i).startsWith(start))
                return i;
        return -1;
    };
    QVERIFY(indexOf("  TfrxPageHeader") < indexOf("  TfrxMasterData"));
    QVERIFY(indexOf("  TfrxMasterData") < indexOf("  TfrxPageFooter"));
    QVERIFY(lines.contains(
        QStringLiteral("    TfrxMemoView Memo3 at 2.0,0.0 mm, 186.0 x 7.0 mm: [SCSYDW]检验报告单")));
    // In the outline a category shows in brackets without its leading space, and its variables are
    // indented below it.
    QVERIFY(lines.contains(QStringLiteral("  [alarm symbol]")));
    QVERIFY(lines.contains(QStringLiteral("    SymbolHigh = ↑")));
    // The count is the number of warnings passed to describe().
    QVERIFY(lines.contains(QStringLiteral("Warnings: 1")));
}

// Runs the tests with a core application only, with no GUI.
QTEST_GUILESS_MAIN(TestFr3)
#include "tst_engine_fr3.moc"
