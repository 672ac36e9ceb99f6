#pragma once

#include <QList>
#include <QString>

class QWidget;
class RecordSet;

// One text field of an editor and the column it is stored in.
struct TextField {
    QWidget* widget; // a QLineEdit or an editable QComboBox
    QString column;
};

// Limits each field to the characters its column holds (db/ColumnSizes), the column's kind read from the
// result set the editor writes through. Call after the fields are filled: a value already longer, stored
// before the limit, is kept whole rather than cut on the way in.
void LimitTextFields(const RecordSet& rows, const QString& table, const QList<TextField>& fields);
