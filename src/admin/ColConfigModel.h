#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>

class RecordSet;

// The letter-grid layout rows of S_ColConfig as the settings dialog edits them: 显示 (IsShow, a check box),
// 列名称 (ColName, read-only) and 宽度 (ColWidth). Edits of one row are held here until that row is stored
// (the focus leaves it, or 确定), as the grid of the settings dialog has always worked: a row is written
// whole or not at all.
class ColConfigModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ShowColumn, NameColumn, WidthColumn, ColumnCount };

    explicit ColConfigModel(RecordSet& rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The row with edits not yet stored, or -1.
    int pendingRow() const { return m_pendingRow; }
    // Writes the pending row into the table. False, with the edits kept and the reason in *error, when the
    // table refuses; true when there was nothing to store.
    bool storePending(QString* error);
    // Forgets the pending edits.
    void dropPending();

private:
    QVariant stored(int row, int column) const;
    QString fieldOf(int column) const;

    QPointer<RecordSet> m_rows;
    int m_pendingRow = -1;
    QHash<int, QVariant> m_pending; // column -> value
};
