/*
 * Assembles the preview dialog around a PreviewPagesView inside a scroll area. It keeps the page
 * position, zoom, outline, search hit and notes consistent with each other. goToPage moves the
 * scroll bar, scrolled derives the current page back from it, and updateControls mirrors that page
 * into the spin box, buttons and outline. m_navigating marks changes the code makes itself so
 * their signals do not navigate again, and m_fitting does the same for refits driven by resizes.
 * Printing, exports and page setup go through the host's PreviewActions, and reload must run after
 * the engine prepares the report again.
 */
#include "ReportPreviewWindow.h"

#include "PreviewActions.h"
#include "PreviewPagesView.h"
#include "reports/engine/ReportEngine.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace reports::engine {

namespace {

// Percent steps listed in the zoom box after 整页 and 页宽. setZoom clamps percentages to the first
// and last step, and zoomBy moves between them.
const int ZoomSteps[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};

// QIcon::fromTheme gives a null icon where the theme lacks the name, leaving a text-only button.
// The objectName lets the action be found by name.
QAction* makeAction(QToolBar* bar, const QString& name, const QString& text, const QString& icon) {
    QAction* a = bar->addAction(QIcon::fromTheme(icon), text);
    a->setObjectName(name);
    a->setToolTip(text);
    return a;
}

} // namespace

ReportPreviewWindow::ReportPreviewWindow(const ReportEngine& report, PreviewActions* actions, QWidget* parent)
    : QDialog(parent), m_report(report), m_actions(actions) {
    setObjectName(QStringLiteral("ReportPreviewWindow"));
    setWindowTitle(QStringLiteral("打印预览"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    resize(900, 700);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("PreviewToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_print =
        makeAction(bar, QStringLiteral("ActPrint"), QStringLiteral("打印"), QStringLiteral("document-print"));
    m_exportPdf = makeAction(bar, QStringLiteral("ActExportPdf"), QStringLiteral("导出PDF"),
                             QStringLiteral("document-export"));
    // The quick exports beside PDF, where the host offers them.
    QAction* exportExcel = nullptr;
    QAction* exportRtf = nullptr;
    // The actions exist only when the host offers them, and only then are they kept in
    // m_quickExports. Otherwise both stay null and their connections below are skipped.
    if (m_actions && m_actions->offersQuickExports()) {
        exportExcel = makeAction(bar, QStringLiteral("ActExportExcel"), QStringLiteral("导出Excel"),
                                 QStringLiteral("x-office-spreadsheet"));
        exportRtf = makeAction(bar, QStringLiteral("ActExportRtf"), QStringLiteral("导出RTF"),
                               QStringLiteral("x-office-document"));
        m_quickExports = {exportExcel, exportRtf};
    }
    bar->addSeparator();
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("CbxZoom"));
    m_zoomBox->addItem(QStringLiteral("整页"));
    m_zoomBox->addItem(QStringLiteral("页宽"));
    // Each percent item stores its number as item data. The activated handler reads it back, and
    // applyZoom finds items by it; the two fitted items carry no data.
    for (int p : ZoomSteps)
        m_zoomBox->addItem(QStringLiteral("%1%").arg(p), p);
    bar->addWidget(m_zoomBox);
    QAction* zoomOut =
        makeAction(bar, QStringLiteral("ActZoomOut"), QStringLiteral("缩小"), QStringLiteral("zoom-out"));
    QAction* zoomIn =
        makeAction(bar, QStringLiteral("ActZoomIn"), QStringLiteral("放大"), QStringLiteral("zoom-in"));
    bar->addSeparator();
    m_first =
        makeAction(bar, QStringLiteral("ActFirstPage"), QStringLiteral("首页"), QStringLiteral("go-first"));
    m_prior = makeAction(bar, QStringLiteral("ActPriorPage"), QStringLiteral("上页"),
                         QStringLiteral("go-previous"));
    m_pageSpin = new QSpinBox(bar);
    m_pageSpin->setObjectName(QStringLiteral("SpinPage"));
    // The spin box shows pages counted from 1; updateControls sets its maximum from the page
    // count.
    m_pageSpin->setMinimum(1);
    bar->addWidget(m_pageSpin);
    m_pageCount = new QLabel(bar);
    m_pageCount->setObjectName(QStringLiteral("LblPageCount"));
    bar->addWidget(m_pageCount);
    m_next =
        makeAction(bar, QStringLiteral("ActNextPage"), QStringLiteral("下页"), QStringLiteral("go-next"));
    m_last =
        makeAction(bar, QStringLiteral("ActLastPage"), QStringLiteral("末页"), QStringLiteral("go-last"));
    bar->addSeparator();
    m_findText = new QLineEdit(bar);
    m_findText->setObjectName(QStringLiteral("TxtFind"));
    m_findText->setPlaceholderText(QStringLiteral("查找文字"));
    m_findText->setMaximumWidth(160);
    bar->addWidget(m_findText);
    QAction* find =
        makeAction(bar, QStringLiteral("ActFindNext"), QStringLiteral("查找"), QStringLiteral("edit-find"));
    bar->addSeparator();
    m_outlineAction =
        makeAction(bar, QStringLiteral("ActOutline"), QStringLiteral("大纲"), QStringLiteral("view-list-tree"));
    // The checked state drives the toggled handler that fills and shows or hides the outline.
    m_outlineAction->setCheckable(true);
    m_pageSetup = makeAction(bar, QStringLiteral("ActPageSetup"), QStringLiteral("页面设置"),
                             QStringLiteral("document-page-setup"));
    // The window's own buttons sit apart at the right, so that 关闭 is never pushed into the toolbar's
    // overflow however many buttons the toolbar carries; the arrows and zoom steps show icons only.
    for (QAction* a : {zoomOut, zoomIn, m_first, m_prior, m_next, m_last})
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto* closeBar = new QToolBar(this);
    closeBar->setObjectName(QStringLiteral("PreviewCloseBar"));
    closeBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction* close =
        makeAction(closeBar, QStringLiteral("ActClose"), QStringLiteral("关闭"), QStringLiteral("window-close"));

    m_outline = new QTreeWidget(this);
    m_outline->setObjectName(QStringLiteral("PreviewOutline"));
    m_outline->setHeaderLabel(QStringLiteral("大纲"));
    m_outline->setVisible(false);
    // Created without a parent; setWidget below gives the scroll area ownership of it.
    m_view = new PreviewPagesView(report);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PreviewScroll"));
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LblStatus"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(bar, 1);
    top->addWidget(closeBar);
    layout->addLayout(top);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("PreviewSplit"));
    split->addWidget(m_outline);
    split->addWidget(m_scroll);
    split->setStretchFactor(1, 1);
    // The initial widths add up to the 900-pixel window width. The outline starts hidden, so the
    // pages take the room until it is toggled on.
    split->setSizes({160, 740});
    layout->addWidget(split, 1);
    layout->addWidget(m_status);
    // What the clerk must know before printing stands above the pages, not in a box to click away.
    m_notes = new QLabel(this);
    m_notes->setObjectName(QStringLiteral("LblNotes"));
    m_notes->setWordWrap(true);
    m_notes->setTextFormat(Qt::PlainText);
    m_notes->setStyleSheet(QStringLiteral("QLabel { background: #fff4ce; color: #8a2a00; padding: 4px 8px; "
                                          "border-bottom: 1px solid #e0c060; }"));
    // Index 1 places the notes between the toolbar row and the splitter, directly above the pages.
    layout->insertWidget(1, m_notes);
    updateNotes();

    // Print and PDF check m_actions themselves, and updateControls also disables them without a
    // host or without pages.
    connect(m_print, &QAction::triggered, this, [this] {
        if (m_actions)
            m_actions->print(m_report);
    });
    connect(m_exportPdf, &QAction::triggered, this, [this] {
        if (m_actions)
            m_actions->exportPdf(m_report);
    });
    if (exportExcel)
        connect(exportExcel, &QAction::triggered, this, [this] { m_actions->exportExcel(m_report); });
    if (exportRtf)
        connect(exportRtf, &QAction::triggered, this, [this] { m_actions->exportRtf(m_report); });
    connect(m_outlineAction, &QAction::toggled, this, [this](bool on) {
        if (on)
            fillOutline();
        m_outline->setVisible(on);
    });
    // Only the user's choice jumps to a page. updateControls sets m_navigating while it selects
    // the current page, so its own selection does not navigate again.
    connect(m_outline, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && !m_navigating)
            goToPage(item->data(0, Qt::UserRole).toInt());
    });
    connect(m_pageSetup, &QAction::triggered, this, [this] {
        // A true result means the host prepared the report again, so everything is rebuilt from
        // the new pages.
        if (m_actions && m_actions->pageSetup(m_report, this))
            reload();
    });
    // Index 0 is 整页 and 1 is 页宽; later items carry their percentage as item data.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) {
        if (index == 0)
            setZoom(ZoomMode::WholePage);
        else if (index == 1)
            setZoom(ZoomMode::PageWidth);
        else
            setZoom(ZoomMode::Percent, m_zoomBox->itemData(index).toInt());
    });
    connect(zoomIn, &QAction::triggered, this, [this] { zoomBy(1); });
    connect(zoomOut, &QAction::triggered, this, [this] { zoomBy(-1); });
    connect(m_view, &PreviewPagesView::zoomRequested, this, &ReportPreviewWindow::zoomBy);
    connect(m_first, &QAction::triggered, this, [this] { goToPage(0); });
    // goToPage clamps, so stepping before the first page or past the last one stays where it is.
    connect(m_prior, &QAction::triggered, this, [this] { goToPage(m_currentPage - 1); });
    connect(m_next, &QAction::triggered, this, [this] { goToPage(m_currentPage + 1); });
    connect(m_last, &QAction::triggered, this, [this] { goToPage(m_report.pageCount() - 1); });
    // The spin box counts from 1 and pages from 0. editingFinished, unlike valueChanged, does not
    // fire when updateControls sets the value.
    connect(m_pageSpin, &QSpinBox::editingFinished, this, [this] { goToPage(m_pageSpin->value() - 1); });
    connect(find, &QAction::triggered, this, [this] { findNext(m_findText->text()); });
    connect(m_findText, &QLineEdit::returnPressed, this, [this] { findNext(m_findText->text()); });
    connect(close, &QAction::triggered, this, &QDialog::reject);
    // A user's scrolling updates the current page; goToPage's own scrolling is ignored through
    // m_navigating.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ReportPreviewWindow::scrolled);
    // Viewport resizes reach eventFilter, which refits a whole-page or page-width zoom.
    m_scroll->viewport()->installEventFilter(this);

    // Window-wide keys; the find box keeps Home and End for its own cursor.
    auto key = [this](QKeySequence seq, auto slot) {
        auto* s = new QShortcut(seq, this);
        connect(s, &QShortcut::activated, this, slot);
    };
    key(QKeySequence(Qt::Key_PageDown), [this] { goToPage(m_currentPage + 1); });
    key(QKeySequence(Qt::Key_PageUp), [this] { goToPage(m_currentPage - 1); });
    key(QKeySequence(Qt::Key_Home), [this] { goToPage(0); });
    key(QKeySequence(Qt::Key_End), [this] { goToPage(m_report.pageCount() - 1); });
    key(QKeySequence::ZoomIn, [this] { zoomBy(1); });
    key(QKeySequence::ZoomOut, [this] { zoomBy(-1); });

    // Sets page 0, fits the zoom and fills the controls, which are left empty until this runs.
    reload();
}

// Logical horizontal DPI divided by 25.4 mm per inch; at 96 dpi this is about 3.78 px/mm, which
// counts as 100 %.
double ReportPreviewWindow::screenPixelsPerMm() const {
    return logicalDpiX() / 25.4;
}

void ReportPreviewWindow::setNotes(const QStringList& notes) {
    m_hostNotes = notes;
    updateNotes();
}

// Keeps the text after the 文本超出框： prefix from each warning that carries it and drops every other
// warning; the list is empty when nothing overflows.
QStringList ReportPreviewWindow::cutBoxes(const ReportEngine& report) {
    // The layout names each box by what it prints and where.
    static const QString prefix = QStringLiteral("文本超出框：");
    QStringList boxes;
    for (const QString& w : report.warnings())
        if (w.startsWith(prefix))
            boxes << w.mid(prefix.size());
    return boxes;
}

// Host notes come first, then a single line covering all cut boxes. For example, cut boxes A and B
// give the count 2 and "A；B". The label hides when there are no lines.
void ReportPreviewWindow::updateNotes() {
    if (!m_notes)
        return;
    QStringList lines = m_hostNotes;
    const QStringList cut = cutBoxes(m_report);
    if (!cut.isEmpty())
        lines << QStringLiteral("以下 %1 个文本框的文字超出框外，打印出来会缺字，请改短文字或在报表设计中放大文本框：%2")
                     .arg(cut.size())
                     .arg(cut.join(QStringLiteral("；")));
    m_notes->setText(lines.join(QLatin1Char('\n')));
    m_notes->setVisible(!lines.isEmpty());
}

void ReportPreviewWindow::fillOutline() {
    // The report's pages, each with the first lines of text on it, so that a page can be found by what it
    // begins with.
    m_outline->clear();
    const QList<PreparedPage>& pages = m_report.pages();
    for (int i = 0; i < pages.size(); ++i) {
        QString first;
        // The tooltip uses the first Text item that is not blank after simplified();
        // whitespace-only items are passed over.
        for (const DrawItem& d : pages.at(i).items)
            if (d.kind == DrawItem::Kind::Text) {
                first = d.plainText().simplified();
                if (!first.isEmpty())
                    break;
            }
        auto* item = new QTreeWidgetItem(m_outline, {QStringLiteral("第 %1 页").arg(i + 1)});
        // The page index is stored as UserRole data, and the currentItemChanged handler passes it
        // to goToPage.
        item->setData(0, Qt::UserRole, i);
        // Tooltips stop at 80 characters, and pages without text get none.
        if (!first.isEmpty())
            item->setToolTip(0, first.left(80));
    }
}

// The current page, the search position and the outline may all refer to the old pages, so each is
// reset. applyZoom runs before goToPage so the scroll target uses the new page rectangles.
void ReportPreviewWindow::reload() {
    updateNotes();
    if (m_outline->isVisible())
        fillOutline();
    m_foundPage = m_foundItem = -1;
    m_view->setHighlight(-1, QRectF());
    m_currentPage = 0;
    applyZoom();
    updateControls();
    goToPage(0);
}

// Calling without a percent stores 100, as the fitted choices of the zoom box do. goToPage
// afterwards returns to the current page's top once the view has changed size.
void ReportPreviewWindow::setZoom(ZoomMode mode, int percent) {
    m_zoomMode = mode;
    m_percent = std::clamp(percent, ZoomSteps[0], ZoomSteps[std::size(ZoomSteps) - 1]);
    applyZoom();
    goToPage(m_currentPage);
}

// Finds the first step not below the shown percentage, then moves from there. For example, a
// page-width fit showing 137 % stops at 150: one step in lands on 150 itself, and one step out
// lands on 125. From exactly 100 %, one step in gives 125.
void ReportPreviewWindow::zoomBy(int steps) {
    // From a fitted zoom, step from the percentage it shows now.
    int current = m_zoomMode == ZoomMode::Percent
                      ? m_percent
                      : int(std::lround(m_view->pixelsPerMm() / screenPixelsPerMm() * 100));
    int index = 0;
    while (index + 1 < int(std::size(ZoomSteps)) && ZoomSteps[index] < current)
        ++index;
    if (steps > 0 && ZoomSteps[index] <= current)
        index = std::min(index + steps, int(std::size(ZoomSteps)) - 1);
    else if (steps > 0)
        index = std::min(index + steps - 1, int(std::size(ZoomSteps)) - 1);
    else
        index = std::max(index + steps, 0);
    setZoom(ZoomMode::Percent, ZoomSteps[index]);
}

// Fits to the current page, or to 210×297 mm when there are no pages. The room leaves out the
// view's 12-pixel margin on each side plus 4 pixels. Whole page takes the smaller ratio: a room of
// 800×600 with A4 gives min(3.81, 2.02) = 2.02 px/mm. Page width also leaves space for a vertical
// scroll bar.
void ReportPreviewWindow::applyZoom() {
    const QSizeF page = m_report.pageCount() > 0
                            ? m_report.pageSize(std::clamp(m_currentPage, 0, m_report.pageCount() - 1))
                            : QSizeF(210, 297);
    const QSize room = m_scroll->viewport()->size() - QSize(2 * 12 + 4, 2 * 12 + 4);
    double ppm = screenPixelsPerMm() * m_percent / 100.0;
    if (m_zoomMode == ZoomMode::WholePage)
        ppm = std::min(room.width() / page.width(), room.height() / page.height());
    else if (m_zoomMode == ZoomMode::PageWidth)
        ppm = (room.width() - m_scroll->verticalScrollBar()->sizeHint().width()) / page.width();
    m_view->setPixelsPerMm(ppm);
    // The combo shows 整页 or 页宽 for the fitted modes and the matching percent item otherwise.
    const int index = m_zoomMode == ZoomMode::WholePage   ? 0
                      : m_zoomMode == ZoomMode::PageWidth ? 1
                                                          : m_zoomBox->findData(m_percent);
    if (index >= 0)
        m_zoomBox->setCurrentIndex(index);
    else
        m_zoomBox->setEditText(QStringLiteral("%1%").arg(m_percent));
}

bool ReportPreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    // A fitted zoom follows the room the pages get; the guard stops the loop that scroll bars appearing
    // and disappearing would start.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize &&
        m_zoomMode != ZoomMode::Percent && !m_fitting) {
        m_fitting = true;
        applyZoom();
        goToPage(m_currentPage);
        m_fitting = false;
    }
    // The event is always passed on; the filter never consumes a resize.
    return QDialog::eventFilter(watched, event);
}

// Clamps the index into range and scrolls so the page's top sits 12 pixels, the view's margin,
// below the viewport top. With no pages it does nothing and leaves m_currentPage as it was.
void ReportPreviewWindow::goToPage(int index) {
    const int count = m_report.pageCount();
    if (count == 0)
        return;
    m_currentPage = std::clamp(index, 0, count - 1);
    m_navigating = true;
    // The scroll bar clamps the value to its range, so the last pages may stop short of the top.
    m_scroll->verticalScrollBar()->setValue(m_view->pageRect(m_currentPage).top() - 12);
    m_navigating = false;
    updateControls();
}

// The current page is the one under a point a third of the way down the viewport. For example, a
// value of 2000 with a 600-pixel viewport looks at y = 2200.
void ReportPreviewWindow::scrolled(int value) {
    if (m_navigating)
        return;
    m_currentPage = m_view->pageAt(value + m_scroll->viewport()->height() / 3);
    updateControls();
}

// Derives every control from m_currentPage and the page count. With no pages the spin box allows
// only 1 and is disabled, the counter reads " / 0 ", and printing and export are off.
void ReportPreviewWindow::updateControls() {
    const int count = m_report.pageCount();
    m_pageSpin->setMaximum(std::max(1, count));
    m_pageSpin->setValue(m_currentPage + 1);
    m_pageSpin->setEnabled(count > 1);
    m_pageCount->setText(QStringLiteral(" / %1 ").arg(count));
    m_first->setEnabled(m_currentPage > 0);
    m_prior->setEnabled(m_currentPage > 0);
    m_next->setEnabled(m_currentPage + 1 < count);
    m_last->setEnabled(m_currentPage + 1 < count);
    m_print->setEnabled(m_actions && count > 0);
    m_exportPdf->setEnabled(m_actions && count > 0);
    // These exist only when the host offers them, so only the page count decides whether they are
    // enabled.
    for (QAction* a : std::as_const(m_quickExports))
        a->setEnabled(count > 0);
    m_pageSetup->setEnabled(m_actions && m_actions->offersPageSetup());
    m_outlineAction->setEnabled(count > 0);
    // Selecting the outline item under m_navigating keeps the currentItemChanged handler from
    // navigating again.
    if (m_outline->isVisible() && m_currentPage < m_outline->topLevelItemCount()) {
        m_navigating = true;
        m_outline->setCurrentItem(m_outline->topLevelItem(m_currentPage));
        m_navigating = false;
    }
}

// The search resumes after the last hit, or at the start of the current page when nothing was
// found yet. It matches Text items' plain text without regard to case and wraps from the last page
// to the first. For example, with the last hit at item 4 of page 2, it continues at item 5 of page
// 2.
bool ReportPreviewWindow::findNext(const QString& text) {
    const QString needle = text.trimmed();
    if (needle.isEmpty())
        return false;
    const QList<PreparedPage>& pages = m_report.pages();
    if (pages.isEmpty())
        return false;
    if (m_foundPage >= pages.size()) // prepared again since the last search
        m_foundPage = -1;
    int page = std::clamp(m_foundPage >= 0 ? m_foundPage : m_currentPage, 0, int(pages.size()) - 1);
    int item = m_foundPage >= 0 ? m_foundItem + 1 : 0;
    // Every item once, starting after the last hit and wrapping to the first page.
    qsizetype total = 0;
    for (const PreparedPage& p : pages)
        total += p.items.size();
    // The loop is bounded by the total item count, so a search without a hit ends instead of
    // cycling; empty pages are passed over when the position rolls onto them.
    for (qsizetype visited = 0; visited <= total && !pages.isEmpty(); ++visited) {
        if (item >= pages.at(page).items.size()) {
            page = (page + 1) % int(pages.size());
            item = 0;
            if (pages.at(page).items.isEmpty())
                continue;
        }
        const DrawItem& d = pages.at(page).items.at(item);
        if (d.kind == DrawItem::Kind::Text && d.plainText().contains(needle, Qt::CaseInsensitive)) {
            m_foundPage = page;
            m_foundItem = item;
            // goToPage brings the page top into view. ensureVisible then scrolls further if the
            // hit's centre, converted from millimetres at the current zoom, is not within 50
            // pixels of the viewport edges.
            m_view->setHighlight(page, d.rect);
            goToPage(page);
            const QRect pageRect = m_view->pageRect(page);
            const double ppm = m_view->pixelsPerMm();
            m_scroll->ensureVisible(pageRect.left() + int(d.rect.center().x() * ppm),
                                    pageRect.top() + int(d.rect.center().y() * ppm), 50, 50);
            // ensureVisible's scrolling runs scrolled outside m_navigating, which may pick a
            // neighbouring page; this makes the hit's page current again.
            m_currentPage = page;
            updateControls();
            m_status->setText(QStringLiteral("第 %1 页找到“%2”").arg(page + 1).arg(needle));
            return true;
        }
        ++item;
    }
    // With no hit the highlight is cleared, but m_foundPage and m_foundItem stay, so the next
    // search starts from the same place.
    m_view->setHighlight(-1, QRectF());
    m_status->setText(QStringLiteral("没有找到“%1”").arg(needle));
    return false;
}

} // namespace reports::engine
