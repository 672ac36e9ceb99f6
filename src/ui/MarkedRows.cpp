/*
 * Decides which rows count as marked: the test reads only integer and floating values, and
 * fieldIndex gives -1 when no field is set.
 */
#include "MarkedRows.h"

#include "db/RecordSet.h"

bool MarkedRows::holdsMark(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return value.toLongLong() == 1;
    case QMetaType::Double:
        return value.toDouble() == 1.0;
    default:
        return false;
    }
}

int MarkedRows::fieldIndex(const RecordSet& rows) const {
    return field.isEmpty() ? -1 : rows.fieldIndex(field);
}
