#pragma once

#include "ui/GridColumn.h"

#include <QList>

// The power-of-attorney grid's columns: the same letter rows, seen for their power of attorney.
QList<GridColumn> wtListColumns();
