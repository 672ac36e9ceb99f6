#pragma once

#include "StoreResult.h"
#include "core/RowWriting.h"

#include <QList>
#include <QString>

class RecordSet;

// How the store writes a row through a result set: the caller's list, so that it shows the change at once,
// or one of the store's own. A refused write is cancelled, and the refusal carries the caller's words
// followed by the reason.
namespace RowPost {

StoreResult post(RecordSet& rows, RowWrite how, const QList<RowField>& fields, const QString& failure);

// Deletes the current row.
StoreResult removeCurrent(RecordSet& rows, const QString& failure);

} // namespace RowPost
