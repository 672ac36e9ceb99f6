#pragma once

#include "FieldKind.h"

#include <QString>

// How many characters a column holds: the one table of column sizes. A Text column holds 255 characters, as
// an Access Text column at its largest, unless the table below makes it smaller; Memo and the other kinds
// have no size of characters here (0).
namespace ColumnSizes {

constexpr int AccessText = 255;

// Table and column compare without case, as the database names them.
int maxChars(const QString& table, const QString& column, FieldKind kind);

} // namespace ColumnSizes
