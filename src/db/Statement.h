#pragma once

#include "DbError.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

struct PgRows;

struct sqlite3_stmt;

// One prepared statement, finalized when its owner lets go of it, so that no early return can leak one.
// Moves, never copies: the engine's handle has exactly one owner.
class Statement {
public:
    Statement();
    explicit Statement(sqlite3_stmt* stmt);
    // The rows a statement on the server engine returned, already run.
    explicit Statement(std::unique_ptr<PgRows> rows);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return m_stmt != nullptr || m_pg != nullptr; }
    sqlite3_stmt* handle() const { return m_stmt; }
    const PgRows* serverRows() const { return m_pg.get(); }

    // Binds the values in order to the statement's "?" marks; their number must match.
    bool bind(const QVariantList& params, DbError* error);
    // The engine's result: SQLITE_ROW, SQLITE_DONE or a failure code.
    int step();
    // step()'s answers for a row and for the end, so that callers need not include the engine's header.
    static constexpr int Row = 100, Done = 101;
    // Makes the statement ready to be bound and stepped again (bulk inserts prepare once).
    void reset();

    // Bulk work on the file engine binds column by column, without a QVariant per value. The index counts
    // the "?" marks from 1. bindUtf8 lends its bytes: they must stay as they are until the statement has
    // been stepped and is bound again or let go. False on the server engine, whose statements have run.
    bool bindNull(int index);
    bool bindInteger(int index, qint64 value);
    bool bindDouble(int index, double value);
    bool bindUtf8(int index, const char* bytes, qsizetype size);

    int columnCount() const;
    // True for a statement that cannot change the database file.
    bool isReadOnly() const;
    // A value of the current row as the program holds it: qint64, double, QString, QByteArray or null.
    QVariant value(int col) const;
    qint64 integer(int col) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
    std::unique_ptr<PgRows> m_pg;
};
