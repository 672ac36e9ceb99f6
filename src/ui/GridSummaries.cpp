/*
 * Keeps footer counts and sums for a RecordSet's columns in step with its signals. recompute()
 * maps each Sum column to its field, reads every row once and emits changed. After that, the
 * "about to" signals take a row's old values out and the matching signals that follow add the new
 * ones, so an edit must come as rowAboutToChange and then rowChanged. Counts are read from the
 * record set directly. addRow decides by the marked-row rule whether a row adds to the sums or
 * only to the marked count.
 */
#include "GridSummaries.h"

#include "FloatFormat.h"
#include "db/RecordSet.h"

#include <cmath>

// The low-order part lost when the smaller of total and v is added is kept in compensation. Adding
// 1e16, then 1, then -1e16 leaves total 0 but compensation 1, so value() is 1 where a plain sum
// gives 0.
void GridSummaries::Sum::add(double v) {
    const double t = total + v;
    if (std::fabs(total) >= std::fabs(v))
        compensation += (total - t) + v;
    else
        compensation += (v - t) + total;
    total = t;
}

GridSummaries::GridSummaries(RecordSet& recordSet, QList<GridColumn> columns, QObject* parent)
    : QObject(parent), m_recordSet(&recordSet), m_columns(std::move(columns)) {
    connect(&recordSet, &RecordSet::reset, this, &GridSummaries::recompute);
    connect(&recordSet, &RecordSet::rowInserted, this, &GridSummaries::onRowInserted);
    connect(&recordSet, &RecordSet::rowAboutToChange, this, &GridSummaries::onRowAboutToChange);
    connect(&recordSet, &RecordSet::rowChanged, this, &GridSummaries::onRowChanged);
    connect(&recordSet, &RecordSet::rowAboutToBeRemoved, this, &GridSummaries::onRowAboutToBeRemoved);
    connect(&recordSet, &RecordSet::rowRemoved, this, &GridSummaries::onRowRemoved);
    connect(&recordSet, &QObject::destroyed, this, &GridSummaries::recompute);
    recompute();
}

SummaryKind GridSummaries::kind(int column) const {
    return column >= 0 && column < m_columns.size() ? m_columns[column].summary : SummaryKind::None;
}

Qt::Alignment GridSummaries::alignment(int column) const {
    return column >= 0 && column < m_columns.size() ? m_columns[column].alignment : Qt::AlignLeft;
}

bool GridSummaries::hasSummaries() const {
    for (const GridColumn& c : m_columns)
        if (c.summary != SummaryKind::None)
            return true;
    return false;
}

double GridSummaries::value(int column) const {
    switch (kind(column)) {
    case SummaryKind::Count:
        return m_recordSet ? m_recordSet->recordCount() : 0;
    case SummaryKind::Sum:
        return m_sums[column].value();
    case SummaryKind::None:
        break;
    }
    return 0.0;
}

QString GridSummaries::text(int column) const {
    if (kind(column) == SummaryKind::None)
        return QString();
    QString text = FloatFormat::format(m_columns[column].summaryFormat, value(column));
    if (kind(column) == SummaryKind::Count && m_markedCount > 0)
        text += m_marked.countNote.arg(m_markedCount);
    return text;
}

void GridSummaries::setMarkedRows(const MarkedRows& marked) {
    m_marked = marked;
    recompute();
}

void GridSummaries::recompute() {
    // Every figure starts again from zero, and a Sum column whose field the record set lacks stays
    // at -1 and adds nothing.
    m_fields.assign(m_columns.size(), -1);
    m_sums.assign(m_columns.size(), Sum());
    m_markedCount = 0;
    m_markedField = m_recordSet ? m_marked.fieldIndex(*m_recordSet) : -1;
    bool any = m_markedField >= 0;
    if (m_recordSet) {
        for (qsizetype c = 0; c < m_columns.size(); ++c) {
            if (m_columns[c].summary == SummaryKind::Sum) {
                m_fields[c] = m_recordSet->fieldIndex(m_columns[c].field);
                any = any || m_fields[c] >= 0;
            }
        }
    }
    // A pass over the rows is needed only when a Sum column maps to a field or a marked field
    // exists; counts come from recordCount(). Each pass is counted for fullPasses().
    if (any) {
        ++m_fullPasses;
        const int rows = m_recordSet->recordCount();
        for (int r = 0; r < rows; ++r)
            addRow(r, 1.0);
    }
    emit changed();
}

// Adds (sign 1) or takes away (sign -1) one row's values. NULL and text that is no number are left out, and so
// is every value of a marked row, which only counts as marked.
void GridSummaries::addRow(int row, double sign) {
    // A marked row moves only the marked count, by one either way, and none of its values reach
    // the sums.
    if (m_markedField >= 0 && MarkedRows::holdsMark(m_recordSet->value(row, m_markedField))) {
        m_markedCount += sign > 0 ? 1 : -1;
        return;
    }
    for (qsizetype c = 0; c < m_columns.size(); ++c) {
        const int field = m_fields[c];
        if (field < 0)
            continue;
        const QVariant& v = m_recordSet->value(row, field);
        // NULL values, values that do not convert to a number, and infinite or NaN results are
        // left out.
        if (v.isNull())
            continue;
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (ok && std::isfinite(d))
            m_sums[c].add(sign * d);
    }
}

void GridSummaries::onRowInserted(int row) {
    addRow(row, 1.0);
    emit changed();
}

// The row's old values come out here and onRowChanged adds the new ones, so a cell going from 5 to
// 8 moves its sum by -5 and then +8.
void GridSummaries::onRowAboutToChange(int row) {
    addRow(row, -1.0);
}

void GridSummaries::onRowChanged(int row) {
    addRow(row, 1.0);
    emit changed();
}

void GridSummaries::onRowAboutToBeRemoved(int row) {
    addRow(row, -1.0);
}

void GridSummaries::onRowRemoved() {
    // With the last row gone the sums are exactly zero again, whatever rounding the removals left.
    if (m_recordSet && m_recordSet->recordCount() == 0) {
        m_sums.assign(m_columns.size(), Sum());
        m_markedCount = 0;
    }
    emit changed();
}
