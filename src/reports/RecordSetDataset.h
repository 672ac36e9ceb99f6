#pragma once

#include "reports/engine/ReportDataset.h"

class RecordSet;

// A report dataset over one of the program's result sets. It walks the real current row, so that the macro
// values the main window answers follow a data band letter by letter; after the report the row the user
// had chosen is current again.
class RecordSetDataset : public reports::engine::ReportDataset {
public:
    explicit RecordSetDataset(RecordSet& rows) : m_rows(&rows) {}
    void setRecordSet(RecordSet& rows) { m_rows = &rows; }

    void first() override;
    void next() override;
    bool prior() override;
    bool eof() const override;
    bool isEmpty() const override;
    QStringList fieldNames() const override;
    bool hasField(const QString& name) const override;
    QVariant value(const QString& name) const override;
    void beginReport() override;
    void endReport() override;

private:
    RecordSet* m_rows;
    int m_savedRow = -1;
};
