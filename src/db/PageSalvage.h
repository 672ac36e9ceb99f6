#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

// Reads the rows of a damaged database file page by page, beside the engine: each page is decrypted and its
// check code verified here, table leaf pages are parsed, and every page is given to the table whose tree
// reaches it or, when no tree reaches it any more, to the one table its rows can belong to. This is what is
// left when the engine cannot walk a table because a page above its rows is damaged. Everything is bounded by
// the file: no byte of it can make a read run past a page, follow a chain for ever or allocate without limit.
namespace PageSalvage {

enum class Affinity { Integer, Text, Blob, Real, Numeric };

struct Column {
    QString name;
    Affinity affinity = Affinity::Blob;
    bool rowidAlias = false; // INTEGER PRIMARY KEY: the record holds NULL, the value is the rowid
    bool notNull = false;
};

struct Table {
    QString name;
    quint32 root = 0;
    QList<Column> columns;
};

// One row as the file holds it: its rowid and its record (header and values).
struct Row {
    qint64 rowid = 0;
    QByteArray record;
};

struct Scan {
    QHash<QString, QList<Row>> rows; // per table, in page order; one rowid may come from several pages
    qint64 pages = 0;                // pages in the file
    qint64 unreadable = 0;           // pages whose check code failed (damaged, not blank)
    qint64 blank = 0;                // pages of zero bytes beyond the end of any tree
    qint64 orphans = 0;              // leaf pages no tree reaches, given to a table by the shape of their rows
    qint64 unassigned = 0;           // leaf pages no tree reaches that fit no table or more than one
    qint64 brokenCells = 0;          // cells whose record could not be read whole
    bool freelistRead = false;       // the list of free pages was read whole (orphans are taken only then)
    // Nothing was unreadable: every row the file held was seen.
    bool complete() const { return unreadable == 0 && unassigned == 0 && brokenCells == 0 && freelistRead; }
};

// Every table of an open connection (the engine's own too), as its schema describes them (the schema itself
// must read).
bool tablesOf(sqlite3* db, QList<Table>* tables, QString* error);

// Reads the file at path with the key the program opens it with. tables are those of tablesOf (the schema
// table is added here). False only when the file cannot be read as an encrypted database at all.
bool scan(const QString& path, const QByteArray& key, const QList<Table>& tables, Scan* result, QString* error);

// The b-tree page type (the engine's type byte: 2, 5, 10, 13) of every intact b-tree page, by page number:
// where a look at a file's layout starts.
bool pageTypes(const QString& path, const QByteArray& key, QHash<quint32, int>* types, QString* error);

// Inserts into dst's table the rows not already there (by rowid), with their rowids, mapping the source
// table's columns by name onto columns. Rows whose record cannot be decoded or that the target refuses are
// skipped. Returns the rows inserted, -1 with *error when the target cannot be written.
qint64 insertMissing(sqlite3* dst, const Table& source, const QStringList& columns, const QList<Row>& rows,
                     QString* error);

// The value types of a record (engine serial types); false for a record that does not parse.
bool recordTypes(const QByteArray& record, QList<qint64>* types);

Affinity affinityOf(const QString& declaredType);

} // namespace PageSalvage
