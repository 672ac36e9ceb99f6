#pragma once

#include <QString>
#include <QVariant>

class RecordSet;

// Rows that stay in a list but do not count, such as voided letters: a row whose `field` holds the integer 1.
// Every total over such a list leaves them out and its count says how many of them it includes (`countNote`,
// with %1 for the number, written after the count when there are any); `label` names them where a list marks
// them. The grid's footer, the spreadsheet export and the printed lists answer by this one rule.
struct MarkedRows {
    QString field;
    QString label;
    QString countNote;

    bool isEmpty() const { return field.isEmpty(); }
    // NULL, 0, text and every other number leave a row unmarked.
    static bool holdsMark(const QVariant& value);
    // The field's index in `rows`, or -1 when the list has no such field (and so no marked rows).
    int fieldIndex(const RecordSet& rows) const;
};
