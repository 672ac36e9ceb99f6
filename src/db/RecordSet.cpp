/*
 * Loads a query's whole result into a RowStore in memory and offers a cursor over it, with an edit
 * buffer that writes changes back to one base table by rowid. open decides whether writing back is
 * possible: when every column comes from one table and the select is simple, the rowid is read as
 * a hidden extra column. edit or append fills m_buffer, setValue marks columns in m_dirty, post
 * writes an UPDATE or INSERT and then updates the store, and cancel drops the buffer. Signals
 * aboutToReset/reset, the row signals and currentChanged bracket each change so a view can follow.
 * A server connection opens through openServer instead.
 */
#include "RecordSet.h"

#include "Database.h"
#include "SelectShape.h"

#include <sqlcipher/sqlite3.h>

#include <cstring>

namespace {

// Name of the extra rowid column added to a writable select; it sits past the last field, so it is
// never a field.
const QString kRowIdAlias = QStringLiteral("__rowid__");

// Holds the connection's lock while one row is read, whatever leaves the scope.
struct RowLock {
    // The lock is entered here and left in the destructor, once, since copying is disabled.
    explicit RowLock(sqlite3_mutex* mutex) : m(mutex) { sqlite3_mutex_enter(m); }
    ~RowLock() { sqlite3_mutex_leave(m); }
    RowLock(const RowLock&) = delete;
    RowLock& operator=(const RowLock&) = delete;
    sqlite3_mutex* m;
};

} // namespace

RecordSet::RecordSet(Database& db, QObject* parent) : QObject(parent), m_db(db) {}

RecordSet::~RecordSet() = default;

// Records the error and returns false, so callers can return fail(...) in one step.
bool RecordSet::fail(const DbError& error) {
    m_error = error;
    return false;
}

// Empty when the last call set no error; otherwise Database::describe gives the text.
QString RecordSet::lastError() const { return m_error.isError() ? m_db.describe(m_error) : QString(); }

bool RecordSet::open(const QString& sql, const QVariantList& params, DbErrorOut error) {
    // The old rows go, with their reset signals, before the new ones are read, so two sets are
    // never held at once.
    close();
    m_error = {};
    if (m_db.isServer())
        return openServer(sql, params, error);
    auto failOpen = [&](const DbError& why) { return failedOpen(why, error); };

    DbError why;
    Statement stmt = m_db.prepare(sql, params, &why);
    if (!stmt)
        return failOpen(why);
    // A result set is what a query leaves: a statement that would change the file must not run as one.
    const int columns = stmt.columnCount();
    // A statement with no columns, or one that would write, is refused before any row is stepped.
    if (columns == 0 || !stmt.isReadOnly())
        return failOpen(DbError::of(DbError::Kind::NotAQuery));

    // Decide whether the rows can be written back: one base table for every column, a plain select.
    QString table;
    bool oneTable = true;
    // Stops at the first column with no base table (an expression) or with a different table than
    // the first: "SELECT a.x, b.y FROM a JOIN b" is not writable.
    for (int i = 0; i < columns && oneTable; ++i) {
        const char* t = sqlite3_column_table_name(stmt.handle(), i);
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
        // The rowid column is inserted into the text at shape.fromPos with the same parameters.
        withRowId.insert(shape.fromPos, QStringLiteral(", rowid AS %1 ").arg(kRowIdAlias));
        Statement second = m_db.prepare(withRowId, params, nullptr);
        // If the widened text does not prepare, the first statement is kept and the set becomes
        // read-only.
        if (second)
            stmt = std::move(second);
        else
            table.clear();
    } else {
        table.clear();
    }
    m_table = table;

    // With a base table the statement carries one extra column at the end: the rowid.
    const int nFields = columns;
    m_fields.resize(nFields);
    std::vector<bool> kindOpen(nFields);
    for (int i = 0; i < nFields; ++i) {
        sqlite3_stmt* h = stmt.handle();
        Field& f = m_fields[i];
        f.name = QString::fromUtf8(sqlite3_column_name(h, i));
        const char* origin = sqlite3_column_origin_name(h, i);
        f.origin = origin ? QString::fromUtf8(origin) : QString();
        const char* decl = sqlite3_column_decltype(h, i);
        // True for a column the table declares INTEGER PRIMARY KEY, which fieldKindFromDeclType
        // treats specially.
        bool rowIdAlias = false;
        if (origin) {
            const char* dataType = nullptr;
            const char* collation = nullptr;
            int notNull = 0, primaryKey = 0, autoInc = 0;
            if (sqlite3_table_column_metadata(m_db.handle(), sqlite3_column_database_name(h, i),
                                              sqlite3_column_table_name(h, i), origin, &dataType, &collation,
                                              &notNull, &primaryKey, &autoInc) == SQLITE_OK)
                rowIdAlias = primaryKey && dataType && QString::fromUtf8(dataType).toUpper() == "INTEGER";
        }
        // Without a declared type (an expression) the kind is refined from the first value below.
        f.kind = decl ? fieldKindFromDeclType(QString::fromUtf8(decl), rowIdAlias) : FieldKind::Text;
        // Only columns without a declared type wait for their first value to set their kind.
        kindOpen[i] = decl == nullptr;
    }

    // -1 when the set is read-only, so no rowids are gathered.
    const int rowIdColumn = m_table.isEmpty() ? -1 : columns;
    // The old rows went with close(): the new ones are packed straight from the engine's buffers, so at no
    // time are two sets of rows held, nor a QVariant per cell.
    m_store.reset(nFields);
    sqlite3_stmt* h = stmt.handle();
    // Each sqlite3_column_* call takes the connection's lock; holding it for the row and reading each cell
    // through one sqlite3_column_value makes one lock a cell instead of three, and the cell's value is safe
    // to read while the lock is held.
    sqlite3_mutex* lock = sqlite3_db_mutex(m_db.handle());
    int rc;
    // step runs outside the lock; RowLock holds it only while the cells of the row just stepped
    // are copied.
    while ((rc = stmt.step()) == SQLITE_ROW) {
        const RowLock held(lock);
        m_store.beginRow();
        for (int i = 0; i < nFields; ++i) {
            sqlite3_value* cell = sqlite3_column_value(h, i);
            const int t = sqlite3_value_type(cell);
            switch (t) {
            case SQLITE_INTEGER:
                m_store.addInteger(sqlite3_value_int64(cell));
                break;
            case SQLITE_FLOAT:
                m_store.addDouble(sqlite3_value_double(cell));
                break;
            case SQLITE_NULL:
                m_store.addNull();
                break;
            case SQLITE_BLOB: {
                const void* blob = sqlite3_value_blob(cell);
                m_store.addBlob(static_cast<const char*>(blob), size_t(sqlite3_value_bytes(cell)));
                break;
            }
            // SQLITE_TEXT ends up here; the column index goes along so addText can treat each
            // column's text on its own.
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(cell));
                m_store.addText(i, text, size_t(sqlite3_value_bytes(cell)));
                break;
            }
            }
            // Nulls leave the kind open; a column whose values are all null stays Text.
            if (kindOpen[i] && t != SQLITE_NULL) {
                // Expressions (sums, counts) have no declared type: their first value tells the kind.
                m_fields[i].kind = t == SQLITE_INTEGER ? FieldKind::Long
                                   : t == SQLITE_FLOAT ? FieldKind::Number
                                                       : FieldKind::Text;
                kindOpen[i] = false;
            }
        }
        m_store.appendRow();
        // One rowid per stored row, so m_rowIds[r] belongs to row r.
        if (rowIdColumn >= 0)
            m_rowIds.push_back(sqlite3_value_int64(sqlite3_column_value(h, rowIdColumn)));
    }
    // Any step result other than SQLITE_DONE fails the open, and failedOpen discards the rows read
    // so far.
    if (rc != SQLITE_DONE)
        return failOpen(m_db.engineError());

    emit aboutToReset();
    m_state = State::Browse;
    // The first row becomes current at once; bof is set, and eof only when there are no rows.
    m_current = recordCount() == 0 ? -1 : 0;
    m_bof = true;
    m_eof = recordCount() == 0;
    emit reset();
    emit currentChanged(m_current);
    return true;
}

void RecordSet::close() {
    // Already closed and empty: no signals are sent.
    if (m_state == State::Inactive && recordCount() == 0 && m_fields.empty())
        return;
    emit aboutToReset();
    m_state = State::Inactive;
    m_store.reset(0);
    m_rowIds = {};
    m_fields.clear();
    m_table.clear();
    m_buffer.clear();
    m_dirty.clear();
    m_bufferError = {};
    m_current = -1;
    m_eof = m_bof = true;
    emit reset();
    emit currentChanged(-1);
}

void RecordSet::takeRows(RecordSet& loaded) {
    close();
    m_error = {};
    // A closed source leaves this set closed too, after close() has run.
    if (!loaded.isOpen())
        return;
    m_fields = std::move(loaded.m_fields);
    m_table = std::move(loaded.m_table);
    m_store = std::move(loaded.m_store);
    m_rowIds = std::move(loaded.m_rowIds);
    // The moved-from containers are cleared explicitly so loaded is left closed and empty; loaded
    // emits no signals for it.
    loaded.m_fields.clear();
    loaded.m_table.clear();
    loaded.m_store.reset(0);
    loaded.m_rowIds.clear();
    loaded.m_state = State::Inactive;
    loaded.m_current = -1;
    loaded.m_eof = loaded.m_bof = true;

    emit aboutToReset();
    m_state = State::Browse;
    m_current = recordCount() == 0 ? -1 : 0;
    m_bof = true;
    m_eof = recordCount() == 0;
    emit reset();
    emit currentChanged(m_current);
}

QString RecordSet::fieldName(int col) const {
    // An out-of-range column gives an empty name here and Text from fieldKind.
    return col >= 0 && col < fieldCount() ? m_fields[col].name : QString();
}

FieldKind RecordSet::fieldKind(int col) const {
    return col >= 0 && col < fieldCount() ? m_fields[col].kind : FieldKind::Text;
}

int RecordSet::fieldIndex(const QString& name) const {
    // The first match ignoring case wins, so a duplicated name resolves to its leftmost column.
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
    // No signal when the row does not change.
    if (row == m_current)
        return;
    m_current = row;
    emit currentChanged(row);
}

bool RecordSet::checkBrowse() {
    // A pending edit or insert is posted before any move; if post fails, the move fails and the
    // buffer stays.
    if (m_state == State::Edit || m_state == State::Insert)
        return post();
    return m_state == State::Browse;
}

bool RecordSet::first() {
    if (!checkBrowse())
        return false;
    m_bof = true;
    // bof is set and eof only when empty; the result is false for an empty set.
    m_eof = recordCount() == 0;
    setCurrent(recordCount() == 0 ? -1 : 0);
    return recordCount() > 0;
}

bool RecordSet::last() {
    if (!checkBrowse())
        return false;
    m_eof = true;
    m_bof = recordCount() == 0;
    // With no rows this makes the current row -1.
    setCurrent(recordCount() - 1);
    return recordCount() > 0;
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
    // Past the last row only eof is set; the current row stays on the last one.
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
    // Before the first row only bof is set; the current row stays on the first one.
    m_bof = true;
    return false;
}

bool RecordSet::moveTo(int row) {
    // An out-of-range row fails without posting any pending edit.
    if (row < 0 || row >= recordCount() || !checkBrowse())
        return false;
    m_bof = m_eof = false;
    setCurrent(row);
    return true;
}

bool RecordSet::locate(const QString& field, const QVariant& value) {
    const int col = fieldIndex(field);
    if (col < 0)
        return fail(DbError::aboutField(DbError::Kind::NoSuchField, field));
    const QString wanted = value.toString();
    // A null cell matches only a null value, and a non-null cell only a non-null value.
    const bool wantNull = value.isNull();
    // A stored text equals the wanted one exactly when their UTF-8 bytes do, as long as the wanted text has
    // a UTF-8 form that reads back to itself and no byte-order mark or replacement character is involved
    // (both can come out of reading stored bytes). Those cells compare without making a QString.
    const QByteArray wantedUtf8 = wanted.toUtf8();
    // YesNo cells are shown as formatted text, not their stored bytes, so they always go through
    // text().
    const bool bytewise = m_fields[size_t(col)].kind != FieldKind::YesNo &&
                          !wanted.contains(QChar(QChar::ReplacementCharacter)) &&
                          !wanted.startsWith(QChar(QChar::ByteOrderMark)) &&
                          QString::fromUtf8(wantedUtf8) == wanted;
    const int count = recordCount();
    for (int r = 0; r < count; ++r) {
        const RowStore::Cell c = m_store.cell(r, col);
        if ((c.tag == RowStore::Tag::Null) != wantNull)
            continue;
        if (bytewise && c.tag == RowStore::Tag::Text &&
            !(c.size >= 3 && std::memcmp(c.bytes, "\xEF\xBB\xBF", 3) == 0)) {
            if (c.size == size_t(wantedUtf8.size()) &&
                std::memcmp(c.bytes, wantedUtf8.constData(), c.size) == 0)
                return moveTo(r);
            continue;
        }
        // Cells that are not text, or are not compared bytewise, match on their displayed text: a
        // stored integer 5 matches "5".
        if (text(r, col) == wanted)
            return moveTo(r);
    }
    // Not found: the current row stays and no error is set.
    return false;
}

QVariant RecordSet::value(int row, int col) const {
    if (row < 0 || row >= recordCount() || col < 0 || col >= fieldCount())
        return QVariant();
    return m_store.value(row, col);
}

QString RecordSet::text(int row, int col) const {
    if (row < 0 || row >= recordCount() || col < 0 || col >= fieldCount())
        return QString();
    // The grid paints through here: a text cell gives its string directly (a shared one without a copy).
    const RowStore::Cell c = m_store.cell(row, col);
    const FieldKind kind = m_fields[size_t(col)].kind;
    if (c.tag == RowStore::Tag::Null)
        return QString();
    if (c.isText() && kind != FieldKind::YesNo)
        return m_store.textOf(c);
    // Numbers, blobs and YesNo cells are formatted by FieldValue::textOf according to the column's
    // kind.
    return FieldValue::textOf(m_store.valueOf(c), kind);
}

FieldValue RecordSet::field(int row, int col) const {
    if (col < 0 || col >= fieldCount())
        return {};
    return FieldValue(value(row, col), m_fields[col].kind);
}

FieldValue RecordSet::fieldByName(const QString& name) const {
    const int col = fieldIndex(name);
    if (col < 0)
        return {};
    // While editing or inserting, values come from the buffer, so unsaved changes are visible.
    if (m_state == State::Edit || m_state == State::Insert)
        return FieldValue(m_buffer.value(col), m_fields[col].kind);
    if (m_current < 0)
        return FieldValue(QVariant(), m_fields[col].kind);
    return FieldValue(m_store.value(m_current, col), m_fields[col].kind);
}

bool RecordSet::append() {
    m_error = {};
    if (m_state == State::Inactive)
        return fail(DbError::Kind::SetClosed);
    if (!isUpdatable())
        return fail(DbError::Kind::NotUpdatable);
    if (!checkBrowse())
        return false;
    // The insert buffer starts with every field null and nothing marked, and the current row stays
    // until post.
    m_buffer = QVariantList();
    for (int i = 0; i < fieldCount(); ++i)
        m_buffer.append(QVariant());
    m_dirty.clear();
    m_bufferError = {};
    m_state = State::Insert;
    return true;
}

bool RecordSet::edit() {
    m_error = {};
    if (m_state == State::Inactive)
        return fail(DbError::Kind::SetClosed);
    // Already editing or inserting: the buffer and its changes are kept.
    if (m_state == State::Edit || m_state == State::Insert)
        return true;
    if (!isUpdatable())
        return fail(DbError::Kind::NotUpdatable);
    if (m_current < 0)
        return fail(DbError::Kind::NoRecordToEdit);
    // The buffer starts as a copy of the current row, so post can compare each marked column with
    // what is stored.
    m_buffer = m_store.rowValues(m_current);
    m_dirty.clear();
    m_bufferError = {};
    m_state = State::Edit;
    return true;
}

bool RecordSet::setValue(const QString& name, const QVariant& value) {
    m_error = {};
    if (m_state != State::Edit && m_state != State::Insert)
        return fail(DbError::Kind::NotEditing);
    const int col = fieldIndex(name);
    if (col < 0)
        return fail(DbError::aboutField(DbError::Kind::NoSuchField, name));
    const Field& f = m_fields[col];
    if (f.kind == FieldKind::AutoNumber)
        return fail(DbError::aboutField(DbError::Kind::AutoNumberField, f.name));
    QVariant stored;
    DbError why;
    // A failed conversion is kept in m_bufferError, which only append, edit, cancel or close
    // clear, so post refuses until then.
    if (!FieldValue::fromValue(value, f.kind, f.name, &stored, &why)) {
        m_bufferError = why;
        return fail(why);
    }
    m_buffer[col] = stored;
    m_dirty.insert(col);
    return true;
}

bool RecordSet::setText(const QString& name, const QString& text) { return setValue(name, QVariant(text)); }

// Reads one row back by rowid through the fields' origin columns, so the store gets what the table
// holds, including values the engine filled in.
bool RecordSet::readRow(qint64 rowid, QVariantList* row) {
    QStringList cols;
    for (const Field& f : m_fields)
        cols << Database::quoteIdentifier(f.origin);
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                            .arg(cols.join(QStringLiteral(", ")), Database::quoteIdentifier(m_table));
    DbError why;
    Statement stmt = m_db.prepare(sql, {rowid}, &why);
    if (!stmt)
        return fail(why);
    const int rc = stmt.step();
    // No row for that rowid gives RecordGone.
    if (rc == SQLITE_DONE)
        return fail(DbError::Kind::RecordGone);
    if (rc != SQLITE_ROW)
        return fail(m_db.engineError());
    row->clear();
    for (int i = 0; i < fieldCount(); ++i)
        row->append(stmt.value(i));
    return true;
}

bool RecordSet::post() {
    m_error = {};
    if (m_state == State::Browse)
        return true;
    if (m_state == State::Inactive)
        return fail(DbError::Kind::SetClosed);
    if (m_bufferError.isError())
        return fail(m_bufferError);

    QList<int> dirty = m_dirty.values();
    // Sorted so the written columns follow field order.
    std::sort(dirty.begin(), dirty.end());
    DbError why;
    if (m_state == State::Insert) {
        QStringList names, marks;
        QVariantList params;
        for (int col : dirty) {
            names << Database::quoteIdentifier(m_fields[col].origin);
            marks << QStringLiteral("?");
            params << m_buffer[col];
        }
        const QString table = Database::quoteIdentifier(m_table);
        // With nothing set, the row is inserted with every column at its default.
        const QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                  .arg(table, names.join(QStringLiteral(", ")),
                                                       marks.join(QStringLiteral(", ")));
        if (!m_db.exec(sql, params, &why))
            return fail(why);
        const qint64 rowid = m_db.lastInsertRowId();
        QVariantList row;
        if (!readRow(rowid, &row))
            return false;
        // The new row goes at the end of the store, whatever order the query had.
        const int at = recordCount();
        emit rowAboutToBeInserted(at);
        storeBuffer(row);
        m_store.appendRow();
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
        const QVariant stored = m_store.value(m_current, col);
        // A marked column whose value equals the stored one is not written; the null test keeps a
        // null apart from a value that compares equal to it.
        if (m_buffer[col] == stored && m_buffer[col].isNull() == stored.isNull())
            continue;
        sets << Database::quoteIdentifier(m_fields[col].origin) + QStringLiteral(" = ?");
        params << m_buffer[col];
    }
    if (!sets.isEmpty()) {
        // The rowid parameter follows the SET values, matching "WHERE rowid = ?".
        params << m_rowIds[m_current];
        // On the server unchangedSince adds a condition after the rowid test, with its own
        // parameters.
        const QString guard = m_db.isServer() ? unchangedSince(m_current, &params) : QString();
        qint64 changes = 0;
        if (!m_db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                           .arg(Database::quoteIdentifier(m_table), sets.join(QStringLiteral(", ")), guard),
                       params, &why, &changes))
            return fail(why);
        // No row changed: on the file engine the row is taken as gone; the server asks whyNotSaved
        // for the reason.
        if (changes == 0)
            return fail(m_db.isServer() ? whyNotSaved(m_rowIds[m_current]) : DbError::of(DbError::Kind::RecordGoneNotSaved));
        emit rowAboutToChange(m_current);
        // The store takes the whole buffer, where unmarked columns still hold the values copied by
        // edit().
        storeBuffer(m_buffer);
        m_store.replaceRow(m_current);
        m_state = State::Browse;
        m_buffer.clear();
        m_dirty.clear();
        emit rowChanged(m_current);
        return true;
    }
    // Nothing differed: back to Browse without writing or signalling.
    m_state = State::Browse;
    m_buffer.clear();
    m_dirty.clear();
    return true;
}

void RecordSet::storeBuffer(const QVariantList& row) {
    // Starts a row in the store from the buffer; the caller finishes it with appendRow or
    // replaceRow.
    m_store.beginRow();
    for (int col = 0; col < fieldCount(); ++col)
        m_store.addValue(col, row.value(col));
}

void RecordSet::cancel() {
    // The current row stays, and no signal is sent.
    if (m_state == State::Edit || m_state == State::Insert)
        m_state = State::Browse;
    m_buffer.clear();
    m_dirty.clear();
    m_bufferError = {};
}

bool RecordSet::deleteCurrent() {
    m_error = {};
    if (m_state == State::Inactive)
        return fail(DbError::Kind::SetClosed);
    if (m_state == State::Insert || m_state == State::Edit)
        cancel();
    if (!isUpdatable())
        return fail(DbError::Kind::NotUpdatable);
    if (m_current < 0)
        return fail(DbError::Kind::NoRecordToDelete);
    DbError why;
    qint64 changes = 0;
    if (!m_db.exec(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(Database::quoteIdentifier(m_table)),
                   {m_rowIds[m_current]}, &why, &changes))
        return fail(why);
    // Another seat may have deleted it first: the row goes from the list all the same, and the caller hears.
    const bool goneBefore = m_db.isServer() && changes == 0;
    const int row = m_current;
    emit rowAboutToBeRemoved(row);
    m_store.removeRow(row);
    m_rowIds.erase(m_rowIds.begin() + row);
    emit rowRemoved(row);
    // The row that moved into the deleted row's place becomes current, or the last row: deleting
    // index 4 of five rows makes index 3 current.
    const int next = recordCount() == 0 ? -1 : std::min(row, recordCount() - 1);
    m_eof = recordCount() == 0;
    m_bof = recordCount() == 0;
    m_current = next;
    emit currentChanged(next);
    return goneBefore ? fail(DbError::Kind::RecordGone) : true;
}

bool RecordSet::failedOpen(const DbError& why, DbErrorOut error) {
    // Discards whatever open had gathered; the set stays inactive since close() ran first, and the
    // error goes to the caller through report.
    m_fields.clear();
    m_store.reset(0);
    m_rowIds.clear();
    m_table.clear();
    m_error = why;
    m_db.report(error, why);
    return false;
}
