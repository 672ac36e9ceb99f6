#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

// Whole-file work on database files that the connection of the running program does not do: copies through
// the engine's online backup, checks of a file before it is trusted, a compacted copy, and the rescue of the
// readable rows of a damaged file. Each routine opens its own connections by path with the key, so it never
// sees what another connection has not committed, and never shows anything.
namespace OnlineBackup {

// Called between steps with the pages copied so far and the pages in all; false stops the copy.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Copies the database at source into a new file target (absent, or empty) with the same key, a few hundred
// pages at a time. Writers of other connections commit between the steps; the copy then starts over, so it
// is one committed state of the source. On failure target is removed.
bool copy(const QString& source, const QByteArray& key, const QString& target, const Progress& progress,
          QString* error);

// What a file proved to be when opened with the key and checked.
struct Inspection {
    bool opened = false;     // the key opens it: page one decrypts and the schema reads
    bool intact = false;     // PRAGMA integrity_check said "ok"
    QStringList problems;    // the first lines integrity_check reported otherwise
    QStringList tables;      // user tables, in the order of the schema
    int schemaVersion = -1;  // SchemaVersion.Version, -1 when it cannot be read
    QList<QPair<QString, qint64>> rowCounts; // per table, when asked for
    QHash<QString, QStringList> columns;     // per table (its name in lower case), the columns it has
};
// Opens path read-only with key and runs the engine's full check; rows are counted when countRows is set and
// the file is intact. False only when the file could not be examined at all (*error tells why); a damaged
// file is a successful inspection with intact == false.
bool inspect(const QString& path, const QByteArray& key, bool countRows, Inspection* result, QString* error);

// The columns of every table a schema script creates (the table's name in lower case as the key), found by
// running the script on an empty database in memory. Empty when the script does not run.
QHash<QString, QStringList> schemaColumns(const QString& schemaScript);

// Writes a compacted copy of source into the new file target (absent, or empty) with the same key (every table, index and row
// rewritten afresh). On failure target is removed.
bool exportCompacted(const QString& source, const QByteArray& key, const QString& target, QString* error);

// With check set, inspects source as inspect() with row counts does and writes the compacted copy only when
// the source is intact, in the same transaction and from the same cache, so the copy holds the rows counted.
// True when target was written (*exported) or the source proved damaged (result->intact false, no target);
// false with *error when the file could not be examined or the copy not written. On failure target is
// removed.
bool inspectAndExport(const QString& source, const QByteArray& key, const QString& target, bool check,
                      Inspection* result, bool* exported, QString* error);

// The rows that could be read out of a damaged file.
struct Salvage {
    QList<QPair<QString, qint64>> copied; // per table of the new file, rows copied
    QStringList damaged;                  // tables where reading met damage (rows past it may be lost)
    // Per table, the rows the damaged file held: counted by the engine, or by reading every page when nothing
    // was unreadable; -1 when they cannot be counted (then at least as many as were read).
    QHash<QString, qint64> before;
    qint64 unreadablePages = 0; // pages of the file that could not be read at all
    qint64 after(const QString& table) const;
    // Some table came back with fewer rows than it held, or may have (its rows could not be counted).
    bool mayHaveLost() const;
};
// Creates target (new file, same key) from schemaScript, empties its tables, and copies into it every row of
// source that can still be read, table by table, stepping over damaged parts. On failure target is removed.
bool salvage(const QString& source, const QByteArray& key, const QString& target, const QString& schemaScript,
             Salvage* result, QString* error);

} // namespace OnlineBackup
