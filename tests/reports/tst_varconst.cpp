// The macro-variable list: its fixed text, the window, and printing it.
#include "support/Modal.h"
#include "support/TestEnv.h"

#include "reports/VarConst.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A word as pdftotext places it, in points from the page's top left.
struct PdfWord {
    // Page is the zero-based index of the page the word was found on, and the four coordinates are
    // the word's box in PDF points.
    int page;
    double xMin, yMin, xMax, yMax;
    QString text;
};

// Pages counts the page tags in the pdftotext output, and words keeps the order in which the tool
// wrote them. A result with zero pages means the tool could not be run or read.
struct PdfText {
    int pages = 0;
    QList<PdfWord> words;
};

// Runs pdftotext with -bbox, which writes an HTML file beside the PDF. The regex then scans that
// file once, from start to end. If the tool takes longer than 60 s, exits with a non-zero code, or
// its output cannot be opened, an empty result comes back, and the callers' page-count comparisons
// then fail.
PdfText readPdf(const QString& pdf) {
    PdfText result;
    const QString html = pdf + QStringLiteral(".html");
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, html});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return result;
    QFile file(html);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QString text = QString::fromUtf8(file.readAll());
    // The alternation matches either the start of a page element or one whole word element. One
    // global match therefore sees page breaks and words in document order. Static, so the pattern
    // is compiled once for all tests.
    static const QRegularExpression tag(QStringLiteral(
        R"re(<page\b|<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // A page tag only advances the count. Every word that follows it belongs to that page.
        if (m.captured(0) == QStringLiteral("<page")) {
            ++result.pages;
            continue;
        }
        QString word = m.captured(5);
        // &amp; is decoded last. This way an escaped "&amp;lt;" becomes the text "&lt;" rather
        // than "<".
        word.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        // The page index is pages - 1, so words after the first page tag get page 0 and words
        // after the second get page 1.
        result.words.append({result.pages - 1, m.captured(1).toDouble(), m.captured(2).toDouble(),
                             m.captured(3).toDouble(), m.captured(4).toDouble(), word});
    }
    return result;
}

// Strips every whitespace character. pdftotext drops blanks between words, so a printed line is
// compared with its source only once the blanks are removed.
QString withoutBlanks(QString s) {
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

// Columns as the list counts them: two for a Chinese or box-drawing character, one for ASCII.
int columns(const QString& s) {
    // Counts UTF-16 code units, one column for each unit below 0x80 and two for any other. For
    // example, twelve blanks followed by "┌" give 12 + 2 = 14.
    int n = 0;
    for (QChar c : s)
        n += c.unicode() < 0x80 ? 1 : 2;
    return n;
}

// Removes trailing blanks only. Tabs and other whitespace at the end stay.
QString rightTrimmed(QString s) {
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

// Converts the form's print units to PDF points, at 72 points per inch. At 300 dpi a 24-unit line
// step is 5.76 pt.
constexpr double unitsToPoints = 72.0 / TFrmVarConst::PrintResolution;
// The number of lines one printed page holds. 121 lines fit on one page, 123 fill it, and 124
// start a second page.
constexpr int linesPerPage = 123;
// Zero-based indices, into the fixed text, of the table's top border line and bottom border line.
constexpr int firstTableLine = 8;
constexpr int lastTableLine = 108;

} // namespace

class TestVarConst : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void fixedTextEqualsFixture();
    void tableColumnsLineUp();
    void screenFontKeepsColumns();
    void dialogShape();
    void dialogControls_data();
    void dialogControls();
    void closeButtonCloses();
    void reopeningRestoresFixedText();
    void showVarConstNeedsNoRight();
    void printPositions_data();
    void printPositions();
    void printedTableLinesUp();
    void printButtonPrintsEdits();
    void printFailureIsReported();
};

// QtTest calls cleanup after every test function, so windows left over by one test are closed
// before the next test runs.
void TestVarConst::cleanup() {
    closeLeftovers();
}

void TestVarConst::fixedTextEqualsFixture() {
    // TEST_DATA_DIR is joined to the literal by string concatenation at compile time.
    QFile file(QStringLiteral(TEST_DATA_DIR "/varconst.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    // The fixture must end with exactly one newline. Chopping it before the split keeps an empty
    // last entry out of the list, so 121 lines compare with 121.
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    text.chop(1);
    const QStringList expected = text.split(QLatin1Char('\n'));
    QCOMPARE(expected.size(), 121);

    const QStringList lines = TFrmVarConst::FixedText();
    QCOMPARE(lines.size(), 121);
    // Failure messages count lines from 1 so they match the fixture file in an editor.
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(lines.at(i) == expected.at(i), qPrintable(QStringLiteral("line %1: \"%2\" instead of \"%3\"")
                                                               .arg(i + 1)
                                                               .arg(lines.at(i), expected.at(i))));
}

// Every line of the table ends at the same column, and the cell borders of every row fall on the rules'
// joints.
void TestVarConst::tableColumnsLineUp() {
    // The joint is the column width of the top border up to its first "┬". Every row's first inner
    // border must land on that column.
    const QStringList lines = TFrmVarConst::FixedText();
    const QString top = lines.at(firstTableLine);
    QVERIFY(top.startsWith(QString(12, QLatin1Char(' ')) + QStringLiteral("┌")));
    QVERIFY(lines.at(lastTableLine).contains(QStringLiteral("└")));
    const int joint = columns(top.left(top.indexOf(QStringLiteral("┬"))));
    for (int i = firstTableLine; i <= lastTableLine; ++i) {
        // Trailing blanks are ignored, so rows that differ only in padding still compare equal in
        // width.
        const QString line = rightTrimmed(lines.at(i));
        QVERIFY2(line.startsWith(QString(12, QLatin1Char(' '))) && !line.at(12).isSpace(),
                 qPrintable(QString::number(i + 1)));
        QVERIFY2(columns(line) == columns(rightTrimmed(top)), qPrintable(QString::number(i + 1)));
        // The search starts at index 13, just past the left border at index 12, so the left edge
        // itself is never taken as the inner border.
        const qsizetype border = line.indexOf(QRegularExpression(QStringLiteral("[│┼┬┴]")), 13);
        QVERIFY(border > 0);
        // A heading spans both cells: its next border is the right edge.
        if (!line.contains(QStringLiteral("变量区")) && !line.contains(QStringLiteral("法人委托区")))
            QVERIFY2(columns(line.left(border)) == joint, qPrintable(QString::number(i + 1)));
    }
}

// Checks the memo's real font, not the column count: every table row must measure exactly as wide
// as the top border. A font that does not draw Chinese and box characters at double width fails
// here, and the message names the family in use.
void TestVarConst::screenFontKeepsColumns() {
    TestEnv env;
    TFrmVarConst form(env.ctx());
    auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("MemoVar"));
    QVERIFY(memo);
    const QFontMetricsF fm(memo->font());
    const QStringList lines = TFrmVarConst::FixedText();
    const qreal width = fm.horizontalAdvance(rightTrimmed(lines.at(firstTableLine)));
    QVERIFY(width > 0);
    for (int i = firstTableLine; i <= lastTableLine; ++i)
        QVERIFY2(
            qFuzzyCompare(fm.horizontalAdvance(rightTrimmed(lines.at(i))), width),
            qPrintable(QStringLiteral("line %1 in %2").arg(i + 1).arg(QFontInfo(memo->font()).family())));
    // The two columns of a Chinese character are two blanks wide.
    QCOMPARE(fm.horizontalAdvance(QStringLiteral("宏")), 2 * fm.horizontalAdvance(QStringLiteral(" ")));
    // Every line is readable without scrolling sideways.
    form.show();
    // The viewport only has its final width once the window is exposed. Measuring earlier would
    // compare against a size from before layout.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (const QString& line : lines)
        QVERIFY2(fm.horizontalAdvance(line) < memo->viewport()->width(), qPrintable(line));
}

void TestVarConst::dialogShape() {
    TestEnv env;
    TFrmVarConst form(env.ctx());
    // Minimum size equal to maximum size means the user cannot resize the dialog.
    QCOMPARE(form.objectName(), QStringLiteral("FrmVarConst"));
    QCOMPARE(form.windowTitle(), QStringLiteral("系统宏变量"));
    QCOMPARE(form.size(), QSize(500, 579));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));

    auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("MemoVar"));
    QVERIFY(memo);
    QCOMPARE(memo->size(), QSize(484, 475));
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(!memo->isReadOnly());
    QCOMPARE(form.MemoLines(), TFrmVarConst::FixedText());

    // The memo has the keys first, so PageUp and PageDown page through the list at once.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(QApplication::focusWidget(), memo);
    // The cursor's top is recorded before paging, so the test can check that PageUp scrolls the
    // view back to where it began and does not just move the cursor.
    const int top = memo->cursorRect().top();
    QTest::keyClick(memo, Qt::Key_PageDown);
    QVERIFY(memo->textCursor().blockNumber() > 10);
    QTest::keyClick(memo, Qt::Key_PageUp);
    QCOMPARE(memo->textCursor().blockNumber(), 0);
    QCOMPARE(memo->cursorRect().top(), top);
}

// Each row gives a child's object name and its expected text. The "&" in a button text marks its
// keyboard mnemonic.
void TestVarConst::dialogControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("print") << "BtnPrint" << "打印(&P)";
    QTest::newRow("close") << "BtnClose" << "关闭(&C)";
    QTest::newRow("header") << "LblTitle" << "为你提供制作企业自定义报表格式提供强大支持。";
    QTest::newRow("hint") << "LblHint" << "可用PageUP、PageDown进行上下翻页。";
    // clang-format on
}

void TestVarConst::dialogControls() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    TestEnv env;
    TFrmVarConst form(env.ctx());
    // The widget is found as a QWidget and read through its "text" property, so one test covers
    // both the buttons and the labels.
    QWidget* w = form.findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->property("text").toString(), text);
    // mapTo converts the child's origin into form coordinates, so a nested widget is checked
    // against the form's own rectangle.
    const QRect onForm(w->mapTo(&form, QPoint()), w->size());
    QVERIFY(form.rect().contains(onForm));
    // Below the list or above it, never over it.
    auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("MemoVar"));
    QVERIFY(!onForm.intersects(memo->geometry()));
}

void TestVarConst::closeButtonCloses() {
    TestEnv env;
    TFrmVarConst form(env.ctx());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("BtnClose")), Qt::LeftButton);
    QVERIFY(!form.isVisible());
    // A close click must pass through no message box: the scripted prompts record none.
    QVERIFY(env.script.shown.isEmpty());
}

// The first form lives in an inner scope and is destroyed with its edits before the second form is
// built. The second form must start again from the fixed text.
void TestVarConst::reopeningRestoresFixedText() {
    TestEnv env;
    {
        TFrmVarConst form(env.ctx());
        auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("MemoVar"));
        memo->selectAll();
        // selectAll first, so the typed word replaces the whole list and the memo ends as that
        // single line.
        QTest::keyClicks(memo, QStringLiteral("shortened"));
        QCOMPARE(form.MemoLines(), QStringList{QStringLiteral("shortened")});
    }
    TFrmVarConst again(env.ctx());
    QCOMPARE(again.MemoLines(), TFrmVarConst::FixedText());
}

void TestVarConst::showVarConstNeedsNoRight() {
    TestEnv env;
    // A guest with an empty password, used to show that opening the list needs no right.
    env.loginAs(QStringLiteral("guest"), QString());
    bool seen = false;
    // The callback runs once the modal dialog is up. Clicking Close there ends the dialog's event
    // loop, so ShowVarConst returns and seen can be checked afterwards.
    whenModal([&seen](QWidget* modal) {
        auto* form = qobject_cast<TFrmVarConst*>(modal);
        QVERIFY(form);
        seen = form->windowTitle() == QStringLiteral("系统宏变量") && form->isModal();
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BtnClose")), Qt::LeftButton);
    });
    ShowVarConst(env.ctx(), nullptr);
    QVERIFY(seen);
    QVERIFY(env.script.shown.isEmpty());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestVarConst::printPositions_data() {
    // Each row gives a line count and the number of pages it must produce. For example, 2 * 123 +
    // 5 = 251 lines put the last line at index 250, and 250 / 123 = 2 gives the third page.
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("pages");
    QTest::newRow("one line") << 1 << 1;
    QTest::newRow("the list's length") << 121 << 1;
    QTest::newRow("a full page") << linesPerPage << 1;
    QTest::newRow("one line more") << linesPerPage + 1 << 2;
    QTest::newRow("three pages") << 2 * linesPerPage + 5 << 3;
}

// Line i prints on page i / 123 at x = 20, y = 20 + 24 * (i % 123) units of a 300 dpi page.
void TestVarConst::printPositions() {
    QFETCH(int, lineCount);
    QFETCH(int, pages);
    QStringList lines;
    // Lines such as "第1行" contain no blanks, so pdftotext yields exactly one word per line. That
    // is why the word count can be compared with the line count.
    for (int i = 0; i < lineCount; ++i)
        lines << QStringLiteral("第%1行").arg(i + 1);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(TFrmVarConst::PrintResolution);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Zero margins make the painter's origin the page corner, so print units convert straight
        // to the points pdftotext reports.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QString error;
        QVERIFY2(TFrmVarConst::PrintLines(lines, writer, &error), qPrintable(error));
    }
    const PdfText text = readPdf(pdf);
    QCOMPARE(text.pages, pages);
    QCOMPARE(text.words.size(), lineCount);
    const double lineHeight = TFrmVarConst::PrintLineStep * unitsToPoints;
    for (int i = 0; i < lineCount; ++i) {
        const PdfWord& w = text.words.at(i);
        QCOMPARE(w.text, lines.at(i));
        QCOMPARE(w.page, i / linesPerPage);
        const double top =
            (TFrmVarConst::PrintTop + TFrmVarConst::PrintLineStep * (i % linesPerPage)) * unitsToPoints;
        // A glyph box can start a little above the line's nominal top and reach below it. A
        // quarter line above and 1.15 lines below are allowed.
        QVERIFY2(w.yMin >= top - 0.25 * lineHeight && w.yMax <= top + 1.15 * lineHeight,
                 qPrintable(QStringLiteral("line %1 at %2..%3, expected from %4")
                                .arg(i + 1)
                                .arg(w.yMin)
                                .arg(w.yMax)
                                .arg(top)));
        QVERIFY2(qAbs(w.xMin - TFrmVarConst::PrintLeft * unitsToPoints) < 1.0,
                 qPrintable(QString::number(w.xMin)));
    }
}

// On paper as on screen the borders of the table stand one under the other, and every line of the list
// reaches the page whole.
void TestVarConst::printedTableLinesUp() {
    // Prints the fixed list itself, on the same A4 page set-up as the position test, and expects
    // one page.
    const QStringList lines = TFrmVarConst::FixedText();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(TFrmVarConst::PrintResolution);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QVERIFY(TFrmVarConst::PrintLines(lines, writer));
    }
    const PdfText text = readPdf(pdf);
    QCOMPARE(text.pages, 1);

    // Words by the line whose band they fall in.
    QList<QList<PdfWord>> byLine(lines.size());
    const double step = TFrmVarConst::PrintLineStep * unitsToPoints;
    for (const PdfWord& w : text.words) {
        // Each word goes to the line whose band holds the middle of its box. Integer truncation
        // maps any middle between two line tops to the upper line.
        const int line = int(((w.yMin + w.yMax) / 2 - TFrmVarConst::PrintTop * unitsToPoints) / step);
        QVERIFY(line >= 0 && line < lines.size());
        byLine[line].append(w);
    }
    double left = -1, right = -1;
    for (int i = 0; i < lines.size(); ++i) {
        QString printed;
        for (const PdfWord& w : byLine.at(i))
            printed += w.text;
        // The words of a band are joined without separators, so they can only match the source
        // line with its blanks removed.
        QVERIFY2(printed == withoutBlanks(lines.at(i)),
                 qPrintable(QStringLiteral("line %1: %2").arg(i + 1).arg(printed)));
        if (i < firstTableLine || i > lastTableLine)
            continue;
        // The first table line fixes the left and right edges. Every later table line must start
        // and end within 0.3 pt of them.
        if (left < 0) {
            left = byLine.at(i).first().xMin;
            right = byLine.at(i).last().xMax;
        }
        QVERIFY2(qAbs(byLine.at(i).first().xMin - left) < 0.3, qPrintable(QString::number(i + 1)));
        QVERIFY2(qAbs(byLine.at(i).last().xMax - right) < 0.3, qPrintable(QString::number(i + 1)));
    }
}

// The form prints on an injected PDF printer instead of asking for one.
void TestVarConst::printButtonPrintsEdits() {
    TestEnv env;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);

    TFrmVarConst form(env.ctx());
    form.setPrinter(&printer);
    auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("MemoVar"));
    // The user's edits print: the list made longer than a page, with a marker line at its end.
    QStringList lines = TFrmVarConst::FixedText();
    lines << QStringLiteral("补充一") << QStringLiteral("补充二") << QStringLiteral("补充三");
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("BtnPrint")), Qt::LeftButton);
    QVERIFY2(env.script.shown.isEmpty(), qPrintable(env.script.texts().join(QLatin1Char('\n'))));
    // After printing, the printer reports the form's print resolution, not the high resolution it
    // was created with.
    QCOMPARE(printer.resolution(), TFrmVarConst::PrintResolution);

    const PdfText text = readPdf(pdf);
    QCOMPARE(text.pages, 2);
    QStringList lastPage;
    for (const PdfWord& w : text.words)
        if (w.page == 1)
            lastPage << w.text;
    QCOMPARE(lastPage, QStringList{QStringLiteral("补充三")});
}

void TestVarConst::printFailureIsReported() {
    TestEnv env;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // A path inside a missing folder makes QPainter::begin fail. The expected warning is declared
    // just before the click, so it does not fail the test.
    printer.setOutputFileName(QStringLiteral("/nonexistent-folder/for/sure/list.pdf"));
    TFrmVarConst form(env.ctx());
    form.setPrinter(&printer);
    QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("BtnPrint")), Qt::LeftButton);
    // The failure must reach the user as one prompt titled "提示" whose text mentions printing.
    QCOMPARE(env.script.shown.size(), 1);
    QCOMPARE(env.script.shown.first().title, QStringLiteral("提示"));
    QVERIFY(env.script.shown.first().text.contains(QStringLiteral("打印")));
}

// QTEST_MAIN builds a QApplication here, which the widget tests need.
QTEST_MAIN(TestVarConst)
#include "tst_varconst.moc"
