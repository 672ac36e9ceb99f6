#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class RecordSet;

// One column of a row to write. Text goes in as typed (the result set turns it into the column's kind, empty
// text into NULL); any other value goes in as it is.
struct RowField {
    QString column;
    QVariant value;
};

enum class RowWrite { Append, Edit };

// Appends or edits the current row, writes the fields in order and posts. A refused write is cancelled, so
// the list never shows what the table does not hold; false then, with the reason in *why.
bool WriteRow(RecordSet& rows, RowWrite how, const QList<RowField>& fields, QString* why);
