/*
 * Keeps one connection, either to an encrypted file through the SQLite engine or, when m_pg is
 * set, to a server, and routes each call to whichever is open; most methods check m_pg first and
 * hand the work to it. open and create set up the file engine, and each of their failures goes
 * through fail(), which reports the reason into the caller's DbErrorOut and closes the connection,
 * so a failed open leaves nothing open. prepare is the one way to a file statement, used by exec,
 * scalar and the schema queries, and engineError turns the engine's last result into a DbError.
 */
#include "Database.h"

#include "ChineseCollation.h"
#include "PgConnection.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>

namespace {

// Run after each successful open and create, but not by openFile: foreign keys are enforced, every
// commit is synced in full, and the rollback journal is a separate -journal file deleted after
// each transaction, which is the file rollBackJournal looks for.
const char kSettings[] = "PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE;";

} // namespace

Database::Database() = default;
// Closing here releases the file handle or server connection even when the owner never called
// close.
Database::~Database() { close(); }

// Reports before closing; the DbError was built by the caller beforehand, so nothing in it depends
// on the handle close drops. Returning false lets an opener write return fail(...).
bool Database::fail(DbErrorOut out, const DbError& error) {
    report(out, error);
    close();
    return false;
}

DbError Database::engineError() const {
    if (m_pg)
        return m_pg->errorOf(nullptr);
    if (!m_db)
        return DbError::of(DbError::Kind::NotOpen);
    // The extended code is kept so that fromEngine can tell a trigger's constraint failure from
    // other constraint failures.
    return DbError::fromEngine(sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)));
}

QString Database::describe(const DbError& error) const {
    return m_describer ? m_describer(error) : error.plainText();
}

bool Database::open(const QString& path, const QByteArray& key, DbErrorOut error, Access access) {
    // Any earlier connection, file or server, is dropped first, so after a failed open nothing is
    // open.
    close();
    m_path = path;
    const QFileInfo info(path);
    // Checked before the engine is asked, so a missing file reports Missing rather than the
    // engine's CannotOpen.
    if (!info.exists())
        return fail(error, DbError::of(DbError::Kind::Missing));
    if (!info.isFile() || !info.isReadable())
        return fail(error, DbError::of(DbError::Kind::NotReadable));

    const QByteArray native = info.absoluteFilePath().toUtf8();
    // Neither flag includes SQLITE_OPEN_CREATE, so a file removed since the check above fails to
    // open instead of being made anew and empty.
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    int rc = sqlite3_open_v2(native.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The engine usually hands back a handle even when opening fails, and its message is then
        // fuller; without one only the result code can be described. Either way the kind is forced
        // to CannotOpen.
        DbError e = m_db ? engineError() : DbError::fromEngine(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        e.kind = DbError::Kind::CannotOpen;
        return fail(error, e);
    }
    rc = sqlite3_key(m_db, key.constData(), int(key.size()));
    if (rc != SQLITE_OK) {
        DbError e = engineError();
        e.kind = DbError::Kind::CannotOpen;
        return fail(error, e);
    }

    // The key is only tried by the first read: a wrong key, a foreign file and a damaged one all surface here.
    rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        DbError e = engineError();
        // Example: a wrong key reads as SQLITE_NOTADB and stays WrongKeyOrNotDatabase; a
        // permission or I/O failure becomes NotReadable.
        if (e.kind != DbError::Kind::WrongKeyOrNotDatabase && e.kind != DbError::Kind::Damaged)
            e.kind = DbError::Kind::NotReadable;
        return fail(error, e);
    }

    // A statement waits up to two seconds for another connection's lock before giving up with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 2000);
    ChineseCollation::install(m_db);
    sqlite3_exec(m_db, kSettings, nullptr, nullptr, nullptr);

    // An integrity check on every open would cost seconds on a large file; reading the schema version touches
    // the tables the program needs first and catches the common damage.
    bool ok = false;
    DbError why;
    // scalar leaves ok false on any failure and puts the reason in why; an empty SchemaVersion
    // table still counts as success.
    scalar(QStringLiteral("SELECT Version FROM SchemaVersion"), {}, &why, &ok);
    if (!ok) {
        // Page one decrypted, so the key is right: a page that does not is damage, a missing table is a
        // database of some other program.
        const int code = why.engineCode & 0xff;
        // The mask turns extended codes into primary ones, so any SQLITE_CORRUPT variant counts as
        // damage, while a missing table arrives as SQLITE_ERROR and becomes NotOurs.
        why.kind = code == SQLITE_CORRUPT || code == SQLITE_NOTADB ? DbError::Kind::Damaged : DbError::Kind::NotOurs;
        return fail(error, why);
    }
    return true;
}

bool Database::create(const QString& path, const QByteArray& key, DbErrorOut error) {
    close();
    if (QFileInfo::exists(path))
        return fail(error, DbError::of(DbError::Kind::AlreadyExists));
    m_path = path;
    {
        // Made empty first so that it is the owner's alone from the start; the engine takes an empty file
        // for a new database, and gives its journal the same permissions.
        QFile file(path);
        // NewOnly refuses if the file appeared after the check above; the file is closed when the
        // block ends, before the engine opens it.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return fail(error, DbError::of(DbError::Kind::CannotOpen));
    }
    const QByteArray native = QFileInfo(path).absoluteFilePath().toUtf8();
    // No schema-version check follows, since a new file has no tables and would fail it.
    int rc = sqlite3_open_v2(native.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_key(m_db, key.constData(), int(key.size()));
    if (rc != SQLITE_OK)
        return fail(error, m_db ? engineError() : DbError::fromEngine(rc, QString::fromUtf8(sqlite3_errstr(rc))));
    ChineseCollation::install(m_db);
    sqlite3_exec(m_db, kSettings, nullptr, nullptr, nullptr);
    return true;
}

// Reports in words for the user rather than a DbErrorOut.
bool Database::openFile(const QString& path, const QByteArray& key, FileAccess access, int busyWaitMs,
                        QString* error) {
    close();
    m_path = path;
    int flags = SQLITE_OPEN_READWRITE;
    if (access == FileAccess::ReadOnly)
        flags = SQLITE_OPEN_READONLY;
    else if (access == FileAccess::Create)
        flags |= SQLITE_OPEN_CREATE;
    else if (access == FileAccess::Memory)
        flags |= SQLITE_OPEN_MEMORY;
    // In Memory mode the engine opens an unnamed in-memory database and the path is only stored in
    // m_path; other modes pass the absolute path in the file system's encoding.
    const QByteArray native =
        access == FileAccess::Memory ? QByteArray(":memory:") : QFile::encodeName(QFileInfo(path).absoluteFilePath());
    int rc = sqlite3_open_v2(native.constData(), &m_db, flags, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_key(m_db, key.constData(), int(key.size()));
    if (rc != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("文件无法打开（%1）").arg(m_db ? engineWords() : wordsFor(rc));
        close();
        return false;
    }
    // The wait is the caller's choice here; open always uses two seconds.
    sqlite3_busy_timeout(m_db, busyWaitMs);
    return true;
}

// SQLITE_MISUSE stands for no connection, so callers compare the result with SQLITE_OK as for any
// engine failure. Only the file engine is reached, never m_pg.
int Database::run(const char* sql) { return m_db ? sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) : SQLITE_MISUSE; }

QString Database::engineMessage() const { return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString(); }

QString Database::engineWords() const {
    if (!m_db)
        return QString();
    qWarning("database engine: %s", sqlite3_errmsg(m_db));
    // The extended code goes in whole; wordsFor masks it, and its default case shows the full
    // code.
    return wordsFor(sqlite3_extended_errcode(m_db));
}

QString Database::wordsFor(int rc) {
    // Example: SQLITE_IOERR_WRITE is 778, and 778 & 0xff is 10, SQLITE_IOERR, so every I/O variant
    // gets the same words.
    switch (rc & 0xff) {
    case SQLITE_FULL: return QStringLiteral("磁盘空间不足");
    case SQLITE_CORRUPT: return QStringLiteral("数据库文件已损坏");
    case SQLITE_NOTADB: return QStringLiteral("数据库密钥不正确，或文件不是本系统的数据库");
    case SQLITE_CANTOPEN: return QStringLiteral("文件或它所在的文件夹无法打开");
    case SQLITE_READONLY:
    case SQLITE_PERM: return QStringLiteral("文件是只读的");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("数据库正被其他程序占用");
    case SQLITE_IOERR: return QStringLiteral("读写文件时出错");
    case SQLITE_NOMEM: return QStringLiteral("内存不足");
    default: return QStringLiteral("数据库操作失败，错误代码 %1").arg(rc);
    }
}

void Database::close() {
    m_pg.reset();
    if (m_db) {
        // sqlite3_close_v2 lets the handle linger until statements still prepared on it are
        // finalized, so closing with a Statement alive does not fail; m_db is cleared either way.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

// sqlite3_db_readonly gives 1 for read-only, 0 for writable and -1 when there is no main database,
// so only 1 counts; a server connection never reports read-only.
bool Database::isReadOnly() const { return !m_pg && m_db && sqlite3_db_readonly(m_db, "main") == 1; }

Statement Database::prepare(const QString& sql, const QVariantList& params, DbError* error) const {
    auto refuse = [error](const DbError& e) {
        if (error)
            *error = e;
        return Statement();
    };
    // The server path skips the single-statement and tail checks below.
    if (m_pg)
        return serverPrepare(sql, params, error);
    if (!m_db)
        return refuse(DbError::of(DbError::Kind::NotOpen));
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &raw, &tail);
    Statement stmt(raw);
    if (rc != SQLITE_OK)
        return refuse(engineError());
    // The engine returns OK with no statement for text that holds nothing to run, such as blanks
    // or a lone comment.
    if (!stmt)
        return refuse(DbError::of(DbError::Kind::EmptyStatement));
    // One statement per call: a second statement after a semicolon would run unseen.
    const QByteArray rest = tail ? QByteArray(tail).trimmed() : QByteArray();
    // Example: SELECT 1; leaves an empty tail and SELECT 1;; leaves ;, both accepted; SELECT 1;
    // DELETE FROM T leaves the DELETE and is refused.
    if (!rest.isEmpty() && rest != ";")
        return refuse(DbError::of(DbError::Kind::SeveralStatements));
    DbError bindError;
    if (!stmt.bind(params, &bindError))
        return refuse(bindError);
    return stmt;
}

bool Database::exec(const QString& sql, const QVariantList& params, DbErrorOut error, qint64* changes) {
    DbError why;
    if (m_pg) {
        if (m_pg->exec(sql, params, &why, changes))
            return true;
        report(error, why);
        return false;
    }
    Statement stmt = prepare(sql, params, &why);
    if (!stmt) {
        report(error, why);
        return false;
    }
    int rc;
    // Stepping to the end also completes statements that return rows, whose rows are dropped.
    while ((rc = stmt.step()) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        report(error, engineError());
        return false;
    }
    // sqlite3_changes counts the rows of the last INSERT, UPDATE or DELETE on this connection;
    // after any other statement it still holds the earlier count.
    if (changes)
        *changes = sqlite3_changes(m_db);
    return true;
}

bool Database::execScript(const QString& script, DbErrorOut error) {
    if (m_pg) {
        DbError why;
        if (m_pg->runScript(script, &why))
            return true;
        report(error, why);
        return false;
    }
    if (!m_db) {
        report(error, DbError::of(DbError::Kind::NotOpen));
        return false;
    }
    // The engine's words are still to be had from the connection, so its copy of them is not asked for.
    if (sqlite3_exec(m_db, script.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        report(error, engineError());
        return false;
    }
    return true;
}

QVariant Database::scalar(const QString& sql, const QVariantList& params, DbErrorOut error, bool* ok) {
    // Cleared first so that every early return leaves it false.
    if (ok)
        *ok = false;
    DbError why;
    Statement stmt = prepare(sql, params, &why);
    if (!stmt) {
        report(error, why);
        return {};
    }
    const int rc = stmt.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        report(error, engineError());
        return {};
    }
    if (ok)
        *ok = true;
    // Only the first row is read. Example: an empty table steps straight to SQLITE_DONE, so ok is
    // true and the result is an invalid QVariant.
    return rc == SQLITE_ROW ? stmt.value(0) : QVariant();
}

qint64 Database::lastInsertRowId() const {
    if (m_pg)
        return m_pg->lastInsertRowId();
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

bool Database::begin(DbErrorOut error) {
    if (m_pg)
        return serverStep(&PgConnection::begin, error);
    // IMMEDIATE takes the write lock at once, so a transaction that writes later cannot fail with
    // SQLITE_BUSY halfway; waiting for the lock is bounded by the busy timeout.
    return exec(QStringLiteral("BEGIN IMMEDIATE"), {}, error);
}
bool Database::commit(DbErrorOut error) {
    if (m_pg)
        return serverStep(&PgConnection::commit, error);
    return exec(QStringLiteral("COMMIT"), {}, error);
}
bool Database::rollback() {
    if (m_pg)
        return m_pg->rollback();
    // ROLLBACK with no transaction open is an engine error, so this case counts as success;
    // Transaction's destructor may call it after a commit or begin already ended the transaction.
    if (!inTransaction())
        return true;
    return exec(QStringLiteral("ROLLBACK"), {}, nullptr);
}
// Autocommit off means a transaction is open.
bool Database::inTransaction() const { return m_pg ? m_pg->inTransaction() : m_db && !sqlite3_get_autocommit(m_db); }

QString Database::quoteIdentifier(const QString& name) {
    QString q = name;
    // Example: a"b becomes "a""b", so no character of the name can end the quoted identifier
    // early.
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString Database::tableName(const QString& table) const {
    if (m_pg)
        return m_pg->tableName(table);
    if (!m_db || table.isEmpty())
        return {};
    // NOCASE matches the engine's own case-insensitive table names, and the row returned carries
    // the catalogue's spelling: orders finds Orders.
    Statement stmt = prepare(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE"),
        {table}, nullptr);
    return stmt && stmt.step() == SQLITE_ROW ? stmt.value(0).toString() : QString();
}

bool Database::hasTable(const QString& table) const { return !tableName(table).isEmpty(); }

QStringList Database::columns(const QString& table) const {
    if (m_pg)
        return m_pg->columns(table);
    QStringList result;
    const QString exact = tableName(table);
    if (exact.isEmpty())
        return result;
    // The name was just checked against the catalogue, so quoting it here is safe.
    Statement stmt = prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(exact)), {}, nullptr);
    while (stmt && stmt.step() == SQLITE_ROW)
        result << stmt.value(1).toString();
    return result;
}

QString Database::columnName(const QString& table, const QString& column) const {
    // The first case-insensitive match wins.
    for (const QString& c : columns(table))
        if (c.compare(column, Qt::CaseInsensitive) == 0)
            return c;
    return {};
}

bool Database::rollBackJournal(const QString& path, const QByteArray& key) {
    const QString journal = path + QStringLiteral("-journal");
    if (!QFileInfo::exists(journal))
        return true;
    // The engine rolls a hot journal back as soon as a connection that may write reads the file; with the
    // write lock held no other connection can be writing, so a journal still there holds nothing.
    Database db;
    QString why;
    // Opening reads the file on a connection that may write, which is when the engine rolls a hot
    // journal back. If open fails or the journal is gone already, the answer is only whether it is
    // still there.
    if (!db.open(path, key, &why) || !QFileInfo::exists(journal))
        return !QFileInfo::exists(journal);
    // Declared after db, so it is destroyed first and its rollback runs while the connection is
    // still open; it is held only for the write lock and never committed.
    Transaction writing(db);
    if (!writing.begin(&why))
        return false;
    QFile file(journal);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray header = file.read(28);
        file.close();
        // An empty journal reads zero bytes, and zero zeros out of zero counts as all zeros, so it
        // is removed too; any non-zero byte keeps the journal.
        if (header.count('\0') == header.size())
            QFile::remove(journal);
    }
    // False when the journal could not be read or removed.
    return !QFileInfo::exists(journal);
}
