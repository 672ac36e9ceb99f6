#include "RowNumberHeader.h"

#include "Skin.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPolygon>

RowNumberHeader::RowNumberHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setSectionsClickable(true); // a click on the indicator selects its row
    setHighlightSections(false);
    setSectionsMovable(false);
}

void RowNumberHeader::setShowNumbers(bool on) {
    if (m_numbers == on)
        return;
    m_numbers = on;
    viewport()->update();
}

QString RowNumberHeader::cellText(int logicalIndex) const {
    if (!m_numbers || logicalIndex < 0 || logicalIndex >= count())
        return QString();
    return QString::number(visualIndex(logicalIndex) + 1);
}

QColor RowNumberHeader::edgeColor() {
    return Skin::indicatorEdgeColor();
}

void RowNumberHeader::paintCell(QPainter* painter, const QRect& rect, const QBrush& fill,
                                const QColor& leftEdge, const QString& text) {
    painter->save();
    painter->fillRect(rect, fill);
    painter->setPen(leftEdge);
    painter->drawLine(rect.topLeft(), rect.bottomLeft());
    painter->setPen(edgeColor());
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    if (!text.isEmpty()) {
        painter->setPen(Qt::black);
        painter->setBackgroundMode(Qt::TransparentMode);
        painter->drawText(rect.adjusted(1, 1, -1, -1), Qt::AlignCenter, text);
    }
    painter->restore();
}

void RowNumberHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid())
        return;
    paintCell(painter, rect, palette().button(), palette().color(QPalette::Light), cellText(logicalIndex));
    if (m_numbers)
        return;
    // Without numbers the indicator still shows which row is current, as a small black triangle.
    const auto* view = qobject_cast<const QAbstractItemView*>(parentWidget());
    if (!view || !view->currentIndex().isValid() || view->currentIndex().row() != logicalIndex)
        return;
    const QPoint c = rect.center();
    const int h = std::max(2, std::min(rect.width(), rect.height()) / 4);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    painter->drawPolygon(QPolygon({QPoint(c.x() - h / 2, c.y() - h), QPoint(c.x() - h / 2, c.y() + h),
                                   QPoint(c.x() + h / 2 + 1, c.y())}));
    painter->restore();
}

QSize RowNumberHeader::sectionSizeFromContents(int) const {
    // Every row has the same fixed height and the indicator a fixed width: no text needs measuring, which
    // keeps a header of a hundred thousand rows as cheap as one of ten.
    return QSize(minimumWidth() > 0 ? minimumWidth() : 25, defaultSectionSize());
}
