// RecordSet on the server engine: the rows come from one executed statement, the kinds from the catalogue.
#include "Database.h"
#include "PgConnection.h"
#include "RecordSet.h"
#include "SelectShape.h"

#include <libpq-fe.h>

#include <QRegularExpression>

namespace {

const QString kRowIdAlias = QStringLiteral("__rowid__");

} // namespace

bool RecordSet::openServer(const QString& sql, const QVariantList& params, DbErrorOut error) {
    auto failOpen = [&](const DbError& why) { return failedOpen(why, error); };
    PgConnection* pg = m_db.server();
    const SelectShape shape = scanSelect(sql);
    {
        // Decided before anything runs: a statement that could change data never runs as a query.
        Statement probe;
        const QString w = sql.trimmed().section(QRegularExpression(QStringLiteral("\\s|\\(")), 0, 0).toUpper();
        if (w != QLatin1String("SELECT") && w != QLatin1String("WITH") && w != QLatin1String("VALUES"))
            return failOpen(DbError::of(DbError::Kind::NotAQuery));
    }
    DbError why;
    Statement stmt;
    bool withRowId = false;
    if (shape.simple) {
        QString text = sql;
        text.insert(shape.fromPos, QStringLiteral(", rowid AS %1 ").arg(kRowIdAlias));
        if (!shape.ordered) {
            // Without an order of its own a table's rows come from the file engine in the order they were
            // stored, and stay there when they are changed; the server moves a changed row to wherever its new
            // version lands. The stored row number keeps the file engine's order.
            while (!text.isEmpty() && (text.back().isSpace() || text.back() == QLatin1Char(';')))
                text.chop(1);
            text += QStringLiteral("\nORDER BY rowid NULLS LAST"); // never NULL: the index's own order
        }
        // A failed statement spoils an open transaction on the server; a savepoint keeps it whole.
        const bool guard = m_db.inTransaction();
        if (guard)
            m_db.exec(QStringLiteral("SAVEPOINT recordset_open"), {}, nullptr);
        stmt = m_db.prepare(text, params, &why);
        if (guard)
            m_db.exec(stmt ? QStringLiteral("RELEASE SAVEPOINT recordset_open")
                           : QStringLiteral("ROLLBACK TO SAVEPOINT recordset_open"),
                      {}, nullptr);
        withRowId = bool(stmt);
        if (!stmt && why.kind == DbError::Kind::ServerUnreachable)
            return failOpen(why);
    }
    if (!stmt) {
        stmt = m_db.prepare(sql, params, &why);
        if (!stmt)
            return failOpen(why);
    }
    const PgRows* rows = stmt.serverRows();
    int columns = stmt.columnCount();
    if (withRowId)
        --columns;
    if (columns <= 0)
        return failOpen(DbError::of(DbError::Kind::NotAQuery));

    // Writable when every column comes from one table.
    QString table;
    bool oneTable = withRowId;
    m_fields.resize(size_t(columns));
    std::vector<bool> kindOpen(static_cast<size_t>(columns), false);
    for (int i = 0; i < columns; ++i) {
        const int at = rows->columns[size_t(i)];
        const PgConnection::Column* c =
            pg->column(PQftable(rows->result, at), PQftablecol(rows->result, at));
        Field& f = m_fields[size_t(i)];
        f.name = QString::fromUtf8(PQfname(rows->result, at));
        f.origin = c ? c->name : QString();
        f.kind = c ? fieldKindFromDeclType(c->declType, c->autoNumber) : FieldKind::Text;
        kindOpen[size_t(i)] = c == nullptr;
        if (!c)
            oneTable = false;
        else if (table.isEmpty())
            table = c->table;
        else if (table != c->table)
            oneTable = false;
    }
    m_table = oneTable ? table : QString();

    m_store.reset(columns);
    const int count = PQntuples(rows->result);
    for (int r = 0; r < count; ++r) {
        m_store.beginRow();
        for (int i = 0; i < columns; ++i) {
            const int at = rows->columns[size_t(i)];
            const QVariant v = PgConnection::valueOf(rows->result, r, at, rows->types[size_t(i)]);
            m_store.addValue(i, v);
            if (kindOpen[size_t(i)] && !v.isNull()) {
                const int t = v.typeId();
                m_fields[size_t(i)].kind = t == QMetaType::LongLong ? FieldKind::Long
                                           : t == QMetaType::Double ? FieldKind::Number
                                                                    : FieldKind::Text;
                kindOpen[size_t(i)] = false;
            }
        }
        m_store.appendRow();
        if (!m_table.isEmpty())
            m_rowIds.push_back(PgConnection::valueOf(rows->result, r, rows->columns[size_t(columns)],
                                                     rows->types[size_t(columns)])
                                   .toLongLong());
    }

    emit aboutToReset();
    m_state = State::Browse;
    m_current = recordCount() == 0 ? -1 : 0;
    m_bof = true;
    m_eof = recordCount() == 0;
    emit reset();
    emit currentChanged(m_current);
    return true;
}

QString RecordSet::unchangedSince(int row, QVariantList* params) const {
    // Every column as it was read: if any differs now, someone else saved in between and nothing is written.
    QString guard;
    for (int col = 0; col < fieldCount(); ++col) {
        guard += QStringLiteral(" AND %1 IS NOT DISTINCT FROM ?").arg(Database::quoteIdentifier(m_fields[size_t(col)].origin));
        *params << m_store.value(row, col);
    }
    return guard;
}

DbError RecordSet::whyNotSaved(qint64 rowid) const {
    bool ok = false;
    const QVariant there = m_db.scalar(
        QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?").arg(Database::quoteIdentifier(m_table)), {rowid}, nullptr, &ok);
    if (!ok)
        return DbError::of(DbError::Kind::ServerUnreachable);
    return DbError::of(there.isValid() ? DbError::Kind::ChangedByOther : DbError::Kind::RecordGoneNotSaved);
}
