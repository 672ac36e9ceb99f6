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

QTEST_MAIN(TestPreview)
#include "tst_engine_preview.moc"
