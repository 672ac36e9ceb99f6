/*
 * Write and delete steps shared by the list dialogs, each telling the user through Prompt, titled
 * 提示, when the result set refuses.
 */
#include "RowWrites.h"

#include "db/RecordSet.h"

namespace {
void tell(Prompt& prompt, const QString& text, QWidget* parent, Prompt::Icon icon) {
    prompt.show({QStringLiteral("提示"), text, icon, Prompt::Ok, Prompt::Ok, parent});
}
} // namespace

bool PostRow(Prompt& prompt, RecordSet& rows, RowWrite how, const QList<RowField>& fields, const QString& failure,
             QWidget* parent, Prompt::Icon icon, QString* reason) {
    // Each field is written only while every earlier step succeeded, and post() runs only when all
    // did.
    bool written = how == RowWrite::Append ? rows.append() : rows.edit();
    for (const RowField& f : fields) {
        if (!written)
            break;
        written = f.value.typeId() == QMetaType::QString ? rows.setText(f.column, f.value.toString())
                                                         : rows.setValue(f.column, f.value);
    }
    if (written && rows.post())
        return true;
    // The reason is taken first, then the unposted change is cancelled; an empty failure text
    // keeps the refusal silent.
    const QString why = rows.lastError();
    rows.cancel();
    if (reason)
        *reason = why;
    if (!failure.isEmpty())
        tell(prompt, failure + why, parent, icon);
    return false;
}

bool AskDeleteCurrent(Prompt& prompt, RecordSet& rows, const QString& question, const QString& failure,
                      QWidget* parent, Prompt::Icon icon) {
    // No leaves the row untouched.
    if (!prompt.askYesNoDefaultNo(question, QStringLiteral("提示"), parent))
        return false;
    if (rows.deleteCurrent())
        return true;
    tell(prompt, failure + rows.lastError(), parent, icon);
    return false;
}
