#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

// The one connection to the encrypted database file. Errors come back as values (false + message); this class
// never shows anything. Values always travel as bound parameters beside the SQL text.
class Database {
public:
    enum class OpenFailure { None, Missing, CannotOpen, WrongKeyOrNotDatabase, Damaged, NotOurs, TooNew };

    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file with the key and proves it readable; on failure the connection stays closed and
    // failure() tells why.
    bool open(const QString& path, const QByteArray& key, QString* error);
    // Creates a new, empty encrypted file; refuses when the file exists.
    bool create(const QString& path, const QByteArray& key, QString* error);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }
    OpenFailure failure() const { return m_failure; }

    // Runs one statement that returns no rows. changes receives the number of rows it touched.
    bool exec(const QString& sql, const QVariantList& params, QString* error, qint64* changes = nullptr);
    // Runs a script of several statements without parameters (schema and seed files only).
    bool execScript(const QString& script, QString* error);
    // First column of the first row, or an invalid QVariant when there is none.
    QVariant scalar(const QString& sql, const QVariantList& params, QString* error, bool* ok = nullptr);
    qint64 lastInsertRowId() const;

    bool begin(QString* error);
    bool commit(QString* error);
    bool rollback();
    bool inTransaction() const;

    // Schema facts, for routines that are handed a table or column name and must not paste an unknown one.
    bool hasTable(const QString& table) const;
    QStringList columns(const QString& table) const;
    // The exact spelling of a column of a table (names compare without case), or empty when it has none.
    QString columnName(const QString& table, const QString& column) const;
    QString tableName(const QString& table) const;
    static QString quoteIdentifier(const QString& name);

    // For the data layer's own result sets.
    sqlite3* handle() const { return m_db; }
    bool prepare(const QString& sql, const QVariantList& params, sqlite3_stmt** stmt, QString* error) const;
    QString engineMessage() const;

private:
    sqlite3* m_db = nullptr;
    QString m_path;
    OpenFailure m_failure = OpenFailure::None;
};

// Ends a transaction that its owner did not commit: nothing half-written survives an early return.
class Transaction {
public:
    explicit Transaction(Database& db) : m_db(db) {}
    ~Transaction() {
        if (m_active)
            m_db.rollback();
    }
    bool begin(QString* error) { return m_active = m_db.begin(error); }
    bool commit(QString* error) {
        if (!m_active)
            return false;
        m_active = false;
        return m_db.commit(error);
    }

private:
    Database& m_db;
    bool m_active = false;
};
