#pragma once

#include <QAbstractItemDelegate>

class DataGrid;

// Draws a DataGrid's cells: the text of the cell in its column's alignment, in the row's style, and the
// selected row in the grid's selection colours (one pair while the grid has the focus, another while it has
// not, so the row stays visibly selected). The cell asks the model for its text and alignment only.
class GridItemDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    explicit GridItemDelegate(DataGrid* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    DataGrid* m_grid;
};
