// The server engine's side of Database: connecting, and turning the server's answers into the Statements and
// errors the rest of the data layer knows.
#include "Database.h"
#include "PgConnection.h"
#include "PgDialect.h"

#include <libpq-fe.h>

bool Database::connectServer(const ServerSettings& settings, DbErrorOut error) {
    close();
    auto pg = std::make_unique<PgConnection>();
    DbError why;
    if (!pg->open(settings, &why)) {
        report(error, why);
        return false;
    }
    m_pg = std::move(pg);
    m_path.clear();
    return true;
}

bool Database::openServer(const ServerSettings& settings, DbErrorOut error) {
    if (!connectServer(settings, error))
        return false;
    bool ok = false;
    DbError why;
    scalar(QStringLiteral("SELECT Version FROM SchemaVersion"), {}, &why, &ok);
    if (!ok) {
        // Only a missing table means the schema was never made; an account without its rights is told as that.
        if (why.kind == DbError::Kind::BadStatement)
            why.kind = DbError::Kind::NotOurs;
        return fail(error, why);
    }
    return true;
}

bool Database::lockKey(const QString& scope, qint64 key, DbErrorOut error) {
    if (!m_pg)
        return true;
    return exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?), ?)"), {scope, key}, error);
}

QString Database::serverName() const { return m_pg ? m_pg->serverName() : QString(); }

QStringList Database::takeChanges() { return m_pg ? m_pg->takeNotifications() : QStringList(); }

void Database::setLongWork(bool on) {
    if (m_pg)
        m_pg->setLongWork(on);
}

bool Database::serverStep(bool (PgConnection::*step)(DbError*), DbErrorOut error) {
    DbError why;
    if ((m_pg.get()->*step)(&why))
        return true;
    report(error, why);
    return false;
}

Statement Database::serverPrepare(const QString& sql, const QVariantList& params, DbError* error) const {
    auto rows = std::make_unique<PgRows>();
    rows->connection = m_pg.get();
    rows->firstWord = PgDialect::translate(sql, {}).firstWord;
    DbError why;
    rows->result = m_pg->run(sql, params, &why);
    if (!rows->result) {
        if (error)
            *error = why;
        return Statement();
    }
    const int n = PQnfields(rows->result);
    for (int i = 0; i < n; ++i) {
        // Every table carries its stored row number as "rowid"; like the file engine's, it shows only when
        // a query names it under another name.
        const PgConnection::Column* c = m_pg->column(PQftable(rows->result, i), PQftablecol(rows->result, i));
        if (c && c->name == QLatin1String("rowid") && qstrcmp(PQfname(rows->result, i), "rowid") == 0)
            continue;
        rows->columns.push_back(i);
        rows->types.push_back(m_pg->baseType(PQftype(rows->result, i)));
    }
    return Statement(std::move(rows));
}
