#pragma once

#include "ui/Prompt.h"

#include <QList>
#include <QString>
#include <QVariant>

class RecordSet;
class QWidget;

// The two ways every list dialog changes its result set: write a row and post it, or ask and delete the
// current row. A refused write is cancelled, so the list never shows what the table does not hold, and the
// reason is told behind the dialog's own words.

// One column of a row to write. Text goes in as typed (the result set turns it into the column's kind, empty
// text into NULL); any other value goes in as it is.
struct RowField {
    QString column;
    QVariant value;
};

enum class RowWrite { Append, Edit };

// Appends or edits the current row, writes the fields in order and posts. On a refusal the row is cancelled,
// and when `failure` is not empty the user is told failure + the reason (title 提示, `icon`). False then, with
// the reason in *reason when asked.
bool PostRow(Prompt& prompt, RecordSet& rows, RowWrite how, const QList<RowField>& fields, const QString& failure,
             QWidget* parent, Prompt::Icon icon = Prompt::Critical, QString* reason = nullptr);

// Asks `question` (提示, Yes/No, No the default). On Yes deletes the current row; a refused delete tells failure + the reason
// (title 提示, `icon`). True when the row is gone.
bool AskDeleteCurrent(Prompt& prompt, RecordSet& rows, const QString& question, const QString& failure,
                      QWidget* parent, Prompt::Icon icon = Prompt::Critical);
