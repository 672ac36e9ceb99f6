/*
 * Qt Test suite that writes report templates as XML text through the report, band and memo
 * helpers, runs them through ReportEngine, and checks what gets painted. It checks in three ways:
 * pixels of the first page rendered at 254 dpi, text and font lists that poppler tools pull out of
 * exported PDFs, and heights returned by MemoTextLayout on hand-built DrawItems. The helpers in
 * the anonymous namespace work in millimetres, at ten pixels each. They turn coordinates into
 * pixels, find the box of dark pixels or count them inside a rectangle, and build embedded picture
 * data. Per the tests' own comments, a band's content starts 10 mm in from the page's top-left
 * corner, so a memo at (10, 10) lands at page (20, 20). Tests that need pdftotext or pdffonts skip
 * when it is missing, and the PDF half of the turned-text test is left out when pdftoppm is
 * missing.
 */
#include "TemplateText.h"
#include "reports/engine/MemoTextLayout.h"
#include "reports/engine/MemoryDataset.h"
#include "reports/engine/ReportEngine.h"
#include "reports/engine/ReportExporter.h"

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace reports::engine;
using namespace templatetext;

namespace {

// 254 dpi divided by 25.4 mm per inch is exactly 10 pixels per mm. at(), inkBox() and darkPixels()
// hard-code that factor of 10, so changing Dpi alone would misplace every pixel lookup.
constexpr double Dpi = 254; // ten pixels per millimetre keeps the arithmetic readable

// Multiplies by 10 and truncates toward zero. For example, at(79.9, 30) gives pixel (799, 300),
// the last column before the 80 mm edge.
QPoint at(double xMm, double yMm) {
    return QPoint(int(xMm * 10), int(yMm * 10));
}

// Uses qGray's weighted sum with a threshold of 128. Pure blue gives (255 * 5) / 32 = 39, so a
// blue picture counts as ink, while white (255) never does.
bool isDark(QRgb c) {
    return qGray(c) < 128;
}

// The columns and rows of a rectangle (in mm) that hold dark pixels, as a rectangle in mm.
QRectF inkBox(const QImage& image, const QRectF& mm) {
    // The sentinels stay at INT_MAX and -1 until a dark pixel is seen. A right value still below
    // zero later means the area held no ink at all.
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    // The loops below stop before px.right() and px.bottom(), so the far edge is exclusive. For
    // example, QRectF(10, 10.3, 60, 3.3) scans columns 100..699 and rows 103..135.
    const QRect px(at(mm.left(), mm.top()), at(mm.right(), mm.bottom()));
    for (int y = px.top(); y < px.bottom(); ++y)
        for (int x = px.left(); x < px.right(); ++x)
            if (isDark(image.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // An empty QRectF is invalid, which callers test with isValid() or compare against QRectF().
    if (right < 0)
        return {};
    // The +1 makes the right and bottom edges fall after the last dark pixel. For example, dark
    // columns 100..699 give left 10 mm, width 60 mm and right 70 mm.
    return QRectF(left / 10.0, top / 10.0, (right - left + 1) / 10.0, (bottom - top + 1) / 10.0);
}

// When an engine is passed in, the caller can read its warnings afterwards; otherwise a local
// engine is used and thrown away. The result is a null image if loading or preparing fails or
// there are no pages.
QImage renderFirstPage(const QByteArray& data, ReportEngine* engine = nullptr) {
    ReportEngine local;
    ReportEngine& e = engine ? *engine : local;
    if (!e.loadFromData(data) || !e.prepare() || e.pageCount() == 0)
        return {};
    // Only the first prepared page is painted, at the suite's 254 dpi.
    return ReportExporter::renderPage(e.pages().first(), Dpi);
}

// Scans the same pixels as inkBox, far edge excluded, and returns how many are dark rather than
// where they lie.
int darkPixels(const QImage& image, const QRectF& mm) {
    int count = 0;
    const QRect px(at(mm.left(), mm.top()), at(mm.right(), mm.bottom()));
    for (int y = px.top(); y < px.bottom(); ++y)
        for (int x = px.left(); x < px.right(); ++x)
            count += isDark(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// Builds a Picture.PropData hex string in layers. The payload is a one-byte name length, the class
// name, an optional little-endian 32-bit file length, and then the file bytes. The payload is then
// wrapped in a six-byte header and its own little-endian 32-bit length.
QByteArray pictureHex(const QByteArray& file, const QByteArray& className, bool lengthPrefixed) {
    QByteArray payload;
    payload.append(char(className.size()));
    payload.append(className);
    char len[4];
    // pictures_data passes true for the bitmap and JPEG rows and false for PNG, so both payload
    // layouts are exercised.
    if (lengthPrefixed) {
        qToLittleEndian(quint32(file.size()), len);
        payload.append(len, 4);
    }
    payload.append(file);
    // The literal is split after \x04 because a hex escape absorbs every following hex digit:
    // written as one literal, "\x04Data" would swallow the D and the a.
    QByteArray stream("\x04"
                      "Data\x0A",
                      6);
    // The four-byte buffer is reused, now holding the payload size, which includes the name and
    // any inner length.
    qToLittleEndian(quint32(payload.size()), len);
    stream.append(len, 4);
    stream.append(payload);
    // The caller embeds this upper-case hex text directly in the XML attribute.
    return stream.toHex().toUpper();
}

// The image is a solid 20 x 10 pixel block of one colour. pictureCentredOnlyWhenAsked_data works
// out its expected rectangles from exactly this size.
QByteArray imageFile(const QColor& color, const char* format) {
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 100 keeps JPEG colours close to the fill. pictures() still allows 20 levels of drift
    // per channel.
    img.save(&buffer, format, 100);
    return bytes;
}

// Returns only standard output. The result is empty if the program did not finish within 20
// seconds, including when it could not be started at all.
QString runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// QtTest runs the private slots in declaration order. Each slot with a matching _data slot runs
// once per row that the _data slot adds.
class TestPainting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pdfTextEndToEnd();
    void chineseInWesternFontUsesSong();
    void exportRefusesUnwritableTarget();
    void pngPerPage();
    void fillFrameAndText();
    void framePerSide();
    void lineSpacingAndGaps();
    void alignment_data();
    void alignment();
    void justifiedChinese();
    void firstLineIndent();
    void charSpacing();
    void underlines();
    void rotatedText();
    void htmlTags_data();
    void htmlTags();
    void pictures_data();
    void pictures();
    void linkedPictureFiles();
    void linkedPictureConfined_data();
    void linkedPictureConfined();
    void linesAndShapes();
    void unknownObjectsDrawNothing();
    void boldWithoutABoldFace_data();
    void boldWithoutABoldFace();
    void syntheticBoldExtractsOnce();
    void syntheticBoldStaysText();
    void turnedTextFillsItsTurnedBox_data();
    void turnedTextFillsItsTurnedBox();
    void slantedTextKeepsItsWords_data();
    void slantedTextKeepsItsWords();
    void paragraphGapIndentsOnly();
    void unclippedTextRunsOut_data();
    void unclippedTextRunsOut();
    void pictureCentredOnlyWhenAsked_data();
    void pictureCentredOnlyWhenAsked();
    void pageClipCutsEveryKind();
};

// Runs once before every other slot. It sends both Song names to the installed UMing face;
// chineseInWesternFontUsesSong checks that PDFs then embed UMing.
void TestPainting::initTestCase() {
    // The program installs these at start-up; a test stands on its own.
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"));
    QFont::insertSubstitution(QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"));
}

// Thirty 10 mm data rows split over two pages, 25 on the first and 5 on the second. The page
// header repeats on both pages, and the footer's [TotalPages#] already reads 2 on page one.
void TestPainting::pdfTextEndToEnd() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    const QString song = QStringLiteral("ParentFont=\"False\" Font.Name=\"宋体\" Font.Height=\"-16\"");
    const QByteArray data =
        report(band("TfrxPageHeader", "PH", 0, 12, "",
                    memo("Title", 0, 0, 190, 12, "介绍信登记表", song + " HAlign=\"haCenter\"")) +
               band("TfrxMasterData", "M", 20, 10, "DataSetName=\"D\"",
                    memo("Row", 0, 0, 190, 10, "第[D.\"N\"]号 [D.\"Project\"]", song)) +

               band("TfrxPageFooter", "PF", 40, 10, "",
                    memo("Foot", 0, 0, 190, 10, "第[Page#]页 共[TotalPages#]页", song)));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"N", "Project"});
    // Row i carries N = i and a project name ending in i, so each printed line can be matched to
    // its row.
    for (int i = 1; i <= 30; ++i)
        ds.addRow({i, QStringLiteral("工程%1").arg(i)});
    engine.setDataset(QStringLiteral("D"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    // Two pages is the split that the later text checks are written against.
    QCOMPARE(engine.pageCount(), 2);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    QString error;
    QVERIFY2(engine.exportPdf(pdf, &error), qPrintable(error));
    // pdfinfo's "Pages:" line confirms that the PDF itself, not just the engine, holds two pages.
    QVERIFY(runTool(QStringLiteral("pdfinfo"), {pdf})
                .contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
    const QString page1 = runTool(QStringLiteral("pdftotext"), {"-f", "1", "-l", "1", pdf, "-"});
    const QString page2 = runTool(QStringLiteral("pdftotext"), {"-f", "2", "-l", "2", pdf, "-"});
    QVERIFY2(page1.contains(QStringLiteral("介绍信登记表")), qPrintable(page1));
    QVERIFY2(page1.contains(QStringLiteral("第1号 工程1")), qPrintable(page1));
    QVERIFY(page1.contains(QStringLiteral("第25号 工程25")));
    // Row 26 must not be on page one; this pins where the page break falls.
    QVERIFY(!page1.contains(QStringLiteral("第26号")));
    QVERIFY(page1.contains(QStringLiteral("第1页 共2页")));
    QVERIFY(page2.contains(QStringLiteral("介绍信登记表")));
    QVERIFY(page2.contains(QStringLiteral("第30号 工程30")));
    QVERIFY2(page2.contains(QStringLiteral("第2页 共2页")), qPrintable(page2));

    // Only the finished file is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"list.pdf"});
}

// Text in Arial that mixes Latin and Chinese. The PDF must take its Chinese glyphs from the
// substituted Song face rather than another installed CJK family.
void TestPainting::chineseInWesternFontUsesSong() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty())
        QSKIP("pdffonts (poppler-utils) is not installed");
    ReportEngine engine;
    QVERIFY(engine.loadFromData(report(
        band("TfrxReportTitle", "T", 0, 10, "",
             memo("Western", 0, 0, 190, 10, "Arial 中文", "ParentFont=\"False\" Font.Name=\"Arial\"")))));
    QVERIFY(engine.prepare());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("western.pdf"));
    QString error;
    QVERIFY2(engine.exportPdf(pdf, &error), qPrintable(error));
    QVERIFY(runTool(QStringLiteral("pdftotext"), {pdf, "-"}).contains(QStringLiteral("Arial 中文")));
    // The Chinese came from the Song face, as on Windows, not from whatever face the system would pick.
    const QString fonts = runTool(QStringLiteral("pdffonts"), {pdf});
    // Checks the font names pdffonts reports: UMing must appear, and neither of the other CJK
    // families may.
    QVERIFY2(fonts.contains(QStringLiteral("UMing")), qPrintable(fonts));
    QVERIFY2(!fonts.contains(QStringLiteral("WenQuanYi")) && !fonts.contains(QStringLiteral("Noto")),
             qPrintable(fonts));
}

// Covers both failure paths of exportPdf: exporting before prepare(), and a target whose folders
// do not exist.
void TestPainting::exportRefusesUnwritableTarget() {
    ReportEngine engine;
    QVERIFY(
        engine.loadFromData(report(band("TfrxReportTitle", "T", 0, 10, "", memo("M", 0, 0, 50, 10, "x")))));
    QString error;
    QVERIFY(!engine.exportPdf(QStringLiteral("/x.pdf"), &error)); // before prepare there is nothing to export
    // The error is matched by its exact text, so rewording that message breaks this check.
    QVERIFY(error.contains(QStringLiteral("没有可导出的页面")));
    QVERIFY(engine.prepare());
    QTemporaryDir dir;
    // Neither "missing" nor "sub" exists. Export must fail, name the full target in the error and
    // leave no file behind.
    const QString target = dir.filePath(QStringLiteral("missing/sub/out.pdf"));
    QVERIFY(!engine.exportPdf(target, &error));
    QVERIFY2(error.contains(target), qPrintable(error));
    QVERIFY(!QFile::exists(target));
}

// Each data band is 200 mm tall, so each of the three rows takes its own page.
void TestPainting::pngPerPage() {
    const QByteArray data = report(
        band("TfrxMasterData", "M", 10, 200, "DataSetName=\"D\"", memo("N", 0, 0, 20, 10, "[D.\"N\"]")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"N"}, {{1}, {2}, {3}});
    engine.setDataset(QStringLiteral("D"), &ds);
    QVERIFY(engine.prepare());
    QCOMPARE(engine.pageCount(), 3);
    QTemporaryDir dir;
    QStringList written;
    QString error;
    QVERIFY2(engine.exportPng(dir.filePath(QStringLiteral("page.png")), 50, &written, &error),
             qPrintable(error));
    // The file name passed in becomes a pattern: "-N" is inserted before the extension, counting
    // from 1.
    QCOMPARE(written, QStringList({dir.filePath("page-1.png"), dir.filePath("page-2.png"),
                                   dir.filePath("page-3.png")}));
    const QImage second(written.at(1));
    // 210 mm and 297 mm at 50 dpi come to 413.4 and 584.6 pixels, which round to 413 and 585.
    QCOMPARE(second.size(), QSize(413, 585)); // A4 at 50 dpi
}

// Frame.Typ 15 sets all four side bits (1 + 2 + 4 + 8). 16711680 is 0xFF0000, which reads as blue
// in BGR.
void TestPainting::fillFrameAndText() {
    // Fill red (0x0000FF is red in BGR), a blue frame of 4 px on all sides, black text in the lower half.
    const QImage image = renderFirstPage(report(band("TfrxReportTitle", "T", 0, 40, "",
                                                     memo("Box", 10, 10, 60, 20, "TEXT",
                                                          "Color=\"255\" Frame.Typ=\"15\" Frame.Width=\"4\" "
                                                          "Frame.Color=\"16711680\" VAlign=\"vaBottom\""))));
    QVERIFY(!image.isNull());
    // The box sits at page (20, 20)-(80, 40) mm.
    QCOMPARE(QColor(image.pixel(at(50, 25))), QColor(255, 0, 0));
    QCOMPARE(QColor(image.pixel(at(20, 30))), QColor(0, 0, 255));   // left side
    QCOMPARE(QColor(image.pixel(at(79.9, 30))), QColor(0, 0, 255)); // right side
    QCOMPARE(QColor(image.pixel(at(50, 20))), QColor(0, 0, 255));   // top
    // (10, 10) is outside the box, where nothing is painted.
    QCOMPARE(QColor(image.pixel(at(10, 10))), QColor(255, 255, 255));
    // Searched only inside the frame's inner edges and in the lower half, where vaBottom puts the
    // text.
    const QRectF ink = inkBox(image, QRectF(22, 32, 56, 7));
    QVERIFY(ink.isValid());
    QVERIFY(ink.left() < 30); // left aligned by default, after the gap
}

// 32768 is 0x008000, which is the same green in BGR and RGB because only the middle byte is set.
void TestPainting::framePerSide() {
    // Left and top only (1 + 4); the left line in its own colour, the top one in the frame's.
    const QImage image =
        renderFirstPage(report(band("TfrxReportTitle", "T", 0, 40, "",
                                    memo("Box", 10, 10, 60, 20, "",
                                         "Frame.Typ=\"5\" Frame.Width=\"4\" Frame.Color=\"16711680\" "
                                         "Frame.LeftLine.Color=\"32768\""))));
    QCOMPARE(QColor(image.pixel(at(20, 30))), QColor(0, 128, 0));   // left
    QCOMPARE(QColor(image.pixel(at(50, 20))), QColor(0, 0, 255));   // top
    // 79.9 mm and 39.9 mm are where the right and bottom lines would fall if their bits were set.
    QCOMPARE(QColor(image.pixel(at(79.9, 30))), QColor(Qt::white)); // no right side
    QCOMPARE(QColor(image.pixel(at(50, 39.9))), QColor(Qt::white)); // no bottom
}

// Drives MemoTextLayout directly with a DrawItem in millimetres, so the engine and template
// parsing play no part. Each step changes one field and compares requiredHeight() with the step
// before.
void TestPainting::lineSpacingAndGaps() {
    DrawItem item;
    item.rect = QRectF(0, 0, 50, 10);
    item.font = QFont(QStringLiteral("Arial"));
    item.font.setPointSizeF(10);
    item.text = QStringLiteral("one\ntwo\nthree");
    item.gapY = 0;
    item.lineSpacing = 0;
    const double tight = MemoTextLayout(item).requiredHeight();
    item.lineSpacing = 5;
    const double spaced = MemoTextLayout(item).requiredHeight();
    item.gapY = 1.5;
    const double gapped = MemoTextLayout(item).requiredHeight();
    // Line spacing is added between lines, not after each one: three lines have two gaps, so 5 mm
    // adds 10 mm.
    QVERIFY(qAbs(spaced - tight - 2 * 5) < 0.01); // two gaps between three lines
    // gapY is counted at the top and the bottom, so 1.5 mm adds 3 mm.
    QVERIFY(qAbs(gapped - spaced - 2 * 1.5) < 0.01);
    // 10 pt is about 3.53 mm, so each line must be taller than 3.5 mm.
    QVERIFY(tight > 3 * 3.5); // three lines of a 10 pt font
    item.paragraphGap = 2;
    // Three paragraphs have two paragraph breaks, so a gap of 2 adds 4 mm.
    QVERIFY(qAbs(MemoTextLayout(item).requiredHeight() - gapped - 2 * 2) < 0.01); // two paragraph breaks
    item.paragraphGap = 0;
    item.text.clear();
    // No text means no lines and no line spacing. Only the two gapY margins remain: 2 x 1.5 = 3.0
    // mm.
    QCOMPARE(MemoTextLayout(item).requiredHeight(), 3.0); // an empty memo needs only its gaps
}

// One row per HAlign value the engine reads. haBlock is the justified case.
void TestPainting::alignment_data() {
    QTest::addColumn<QString>("align");
    QTest::newRow("left") << "haLeft";
    QTest::newRow("right") << "haRight";
    QTest::newRow("center") << "haCenter";
    QTest::newRow("justified") << "haBlock";
}

// Every row renders the same two-line text. Only the position of the first line's ink is measured,
// against the memo's 10..70 mm span.
void TestPainting::alignment() {
    QFETCH(QString, align);
    // The first line holds the short words; the long one cannot join them and starts the second line. In
    // Arial's widths (Liberation Sans) at 10 pt the short words take 18 mm and the long one 50 mm of 60.
    const QString text = QStringLiteral("i i i i i i i i i i WWWWWWWWWWWWWWW");
    const QImage image = renderFirstPage(report(band(
        "TfrxReportTitle", "T", 0, 40, "",
        memo("Box", 0, 0, 60, 30, text, QStringLiteral("HAlign=\"%1\" GapX=\"0\" GapY=\"0\"").arg(align)))));
    QVERIFY(!image.isNull());
    // The box spans x 10..70 mm; its first line lies in the first 4 mm.
    const QRectF first = inkBox(image, QRectF(10, 10.3, 60, 3.3));
    QVERIFY(first.isValid());
    // With GapX 0 the text box edges are the memo edges. With about 18 mm of ink in 60 mm, a flush
    // side is under 1 mm and the open side over 10 mm.
    const double leftGap = first.left() - 10, rightGap = 70 - first.right();
    if (align == QLatin1String("haLeft")) {
        QVERIFY(leftGap < 1);
        QVERIFY(rightGap > 10);
    } else if (align == QLatin1String("haRight")) {
        QVERIFY(rightGap < 1);
        QVERIFY(leftGap > 10);
    } else if (align == QLatin1String("haCenter")) {
        // Centred means the two gaps match within 1 mm, each about 21 mm for this text.
        QVERIFY2(qAbs(leftGap - rightGap) < 1,
                 qPrintable(QStringLiteral("%1 %2").arg(leftGap).arg(rightGap)));
    } else {
        // Justified: the short words spread over the whole width; the last line stays left.
        QVERIFY2(leftGap < 1 && rightGap < 1, qPrintable(QStringLiteral("%1 %2").arg(leftGap).arg(rightGap)));
    }
}

// Runs haLeft and haBlock on the same Song text, so the only difference is how leftover width on a
// full line is shared out.
void TestPainting::justifiedChinese() {
    // Chinese breaks between any two characters; justified, each full line still reaches the right edge
    // although the width is no multiple of a character's.
    const QString text =
        QString(QStringLiteral("兹介绍我单位同志前往贵处联系工程报名事宜请予接洽为盼")).repeated(2);
    for (const QString& align : {QStringLiteral("haLeft"), QStringLiteral("haBlock")}) {
        const QImage image = renderFirstPage(report(band(
            "TfrxReportTitle", "T", 0, 40, "",
            memo("Body", 0, 0, 61.5, 30, text,
                 QStringLiteral("HAlign=\"%1\" GapX=\"0\" GapY=\"0\" ParentFont=\"False\" Font.Name=\"宋体\" "
                                "Font.Height=\"-16\"")
                     .arg(align)))));
        // The first line's strip starts just below the memo's top edge at 10 mm.
        const QRectF first = inkBox(image, QRectF(10, 10.3, 61.5, 3.5));
        // The memo's right edge is at 10 + 61.5 = 71.5 mm on the page.
        const double rightGap = 71.5 - first.right();
        // Justified lines must end within 0.5 mm of the edge. Left-aligned ones leave the leftover
        // width, here more than 1 mm, on the right.
        if (align == QLatin1String("haBlock"))
            QVERIFY2(rightGap < 0.5, qPrintable(QString::number(rightGap)));
        else
            QVERIFY2(rightGap > 1, qPrintable(QString::number(rightGap)));
    }
}

// Each paragraph is 40 copies of one glyph, so every line is full and wraps. Any difference in
// where a line starts comes from indentation alone.
void TestPainting::firstLineIndent() {
    // Two paragraphs, each wrapping: only their first lines start 8 mm in.
    const QString para = QString(QStringLiteral("工")).repeated(40); // one glyph: one side bearing
    const QImage image = renderFirstPage(report(band(
        "TfrxReportTitle", "T", 0, 60, "",
        memo("Body", 0, 0, 60, 50, para + "\n" + para,
             QStringLiteral("GapX=\"0\" GapY=\"0\" ParagraphGap=\"%1\" LineSpacing=\"0\"").arg(px(8))))));
    QList<double> starts;
    // Scans 0.2 mm strips down the memo. A strip with ink counts as a new line only if it is more
    // than 3 mm below the previous start, so each line is recorded once.
    for (double y = 10.2; y < 60; y += 0.2) {
        const QRectF row = inkBox(image, QRectF(10, y, 60, 0.2));
        if (row.isValid() && (starts.isEmpty() || y - starts.last() > 3)) // one sample per text line
            starts << y;
    }
    QList<double> lefts;
    for (double y : starts)
        lefts << inkBox(image, QRectF(10, y, 60, 2.5)).left();
    // Two wrapping paragraphs give at least four lines: two first lines and at least two
    // continuation lines.
    QVERIFY2(lefts.size() >= 4, qPrintable(QString::number(lefts.size())));
    // The glyph's own side bearing is in every line alike.
    const double bearing = lefts.at(1) - 10;
    QVERIFY(bearing >= 0 && bearing < 1.5);
    int indented = 0;
    for (double left : lefts) {
        const double offset = left - 10 - bearing;
        // After removing the bearing, every line starts either flush or 8 mm in, within 0.3 mm.
        QVERIFY2(qAbs(offset) < 0.3 || qAbs(offset - 8) < 0.3, qPrintable(QString::number(offset)));
        indented += qAbs(offset - 8) < 0.3;
    }
    // The very first line must be one of the indented ones.
    QVERIFY(qAbs(lefts.first() - 10 - bearing - 8) < 0.3);
    // Exactly two indented lines means one per paragraph: the indent applies to first lines only,
    // not to wrapped ones.
    QCOMPARE(indented, 2);
}

// Measures the ink width of the same five characters with and without CharSpacing and compares the
// difference with the expected extra.
void TestPainting::charSpacing() {
    // Five characters with 4 px (1.06 mm) after each are about 4 * 1.06 mm wider than without.
    const auto inkWidth = [](const QString& attrs) {
        const QImage image = renderFirstPage(report(
            band("TfrxReportTitle", "T", 0, 20, "", memo("Spread", 0, 0, 150, 10, "介绍信编号", attrs))));
        return inkBox(image, QRectF(10, 10, 150, 10)).width();
    };
    const double plain = inkWidth(QString());
    const double spread = inkWidth(QStringLiteral("CharSpacing=\"4\""));
    // 4 px at 3.7795 px per mm is 1.058 mm. Only four gaps fall between five glyphs, because the
    // spacing after the last one adds no ink, so the expected extra is about 4.23 mm, within 0.5
    // mm.
    QVERIFY2(qAbs(spread - plain - 4 * 4 / 3.7795) < 0.5,
             qPrintable(QStringLiteral("%1 %2").arg(plain).arg(spread)));
}

void TestPainting::underlines() {
    // An empty 30 mm memo of 10 pt lines (about 4.4 mm with 2 px spacing) is ruled six times.
    const QImage image = renderFirstPage(report(
        band("TfrxReportTitle", "T", 0, 40, "", memo("Blank", 0, 0, 60, 30, "", "Underlines=\"True\""))));
    int rules = 0;
    bool inRule = false;
    // Walks down pixel column 400 (40 mm) from row 100 to row 399, covering the memo's page span
    // of 10..40 mm.
    for (int y = 100; y < 400; ++y) {
        const bool dark = isDark(image.pixel(at(40, 0).x(), y));
        // Counts only the change from light to dark, so a rule several pixels thick counts once.
        rules += dark && !inRule;
        inRule = dark;
    }
    QCOMPARE(rules, 6);
    // At 11 mm, 1 mm below the memo's top edge, the first rule has not started.
    QVERIFY(!isDark(image.pixel(at(40, 11)))); // nothing above the first line
    const QRectF ink = inkBox(image, QRectF(0, 0, 100, 60));
    // The rules span the memo's page x range of 10..70 mm and stop at its edges.
    QVERIFY(qAbs(ink.left() - 10) < 0.3 && qAbs(ink.right() - 70) < 0.3); // across the memo, no further
}

// A 90 degree turn in a tall, narrow 12 x 70 memo must give ink more than three times taller than
// wide, so the text runs vertically.
void TestPainting::rotatedText() {
    const QImage image = renderFirstPage(
        report(band("TfrxReportTitle", "T", 0, 80, "",
                    memo("Up", 0, 0, 12, 70, "ROTATED TEXT", "Rotation=\"90\" HAlign=\"haCenter\""))));
    const QRectF ink = inkBox(image, QRectF(10, 10, 12, 70));
    QVERIFY(ink.isValid());
    QVERIFY2(ink.height() > 3 * ink.width(),
             qPrintable(QStringLiteral("%1 x %2").arg(ink.width()).arg(ink.height())));
}

// The formats column describes each FormatRange as "start+length:" followed by b, i, u and any
// colour name, joined by commas. It is empty when parseHtml returns no ranges.
void TestPainting::htmlTags_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("formats");
    QTest::newRow("bold") << "a<b>bc</b>d"
                          << "abcd"
                          << "1+2:b";
    // Nested tags give one range per stretch of text. The inner y carries both the outer italic
    // and its own underline.
    QTest::newRow("nested") << "<i>x<u>y</u></i>z"
                            << "xyz"
                            << "0+1:i,1+1:iu";
    QTest::newRow("font color") << "<font color=\"#ff0000\">red</font> plain"
                                << "red plain"
                                << "0+3:#ff0000";
    // The entity is decoded, and <br> becomes U+2028, which QTextLayout treats as a line break
    // inside one paragraph.
    QTest::newRow("entities and break") << "1 &lt; 2<br>3"
                                        << "1 < 2\u20283"
                                        << "";
    // A tag the parser does not know is kept as literal text, and no range is produced.
    QTest::newRow("unknown tag kept") << "<q>x"
                                      << "<q>x"
                                      << "";
}

void TestPainting::htmlTags() {
    QFETCH(QString, html);
    QFETCH(QString, plain);
    QFETCH(QString, formats);
    QList<QTextLayout::FormatRange> ranges;
    QCOMPARE(MemoTextLayout::parseHtml(html, &ranges), plain);
    QStringList described;
    for (const auto& r : ranges) {
        QString d = QStringLiteral("%1+%2:").arg(r.start).arg(r.length);
        if (r.format.fontWeight() == QFont::Bold)
            d += QLatin1Char('b');
        if (r.format.fontItalic())
            d += QLatin1Char('i');
        if (r.format.fontUnderline())
            d += QLatin1Char('u');
        // A colour is listed only when the range sets a foreground brush. name() gives it as
        // #rrggbb.
        if (r.format.hasProperty(QTextFormat::ForegroundBrush))
            d += r.format.foreground().color().name();
        described << d;
    }
    QCOMPARE(described.join(','), formats);
}

// Three embedded picture classes, each filled with a colour that lets the rendered pixel show
// which image was drawn.
void TestPainting::pictures_data() {
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QColor>("color");
    QTest::newRow("png") << pictureHex(imageFile(Qt::green, "PNG"), "TPngImage", false) << QColor(Qt::green);
    QTest::newRow("bitmap") << pictureHex(imageFile(Qt::blue, "BMP"), "TBitmap", true) << QColor(Qt::blue);
    QTest::newRow("jpeg") << pictureHex(imageFile(Qt::red, "JPG"), "TJPEGImage", true) << QColor(Qt::red);
}

void TestPainting::pictures() {
    QFETCH(QByteArray, hex);
    QFETCH(QColor, color);
    const QImage image =
        renderFirstPage(report(band("TfrxReportTitle", "T", 0, 40, "",
                                    QStringLiteral("<TfrxPictureView Name=\"Pic\" Left=\"0\" Top=\"0\" "
                                                   "Width=\"%1\" Height=\"%2\" Picture.PropData=\"%3\"/>")
                                        .arg(px(40), px(20), QString::fromLatin1(hex)))));
    QVERIFY(!image.isNull());
    // (30, 20) mm on the page lies inside the picture. The 20-level tolerance allows for JPEG and
    // scaling drift.
    const QColor got(image.pixel(at(30, 20)));
    QVERIFY2(qAbs(got.red() - color.red()) < 20 && qAbs(got.green() - color.green()) < 20 &&
                 qAbs(got.blue() - color.blue()) < 20,
             qPrintable(got.name()));
}

// Three templates are written next to seal.png: a plain relative link, a link computed by an
// expression, and a link to a file that does not exist.
void TestPainting::linkedPictureFiles() {
    QTemporaryDir dir;
    QImage seal(40, 40, QImage::Format_RGB32);
    seal.fill(Qt::red);
    QVERIFY(seal.save(dir.filePath(QStringLiteral("seal.png"))));
    const QString picture = QStringLiteral(
        "<TfrxPictureView Name=\"Seal\" Left=\"0\" Top=\"0\" Width=\"%1\" Height=\"%1\" FileLink=\"%2\"/>");
    auto write = [&](const QString& name, const QString& link) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(report(band("TfrxReportTitle", "T", 0, 40, "", picture.arg(px(30), link))));
    };
    write(QStringLiteral("relative.fr3"), QStringLiteral("seal.png"));
    // &#39; is the XML entity for an apostrophe, so the engine reads ['se' + 'al'].png. The
    // expression joins to seal.png.
    write(QStringLiteral("expression.fr3"), QStringLiteral("[&#39;se&#39; + &#39;al&#39;].png"));
    write(QStringLiteral("missing.fr3"), QStringLiteral("nowhere.png"));
    for (const QString& name : {QStringLiteral("relative.fr3"), QStringLiteral("expression.fr3")}) {
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(dir.filePath(name)));
        QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
        const QImage image = ReportExporter::renderPage(engine.pages().first(), Dpi);
        // Red at (25, 25) mm means the linked file was found relative to the template's own
        // folder.
        QCOMPARE(QColor(image.pixel(at(25, 25))), QColor(Qt::red));
    }
    ReportEngine engine;
    QVERIFY(engine.loadFromFile(dir.filePath(QStringLiteral("missing.fr3"))));
    QVERIFY(engine.prepare()); // a missing picture is worth a warning, not a failed report
    // Exactly one warning, and it names the missing file.
    QCOMPARE(engine.warnings().size(), 1);
    QVERIFY(engine.warnings().first().contains(QStringLiteral("nowhere.png")));
}

void TestPainting::linkedPictureConfined_data() {
    // Each row is a FileLink, plus whether the red seal must appear on the page.
    QTest::addColumn<QString>("link"); // @OUT@ stands for the picture outside the template's folder
    QTest::addColumn<bool>("printed");
    QTest::newRow("inside, through a computed name") << "[&#39;pics/se&#39; + &#39;al&#39;].png" << true;
    QTest::newRow("inside, Windows separators") << "pics\\seal.png" << true;
    QTest::newRow("absolute") << "@OUT@" << false;
    QTest::newRow("up a folder") << "../outside.png" << false;
    QTest::newRow("up a folder, Windows separators") << "..\\outside.png" << false;
    QTest::newRow("up, hidden in the middle") << "pics/../../outside.png" << false;
    QTest::newRow("a link that leads out") << "escape.png" << false;
    QTest::newRow("a linked folder that leads out") << "elsewhere/outside.png" << false;
    QTest::newRow("computed up a folder") << "[&#39;..&#39; + &#39;/outside&#39;].png" << false;
    QTest::newRow("computed absolute") << "[&#39;@OUT@&#39;]" << false;
}

// A picture's FileLink written in the template is held to the template's folder by the same rule as the
// template it inherits from, whether written out or computed: what lies outside is not read, and said so.
void TestPainting::linkedPictureConfined() {
    // The layout is built under a fresh root. tpl is the template folder and tpl/pics/seal.png may
    // be used. root/outside.png and root/other/outside.png lie outside it.
    QFETCH(QString, link);
    QFETCH(bool, printed);
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("tpl"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/pics")));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("other"))));
    QImage seal(40, 40, QImage::Format_RGB32);
    seal.fill(Qt::red);
    QVERIFY(seal.save(folder + QStringLiteral("/pics/seal.png")));
    QVERIFY(seal.save(root.filePath(QStringLiteral("outside.png"))));
    QVERIFY(seal.save(root.filePath(QStringLiteral("other/outside.png"))));
#ifdef Q_OS_UNIX
    // On Unix, escape.png and elsewhere sit inside the template folder but point outside it.
    // Refusing them requires the check to look at where a link really leads, not only at the
    // written path.
    QVERIFY(QFile::link(root.filePath(QStringLiteral("outside.png")), folder + QStringLiteral("/escape.png")));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("other")), folder + QStringLiteral("/elsewhere")));
#else
    if (link.contains(QLatin1String("escape")) || link.contains(QLatin1String("elsewhere")))
        QSKIP("symbolic links");
#endif
    // The absolute path is put in before the template is written, both as a plain link and inside
    // the quoted expression of the computed row.
    link.replace(QStringLiteral("@OUT@"), root.filePath(QStringLiteral("outside.png")));
    const QString picture = QStringLiteral(
        "<TfrxPictureView Name=\"Seal\" Left=\"0\" Top=\"0\" Width=\"%1\" Height=\"%1\" FileLink=\"%2\"/>");
    const QString path = folder + QStringLiteral("/letter.fr3");
    {
        // The file lives in its own block so it is closed and written out before loadFromFile
        // reads it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(report(band("TfrxReportTitle", "T", 0, 40, "", picture.arg(px(30), link))));
    }
    ReportEngine engine;
    QVERIFY(engine.loadFromFile(path));
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    const QImage image = ReportExporter::renderPage(engine.pages().first(), Dpi);
    // The seal is red, so red at (25, 25) mm exactly when the row expects the picture to be
    // printed.
    QCOMPARE(QColor(image.pixel(at(25, 25))) == QColor(Qt::red), printed);
    if (printed) {
        QVERIFY2(engine.warnings().isEmpty(), qPrintable(engine.warnings().join('\n')));
    } else {
        QCOMPARE(engine.warnings().size(), 1);
        // A refused link gives one warning. It carries the outside-folder message text and the
        // object's name.
        QVERIFY2(engine.warnings().first().contains(QStringLiteral("不在模板所在的文件夹内")) &&
                     engine.warnings().first().contains(QStringLiteral("Seal")),
                 qPrintable(engine.warnings().first()));
    }
}

// Four kinds of object in one band. Colours are BGR numbers: 16711680 gives blue, 65280 green (the
// same in either order), and 255 gives red.
void TestPainting::linesAndShapes() {
    const QImage image = renderFirstPage(
        report(band("TfrxReportTitle", "T", 0, 100, "",
                    QStringLiteral("<TfrxLineView Name=\"H\" Left=\"0\" Top=\"%1\" Width=\"%2\" Height=\"0\" "
                                   "Frame.Width=\"4\" Frame.Color=\"16711680\"/>")
                            .arg(px(5), px(100)) +
                        QStringLiteral("<TfrxLineView Name=\"D\" Left=\"0\" Top=\"%1\" Width=\"%2\" "
                                       "Height=\"%2\" Diagonal=\"True\" Frame.Width=\"4\"/>")
                            .arg(px(10), px(40)) +
                        QStringLiteral("<TfrxShapeView Name=\"E\" Left=\"%1\" Top=\"%2\" Width=\"%3\" "
                                       "Height=\"%3\" Shape=\"skEllipse\" Color=\"65280\"/>")
                            .arg(px(60), px(10), px(40)) +
                        QStringLiteral("<TfrxGradientView Name=\"G\" Left=\"0\" Top=\"%1\" Width=\"%2\" "
                                       "Height=\"%2\" BeginColor=\"16777215\" "
                                       "EndColor=\"255\" Style=\"gsVertical\"/>")
                            .arg(px(60), px(30)))));
    QVERIFY(!image.isNull());
    // The horizontal line sits 5 mm into the band, at page y 15 mm.
    QCOMPARE(QColor(image.pixel(at(50, 15))), QColor(0, 0, 255));     // horizontal line at y 10 + 5 mm
    // The diagonal runs from page (10, 20) to (50, 60), so (30, 40) lies on it.
    QVERIFY(isDark(image.pixel(at(30, 40))));                         // the diagonal passes through (30, 40)
    // The ellipse's box spans x 70..110 and y 20..60 on the page, so its centre is (90, 40).
    QCOMPARE(QColor(image.pixel(at(90, 40))), QColor(0, 255, 0));     // inside the ellipse
    // (71, 21) is inside the ellipse's box but outside the curve, so it stays blank.
    QCOMPARE(QColor(image.pixel(at(71, 21))), QColor(255, 255, 255)); // its bounding box's corner stays blank
    // The gradient runs from white at its top (y 70 mm) to red at its bottom (y 100 mm).
    const QColor top(image.pixel(at(25, 70.2))), middle(image.pixel(at(25, 85))),
        bottom(image.pixel(at(25, 99.8)));
    QVERIFY2(top.green() > 240 && bottom.green() < 15 && bottom.red() > 240,
             qPrintable(top.name() + bottom.name()));
    // Halfway down, green is about half of 255, within 20 of 128.
    QVERIFY(qAbs(middle.green() - 128) < 20);
}

// An object class the painter does not draw. The engine is passed in so its warnings can be read
// after rendering.
void TestPainting::unknownObjectsDrawNothing() {
    ReportEngine engine;
    const QImage image =
        renderFirstPage(report(QStringLiteral("<TfrxBarCodeView Name=\"Code\" Left=\"0\" Top=\"0\" "
                                              "Width=\"200\" Height=\"80\" Text=\"123\"/>")),
                        &engine);
    QVERIFY(!image.isNull());
    // The whole A4 page holds no dark pixel, so inkBox returns the empty rectangle.
    QCOMPARE(inkBox(image, QRectF(0, 0, 210, 297)), QRectF());
    QCOMPARE(engine.warnings().size(), 1);
    QVERIFY(engine.warnings().first().contains(QStringLiteral("Code")));
    // The single warning names both the object and its class.
    QVERIFY(engine.warnings().first().contains(QStringLiteral("TfrxBarCodeView")));
}

// Each row gives the memo attributes for a regular and a bold rendering of the same text. The html
// flag moves bold into a <b> tag instead of Font.Style.
void TestPainting::boldWithoutABoldFace_data() {
    QTest::addColumn<QString>("regular"); // memo attributes and text, as a pair of renderings to compare
    QTest::addColumn<QString>("bold");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("html");
    const QString song = QStringLiteral("ParentFont=\"False\" Font.Name=\"宋体\" Font.Height=\"-16\"");
    const QString arial = QStringLiteral("ParentFont=\"False\" Font.Name=\"Arial\" Font.Height=\"-16\"");
    QTest::newRow("Song face") << song << song + " Font.Style=\"1\""
                               << "介绍信登记表" << false;
    QTest::newRow("Chinese in a Western face") << arial << arial + " Font.Style=\"1\""
                                               << "介绍信登记表" << false;
    QTest::newRow("bold tag") << song << song << "介绍信登记表" << true;
    QTest::newRow("Latin in a face with its own bold") << arial << arial + " Font.Style=\"1\""
                                                       << "Letter" << false;
}

void TestPainting::boldWithoutABoldFace() {
    QFETCH(QString, regular);
    QFETCH(QString, bold);
    QFETCH(QString, text);
    QFETCH(bool, html);
    // Both renderings get AllowHTMLTags in the html row, so the only difference between them is
    // the <b> tag.
    const QString html1 = html ? QStringLiteral(" AllowHTMLTags=\"True\"") : QString();
    const QImage plain = renderFirstPage(
        report(band("TfrxReportTitle", "T", 0, 20, "", memo("M", 0, 0, 120, 12, text, regular + html1))));
    const QImage heavy = renderFirstPage(
        report(band("TfrxReportTitle", "T", 0, 20, "",
                    memo("M", 0, 0, 120, 12, html ? "<b>" + text + "</b>" : text, bold + html1))));
    QVERIFY(!plain.isNull() && !heavy.isNull());
    const QRectF box(10, 10, 120, 12);
    const int thin = darkPixels(plain, box), thick = darkPixels(heavy, box);
    // More than 500 dark pixels shows the regular text was actually drawn, which keeps the ratio
    // test meaningful.
    QVERIFY(thin > 500);
    // Bold carries visibly more ink than regular, whether the face has a bold weight or not.
    QVERIFY2(thick > thin * 1.15, qPrintable(QStringLiteral("%1 %2").arg(thin).arg(thick)));
    // The emboldening thickens the strokes in place: the text keeps its place and its length.
    const QRectF a = inkBox(plain, box), b = inkBox(heavy, box);
    // Left and top edges must match within 0.5 mm, so bold must not shift the text.
    QVERIFY2(qAbs(a.left() - b.left()) < 0.5 && qAbs(a.top() - b.top()) < 0.5,
             qPrintable(QStringLiteral("%1,%2 %3,%4").arg(a.left()).arg(a.top()).arg(b.left()).arg(b.top())));
}

// The PDF text of a bold Song line must hold each string once. A bold drawn as repeated copies of
// the text would show up here as doubled characters.
void TestPainting::syntheticBoldExtractsOnce() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    const QString song =
        QStringLiteral("ParentFont=\"False\" Font.Name=\"宋体\" Font.Height=\"-16\" Font.Style=\"1\"");
    ReportEngine engine;
    QVERIFY(engine.loadFromData(
        report(band("TfrxReportTitle", "T", 0, 20, "", memo("M", 0, 0, 120, 12, "加粗的介绍信", song)))));
    QVERIFY(engine.prepare());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("bold.pdf"));
    QString error;
    QVERIFY2(engine.exportPdf(pdf, &error), qPrintable(error));
    const QString text = runTool(QStringLiteral("pdftotext"), {pdf, "-"});
    QCOMPARE(text.count(QStringLiteral("加粗的介绍信")), 1);
    QCOMPARE(text.count(QStringLiteral("介")), 1);
}

// A page full of bold Song is about the size of the same page in regular Song: the emboldening is text, not
// glyph outlines (which made a register's PDF ten times its size and slow to paint); it still reads once.
void TestPainting::syntheticBoldStaysText() {
    // Builds one page of 60 memos, 4.5 mm apart, in a 275 mm band. Returns the PDF's size in
    // bytes, or -1 if loading, preparing or export fails. Fills *text only when pdftotext is
    // found.
    const auto pdfOf = [](bool bold, QString* text) -> qint64 {
        const QString attrs = QStringLiteral("ParentFont=\"False\" Font.Name=\"宋体\" Font.Height=\"-12\"") +
                              (bold ? QStringLiteral(" Font.Style=\"1\"") : QString());
        QString memos;
        for (int row = 0; row < 60; ++row)
            memos += memo(QStringLiteral("M%1").arg(row), 0, row * 4.5, 190, 4.5,
                          QStringLiteral("第%1行 长沙市岳麓区建设工程施工项目投标报名介绍信登记表 No.%2").arg(row + 1).arg(1000 + row),
                          attrs);
        ReportEngine engine;
        if (!engine.loadFromData(report(band("TfrxReportTitle", "T", 0, 275, "", memos))) || !engine.prepare())
            return -1;
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
        QString error;
        if (!engine.exportPdf(pdf, &error))
            return -1;
        if (text && !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            *text = runTool(QStringLiteral("pdftotext"), {pdf, "-"});
        return QFileInfo(pdf).size();
    };
    QString boldText;
    const qint64 regular = pdfOf(false, nullptr);
    const qint64 bold = pdfOf(true, &boldText);
    QVERIFY(regular > 0 && bold > 0);
    // Integer arithmetic: bold may be at most regular * 3 / 2 bytes.
    QVERIFY2(bold <= regular * 3 / 2, qPrintable(QStringLiteral("regular %1 bytes, bold %2 bytes").arg(regular).arg(bold)));
    // Left empty when pdftotext is missing, in which case only the size check applies.
    if (!boldText.isEmpty()) {
        QCOMPARE(boldText.count(QStringLiteral("长沙市岳麓区建设工程施工项目投标报名介绍信登记表")), 60);
        // Row 17 and No.1016 both come from loop index 16, and each appears once, so no row's text
        // is written twice.
        QCOMPARE(boldText.count(QStringLiteral("第17行")), 1);
        QCOMPARE(boldText.count(QStringLiteral("No.1016")), 1);
    }
}

// Right angles use a box long in the direction the line runs after turning. The slanted rows use
// boxes large enough for the line along the slant.
void TestPainting::turnedTextFillsItsTurnedBox_data() {
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QSizeF>("box");
    QTest::newRow("90") << 90 << QSizeF(12, 80);
    QTest::newRow("270") << 270 << QSizeF(12, 80);
    QTest::newRow("-90") << -90 << QSizeF(12, 80);
    QTest::newRow("180") << 180 << QSizeF(80, 12);
    QTest::newRow("45") << 45 << QSizeF(70, 70);
    QTest::newRow("30") << 30 << QSizeF(90, 60);
}

// Each row is a box too small for the whole text along the slant, plus the most lines the text may
// need there.
void TestPainting::slantedTextKeepsItsWords_data() {
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QSizeF>("box");
    QTest::addColumn<int>("lines"); // at most
    QTest::newRow("30, a flat box") << 30 << QSizeF(53, 10.6) << 2;
    QTest::newRow("45, a flat box") << 45 << QSizeF(60, 12) << 3;
    QTest::newRow("-20, a flat box") << -20 << QSizeF(53, 8) << 2;
    QTest::newRow("60, a narrow box") << 60 << QSizeF(10, 40) << 3;
}

// A text too long for its slanted box is cut by the box in lines of whole words, never squeezed into a
// letter a line that no box of that size could show either.
void TestPainting::slantedTextKeepsItsWords() {
    // Lays out the text directly and checks only requiredHeight() and the start of the first line.
    QFETCH(int, rotation);
    QFETCH(QSizeF, box);
    QFETCH(int, lines);
    DrawItem item;
    item.rect = QRectF(QPointF(0, 0), box);
    item.font = QFont(QStringLiteral("Arial"));
    item.font.setPointSizeF(10);
    item.rotation = rotation;
    item.text = QStringLiteral("Slanted 30 degrees");
    // Treats the metrics height as points and converts it to millimetres. As the inline note says,
    // this is rough; the 1 mm slack below covers it.
    const double line = QFontMetricsF(item.font).height() * 25.4 / 72; // points to millimetres, roughly
    const MemoTextLayout layout(item);
    QVERIFY2(layout.requiredHeight() < lines * (line + item.lineSpacing) + 2 * item.gapY + 1,
             qPrintable(QString::number(layout.requiredHeight())));
    // The first line must carry the whole first word, not a single letter of it.
    QVERIFY(layout.textFrom(0).contains(QStringLiteral("Slanted")));
}

// Turned text is laid out along its turned box: a line as long as the box allows that way, whole from its
// first character, inside the box, and the PDF shows it where the picture does.
void TestPainting::turnedTextFillsItsTurnedBox() {
    // A flat rendering of the same text gives the reference line length. The turned rendering must
    // then lie inside its memo and match that length along its direction.
    QFETCH(int, rotation);
    QFETCH(QSizeF, box);
    const QString text = QStringLiteral("ROTATED TEXT 12345");
    const auto page = [&](int angle, const QSizeF& size) {
        return report(band("TfrxReportTitle", "T", 0, 100, "",
                           memo("Turned", 0, 0, size.width(), size.height(), text,
                                QStringLiteral("Rotation=\"%1\" ParentFont=\"False\" Font.Name=\"Arial\" "
                                               "Font.Height=\"-16\"")
                                    .arg(angle))));
    };
    // The flat line's ink must be longer than 40 mm, which shows it was not cut short.
    const QRectF flatInk = inkBox(renderFirstPage(page(0, QSizeF(80, 12))), QRectF(10, 10, 80, 12));
    QVERIFY(flatInk.width() > 40);
    ReportEngine engine;
    const QImage image = renderFirstPage(page(rotation, box), &engine);
    const QRectF area(10, 10, box.width(), box.height());
    // Searched over a wide area, so ink that leaves the memo is seen and fails the containment
    // check.
    const QRectF ink = inkBox(image, QRectF(0, 0, 200, 120));
    QVERIFY(ink.isValid());
    QVERIFY2(area.adjusted(-0.1, -0.1, 0.1, 0.1).contains(ink),
             qPrintable(
                 QStringLiteral("%1,%2 %3x%4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
    // At 90, 270 or -90 degrees the line runs vertically and its height is compared. At 180 its
    // width is compared. Any other angle gives -1 and takes the slanted branch.
    const double along = std::abs(rotation) % 180 == 90  ? ink.height()
                         : std::abs(rotation) % 180 == 0 ? ink.width()
                                                         : -1;
    if (along > 0) {
        // The whole line, not a cut piece of it.
        QVERIFY2(qAbs(along - flatInk.width()) < 0.5,
                 qPrintable(QStringLiteral("%1 against %2").arg(along).arg(flatInk.width())));
    } else {
        // Slanted: the line's ink spans the flat line's length along the slant, on one line.
        const double radians = qDegreesToRadians(double(rotation));
        // At 45 degrees, for example, a flat width w spans 0.707w in each direction. Up to one
        // flat line height more is allowed for the glyphs' thickness across the slant.
        const double spanX = flatInk.width() * std::cos(radians), spanY = flatInk.width() * std::sin(radians);
        QVERIFY2(ink.width() > spanX - 0.5 && ink.width() < spanX + flatInk.height() + 0.5,
                 qPrintable(QStringLiteral("%1 against %2").arg(ink.width()).arg(spanX)));
        QVERIFY2(ink.height() > spanY - 0.5 && ink.height() < spanY + flatInk.height() + 0.5,
                 qPrintable(QStringLiteral("%1 against %2").arg(ink.height()).arg(spanY)));
    }
    // pdftoppm renders the PDF at the same 254 dpi, so its ink box can be compared edge by edge
    // with the painted image.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        return;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("turned.pdf"));
    QString error;
    QVERIFY2(engine.exportPdf(pdf, &error), qPrintable(error));
    runTool(QStringLiteral("pdftoppm"),
            {"-r", "254", "-png", "-f", "1", "-l", "1", pdf, dir.filePath(QStringLiteral("turned"))});
    // For page 1, pdftoppm adds "-1.png" to the output prefix.
    const QImage printed(dir.filePath(QStringLiteral("turned-1.png")));
    QVERIFY(!printed.isNull());
    const QRectF printedInk = inkBox(printed, QRectF(0, 0, 200, 120));
    QVERIFY2(qAbs(printedInk.left() - ink.left()) < 0.3 && qAbs(printedInk.top() - ink.top()) < 0.3 &&
                 qAbs(printedInk.right() - ink.right()) < 0.3 &&
                 qAbs(printedInk.bottom() - ink.bottom()) < 0.3,
             qPrintable(QStringLiteral("PDF %1,%2 %3x%4, picture %5,%6 %7x%8")
                            .arg(printedInk.x())
                            .arg(printedInk.y())
                            .arg(printedInk.width())
                            .arg(printedInk.height())
                            .arg(ink.x())
                            .arg(ink.y())
                            .arg(ink.width())
                            .arg(ink.height())));
}

// The designer's paragraph gap indents each paragraph's first line and adds no space between paragraphs.
void TestPainting::paragraphGapIndentsOnly() {
    // Makes a memo that stretches to its text, fed three paragraphs from a dataset, and returns
    // its prepared height in mm. Returns -1 on any failure.
    const auto heightOf = [](const QString& attrs) {
        ReportEngine engine;
        const QByteArray data =
            report(band("TfrxMasterData", "M", 0, 5, "DataSetName=\"D\" Stretched=\"True\"",
                        memo("Body", 0, 0, 60, 5, "[D.\"T\"]", "StretchMode=\"smActualHeight\" " + attrs)));
        if (!engine.loadFromData(data))
            return -1.0;
        MemoryDataset ds({"T"}, {{QStringLiteral("first\nsecond\nthird")}});
        engine.setDataset(QStringLiteral("D"), &ds);
        if (!engine.prepare())
            return -1.0;
        // Picks the memo by its object name from the first prepared page.
        for (const DrawItem& d : engine.pages().first().items)
            if (d.objectName == QLatin1String("Body"))
                return d.rect.height();
        return -1.0;
    };
    const double plain = heightOf(QString());
    QVERIFY(plain > 10);
    // A designer ParagraphGap of 20 must leave the height unchanged, so it adds no space between
    // paragraphs.
    QCOMPARE(heightOf(QStringLiteral("ParagraphGap=\"20\"")), plain);
    ReportEngine engine;
    QVERIFY(engine.loadFromData(report(
        band("TfrxReportTitle", "T", 0, 20, "", memo("Body", 0, 0, 60, 20, "x", "ParagraphGap=\"30\"")))));
    QVERIFY(engine.prepare());
    // The designer value is in pixels at 96 dpi: 30 * 25.4 / 96 = 7.9375 mm of first-line indent.
    // DrawItem.paragraphGap stays 0.
    QVERIFY(qAbs(engine.pages().first().items.first().firstLineIndent - 30 * 25.4 / 96) < 1e-9);
    QCOMPARE(engine.pages().first().items.first().paragraphGap, 0.0);
}

// Clipping is on when the attribute is left out.
void TestPainting::unclippedTextRunsOut_data() {
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<bool>("runsOut");
    QTest::newRow("clipped by default") << QString() << false;
    QTest::newRow("clipped") << "Clipped=\"True\"" << false;
    QTest::newRow("not clipped") << "Clipped=\"False\"" << true;
}

// A line too long for its 20 mm box, without word wrap, and three lines in a box one line high.
void TestPainting::unclippedTextRunsOut() {
    // Two memos: a 20 mm wide one with one long line and no wrap, and one 5 mm high with three
    // lines. Both get the same Clipped setting.
    QFETCH(QString, attrs);
    QFETCH(bool, runsOut);
    ReportEngine engine;
    const QImage image = renderFirstPage(
        report(band("TfrxReportTitle", "T", 0, 60, "",
                    memo("Wide", 0, 0, 20, 8, "WWWWWWWWWWWWWWWWWWWW", "WordWrap=\"False\" " + attrs) +
                        memo("Low", 0, 20, 60, 5, "one\ntwo\nthree", attrs))),
        &engine);
    QVERIFY(!image.isNull());
    // The Wide memo spans page x 10..30 and y 10..18, so 31..81 mm is beside it.
    QCOMPARE(darkPixels(image, QRectF(31, 10, 50, 8)) > 20, runsOut);  // right of the first box
    // The Low memo spans page y 30..35, so 36..46 mm is below it.
    QCOMPARE(darkPixels(image, QRectF(10, 36, 60, 10)) > 20, runsOut); // below the second
    // Ink inside the Wide memo is required in every row.
    QVERIFY(darkPixels(image, QRectF(10, 10, 20, 8)) > 20);
    // Text that may run out is not cut off, so it is not listed as cut off.
    QCOMPARE(engine.warnings().filter(QStringLiteral("文本超出框")).isEmpty(), runsOut);
}

// Own size uses 96 dpi: 20 x 10 px is 5.29 x 2.65 mm. Stretched in proportion to a 40 mm width
// gives 40 x 20 mm, and centring moves that down to y 20. Own size centred places the picture's
// centre at the box centre (30, 30).
void TestPainting::pictureCentredOnlyWhenAsked_data() {
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QRectF>(
        "painted"); // where the 20 x 10 px picture shows in its 40 x 40 mm box at (10, 10)
    QTest::newRow("stretched, kept in proportion") << QString() << QRectF(10, 10, 40, 20);
    QTest::newRow("stretched, in proportion, centred") << "Center=\"True\"" << QRectF(10, 20, 40, 20);
    QTest::newRow("stretched to the box") << "KeepAspectRatio=\"False\"" << QRectF(10, 10, 40, 40);
    QTest::newRow("own size") << "Stretched=\"False\"" << QRectF(10, 10, 20 * 25.4 / 96, 10 * 25.4 / 96);
    QTest::newRow("own size, centred")
        << "Stretched=\"False\" Center=\"True\""
        << QRectF(30 - 10 * 25.4 / 96, 30 - 5 * 25.4 / 96, 20 * 25.4 / 96, 10 * 25.4 / 96);
}

// Renders one row's attributes and compares every ink edge with the expected rectangle, within
// 0.25 mm (2.5 px).
void TestPainting::pictureCentredOnlyWhenAsked() {
    QFETCH(QString, attrs);
    QFETCH(QRectF, painted);
    const QString hex = QString::fromLatin1(pictureHex(imageFile(Qt::blue, "PNG"), "TPngImage", false));
    const QImage image = renderFirstPage(report(band(
        "TfrxReportTitle", "T", 0, 50, "",
        QStringLiteral("<TfrxPictureView Name=\"Pic\" Left=\"0\" Top=\"0\" Width=\"%1\" Height=\"%1\" %2 "
                       "Picture.PropData=\"%3\"/>")
            .arg(px(40), attrs, hex))));
    const QRectF ink = inkBox(image, QRectF(10, 10, 40, 40));
    QVERIFY2(qAbs(ink.left() - painted.left()) < 0.25 && qAbs(ink.top() - painted.top()) < 0.25 &&
                 qAbs(ink.right() - painted.right()) < 0.25 && qAbs(ink.bottom() - painted.bottom()) < 0.25,
             qPrintable(
                 QStringLiteral("%1,%2 %3x%4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
}

// An item cut by the page shows only inside its cut, whatever it is.
void TestPainting::pageClipCutsEveryKind() {
    PreparedPage page;
    page.size = QSizeF(100, 100);
    DrawItem shape;
    shape.kind = DrawItem::Kind::Shape;
    shape.rect = QRectF(10, 10, 30, 80);
    shape.fill = Qt::black;
    DrawItem text;
    text.rect = QRectF(50, 10, 40, 80);
    text.text =
        QStringLiteral("MMMM\nMMMM\nMMMM\nMMMM\nMMMM\nMMMM\nMMMM\nMMMM\nMMMM\nMMMM\nMMMM\nMMMM\nMMMM");
    text.font = QFont(QStringLiteral("Arial"));
    text.font.setPointSizeF(14);
    DrawItem picture;
    picture.kind = DrawItem::Kind::Picture;
    picture.rect = QRectF(10, 10, 80, 80);
    picture.image = QImage(8, 8, QImage::Format_RGB32);
    picture.image.fill(Qt::black);
    for (DrawItem* d : {&shape, &text, &picture}) {
        // Only one item on the page at a time, so each kind of item is judged alone.
        page.items = {*d};
        const QImage whole = ReportExporter::renderPage(page, Dpi);
        // Without a clip, every item shows ink below 50 mm. This keeps the clipped check below
        // meaningful.
        QVERIFY(darkPixels(whole, QRectF(0, 50, 100, 40)) > 100);
        page.items.first().pageClip = QRectF(0, 0, 100, 50);
        const QImage cut = ReportExporter::renderPage(page, Dpi);
        // The clip keeps the part above 50 mm.
        QVERIFY(darkPixels(cut, QRectF(0, 10, 100, 39)) > 100);
        // From 50.1 mm, one pixel row past the clip edge, there must be no ink at all.
        QCOMPARE(darkPixels(cut, QRectF(0, 50.1, 100, 49)), 0);
    }
}

// Creates the application object and runs every slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPainting)
#include "tst_engine_painting.moc"
