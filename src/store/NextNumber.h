#pragma once

#include "StoreResult.h"

#include <QString>

class Database;

// The next free number of a series: one more than the numerically highest whole number among the values of
// one column in the rows of one key (the letters of an account set). Values that are not whole numbers are
// passed over, so a stray text never blocks numbering; numbers of different widths compare as numbers (10
// after 9). The values are read in the order of an index on (key, length, value), longest first, and the walk
// ends at the first value written as plain digits: no later value can be higher, so a set of a hundred
// thousand letters is answered from its first rows.
namespace NextNumber {

// *next is empty when the rows hold no whole number yet (a set's first letter). Table and column names are
// checked against the schema and refused when unknown.
StoreResult after(Database& db, const QString& table, const QString& keyField, const QString& valueField,
                  const QVariant& keyValue, QString* next);

} // namespace NextNumber
