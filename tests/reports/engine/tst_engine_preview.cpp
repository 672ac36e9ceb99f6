#include "TemplateText.h"
#include "reports/engine/MemoryDataset.h"
#include "reports/engine/ReportEngine.h"
#include "reports/engine/ui/PreviewActions.h"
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
#include <QTemporaryDir>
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
    QVERIFY(engine.warnings().contains(QStringLiteral("文本超出框：Squeezed")));
    ReportPreviewWindow window(engine, nullptr);
    window.setNotes({QStringLiteral("主机的提示")});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* notes = window.findChild<QLabel*>("LblNotes");
    QVERIFY(notes && notes->isVisible());
    QVERIFY2(notes->text().contains(QStringLiteral("Squeezed（第 1 页，“长沙市岳麓区梅溪湖国际新城二期住…”）")),
             qPrintable(notes->text()));
    QVERIFY(notes->text().contains(QStringLiteral("1 个文本框")));
    QVERIFY(notes->text().contains(QStringLiteral("主机的提示")));
    QVERIFY(!notes->text().contains(QStringLiteral("Fits")));

    ReportPreviewWindow tidy(*m_engine, nullptr);
    tidy.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tidy));
    QVERIFY(!tidy.findChild<QLabel*>("LblNotes")->isVisible());
}

QTEST_MAIN(TestPreview)
#include "tst_engine_preview.moc"
