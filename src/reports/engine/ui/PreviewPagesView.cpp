/*
 * Lays out a ReportEngine's pages as stacked pixel rectangles in one fixed-size widget and paints
 * them. relayout caches those rectangles, and it must run again after the zoom or the pages
 * change; pageRect, pageAt and paintEvent all read the cache. Painting works in millimetres, and
 * Ctrl+wheel is passed on as zoomRequested steps.
 */
#include "PreviewPagesView.h"

#include "reports/engine/ReportEngine.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

namespace reports::engine {

namespace {
constexpr int Margin = 12; // pixels of desk around and between pages
}

PreviewPagesView::PreviewPagesView(const ReportEngine& report, QWidget* parent)
    : QWidget(parent), m_report(report) {
    setObjectName(QStringLiteral("PreviewPages"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(pal);
    relayout();
}

void PreviewPagesView::setPixelsPerMm(double pixelsPerMm) {
    // Clamped to 0.2–40 px/mm. At 96 dpi, where 100 % is about 3.78 px/mm, that spans roughly 5 %
    // to 1058 %.
    m_pixelsPerMm = std::clamp(pixelsPerMm, 0.2, 40.0);
    relayout();
}

void PreviewPagesView::relayout() {
    m_pageRects.clear();
    int y = Margin;
    int width = 0;
    for (int i = 0; i < m_report.pageCount(); ++i) {
        const QSizeF mm = m_report.pageSize(i);
        // For example, an A4 page of 210×297 mm at 3.7795 px/mm becomes 794×1123 pixels.
        const QSize px(int(std::lround(mm.width() * m_pixelsPerMm)),
                       int(std::lround(mm.height() * m_pixelsPerMm)));
        m_pageRects.append(QRect(QPoint(Margin, y), px));
        y += px.height() + Margin;
        width = std::max(width, px.width());
    }
    // Centre narrower pages under wider ones.
    for (QRect& r : m_pageRects)
        r.moveLeft(Margin + (width - r.width()) / 2);
    // With no pages, y stays at Margin, so the widget becomes 2*Margin square. This fixed size is
    // what the scroll area scrolls over and what sizeHint returns.
    setFixedSize(width + 2 * Margin, std::max(y, 2 * Margin));
    update();
}

QSize PreviewPagesView::sizeHint() const {
    return size();
}

QRect PreviewPagesView::pageRect(int index) const {
    // An out-of-range index gives a null QRect, whose top() is 0.
    return index >= 0 && index < m_pageRects.size() ? m_pageRects.at(index) : QRect();
}

// A y in the gap below a page still counts as that page. A y past the end gives the last page, and
// with no pages the result is -1.
int PreviewPagesView::pageAt(int y) const {
    for (int i = 0; i < m_pageRects.size(); ++i)
        if (y < m_pageRects.at(i).bottom() + Margin)
            return i;
    return int(m_pageRects.size()) - 1;
}

void PreviewPagesView::setHighlight(int page, const QRectF& rectMm) {
    m_highlightPage = page;
    m_highlight = rectMm;
    update();
}

void PreviewPagesView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    for (int i = 0; i < m_pageRects.size(); ++i) {
        const QRect r = m_pageRects.at(i);
        // The test includes the 3-pixel shadow, so a repaint of the shadow strip alone still
        // redraws it; pages outside the update area are skipped.
        if (!r.adjusted(0, 0, 3, 3).intersects(event->rect()))
            continue;
        painter.fillRect(r.translated(3, 3), QColor(60, 60, 60)); // shadow
        painter.fillRect(r, Qt::white);
        painter.save();
        painter.setClipRect(r);
        painter.translate(r.topLeft());
        // After translate and scale, one unit is one millimetre from the page's top-left. That is
        // the unit paintPage and the highlight rectangle use, and the clip keeps both inside the
        // page.
        painter.scale(m_pixelsPerMm, m_pixelsPerMm);
        m_report.paintPage(i, painter);
        if (i == m_highlightPage) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 210, 0, 90));
            painter.drawRect(m_highlight);
        }
        painter.restore();
    }
}

void PreviewPagesView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // 120 eighths of a degree is one wheel notch. A finer delta below a notch divides to 0 and
        // is accepted without zooming, so it does not scroll either.
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0)
            emit zoomRequested(steps);
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

} // namespace reports::engine
