#pragma once

#include "ui/GridColumn.h"

#include <QList>
#include <QString>

class AppContext;

// The letter grid's layout as S_ColConfig stores it: for a position of the grid, its width, caption and
// whether it shows. Rows that name no position of the grid are passed over; later rows win.
struct RefColumnLayout {
    int position = 0;
    int width = 0; // below 1: the column keeps its width
    QString caption;
    bool visible = true;
};

namespace RefListLayout {

// The stored rows in table order; empty when the query failed (the query helper has told).
QList<RefColumnLayout> stored(AppContext& ctx);

// The letter grid's columns with the stored layout applied, hidden ones included.
QList<GridColumn> columns(const QList<RefColumnLayout>& layout);

} // namespace RefListLayout
