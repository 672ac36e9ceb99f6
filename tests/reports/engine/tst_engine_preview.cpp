#include "TemplateText.h"
#include "reports/engine/MemoryDataset.h"
#include "reports/engine/ReportEngine.h"
#include "reports/engine/ReportExporter.h"
#include "reports/engine/ui/PreviewActions.h"
#include "reports/engine/ui/PageSetupDialog.h"
#include "reports/engine/ui/PreviewPagesView.h"
#include "reports/engine/ui/ReportPreviewWindow.h"
#include "reports/engine/ui/ReportPrinter.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QTemporaryDir>
#include "fonts/FontFaces.h"

#include <QtTest>

using namespace reports::engine;
using namespace templatetext;

namespace {

class RecordingActions : public PreviewActions {
public:
    QStringList calls;
    void print(const ReportEngine& report) override {
        calls << QStringLiteral("print %1").arg(report.pageCount());
    }
    void exportPdf(const ReportEngine& report) override {
        calls << QStringLiteral("pdf %1").arg(report.pageCount());
    }
};

class QuickActions : public RecordingActions {
public:
    bool offersQuickExports() const override { return true; }
    void exportExcel(const ReportEngine& report) override { calls << QStringLiteral("excel %1").arg(report.pageCount()); }
    void exportRtf(const ReportEngine& report) override { calls << QStringLiteral("rtf %1").arg(report.pageCount()); }
};

QByteArray unzipped(const QString& zip, const QString& name) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, name});
    unzip.waitForFinished(10000);
    return unzip.readAllStandardOutput();
}

// A small form and a list: a title across the page, labels and values side by side, amounts, a number that
// is no number (a leading zero), an ID number; two pages.
QByteArray sheetReport() {
    const QString rows =
        memo("Title", 0, 0, 190, 10, "介绍信登记表",
             "HAlign=\"haCenter\" ParentFont=\"False\" Font.Name=\"宋体\" Font.Height=\"-16\" Font.Style=\"1\"") +
        memo("L1", 0, 12, 30, 6, "工程名称") + memo("V1", 30, 12, 100, 6, "一号楼工程") +
        memo("L2", 0, 18, 30, 6, "金额") + memo("V2", 30, 18, 40, 6, "1200.50") + memo("W2", 70, 18, 60, 6, "1,234.00") +
        memo("L3", 0, 24, 30, 6, "编号") + memo("V3", 30, 24, 40, 6, "007") +
        memo("V4", 70, 24, 60, 6, "430102199001011234");
    // Each row of the list after the first starts a new page.
    return report(band("TfrxReportTitle", "T", 0, 40, "", rows) +
                  band("TfrxMasterData", "M", 50, 10, "DataSetName=\"D\" StartNewPage=\"True\"",
                       memo("N", 30, 0, 40, 6, "[D.\"N\"]")));
}

} // namespace

class TestPreview : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keyboardNavigationAndCounter();
    void zoomLevels();
    void ctrlWheelZooms();
    void findText();
    void printAndExportGoToTheHost();
    void printerGetsTheChosenPages();
    void emptyReport();
    void printerTakesEachPagesPaper();
    void cutTextListedAboveThePages();
    void quickExportsOutlineAndClose();
    void excelHasEachBoxInItsCell();
    void rtfHasEachPagesTextInPlace();
    void rtfTextRunsOnAndKeepsItsRules();
    void pageSetupTurnsThePaperAndSetsMargins();

private:
    ReportEngine* m_engine = nullptr;
    MemoryDataset* m_data = nullptr;
};

void TestPreview::init() {
    m_engine = new ReportEngine;
    m_data = new MemoryDataset({"N"});
    for (int i = 1; i <= 60; ++i)
        m_data->addRow({QStringLiteral("row %1").arg(i)});
    QVERIFY(m_engine->loadFromData(report(
        band("TfrxMasterData", "M", 10, 10, "DataSetName=\"D\"", memo("N", 0, 0, 50, 10, "[D.\"N\"].")))));
    m_engine->setDataset(QStringLiteral("D"), m_data);
    QVERIFY(m_engine->prepare());
    QCOMPARE(m_engine->pageCount(), 3); // 27 rows a page
}

void TestPreview::cleanup() {
    delete m_engine;
    delete m_data;
}

void TestPreview::keyboardNavigationAndCounter() {
    ReportPreviewWindow window(*m_engine, nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* spin = window.findChild<QSpinBox*>("SpinPage");
    auto* count = window.findChild<QLabel*>("LblPageCount");
    QCOMPARE(spin->value(), 1);
    QVERIFY(count->text().contains(QLatin1String("3")));
    QTest::keyClick(&window, Qt::Key_PageDown);
    QCOMPARE(window.currentPage(), 1);
    QCOMPARE(spin->value(), 2);
    QTest::keyClick(&window, Qt::Key_End);
    QCOMPARE(spin->value(), 3);
    QTest::keyClick(&window, Qt::Key_PageDown); // stays on the last page
    QCOMPARE(spin->value(), 3);
    QTest::keyClick(&window, Qt::Key_PageUp);
    QCOMPARE(spin->value(), 2);
    QTest::keyClick(&window, Qt::Key_Home);
    QCOMPARE(spin->value(), 1);
    QVERIFY(!window.findChild<QAction*>("ActPriorPage")->isEnabled());
    window.findChild<QAction*>("ActLastPage")->trigger();
    QCOMPARE(window.currentPage(), 2);
    QVERIFY(!window.findChild<QAction*>("ActNextPage")->isEnabled());
    // The page shown is the page counted: the view's top lies on it.
    auto* scroll = window.findChild<QScrollArea*>("PreviewScroll");
    auto* view = window.findChild<PreviewPagesView*>("PreviewPages");
    window.setZoom(ReportPreviewWindow::ZoomMode::Percent, 100);
    window.goToPage(1);
    QCOMPARE(view->pageAt(scroll->verticalScrollBar()->value() + 20), 1);
}

void TestPreview::zoomLevels() {
    ReportPreviewWindow window(*m_engine, nullptr);
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* scroll = window.findChild<QScrollArea*>("PreviewScroll");
    auto* view = window.findChild<PreviewPagesView*>("PreviewPages");
    window.setZoom(ReportPreviewWindow::ZoomMode::WholePage);
    const QRect whole = view->pageRect(0);
    QVERIFY(whole.height() <= scroll->viewport()->height());
    QVERIFY(whole.width() <= scroll->viewport()->width());
    QVERIFY(whole.height() >
            scroll->viewport()->height() * 0.8); // fills the height: A4 is taller than the room
    // It follows the window.
    window.resize(800, 900);
    QTRY_VERIFY(view->pageRect(0).height() > whole.height() * 1.3);
    window.setZoom(ReportPreviewWindow::ZoomMode::PageWidth);
    const QRect width = view->pageRect(0);
    QVERIFY(width.width() <= scroll->viewport()->width());
    QVERIFY(width.width() > scroll->viewport()->width() * 0.8);
    window.setZoom(ReportPreviewWindow::ZoomMode::Percent, 100);
    const double ppm = window.logicalDpiX() / 25.4;
    QVERIFY(qAbs(view->pageRect(0).width() - 210 * ppm) <= 1);
    window.findChild<QAction*>("ActZoomIn")->trigger();
    QCOMPARE(window.zoomPercent(), 125);
    window.findChild<QAction*>("ActZoomOut")->trigger();
    window.findChild<QAction*>("ActZoomOut")->trigger();
    QCOMPARE(window.zoomPercent(), 75);
    auto* box = window.findChild<QComboBox*>("CbxZoom");
    QCOMPARE(box->currentText(), QStringLiteral("75%"));
}

void TestPreview::ctrlWheelZooms() {
    ReportPreviewWindow window(*m_engine, nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.setZoom(ReportPreviewWindow::ZoomMode::Percent, 100);
    auto* view = window.findChild<PreviewPagesView*>("PreviewPages");
    const QPointF pos(10, 10);
    QWheelEvent up(pos, view->mapToGlobal(pos), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::ControlModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &up);
    QCOMPARE(window.zoomPercent(), 150);
    QWheelEvent plain(pos, view->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &plain); // scrolls, does not zoom
    QCOMPARE(window.zoomPercent(), 150);
}

void TestPreview::findText() {
    ReportPreviewWindow window(*m_engine, nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* view = window.findChild<PreviewPagesView*>("PreviewPages");
    auto* status = window.findChild<QLabel*>("LblStatus");
    QVERIFY(window.findNext(QStringLiteral("ROW 30.")));
    QCOMPARE(window.currentPage(), 1);
    QCOMPARE(view->highlightPage(), 1);
    // "row 5" is found in row 5, then in rows 50 to 59, then again from the start.
    QVERIFY(window.findNext(QStringLiteral("row 5")));
    QCOMPARE(window.currentPage(), 1); // row 50 on the second page after row 30
    QVERIFY(!window.findNext(QStringLiteral("row 99")));
    QVERIFY(status->text().contains(QStringLiteral("row 99")));
    QCOMPARE(view->highlightPage(), -1);
    // Typing in the box and pressing Enter searches.
    auto* box = window.findChild<QLineEdit*>("TxtFind");
    box->setText(QStringLiteral("row 60."));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(window.currentPage(), 2);
}

void TestPreview::printAndExportGoToTheHost() {
    {
        ReportPreviewWindow window(*m_engine, nullptr);
        QVERIFY(!window.findChild<QAction*>("ActPrint")->isEnabled());
        QVERIFY(!window.findChild<QAction*>("ActExportPdf")->isEnabled());
    }
    RecordingActions actions;
    ReportPreviewWindow window(*m_engine, &actions);
    window.findChild<QAction*>("ActPrint")->trigger();
    window.findChild<QAction*>("ActExportPdf")->trigger();
    QCOMPARE(actions.calls, QStringList({"print 3", "pdf 3"}));
}

void TestPreview::printerGetsTheChosenPages() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    QString error;
    QVERIFY2(ReportPrinter::print(*m_engine, printer, &error, 2, 3), qPrintable(error));
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {dir.filePath(QStringLiteral("printed.pdf")), QStringLiteral("-")});
    QVERIFY(text.waitForFinished(20000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY(!printed.contains(QStringLiteral("row 27.")));
    QVERIFY(printed.contains(QStringLiteral("row 28.")));
    QVERIFY(printed.contains(QStringLiteral("row 60.")));
    QCOMPARE(printed.count(QChar('\f')), 2); // two pages

    QVERIFY(!ReportPrinter::print(*m_engine, printer, &error, 4, 5));
    QVERIFY(error.contains(QStringLiteral("没有可打印的页面")));
}

void TestPreview::emptyReport() {
    // A template that could not be found previews as an empty report.
    ReportEngine empty;
    QVERIFY(empty.prepare());
    RecordingActions actions;
    ReportPreviewWindow window(empty, &actions);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.findChild<QLabel*>("LblPageCount")->text().contains(QLatin1String("0")));
    QTest::keyClick(&window, Qt::Key_PageDown);
    QTest::keyClick(&window, Qt::Key_End);
    QCOMPARE(window.currentPage(), 0);
    QVERIFY(!window.findNext(QStringLiteral("x")));
    QVERIFY(!window.findChild<QAction*>("ActPrint")->isEnabled());
    QVERIFY(!window.findChild<QAction*>("ActNextPage")->isEnabled());
    window.setZoom(ReportPreviewWindow::ZoomMode::PageWidth);
    window.zoomBy(1);
}

// Two template pages, upright A5 with wide margins and A4 across, printed through a real QPrinter whose
// own paper was left at A4 upright: each page of the file comes out on its template's paper and turn.
void TestPreview::printerTakesEachPagesPaper() {
    const QString page = QStringLiteral(
        "<TfrxReportPage Name=\"%1\" PaperWidth=\"%2\" PaperHeight=\"%3\" %4 LeftMargin=\"%5\" RightMargin=\"%5\" "
        "TopMargin=\"12\" BottomMargin=\"12\">%6</TfrxReportPage>");
    const QByteArray data =
        (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n<TfrxReport Version=\"6.0\">") +
         page.arg(QStringLiteral("Upright"), QStringLiteral("148"), QStringLiteral("210"), QStringLiteral("PaperSize=\"11\""),
                  QStringLiteral("25"), band("TfrxReportTitle", "T1", 0, 20, QString(), memo("A", 0, 0, 90, 10, "upright text"))) +
         page.arg(QStringLiteral("Across"), QStringLiteral("297"), QStringLiteral("210"),
                  QStringLiteral("PaperSize=\"9\" Orientation=\"poLandscape\""), QStringLiteral("10"),
                  band("TfrxReportTitle", "T2", 0, 20, QString(), memo("B", 0, 0, 270, 10, "across text"))) +
         QStringLiteral("</TfrxReport>"))
            .toUtf8();
    ReportEngine engine;
    QVERIFY2(engine.loadFromData(data), qPrintable(engine.errors().join('\n')));
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QCOMPARE(engine.pageCount(), 2);
    QCOMPARE(engine.pages().at(0).margins, QMarginsF(25, 12, 25, 12));

    const QPageLayout across = ReportPrinter::pageLayout(engine.pages().at(1));
    QCOMPARE(across.pageSize().id(), QPageSize::A4);
    QCOMPARE(across.orientation(), QPageLayout::Landscape);
    QCOMPARE(across.margins(QPageLayout::Millimeter), QMarginsF(10, 12, 10, 12));
    const QPageLayout upright = ReportPrinter::pageLayout(engine.pages().at(0));
    QCOMPARE(upright.pageSize().id(), QPageSize::A5);
    QCOMPARE(upright.orientation(), QPageLayout::Portrait);

    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("both.pdf")));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    QString error;
    QVERIFY2(ReportPrinter::print(engine, printer, &error), qPrintable(error));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                           QStringLiteral("2"), dir.filePath(QStringLiteral("both.pdf"))});
    QVERIFY(info.waitForFinished(20000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    static const QRegularExpression size(QStringLiteral("Page\\s+(\\d) size:\\s+([\\d.]+) x ([\\d.]+) pts"));
    static const QRegularExpression rot(QStringLiteral("Page\\s+(\\d) rot:\\s+(\\d+)"));
    QList<QSizeF> sizes;
    for (const auto& m : size.globalMatch(out))
        sizes << QSizeF(m.captured(2).toDouble(), m.captured(3).toDouble());
    for (const auto& m : rot.globalMatch(out))
        QCOMPARE(m.captured(2), QStringLiteral("0"));
    QCOMPARE(sizes.size(), 2);
    const double mm = 72 / 25.4;
    QVERIFY2(qAbs(sizes[0].width() - 148 * mm) < 1 && qAbs(sizes[0].height() - 210 * mm) < 1, qPrintable(out));
    QVERIFY2(qAbs(sizes[1].width() - 297 * mm) < 1 && qAbs(sizes[1].height() - 210 * mm) < 1, qPrintable(out));
}

// The boxes a page cannot hold the text of are named above the pages, with their page and the start of the
// text, before anyone prints; a report where everything fits shows no such line.
void TestPreview::cutTextListedAboveThePages() {
    ReportEngine engine;
    const QString longText = QStringLiteral("长沙市岳麓区梅溪湖国际新城二期住宅楼及地下车库工程").repeated(6);
    QVERIFY(engine.loadFromData(report(band("TfrxReportTitle", "T", 0, 40, QString(),
                                            memo("Fits", 0, 0, 150, 8, "short") +
                                                memo("Squeezed", 0, 10, 40, 6, longText, "StretchMode=\"smDontStretch\"")))));
    QVERIFY(engine.prepare());
    // Named by what it holds, not by the object's name nobody sees.
    const QString named = QStringLiteral("“%1…”（第 1 页）").arg(longText.left(30));
    QCOMPARE(engine.warnings(), QStringList{QStringLiteral("文本超出框：") + named});
    ReportPreviewWindow window(engine, nullptr);
    window.setNotes({QStringLiteral("主机的提示")});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* notes = window.findChild<QLabel*>("LblNotes");
    QVERIFY(notes && notes->isVisible());
    QVERIFY2(notes->text().contains(named), qPrintable(notes->text()));
    QVERIFY(!notes->text().contains(QStringLiteral("Squeezed")));
    QVERIFY(notes->text().contains(QStringLiteral("1 个文本框")));
    QVERIFY(notes->text().contains(QStringLiteral("主机的提示")));
    QVERIFY(!notes->text().contains(QStringLiteral("Fits")));

    ReportPreviewWindow tidy(*m_engine, nullptr);
    tidy.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tidy));
    QVERIFY(!tidy.findChild<QLabel*>("LblNotes")->isVisible());
}

// The toolbar offers the quick exports beside PDF, an outline of the pages and page setup; 关闭 stays in
// sight at the window's default size.
void TestPreview::quickExportsOutlineAndClose() {
    QuickActions actions;
    ReportPreviewWindow window(*m_engine, &actions);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(900, 700));
    for (const char* name : {"ActExportExcel", "ActExportRtf"}) {
        QAction* a = window.findChild<QAction*>(QLatin1String(name));
        QVERIFY2(a && a->isEnabled(), name);
        a->trigger();
    }
    QCOMPARE(actions.calls, (QStringList{"excel 3", "rtf 3"}));
    // Without a host that offers them, there are no such buttons.
    ReportPreviewWindow bare(*m_engine, nullptr);
    QVERIFY(!bare.findChild<QAction*>(QStringLiteral("ActExportExcel")));

    // Every button of the toolbars is on screen, 关闭 among them, none in an overflow menu.
    for (const char* name : {"ActClose", "ActPrint", "ActExportPdf", "ActExportExcel", "ActExportRtf", "ActOutline",
                             "ActPageSetup", "ActFindNext", "ActLastPage"}) {
        QAction* a = window.findChild<QAction*>(QLatin1String(name));
        QVERIFY2(a, name);
        QWidget* button = nullptr;
        for (QObject* o : a->associatedObjects())
            if (auto* b = qobject_cast<QToolButton*>(o))
                button = b;
        QVERIFY2(button && button->isVisible(), name);
        const QRect inWindow(button->mapTo(&window, QPoint(0, 0)), button->size());
        QVERIFY2(window.rect().contains(inWindow), name);
    }

    // The outline lists the pages; choosing one goes there, and turning pages moves its choice.
    auto* outline = window.findChild<QTreeWidget*>(QStringLiteral("PreviewOutline"));
    QVERIFY(outline && !outline->isVisible());
    window.findChild<QAction*>(QStringLiteral("ActOutline"))->trigger();
    QVERIFY(outline->isVisible());
    QCOMPARE(outline->topLevelItemCount(), 3);
    QCOMPARE(outline->topLevelItem(2)->text(0), QStringLiteral("第 3 页"));
    outline->setCurrentItem(outline->topLevelItem(2));
    QCOMPARE(window.currentPage(), 2);
    window.goToPage(1);
    QCOMPARE(outline->currentItem(), outline->topLevelItem(1));
    window.findChild<QAction*>(QStringLiteral("ActOutline"))->trigger();
    QVERIFY(!outline->isVisible());
}

// The Excel export: each box in its cell at its place (a wide box merged across the columns it spans),
// pages one below the other with a page break, plain numbers as numbers and the rest as text.
void TestPreview::excelHasEachBoxInItsCell() {
    MemoryDataset data({"N"});
    data.addRow({QStringLiteral("12")});
    data.addRow({QStringLiteral("-35.5")});
    ReportEngine engine;
    QVERIFY(engine.loadFromData(sheetReport()));
    engine.setDataset(QStringLiteral("D"), &data);
    QVERIFY(engine.prepare());
    QCOMPARE(engine.pageCount(), 2);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("报表.xlsx"));
    QString error;
    QVERIFY2(ReportExporter::exportXlsx(engine.pages(), file, &error), qPrintable(error));
    const QString sheet = QString::fromUtf8(unzipped(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    const QString strings = QString::fromUtf8(unzipped(file, QStringLiteral("xl/sharedStrings.xml")));
    QVERIFY2(!sheet.isEmpty() && !strings.isEmpty(), qPrintable(file));
    // The shared strings in their order, and each cell's value: "s" cells name a string by its index.
    QStringList shared;
    QRegularExpression si(QStringLiteral("<si><t[^>]*>([^<]*)</t></si>"));
    for (auto m = si.globalMatch(strings); m.hasNext();)
        shared << m.next().captured(1);
    QHash<QString, QString> cells, kinds;
    QRegularExpression cell(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"([^>]*)>(?:<f>[^<]*</f>)?<v>([^<]*)</v></c>"));
    for (auto m = cell.globalMatch(sheet); m.hasNext();) {
        const auto c = m.next();
        const bool isString = c.captured(2).contains(QLatin1String("t=\"s\""));
        cells.insert(c.captured(1), isString ? shared.value(c.captured(3).toInt()) : c.captured(3));
        kinds.insert(c.captured(1), isString ? QStringLiteral("text") : QStringLiteral("number"));
    }
    const auto at = [&](const QString& text) {
        for (auto it = cells.constBegin(); it != cells.constEnd(); ++it)
            if (it.value() == text)
                return it.key();
        return QString();
    };
    const auto column = [](const QString& ref) { return ref.section(QRegularExpression(QStringLiteral("[0-9]")), 0, 0); };
    const auto row = [](const QString& ref) { return ref.mid(ref.indexOf(QRegularExpression(QStringLiteral("[0-9]")))).toInt(); };
    for (const char* text : {"介绍信登记表", "工程名称", "一号楼工程", "金额", "编号", "007", "430102199001011234"}) {
        QVERIFY2(!at(QString::fromUtf8(text)).isEmpty(), text);
        QCOMPARE(kinds.value(at(QString::fromUtf8(text))), QStringLiteral("text"));
    }
    QCOMPARE(kinds.value(at(QStringLiteral("1200.5"))), QStringLiteral("number"));
    QCOMPARE(kinds.value(at(QStringLiteral("1234"))), QStringLiteral("number"));
    QCOMPARE(kinds.value(at(QStringLiteral("-35.5"))), QStringLiteral("number"));
    // Labels in one column, values beside them in the next, in the rows of their lines.
    const QString name = at(QStringLiteral("工程名称")), amount = at(QStringLiteral("金额")), number = at(QStringLiteral("编号"));
    QCOMPARE(column(name), column(amount));
    QCOMPARE(column(amount), column(number));
    QVERIFY(row(name) < row(amount) && row(amount) < row(number));
    QCOMPARE(row(at(QStringLiteral("一号楼工程"))), row(name));
    QCOMPARE(column(at(QStringLiteral("一号楼工程"))), column(at(QStringLiteral("1200.5"))));
    QCOMPARE(row(at(QStringLiteral("1234"))), row(amount));
    QCOMPARE(column(at(QStringLiteral("1234"))), column(at(QStringLiteral("430102199001011234"))));
    QVERIFY(column(at(QStringLiteral("1234"))) > column(at(QStringLiteral("1200.5"))));
    // The title spans the page: a merged range from the first column; the second page lies below the
    // first, with a break before it.
    QCOMPARE(column(at(QStringLiteral("介绍信登记表"))), QStringLiteral("A"));
    QVERIFY2(sheet.contains(QStringLiteral("<mergeCell ref=\"%1:").arg(at(QStringLiteral("介绍信登记表")))), qPrintable(sheet.left(3000)));
    QVERIFY(row(at(QStringLiteral("-35.5"))) > row(number));
    QVERIFY(sheet.contains(QLatin1String("<rowBreaks")));
    // Amounts keep their decimals on screen.
    const QString styles = QString::fromUtf8(unzipped(file, QStringLiteral("xl/styles.xml")));
    QVERIFY(styles.contains(QLatin1String("formatCode=\"0.00\"")));
    QVERIFY(styles.contains(QLatin1String("formatCode=\"#,##0.00\"")));
    // Printed from the sheet: the columns fit one page's width; a row with a wrapping text of its own has no
    // fixed height (the spreadsheet grows it to the text), while empty spacing rows keep theirs.
    QVERIFY2(sheet.contains(QLatin1String("<pageSetUpPr fitToPage=\"1\"/>")), qPrintable(sheet.left(600)));
    QVERIFY(sheet.contains(QLatin1String("fitToHeight=\"0\"")));
    QVERIFY(!sheet.contains(QLatin1String("fitToWidth=")) || sheet.contains(QLatin1String("fitToWidth=\"1\"")));
    const QRegularExpression rowOf(QStringLiteral("<row r=\"%1\"([^>]*)>").arg(row(at(QStringLiteral("一号楼工程")))));
    const QRegularExpressionMatch valueRow = rowOf.match(sheet);
    QVERIFY(valueRow.hasMatch());
    QVERIFY2(!valueRow.captured(1).contains(QLatin1String("customHeight")), qPrintable(valueRow.captured(0)));
    QVERIFY(sheet.contains(QLatin1String("customHeight=\"1\"")));
    // A folder that does not exist: a message, and no file.
    QVERIFY(!ReportExporter::exportXlsx(engine.pages(), dir.filePath(QStringLiteral("无/报表.xlsx")), &error));
    QVERIFY(error.contains(QStringLiteral("文件夹不存在")));
}

// The RTF export: a section per page of the page's size, each box's text in a frame at its place, Chinese
// as Unicode.
void TestPreview::rtfHasEachPagesTextInPlace() {
    MemoryDataset data({"N"});
    data.addRow({QStringLiteral("第一页")});
    data.addRow({QStringLiteral("第二页的{文字}")});
    ReportEngine engine;
    QVERIFY(engine.loadFromData(sheetReport()));
    engine.setDataset(QStringLiteral("D"), &data);
    QVERIFY(engine.prepare());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("报表.rtf"));
    QString error;
    QVERIFY2(ReportExporter::exportRtf(engine.pages(), file, &error), qPrintable(error));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    QVERIFY(rtf.startsWith("{\\rtf1"));
    QVERIFY(rtf.trimmed().endsWith('}'));
    QCOMPARE(rtf.count('{') - rtf.count("\\{"), rtf.count('}') - rtf.count("\\}"));
    // Decode every frame: position in twips and its text.
    struct Frame {
        int page, x, y;
        QString text;
    };
    QList<Frame> frames;
    int page = 0;
    const QList<QByteArray> lines = rtf.split('\n');
    QRegularExpression pos(QStringLiteral("\\\\posx(\\d+)\\\\posy(\\d+)"));
    for (const QByteArray& line : lines) {
        if (line.startsWith("\\sect\\sectd"))
            ++page;
        const auto m = pos.match(QString::fromLatin1(line));
        if (!m.hasMatch())
            continue;
        // The text follows the last control word before it, up to \par.
        const int par = line.lastIndexOf("\\par");
        int start = line.indexOf(' ', line.indexOf("\\fs"));
        QString text;
        for (int i = start + 1; i < par; ++i) {
            if (line.at(i) == '\\' && line.mid(i, 2) == "\\u") {
                int j = i + 2;
                while (j < par && (std::isdigit(uchar(line.at(j))) || line.at(j) == '-'))
                    ++j;
                text += QChar(ushort(line.mid(i + 2, j - i - 2).toInt()));
                i = j; // skip the '?' stand-in
            } else if (line.at(i) == '\\') {
                text += QLatin1Char(line.at(++i));
            } else {
                text += QLatin1Char(line.at(i));
            }
        }
        frames << Frame{page, m.captured(1).toInt(), m.captured(2).toInt(), text};
    }
    QCOMPARE(page, 1); // two pages
    const auto find = [&](const QString& text) {
        for (const Frame& fr : frames)
            if (fr.text == text)
                return fr;
        return Frame{-1, 0, 0, {}};
    };
    // Each text at its place: the box's corner plus its gaps, in twips (1440 an inch).
    for (const DrawItem& d : engine.pages().at(0).items) {
        if (d.kind != DrawItem::Kind::Text || d.plainText().isEmpty())
            continue;
        const Frame fr = find(d.plainText());
        QVERIFY2(fr.page == 0, qPrintable(d.plainText()));
        QVERIFY(qAbs(fr.x - (d.rect.left() + d.gapX) * 1440 / 25.4) <= 1);
        QVERIFY(qAbs(fr.y - (d.rect.top() + d.gapY) * 1440 / 25.4) <= 1);
    }
    QCOMPARE(find(QStringLiteral("第二页的{文字}")).page, 1);
    QVERIFY(rtf.contains("\\pgwsxn11906\\pghsxn16838"));
    QVERIFY(rtf.contains("\\qc"));
    QVERIFY(rtf.contains("\\b "));
}

// A word processor shows a long project name whole (the frame grows, it is not cut at the box's height), draws
// the box's rules, and finds a Chinese face for 宋体 where it has none of that name.
void TestPreview::rtfTextRunsOnAndKeepsItsRules() {
    const QString longName = QStringLiteral("长沙市岳麓区梅溪湖国际新城二期住宅楼及地下车库工程").repeated(7);
    ReportEngine engine;
    QVERIFY(engine.loadFromData(report(band("TfrxReportTitle", "T", 0, 40, QString(),
                                            memo("Name", 0, 0, 300, 20, longName,
                                                 "Frame.Typ=\"15\" Font.Name=\"宋体\" ParentFont=\"False\"") +
                                                memo("Plain", 0, 25, 300, 20, QStringLiteral("无框")))))); 
    QVERIFY(engine.prepare());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("名称.rtf"));
    QString error;
    QVERIFY2(ReportExporter::exportRtf(engine.pages(), file, &error), qPrintable(error));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    QVERIFY2(!rtf.contains("\\absh-"), "a frame of exact height cuts the text that does not fit");
    QVERIFY(rtf.contains("\\absh"));
    QByteArray framed, plain;
    for (const QByteArray& line : rtf.split('\n')) {
        if (line.contains("\\posy") && line.contains("\\u-27265?")) // 长, as a signed 16-bit unit
            framed = line;
        if (line.contains("\\u26080?")) // 无
            plain = line;
    }
    QVERIFY(!framed.isEmpty() && !plain.isEmpty());
    for (const char* side : {"\\brdrl\\brdrs", "\\brdrt\\brdrs", "\\brdrr\\brdrs", "\\brdrb\\brdrs"})
        QVERIFY2(framed.contains(side), side);
    QVERIFY(!plain.contains("\\brdr"));
    const QByteArray table = rtf.mid(rtf.indexOf("{\\fonttbl"), rtf.indexOf("{\\colortbl") - rtf.indexOf("{\\fonttbl"));
    // The printed face first, 宋体 (in code page 936: CB CE CC E5) as its alternative.
    QVERIFY2(table.contains(FontFaces::faceFor(QStringLiteral("宋体")).toUtf8() + "{\\*\\falt \\'cb\\'ce\\'cc\\'e5}"),
             table.constData());
}

// 页面设置 turns the paper and sets the margins of every page; the preview asks the host and shows the
// pages prepared again.
void TestPreview::pageSetupTurnsThePaperAndSetsMargins() {
    ReportEngine engine;
    QVERIFY(engine.loadFromData(report(band("TfrxReportTitle", "T", 0, 20, "", memo("A", 0, 0, 50, 10, "甲")))));
    QVERIFY(engine.prepare());
    QCOMPARE(engine.pageSize(0), QSizeF(210, 297));
    {
        PageSetupDialog dialog(engine.reportTemplate());
        QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("RbPortrait"))->isChecked());
        QCOMPARE(dialog.findChild<QDoubleSpinBox*>(QStringLiteral("SpinLeftMargin"))->value(), 10.0);
        // Nothing chosen differently: nothing changes.
        QVERIFY(!dialog.apply(&engine.reportTemplate()));
        dialog.findChild<QRadioButton*>(QStringLiteral("RbLandscape"))->setChecked(true);
        dialog.findChild<QDoubleSpinBox*>(QStringLiteral("SpinLeftMargin"))->setValue(25);
        QVERIFY(dialog.apply(&engine.reportTemplate()));
    }
    QVERIFY(engine.prepare());
    QCOMPARE(engine.pageSize(0), QSizeF(297, 210));
    const TemplateNode* page = nullptr;
    for (const TemplateNode& n : engine.reportTemplate().root().children())
        if (n.isClass(QStringLiteral("TfrxReportPage")))
            page = &n;
    QVERIFY(page);
    QCOMPARE(page->number(QStringLiteral("LeftMargin")), 25.0);
    // The memo moved with the margin: its box begins 25 mm from the paper's edge.
    bool found = false;
    for (const DrawItem& d : engine.pages().first().items)
        if (d.plainText() == QStringLiteral("甲")) {
            found = true;
            QVERIFY(qAbs(d.rect.left() - 25) < 0.01);
        }
    QVERIFY(found);

    // The preview's button goes to the host, and shows the pages the host prepared again.
    struct SetupActions : RecordingActions {
        ReportEngine* engine = nullptr;
        bool offersPageSetup() const override { return true; }
        bool pageSetup(const ReportEngine&, QWidget*) override {
            calls << QStringLiteral("setup");
            for (TemplateNode& n : engine->reportTemplate().root().children())
                if (n.isClass(QStringLiteral("TfrxReportPage"))) {
                    n.setValue(QStringLiteral("Orientation"), QStringLiteral("poPortrait"));
                    n.setValue(QStringLiteral("PaperWidth"), QStringLiteral("210"));
                    n.setValue(QStringLiteral("PaperHeight"), QStringLiteral("297"));
                }
            return engine->prepare();
        }
    } actions;
    actions.engine = &engine;
    ReportPreviewWindow window(engine, &actions);
    QAction* setup = window.findChild<QAction*>(QStringLiteral("ActPageSetup"));
    QVERIFY(setup && setup->isEnabled());
    setup->trigger();
    QCOMPARE(actions.calls, QStringList{QStringLiteral("setup")});
    QCOMPARE(engine.pageSize(0), QSizeF(210, 297));
    ReportPreviewWindow bare(engine, nullptr);
    QVERIFY(!bare.findChild<QAction*>(QStringLiteral("ActPageSetup"))->isEnabled());
}

QTEST_MAIN(TestPreview)
#include "tst_engine_preview.moc"
