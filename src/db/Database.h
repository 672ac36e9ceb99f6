#pragma once

#include "DbError.h"
#include "ServerSettings.h"
#include "Statement.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

struct sqlite3;
class PgConnection;

// The one connection to the encrypted database file. Every call that can fail returns false and leaves its
// reason in a DbErrorOut; this class never shows anything, and the words a user reads come from the describer
// the owner installs. Values always travel as bound parameters beside the SQL text.
class Database {
public:
    // Read-only is for those who must only look; the program's own connection always asks to write.
    enum class Access { ReadWrite, ReadOnly };

    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file with the key and proves it readable; on failure the connection stays closed.
    // A file the system lets us read but not write opens all the same: see isReadOnly().
    bool open(const QString& path, const QByteArray& key, DbErrorOut error, Access access = Access::ReadWrite);
    // Creates a new, empty encrypted file; refuses when the file exists.
    bool create(const QString& path, const QByteArray& key, DbErrorOut error);
    // Whole-file work (copies, checks, the rescue of a damaged file) opens a file as it is: with the key and
    // nothing else, without proof that it is a database of this program and without the settings of the
    // program's own connection. Create also makes a missing file; Memory ignores the path.
    enum class FileAccess { ReadOnly, ReadWrite, Create, Memory };
    bool openFile(const QString& path, const QByteArray& key, FileAccess access, int busyWaitMs, QString* error);
    // Runs SQL without parameters as the engine takes it, for that work; the engine's result code.
    int run(const char* sql);
    // The engine's words for its last failure on this connection.
    QString engineMessage() const;
    // The last result in words for the user; the engine's own English goes to the console only.
    QString engineWords() const;
    // An engine result code (primary or extended) in words for the user.
    static QString wordsFor(int rc);
    void close();
    bool isOpen() const { return m_db != nullptr || m_pg != nullptr; }
    // True when the engine holds the file read-only, whether asked to or because the file could not be
    // opened for writing.
    bool isReadOnly() const;
    QString path() const { return m_path; }

    // Runs one statement that returns no rows. changes receives the number of rows it touched.
    bool exec(const QString& sql, const QVariantList& params, DbErrorOut error, qint64* changes = nullptr);
    // Runs a script of several statements without parameters (schema and seed files only).
    bool execScript(const QString& script, DbErrorOut error);
    // First column of the first row, or an invalid QVariant when there is none; ok tells that apart from a
    // failure.
    QVariant scalar(const QString& sql, const QVariantList& params, DbErrorOut error, bool* ok = nullptr);
    qint64 lastInsertRowId() const;

    bool begin(DbErrorOut error);
    bool commit(DbErrorOut error);
    bool rollback();
    bool inTransaction() const;

    // Schema facts, for routines that are handed a table or column name and must not paste an unknown one.
    bool hasTable(const QString& table) const;
    QStringList columns(const QString& table) const;
    // The exact spelling of a column of a table (names compare without case), or empty when it has none.
    QString columnName(const QString& table, const QString& column) const;
    QString tableName(const QString& table) const;
    static QString quoteIdentifier(const QString& name);
    // A journal beside the file database at path after a crash: one the engine takes for hot (a save killed
    // after it began to write) is rolled back into the file; one it does not (killed before the journal's
    // header was written: empty, or a header of zeros) holds nothing and goes. True when no journal is left.
    // Call it before the file is copied, renamed over or replaced, or the old journal would be applied to
    // whatever file bears the name next.
    static bool rollBackJournal(const QString& path, const QByteArray& key);

    // The words users read for a reason; without a describer they get DbError::plainText().
    void setDescriber(DbDescriber describer) { m_describer = describer; }
    DbDescriber describer() const { return m_describer; }
    QString describe(const DbError& error) const;
    void report(DbErrorOut out, const DbError& error) const { out.put(error, m_describer); }

    // The server engine, chosen instead of a file at open. Connects and proves the schema is there; on
    // failure the connection stays closed. connectServer only connects, for making the schema (init).
    bool openServer(const ServerSettings& settings, DbErrorOut error);
    bool connectServer(const ServerSettings& settings, DbErrorOut error);
    bool isServer() const { return m_pg != nullptr; }
    // The server that answered, as host[:port]/database; empty on the file engine.
    QString serverName() const;
    // Holds a named lock until the running transaction ends, so that seats taking the next number of one
    // account set take turns. On the file engine the write transaction already holds the whole file.
    bool lockKey(const QString& scope, qint64 key, DbErrorOut error);
    // Tables other seats changed since the last call, as the server told; always empty on the file engine.
    QStringList takeChanges();
    // Long work on a server (backup, restore, tidying) runs without the time limits of the window's
    // statements; nothing changes on the file engine. See LongWork.
    void setLongWork(bool on);

    // For the data layer's own result sets.
    sqlite3* handle() const { return m_db; }
    PgConnection* server() const { return m_pg.get(); }
    // Prepares exactly one statement and binds params to it; an empty Statement on failure.
    Statement prepare(const QString& sql, const QVariantList& params, DbError* error) const;
    // The reason for the engine's last failure on this connection.
    DbError engineError() const;

private:
    bool fail(DbErrorOut out, const DbError& error);
    Statement serverPrepare(const QString& sql, const QVariantList& params, DbError* error) const;
    bool serverStep(bool (PgConnection::*step)(DbError*), DbErrorOut error);

    sqlite3* m_db = nullptr;
    std::unique_ptr<PgConnection> m_pg;
    QString m_path;
    DbDescriber m_describer = nullptr;
};

// Ends a transaction that its owner did not commit: nothing half-written survives an early return.
class Transaction {
public:
    explicit Transaction(Database& db) : m_db(db) {}
    ~Transaction() {
        if (m_active)
            m_db.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool begin(DbErrorOut error) { return m_active = m_db.begin(error); }
    bool commit(DbErrorOut error) {
        if (!m_active)
            return false;
        m_active = false;
        return m_db.commit(error);
    }

private:
    Database& m_db;
    bool m_active = false;
};

// Lifts the window's time limits on a server connection for as long as it lives.
class LongWork {
public:
    explicit LongWork(Database& db) : m_db(db) { m_db.setLongWork(true); }
    ~LongWork() { m_db.setLongWork(false); }
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

private:
    Database& m_db;
};
