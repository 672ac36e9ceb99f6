/*
 * Wraps either a file-engine prepared statement or the rows of a server statement that has already
 * run, and gives both one interface for binding, stepping and reading. The file-engine handle is
 * finalized when the object is destroyed or assigned over. On the server side, step moves a row
 * index forward, and value and integer read the row at that index. Binding does work only on the
 * file engine.
 */
#include "Statement.h"

#include "PgConnection.h"

#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <limits>

Statement::Statement() = default;
Statement::Statement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
Statement::Statement(std::unique_ptr<PgRows> rows) : m_pg(std::move(rows)) {}

// The source's handle is set to null so that only one destructor finalizes it.
Statement::Statement(Statement&& other) noexcept : m_stmt(other.m_stmt), m_pg(std::move(other.m_pg)) {
    other.m_stmt = nullptr;
}

// Finalizing a null handle does nothing, so empty and moved-from statements need no check here.
Statement::~Statement() { sqlite3_finalize(m_stmt); }

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this check, a self-move would finalize the handle and then keep it.
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = other.m_stmt;
        other.m_stmt = nullptr;
        m_pg = std::move(other.m_pg);
    }
    return *this;
}

void Statement::reset() {
    if (m_stmt) {
        // Reset alone keeps the old bound values; clearing them turns every mark that is not bound
        // again into NULL.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

bool Statement::bindNull(int index) { return m_stmt && sqlite3_bind_null(m_stmt, index) == SQLITE_OK; }

bool Statement::bindInteger(int index, qint64 value) {
    return m_stmt && sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
}

bool Statement::bindDouble(int index, double value) {
    return m_stmt && sqlite3_bind_double(m_stmt, index, value) == SQLITE_OK;
}

bool Statement::bindUtf8(int index, const char* bytes, qsizetype size) {
    // The engine takes the length as an int, so longer text is refused. A null pointer binds empty
    // text, not NULL. SQLITE_STATIC means the bytes are not copied, hence the lending rule.
    return m_stmt && size <= qsizetype(std::numeric_limits<int>::max()) &&
           sqlite3_bind_text(m_stmt, index, bytes ? bytes : "", int(size), SQLITE_STATIC) == SQLITE_OK;
}

bool Statement::bind(const QVariantList& params, DbError* error) {
    if (m_pg)
        return true; // the server engine takes its values when the statement runs
    const int expected = sqlite3_bind_parameter_count(m_stmt);
    // Example: three marks and two values fails with expected 3 and given 2, and nothing is bound.
    if (expected != params.size()) {
        if (error) {
            *error = DbError::of(DbError::Kind::ParameterCount);
            error->expected = expected;
            error->given = int(params.size());
        }
        return false;
    }
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params.at(i);
        int rc = SQLITE_OK;
        // A null QVariant binds NULL whatever its type.
        if (v.isNull()) {
            rc = sqlite3_bind_null(m_stmt, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(m_stmt, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(m_stmt, i + 1, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                // SQLITE_TRANSIENT makes the engine copy the bytes, which is needed because b is
                // destroyed when this case ends.
                rc = sqlite3_bind_blob(m_stmt, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDate: {
                // Dates are bound as ISO text, the same form the file stores them in.
                const QByteArray t = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
                rc = sqlite3_bind_text(m_stmt, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(m_stmt, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK) {
            if (error)
                *error = DbError::fromEngine(rc, QString::fromUtf8(sqlite3_errstr(rc)));
            return false;
        }
    }
    return true;
}

// Callers compare step's result with Row and Done, so these must equal the engine's codes.
static_assert(Statement::Row == SQLITE_ROW && Statement::Done == SQLITE_DONE);
int Statement::step() {
    if (m_pg)
        return ++m_pg->row < PQntuplesOf(m_pg.get()) ? SQLITE_ROW : SQLITE_DONE;
    return sqlite3_step(m_stmt);
}

int Statement::columnCount() const { return m_pg ? int(m_pg->columns.size()) : sqlite3_column_count(m_stmt); }

bool Statement::isReadOnly() const {
    if (m_pg) {
        // The server statement's first word decides whether it is read-only.
        const QString& w = m_pg->firstWord;
        return w == QLatin1String("SELECT") || w == QLatin1String("WITH") || w == QLatin1String("VALUES");
    }
    return sqlite3_stmt_readonly(m_stmt) != 0;
}

QVariant Statement::value(int col) const {
    if (m_pg) {
        // An out-of-range column, or an index before the first row or past the last, gives null.
        if (col < 0 || col >= int(m_pg->columns.size()) || m_pg->row < 0 || m_pg->row >= PQntuplesOf(m_pg.get()))
            return QVariant();
        return PgConnection::valueOf(m_pg->result, m_pg->row, m_pg->columns[size_t(col)], m_pg->types[size_t(col)]);
    }
    // The type comes from the stored cell, not from the column's declared type; the default case
    // reads text.
    switch (sqlite3_column_type(m_stmt, col)) {
    case SQLITE_INTEGER: return qint64(sqlite3_column_int64(m_stmt, col));
    case SQLITE_FLOAT: return sqlite3_column_double(m_stmt, col);
    case SQLITE_NULL: return QVariant();
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, col)),
                          sqlite3_column_bytes(m_stmt, col));
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col)),
                                 sqlite3_column_bytes(m_stmt, col));
    }
}

qint64 Statement::integer(int col) const {
    if (m_pg)
        return value(col).toLongLong();
    return sqlite3_column_int64(m_stmt, col);
}
