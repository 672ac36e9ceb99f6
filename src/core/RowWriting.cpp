/*
 * Writes one row silently, leaving the reason to the caller.
 */
#include "RowWriting.h"

#include "db/RecordSet.h"

bool WriteRow(RecordSet& rows, RowWrite how, const QList<RowField>& fields, QString* why) {
    bool written = how == RowWrite::Append ? rows.append() : rows.edit();
    for (const RowField& f : fields) {
        if (!written)
            break;
        written = f.value.typeId() == QMetaType::QString ? rows.setText(f.column, f.value.toString())
                                                         : rows.setValue(f.column, f.value);
    }
    // Stops at the first refused step; on any refusal the reason is stored before the change is
    // cancelled.
    if (written && rows.post())
        return true;
    if (why)
        *why = rows.lastError();
    rows.cancel();
    return false;
}
