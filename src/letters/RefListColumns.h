#pragma once

#include "ui/GridColumn.h"

#include <QList>

// The letter grid's columns in their fixed order: a column's position is the Index a stored layout row of
// S_ColConfig addresses.
QList<GridColumn> refListColumns();
constexpr int kRefListColumnCount = 29;
