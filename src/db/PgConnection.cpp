#include "PgConnection.h"

#include "PgDialect.h"

#include <libpq-fe.h>

#include <QDate>
#include <QDateTime>
#include <cstdlib>
#include <cstring>

namespace {

// Type numbers of the server's built-in types that the program reads.
enum : unsigned {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kNumeric = 1700,
};

const char kChannel[] = "intro_letters_changed";

QByteArray textOf(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float: return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    default: return v.toString().toUtf8();
    }
}

} // namespace

PgRows::~PgRows() { PQclear(result); }

int PQntuplesOf(const PgRows* rows) { return rows && rows->result ? PQntuples(rows->result) : 0; }

PgConnection::~PgConnection() { close(); }

void PgConnection::close() {
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    m_inTransaction = m_lostInTransaction = false;
}

DbError PgConnection::connectionError() const {
    DbError e = DbError::of(DbError::Kind::ServerUnreachable);
    e.engineText = m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() : QString();
    return e;
}

bool PgConnection::connect(DbError* error) {
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    const QByteArray host = m_settings.host.toUtf8(), port = m_settings.port.toUtf8(),
                     name = m_settings.name.toUtf8(), user = m_settings.user.toUtf8(),
                     ssl = m_settings.sslMode.toUtf8(), password = m_settings.password.toUtf8();
    std::vector<const char*> keys, values;
    auto add = [&](const char* key, const QByteArray& value) {
        if (!value.isEmpty()) {
            keys.push_back(key);
            values.push_back(value.constData());
        }
    };
    add("host", host);
    add("port", port);
    add("dbname", name);
    add("user", user);
    add("sslmode", ssl);
    add("password", password);
    add("target_session_attrs", QByteArrayLiteral("read-write"));
    add("application_name", QByteArrayLiteral("intro-letters"));
    add("connect_timeout", QByteArrayLiteral("10"));
    add("client_encoding", QByteArrayLiteral("UTF8"));
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        DbError e = connectionError();
        if (m_conn && PQconnectionNeedsPassword(m_conn))
            e.kind = DbError::Kind::ServerLogin;
        else if (e.engineText.contains(QLatin1String("authentication")))
            e.kind = DbError::Kind::ServerLogin;
        if (error)
            *error = e;
        if (m_conn) {
            PQfinish(m_conn);
            m_conn = nullptr;
        }
        return false;
    }
    PGresult* r = PQexec(m_conn, "SET DateStyle = ISO, YMD; SET extra_float_digits = 3; SET lock_timeout = '20s'");
    PQclear(r);
    r = PQexec(m_conn, (QByteArrayLiteral("LISTEN ") + kChannel).constData());
    PQclear(r);
    m_inTransaction = m_lostInTransaction = false;
    return true;
}

bool PgConnection::open(const ServerSettings& settings, DbError* error) {
    close();
    m_settings = settings;
    if (!connect(error))
        return false;
    loadCatalog();
    return true;
}

QString PgConnection::serverName() const {
    if (!m_conn)
        return m_settings.display();
    const QString host = QString::fromUtf8(PQhost(m_conn));
    const QString port = QString::fromUtf8(PQport(m_conn));
    QString shown = host.startsWith(QLatin1Char('/')) || port.isEmpty() ? host : host + QLatin1Char(':') + port;
    return shown + QLatin1Char('/') + QString::fromUtf8(PQdb(m_conn));
}

bool PgConnection::ensureConnected(DbError* error) {
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        return true;
    // A transaction that was open when the server went away is gone with it: its owner must hear so on every
    // command until it rolls back, never find the later commands quietly running outside it.
    if (m_lostInTransaction) {
        if (error)
            *error = DbError::of(DbError::Kind::ServerUnreachable);
        return false;
    }
    if (!connect(error))
        return false;
    if (m_names.isEmpty())
        loadCatalog();
    return true;
}

DbError PgConnection::errorOf(const PGresult* result) const {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn)).trimmed();
    const QByteArray code(state ? state : "");
    DbError e;
    e.engineText = text;
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK || code.startsWith("08") || code == "57P01" ||
        code == "57P02" || code == "57P03" || code.isEmpty())
        e.kind = DbError::Kind::ServerUnreachable;
    else if (code.startsWith("23"))
        e.kind = DbError::Kind::Constraint;
    else if (code == "P0001") {
        // The schema's own triggers word their refusals for the user.
        const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
        e.kind = DbError::Kind::TriggerRefusal;
        e.engineText = QString::fromUtf8(primary ? primary : "");
    }
    else if (code.startsWith("42") || code.startsWith("22"))
        e.kind = DbError::Kind::BadStatement;
    else if (code == "40001" || code == "40P01" || code == "55P03")
        e.kind = DbError::Kind::Busy;
    else if (code == "25006" || code == "42501")
        e.kind = DbError::Kind::ReadOnly;
    else if (code == "53100")
        e.kind = DbError::Kind::DiskFull;
    else
        e.kind = DbError::Kind::Engine;
    return e;
}

PGresult* PgConnection::run(const QString& sql, const QVariantList& params, DbError* error) {
    if (!ensureConnected(error))
        return nullptr;
    const PgDialect::Translation t = PgDialect::translate(sql, m_names);
    if (t.parameters != params.size()) {
        if (error) {
            *error = DbError::of(DbError::Kind::ParameterCount);
            error->expected = t.parameters;
            error->given = int(params.size());
        }
        return nullptr;
    }
    QString text = t.sql;
    // The file engine tells the new row's number without being asked; here it has to be asked for.
    const bool insert = t.firstWord == QLatin1String("INSERT") && !text.contains(QLatin1String("RETURNING"), Qt::CaseInsensitive);
    if (insert) {
        while (text.endsWith(QLatin1Char(';')) || (!text.isEmpty() && text.back().isSpace()))
            text.chop(1);
        text += QStringLiteral(" RETURNING rowid");
    }
    std::vector<QByteArray> buffers(size_t(params.size()));
    std::vector<const char*> values(size_t(params.size()));
    std::vector<int> lengths(size_t(params.size())), formats(size_t(params.size()));
    std::vector<unsigned> types(size_t(params.size()));
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params.at(i);
        if (v.isNull()) {
            values[i] = nullptr;
            continue;
        }
        if (v.typeId() == QMetaType::QByteArray) {
            buffers[i] = v.toByteArray();
            formats[i] = 1;
            types[i] = kBytea;
        } else {
            buffers[i] = textOf(v);
        }
        values[i] = buffers[i].constData();
        lengths[i] = int(buffers[i].size());
    }
    const QByteArray utf8 = text.toUtf8();
    PGresult* r = PQexecParams(m_conn, utf8.constData(), int(params.size()),
                               reinterpret_cast<const Oid*>(types.data()), values.data(), lengths.data(),
                               formats.data(), 0);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        DbError e = errorOf(r);
        PQclear(r);
        if (e.kind == DbError::Kind::ServerUnreachable && m_inTransaction)
            m_lostInTransaction = true;
        if (error)
            *error = e;
        return nullptr;
    }
    if (insert && PQntuples(r) > 0)
        m_lastInsertRowId = std::strtoll(PQgetvalue(r, PQntuples(r) - 1, 0), nullptr, 10);
    return r;
}

bool PgConnection::exec(const QString& sql, const QVariantList& params, DbError* error, qint64* changes) {
    PGresult* r = run(sql, params, error);
    if (!r)
        return false;
    if (changes)
        *changes = std::strtoll(PQcmdTuples(r), nullptr, 10);
    PQclear(r);
    return true;
}

bool PgConnection::runScript(const QString& script, DbError* error) {
    if (!ensureConnected(error))
        return false;
    const PgDialect::Translation t = PgDialect::translate(script, m_names);
    PGresult* r = PQexec(m_conn, t.sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(r);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok && error)
        *error = errorOf(r);
    PQclear(r);
    if (ok)
        loadCatalog(); // a script may have made tables
    return ok;
}

bool PgConnection::begin(DbError* error) {
    if (m_inTransaction) {
        if (error)
            *error = DbError::of(DbError::Kind::BadStatement);
        return false;
    }
    if (!ensureConnected(error))
        return false;
    PGresult* r = PQexec(m_conn, "BEGIN");
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok && error)
        *error = errorOf(r);
    PQclear(r);
    m_inTransaction = ok;
    return ok;
}

bool PgConnection::commit(DbError* error) {
    if (!m_inTransaction || m_lostInTransaction || !m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        if (error)
            *error = DbError::of(m_inTransaction ? DbError::Kind::ServerUnreachable : DbError::Kind::BadStatement);
        if (m_inTransaction)
            m_lostInTransaction = true;
        return false;
    }
    PGresult* r = PQexec(m_conn, "COMMIT");
    // A commit the server did not answer may or may not have happened: it is reported as not done, and the
    // caller shows nothing as saved.
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK && QByteArray(PQcmdStatus(r)) == "COMMIT";
    if (!ok && error)
        *error = r && PQresultStatus(r) == PGRES_COMMAND_OK ? DbError::of(DbError::Kind::Engine) : errorOf(r);
    PQclear(r);
    m_inTransaction = false;
    m_lostInTransaction = false;
    return ok;
}

bool PgConnection::rollback() {
    const bool was = m_inTransaction;
    m_inTransaction = false;
    m_lostInTransaction = false;
    if (!was)
        return true;
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return true; // the server already dropped it
    PGresult* r = PQexec(m_conn, "ROLLBACK");
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return ok;
}

void PgConnection::loadCatalog() {
    m_names.clear();
    m_tableColumns.clear();
    m_columns.clear();
    m_baseTypes.clear();
    if (!m_conn)
        return;
    PGresult* r = PQexec(m_conn,
                         "SELECT c.oid, c.relname, a.attnum, a.attname, t.typname, "
                         "       COALESCE(bt.typname, t.typname), "
                         "       EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conrelid = c.oid AND k.contype = 'p' "
                         "               AND a.attnum = ANY (k.conkey)) "
                         "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
                         "JOIN pg_type t ON t.oid = a.atttypid LEFT JOIN pg_type bt ON bt.oid = t.typbasetype "
                         "WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r','v','p') "
                         "  AND a.attnum > 0 AND NOT a.attisdropped ORDER BY c.relname, a.attnum");
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(r); ++i) {
            const unsigned oid = unsigned(std::strtoul(PQgetvalue(r, i, 0), nullptr, 10));
            const QString table = QString::fromUtf8(PQgetvalue(r, i, 1));
            const int attnum = std::atoi(PQgetvalue(r, i, 2));
            const QString name = QString::fromUtf8(PQgetvalue(r, i, 3));
            const QByteArray type(PQgetvalue(r, i, 4));
            const QByteArray base(PQgetvalue(r, i, 5));
            const bool key = PQgetvalue(r, i, 6)[0] == 't';
            m_names.insert(table.toLower(), table);
            m_names.insert(name.toLower(), name);
            if (name != QLatin1String("rowid"))
                m_tableColumns[table] << name;
            Column col;
            col.table = table;
            col.name = name;
            if (type == "datetext")
                col.declType = QStringLiteral("DATE TEXT");
            else if (type == "memotext")
                col.declType = QStringLiteral("MEMO TEXT");
            else if (type == "yesno")
                col.declType = QStringLiteral("YESNO INTEGER");
            else if (base.startsWith("int"))
                col.declType = QStringLiteral("INTEGER");
            else if (base.startsWith("float") || base == "numeric")
                col.declType = QStringLiteral("REAL");
            else if (base == "bytea")
                col.declType = QStringLiteral("BLOB");
            else
                col.declType = QStringLiteral("TEXT");
            col.autoNumber = key && base.startsWith("int");
            m_columns.insert(quint64(oid) << 16 | quint64(attnum), col);
        }
    }
    PQclear(r);
    r = PQexec(m_conn, "SELECT oid, typbasetype FROM pg_type WHERE typtype = 'd'");
    if (PQresultStatus(r) == PGRES_TUPLES_OK)
        for (int i = 0; i < PQntuples(r); ++i)
            m_baseTypes.insert(unsigned(std::strtoul(PQgetvalue(r, i, 0), nullptr, 10)),
                               unsigned(std::strtoul(PQgetvalue(r, i, 1), nullptr, 10)));
    PQclear(r);
}

QString PgConnection::tableName(const QString& table) const {
    const QString exact = m_names.value(table.toLower());
    return m_tableColumns.contains(exact) ? exact : QString();
}

QStringList PgConnection::columns(const QString& table) const { return m_tableColumns.value(tableName(table)); }

const PgConnection::Column* PgConnection::column(unsigned tableOid, int attnum) const {
    auto it = m_columns.constFind(quint64(tableOid) << 16 | quint64(attnum));
    return it == m_columns.constEnd() ? nullptr : &it.value();
}

QStringList PgConnection::takeNotifications() {
    QStringList tables;
    if (!m_conn)
        return tables;
    PQconsumeInput(m_conn);
    while (PGnotify* n = PQnotifies(m_conn)) {
        // Our own changes come back too; only other seats' are news.
        if (n->be_pid != PQbackendPID(m_conn)) {
            const QString table = QString::fromUtf8(n->extra);
            if (!tables.contains(table))
                tables << table;
        }
        PQfreemem(n);
    }
    return tables;
}

QVariant PgConnection::valueOf(const PGresult* result, int row, int col, unsigned type) {
    if (PQgetisnull(result, row, col))
        return QVariant();
    const char* text = PQgetvalue(result, row, col);
    const int size = PQgetlength(result, row, col);
    switch (type) {
    case kBool: return qint64(text[0] == 't' ? 1 : 0);
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: return qint64(std::strtoll(text, nullptr, 10));
    case kFloat4:
    case kFloat8: return std::strtod(text, nullptr);
    case kNumeric: {
        // Sums of whole numbers come back as numeric: whole stays whole, as the file engine gives them.
        if (!std::strchr(text, '.') && !std::strchr(text, 'e') && !std::strchr(text, 'E') && size < 19)
            return qint64(std::strtoll(text, nullptr, 10));
        return std::strtod(text, nullptr);
    }
    case kBytea: {
        size_t length = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
        QByteArray bytes(reinterpret_cast<const char*>(raw), qsizetype(length));
        PQfreemem(raw);
        return bytes;
    }
    default: return QString::fromUtf8(text, size);
    }
}
