#pragma once

#include "GridColumn.h"
#include "MarkedRows.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <vector>

#include "db/RecordSet.h"

// The footer figures of a grid: per column a row count or a sum of the column's non-NULL values. A reload
// computes them once; after that each append, edit or delete only adds the new values and takes away the old
// ones (read on the result set's "about to" signals), so a change costs the same for ten rows or a hundred
// thousand. Sums are compensated (Neumaier), so a long run of additions and removals does not drift. Marked
// rows (voided letters) are counted but left out of every sum, and the count says how many it includes.
class GridSummaries : public QObject {
    Q_OBJECT
public:
    GridSummaries(RecordSet& recordSet, QList<GridColumn> columns, QObject* parent = nullptr);

    int columnCount() const { return int(m_columns.size()); }
    SummaryKind kind(int column) const;
    // The count or sum under a column; 0 for a column without a summary.
    double value(int column) const;
    // value() written through the column's summary format; empty for a column without a summary.
    QString text(int column) const;
    bool hasSummaries() const;
    // Which rows stay out of the sums; an empty rule counts every row. Recomputes at once.
    void setMarkedRows(const MarkedRows& marked);
    int markedCount() const { return m_markedCount; }
    // The column's cell alignment, which its footer text follows.
    Qt::Alignment alignment(int column) const;
    // How many times every row has been read since construction: once per reload. Diagnostics for the tests.
    int fullPasses() const { return m_fullPasses; }

signals:
    void changed();

private:
    struct Sum {
        double total = 0.0;
        double compensation = 0.0;
        void add(double v);
        double value() const { return total + compensation; }
    };
    void recompute();
    void addRow(int row, double sign);
    void onRowInserted(int row);
    void onRowAboutToChange(int row);
    void onRowChanged(int row);
    void onRowAboutToBeRemoved(int row);
    void onRowRemoved();

    QPointer<RecordSet> m_recordSet;
    QList<GridColumn> m_columns;
    std::vector<int> m_fields;
    std::vector<Sum> m_sums;
    MarkedRows m_marked;
    int m_markedField = -1;
    int m_markedCount = 0;
    int m_fullPasses = 0;
};
