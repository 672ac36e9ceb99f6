#pragma once

#include "ReportDataset.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

namespace reports::engine {

// Rows held in memory: for tests, for the layout proof that runs a template without data, and for hosts
// that have their values at hand. It restores its position after a report, as a host's dataset should.
class MemoryDataset : public ReportDataset {
public:
    MemoryDataset() = default;
    explicit MemoryDataset(const QStringList& fields, const QList<QVariantList>& rows = {})
        : m_fields(fields), m_rows(rows) {}

    void setFields(const QStringList& fields) { m_fields = fields; }
    void addRow(const QVariantList& row) { m_rows.append(row); }
    int rowCount() const { return int(m_rows.size()); }
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);

    void first() override;
    void next() override;
    bool prior() override;
    bool eof() const override { return m_eof; }
    bool isEmpty() const override { return m_rows.isEmpty(); }
    QStringList fieldNames() const override { return m_fields; }
    bool hasField(const QString& name) const override { return indexOf(name) >= 0; }
    QVariant value(const QString& name) const override;
    void beginReport() override { m_saved = m_current; }
    void endReport() override { setCurrentRow(m_saved); }

private:
    int indexOf(const QString& name) const;

    QStringList m_fields;
    QList<QVariantList> m_rows;
    int m_current = 0;
    int m_saved = 0;
    bool m_eof = false;
};

} // namespace reports::engine
