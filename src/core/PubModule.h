#pragma once

#include <QString>

class AppContext;
class QComboBox;

// Leading and trailing blanks and control characters (line breaks included) removed, as names are stored.
QString TrimBlanks(const QString& text);

// Replaces the combo box's items by the field of every row of the table, in ascending ID order. The table and
// field names are checked against the schema: an unknown one is refused (false, error set, combo empty) and
// never reaches SQL. A failed query has already been reported to the user by the query helper.
bool FillComboFromTable(AppContext& ctx, QComboBox* combo, const QString& table, const QString& field,
                        QString* error = nullptr);
