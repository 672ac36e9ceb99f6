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
    if (m_summaries)
        disconnect(m_summaries, nullptr, this, nullptr);
    m_summaries = summaries;
    if (summaries)
        connect(summaries, &GridSummaries::changed, this, qOverload<>(&QWidget::update));
    update();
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
        const int x = m_indicatorWidth + m_columns->sectionViewportPosition(logical);
        const int w = m_columns->sectionSize(logical);
        if (x + w <= m_indicatorWidth || x >= all.width())
            continue;
        const QString text = m_summaries ? m_summaries->text(logical) : QString();
        if (text.isEmpty())
            continue;
        // A summary sits in a sunken box inside its column's cell.
        const QRect box(x + 2, 3, w - 4, all.height() - 6);
        if (box.width() <= 2)
            continue;
        p.fillRect(box, palette().base());
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(box.topLeft(), box.topRight());
        p.drawLine(box.topLeft(), box.bottomLeft());
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(box.bottomLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomRight());
        const Qt::Alignment align = m_summaries->alignment(logical) & Qt::AlignHorizontal_Mask;
        p.setPen(palette().color(QPalette::WindowText));
        p.save();
        p.setClipRect(box.adjusted(1, 1, -1, -1), Qt::IntersectClip);
        p.drawText(box.adjusted(3, 0, -3, 0), int(align | Qt::AlignVCenter) | Qt::TextSingleLine, text);
        p.restore();
    }
}
