/*
 * Shows a RecordSet as three columns: IsShow as a check box, ColName as text and ColWidth as an
 * editable number. Edits go into m_pending, which holds values for one row only, keyed by column.
 * stored() lays these over the record set's values, so the grid shows them before they are
 * written. storePending writes them with moveTo, edit, setValue and post, and the grid calls it
 * when the focus leaves that row. A reset of the record set throws the buffer away.
 */
#include "ColConfigModel.h"

#include "db/RecordSet.h"

ColConfigModel::ColConfigModel(RecordSet& rows, QObject* parent) : QAbstractTableModel(parent), m_rows(&rows) {
    connect(&rows, &RecordSet::aboutToReset, this, [this] {
        beginResetModel();
        // Row numbers mean nothing after a reset, so the buffered edits go with them.
        m_pendingRow = -1;
        m_pending.clear();
    });
    connect(&rows, &RecordSet::reset, this, [this] { endResetModel(); });
    connect(&rows, &RecordSet::rowChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); });
}

int ColConfigModel::rowCount(const QModelIndex& parent) const {
    // A missing or closed record set shows zero rows.
    return parent.isValid() || !m_rows || !m_rows->isOpen() ? 0 : m_rows->recordCount();
}

int ColConfigModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString ColConfigModel::fieldOf(int column) const {
    switch (column) {
    case ShowColumn:
        return QStringLiteral("IsShow");
    case NameColumn:
        return QStringLiteral("ColName");
    case WidthColumn:
        return QStringLiteral("ColWidth");
    default:
        return QString();
    }
}

QVariant ColConfigModel::stored(int row, int column) const {
    // A buffered value wins over the stored one, but only for the pending row.
    if (row == m_pendingRow && m_pending.contains(column))
        return m_pending.value(column);
    const int field = m_rows ? m_rows->fieldIndex(fieldOf(column)) : -1;
    // An unknown column has no field and reads as a null QVariant.
    return field < 0 ? QVariant() : m_rows->value(row, field);
}

QVariant ColConfigModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const QVariant v = stored(index.row(), index.column());
    switch (index.column()) {
    case ShowColumn:
        if (role == Qt::CheckStateRole)
            return v.toLongLong() != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    case NameColumn:
        return role == Qt::DisplayRole || role == Qt::ToolTipRole ? v.toString() : QVariant();
    case WidthColumn:
        if (role == Qt::DisplayRole)
            return v.isNull() ? QString() : QString::number(v.toLongLong());
        if (role == Qt::EditRole)
            return int(v.toLongLong());
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

bool ColConfigModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rowCount())
        return false;
    QVariant v;
    // Only the check state of Show and an edit of Width are accepted; the name column cannot be
    // changed here.
    if (index.column() == ShowColumn && role == Qt::CheckStateRole)
        v = value.toInt() == Qt::Checked ? 1 : 0;
    else if (index.column() == WidthColumn && role == Qt::EditRole)
        v = qlonglong(value.toLongLong());
    else
        return false;
    // Another row still holding edits is stored first, as leaving it would have done.
    if (m_pendingRow >= 0 && m_pendingRow != index.row()) {
        QString error;
        // If the earlier row cannot be stored, this edit is refused, the earlier row keeps its
        // edits and the error is dropped.
        if (!storePending(&error))
            return false;
    }
    m_pendingRow = index.row();
    // insert replaces an earlier edit of the same column, so only the latest value is written.
    m_pending.insert(index.column(), v);
    emit dataChanged(index, index);
    return true;
}

QVariant ColConfigModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ShowColumn:
        return QStringLiteral("显示");
    case NameColumn:
        return QStringLiteral("列名称");
    case WidthColumn:
        return QStringLiteral("宽度");
    default:
        return {};
    }
}

Qt::ItemFlags ColConfigModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == ShowColumn)
        f |= Qt::ItemIsUserCheckable;
    else if (index.column() == WidthColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

bool ColConfigModel::storePending(QString* error) {
    // Having nothing to write counts as success.
    if (m_pendingRow < 0 || m_pending.isEmpty() || !m_rows) {
        dropPending();
        return true;
    }
    RecordSet& rows = *m_rows;
    // The loop stops at the first setValue that fails, and post runs only if every value was set.
    bool written = rows.moveTo(m_pendingRow) && rows.edit();
    for (auto it = m_pending.cbegin(); written && it != m_pending.cend(); ++it)
        written = rows.setValue(fieldOf(it.key()), it.value());
    if (written && rows.post()) {
        dropPending();
        return true;
    }
    if (error)
        *error = rows.lastError();
    // The half-made edit of the record is cancelled, but m_pending stays, so the grid still shows
    // what the user entered.
    rows.cancel();
    return false;
}

void ColConfigModel::dropPending() {
    // The row is kept before it is cleared, so its cells repaint with the stored values. The bound
    // check covers a row past the end after the rows shrink.
    const int row = m_pendingRow;
    m_pendingRow = -1;
    m_pending.clear();
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
