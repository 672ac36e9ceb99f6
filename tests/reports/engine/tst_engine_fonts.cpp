// The faces a report prints in are chosen by name, whatever else the system has installed: the Windows
// faces templates name map to our installed stand-ins, an unknown face to one default.
#include "TemplateText.h"
#include "fonts/FontFaces.h"
#include "reports/engine/MemoTextLayout.h"
#include "reports/engine/ReportEngine.h"
#include "reports/engine/TemplateStyle.h"

#include <QFile>
#include <QFontInfo>
#include <QRawFont>
#include <QSet>
#include <QtTest>

using namespace reports::engine;
using namespace templatetext;

class TestFonts : public QObject {
    Q_OBJECT
private slots:
    void faces_data();
    void faces();
    void facesUsedByARun_data();
    void facesUsedByARun();
    void metricTwins_data();
    void metricTwins();
    void tahomaTwinOnlyWithTahomaMetrics();
    void wordThatFitsOnWindowsFitsHere_data();
    void wordThatFitsOnWindowsFitsHere();
    void arialLineAdvance_data();
    void arialLineAdvance();
};

void TestFonts::faces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("face");
    QTest::addColumn<bool>("known"); // a name of the table or an installed face
    QTest::newRow("Arial") << "Arial" << "Liberation Sans" << true;
    QTest::newRow("Helvetica") << "Helvetica" << "Liberation Sans" << true;
    QTest::newRow("Times New Roman") << "Times New Roman" << "Liberation Serif" << true;
    QTest::newRow("Courier New") << "Courier New" << "Liberation Mono" << true;
    QTest::newRow("宋体") << "宋体" << "AR PL UMing CN" << true;
    QTest::newRow("SimSun") << "SimSun" << "AR PL UMing CN" << true;
    QTest::newRow("黑体") << "黑体" << "WenQuanYi Micro Hei" << true;
    QTest::newRow("Tahoma") << "Tahoma" << "DejaVu Sans" << true;
    QTest::newRow("Verdana") << "Verdana"
                             << "DejaVu Sans" << true;
    QTest::newRow("MS Sans Serif") << "MS Sans Serif"
                                   << "Liberation Sans" << true;
    QTest::newRow("Microsoft Sans Serif") << "microsoft sans serif"
                                          << "Liberation Sans" << true;
    QTest::newRow("case does not count") << "times new roman" << "Liberation Serif" << true;
    QTest::newRow("an installed face is itself") << "Liberation Mono" << "Liberation Mono" << true;
    QTest::newRow("unknown Chinese face") << "楷体_GB2312" << "AR PL UMing CN" << false;
    QTest::newRow("unknown Western face") << "Arial Rounded MT Bold" << "AR PL UMing CN" << false;
}

// The engine's choice is an installed face, and a QFont made from a known name anywhere in the program
// gets the same face once the substitutions are installed.
void TestFonts::faces() {
    QFETCH(QString, name);
    QFETCH(QString, face);
    QFETCH(bool, known);
    QCOMPARE(FontFaces::faceFor(name), face);
    QCOMPARE(QFontInfo(QFont(FontFaces::faceFor(name))).family(), face);
    FontFaces::install();
    QFont font;
    font.setFamilies(FontFaces::familiesFor(name));
    QCOMPARE(QFontInfo(font).family(), face);
    // A known name stays the font's family, as the template wrote it.
    QCOMPARE(font.family() == name, known);
    if (known)
        QCOMPARE(QFontInfo(QFont(name)).family(), face);
}

void TestFonts::facesUsedByARun_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("faces");

    // One memo per face a template may name, and one that names none (the page's Arial).
    QString memos;
    const QStringList names = {"Arial", "Helvetica", "Times New Roman", "Courier New", "宋体",
                               "黑体",  "Tahoma",    "华文行楷",       ""};
    for (int i = 0; i < names.size(); ++i)
        memos += memo(QStringLiteral("M%1").arg(i), 0, 8 * i, 150, 7, QStringLiteral("Face 字体 %1").arg(i),
                      names.at(i).isEmpty() ? QString()
                                            : QStringLiteral("ParentFont=\"False\" Font.Name=\"%1\"").arg(names.at(i)));
    QTest::newRow("every face") << report(band("TfrxReportTitle", "T", 0, 80, "", memos))
                                << QStringList{"AR PL UMing CN", "DejaVu Sans",      "Liberation Mono",
                                               "Liberation Sans", "Liberation Serif", "WenQuanYi Micro Hei"};

    QFile letter(QStringLiteral(SOURCE_ROOT "/data/Report/介绍信.fr3"));
    QVERIFY(letter.open(QIODevice::ReadOnly));
    QTest::newRow("delivered letter") << letter.readAll() << QStringList{"AR PL UMing CN"};
}

// A run of a real template: every text it prints is measured and drawn in the named faces and no other.
void TestFonts::facesUsedByARun() {
    QFETCH(QByteArray, data);
    QFETCH(QStringList, faces);
    ReportEngine engine;
    QVERIFY2(engine.loadFromData(data), qPrintable(engine.errors().join('\n')));
    engine.setUnresolvedNamesAreWarnings(true);
    engine.setValueCallback([](const QString&, QString*) { return QVariant(QStringLiteral("样本 Sample")); });
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QVERIFY(engine.pageCount() > 0);

    QSet<QString> used, measured;
    for (const PreparedPage& page : engine.pages())
        for (const DrawItem& item : page.items) {
            if (item.kind != DrawItem::Kind::Text || item.text.isEmpty())
                continue;
            used << QFontInfo(item.font).family();
            measured << QFontInfo(MemoTextLayout::unitFont(item.font)).family();
        }
    auto sorted = [](const QSet<QString>& set) {
        QStringList list(set.cbegin(), set.cend());
        list.sort();
        return list;
    };
    faces.sort();
    QCOMPARE(sorted(used), faces);
    QCOMPARE(sorted(measured), faces);
}

// The stand-ins print a line as long as the Windows face does: their vertical metrics and advance widths
// in font units (em 2048) are those published for the Windows face.
void TestFonts::metricTwins_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("ascent");
    QTest::addColumn<double>("descent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("advance");
    QTest::newRow("Arial digits") << "Arial" << 1854.0 << 434.0 << "0123456789" << 11390.0;
    QTest::newRow("Arial letters") << "Arial" << 1854.0 << 434.0 << "Wim" << 1933.0 + 455.0 + 1706.0;
    QTest::newRow("Times New Roman") << "Times New Roman" << 1825.0 << 443.0 << "0123456789" << 10240.0;
    QTest::newRow("Courier New") << "Courier New" << 1705.0 << 615.0 << "Wim" << 3.0 * 1229.0;
}

void TestFonts::metricTwins() {
    QFETCH(QString, name);
    QFETCH(double, ascent);
    QFETCH(double, descent);
    QFETCH(QString, text);
    QFETCH(double, advance);
    QFont font(FontFaces::faceFor(name));
    font.setPixelSize(2048);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QRawFont raw = QRawFont::fromFont(font);
    QVERIFY(raw.isValid());
    QCOMPARE(raw.familyName(), FontFaces::faceFor(name));
    QCOMPARE(std::round(raw.ascent()), ascent);
    QCOMPARE(std::round(raw.descent()), descent);
    double sum = 0;
    for (const QPointF& a : raw.advancesForGlyphIndexes(raw.glyphIndexesForString(text)))
        sum += a.x();
    QCOMPARE(std::round(sum), advance);
}

// Wine's Tahoma has Tahoma's widths but, as Qt reads it, not its ascent: it is used for Tahoma exactly when
// its metrics are Tahoma's, and the rule tells the two apart.
void TestFonts::tahomaTwinOnlyWithTahomaMetrics() {
    const QString wine = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    if (!QFile::exists(wine))
        QSKIP("fonts-wine is not installed");
    const QRawFont raw(wine, 2048);
    QVERIFY(raw.isValid());
    QCOMPARE(raw.familyName(), QStringLiteral("Tahoma"));
    double digits = 0;
    for (const QPointF& a :
         raw.advancesForGlyphIndexes(raw.glyphIndexesForString(QStringLiteral("0123456789"))))
        digits += a.x();
    QCOMPARE(std::round(digits), 11180.0); // Tahoma's widths
    const bool twin = std::round(raw.ascent()) == 2049 && std::round(raw.descent()) == 423;
    QCOMPARE(FontFaces::hasTahomaMetrics(raw), twin);
    QCOMPARE(FontFaces::faceFor(QStringLiteral("Tahoma")),
             twin ? QStringLiteral("Tahoma") : QStringLiteral("DejaVu Sans"));
    // The stand-ins the rule is checked against: DejaVu Sans is not Tahoma, Liberation Sans neither.
    QVERIFY(!FontFaces::hasTahomaMetrics(QRawFont::fromFont(QFont(QStringLiteral("DejaVu Sans")))));
    QFont sans(QStringLiteral("Liberation Sans"));
    sans.setPixelSize(2048);
    QVERIFY(!FontFaces::hasTahomaMetrics(QRawFont::fromFont(sans)));
}

// Windows measures in whole pixels per glyph: a word of 43 px there is 43.3 px in exact advances and must
// still fit a box whose room is 43.2 px, while a box a few pixels too small still cuts it off.
void TestFonts::wordThatFitsOnWindowsFitsHere_data() {
    QTest::addColumn<QString>("widthPx");
    QTest::addColumn<bool>("fits");
    QTest::newRow("the sample's box") << "47,244125" << true;
    QTest::newRow("a pixel more") << "48,244125" << true;
    QTest::newRow("three pixels less") << "44,244125" << false;
    QTest::newRow("much less") << "30" << false;
}

void TestFonts::wordThatFitsOnWindowsFitsHere() {
    QFETCH(QString, widthPx);
    QFETCH(bool, fits);
    const QByteArray data =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><TfrxReport><TfrxReportPage "
                       "Name=\"Page1\"><TfrxReportTitle Name=\"T\" Height=\"40\"><TfrxMemoView Name=\"Memo3\" "
                       "Left=\"10\" Top=\"10\" Width=\"%1\" Height=\"18,89765\" Font.Charset=\"1\" "
                       "Font.Height=\"-12\" Font.Name=\"Arial\" Font.Style=\"1\" HAlign=\"haRight\" "
                       "ParentFont=\"False\" Text=\"Página:\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>")
            .arg(widthPx)
            .toUtf8();
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QCOMPARE(!engine.warnings().contains(QStringLiteral("文本超出框：“Página:”（第 1 页）")), fits);
}

// At 96 dpi a line of 10-point Arial takes its ascent and descent (about 15 px) plus the memo's default
// gap of 2 px: about 17 px a line, as Windows spaces it.
void TestFonts::arialLineAdvance_data() {
    QTest::addColumn<int>("lines");
    QTest::newRow("2 lines") << 2;
    QTest::newRow("10 lines") << 10;
    QTest::newRow("40 lines") << 40;
}

void TestFonts::arialLineAdvance() {
    QFETCH(int, lines);
    DrawItem item;
    item.font = TemplateStyle::defaultFont();
    QCOMPARE(item.font.pointSizeF(), 10.0);
    item.rect = QRectF(0, 0, 150, 400);
    item.text = QStringLiteral("Line");
    const double one = MemoTextLayout(item).requiredHeight();
    QStringList many;
    for (int i = 0; i < lines; ++i)
        many << QStringLiteral("Line %1").arg(i);
    item.text = many.join(QLatin1Char('\n'));
    const double all = MemoTextLayout(item).requiredHeight();
    const double advancePx = (all - one) / (lines - 1) * 96.0 / 25.4;
    QVERIFY2(advancePx > 16.5 && advancePx < 17.5, qPrintable(QString::number(advancePx)));
}

QTEST_MAIN(TestFonts)
#include "tst_engine_fonts.moc"
