/*
 * Wraps one Database connection and the RecordSet m_query that shows its rows. Search stores the
 * SQL and its parameters through SetSQL, then Execute routes them by action word to run. Reload
 * and ReloadKeepingRow re-run the stored pair. run either loads a query on a second connection in
 * a background task (openAside) or closes m_query and runs on the window's connection. Every
 * failure ends in report, which shows a prompt, so callers only check the returned bool.
 * ForEachValue bypasses m_query and hands each row's first column to a callback.
 */
#include "ADOClass.h"

#include "DbMessages.h"

#include "db/Database.h"
#include "db/SecondConnection.h"
#include "ui/BackgroundTask.h"
#include "ui/Prompt.h"

#include <QRegularExpression>
#include <QThread>
#include <QtGlobal>

TADOClass::TADOClass(Database& connection, Prompt& prompt)
    : m_connection(connection), m_prompt(prompt), m_query(std::make_unique<RecordSet>(connection)) {}

TADOClass::~TADOClass() = default;

void TADOClass::SetSQL(const QString& sql, const QVariantList& params) {
    SQLText = sql;
    m_params = params;
}

// Only "Search", "ExecSQL", "Add", "Mod" and "Del" run anything. Any other word shows the generic
// failure prompt and returns false without touching the database.
bool TADOClass::Execute(const QString& sql, const QString& action, const QVariantList& params) {
    if (action == QLatin1String("Search"))
        return ExecQuery(sql, params);
    if (action == QLatin1String("ExecSQL"))
        return ExecCommand(sql, params);
    if (action == QLatin1String("Add") || action == QLatin1String("Mod") || action == QLatin1String("Del"))
        return ExecUpdate(sql, params);
    m_prompt.show({QStringLiteral("系统提示"), QStringLiteral("执行SQL语句失败，请检查！"), Prompt::Information,
                   Prompt::Ok, Prompt::Ok, nullptr});
    return false;
}

bool TADOClass::ExecQuery(const QString& sql, const QVariantList& params) {
    return run(sql, params, true, QStringLiteral("执行SQL查询操作失败，请检查！"));
}

bool TADOClass::ExecUpdate(const QString& sql, const QVariantList& params) {
    return run(sql, params, false, QStringLiteral("执行更新数据失败，请检查！"));
}

bool TADOClass::ExecCommand(const QString& sql, const QVariantList& params) {
    return run(sql, params, false, QStringLiteral("执行SQL更新操作失败，请检查！"));
}

// The background load is used only for queries, only when m_aside is set and only while the
// window's connection holds no transaction; otherwise the statement runs on the window's own
// connection.
bool TADOClass::run(const QString& sql, const QVariantList& params, bool opensResult, const QString& failureText) {
    DbError why;
    if (opensResult && m_aside && !m_connection.inTransaction()) {
        // The rows on screen stay until the new ones are there.
        const bool ok = openAside(sql, params, &why);
        if (!ok)
            report(why, failureText);
        return ok;
    }
    // Closed first, so after a failure m_query holds no rows rather than the old ones.
    m_query->close();
    // A search is refused unless the statement only reads and returns rows: the result set will not run one
    // that changes the file.
    const bool ok = opensResult ? m_query->open(sql, params, &why) : m_connection.exec(sql, params, &why);
    if (!ok)
        report(why, failureText);
    return ok;
}

// The second connection is opened from the window's connection with m_asideKey, and the query runs
// on it inside BackgroundTask, which shows the reading message. The loaded rows are moved to the
// calling thread before they return. m_query then takes them, and the second connection is
// destroyed when this function returns.
bool TADOClass::openAside(const QString& sql, const QVariantList& params, DbError* why) {
    struct Loaded {
        std::unique_ptr<Database> connection;
        std::unique_ptr<RecordSet> rows;
        DbError why;
    };
    QThread* windowThread = QThread::currentThread();
    const Database& window = m_connection;
    Loaded loaded = BackgroundTask::run({nullptr, QStringLiteral("提示"), QStringLiteral("正在读取数据……")}, [&](WorkControl&) {
        Loaded out;
        out.connection = std::make_unique<Database>();
        if (!SecondConnection::open(*out.connection, window, m_asideKey, &out.why))
            return out;
        out.rows = std::make_unique<RecordSet>(*out.connection);
        if (!out.rows->open(sql, params, &out.why))
            out.rows.reset();
        else
            out.rows->moveToThread(windowThread); // it ends its life on the window's thread
        return out;
    });
    // The old rows are closed only when the new load failed; on success they stay until takeRows
    // replaces them.
    if (!loaded.rows) {
        m_query->close();
        *why = loaded.why;
        return false;
    }
    m_query->takeRows(*loaded.rows);
    return true;
}

void TADOClass::report(const DbError& why, const QString& failureText) {
    // The user sees the fixed text; the engine's own words go to the developer's console only (they never
    // hold values, which travel as parameters).
    qWarning("SQL failed: %s", qPrintable(why.plainText()));
    // A damaged file is no fault of the statement: the clerk is told what can mend it.
    if (why.kind == DbError::Kind::Damaged)
        m_prompt.show({QStringLiteral("系统提示"), DbMessages::damagedFile(m_connection.path()), Prompt::Critical,
                       Prompt::Ok, Prompt::Ok, nullptr});
    else
        m_prompt.show({QStringLiteral("系统提示"), failureText, Prompt::Information, Prompt::Ok, Prompt::Ok, nullptr});
}

// The first word is cut at the first space or "(". For example, "  select(1)" gives "SELECT" and
// passes, while a statement starting with "WITH" is refused. The statement must then also be
// read-only and have at least one column. Each row's column 0 goes to row, and any step result
// other than Row or Done ends with the engine's error.
bool TADOClass::ForEachValue(const QString& sql, const QVariantList& params,
                             const std::function<void(const QVariant&)>& row) {
    const QString failureText = QStringLiteral("执行SQL查询操作失败，请检查！");
    // Decided before anything runs (a server runs a statement as it prepares it): only a plain query.
    if (sql.trimmed().section(QRegularExpression(QStringLiteral("\\s|\\(")), 0, 0).toUpper() != QLatin1String("SELECT")) {
        report(DbError::of(DbError::Kind::NotAQuery), failureText);
        return false;
    }
    DbError why;
    Statement stmt = m_connection.prepare(sql, params, &why);
    if (!stmt || !stmt.isReadOnly() || stmt.columnCount() < 1) {
        // If prepare failed, why already holds its error; a statement that did prepare but is not
        // a plain query is reported as NotAQuery.
        if (stmt)
            why = DbError::of(DbError::Kind::NotAQuery);
        report(why, failureText);
        return false;
    }
    for (;;) {
        const int rc = stmt.step();
        if (rc == Statement::Done)
            return true;
        if (rc != Statement::Row) {
            report(m_connection.engineError(), failureText);
            return false;
        }
        row(stmt.value(0));
    }
}

bool TADOClass::Search(const QString& sql, const QVariantList& params) {
    SetSQL(sql, params);
    return Execute(GetSQL(), QStringLiteral("Search"), GetParams());
}

bool TADOClass::Reload() { return Execute(GetSQL(), QStringLiteral("Search"), GetParams()); }

// The current row's rowId is remembered, and after the reload the rows are scanned for the same
// rowId. If it is gone, or there was no current row (a negative id), the position stays where
// Reload left it.
bool TADOClass::ReloadKeepingRow() {
    const qint64 current = m_query->rowId(m_query->currentRow());
    if (!Reload())
        return false;
    for (int row = 0; current >= 0 && row < m_query->recordCount(); ++row)
        if (m_query->rowId(row) == current) {
            m_query->moveTo(row);
            break;
        }
    return true;
}
