// Page backgrounds, bar codes and charts: what the layout stores for them and what the painter puts on paper.
// Bar codes are read back from the rendered page with zbarimg where it can read the symbology, and compared
// module by module with libzint's own raster where it cannot.

#include "TemplateText.h"
#include "reports/engine/BarcodeEncoder.h"
#include "reports/engine/ChartStream.h"
#include "reports/engine/MemoryDataset.h"
#include "reports/engine/ReportEngine.h"
#include "reports/engine/ReportExporter.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <zint.h>

#include <memory>

using namespace reports::engine;
using namespace templatetext;

namespace {

// At 254 dpi a pixel is 0.1 mm. at(), inkBox() and transitions() depend on this when they multiply
// or divide by 10, so rendering at another resolution would throw every millimetre check here off
// by the same factor.
constexpr double Dpi = 254; // ten pixels per millimetre

// A pixel counts as ink when its grey level is below the midpoint, so anti-aliased edges lighter
// than mid-grey count as paper.
bool isDark(QRgb c) {
    return qGray(c) < 128;
}

// Converts paper millimetres to pixel coordinates of a page rendered at Dpi, truncating toward
// zero: (11, 11) mm becomes pixel (110, 110), and 11.05 mm still lands on pixel 110.
QPoint at(double xMm, double yMm) {
    return QPoint(int(xMm * 10), int(yMm * 10));
}

// Returns, in millimetres, the smallest rectangle holding every dark pixel inside an area given in
// millimetres, or an empty QRectF when the area has no ink. The scan is clamped to the image and
// stops before the area's last pixel row and column. For the whole A4 page, QRectF(0, 0, 210, 297)
// scans x below 2100 and y below 2970.
QRectF inkBox(const QImage& image, const QRectF& mm) {
    // The edges start inverted so that the first dark pixel sets all four of them; right staying
    // at -1 means nothing was found.
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    const QRect px(at(mm.left(), mm.top()), at(mm.right(), mm.bottom()));
    for (int y = std::max(0, px.top()); y < std::min(image.height(), px.bottom()); ++y)
        for (int x = std::max(0, px.left()); x < std::min(image.width(), px.right()); ++x)
            if (isDark(image.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    // One is added because both edges are inclusive pixel indices: ink in columns 300 to 309 is
    // ten pixels, so the result starts at 30.0 mm and is 1.0 mm wide.
    return QRectF(left / 10.0, top / 10.0, (right - left + 1) / 10.0, (bottom - top + 1) / 10.0);
}

// Pixels that are neither white nor grey: the colours of a chart's series.
int colouredPixels(const QImage& image, const QRectF& mm) {
    // Saturation above 80 and brightness above 40, both on Qt's 0 to 255 scale, leave out white,
    // black and greys, so only colours like a series' fill are counted. The same clamping to the
    // image as in inkBox applies.
    int count = 0;
    const QRect px(at(mm.left(), mm.top()), at(mm.right(), mm.bottom()));
    for (int y = std::max(0, px.top()); y < std::min(image.height(), px.bottom()); ++y)
        for (int x = std::max(0, px.left()); x < std::min(image.width(), px.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.hsvSaturation() > 80 && c.value() > 40)
                ++count;
        }
    return count;
}

// Any pixel with a grey level below 245 counts, faint anti-aliased edges included, so a result of
// zero means the area is blank paper.
int nonWhitePixels(const QImage& image, const QRectF& mm) {
    int count = 0;
    const QRect px(at(mm.left(), mm.top()), at(mm.right(), mm.bottom()));
    for (int y = std::max(0, px.top()); y < std::min(image.height(), px.bottom()); ++y)
        for (int x = std::max(0, px.left()); x < std::min(image.width(), px.right()); ++x)
            count += qGray(image.pixel(x, y)) < 245 ? 1 : 0;
    return count;
}

// Changes between dark and light along a line of the page, from one point to another (mm).
int transitions(const QImage& image, QPointF from, QPointF to) {
    // The line is sampled every 0.1 mm, one sample per pixel: a 10 mm line gives 100 steps and 101
    // samples, and each change between neighbouring samples counts once.
    const int steps = int(QLineF(from, to).length() * 10);
    int count = 0;
    bool last = false;
    for (int i = 0; i <= steps; ++i) {
        // std::max(1, steps) keeps a line of zero length from dividing by zero; such a line
        // samples its start point only.
        const QPointF p = from + (to - from) * (double(i) / std::max(1, steps));
        const bool dark = isDark(image.pixel(at(p.x(), p.y())));
        // The first sample only sets last, since there is nothing before it to change from.
        count += i > 0 && dark != last ? 1 : 0;
        last = dark;
    }
    return count;
}

// Writes one self-closing bar code object tag, with position and size given in millimetres and
// passed through px(). attrs goes into the tag as it is, so callers escape any values they put in
// it.
QString barcode(const QString& name, double left, double top, double width, double height,
                const QString& attrs, const QString& cls = QStringLiteral("TfrxBarCodeView")) {
    return QStringLiteral("<%1 Name=\"%2\" Left=\"%3\" Top=\"%4\" Width=\"%5\" Height=\"%6\" %7/>")
        .arg(cls, name, px(left), px(top), px(width), px(height), attrs);
}

// Gathers the items of one kind from every prepared page, in page order and, within a page, in the
// page's own item order.
QList<DrawItem> itemsOf(const ReportEngine& engine, DrawItem::Kind kind) {
    QList<DrawItem> out;
    for (const PreparedPage& page : engine.pages())
        for (const DrawItem& d : page.items)
            if (d.kind == kind)
                out.append(d);
    return out;
}

// Counts the warnings that contain the name anywhere, so a short name also matches longer ones:
// "Code" matches a warning about "BadCode".
int warningsNaming(const ReportEngine& engine, const QString& name) {
    int n = 0;
    for (const QString& w : engine.warnings())
        n += w.contains(name) ? 1 : 0;
    return n;
}

// Encodes the image as a PNG file in memory; the buffer writes straight into bytes, which are
// returned once the image is saved.
QByteArray pngFile(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture property as the designer writes it for PNG classes: the class name, then the file.
QString pictureHex(const QByteArray& file) {
    // The payload starts with a short string made by hand: a length byte of 9, then the nine
    // letters of "TPngImage". The PNG file follows it.
    const QByteArray payload = QByteArray(1, char(9)) + QByteArray("TPngImage") + file;
    // The literal is split because "\x04Data" would be read as one hex escape that swallows "Da".
    // The explicit length 6 covers the length byte, the four letters of "Data" and the 0x0A byte
    // that precedes the binary value.
    QByteArray stream("\x04"
                      "Data\x0A",
                      6);
    char len[4];
    // The payload's length follows as four little-endian bytes, so a 100-byte payload is written
    // 64 00 00 00.
    qToLittleEndian(quint32(payload.size()), len);
    stream.append(len, 4);
    stream.append(payload);
    // The whole property becomes upper-case hex text, which the tests put into the
    // BackPicture.PropData attribute.
    return QString::fromLatin1(stream.toHex().toUpper());
}

// --- a chart's binary stream, written the way Delphi writes forms

QByteArray shortString(const QByteArray& s) {
    // One length byte, then the bytes themselves. The length is a single char, so only names up to
    // 255 bytes fit; every name used here is far shorter.
    return QByteArray(1, char(s.size())) + s;
}

QByteArray stringValue(const QByteArray& s) {
    // Tag byte 6 before a short string makes a string value. damagedChartStreams_data finds the
    // chart title through exactly these bytes, 06 07 "Letters".
    return QByteArray(1, char(6)) + shortString(s);
}

// Tag byte 4 is followed by the value in four little-endian bytes: 0x0000C0 becomes 04 C0 00 00
// 00.
QByteArray int32Value(qint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(1, char(4)) + QByteArray(b, 4);
}

// One series as the chart stream lists it. cls is written as the series' class, title as its Title
// property, and color only when it is zero or more.
struct ChartSeriesEntry {
    QByteArray cls;
    QByteArray title;
    qint32 color = -1; // a TColor; -1: not written
};

// The stream is the TPF0 signature, then the chart's class and name, then its properties as name
// and value pairs, then a zero byte. Each series follows as a child with its own class, name and
// properties and two zero bytes, and one final zero closes the list of children. Series are named
// Series1, Series2 and so on by their position.
QByteArray chartStream(const QList<ChartSeriesEntry>& series, const QByteArray& title = "Letters") {
    QByteArray s("TPF0");
    s += shortString("TChart") + shortString("Chart");
    // Title.Text.Strings holds a list: tag byte 1 opens it, the title follows as a string value,
    // and a zero byte closes it.
    s += shortString("Title.Text.Strings") + QByteArray(1, char(1)) + stringValue(title) +
         QByteArray(1, char(0));
    s += shortString("Legend.Visible") + QByteArray(1, char(9));
    // Frame.Style is written as its tag byte, then the member fsBold as a short string, then a
    // zero byte, which is an empty name that ends the value.
    s +=
        shortString("Frame.Style") + QByteArray(1, char(11)) + shortString("fsBold") + QByteArray(1, char(0));
    s += QByteArray(1, char(0)); // end of the chart's properties
    int i = 0;
    for (const ChartSeriesEntry& entry : series) {
        s += shortString(entry.cls) + shortString("Series" + QByteArray::number(++i));
        s += shortString("Marks.Visible") + QByteArray(1, char(8));
        s += shortString("Title") + stringValue(entry.title);
        // With a negative color the stream has no SeriesColor property at all, as in most charts
        // of these tests; only chartKinds writes one.
        if (entry.color >= 0)
            s += shortString("SeriesColor") + int32Value(entry.color);
        s += shortString("XValues.Order") + QByteArray(1, char(7)) + shortString("loAscending");
        s += QByteArray(1, char(0)) + QByteArray(1, char(0)); // no more properties, no children
    }
    s += QByteArray(1, char(0)); // no more children
    return s;
}

// Every chart is placed 10 mm from the left and is 120 mm wide; only top and height vary. The
// stream goes into the Chart attribute as upper-case hex, and seriesItems goes inside the object
// as its children, one item per series in the tests here.
QString chartObject(const QString& name, const QByteArray& stream, const QString& seriesItems,
                    double top = 20, double height = 60) {
    return QStringLiteral("<TfrxChartView Name=\"%1\" Left=\"%2\" Top=\"%3\" Width=\"%4\" Height=\"%5\" "
                          "Chart=\"%6\">%7</TfrxChartView>")
        .arg(name, px(10), px(top), px(120), px(height), QString::fromLatin1(stream.toHex().toUpper()),
             seriesItems);
}

// DataSet and DataSetName both get the same alias. x and y pass through esc, so callers write them
// with plain angle brackets and quotes.
QString seriesItem(const QString& alias, const QString& x, const QString& y) {
    return QStringLiteral(
               "<TfrxSeriesItem DataType=\"dtDBData\" DataSet=\"%1\" DataSetName=\"%1\" XSource=\"%2\" "
               "YSource=\"%3\"/>")
        .arg(alias, esc(x), esc(y));
}

// An empty result means zbarimg is not on the search path, and the scanning tests then skip rather
// than fail.
QString zbarImg() {
    return QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
}

// The class of the linear bar code object, the same as barcode()'s default. barcodesScanBack uses
// it to pick the rows whose bars can be counted.
QString oneDClass() {
    return QStringLiteral("TfrxBarCodeView");
}

// Saves the image as a PNG in a temporary directory that is removed on return, runs zbarimg on it
// and returns one entry per decoded symbol. failure is written only when something goes wrong, so
// the caller starts with it empty.
QStringList scan(const QImage& image, QString* failure) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("page.png"));
    if (!image.save(file)) {
        *failure = QStringLiteral("cannot write the page");
        return {};
    }
    QProcess p;
    // --raw prints each symbol's data alone, without its type prefix, and -q drops the statistics,
    // so standard output holds just the decoded values, one per line.
    p.start(zbarImg(), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    // If zbarimg cannot be started, waitForFinished also returns false, so that case is reported
    // the same way as a run that takes longer than 60 seconds.
    if (!p.waitForFinished(60000)) {
        *failure = QStringLiteral("zbarimg did not finish");
        return {};
    }
    // Skipping empty parts drops the trailing newline. A page on which nothing decodes gives an
    // empty list, which the callers' comparisons reject.
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// QtTest runs each private slot as a test. A slot whose name ends in _data fills the table of rows
// for the slot of the same name without that ending, which then runs once per row and reads the
// row with QFETCH.
class TestDrawing : public QObject {
    Q_OBJECT
private slots:
    void backgroundUnderEveryPage();
    void backgroundThatCannotBeRead();
    void barcodesScanBack_data();
    void barcodesScanBack();
    void matrixCodesMatchLibzint_data();
    void matrixCodesMatchLibzint();
    void barcodeValueSources_data();
    void barcodeValueSources();
    void refusedValuesWarnOnce_data();
    void refusedValuesWarnOnce();
    void zoomSetsModuleWidth_data();
    void zoomSetsModuleWidth();
    void humanReadableText();
    void hostileBarcodeAttributes_data();
    void hostileBarcodeAttributes();
    void tubeLabelsSample();
    void chartKinds_data();
    void chartKinds();
    void chartInsideItsOwnDataBand();
    void chartsInALongListStop();
    void pdfKeepsVectors();
    void chartFixedData();
    void damagedChartStreams_data();
    void damagedChartStreams();
};

// Checks that a background picture becomes a full-page item drawn before everything else on each
// page. The 8 × 8 red image must be stretched to cover the whole sheet, whatever its own
// proportions.
void TestDrawing::backgroundUnderEveryPage() {
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(QColor(220, 0, 0));
    // Three rows of a band 120 mm high: three pages, each with the background first.
    MemoryDataset ds({"N"}, {{"1"}, {"2"}, {"3"}});
    ReportEngine engine;
    // The memo's Color of 16777215 is 0xFFFFFF, white, so its box must hide the red background
    // under it.
    QVERIFY(engine.loadFromData(
        report(band("TfrxMasterData", "MD", 0, 150, "DataSet=\"ds\" DataSetName=\"ds\"",
                    memo("M", 0, 0, 50, 10, "[ds.\"N\"]", "Color=\"16777215\"")),
               QStringLiteral("BackPicture.PropData=\"%1\"").arg(pictureHex(pngFile(red))))));
    engine.setDataset(QStringLiteral("ds"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QCOMPARE(engine.pageCount(), 3);
    for (const PreparedPage& page : engine.pages()) {
        // At least the background and the memo.
        QVERIFY(page.items.size() >= 2);
        const DrawItem& back = page.items.first();
        QCOMPARE(back.kind, DrawItem::Kind::Picture);
        // 210 × 297 mm from the sheet's corner is the whole A4 paper, larger than the area where
        // objects are placed.
        QCOMPARE(back.rect, QRectF(0, 0, 210, 297));
        QVERIFY(!back.keepAspectRatio);
        // Rendered at Dpi, pixel (2, 2) lies 0.2 mm from the top-left corner of the paper, and the
        // second point lies 0.3 mm from the bottom-right corner.
        const QImage image = ReportExporter::renderPage(page, Dpi);
        // Stretched to the corners of the paper, and under the memo's white box.
        for (const QPoint& p : {QPoint(2, 2), QPoint(image.width() - 3, image.height() - 3)})
            QCOMPARE(QColor(image.pixel(p)).red(), 220);
        // at(11, 11) is 1 mm inside the memo, whose box starts 10 mm from the paper's edges.
        const QColor underMemo = image.pixel(at(11, 11));
        QCOMPARE(underMemo, QColor(Qt::white));
    }
    QVERIFY(engine.warnings().isEmpty());
}

void TestDrawing::backgroundThatCannotBeRead() {
    // The property itself is well formed; only the file inside it fails to decode as a picture.
    const QString broken = pictureHex(QByteArray("not a picture at all"));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(
        report(memo("M", 0, 0, 50, 10, "x"), QStringLiteral("BackPicture.PropData=\"%1\"").arg(broken))));
    // An unreadable background does not stop the report. It gives exactly one warning and no
    // background item, so the memo's text becomes the page's first item.
    QVERIFY(engine.prepare());
    QCOMPARE(engine.warnings().size(), 1);
    QVERIFY(engine.warnings().first().contains(QStringLiteral("背景")));
    QCOMPARE(engine.pages().first().items.first().kind, DrawItem::Kind::Text);
}

// Each row gives the object class, BarType, value, turn and the text zbarimg must read back. A
// value that lacks its check digit gets one: for EAN-8, 1234567 weighs 1·3+2+3·3+4+5·3+6+7·3 = 60,
// so 0 is appended. For EAN-13, 690123456789 sums to 128, so 2 is appended. The UPC-A row is read
// back as 13 digits, with a leading 0 before the 12-digit code.
void TestDrawing::barcodesScanBack_data() {
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("barType");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QString>("decoded");
    const QString oneD = QStringLiteral("TfrxBarCodeView");
    const QString twoD = QStringLiteral("TfrxBarcode2DView");
    QTest::newRow("Code 39") << oneD << "bcCode39"
                             << "JS-2026/15" << 0 << "JS-2026/15";
    QTest::newRow("Code 39 extended") << oneD << "bcCode39Extended"
                                      << "AB-12" << 0 << "AB-12";
    QTest::newRow("Code 128") << oneD << "bcCode128"
                              << "Letter-2026/015" << 0 << "Letter-2026/015";
    QTest::newRow("Code 128 A") << oneD << "bcCode128A"
                                << "ABC-123" << 0 << "ABC-123";
    QTest::newRow("Code 128 B") << oneD << "bcCode128B"
                                << "abc123" << 0 << "abc123";
    QTest::newRow("Code 128 C") << oneD << "bcCode128C"
                                << "20261215" << 0 << "20261215";
    QTest::newRow("EAN-8 without check digit") << oneD << "bcCodeEAN8"
                                               << "1234567" << 0 << "12345670";
    QTest::newRow("EAN-8 with check digit") << oneD << "bcCodeEAN8"
                                            << "96385074" << 0 << "96385074";
    QTest::newRow("EAN-13") << oneD << "bcCodeEAN13"
                            << "690123456789" << 0 << "6901234567892";
    QTest::newRow("UPC-A") << oneD << "bcCodeUPC_A"
                           << "03600029145" << 0 << "0036000291452";
    QTest::newRow("interleaved 2 of 5") << oneD << "bcCode_2_5_interleaved"
                                        << "1234567890" << 0 << "1234567890";
    QTest::newRow("QR in the 1D object") << oneD << "bcCodeQR"
                                         << "介绍信 第15号" << 0 << "介绍信 第15号";
    QTest::newRow("QR") << twoD << "bcCodeQR"
                        << "https://example.com/l?id=15" << 0 << "https://example.com/l?id=15";
    QTest::newRow("Code 128 turned 90") << oneD << "bcCode128"
                                        << "TURN-90" << 90 << "TURN-90";
    QTest::newRow("Code 128 turned 180") << oneD << "bcCode128"
                                         << "TURN-180" << 180 << "TURN-180";
    QTest::newRow("EAN-13 turned 270") << oneD << "bcCodeEAN13"
                                       << "6901234567892" << 270 << "6901234567892";
    QTest::newRow("QR turned 90") << twoD << "bcCodeQR"
                                  << "Q-90" << 90 << "Q-90";
}

void TestDrawing::barcodesScanBack() {
    QFETCH(QString, cls);
    QFETCH(QString, barType);
    QFETCH(QString, value);
    QFETCH(int, rotation);
    QFETCH(QString, decoded);
    if (zbarImg().isEmpty())
        QSKIP("zbarimg (zbar-tools) is not installed");
    // across is true for 90 and 270. Their boxes are tall, so a linear code turned a quarter still
    // has room for its length.
    const bool across = rotation % 180 != 0;
    const double w = across ? 30 : 90, h = across ? 90 : 30;
    ReportEngine engine;
    // Expression holds the value as a quoted literal, so it is printed exactly as written.
    QVERIFY(engine.loadFromData(
        report(barcode("Code", 20, 20, w, h,
                       QStringLiteral("BarType=\"%1\" Rotation=\"%2\" Zoom=\"2\" Expression=\"%3\"")
                           .arg(barType)
                           .arg(rotation)
                           .arg(esc(QLatin1Char('\'') + value + QLatin1Char('\''))),
                       cls))));
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QVERIFY2(engine.warnings().isEmpty(), qPrintable(engine.warnings().join('\n')));
    const QList<DrawItem> codes = itemsOf(engine, DrawItem::Kind::BarCode);
    QCOMPARE(codes.size(), 1);
    // The stored rotation must be the row's angle, unchanged.
    QCOMPARE(codes.first().rotation, rotation);
    // Through the file the clerk would get: a PNG at 300 dpi.
    QTemporaryDir dir;
    QStringList written;
    QString error;
    // written receives the exported files; a one-page report gives the single file read back
    // through written.first().
    QVERIFY2(engine.exportPng(dir.filePath(QStringLiteral("code.png")), 300, &written, &error),
             qPrintable(error));
    QString failure;
    const QStringList found = scan(QImage(written.first()), &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Exactly one symbol, with exactly the expected text. A second symbol or any extra characters
    // fail the test.
    QCOMPARE(found, QStringList{decoded});
    // Nothing outside the object's box.
    const QImage page = ReportExporter::renderPage(engine.pages().first(), Dpi);
    const QRectF ink = inkBox(page, QRectF(0, 0, 210, 297));
    // The bars cross the box's long side: a 1D code turned a quarter has its bars lying down.
    if (cls == oneDClass() && barType != QLatin1String("bcCodeQR")) {
        // Lines through the middle of the box, clear of the digits along one edge.
        const QPointF c(30 + w / 2 + 0.05, 30 + h / 2 + 0.05);
        // For an upright code, the horizontal line runs the full width less 0.2 mm at each end,
        // and the vertical line spans the middle 40% of the height, clear of the digits. A code
        // turned a quarter swaps the two.
        const int along = transitions(page, QPointF(30 + (across ? 0.3 * w : 0.2), c.y()),
                                      QPointF(30 + (across ? 0.7 * w : w - 0.2), c.y()));
        const int down = transitions(page, QPointF(c.x(), 30 + (across ? 0.2 : 0.3 * h)),
                                     QPointF(c.x(), 30 + (across ? h - 0.2 : 0.7 * h)));
        // Across its bars, a linear code gives well over 15 changes between light and dark; along
        // a single bar it gives fewer than 3. An upright code must show the first pattern
        // horizontally, and a turned one vertically.
        QVERIFY2(across ? down > 15 && along < 3 : along > 15 && down < 3,
                 qPrintable(QStringLiteral("%1 along, %2 down").arg(along).arg(down)));
    }
    // 0.2 mm of slack on each side allows for anti-aliasing at the box edges.
    QVERIFY2(QRectF(30, 30, w, h).adjusted(-0.2, -0.2, 0.2, 0.2).contains(ink),
             qPrintable(QStringLiteral("ink at %1,%2 %3x%4")
                            .arg(ink.x())
                            .arg(ink.y())
                            .arg(ink.width())
                            .arg(ink.height())));
}

// Each row pairs a BarType with the libzint symbology whose raster the drawing must match.
void TestDrawing::matrixCodesMatchLibzint_data() {
    QTest::addColumn<QString>("barType");
    QTest::addColumn<int>("symbology");
    QTest::addColumn<QString>("value");
    QTest::newRow("Data Matrix") << "bcCodeDataMatrix" << int(BARCODE_DATAMATRIX) << "JS-2026-015 介绍信";
    QTest::newRow("PDF417") << "bcCodePDF417" << int(BARCODE_PDF417) << "Letter 2026/015, Nanjing";
    QTest::newRow("QR") << "bcCodeQR" << int(BARCODE_QRCODE) << "0123456789ABCDEF";
}

// zbar 0.23 reads neither Data Matrix nor PDF417; these are checked module by module against libzint's raster
// output, a path of libzint that the engine does not use.
void TestDrawing::matrixCodesMatchLibzint() {
    QFETCH(QString, barType);
    QFETCH(int, symbology);
    QFETCH(QString, value);
    ReportEngine engine;
    // Text rather than Expression carries the value, so it is taken as written. The box is square,
    // while the symbols are not all square.
    QVERIFY(engine.loadFromData(report(
        barcode("M", 20, 20, 80, 80, QStringLiteral("BarType=\"%1\" Text=\"%2\"").arg(barType, esc(value)),
                QStringLiteral("TfrxBarcode2DView")))));
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QVERIFY2(engine.warnings().isEmpty(), qPrintable(engine.warnings().join('\n')));
    const QList<DrawItem> codes = itemsOf(engine, DrawItem::Kind::BarCode);
    QCOMPARE(codes.size(), 1);
    // The item must have its matrix flag set; all three symbologies here are two-dimensional.
    QVERIFY(codes.first().matrix);

    // The deleter frees the symbol on every exit, including the early return a failing QVERIFY
    // makes.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> z(ZBarcode_Create(), ZBarcode_Delete);
    z->symbology = symbology;
    // UNICODE_MODE makes libzint take the input as UTF-8 text, which the Chinese characters in the
    // Data Matrix row need.
    z->input_mode = UNICODE_MODE;
    // With no human-readable text, the bitmap holds only the symbol.
    z->show_hrt = 0;
    z->scale = 0.5f; // one raster pixel per module
    const QByteArray bytes = value.toUtf8();
    // Results below ZINT_ERROR are warnings and still produce a bitmap; the last argument, 0, asks
    // for no rotation.
    QVERIFY(ZBarcode_Encode_and_Buffer(z.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                                       int(bytes.size()), 0) < ZINT_ERROR);
    const int columns = z->bitmap_width, rows = z->bitmap_height;
    // A floor on the bitmap's size, so that a degenerate raster cannot pass the comparison with a
    // handful of modules.
    QVERIFY(columns >= 10 && rows >= 3);

    const QImage page = ReportExporter::renderPage(engine.pages().first(), Dpi);
    const QRectF ink = inkBox(page, QRectF(0, 0, 210, 297));
    // The symbol keeps its proportions inside the 80 mm box, from its top-left corner.
    QVERIFY(qAbs(ink.left() - 30) < 0.2 && qAbs(ink.top() - 30) < 0.2);
    // The ratio of width to height must match libzint's columns to rows within 0.05, so the symbol
    // is scaled evenly and not stretched to the square box. A 34 × 10 raster, for example, must
    // print about 3.4 times as wide as it is tall.
    QVERIFY(qAbs(ink.width() / ink.height() - double(columns) / rows) < 0.05);
    // The module size in millimetres is taken from the ink box, so the outermost modules on each
    // side must be dark for the grid to line up.
    const double mw = ink.width() / columns, mh = ink.height() / rows;
    int mismatches = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // The bitmap is stored row by row with three bytes per pixel. Only the red byte is
            // read, which is enough for a black and white raster.
            const unsigned char* rgb = z->bitmap + 3 * (r * columns + c);
            const bool dark = rgb[0] < 128;
            // Each module is sampled at its centre: with 2 mm modules, column 3 is read 7 mm right
            // of the ink's left edge.
            const QPoint p = at(ink.left() + (c + 0.5) * mw, ink.top() + (r + 0.5) * mh);
            mismatches += dark != isDark(page.pixel(p)) ? 1 : 0;
        }
    // A single module that differs fails the test.
    QCOMPARE(mismatches, 0);
}

// In attrs, &#60;, &#34; and &#62; are XML character references for <, " and >, so the first row's
// expression reads <ds."f"> once the tag is parsed. The rows fix which source wins: Expression
// over Text, DataField over Text, and Text alone has its bracketed parts evaluated, so [1+2] gives
// 3.
void TestDrawing::barcodeValueSources_data() {
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("value");
    QTest::newRow("expression with a field") << "Expression=\"&#60;ds.&#34;f&#34;&#62;\""
                                             << "A1B2";
    QTest::newRow("quoted literal") << "Expression=\"'123'\""
                                    << "123";
    QTest::newRow("expression over text") << "Expression=\"'X9'\" Text=\"ignored\""
                                          << "X9";
    QTest::newRow("data field") << "DataSetName=\"ds\" DataField=\"f\" Text=\"ignored\""
                                << "A1B2";
    QTest::newRow("text with brackets") << "Text=\"NO-[ds.&#34;f&#34;]-[1+2]\""
                                        << "NO-A1B2-3";
    QTest::newRow("plain text") << "Text=\"PLAIN\""
                                << "PLAIN";
}

void TestDrawing::barcodeValueSources() {
    QFETCH(QString, attrs);
    QFETCH(QString, value);
    // One record, whose field f holds A1B2, so every source that reads the field resolves to that
    // text.
    MemoryDataset ds({"f"}, {{"A1B2"}});
    ReportEngine engine;
    QVERIFY(
        engine.loadFromData(report(band("TfrxMasterData", "MD", 0, 30, "DataSet=\"ds\" DataSetName=\"ds\"",
                                        barcode("Code", 0, 0, 80, 20, "BarType=\"bcCode128\" " + attrs)))));
    engine.setDataset(QStringLiteral("ds"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    const QList<DrawItem> codes = itemsOf(engine, DrawItem::Kind::BarCode);
    QCOMPARE(codes.size(), 1);
    // The item's text must be the resolved value, not the raw attribute.
    QCOMPARE(codes.first().text, value);
    BarcodeEncoder::Symbol expected;
    QString error;
    // The stored bars must equal what BarcodeEncoder makes from the resolved value, so the drawing
    // follows the same text the item records.
    QVERIFY(BarcodeEncoder::encode(QStringLiteral("bcCode128"), value, &expected, &error));
    QCOMPARE(codes.first().bars, expected.bars);
}

// why is a fragment the warning must contain: a required digit count such as 12 for EAN-13 or 7
// for EAN-8, the symbology or type name, or a word of the message. The QR row mixes 2900 Latin
// letters with 200 Chinese characters, and the PDF417 row holds 2990 Chinese characters.
void TestDrawing::refusedValuesWarnOnce_data() {
    QTest::addColumn<QString>("barType");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("why");
    QTest::newRow("letters in EAN-13") << "bcCodeEAN13"
                                       << "69012345678A"
                                       << "数字";
    QTest::newRow("EAN-13 too short") << "bcCodeEAN13"
                                      << "1234"
                                      << "12";
    QTest::newRow("EAN-8 too long") << "bcCodeEAN8"
                                    << "123456789"
                                    << "7";
    QTest::newRow("EAN-13 wrong check digit") << "bcCodeEAN13"
                                              << "6901234567890"
                                              << "EAN-13";
    QTest::newRow("UPC-A wrong check digit") << "bcCodeUPC_A"
                                             << "036000291453"
                                             << "UPC-A";
    QTest::newRow("odd digits in set C") << "bcCode128C"
                                         << "12345"
                                         << "偶数";
    QTest::newRow("lower case in set A") << "bcCode128A"
                                         << "abc"
                                         << "大写";
    QTest::newRow("Chinese in set B") << "bcCode128B"
                                      << "编号1"
                                      << "ASCII";
    QTest::newRow("letters in 2 of 5") << "bcCode_2_5_interleaved"
                                       << "12AB"
                                       << "数字";
    QTest::newRow("Chinese in Code 39") << "bcCode39"
                                        << "介绍信"
                                        << "Code 39";
    QTest::newRow("QR too long") << "bcCodeQR"
                                 << QString(2900, QLatin1Char('x')) + QString(200, QChar(0x4E2D)) << "过长";
    QTest::newRow("PDF417 beyond its capacity") << "bcCodePDF417" << QString(2990, QChar(0x4E2D)) << "PDF417";
    QTest::newRow("unknown type") << "bcCodeMSI"
                                  << "123"
                                  << "bcCodeMSI";
    QTest::newRow("empty value") << "bcCode128"
                                 << ""
                                 << "没有";
}

void TestDrawing::refusedValuesWarnOnce() {
    QFETCH(QString, barType);
    QFETCH(QString, value);
    QFETCH(QString, why);
    // The same bad value on every record of a list is one warning, and no record prints part of a code.
    MemoryDataset ds({"v"}, {{value}, {value}, {value}});
    ReportEngine engine;
    // The code reads its value through DataSetName and DataField, so each of the three records
    // hands it the same refused value.
    QVERIFY(engine.loadFromData(report(
        band("TfrxMasterData", "MD", 0, 30, "DataSet=\"ds\" DataSetName=\"ds\"",
             barcode("BadCode", 0, 0, 80, 20,
                     QStringLiteral("BarType=\"%1\" DataSetName=\"ds\" DataField=\"v\"").arg(barType)) +
                 memo("Row", 100, 0, 40, 10, "[ds.\"v\"]")))));
    engine.setDataset(QStringLiteral("ds"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    // One warning for the object, although all three records refuse the value.
    QCOMPARE(warningsNaming(engine, QStringLiteral("BadCode")), 1);
    const QString warning = engine.warnings().filter(QStringLiteral("BadCode")).first();
    // The fragment is printed with the warning if it is missing.
    QVERIFY2(warning.contains(why), qPrintable(warning));
    // No bar code item on any page, not even part of one.
    QVERIFY(itemsOf(engine, DrawItem::Kind::BarCode).isEmpty());
    const QImage page = ReportExporter::renderPage(engine.pages().first(), Dpi);
    // The area from 10 to 91 mm across and 10 to 100 mm down covers the code's box on all three
    // records, each band being 30 mm high. The Row memo, at 110 mm on paper, stays outside it.
    QCOMPARE(inkBox(page, QRectF(10, 10, 81, 90)), QRectF());
}

// Zoom multiplies a module width of one pixel at 96 dpi. Rows with 0 expect the code to fill its
// 150 mm box instead: this covers a zoom too wide for the box and zooms that are zero, negative or
// too large to use.
void TestDrawing::zoomSetsModuleWidth_data() {
    QTest::addColumn<QString>("zoom");
    QTest::addColumn<double>("pixelsPerModule"); // at 96 dpi; 0: the code fills its 150 mm box
    QTest::newRow("zoom 1") << "1" << 1.0;
    QTest::newRow("zoom 2") << "2" << 2.0;
    QTest::newRow("zoom 1.5") << "1.5" << 1.5;
    QTest::newRow("wider than the box") << "10" << 0.0;
    QTest::newRow("no zoom at all") << "0" << 0.0;
    QTest::newRow("negative zoom") << "-3" << 0.0;
    QTest::newRow("absurd zoom") << "1e300" << 0.0;
}

void TestDrawing::zoomSetsModuleWidth() {
    QFETCH(QString, zoom);
    QFETCH(double, pixelsPerModule);
    BarcodeEncoder::Symbol symbol;
    QString error;
    QVERIFY(BarcodeEncoder::encode(QStringLiteral("bcCode128"), QStringLiteral("20261215"), &symbol, &error));
    // More than 60 modules keep the tolerance tight: at zoom 1 a single module is 25.4 / 96 ≈ 0.26
    // mm, already more than the 0.25 mm allowed.
    QVERIFY(symbol.modules > 60);
    // For example, 70 modules at zoom 2 would be 70 × 2 × 25.4 / 96 ≈ 37.04 mm wide.
    const double width = pixelsPerModule > 0 ? symbol.modules * pixelsPerModule * 25.4 / 96 : 150.0;
    ReportEngine engine;
    // ShowText="False" keeps the bars at the box's full 20 mm height, which the height check below
    // needs.
    QVERIFY(engine.loadFromData(report(
        barcode("Code", 0, 0, 150, 20,
                QStringLiteral("BarType=\"bcCode128\" ShowText=\"False\" Zoom=\"%1\" Text=\"20261215\"")
                    .arg(zoom)))));
    QVERIFY(engine.prepare());
    const QImage page = ReportExporter::renderPage(engine.pages().first(), Dpi);
    const QRectF ink = inkBox(page, QRectF(0, 0, 210, 297));
    QVERIFY2(qAbs(ink.width() - width) < 0.25,
             qPrintable(QStringLiteral("%1 for %2").arg(ink.width()).arg(width)));
    // The box is placed at 0 and appears at 10 mm on paper; whatever the zoom, the code starts at
    // the box's left edge.
    QVERIFY(qAbs(ink.left() - 10) < 0.15);
    QVERIFY(qAbs(ink.height() - 20) < 0.25);
}

void TestDrawing::humanReadableText() {
    // Renders the same EAN-13 object, with and without ShowText, each in its own engine, so the
    // two pages differ only in the line of digits.
    const auto render = [](const QString& showText, ReportEngine* engine) {
        engine->loadFromData(report(barcode(
            "Code", 0, 0, 60, 20,
            QStringLiteral("BarType=\"bcCodeEAN13\" %1 Zoom=\"2\" Text=\"690123456789\" ParentFont=\"False\" "
                           "Font.Name=\"Arial\" Font.Height=\"-16\"")
                .arg(showText))));
        engine->prepare();
        return ReportExporter::renderPage(engine->pages().first(), Dpi);
    };
    ReportEngine plain, shown;
    const QImage without = render(QStringLiteral("ShowText=\"False\""), &plain);
    const QImage with = render(QString(), &shown); // shown by default
    const DrawItem code = itemsOf(shown, DrawItem::Kind::BarCode).first();
    QCOMPARE(code.humanText, QStringLiteral("6901234567892")); // with the check digit libzint adds
    QVERIFY(itemsOf(plain, DrawItem::Kind::BarCode).first().humanText.isEmpty());
    // The first guard bar runs the box's height alone, and stops above a 12 pt line of text.
    const auto darkRun = [](const QImage& image, double xMm) {
        int run = 0;
        for (int y = at(0, 10).y(); y < at(0, 30).y(); ++y)
            run += isDark(image.pixel(at(xMm, 0).x(), y)) ? 1 : 0;
        return run / 10.0;
    };
    // 0.2 mm inside the left edge of the ink falls within the first guard bar.
    const double firstBar = inkBox(without, QRectF(0, 0, 210, 297)).left() + 0.2;
    // Without text, the guard bar runs the full 20 mm, within 0.3 mm.
    QVERIFY(qAbs(darkRun(without, firstBar) - 20) < 0.3);
    const double barsWithText = darkRun(with, firstBar);
    // With text, the bar must lose more than 4 mm to the digits but keep more than 10 mm.
    QVERIFY2(barsWithText < 20 - 4 && barsWithText > 10, qPrintable(QString::number(barsWithText)));
    // The digits sit under the bars, inside the box.
    QVERIFY(nonWhitePixels(with, QRectF(10, 10 + barsWithText + 0.3, 60, 20 - barsWithText - 0.3)) > 200);
    // Nothing may be drawn below the box, from 30.1 mm down.
    QCOMPARE(nonWhitePixels(without, QRectF(10, 30.1, 60, 10)), 0);
}

// Each row gives the rotation expected once it is normalised. -90 becomes 270, 3690 is ten full
// turns plus 90, and 100 also comes out as 90. An infinite angle (1e309 overflows a double) or NaN
// gives 0. The last row, 100000 sevens for Code 128, expects no item at all.
void TestDrawing::hostileBarcodeAttributes_data() {
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<int>("rotation"); // as stored; -1: nothing is drawn
    QTest::newRow("infinite rotation") << "Rotation=\"1e309\"" << 0;
    QTest::newRow("rotation not a number") << "Rotation=\"nan\"" << 0;
    QTest::newRow("negative quarter") << "Rotation=\"-90\"" << 270;
    QTest::newRow("many turns") << "Rotation=\"3690\"" << 90;
    QTest::newRow("odd angle") << "Rotation=\"100\"" << 90;
    QTest::newRow("zoom not a number") << "Zoom=\"nan\"" << 0;
    QTest::newRow("font of a house") << "ParentFont=\"False\" Font.Height=\"-100000\"" << 0;
    QTest::newRow("font of nothing") << "ParentFont=\"False\" Font.Height=\"0\"" << 0;
    QTest::newRow("control characters") << "Text=\"A&#1;B&#9;C\"" << 0;
    QTest::newRow("huge Code 128") << QStringLiteral("Text=\"%1\"").arg(QString(100000, QLatin1Char('7')))
                                   << -1;
}

void TestDrawing::hostileBarcodeAttributes() {
    QFETCH(QString, attrs);
    QFETCH(int, rotation);
    // Rows without their own Text get a short valid value, so the hostile attribute is the only
    // unusual one.
    if (!attrs.contains(QLatin1String("Text=")))
        attrs += QStringLiteral(" Text=\"12345\"");
    ReportEngine engine;
    QVERIFY(engine.loadFromData(report(barcode("Code", 10, 10, 60, 25, "BarType=\"bcCode128\" " + attrs))));
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    const QList<DrawItem> codes = itemsOf(engine, DrawItem::Kind::BarCode);
    QCOMPARE(codes.size(), rotation < 0 ? 0 : 1);
    // Warnings containing "Code" are counted: every row that still draws must give none, and the
    // refused row exactly one.
    QCOMPARE(warningsNaming(engine, QStringLiteral("Code")), rotation < 0 ? 1 : 0);
    if (rotation >= 0)
        QCOMPARE(codes.first().rotation, rotation);
    const QImage page = ReportExporter::renderPage(engine.pages().first(), Dpi);
    const QRectF ink = inkBox(page, QRectF(0, 0, 210, 297));
    // Whatever the turn, the code is drawn turned inside its own box.
    const QRectF box(20, 20, 60, 25);
    if (rotation < 0)
        QCOMPARE(ink, QRectF());
    else
        QVERIFY2(
            box.adjusted(-0.2, -0.2, 0.2, 0.2).contains(ink) && !ink.isEmpty(),
            qPrintable(
                QStringLiteral("%1,%2 %3x%4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
}

void TestDrawing::tubeLabelsSample() {
    ReportEngine engine;
    QVERIFY(engine.loadFromFile(QStringLiteral(SAMPLES_DIR "/liuying1129_SRC_LIS_TubeLabels.fr3")));
    // The label's host macros: the bar code asks for the tube's number, the memos for the patient.
    QStringList asked;
    // Records each host value the label asks for. Names containing the fragment the code checks
    // get a 13-digit tube number; all others get a fixed text.
    engine.setValueCallback([&](const QString& name, QString*) -> QVariant {
        asked.append(name);
        return name.contains(QStringLiteral("条码")) ? QVariant(QStringLiteral("2026121500015"))
                                                     : QVariant(QStringLiteral("张三"));
    });
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    const QList<DrawItem> codes = itemsOf(engine, DrawItem::Kind::BarCode);
    QCOMPARE(codes.size(), 1);
    // Only the object BarCode7 becomes a bar code item, and it must carry the number from the
    // callback without any warning.
    QCOMPARE(codes.first().objectName, QStringLiteral("BarCode7"));
    QCOMPARE(codes.first().text, QStringLiteral("2026121500015"));
    QCOMPARE(warningsNaming(engine, QStringLiteral("BarCode7")), 0);
    // The skip comes after the layout checks, so those checks still run where zbarimg is missing.
    if (zbarImg().isEmpty())
        QSKIP("zbarimg (zbar-tools) is not installed");
    QString failure;
    // The page is rendered directly at 300 dpi, without exporting it, before it is scanned.
    const QStringList found = scan(ReportExporter::renderPage(engine.pages().first(), 300), &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(found, QStringList{QStringLiteral("2026121500015")});
}

// Each row pairs a series class written in the stream with the DrawItem series type it must
// become.
void TestDrawing::chartKinds_data() {
    QTest::addColumn<QByteArray>("seriesClass");
    QTest::addColumn<int>("type");
    QTest::newRow("bar") << QByteArray("TBarSeries") << int(DrawItem::ChartSeries::Bar);
    QTest::newRow("horizontal bar") << QByteArray("THorizBarSeries")
                                    << int(DrawItem::ChartSeries::HorizontalBar);
    QTest::newRow("line") << QByteArray("TLineSeries") << int(DrawItem::ChartSeries::Line);
    QTest::newRow("area") << QByteArray("TAreaSeries") << int(DrawItem::ChartSeries::Area);
    QTest::newRow("pie") << QByteArray("TPieSeries") << int(DrawItem::ChartSeries::Pie);
}

void TestDrawing::chartKinds() {
    QFETCH(QByteArray, seriesClass);
    QFETCH(int, type);
    // Four records; the last has an amount of 0, to show that a zero is kept as a point.
    MemoryDataset ds({"name", "amount"}, {{"甲", 3}, {"乙", 5.5}, {"丙", 2}, {"丁", 0}});
    ReportEngine engine;
    // The chart fills the top 80 mm of the title band's 90 mm, so on paper its box is (20, 10,
    // 120, 80). Its colour 0x0000C0 is written as a TColor.
    QVERIFY(engine.loadFromData(
        report(band("TfrxReportTitle", "RT", 0, 90, "",
                    chartObject("Chart1", chartStream({{seriesClass, "介绍信", 0x0000C0}}),
                                seriesItem("ds", "<ds.\"name\">", "<ds.\"amount\">"), 0, 80)))));
    engine.setDataset(QStringLiteral("ds"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QVERIFY2(engine.warnings().isEmpty(), qPrintable(engine.warnings().join('\n')));
    const QList<DrawItem> charts = itemsOf(engine, DrawItem::Kind::Chart);
    QCOMPARE(charts.size(), 1);
    const DrawItem& chart = charts.first();
    // No title is given to chartStream, so this is its default, carried from the stream.
    QCOMPARE(chart.chartTitle, QStringLiteral("Letters"));
    QCOMPARE(chart.series.size(), 1);
    const DrawItem::ChartSeries& s = chart.series.first();
    QCOMPARE(int(s.type), type);
    QCOMPARE(s.title, QStringLiteral("介绍信"));
    QCOMPARE(s.color, QColor(0xC0, 0, 0)); // a TColor is blue-green-red
    const QList<QPair<QString, double>> expected = {{"甲", 3}, {"乙", 5.5}, {"丙", 2}, {"丁", 0}};
    // The points keep the records' order and labels, and the amount of zero stays as a point.
    QCOMPARE(s.points, expected);

    const QImage page = ReportExporter::renderPage(engine.pages().first(), Dpi);
    const QRectF box(20, 10, 120, 80);
    // chart.rect is given in millimetres on paper and must match the box within 0.001 mm.
    QVERIFY(qAbs(chart.rect.left() - box.left()) < 1e-3 && qAbs(chart.rect.top() - box.top()) < 1e-3);
    QVERIFY(qAbs(chart.rect.width() - box.width()) < 1e-3 && qAbs(chart.rect.height() - box.height()) < 1e-3);
    // The series is painted in its colour inside the box, and nothing of the chart spills out of it.
    const int coloured = colouredPixels(page, box);
    // At 10 pixels per millimetre, 2000 coloured pixels are 20 mm² of series colour.
    QVERIFY2(coloured > 2000, qPrintable(QString::number(coloured)));
    // More non-white than coloured pixels: something other than the series is drawn in grey or
    // black as well.
    QVERIFY(nonWhitePixels(page, box) > coloured);
    // The strips above, to the right of and below the box must stay blank, with 0.1 to 0.2 mm of
    // slack.
    QCOMPARE(nonWhitePixels(page, QRectF(0, 0, 210, 9.9)), 0);
    QCOMPARE(nonWhitePixels(page, QRectF(140.2, 0, 69, 297)), 0);
    QCOMPARE(nonWhitePixels(page, QRectF(0, 90.2, 210, 200)), 0);
}

void TestDrawing::chartInsideItsOwnDataBand() {
    // A chart over the dataset its band walks must leave the band on its record.
    MemoryDataset ds({"name", "amount"}, {{"甲", 3}, {"乙", 5}, {"丙", 2}});
    ReportEngine engine;
    QVERIFY(engine.loadFromData(
        report(band("TfrxMasterData", "MD", 0, 70, "DataSet=\"ds\" DataSetName=\"ds\"",
                    memo("Name", 0, 0, 30, 8, "[ds.\"name\"]") +
                        chartObject("Chart1", chartStream({{"TBarSeries", "n"}}),
                                    seriesItem("ds", "[ds.\"name\"]", "<ds.\"amount\"> * 2"), 10, 55)))));
    engine.setDataset(QStringLiteral("ds"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QStringList names;
    for (const DrawItem& d : itemsOf(engine, DrawItem::Kind::Text))
        names.append(d.text);
    // The memos must show each record once, in order, which holds only if drawing a chart leaves
    // the band on its current record.
    QCOMPARE(names, QStringList({"甲", "乙", "丙"}));
    const QList<DrawItem> charts = itemsOf(engine, DrawItem::Kind::Chart);
    // One chart per record, each over all three records.
    QCOMPARE(charts.size(), 3);
    const QList<QPair<QString, double>> expected = {{"甲", 6}, {"乙", 10}, {"丙", 4}};
    for (const DrawItem& c : charts)
        QCOMPARE(c.series.first().points, expected);
}

// The rows cover: text that is not hex, an empty attribute, bytes without the TPF0 signature, a
// good stream cut 9 bytes short, a string whose length runs past the end, components nested 5000
// deep, an unknown value tag, a series kind that is not drawn, a series without a source item,
// fixed data with a non-number, and a dataset that does not exist.
void TestDrawing::damagedChartStreams_data() {
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("seriesItems");
    QTest::addColumn<QString>("why");
    const QString item = seriesItem("ds", "<ds.\"name\">", "<ds.\"amount\">");
    const QByteArray good = chartStream({{"TBarSeries", "a"}});
    QTest::newRow("not hex") << "TPF0-zz" << item << "十六进制";
    QTest::newRow("no stream") << "" << item << "没有图表数据";
    QTest::newRow("no signature") << QString::fromLatin1(QByteArray("hello world").toHex()) << item
                                  << "没有图表数据";
    QTest::newRow("cut short") << QString::fromLatin1(good.left(good.size() - 9).toHex()) << item << "截断";
    QByteArray huge = good;
    // The title's string value, 06 07 "Letters", is replaced by tag 0x0C and FF FF FF 7F, a
    // little-endian length of 2147483647, far past the stream's end.
    huge.replace(QByteArray("\x06\x07Letters"), QByteArray("\x0C\xFF\xFF\xFF\x7F", 5));
    QTest::newRow("length beyond the stream") << QString::fromLatin1(huge.toHex()) << item << "截断";
    QByteArray deep("TPF0");
    // Each panel ends its properties with a zero byte but never ends its children, so each panel
    // is a child of the one before, 5000 levels deep.
    for (int i = 0; i < 5000; ++i)
        deep += shortString("TPanel") + shortString("P") + QByteArray(1, char(0));
    QTest::newRow("nested ever deeper") << QString::fromLatin1(deep.toHex()) << item << "图表数据";
    QByteArray unknownTag = good;
    // The only 0x09 byte in this stream is the value after Legend.Visible, so this swaps exactly
    // that tag for one the reader does not know.
    unknownTag.replace(QByteArray("\x09", 1), QByteArray("\x7E", 1));
    QTest::newRow("unknown value tag") << QString::fromLatin1(unknownTag.toHex()) << item << "损坏";
    QTest::newRow("kind not drawn") << QString::fromLatin1(chartStream({{"TBubbleSeries", "a"}}).toHex())
                                    << item << "TBubbleSeries";
    QTest::newRow("series without source") << QString::fromLatin1(good.toHex()) << ""
                                           << "数据来源";
    QTest::newRow("fixed data with a word")
        << QString::fromLatin1(good.toHex())
        << "<TfrxSeriesItem DataType=\"dtFixedData\" XSource=\"a;b\" YSource=\"1;x\"/>"
        << "不是数字";
    QTest::newRow("unknown dataset") << QString::fromLatin1(good.toHex())
                                     << seriesItem("nope", "<nope.\"a\">", "<nope.\"b\">") << "nope";
}

void TestDrawing::chartsInALongListStop() {
    // Every record of 800 draws a chart over all 800: more points than a run draws.
    MemoryDataset ds({"n"});
    // The records hold n = 0 to 799.
    for (int i = 0; i < 800; ++i)
        ds.addRow({i});
    ReportEngine engine;
    QVERIFY(
        engine.loadFromData(report(band("TfrxMasterData", "MD", 0, 12, "DataSet=\"ds\" DataSetName=\"ds\"",
                                        chartObject("Many", chartStream({{"TLineSeries", "n"}}),
                                                    seriesItem("ds", "", "<ds.\"n\">"), 0, 10)))));
    engine.setDataset(QStringLiteral("ds"), &ds);
    QElapsedTimer timer;
    timer.start();
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    // The whole layout must finish within 60 seconds.
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
    // One warning mentions the 500000-point limit, however many charts are left out.
    QCOMPARE(engine.warnings().filter(QStringLiteral("500000")).size(), 1);
    const QList<DrawItem> charts = itemsOf(engine, DrawItem::Kind::Chart);
    // A band that moves to the next page is laid out again, so a few charts are counted twice.
    QVERIFY2(charts.size() > 500000 / 800 - 60 && charts.size() <= 500000 / 800,
             qPrintable(QString::number(charts.size())));
    for (const DrawItem& c : charts)
        QCOMPARE(c.series.first().points.size(), 800); // the charts left out are left out whole
    // The last point of the last chart holds record 799 with the label 800, its position counted
    // from 1.
    QCOMPARE(charts.last().series.first().points.last(), qMakePair(QStringLiteral("800"), 799.0));
}

void TestDrawing::pdfKeepsVectors() {
    const QString pdfimages = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
    if (pdfimages.isEmpty())
        QSKIP("pdfimages (poppler-utils) is not installed");
    MemoryDataset ds({"name", "amount"}, {{"甲", 3}, {"乙", 5}});
    ReportEngine engine;
    // Two codes, one linear and one QR, and a chart with a bar series and a line series. Exporting
    // them must put no raster image into the PDF.
    QVERIFY(engine.loadFromData(
        report(barcode("Line", 0, 0, 80, 20, "BarType=\"bcCode128\" Text=\"PDF-1\"") +
               barcode("Square", 100, 0, 30, 30, "BarType=\"bcCodeQR\" Text=\"PDF-2\"",
                       QStringLiteral("TfrxBarcode2DView")) +
               chartObject("Chart1", chartStream({{"TBarSeries", "a"}, {"TLineSeries", "b"}}),
                           seriesItem("ds", "<ds.\"name\">", "<ds.\"amount\">") +
                               seriesItem("ds", "<ds.\"name\">", "<ds.\"amount\"> + 1"),
                           40, 60))));
    engine.setDataset(QStringLiteral("ds"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QCOMPARE(itemsOf(engine, DrawItem::Kind::BarCode).size(), 2);
    QCOMPARE(itemsOf(engine, DrawItem::Kind::Chart).size(), 1);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("codes.pdf"));
    QString error;
    QVERIFY2(engine.exportPdf(file, &error), qPrintable(error));
    QProcess p;
    p.start(pdfimages, {QStringLiteral("-list"), file});
    // pdfimages -list prints a two-line heading and then one line per image, so more than two
    // lines means something was drawn as a picture.
    QVERIFY(p.waitForFinished(20000));
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2); // the table's heading alone: no picture in the file
}

void TestDrawing::chartFixedData() {
    ReportEngine engine;
    // Fixed data is split at semicolons and trimmed, so the second month's leading space is
    // dropped from its label. The second item uses Source1 and Source2 instead of XSource and
    // YSource, and its empty X source numbers its points 1 and 2.
    QVERIFY(engine.loadFromData(report(chartObject(
        "Fixed", chartStream({{"TLineSeries", "月"}, {"TBarSeries", "季"}}),
        QStringLiteral(
            "<TfrxSeriesItem DataType=\"dtFixedData\" XSource=\"一月; 二月;三月\" YSource=\"1;2;3.5\"/>"
            "<TfrxSeriesItem DataType=\"dtFixedData\" Source1=\"\" Source2=\"4;-1\"/>")))));
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QVERIFY2(engine.warnings().isEmpty(), qPrintable(engine.warnings().join('\n')));
    const QList<DrawItem> charts = itemsOf(engine, DrawItem::Kind::Chart);
    QCOMPARE(charts.size(), 1);
    QCOMPARE(charts.first().series.size(), 2);
    const QList<QPair<QString, double>> months = {{"一月", 1}, {"二月", 2}, {"三月", 3.5}};
    const QList<QPair<QString, double>> numbered = {{"1", 4}, {"2", -1}};
    QCOMPARE(charts.first().series.at(0).points, months);
    QCOMPARE(int(charts.first().series.at(0).type), int(DrawItem::ChartSeries::Line));
    QCOMPARE(charts.first().series.at(1).points, numbered);
    const QImage page = ReportExporter::renderPage(engine.pages().first(), Dpi);
    // More than 500 coloured pixels inside the chart's own rectangle show that the series were
    // painted.
    QVERIFY(colouredPixels(page, charts.first().rect) > 500);
}

void TestDrawing::damagedChartStreams() {
    QFETCH(QString, hex);
    QFETCH(QString, seriesItems);
    QFETCH(QString, why);
    MemoryDataset ds({"name", "amount"}, {{"甲", 3}});
    ReportEngine engine;
    // Here Left, Top, Width and Height are written into the tag directly, without px().
    QVERIFY(engine.loadFromData(report(
        QStringLiteral("<TfrxChartView Name=\"BadChart\" Left=\"0\" Top=\"0\" Width=\"300\" Height=\"200\" "
                       "Chart=\"%1\">%2</TfrxChartView>")
            .arg(hex, seriesItems) +
        memo("After", 0, 100, 40, 10, "still here"))));
    engine.setDataset(QStringLiteral("ds"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    // One warning names the chart, whatever went wrong with it.
    QCOMPARE(warningsNaming(engine, QStringLiteral("BadChart")), 1);
    const QString warning = engine.warnings().filter(QStringLiteral("BadChart")).first();
    QVERIFY2(warning.contains(why), qPrintable(warning));
    QVERIFY(itemsOf(engine, DrawItem::Kind::Chart).isEmpty());
    // The memo after the chart is still laid out: the broken chart loses only itself and gives one
    // warning.
    QCOMPARE(itemsOf(engine, DrawItem::Kind::Text).size(), 1);
}

// QTEST_MAIN supplies main(), and the moc include brings in the meta-object code that Q_OBJECT
// needs for a class declared in this .cpp file.
QTEST_MAIN(TestDrawing)
#include "tst_engine_drawing.moc"
