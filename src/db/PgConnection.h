#pragma once

#include "DbError.h"
#include "ServerSettings.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

// The server engine beneath Database: one libpq connection, the schema's names and column kinds read from the
// catalogue once, and the few differences of dialect (see PgDialect). Values travel as parameters, never pasted
// into the text. A connection the server dropped is made again by the next command, unless a transaction was
// open on it: that transaction is lost, and every command fails until its owner rolls it back.
class PgConnection {
public:
    // What a column of a result set is: its table and column as the schema spells them and the kind of the
    // column as the file engine would declare it.
    struct Column {
        QString table;
        QString name;
        QString declType;
        bool autoNumber = false;
    };

    PgConnection() = default;
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    bool open(const ServerSettings& settings, DbError* error);
    void close();
    bool isOpen() const { return m_conn != nullptr; }
    const ServerSettings& settings() const { return m_settings; }
    // The host that answered (of several, the one that takes writes).
    QString serverName() const;

    // Runs one statement; the result stays the caller's (PQclear). Null on failure, with the reason in error.
    PGresult* run(const QString& sql, const QVariantList& params, DbError* error);
    // A whole script without parameters (schema and seed).
    bool runScript(const QString& script, DbError* error);
    bool exec(const QString& sql, const QVariantList& params, DbError* error, qint64* changes);
    // Writes rows into table's columns (names as the schema spells them) with the server's COPY: next fills
    // the values of one row and returns false when there are no more. Values take the same text a parameter
    // would. Much faster than one INSERT per row; all rows or none.
    bool copyIn(const QString& table, const QStringList& columns, const std::function<bool(QVariantList&)>& next,
                DbError* error);
    qint64 lastInsertRowId() const { return m_lastInsertRowId; }

    bool begin(DbError* error);
    bool commit(DbError* error);
    bool rollback();
    bool inTransaction() const { return m_inTransaction; }

    // Reads the catalogue again (after the schema was made).
    void loadCatalog();
    const QHash<QString, QString>& names() const { return m_names; }
    QString tableName(const QString& table) const;
    QStringList columns(const QString& table) const;
    const Column* column(unsigned tableOid, int attnum) const;
    // The base type behind a domain, or the type itself.
    unsigned baseType(unsigned type) const { return m_baseTypes.value(type, type); }

    // Names of tables others changed since the last call, as told by the server. A connection the server
    // dropped is made again here a step at a time (never holding the caller more than a moment); once it is,
    // every table is named, since what changed meanwhile was not heard.
    QStringList takeNotifications();

    // Long work (a backup, a restore, tidying the tables) may take minutes: without the limits the window's
    // statements have on the server and on waiting for its answer.
    void setLongWork(bool on);
    // How long a statement waits without a byte from the server before the connection is given up.
    static constexpr int kAnswerMs = 12000;

    PGconn* handle() const { return m_conn; }
    static QVariant valueOf(const PGresult* result, int row, int col, unsigned type);
    DbError errorOf(const PGresult* result) const;

private:
    struct Parameters;
    void parameters(Parameters* p) const;
    DbError refusalOf(PGconn* conn) const;
    bool connect(DbError* error);
    bool startSession(DbError* error);
    bool ensureConnected(DbError* error);
    // Sends nothing itself: waits for the answer to what was sent, within kAnswerMs of silence.
    PGresult* answer(bool sent, DbError* silence);
    PGresult* command(const char* sql, DbError* silence);
    bool renewQuietly();
    void dropRenewal();

    PGconn* m_conn = nullptr;
    PGconn* m_renewing = nullptr; // a connection being made again without blocking
    ServerSettings m_settings;
    bool m_longWork = false;
    int m_sessions = 0;      // connections made so far
    int m_sessionsHeard = 0; // of them, the one takeNotifications last listened on
    bool m_inTransaction = false;
    bool m_lostInTransaction = false;
    qint64 m_lastInsertRowId = 0;
    QHash<QString, QString> m_names;            // lower-cased -> schema's spelling
    QHash<QString, QStringList> m_tableColumns; // table (schema's spelling) -> columns in order
    QHash<quint64, Column> m_columns;           // table oid << 16 | attnum
    QHash<unsigned, unsigned> m_baseTypes;
    QStringList m_pending;
};

// One executed statement's rows, walked a row at a time by Statement.
struct PgRows {
    PGresult* result = nullptr;
    const PgConnection* connection = nullptr;
    int row = -1;
    std::vector<int> columns; // visible columns: the stored row number column of every table stays hidden
    std::vector<unsigned> types;
    QString firstWord;
    ~PgRows();
};

int PQntuplesOf(const PgRows* rows);
