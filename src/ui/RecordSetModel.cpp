/*
 * Presents a RecordSet's rows as a read-only Qt table. The constructor looks up each GridColumn's
 * field once, caches the row count and connects the result set's paired before and after signals
 * to the model's begin and end calls. data() reads every cell through RecordSet::text when a view
 * asks for it. m_rows only moves inside those begin and end pairs, so views never meet a row count
 * they have not been told about. When the result set is destroyed, the QPointer turns null and the
 * model resets to no rows.
 */
#include "RecordSetModel.h"

#include "db/RecordSet.h"

RecordSetModel::RecordSetModel(RecordSet& recordSet, QList<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_recordSet(&recordSet), m_columns(std::move(columns)) {
    // The fields must be resolved before any view asks for data. A column whose field the result
    // set lacks keeps -1 and shows empty text.
    resolveFields();
    m_rows = recordSet.recordCount();
    // Each about-to signal opens a begin call that only its matching after signal closes, so the
    // result set must send them in pairs for the begin and end calls to balance.
    connect(&recordSet, &RecordSet::aboutToReset, this, &RecordSetModel::onAboutToReset);
    connect(&recordSet, &RecordSet::reset, this, &RecordSetModel::onReset);
    connect(&recordSet, &RecordSet::rowAboutToBeInserted, this, &RecordSetModel::onRowAboutToBeInserted);
    connect(&recordSet, &RecordSet::rowInserted, this, &RecordSetModel::onRowInserted);
    connect(&recordSet, &RecordSet::rowChanged, this, &RecordSetModel::onRowChanged);
    connect(&recordSet, &RecordSet::rowAboutToBeRemoved, this, &RecordSetModel::onRowAboutToBeRemoved);
    connect(&recordSet, &RecordSet::rowRemoved, this, &RecordSetModel::onRowRemoved);
    // The QPointer is already null when this arrives, which is why onDestroyed resets without
    // reading the result set.
    connect(&recordSet, &QObject::destroyed, this, &RecordSetModel::onDestroyed);
}

RecordSetModel::~RecordSetModel() = default;

void RecordSetModel::resolveFields() {
    // -1 marks a column with no field. Without a result set, every column stays at -1.
    m_fields.assign(m_columns.size(), -1);
    if (!m_recordSet)
        return;
    for (qsizetype c = 0; c < m_columns.size(); ++c)
        m_fields[c] = m_recordSet->fieldIndex(m_columns[c].field);
}

int RecordSetModel::fieldIndex(int column) const {
    // A column out of range answers -1, as an unresolved field does, so a caller tests one value
    // only.
    return column >= 0 && column < int(m_fields.size()) ? m_fields[column] : -1;
}

int RecordSetModel::columnOfField(const QString& field) const {
    // A linear scan. When two columns show the same field, the lower column wins.
    for (qsizetype c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            return int(c);
    return -1;
}

void RecordSetModel::setCaption(int column, const QString& caption) {
    // An unchanged caption emits nothing, so the header is not repainted for no reason.
    if (column < 0 || column >= m_columns.size() || m_columns[column].caption == caption)
        return;
    m_columns[column].caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int RecordSetModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has rows. A valid parent is a cell, and in a flat table a cell has
    // no children.
    return parent.isValid() ? 0 : m_rows;
}

int RecordSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordSetModel::data(const QModelIndex& index, int role) const {
    // Rows are bounded by m_rows, the count the views have been told, not by the result set's own
    // count.
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const int field = m_fields[index.column()];
        // An unresolved column or a destroyed result set shows empty text.
        if (field < 0 || !m_recordSet)
            return QString();
        return m_recordSet->text(index.row(), field);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[index.column()].alignment);
    default:
        return {};
    }
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_columns.size())
            return {};
        if (role == Qt::DisplayRole)
            return m_columns[section].caption;
        // Column headers are always centred, whatever alignment their cells use.
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return {};
    }
    if (section < 0 || section >= m_rows)
        return {};
    if (role == Qt::DisplayRole)
        return section + 1;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

Qt::ItemFlags RecordSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // There is no ItemIsEditable flag, so views cannot start editing a cell.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void RecordSetModel::onAboutToReset() {
    beginResetModel();
}

void RecordSetModel::onReset() {
    // The field indices are looked up again before endResetModel, so views that read after the
    // reset get the current mapping.
    resolveFields();
    m_rows = m_recordSet ? m_recordSet->recordCount() : 0;
    endResetModel();
}

void RecordSetModel::onRowAboutToBeInserted(int row) {
    beginInsertRows(QModelIndex(), row, row);
}

void RecordSetModel::onRowInserted(int) {
    // The count grows only here, between begin and end, so data() never serves the new row before
    // the views have been told of it.
    ++m_rows;
    endInsertRows();
}

void RecordSetModel::onRowChanged(int row) {
    // Rows outside the announced range are ignored. So is a model without columns, where
    // index(row, -1) would be invalid.
    if (row < 0 || row >= m_rows || m_columns.isEmpty())
        return;
    emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1), {Qt::DisplayRole});
}

void RecordSetModel::onRowAboutToBeRemoved(int row) {
    beginRemoveRows(QModelIndex(), row, row);
}

void RecordSetModel::onRowRemoved(int) {
    // Shrinks the count before endRemoveRows, so the views' new row count matches rowCount().
    --m_rows;
    endRemoveRows();
}

void RecordSetModel::onDestroyed() {
    // This is a reset rather than a row removal, because all rows go at once and no cell can be
    // read any more. The fields go back to -1 to match.
    beginResetModel();
    m_rows = 0;
    m_fields.assign(m_columns.size(), -1);
    endResetModel();
}
