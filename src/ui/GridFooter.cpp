/*
 * Paints a footer strip under a QHeaderView's columns and repaints it whenever the header's
 * sections resize, change count or change geometry. Each visible column with summary text gets a
 * sunken box. span() lets a text too wide for its column take over neighbouring columns that show
 * no summary, first rightwards and then leftwards. widenToFit() resizes a column's section by
 * whatever span() still leaves short, and it runs again on every change of the GridSummaries set
 * through setSummaries.
 */
#include "GridFooter.h"

#include "GridSummaries.h"
#include "RowNumberHeader.h"

#include <QHeaderView>
#include <QPainter>

GridFooter::GridFooter(QHeaderView* columns, QWidget* parent) : QWidget(parent), m_columns(columns) {
    setAutoFillBackground(false);
    connect(columns, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(columns, &QHeaderView::sectionCountChanged, this, qOverload<>(&QWidget::update));
    connect(columns, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
}

void GridFooter::setSummaries(GridSummaries* summaries) {
    // The previous summaries are cut loose, so their changes no longer repaint or widen this
    // footer.
    if (m_summaries)
        disconnect(m_summaries, nullptr, this, nullptr);
    m_summaries = summaries;
    if (summaries) {
        connect(summaries, &GridSummaries::changed, this, qOverload<>(&QWidget::update));
        // A changed figure may be wider than before, so the columns are checked again.
        connect(summaries, &GridSummaries::changed, this, &GridFooter::widenToFit);
    }
    widenToFit();
    update();
}

QString GridFooter::summaryText(int logical) const {
    return m_summaries && !m_columns->isSectionHidden(logical) ? m_summaries->text(logical) : QString();
}

// The text plus the sunken box's inset and the text's padding inside it.
int GridFooter::neededWidth(const QString& text) const {
    // 4 is the box's 2-pixel inset on each side, 6 the 3-pixel text margin on each side, and 2 the
    // 1-pixel frame that the text clip leaves on each side, as paintEvent draws them.
    return fontMetrics().horizontalAdvance(text) + 4 + 6 + 2;
}

std::pair<int, int> GridFooter::span(int logical) const {
    int left = m_columns->sectionPosition(logical);
    int right = left + m_columns->sectionSize(logical);
    const QString text = summaryText(logical);
    if (text.isEmpty())
        return {left, right};
    const int needed = neededWidth(text);
    const int visual = m_columns->visualIndex(logical);
    // First over the columns to the right, then to the left, stopping at the first that has a summary.
    for (int v = visual + 1; right - left < needed && v < m_columns->count(); ++v) {
        const int other = m_columns->logicalIndex(v);
        if (m_columns->isSectionHidden(other))
            continue;
        if (!summaryText(other).isEmpty())
            break;
        right = m_columns->sectionPosition(other) + m_columns->sectionSize(other);
    }
    for (int v = visual - 1; right - left < needed && v >= 0; --v) {
        const int other = m_columns->logicalIndex(v);
        if (m_columns->isSectionHidden(other))
            continue;
        if (!summaryText(other).isEmpty())
            break;
        left = m_columns->sectionPosition(other);
    }
    return {left, right};
}

void GridFooter::widenToFit() {
    if (!m_summaries)
        return;
    for (int logical = 0; logical < m_columns->count(); ++logical) {
        const QString text = summaryText(logical);
        if (text.isEmpty())
            continue;
        const auto [left, right] = span(logical);
        const int missing = neededWidth(text) - (right - left);
        // Only the summary's own column grows. Its resize signal repaints the footer.
        if (missing > 0)
            m_columns->resizeSection(logical, m_columns->sectionSize(logical) + missing);
    }
}

void GridFooter::setIndicatorWidth(int width) {
    if (m_indicatorWidth == width)
        return;
    m_indicatorWidth = width;
    update();
}

int GridFooter::preferredHeight() const {
    return fontMetrics().height() + 8;
}

void GridFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect all = rect();
    p.fillRect(all, palette().button());
    p.setPen(RowNumberHeader::edgeColor());
    p.drawLine(all.topLeft(), all.topRight());

    // The header's sections are laid out from the left edge of the data area, which starts after the
    // indicator.
    p.setClipRect(QRect(m_indicatorWidth, 0, std::max(0, all.width() - m_indicatorWidth), all.height()));
    const int count = m_columns->count();
    for (int visual = 0; visual < count; ++visual) {
        const int logical = m_columns->logicalIndex(visual);
        if (m_columns->isSectionHidden(logical))
            continue;
        const QString text = m_summaries ? summaryText(logical) : QString();
        if (text.isEmpty())
            continue;
        const int own = m_columns->sectionPosition(logical);
        const auto [left, right] = span(logical);
        // Starts from the column's own left edge in the viewport and moves back by the part of the
        // span borrowed on the left. With indicator 30, viewport position 120, own 200 and left
        // 150, x is 30 + 120 - 50 = 100.
        const int x = m_indicatorWidth + m_columns->sectionViewportPosition(logical) - (own - left);
        const int w = right - left;
        // A span wholly under the indicator, or wholly past the right edge, is not drawn.
        if (x + w <= m_indicatorWidth || x >= all.width())
            continue;
        // A summary sits in a sunken box inside its column's cell.
        const QRect box(x + 2, 3, w - 4, all.height() - 6);
        if (box.width() <= 2)
            continue;
        p.fillRect(box, palette().base());
        p.setPen(palette().color(QPalette::Mid));
        // Darker lines on the top and left and lighter ones on the bottom and right.
        p.drawLine(box.topLeft(), box.topRight());
        p.drawLine(box.topLeft(), box.bottomLeft());
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(box.bottomLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomRight());
        // A text that runs on over its neighbours starts at its own column's edge.
        Qt::Alignment align = m_summaries->alignment(logical) & Qt::AlignHorizontal_Mask;
        if (w > m_columns->sectionSize(logical))
            align = left < own ? Qt::AlignRight : Qt::AlignLeft;
        p.setPen(palette().color(QPalette::WindowText));
        p.save();
        // The clip stays inside the frame lines so that a long text never paints over them.
        p.setClipRect(box.adjusted(1, 1, -1, -1), Qt::IntersectClip);
        p.drawText(box.adjusted(3, 0, -3, 0), int(align | Qt::AlignVCenter) | Qt::TextSingleLine, text);
        p.restore();
    }
}
