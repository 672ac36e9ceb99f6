#include "RecordSet.h"

#include "Database.h"

#include <sqlcipher/sqlite3.h>

namespace {

const QString kRowIdAlias = QStringLiteral("__rowid__");

// Where the top-level FROM of a SELECT starts, and whether the statement is a plain single-table select that
// can take a rowid column and be written back. Strings, quoted names and parentheses are skipped.
struct SelectShape {
    int fromPos = -1;
    bool simple = false;
};

SelectShape scanSelect(const QString& sql) {
    SelectShape shape;
    const int n = int(sql.size());
    int depth = 0;
    bool sawSelect = false;
    bool inFrom = false;
    bool blocked = false;
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            ++i;
            while (i < n && sql.at(i) != close)
                ++i;
            ++i;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('(')) {
            ++depth;
            ++i;
            continue;
        }
        if (c == QLatin1Char(')')) {
            --depth;
            ++i;
            continue;
        }
        if (depth == 0 && c == QLatin1Char(',') && inFrom)
            blocked = true;
        if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            if (depth == 0) {
                const QString word = sql.mid(i, j - i).toUpper();
                if (!sawSelect) {
                    if (word != QLatin1String("SELECT"))
                        return shape;
                    sawSelect = true;
                } else if (word == QLatin1String("FROM") && shape.fromPos < 0) {
                    shape.fromPos = i;
                    inFrom = true;
                } else if (word == QLatin1String("DISTINCT") || word == QLatin1String("GROUP") ||
                           word == QLatin1String("UNION") || word == QLatin1String("JOIN") ||
                           word == QLatin1String("INTERSECT") || word == QLatin1String("EXCEPT") ||
                           word == QLatin1String("HAVING")) {
                    blocked = true;
                } else if (word == QLatin1String("WHERE") || word == QLatin1String("ORDER") ||
                           word == QLatin1String("LIMIT")) {
                    inFrom = false;
                }
            }
            i = j;
            continue;
        }
        ++i;
    }
    shape.simple = sawSelect && shape.fromPos > 0 && !blocked;
    return shape;
}

QVariant columnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return qint64(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
    case SQLITE_NULL: return QVariant();
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i));
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                 sqlite3_column_bytes(stmt, i));
    }
}

const QVariant kNull;

} // namespace

RecordSet::RecordSet(Database& db, QObject* parent) : QObject(parent), m_db(db) {}

RecordSet::~RecordSet() = default;

bool RecordSet::fail(const QString& message) {
    m_error = message;
    return false;
}

bool RecordSet::open(const QString& sql, const QVariantList& params, QString* error) {
    close();
    m_error.clear();
    auto failOpen = [&](const QString& msg) {
        m_error = msg;
        if (error)
            *error = msg;
        return false;
    };

    sqlite3_stmt* stmt = nullptr;
    QString msg;
    if (!m_db.prepare(sql, params, &stmt, &msg))
        return failOpen(msg);

    // Decide whether the rows can be written back: one base table for every column, a plain select.
    QString table;
    const int columns = sqlite3_column_count(stmt);
    bool oneTable = columns > 0 && sqlite3_stmt_readonly(stmt);
    for (int i = 0; i < columns && oneTable; ++i) {
        const char* t = sqlite3_column_table_name(stmt, i);
        if (!t) {
            oneTable = false;
        } else if (table.isEmpty()) {
            table = QString::fromUtf8(t);
        } else if (table != QString::fromUtf8(t)) {
            oneTable = false;
        }
    }
    const SelectShape shape = scanSelect(sql);
    if (oneTable && shape.simple) {
        QString withRowId = sql;
        withRowId.insert(shape.fromPos, QStringLiteral(", rowid AS %1 ").arg(kRowIdAlias));
        sqlite3_stmt* second = nullptr;
        if (m_db.prepare(withRowId, params, &second, nullptr)) {
            sqlite3_finalize(stmt);
            stmt = second;
        } else {
            table.clear();
        }
    } else {
        table.clear();
    }
    m_table = table;

    // With a base table the statement carries one extra column at the end: the rowid.
    const int nFields = columns;
    m_fields.resize(nFields);
    for (int i = 0; i < nFields; ++i) {
        Field& f = m_fields[i];
        f.name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        const char* origin = sqlite3_column_origin_name(stmt, i);
        f.origin = origin ? QString::fromUtf8(origin) : QString();
        const char* decl = sqlite3_column_decltype(stmt, i);
        bool rowIdAlias = false;
        if (origin) {
            const char* tableName = sqlite3_column_table_name(stmt, i);
            const char* dataType = nullptr;
            const char* collation = nullptr;
            int notNull = 0, primaryKey = 0, autoInc = 0;
            if (sqlite3_table_column_metadata(m_db.handle(), sqlite3_column_database_name(stmt, i), tableName,
                                              origin, &dataType, &collation, &notNull, &primaryKey,
                                              &autoInc) == SQLITE_OK)
                rowIdAlias = primaryKey && dataType && QString::fromUtf8(dataType).toUpper() == "INTEGER";
        }
        // Without a declared type (an expression) the kind is refined from the first value below.
        f.kind = decl ? fieldKindFromDeclType(QString::fromUtf8(decl), rowIdAlias) : FieldKind::Text;
    }

    const int rowIdColumn = m_table.isEmpty() ? -1 : columns;
    std::vector<bool> kindOpen(nFields);
    for (int i = 0; i < nFields; ++i)
        kindOpen[i] = sqlite3_column_decltype(stmt, i) == nullptr;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(nFields);
        for (int i = 0; i < nFields; ++i) {
            row.append(columnValue(stmt, i));
            if (kindOpen[i] && !row.last().isNull()) {
                // Expressions (sums, counts) have no declared type: their first value tells the kind.
                const int t = sqlite3_column_type(stmt, i);
                m_fields[i].kind = t == SQLITE_INTEGER ? FieldKind::Long
                                   : t == SQLITE_FLOAT ? FieldKind::Number
                                                       : FieldKind::Text;
                kindOpen[i] = false;
            }
        }
        m_rows.push_back(std::move(row));
        if (rowIdColumn >= 0)
            m_rowIds.push_back(sqlite3_column_int64(stmt, rowIdColumn));
    }
    if (rc != SQLITE_DONE) {
        msg = m_db.engineMessage();
        sqlite3_finalize(stmt);
        m_rows.clear();
        m_rowIds.clear();
        m_fields.clear();
        m_table.clear();
        return failOpen(msg);
    }
    sqlite3_finalize(stmt);

    emit aboutToReset();
    m_state = State::Browse;
    m_current = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    emit reset();
    emit currentChanged(m_current);
    return true;
}

void RecordSet::close() {
    if (m_state == State::Inactive && m_rows.empty() && m_fields.empty())
        return;
    emit aboutToReset();
    m_state = State::Inactive;
    m_rows.clear();
    m_rowIds.clear();
    m_fields.clear();
    m_table.clear();
    m_buffer.clear();
    m_dirty.clear();
    m_bufferError.clear();
    m_current = -1;
    m_eof = m_bof = true;
    emit reset();
    emit currentChanged(-1);
}

QString RecordSet::fieldName(int col) const {
    return col >= 0 && col < fieldCount() ? m_fields[col].name : QString();
}

FieldKind RecordSet::fieldKind(int col) const {
    return col >= 0 && col < fieldCount() ? m_fields[col].kind : FieldKind::Text;
}

int RecordSet::fieldIndex(const QString& name) const {
    for (int i = 0; i < fieldCount(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList RecordSet::fieldNames() const {
    QStringList names;
    for (const Field& f : m_fields)
        names << f.name;
    return names;
}

void RecordSet::setCurrent(int row) {
    if (row == m_current)
        return;
    m_current = row;
    emit currentChanged(row);
}

bool RecordSet::checkBrowse() {
    if (m_state == State::Edit || m_state == State::Insert)
        return post();
    return m_state == State::Browse;
}

bool RecordSet::first() {
    if (!checkBrowse())
        return false;
    m_bof = true;
    m_eof = m_rows.empty();
    setCurrent(m_rows.empty() ? -1 : 0);
    return !m_rows.empty();
}

bool RecordSet::last() {
    if (!checkBrowse())
        return false;
    m_eof = true;
    m_bof = m_rows.empty();
    setCurrent(int(m_rows.size()) - 1);
    return !m_rows.empty();
}

bool RecordSet::next() {
    if (!checkBrowse())
        return false;
    m_bof = false;
    if (m_current + 1 < recordCount()) {
        m_eof = false;
        setCurrent(m_current + 1);
        return true;
    }
    m_eof = true;
    return false;
}

bool RecordSet::prior() {
    if (!checkBrowse())
        return false;
    m_eof = false;
    if (m_current > 0) {
        m_bof = false;
        setCurrent(m_current - 1);
        return true;
    }
    m_bof = true;
    return false;
}

bool RecordSet::moveTo(int row) {
    if (row < 0 || row >= recordCount() || !checkBrowse())
        return false;
    m_bof = m_eof = false;
    setCurrent(row);
    return true;
}

bool RecordSet::locate(const QString& field, const QVariant& value) {
    const int col = fieldIndex(field);
    if (col < 0)
        return fail(QStringLiteral("没有字段“%1”").arg(field));
    const QString wanted = value.toString();
    for (int r = 0; r < recordCount(); ++r) {
        if (text(r, col) == wanted && !(value.isNull() != m_rows[r][col].isNull()))
            return moveTo(r);
    }
    return false;
}

const QVariant& RecordSet::value(int row, int col) const {
    if (row < 0 || row >= recordCount() || col < 0 || col >= fieldCount())
        return kNull;
    return m_rows[row][col];
}

QString RecordSet::text(int row, int col) const { return FieldValue::textOf(value(row, col), fieldKind(col)); }

FieldValue RecordSet::field(int row, int col) const {
    if (col < 0 || col >= fieldCount())
        return {};
    return FieldValue(value(row, col), m_fields[col].kind);
}

FieldValue RecordSet::fieldByName(const QString& name) const {
    const int col = fieldIndex(name);
    if (col < 0)
        return {};
    if (m_state == State::Edit || m_state == State::Insert)
        return FieldValue(m_buffer.value(col), m_fields[col].kind);
    if (m_current < 0)
        return FieldValue(QVariant(), m_fields[col].kind);
    return FieldValue(m_rows[m_current][col], m_fields[col].kind);
}

bool RecordSet::append() {
    m_error.clear();
    if (m_state == State::Inactive)
        return fail(QStringLiteral("数据集没有打开"));
    if (!isUpdatable())
        return fail(QStringLiteral("这个查询的结果不能修改"));
    if (!checkBrowse())
        return false;
    m_buffer = QVariantList();
    for (int i = 0; i < fieldCount(); ++i)
        m_buffer.append(QVariant());
    m_dirty.clear();
    m_bufferError.clear();
    m_state = State::Insert;
    return true;
}

bool RecordSet::edit() {
    m_error.clear();
    if (m_state == State::Inactive)
        return fail(QStringLiteral("数据集没有打开"));
    if (m_state == State::Edit || m_state == State::Insert)
        return true;
    if (!isUpdatable())
        return fail(QStringLiteral("这个查询的结果不能修改"));
    if (m_current < 0)
        return fail(QStringLiteral("没有可以修改的记录"));
    m_buffer = m_rows[m_current];
    m_dirty.clear();
    m_bufferError.clear();
    m_state = State::Edit;
    return true;
}

bool RecordSet::setValue(const QString& name, const QVariant& value) {
    m_error.clear();
    if (m_state != State::Edit && m_state != State::Insert)
        return fail(QStringLiteral("数据集不在编辑状态"));
    const int col = fieldIndex(name);
    if (col < 0)
        return fail(QStringLiteral("没有字段“%1”").arg(name));
    const Field& f = m_fields[col];
    if (f.kind == FieldKind::AutoNumber)
        return fail(QStringLiteral("字段“%1”由数据库自动编号，不能写入").arg(f.name));
    QVariant stored;
    QString msg;
    if (!FieldValue::fromValue(value, f.kind, f.name, &stored, &msg)) {
        m_bufferError = msg;
        return fail(msg);
    }
    m_buffer[col] = stored;
    m_dirty.insert(col);
    return true;
}

bool RecordSet::setText(const QString& name, const QString& text) { return setValue(name, QVariant(text)); }

bool RecordSet::readRow(qint64 rowid, QVariantList* row) {
    QStringList cols;
    for (const Field& f : m_fields)
        cols << Database::quoteIdentifier(f.origin);
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                            .arg(cols.join(QStringLiteral(", ")), Database::quoteIdentifier(m_table));
    sqlite3_stmt* stmt = nullptr;
    QString msg;
    if (!m_db.prepare(sql, {rowid}, &stmt, &msg))
        return fail(msg);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        row->clear();
        for (int i = 0; i < fieldCount(); ++i)
            row->append(columnValue(stmt, i));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW)
        return fail(QStringLiteral("记录已不在数据库中"));
    return true;
}

bool RecordSet::post() {
    m_error.clear();
    if (m_state == State::Browse)
        return true;
    if (m_state == State::Inactive)
        return fail(QStringLiteral("数据集没有打开"));
    if (!m_bufferError.isEmpty())
        return fail(m_bufferError);

    QList<int> dirty = m_dirty.values();
    std::sort(dirty.begin(), dirty.end());
    QString msg;
    if (m_state == State::Insert) {
        QStringList names, marks;
        QVariantList params;
        for (int col : dirty) {
            names << Database::quoteIdentifier(m_fields[col].origin);
            marks << QStringLiteral("?");
            params << m_buffer[col];
        }
        const QString table = Database::quoteIdentifier(m_table);
        const QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                  .arg(table, names.join(QStringLiteral(", ")),
                                                       marks.join(QStringLiteral(", ")));
        if (!m_db.exec(sql, params, &msg))
            return fail(msg);
        const qint64 rowid = m_db.lastInsertRowId();
        QVariantList row;
        if (!readRow(rowid, &row))
            return false;
        const int at = recordCount();
        emit rowAboutToBeInserted(at);
        m_rows.push_back(row);
        m_rowIds.push_back(rowid);
        m_state = State::Browse;
        m_buffer.clear();
        m_dirty.clear();
        emit rowInserted(at);
        m_bof = m_eof = false;
        setCurrent(at);
        return true;
    }

    // Edit: only the columns that were set are written.
    QStringList sets;
    QVariantList params;
    for (int col : dirty) {
        if (m_buffer[col] == m_rows[m_current][col] &&
            m_buffer[col].isNull() == m_rows[m_current][col].isNull())
            continue;
        sets << Database::quoteIdentifier(m_fields[col].origin) + QStringLiteral(" = ?");
        params << m_buffer[col];
    }
    if (!sets.isEmpty()) {
        params << m_rowIds[m_current];
        qint64 changes = 0;
        if (!m_db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                           .arg(Database::quoteIdentifier(m_table), sets.join(QStringLiteral(", "))),
                       params, &msg, &changes))
            return fail(msg);
        if (changes == 0)
            return fail(QStringLiteral("记录已不在数据库中，修改没有保存"));
        emit rowAboutToChange(m_current);
        m_rows[m_current] = m_buffer;
        m_state = State::Browse;
        m_buffer.clear();
        m_dirty.clear();
        emit rowChanged(m_current);
        return true;
    }
    m_state = State::Browse;
    m_buffer.clear();
    m_dirty.clear();
    return true;
}

void RecordSet::cancel() {
    if (m_state == State::Edit || m_state == State::Insert)
        m_state = State::Browse;
    m_buffer.clear();
    m_dirty.clear();
    m_bufferError.clear();
}

bool RecordSet::deleteCurrent() {
    m_error.clear();
    if (m_state == State::Inactive)
        return fail(QStringLiteral("数据集没有打开"));
    if (m_state == State::Insert || m_state == State::Edit)
        cancel();
    if (!isUpdatable())
        return fail(QStringLiteral("这个查询的结果不能修改"));
    if (m_current < 0)
        return fail(QStringLiteral("没有可以删除的记录"));
    QString msg;
    if (!m_db.exec(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(Database::quoteIdentifier(m_table)),
                   {m_rowIds[m_current]}, &msg))
        return fail(msg);
    const int row = m_current;
    emit rowAboutToBeRemoved(row);
    m_rows.erase(m_rows.begin() + row);
    m_rowIds.erase(m_rowIds.begin() + row);
    emit rowRemoved(row);
    const int next = m_rows.empty() ? -1 : std::min(row, recordCount() - 1);
    m_eof = m_rows.empty();
    m_bof = m_rows.empty();
    m_current = next;
    emit currentChanged(next);
    return true;
}
