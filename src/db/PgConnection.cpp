#include "PgConnection.h"

#include "PgDialect.h"

#include <libpq-fe.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QPair>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/select.h>
#endif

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

// Waits until the socket can be read (or written) or ms have passed; false when the time ran out.
bool waitFor(int socket, bool forWriting, int ms) {
    if (socket < 0)
        return true; // no socket: libpq tells what went wrong
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval limit{ms / 1000, (ms % 1000) * 1000};
    const int n = select(socket + 1, forWriting ? nullptr : &set, forWriting ? &set : nullptr, nullptr, &limit);
    return n != 0; // an interrupted or failed wait lets libpq find out what happened
}

// What the server's refusal names: "permission denied for table r_item" -> ("table", "r_item").
QPair<QString, QString> deniedObject(const QString& text) {
    static const QRegularExpression denied(QStringLiteral("permission denied for (\\w+) \"?([^\"\\s]+)\"?"));
    const QRegularExpressionMatch m = denied.match(text);
    if (!m.hasMatch())
        return {};
    const QString what = m.captured(1) == QLatin1String("relation") ? QStringLiteral("table") : m.captured(1);
    return {what, m.captured(2)};
}

// The file libpq reads passwords from, as it finds it.
QString passwordFile() {
    const QString named = qEnvironmentVariable("PGPASSFILE");
    if (!named.isEmpty())
        return QDir::toNativeSeparators(named);
#ifdef _WIN32
    return QDir::toNativeSeparators(qEnvironmentVariable("APPDATA") + QStringLiteral("/postgresql/pgpass.conf"));
#else
    return QDir::homePath() + QStringLiteral("/.pgpass");
#endif
}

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
    dropRenewal();
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    m_inTransaction = m_lostInTransaction = false;
}

// libpq's keywords and values for the settings; the texts live here as long as the lists are used.
struct PgConnection::Parameters {
    std::vector<QByteArray> texts;
    std::vector<const char*> keys, values;
};

void PgConnection::parameters(Parameters* p) const {
    p->texts.reserve(24);
    auto add = [&](const char* key, const QString& value) {
        if (value.isEmpty())
            return;
        p->texts.push_back(value.toUtf8());
        p->keys.push_back(key);
        p->values.push_back(p->texts.back().constData());
    };
    add("host", m_settings.host);
    add("port", m_settings.port);
    add("dbname", m_settings.name);
    add("user", m_settings.user);
    add("sslmode", m_settings.sslMode);
    add("sslrootcert", m_settings.sslRootCert);
    add("password", m_settings.password);
    add("target_session_attrs", QStringLiteral("read-write"));
    add("application_name", QStringLiteral("intro-letters"));
    add("connect_timeout", QStringLiteral("10"));
    add("client_encoding", QStringLiteral("UTF8"));
    // A network that goes away under an idle or a waiting connection is noticed in about ten seconds rather
    // than the system's two hours: probes after 5 s of silence, every 2 s, three missed; data left unacknowledged
    // for 10 s ends the connection.
    add("keepalives", QStringLiteral("1"));
    add("keepalives_idle", QStringLiteral("5"));
    add("keepalives_interval", QStringLiteral("2"));
    add("keepalives_count", QStringLiteral("3"));
    add("tcp_user_timeout", QStringLiteral("10000"));
    p->keys.push_back(nullptr);
    p->values.push_back(nullptr);
}

DbError PgConnection::refusalOf(PGconn* conn) const {
    DbError e = DbError::of(DbError::Kind::ServerUnreachable);
    e.engineText = conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QString();
    const QString& said = e.engineText;
    e.account = m_settings.user;
    if (conn && PQconnectionNeedsPassword(conn)) {
        e.kind = DbError::Kind::ServerLogin;
    } else if (said.contains(QLatin1String("authentication"))) {
        e.kind = DbError::Kind::ServerLogin;
        // A password the user never typed came from the environment or from libpq's password file: that is
        // where it must be put right.
        if (m_settings.password.isEmpty() && conn && PQconnectionUsedPassword(conn)) {
            e.field = qEnvironmentVariableIsSet("PGPASSWORD") ? QStringLiteral("environment")
                                                               : QStringLiteral("password-file");
            if (e.field == QLatin1String("password-file"))
                e.value = passwordFile();
        }
    } else if (said.contains(QLatin1String("does not support SSL"))) {
        e.kind = DbError::Kind::ServerTls;
        e.field = QStringLiteral("no-tls");
    } else if (said.contains(QLatin1String("certificate")) || said.contains(QLatin1String("SSL"))) {
        e.kind = DbError::Kind::ServerTls;
        e.field = QStringLiteral("certificate");
    } else if (said.contains(QLatin1String("permission denied"))) {
        e.kind = DbError::Kind::ServerPermission;
        const auto [what, object] = deniedObject(said);
        e.field = what.isEmpty() ? QStringLiteral("database") : what;
        e.value = object.isEmpty() ? m_settings.name : object;
    }
    return e;
}

bool PgConnection::connect(DbError* error) {
    dropRenewal();
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    Parameters p;
    parameters(&p);
    m_conn = PQconnectdbParams(p.keys.data(), p.values.data(), 0);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        if (error)
            *error = refusalOf(m_conn);
        if (m_conn) {
            PQfinish(m_conn);
            m_conn = nullptr;
        }
        return false;
    }
    return startSession(error);
}

bool PgConnection::startSession(DbError* error) {
    // The window's statements end on the server after 10 s; a lock is waited for less long, so that a busy
    // row is told as busy rather than as a statement that took too long. Long work lifts the limit
    // (setLongWork).
    m_longWork = false;
    m_inTransaction = m_lostInTransaction = false;
    const QByteArray setup = QByteArrayLiteral("SET DateStyle = ISO, YMD; SET extra_float_digits = 3; "
                                               "SET lock_timeout = '8s'; SET statement_timeout = '10s'; LISTEN ") +
                             kChannel;
    DbError why;
    PGresult* r = command(setup.constData(), &why);
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    if (r && !ok)
        why = errorOf(r);
    PQclear(r);
    if (!ok) {
        if (error)
            *error = why.isError() ? why : DbError::of(DbError::Kind::ServerUnreachable);
        if (m_conn) {
            PQfinish(m_conn);
            m_conn = nullptr;
        }
        return false;
    }
    ++m_sessions;
    return true;
}

PGresult* PgConnection::command(const char* sql, DbError* silence) {
    return answer(PQsendQuery(m_conn, sql) == 1, silence);
}

PGresult* PgConnection::answer(bool sent, DbError* silence) {
    if (!sent)
        return nullptr;
    const int socket = PQsocket(m_conn);
    // A server that stops answering (its machine gone, the network cut, the process stopped) is given up on
    // after this long without a byte from it, whatever the statement; long work waits as long as the
    // connection lives (the keepalives end a dead one).
    const int limit = m_longWork ? -1 : kAnswerMs;
    QElapsedTimer quiet;
    quiet.start();
    auto remaining = [&] { return limit < 0 ? 1000 : int(limit - quiet.elapsed()); };
    bool timedOut = false;
    // A long statement may not fit the socket at once; libpq says so (1) until it is all sent (0) or failed (-1,
    // told with the answer).
    while (PQflush(m_conn) == 1) {
        if (limit >= 0 && remaining() <= 0) {
            timedOut = true;
            break;
        }
        waitFor(socket, true, std::max(remaining(), 1));
    }
    PGresult* last = nullptr;
    while (!timedOut) {
        while (PQisBusy(m_conn)) {
            if (limit >= 0 && remaining() <= 0) {
                timedOut = true;
                break;
            }
            if (!waitFor(socket, false, std::max(remaining(), 1)))
                continue;
            if (!PQconsumeInput(m_conn))
                break;
            quiet.restart();
        }
        if (timedOut)
            break;
        PGresult* r = PQgetResult(m_conn);
        if (!r)
            break;
        // Of a script's answers the first refusal counts, or else the last answer.
        const bool failed = last && PQresultStatus(last) != PGRES_COMMAND_OK && PQresultStatus(last) != PGRES_TUPLES_OK;
        if (failed) {
            PQclear(r);
            continue;
        }
        PQclear(last);
        last = r;
    }
    if (!timedOut)
        return last;
    PQclear(last);
    // The connection cannot be used again: what it was doing may still arrive. The next command makes a new one.
    PQfinish(m_conn);
    m_conn = nullptr;
    if (silence) {
        *silence = DbError::of(DbError::Kind::ServerUnreachable);
        silence->engineText = QStringLiteral("no answer from the server within %1 s").arg(kAnswerMs / 1000);
    }
    return nullptr;
}

void PgConnection::setLongWork(bool on) {
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK || on == m_longWork)
        return;
    PGresult* r = command(on ? "SET statement_timeout = 0" : "SET statement_timeout = '10s'", nullptr);
    PQclear(r);
    if (m_conn)
        m_longWork = on;
}

void PgConnection::dropRenewal() {
    if (m_renewing) {
        PQfinish(m_renewing);
        m_renewing = nullptr;
    }
}

bool PgConnection::renewQuietly() {
    if (!m_renewing) {
        Parameters p;
        parameters(&p);
        m_renewing = PQconnectStartParams(p.keys.data(), p.values.data(), 0);
        if (!m_renewing)
            return false;
        if (PQstatus(m_renewing) == CONNECTION_BAD) {
            dropRenewal();
            return false;
        }
    }
    // Each look takes a tenth of a second at most: the window keeps painting while a server that is away is
    // looked for again and again.
    QElapsedTimer spent;
    spent.start();
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (spent.elapsed() < 100) {
        waitFor(PQsocket(m_renewing), state == PGRES_POLLING_WRITING, 20);
        state = PQconnectPoll(m_renewing);
        if (state == PGRES_POLLING_OK || state == PGRES_POLLING_FAILED)
            break;
    }
    if (state == PGRES_POLLING_FAILED) {
        dropRenewal();
        return false;
    }
    if (state != PGRES_POLLING_OK)
        return false;
    if (m_conn)
        PQfinish(m_conn);
    m_conn = m_renewing;
    m_renewing = nullptr;
    if (!startSession(nullptr))
        return false;
    if (m_names.isEmpty())
        loadCatalog();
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
    else if (code == "42501") {
        e.kind = DbError::Kind::ServerPermission;
        const auto [what, object] = deniedObject(text);
        e.field = what;
        e.value = object;
        e.account = QString::fromUtf8(PQuser(m_conn));
    }
    else if (code == "57014")
        e.kind = DbError::Kind::ServerTimeout;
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
    else if (code == "25006")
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
    const bool sent = PQsendQueryParams(m_conn, utf8.constData(), int(params.size()),
                                        reinterpret_cast<const Oid*>(types.data()), values.data(), lengths.data(),
                                        formats.data(), 0) == 1;
    DbError silence;
    PGresult* r = answer(sent, &silence);
    if (!r && silence.isError()) {
        if (m_inTransaction)
            m_lostInTransaction = true;
        if (error)
            *error = silence;
        return nullptr;
    }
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

namespace {

// One value in COPY's text format: NULL as \N; backslash, tab and line ends escaped; bytes as bytea's hex.
void appendCopyValue(QByteArray& line, const QVariant& v) {
    if (v.isNull()) {
        line += "\\N";
        return;
    }
    if (v.typeId() == QMetaType::QByteArray) {
        line += "\\\\x";
        line += v.toByteArray().toHex();
        return;
    }
    const QByteArray text = textOf(v);
    for (const char c : text) {
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        default: line += c;
        }
    }
}

} // namespace

bool PgConnection::copyIn(const QString& table, const QStringList& columns,
                          const std::function<bool(QVariantList&)>& next, DbError* error) {
    if (!ensureConnected(error))
        return false;
    const QString exact = tableName(table);
    if (exact.isEmpty() || columns.isEmpty()) {
        if (error)
            *error = DbError::of(DbError::Kind::BadStatement);
        return false;
    }
    auto quoted = [](QString name) { return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); };
    QStringList names;
    for (const QString& c : columns)
        names << quoted(c);
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(quoted(exact), names.join(QLatin1Char(','))).toUtf8();
    PGresult* r = PQexec(m_conn, sql.constData());
    if (PQresultStatus(r) != PGRES_COPY_IN) {
        const DbError e = errorOf(r);
        PQclear(r);
        if (error)
            *error = e;
        return false;
    }
    PQclear(r);

    // Rows go out in chunks of some 256 KB: few calls, little memory.
    QByteArray chunk;
    chunk.reserve(300 * 1024);
    QVariantList values;
    bool sent = true;
    while (sent) {
        values.clear();
        if (!next(values))
            break;
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                chunk += '\t';
            appendCopyValue(chunk, values.at(i));
        }
        chunk += '\n';
        if (chunk.size() >= 256 * 1024) {
            sent = PQputCopyData(m_conn, chunk.constData(), int(chunk.size())) == 1;
            chunk.clear();
        }
    }
    if (sent && !chunk.isEmpty())
        sent = PQputCopyData(m_conn, chunk.constData(), int(chunk.size())) == 1;
    const bool ended = PQputCopyEnd(m_conn, sent ? nullptr : "the rows could not be sent") == 1;
    bool ok = sent && ended;
    DbError why = ok ? DbError() : refusalOf(m_conn);
    while (PGresult* result = PQgetResult(m_conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && ok) {
            ok = false;
            why = errorOf(result);
        }
        PQclear(result);
    }
    if (!ok) {
        if (why.kind == DbError::Kind::ServerUnreachable && m_inTransaction)
            m_lostInTransaction = true;
        if (error)
            *error = why;
    }
    return ok;
}

bool PgConnection::runScript(const QString& script, DbError* error) {
    if (!ensureConnected(error))
        return false;
    const PgDialect::Translation t = PgDialect::translate(script, m_names);
    DbError silence;
    PGresult* r = command(t.sql.toUtf8().constData(), &silence);
    const ExecStatusType status = PQresultStatus(r);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok && error)
        *error = silence.isError() ? silence : errorOf(r);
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
    DbError silence;
    PGresult* r = command("BEGIN", &silence);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok && error)
        *error = silence.isError() ? silence : errorOf(r);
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
    DbError silence;
    PGresult* r = command("COMMIT", &silence);
    // A commit the server did not answer may or may not have happened: it is reported as not done, and the
    // caller shows nothing as saved.
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK && QByteArray(PQcmdStatus(r)) == "COMMIT";
    if (!ok && error)
        *error = silence.isError()                                 ? silence
                 : r && PQresultStatus(r) == PGRES_COMMAND_OK ? DbError::of(DbError::Kind::Engine)
                                                              : errorOf(r);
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
    PGresult* r = command("ROLLBACK", nullptr);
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
    PGresult* r = command(
                         "SELECT c.oid, c.relname, a.attnum, a.attname, t.typname, "
                         "       COALESCE(bt.typname, t.typname), "
                         "       EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conrelid = c.oid AND k.contype = 'p' "
                         "               AND a.attnum = ANY (k.conkey)) "
                         "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
                         "JOIN pg_type t ON t.oid = a.atttypid LEFT JOIN pg_type bt ON bt.oid = t.typbasetype "
                         "WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r','v','p') "
                         "  AND a.attnum > 0 AND NOT a.attisdropped ORDER BY c.relname, a.attnum",
                         nullptr);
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
    if (!m_conn)
        return;
    r = command("SELECT oid, typbasetype FROM pg_type WHERE typtype = 'd'", nullptr);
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
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK && !PQisBusy(m_conn)) {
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
    }
    // A connection the server dropped (a restart, a network gone for a while) hears nothing any more. It is
    // made again here, without waiting on the server, unless a transaction was lost with it: its owner must
    // hear of that first.
    if ((!m_conn || PQstatus(m_conn) != CONNECTION_OK) && !m_lostInTransaction && !m_inTransaction)
        renewQuietly();
    // Whatever was changed while this seat was not listening went unheard: on a new connection every table
    // counts as changed.
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK && m_sessions != m_sessionsHeard) {
        const bool first = m_sessionsHeard == 0;
        m_sessionsHeard = m_sessions;
        if (!first)
            return m_tableColumns.keys();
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
