#pragma once

#include "GridColumn.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <vector>

#include "db/RecordSet.h"

// A read-only table over a result set's rows, one column per GridColumn. It holds no copy of the rows: every
// cell is read from the result set when the view asks for it, and the result set's signals become the model's
// begin/end notifications, so any number of views (and two grids on one result set) follow appends, edits,
// deletes and reloads. The field behind each column is looked up once per reload, never per cell.
class RecordSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    RecordSetModel(RecordSet& recordSet, QList<GridColumn> columns, QObject* parent = nullptr);
    ~RecordSetModel() override;

    // Null once the result set has been destroyed; the model is then empty.
    RecordSet* recordSet() const { return m_recordSet.data(); }
    const QList<GridColumn>& columns() const { return m_columns; }
    const GridColumn& column(int column) const { return m_columns.at(column); }
    // The result set's field index behind a column, or -1 when the result set has no such field.
    int fieldIndex(int column) const;
    // The first column showing a field (names compare without case), or -1.
    int columnOfField(const QString& field) const;
    void setCaption(int column, const QString& caption);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void resolveFields();
    void onAboutToReset();
    void onReset();
    void onRowAboutToBeInserted(int row);
    void onRowInserted(int row);
    void onRowChanged(int row);
    void onRowAboutToBeRemoved(int row);
    void onRowRemoved(int row);
    void onDestroyed();

    QPointer<RecordSet> m_recordSet;
    QList<GridColumn> m_columns;
    std::vector<int> m_fields;
    int m_rows = 0; // the row count the views have been told about
};
