#pragma once

#include "GridColumn.h"

#include <QAction>
#include <QList>
#include <QString>
#include <initializer_list>
#include <utility>

class DataGrid;
class QMenu;
class QWidget;
class RecordSet;
class RecordSetModel;

// The small lists a dialog keeps by hand (people, agents, account sets) look and answer alike: a right-click
// menu of add, modify and delete, a plain row mark, a text while the list is empty and columns that fill the
// grid's width.

// Makes the list's menu "PopupMenu1" of the actions in order, owned by `owner`, and gives it to the grid.
QMenu* AttachListPopup(DataGrid* grid, QWidget* owner, const QList<QAction*>& actions);

// The same, each action running its handler on the owner.
template <class Owner>
QMenu* AttachListPopup(DataGrid* grid, Owner* owner,
                       std::initializer_list<std::pair<QAction*, void (Owner::*)()>> entries) {
    QList<QAction*> actions;
    for (const auto& [action, handler] : entries) {
        actions << action;
        QObject::connect(action, &QAction::triggered, owner, handler);
    }
    return AttachListPopup(grid, static_cast<QWidget*>(owner), actions);
}

// Shows the rows in that look: a plain row mark without numbers, `emptyText` while there are no rows, the
// columns spread over the grid's width in proportion to their widths.
RecordSetModel* BindListGrid(DataGrid* grid, RecordSet& rows, const QList<GridColumn>& columns,
                             const QString& emptyText = QStringLiteral("<无数据>"));
