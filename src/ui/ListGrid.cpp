/*
 * Gives a DataGrid the look of the small hand-kept lists: a context menu owned by the owner
 * widget, and the row mark, empty text and width fitting, all set before the rows are bound.
 */
#include "ListGrid.h"

#include "DataGrid.h"

#include <QMenu>

QMenu* AttachListPopup(DataGrid* grid, QWidget* owner, const QList<QAction*>& actions) {
    auto* popup = new QMenu(owner);
    popup->setObjectName(QStringLiteral("PopupMenu1"));
    popup->addActions(actions);
    grid->setContextMenu(popup);
    return popup;
}

RecordSetModel* BindListGrid(DataGrid* grid, RecordSet& rows, const QList<GridColumn>& columns,
                             const QString& emptyText) {
    grid->setIndicator(DataGrid::Indicator::Plain);
    grid->setEmptyText(emptyText);
    grid->setColumnsFitWidth(true);
    return grid->bind(rows, columns);
}
