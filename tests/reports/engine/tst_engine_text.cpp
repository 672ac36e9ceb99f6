// How the engine reads and prints text: number and date formats in the program's locale, the colours of
// HTML memos, and the code pages of old templates chosen by each object's font.
#include "reports/engine/Fr3Reader.h"
#include "reports/engine/Fr3Writer.h"
#include "reports/engine/MemoTextLayout.h"
#include "reports/engine/ReportEngine.h"
#include "reports/engine/TextCodec.h"
#include "reports/engine/ValueFormatter.h"

#include "TemplateText.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QtTest>

using namespace reports::engine;

namespace {

// The program runs in the Chinese locale; tests run in C. Each test that depends on it says so.
class ChineseLocale {
public:
    // The constructor copies the current default locale before replacing it. The destructor puts
    // that copy back, so the Chinese locale ends with the scope even when a failed QCOMPARE
    // returns from the test early.
    ChineseLocale() : m_before(QLocale()) { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }
    ~ChineseLocale() { QLocale::setDefault(m_before); }

private:
    // The default locale in force before construction, restored by the destructor.
    QLocale m_before;
};

// Gives the bytes a legacy template would hold for text stored in the named code page. The codec
// name must be one QStringEncoder knows.
QByteArray encoded(const char* codec, const QString& text) {
    QStringEncoder encoder(codec);
    return QByteArray(encoder.encode(text));
}

// The two declarations differ only by standalone="no". Each code-page case is read under both of
// them.
const QByteArray AnsiHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
const QByteArray Utf8Header = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n";

// A page with one band holding one memo; charsets empty leave the attribute out.
QByteArray oneMemo(const QByteArray& header, const QByteArray& bandCharset, const QByteArray& memoCharset,
                   const QByteArray& textBytes, const QByteArray& hintBytes = "plain") {
    // Bytes are spliced in raw, with no escaping, so textBytes and hintBytes must hold no double
    // quote. For example, bandCharset "204" with an empty memoCharset puts ParentFont and
    // Font.Charset on the band only, so the memo takes the band's font.
    QByteArray data = header + "<TfrxReport Version=\"6.0\"><TfrxReportPage Name=\"Page1\">"
                               "<TfrxMasterData Name=\"Band\"";
    if (!bandCharset.isEmpty())
        data += " ParentFont=\"False\" Font.Charset=\"" + bandCharset + "\"";
    // Hint defaults to the readable "plain". Tests that pass odd bytes only as Text then have
    // exactly one attribute that can fail to decode.
    data += "><TfrxMemoView Name=\"Memo1\" Hint=\"" + hintBytes + "\"";
    if (!memoCharset.isEmpty())
        data += " ParentFont=\"False\" Font.Charset=\"" + memoCharset + "\"";
    data += " Text=\"" + textBytes + "\"/></TfrxMasterData></TfrxReportPage></TfrxReport>";
    return data;
}

} // namespace

// Each _data slot fills a table that Qt Test runs its matching slot over, once per row; the slot
// reads its columns with QFETCH under the same names and types.
class TestText : public QObject {
    Q_OBJECT
private slots:
    void formatFloat_data();
    void formatFloat();
    void displayFormats_data();
    void displayFormats();
    void inlineFormatsInAMemo_data();
    void inlineFormatsInAMemo();
    void money_data();
    void money();
    void monthAndDayNames_data();
    void monthAndDayNames();
    void htmlColours_data();
    void htmlColours();
    void codePageOfTheFont_data();
    void codePageOfTheFont();
    void codePageSetting();
    void undecodableBytesAreKept_data();
    void undecodableBytesAreKept();
    void hugeQuotesAreCut_data();
    void hugeQuotesAreCut();
};

// Masks hold up to three ';' sections: positive, negative and zero. A comma anywhere among the
// integer placeholders groups the digits in threes. Quoted text is printed as it stands, commas
// included.
void TestText::formatFloat_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("leading comma") << ",0.00" << 1234567.891 << "1,234,567.89";
    QTest::newRow("leading comma, small") << ",0.00" << 999.5 << "999.50";
    QTest::newRow("leading comma, negative") << ",0.00" << -1234567.891 << "-1,234,567.89";
    QTest::newRow("leading comma, integer") << ",0" << 1000.0 << "1,000";
    QTest::newRow("usual mask") << "#,##0.00" << 1234567.891 << "1,234,567.89";
    QTest::newRow("comma between zeros") << "0,000.0" << 7654321.0 << "7,654,321.0";
    QTest::newRow("comma after the digits") << "0,.00" << 12345.0 << "12,345.00";
    QTest::newRow("comma before hashes") << "#,#" << 123456789.0 << "123,456,789";
    QTest::newRow("quoted comma is text") << "'a,b '0" << 1234.0 << "a,b 1234";
    QTest::newRow("prefix and comma") << "'¥',0.00" << 1234.5 << "¥1,234.50";
    QTest::newRow("suffix") << ",0.00'元'" << 1234.5 << "1,234.50元";
    QTest::newRow("negative section") << "#,##0.00;(#,##0.00)" << -1234.5 << "(1,234.50)";
    QTest::newRow("negative section, positive") << "#,##0.00;(#,##0.00)" << 1234.5 << "1,234.50";
    // An empty negative section falls back to the positive one with a minus sign.
    QTest::newRow("empty negative section") << ",0.00;;'零'" << -1234.5 << "-1,234.50";
    QTest::newRow("zero section") << ",0.00;(,0.00);'零'" << 0.0 << "零";
    // 0.001 prints as 0.00 under this mask, so the zero section is chosen although the value is
    // positive.
    QTest::newRow("rounds to zero: zero section") << "0.00;-0.00;'-'" << 0.001 << "-";
    QTest::newRow("negative rounds to zero: zero section") << "0.00;(0.00);'-'" << -0.004 << "-";
    // -0.4 rounds to 0. With no zero section it prints as plain "0", not "(0)", so a value that
    // rounds to zero does not take the negative section.
    QTest::newRow("negative rounds to zero, no zero section") << "0;(0)" << -0.4 << "0";
    QTest::newRow("negative rounds to zero, one section") << ",0.00" << -0.001 << "0.00";
    // An empty zero section falls back to the positive section.
    QTest::newRow("zero section with empty positive") << "0.0;;" << 0.0 << "0.0";
    // '#' places print nothing for a leading zero: 0.5 gives ".5", not "0.5".
    QTest::newRow("hashes drop leading zero") << "#,###.##" << 0.5 << ".5";
    QTest::newRow("optional decimals") << ",0.##" << 1234.0 << "1,234";
    QTest::newRow("no placeholder") << "'n/a'" << 5.0 << "n/a";
    QTest::newRow("large amount") << ",0.00" << 123456789012.34 << "123,456,789,012.34";
}

void TestText::formatFloat() {
    QFETCH(QString, mask);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(ValueFormatter::formatFloat(mask, value), expected);
}

// A memo's display format and the inline "#n" form go through the same rules.
void TestText::displayFormats_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("leading comma on text") << QVariant(QStringLiteral("1234567.5")) << ",0.00"
                                           << "1,234,567.50";
    QTest::newRow("leading comma on int") << QVariant(-9876543) << ",0"
                                          << "-9,876,543";
    QTest::newRow("printf grouped") << QVariant(1234.5) << "%2.2n"
                                    << "1,234.50";
    QTest::newRow("not a number prints as itself") << QVariant(QStringLiteral("abc")) << ",0.00"
                                                   << "abc";
}

void TestText::displayFormats() {
    QFETCH(QVariant, value);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    // The 'n' kind letter picks the numeric rules, the same ones the "#n" inline form uses.
    QCOMPARE(ValueFormatter::applyFormat(value, QLatin1Char('n'), format), expected);
}

// An empty attributes cell leaves the memo without a DisplayFormat. The format then comes only
// from the text, through "#n" or FormatFloat.
void TestText::inlineFormatsInAMemo_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("printed");
    QTest::newRow("#n with a leading comma") << "合计：[1234567.891 #n,0.00]"
                                             << ""
                                             << "合计：1,234,567.89";
    QTest::newRow("#n with sections") << "[-1234.5 #n#,##0.00;(#,##0.00)]"
                                      << ""
                                      << "(1,234.50)";
    // A value of 0 picks the third section, the quoted text.
    QTest::newRow("#n zero section") << "[0 #n,0.00;-,0.00;'无']"
                                     << ""
                                     << "无";
    QTest::newRow("display format of the memo")
        << "[7654321]"
        << "DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\",0.0\""
        << "7,654,321.0";
    QTest::newRow("FormatFloat in an expression") << "[FormatFloat(',0.00', 98765.4)]"
                                                  << ""
                                                  << "98,765.40";
}

// The same rules reach a printed memo, whichever of the three ways the template asks for a format.
void TestText::inlineFormatsInAMemo() {
    using namespace templatetext;
    QFETCH(QString, text);
    QFETCH(QString, attributes);
    QFETCH(QString, printed);
    // The template is a single report title band holding memo M. If prepare fails, its errors
    // become the failure message.
    ReportEngine engine;
    QVERIFY(engine.loadFromData(
        report(band("TfrxReportTitle", "T", 0, 20, "", memo("M", 0, 0, 100, 8, text, attributes)))));
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    // The last item named M on any page wins. If no such item exists, found stays empty and the
    // compare fails.
    QString found;
    for (const PreparedPage& page : engine.pages())
        for (const DrawItem& item : page.items)
            if (item.objectName == QLatin1String("M"))
                found = item.text;
    QCOMPARE(found, printed);
}

void TestText::money_data() {
    // When chinese is true, the row runs under the ChineseLocale guard; otherwise it runs in the
    // test's own locale.
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("yuan") << true << "%2.2m" << 1234.5 << "¥1,234.50";
    QTest::newRow("yuan, large") << true << "%2.2m" << 1234567.891 << "¥1,234,567.89";
    // Qt's Chinese locale shows a negative amount in brackets.
    QTest::newRow("yuan, negative") << true << "%2.2m" << -1234.5 << "(¥1,234.50)";
    // 99.5 with no decimals gives 100.
    QTest::newRow("yuan, no decimals") << true << "%0.0m" << 99.5 << "¥100";
    QTest::newRow("yuan, half to even") << true << "%2.2m" << 0.125 << "¥0.12";
    // -0.001 rounds to 0.00 and prints with neither brackets nor a minus sign.
    QTest::newRow("yuan, negative rounds to zero") << true << "%2.2m" << -0.001 << "¥0.00";
    QTest::newRow("yuan, text around") << true << "合计%2.2m整" << 5.0 << "合计¥5.00整";
    // The width counts the symbol. "¥5.00" is five characters, so seven spaces pad it on the left
    // to 12.
    QTest::newRow("yuan, width") << true << "%12.2m" << 5.0 << "       ¥5.00";
    QTest::newRow("C locale has no symbol") << false << "%2.2m" << 1234.5 << "1,234.50";
    QTest::newRow("C locale, negative") << false << "%2.2m" << -1234.5 << "-1,234.50";
}

void TestText::money() {
    QFETCH(bool, chinese);
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, expected);
    // The optional holds the guard only for Chinese rows. emplace switches the locale, and the
    // guard's destructor restores it when the function returns, early returns included.
    std::optional<ChineseLocale> locale;
    if (chinese)
        locale.emplace();
    QString out;
    // formatPrintf reports success through its return value and writes the text through the
    // pointer.
    QVERIFY(ValueFormatter::formatPrintf(format, value, &out));
    QCOMPARE(out, expected);
}

// In these patterns 'mm' after a date is the month and 'nn' is minutes. Only the names of months
// and days follow the default locale; numeric fields print the same in both locales.
void TestText::monthAndDayNames_data() {
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    // 2024-03-08 was a Friday.
    QTest::newRow("long month") << true << "mmmm"
                                << "三月";
    QTest::newRow("short month") << true << "mmm"
                                 << "3月";
    QTest::newRow("long day") << true << "dddd"
                              << "星期五";
    QTest::newRow("short day") << true << "ddd"
                               << "周五";
    QTest::newRow("mixed") << true << "yyyy年mmmm d日 dddd"
                           << "2024年三月 8日 星期五";
    QTest::newRow("numbers stay numbers") << true << "yyyy-mm-dd hh:nn"
                                          << "2024-03-08 14:05";
    QTest::newRow("C locale month") << false << "mmmm"
                                    << "March";
    QTest::newRow("C locale day") << false << "ddd"
                                  << "Fri";
}

void TestText::monthAndDayNames() {
    QFETCH(bool, chinese);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    std::optional<ChineseLocale> locale;
    if (chinese)
        locale.emplace();
    // One fixed instant, 14:05, serves every row.
    const QDateTime when(QDate(2024, 3, 8), QTime(14, 5));
    // The display-format path with kind 'd' must give exactly what formatDateTime gives, so both
    // share one set of pattern rules.
    QCOMPARE(ValueFormatter::formatDateTime(pattern, when), expected);
    QCOMPARE(ValueFormatter::applyFormat(when, QLatin1Char('d'), pattern), expected);
}

// Each colour cell goes verbatim into color=, with its own quotes if it has any. The rows cover cl
// constants, mixed case, single quotes, no quotes, #RRGGBB, HTML names, $-hex and decimal numbers,
// and names that set no colour.
void TestText::htmlColours_data() {
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("expected"); // empty: the text keeps the memo's colour
    QTest::newRow("clBlue") << "\"clBlue\""
                            << "#0000ff";
    QTest::newRow("clMaroon") << "\"clMaroon\""
                              << "#800000";
    QTest::newRow("clGreen") << "\"clGreen\""
                             << "#008000";
    QTest::newRow("clOlive") << "\"clOlive\""
                             << "#808000";
    QTest::newRow("clNavy") << "\"clNavy\""
                            << "#000080";
    QTest::newRow("clPurple") << "\"clPurple\""
                              << "#800080";
    QTest::newRow("clTeal") << "\"clTeal\""
                            << "#008080";
    QTest::newRow("clGray") << "\"clGray\""
                            << "#808080";
    QTest::newRow("clSilver") << "\"clSilver\""
                              << "#c0c0c0";
    QTest::newRow("clRed") << "\"clRed\""
                           << "#ff0000";
    QTest::newRow("clLime") << "\"clLime\""
                            << "#00ff00";
    QTest::newRow("clYellow") << "\"clYellow\""
                              << "#ffff00";
    QTest::newRow("clFuchsia") << "\"clFuchsia\""
                               << "#ff00ff";
    QTest::newRow("clAqua") << "\"clAqua\""
                            << "#00ffff";
    QTest::newRow("clWhite") << "\"clWhite\""
                             << "#ffffff";
    QTest::newRow("clBlack") << "\"clBlack\""
                             << "#000000";
    QTest::newRow("clMoneyGreen") << "\"clMoneyGreen\""
                                  << "#c0dcc0";
    QTest::newRow("clSkyBlue") << "\"clSkyBlue\""
                               << "#a6caf0";
    QTest::newRow("clCream") << "\"clCream\""
                             << "#fffbf0";
    QTest::newRow("clMedGray") << "\"clMedGray\""
                               << "#a0a0a4";
    QTest::newRow("any case, single quotes") << "'CLNAVY'"
                                             << "#000080";
    QTest::newRow("unquoted") << "clPurple"
                              << "#800080";
    QTest::newRow("#RRGGBB") << "\"#12AB34\""
                             << "#12ab34";
    QTest::newRow("HTML name") << "\"teal\""
                               << "#008080";
    QTest::newRow("HTML name olive") << "olive"
                                     << "#808000";
    // The number is read with the low byte as red. In 0x00FF0000 red and green are 00 and the
    // third byte is blue, which gives #0000ff.
    QTest::newRow("Delphi hex is BGR") << "\"$00FF0000\""
                                       << "#0000ff";
    // 255 is 0x0000FF. Its low byte, ff, goes to red.
    QTest::newRow("decimal is BGR") << "\"255\""
                                    << "#ff0000";
    // An empty expected value means no range carries a foreground brush, so found stays empty.
    QTest::newRow("clNone draws nothing new") << "\"clNone\""
                                              << "";
    QTest::newRow("unknown name") << "\"clNothing\""
                                  << "";
}

// In the plain text "abcd" the coloured span "bc" starts at offset 1 and is 2 long.
void TestText::htmlColours() {
    QFETCH(QString, colour);
    QFETCH(QString, expected);
    QList<QTextLayout::FormatRange> ranges;
    const QString html = QStringLiteral("a<font color=%1>bc</font>d").arg(colour);
    // parseHtml returns the text with its tags removed and fills ranges with the formatting it
    // found.
    QCOMPARE(MemoTextLayout::parseHtml(html, &ranges), QStringLiteral("abcd"));
    QString found;
    // Only ranges with a foreground brush count, and each must cover exactly "bc". QColor::name()
    // writes lowercase, so "#12AB34" is expected back as "#12ab34".
    for (const auto& r : ranges)
        if (r.format.hasProperty(QTextFormat::ForegroundBrush)) {
            QCOMPARE(r.start, 1);
            QCOMPARE(r.length, 2);
            found = r.format.foreground().color().name();
        }
    QCOMPARE(found, expected);
}

// An empty charset cell leaves out that Font.Charset. The codec is the encoding the reader must
// decode with. A memo's own charset overrides its band's, and a memo without one takes its band's.
// The values "1" and "0", and no charset at all, fall back to the reader's code-page setting.
void TestText::codePageOfTheFont_data() {
    QTest::addColumn<QByteArray>("bandCharset");
    QTest::addColumn<QByteArray>("memoCharset");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("text");
    QTest::newRow("134 GBK") << QByteArray() << QByteArray("134") << QByteArray("GBK") << "工程名称：长沙";
    QTest::newRow("136 Big5") << QByteArray() << QByteArray("136") << QByteArray("Big5") << "繁體中文報表";
    QTest::newRow("204 Windows-1251")
        << QByteArray() << QByteArray("204") << QByteArray("windows-1251") << "Привет, мир";
    QTest::newRow("238 Windows-1250")
        << QByteArray() << QByteArray("238") << QByteArray("windows-1250") << "Zażółć gęślą jaźń";
    QTest::newRow("161 Windows-1253")
        << QByteArray() << QByteArray("161") << QByteArray("windows-1253") << "Καλημέρα κόσμε";
    QTest::newRow("162 Windows-1254")
        << QByteArray() << QByteArray("162") << QByteArray("windows-1254") << "Günaydın ışık ğş";
    QTest::newRow("128 Shift-JIS") << QByteArray() << QByteArray("128") << QByteArray("Shift_JIS")
                                   << "日本語のテキスト";
    QTest::newRow("band's charset reaches its memo")
        << QByteArray("204") << QByteArray() << QByteArray("windows-1251") << "Счёт №5";
    QTest::newRow("memo's own charset wins")
        << QByteArray("204") << QByteArray("238") << QByteArray("windows-1250") << "Łódź";
    QTest::newRow("1 is the setting (GBK)")
        << QByteArray() << QByteArray("1") << QByteArray("GBK") << "介绍信";
    QTest::newRow("0 is the setting (GBK)")
        << QByteArray("0") << QByteArray() << QByteArray("GBK") << "授权委托书";
    QTest::newRow("absent is the setting (GBK)")
        << QByteArray() << QByteArray() << QByteArray("GBK") << "项目";
}

// The same bytes in the memo's text and in another attribute, in a file of ANSI attributes and in a
// UTF-8 one (whose writer left code-page bytes behind); saved and read again, the text stays.
void TestText::codePageOfTheFont() {
    QFETCH(QByteArray, bandCharset);
    QFETCH(QByteArray, memoCharset);
    QFETCH(QByteArray, codec);
    QFETCH(QString, text);
    // If the encoded bytes matched the UTF-8 ones, the row would test nothing; the next check
    // rules that out.
    const QByteArray bytes = encoded(codec.constData(), text);
    QVERIFY(bytes != text.toUtf8());
    // The same bytes go into Text and Hint, so decoding must reach every attribute of the object,
    // not Text alone.
    for (const QByteArray& header : {AnsiHeader, Utf8Header}) {
        Fr3Reader reader;
        ReportTemplate t;
        QVERIFY2(reader.readData(oneMemo(header, bandCharset, memoCharset, bytes, bytes), &t),
                 qPrintable(reader.errorString()));
        // A row whose bytes all decode must raise no warning.
        QVERIFY2(reader.warnings().isEmpty(), qPrintable(reader.warnings().join('\n')));
        const TemplateNode* memo = t.root().findByName(QStringLiteral("Memo1"));
        QVERIFY(memo);
        QCOMPARE(memo->value(QStringLiteral("Text")), text);
        QCOMPARE(memo->value(QStringLiteral("Hint")), text);

        // The writer saves the decoded text as UTF-8. Reading that output again must give a
        // template equal to the first.
        const QByteArray saved = Fr3Writer::write(t);
        QVERIFY(saved.contains(text.toUtf8()));
        ReportTemplate again;
        QVERIFY(reader.readData(saved, &again));
        QVERIFY(again == t);
    }
}

// Charset "1" sends the memo to the reader's legacy code page, so the same bytes decode one way or
// another depending on that setting.
void TestText::codePageSetting() {
    const QString russian = QStringLiteral("Доверенность");
    const QByteArray data = oneMemo(AnsiHeader, QByteArray(), QByteArray("1"),
                                    encoded("windows-1251", russian), encoded("windows-1251", russian));
    Fr3Reader reader;
    ReportTemplate t;
    QVERIFY(reader.readData(data, &t));
    // Read as GBK these bytes are Chinese-looking nonsense, never the Russian text.
    QVERIFY(t.root().findByName(QStringLiteral("Memo1"))->value(QStringLiteral("Text")) != russian);

    // This changes the current reader only. Reading again into t replaces the memo's value.
    QVERIFY(reader.setLegacyCodePage(1251));
    QCOMPARE(reader.legacyCodePage(), 1251);
    QVERIFY(reader.readData(data, &t));
    QCOMPARE(t.root().findByName(QStringLiteral("Memo1"))->value(QStringLiteral("Text")), russian);
    QCOMPARE(t.root().findByName(QStringLiteral("Memo1"))->value(QStringLiteral("Hint")), russian);

    // A code page nothing converts is refused and changes nothing.
    QVERIFY(!reader.setLegacyCodePage(12345));
    QVERIFY(!reader.setLegacyCodePage(0));
    QCOMPARE(reader.legacyCodePage(), 1251);

    // The host's default reaches every reader made after it is set.
    const int before = Fr3Reader::defaultLegacyCodePage();
    QCOMPARE(before, 936);
    QVERIFY(Fr3Reader::setDefaultLegacyCodePage(1251));
    // A reader made after the change picks up the new default.
    Fr3Reader later;
    QVERIFY(later.readData(data, &t));
    QCOMPARE(t.root().findByName(QStringLiteral("Memo1"))->value(QStringLiteral("Text")), russian);
    QVERIFY(!Fr3Reader::setDefaultLegacyCodePage(-1));
    QCOMPARE(Fr3Reader::defaultLegacyCodePage(), 1251);
    QVERIFY(Fr3Reader::setDefaultLegacyCodePage(before));
}

// The codePage cell is the number the warning must name. A file with no charset uses the setting,
// 936; the other rows name a charset on the memo.
void TestText::undecodableBytesAreKept_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("codePage");
    // FF is no lead byte in GBK; 81 20 is a lead byte without its trail.
    QTest::newRow("GBK, ANSI file") << AnsiHeader << QByteArray() << QByteArray("ab\xFF\xFE\x81 cd") << 936;
    QTest::newRow("GBK, UTF-8 file") << Utf8Header << QByteArray("134") << QByteArray("\xD6\xD0\xFF") << 936;
    // 0x98 has no character in Windows-1251.
    QTest::newRow("1251") << AnsiHeader << QByteArray("204") << QByteArray("\xCF\x98\xF0") << 1251;
}

// Bytes that are neither UTF-8 nor the code page are kept as they were: a warning names the object and the
// attribute, and saving writes the same bytes back, never U+FFFD.
void TestText::undecodableBytesAreKept() {
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, bytes);
    QFETCH(int, codePage);
    Fr3Reader reader;
    ReportTemplate t;
    // The Hint stays "plain", so Text is the only attribute that can fail to decode, and exactly
    // one warning is expected.
    QVERIFY2(reader.readData(oneMemo(header, QByteArray(), charset, bytes), &t),
             qPrintable(reader.errorString()));
    QCOMPARE(reader.warnings().size(), 1);
    const QString warning = reader.warnings().first();
    QVERIFY2(warning.contains(QStringLiteral("Memo1")) && warning.contains(QStringLiteral("Text")) &&
                 warning.contains(QString::number(codePage)),
             qPrintable(warning));

    const QByteArray saved = Fr3Writer::write(t);
    // EF BF BD is the UTF-8 form of U+FFFD.
    QVERIFY(!saved.contains("\xEF\xBF\xBD"));
    QVERIFY(saved.contains("Text=\"" + bytes + "\""));
    ReportTemplate again;
    // A second read through the same reader again gives one warning, not two, so each read starts
    // with an empty warning list. Writing the template again reproduces saved byte for byte.
    QVERIFY(reader.readData(saved, &again));
    QVERIFY(again == t);
    QCOMPARE(reader.warnings().size(), 1);
    QCOMPARE(Fr3Writer::write(again), saved);

    // A new text replaces the kept bytes.
    TemplateNode* memo = t.root().findByName(QStringLiteral("Memo1"));
    memo->setValue(QStringLiteral("Text"), QStringLiteral("新文字"));
    const QByteArray edited = Fr3Writer::write(t);
    QVERIFY(!edited.contains(bytes));
    QVERIFY(edited.contains(QStringLiteral("Text=\"新文字\"").toUtf8()));
}

// Whatever a template quotes, a message shows at most 200 characters of it and stays short.
void TestText::hugeQuotesAreCut_data() {
    using namespace templatetext;
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("mentions"); // what the messages must still say
    // huge is 1,000,000 'q' and longName is 150,000 'n'. Either would break the limits checked in
    // hugeQuotesAreCut if it were copied whole into a message.
    const QString huge(1000000, QLatin1Char('q'));
    const QString longName(150000, QLatin1Char('n'));
    QTest::newRow("unknown name of 150,000 characters")
        << report(band("TfrxReportTitle", "T", 0, 10, "", memo("M1", 0, 0, 50, 5, '[' + longName + ']')))
        << "M1";
    QTest::newRow("memo text of a megabyte around a bad expression")
        << report(band("TfrxReportTitle", "T", 0, 10, "", memo("M2", 0, 0, 50, 5, huge + "[1 +]" + huge)))
        << "M2";
    QTest::newRow("object name of a megabyte")
        << report(band("TfrxReportTitle", "T", 0, 10, "", memo(huge, 0, 0, 50, 5, "[1 +]"))) << "Text";
    QTest::newRow("filter of 150,000 characters")
        << report(band("TfrxMasterData", "Data1", 0, 10, "RowCount=\"1\" Filter=\"" + longName + "\"", ""))
        << "Data1";
    QTest::newRow("linked picture of a megabyte")
        << report(
               band("TfrxReportTitle", "T", 0, 60, "",
                    "<TfrxPictureView Name=\"Pic\" Width=\"50\" Height=\"50\" FileLink=\"" + huge + "\"/>"))
        << "FileLink";
    QTest::newRow("object class of a megabyte")
        << report(band("TfrxReportTitle", "T", 0, 10, "", "<Tfrx" + huge + " Name=\"Odd\"/>")) << "Odd";
    QTest::newRow("attribute name of a megabyte without a value")
        << report(band("TfrxReportTitle", "T", 0, 10, "", "<TfrxMemoView Name=\"M\" " + huge + "/>"))
        << "属性";
    QTest::newRow("undecodable bytes under a name of a megabyte")
        << (AnsiHeader + "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMemoView Name=\"" + huge.toUtf8() +
            "\" Text=\"\xFF\xFF\"/></TfrxReportPage></TfrxReport>")
        << "Text";
}

void TestText::hugeQuotesAreCut() {
    QFETCH(QByteArray, data);
    QFETCH(QString, mentions);
    QElapsedTimer timer;
    timer.start();
    ReportEngine engine;
    QStringList messages;
    // When loading fails, only the load errors are checked. Otherwise prepare's result is ignored
    // and its errors and warnings are collected. Either way at least one message must exist.
    if (engine.loadFromData(data)) {
        engine.prepare();
        messages = engine.errors() + engine.warnings();
    } else {
        messages = engine.errors();
    }
    QVERIFY(!messages.isEmpty());
    // The pattern matches a run of 201 identical q or n, one more than the 200 characters a
    // message may quote. It is static so it is compiled once.
    static const QRegularExpression longRun(QStringLiteral("([qn])\\1{200}"));
    for (const QString& m : messages) {
        // A failure prints only the first 300 characters, so the test's own report stays short.
        QVERIFY2(m.size() <= 600, qPrintable(m.left(300)));
        QVERIFY2(!longRun.match(m).hasMatch(), qPrintable(m.left(300)));
    }
    QVERIFY2(messages.join('\n').contains(mentions), qPrintable(messages.join('\n').left(2000)));
    // The whole load and prepare must finish within 20 seconds on these megabyte inputs.
    QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
}

// QTEST_MAIN starts a GUI application object for the text-layout and font work here, while the
// capitals test uses the GUI-less form.
QTEST_MAIN(TestText)
#include "tst_engine_text.moc"
