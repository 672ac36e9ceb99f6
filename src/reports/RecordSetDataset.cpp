/*
 * Adapts a RecordSet to the report engine's dataset interface. Navigation, field lists and field
 * checks pass straight through, and value() turns a field into a QVariant typed by its kind.
 * beginReport and endReport bracket a run: they save the current row and return to it afterwards.
 */
#include "RecordSetDataset.h"

#include "db/RecordSet.h"

void RecordSetDataset::first() { m_rows->first(); }
void RecordSetDataset::next() { m_rows->next(); }
bool RecordSetDataset::prior() { return m_rows->prior(); }
bool RecordSetDataset::eof() const { return m_rows->eof(); }
bool RecordSetDataset::isEmpty() const { return m_rows->recordCount() == 0; }
QStringList RecordSetDataset::fieldNames() const { return m_rows->fieldNames(); }
bool RecordSetDataset::hasField(const QString& name) const { return m_rows->hasField(name); }

QVariant RecordSetDataset::value(const QString& name) const {
    const FieldValue f = m_rows->fieldByName(name);
    // A missing field and a NULL both give an invalid QVariant, so the engine sees no value rather
    // than empty text or zero.
    if (!f.isValid() || f.isNull())
        return {};
    switch (f.kind()) {
    case FieldKind::Number: return f.asFloat();
    case FieldKind::Long:
    case FieldKind::AutoNumber: return f.asInteger();
    case FieldKind::YesNo: return f.asBool();
    case FieldKind::Date: {
        // A date that does not read as one still prints as the text it is.
        const QDate d = f.asDate();
        return d.isValid() ? QVariant(d) : QVariant(f.asString());
    }
    default: return f.asString();
    }
}

void RecordSetDataset::beginReport() { m_savedRow = m_rows->currentRow(); }

void RecordSetDataset::endReport() {
    // -1 is the initial value and means no row was saved, so the position the report ended on
    // stays.
    if (m_savedRow >= 0)
        m_rows->moveTo(m_savedRow);
}
