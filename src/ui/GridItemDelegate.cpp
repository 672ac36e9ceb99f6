/*
 * Paints each cell from the DataGrid's look for its row and selection state (background, font,
 * text colour) and from the model's display text and alignment, cutting text that does not fit
 * with an ellipsis. sizeHint takes its width from the text and its height from the grid's data row
 * height.
 */
#include "GridItemDelegate.h"

#include "DataGrid.h"

#include <QPainter>

GridItemDelegate::GridItemDelegate(DataGrid* grid) : QAbstractItemDelegate(grid), m_grid(grid) {}

void GridItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const DataGrid::CellLook look = m_grid->cellLook(index.row(), option.state & QStyle::State_Selected);
    if (look.background.isValid())
        painter->fillRect(option.rect, look.background);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return;
    const QVariant a = index.data(Qt::TextAlignmentRole);
    // Without an alignment from the model the text sits left and vertically centred.
    const Qt::Alignment align =
        a.isValid() ? Qt::Alignment(a.toInt()) : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QRect r = option.rect.adjusted(2, 0, -2, 0);
    painter->save();
    painter->setFont(look.font);
    painter->setPen(look.text);
    painter->setClipRect(option.rect, Qt::IntersectClip);
    const QFontMetrics fm(look.font);
    painter->drawText(r, int(align) | Qt::TextSingleLine, fm.elidedText(text, Qt::ElideRight, r.width()));
    painter->restore();
}

QSize GridItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics fm(option.font);
    // The 4 pixels match the 2-pixel margins paint leaves on either side. The height is the grid's
    // row height, not the font's.
    return QSize(fm.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 4, m_grid->dataRowHeight());
}
