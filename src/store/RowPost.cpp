/*
 * Turns a result set's row write or current-row delete into a StoreResult, with the caller's words
 * put before the reason the write or delete gave.
 */
#include "RowPost.h"

#include "db/RecordSet.h"

namespace RowPost {

StoreResult post(RecordSet& rows, RowWrite how, const QList<RowField>& fields, const QString& failure) {
    QString why;
    if (WriteRow(rows, how, fields, &why))
        return StoreResult::done();
    return StoreResult::refused(failure + why);
}

StoreResult removeCurrent(RecordSet& rows, const QString& failure) {
    if (rows.deleteCurrent())
        return StoreResult::done();
    return StoreResult::refused(failure + rows.lastError());
}

} // namespace RowPost
