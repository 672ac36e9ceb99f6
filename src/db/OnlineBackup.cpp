#include "OnlineBackup.h"

#include "Database.h"
#include "PageSalvage.h"
#include "Statement.h"

#include <sqlcipher/sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <limits>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace OnlineBackup {

namespace {

// Pages per backup step. With the copy unjournaled and unsynced a step's commit costs nothing, and the pages of
// a small step are recycled in the copy's cache: measured, 4096 pages a step or all at once take 15 % more
// processor time than 512.
constexpr int kPagesPerStep = 512;
// How long a copy waits for a writer of another connection to finish before it gives up.
constexpr int kBusyWaitMs = 10000;
// A check reads every page once and the index pages many times over; a cache the size of the file decrypts
// each page once. Beyond this the file is checked with what fits.
constexpr qint64 kMaxCacheKiB = 256 * 1024;

// A statement on a connection the routines below hold by its handle; an empty Statement when the engine
// refuses the text.
Statement prepared(sqlite3* db, const QString& sql) {
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, text.constData(), int(text.size()), &raw, nullptr);
    return Statement(raw);
}

QString columnText(sqlite3_stmt* stmt, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    return text ? QString::fromUtf8(text) : QString();
}

QString quoted(const QString& name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

// What the engine said on a connection held by its handle, in words for the user; its own words go to the console.
QString engineError(sqlite3* db) {
    qWarning("database engine: %s", sqlite3_errmsg(db));
    return Database::wordsFor(sqlite3_extended_errcode(db));
}

// The key decrypts page one and the schema reads: anything else is a wrong key, a foreign or a damaged file.
bool provesReadable(Database& c, QString* error) {
    const int rc = c.run("SELECT count(*) FROM sqlite_master");
    if (rc == SQLITE_OK)
        return true;
    if (error) {
        if (rc == SQLITE_NOTADB)
            *error = QStringLiteral("数据库密钥不正确，或文件不是本系统的数据库");
        else if (rc == SQLITE_CORRUPT)
            *error = QStringLiteral("数据库文件已损坏");
        else
            *error = QStringLiteral("文件无法读取（%1）").arg(c.engineWords());
    }
    return false;
}

QStringList userTables(sqlite3* db, bool* ok) {
    QStringList tables;
    Statement s = prepared(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' "
                                   "ORDER BY rowid"));
    *ok = bool(s);
    if (!bool(s))
        return tables;
    int rc;
    while ((rc = sqlite3_step(s.handle())) == SQLITE_ROW)
        tables << columnText(s.handle(), 0);
    *ok = rc == SQLITE_DONE;
    return tables;
}

// The target of a copy is a file nobody has written yet: absent, or empty (made beforehand by its owner, who
// chose how it may be read).
bool isNewTarget(const QString& target, QString* error) {
    const QFileInfo info(target);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isFile() && !info.isSymLink() && info.size() == 0)
        return true;
    if (error)
        *error = QStringLiteral("目标文件已存在");
    return false;
}

QStringList columnsOf(sqlite3* db, const QString& table) {
    QStringList cols;
    Statement info = prepared(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    if (!bool(info))
        return cols;
    while (sqlite3_step(info.handle()) == SQLITE_ROW)
        cols << columnText(info.handle(), 1);
    return cols;
}

void removeWithJournal(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

// Room in the connection's page cache for the whole file, up to kMaxCacheKiB.
void cacheWholeFile(Database& c, const QString& path) {
    const qint64 kib =
        std::min(QFileInfo(path).size() / 1024 + QFileInfo(path).size() / 4096 + 2048, kMaxCacheKiB);
    c.run(QByteArray("PRAGMA cache_size=-" + QByteArray::number(kib)).constData());
}

// Forces a file written with synchronous=OFF to the disk, once, before it takes its name.
bool syncToDisk(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// The copy is a new file that nobody reads before it is finished and checked: no journal to keep, no write
// forced to the disk until syncToDisk.
void writeUnjournaled(Database& c, const char* schema) {
    c.run(QByteArray(QByteArray("PRAGMA ") + schema + ".journal_mode=OFF").constData());
    c.run(QByteArray(QByteArray("PRAGMA ") + schema + ".synchronous=OFF").constData());
}

} // namespace

bool copy(const QString& source, const QByteArray& key, const QString& target, const Progress& progress,
          QString* error) {
    if (!isNewTarget(target, error))
        return false;
    Database src;
    if (!src.openFile(source, key, Database::FileAccess::ReadOnly, kBusyWaitMs, error) || !provesReadable(src, error))
        return false;
    // No read transaction spans the steps: each step reads under its own short lock, so a clerk's save can
    // commit between two steps. The engine starts the copy over when another connection has changed the
    // source meanwhile, so what is copied is still one committed state.
    bool ok = false;
    {
        Database dst;
        if (!dst.openFile(target, key, Database::FileAccess::Create, kBusyWaitMs, error)) {
            removeWithJournal(target);
            return false;
        }
        writeUnjournaled(dst, "main");
        sqlite3_backup* backup = sqlite3_backup_init(dst.handle(), "main", src.handle(), "main");
        if (!backup) {
            if (error)
                *error = QStringLiteral("无法开始复制（%1）").arg(dst.engineWords());
        } else {
            QElapsedTimer waited;
            int rc;
            bool stopped = false;
            for (;;) {
                rc = sqlite3_backup_step(backup, kPagesPerStep);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                    if (!waited.isValid())
                        waited.start();
                    if (waited.elapsed() > kBusyWaitMs)
                        break;
                    sqlite3_sleep(20);
                    continue;
                }
                waited.invalidate();
                if (rc != SQLITE_OK)
                    break;
                const qint64 total = sqlite3_backup_pagecount(backup);
                if (progress && !progress(total - sqlite3_backup_remaining(backup), total)) {
                    stopped = true;
                    break;
                }
            }
            const qint64 total = sqlite3_backup_pagecount(backup);
            sqlite3_backup_finish(backup);
            if (rc == SQLITE_DONE) {
                ok = true;
                if (progress)
                    progress(total, total);
            } else if (error) {
                if (stopped)
                    *error = QStringLiteral("复制已取消");
                else if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    *error = QStringLiteral("数据库正忙，请稍后再试");
                else if (rc == SQLITE_FULL)
                    *error = QStringLiteral("磁盘空间不足");
                else
                    *error = QStringLiteral("复制数据库失败（%1）").arg(Database::wordsFor(rc));
            }
        }
    }
    if (ok && !syncToDisk(target)) {
        ok = false;
        if (error)
            *error = QStringLiteral("无法把副本写入磁盘");
    }
    if (!ok)
        removeWithJournal(target);
    return ok;
}

namespace {

// The file at path exists and is not empty: the engine takes an empty file for an empty database, for us it
// is no database at all.
bool isCandidate(const QString& path, QString* error) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        if (error)
            *error = QStringLiteral("文件不存在");
        return false;
    }
    if (info.size() == 0) {
        if (error)
            *error = QStringLiteral("文件是空的，不是数据库");
        return false;
    }
    return true;
}

// The checks of inspect() on a connection that has proved readable.
void examine(Database& c, bool countRows, Inspection* result) {
    result->opened = true;
    {
        // Only the database itself: the compacted copy may be attached to this connection.
        Statement check = prepared(c.handle(), QStringLiteral("PRAGMA main.integrity_check(20)"));
        if (!bool(check)) {
            result->problems << c.engineWords();
        } else {
            int rc;
            while ((rc = sqlite3_step(check.handle())) == SQLITE_ROW)
                result->problems << columnText(check.handle(), 0);
            if (rc != SQLITE_DONE)
                result->problems << c.engineWords();
        }
        result->intact = result->problems == QStringList{QStringLiteral("ok")};
        if (result->intact)
            result->problems.clear();
    }

    bool listed = false;
    result->tables = userTables(c.handle(), &listed);
    if (result->tables.contains(QStringLiteral("SchemaVersion"))) {
        Statement version = prepared(c.handle(), QStringLiteral("SELECT Version FROM SchemaVersion"));
        if (bool(version) && sqlite3_step(version.handle()) == SQLITE_ROW &&
            sqlite3_column_type(version.handle(), 0) == SQLITE_INTEGER)
            result->schemaVersion = sqlite3_column_int(version.handle(), 0);
    }
    for (const QString& table : std::as_const(result->tables))
        result->columns.insert(table.toLower(), columnsOf(c.handle(), table));
    if (countRows && result->intact) {
        for (const QString& table : std::as_const(result->tables)) {
            Statement count = prepared(c.handle(), QStringLiteral("SELECT count(*) FROM ") + quoted(table));
            if (!bool(count) || sqlite3_step(count.handle()) != SQLITE_ROW) {
                result->intact = false;
                result->problems << c.engineWords();
                break;
            }
            result->rowCounts.append({table, sqlite3_column_int64(count.handle(), 0)});
        }
    }
}

} // namespace

bool inspect(const QString& path, const QByteArray& key, bool countRows, Inspection* result, QString* error) {
    *result = Inspection();
    if (!isCandidate(path, error))
        return false;
    Database c;
    if (!c.openFile(path, key, Database::FileAccess::ReadOnly, kBusyWaitMs, error) || !provesReadable(c, error))
        return false;
    cacheWholeFile(c, path);
    examine(c, countRows, result);
    return true;
}

QHash<QString, QStringList> schemaColumns(const QString& schemaScript) {
    QHash<QString, QStringList> found;
    Database c;
    if (!c.openFile(QStringLiteral(":memory:"), QByteArrayLiteral("schema"), Database::FileAccess::Memory, kBusyWaitMs, nullptr))
        return found;
    if (sqlite3_exec(c.handle(), schemaScript.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return found;
    bool listed = false;
    for (const QString& table : userTables(c.handle(), &listed))
        found.insert(table.toLower(), columnsOf(c.handle(), table));
    return found;
}

bool exportCompacted(const QString& source, const QByteArray& key, const QString& target, QString* error) {
    Inspection unused;
    bool exported = false;
    return inspectAndExport(source, key, target, false, &unused, &exported, error) && exported;
}

bool inspectAndExport(const QString& source, const QByteArray& key, const QString& target, bool check,
                      Inspection* result, bool* exported, QString* error) {
    *result = Inspection();
    *exported = false;
    if (!isNewTarget(target, error))
        return false;
    if (!isCandidate(source, error))
        return false;
    // The export runs on a connection of the source and only reads it; the file it attaches takes the
    // connection's flags, so the connection may create files.
    bool ok = false;
    {
        Database c;
        if (!c.openFile(source, key, Database::FileAccess::Create, kBusyWaitMs, error) ||
            !provesReadable(c, error))
            return false;
        Statement attach = prepared(c.handle(), QStringLiteral("ATTACH DATABASE ? AS compacted KEY ?"));
        const QByteArray native = QFile::encodeName(QFileInfo(target).absoluteFilePath());
        if (bool(attach)) {
            sqlite3_bind_text(attach.handle(), 1, native.constData(), int(native.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(attach.handle(), 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        }
        if (!bool(attach) || sqlite3_step(attach.handle()) != SQLITE_DONE) {
            if (error)
                *error = QStringLiteral("无法创建临时文件（%1）").arg(c.engineWords());
            removeWithJournal(target);
            return false;
        }
        writeUnjournaled(c, "compacted");
        // The check and the export in one transaction see the same rows, and with the whole file in the cache
        // the export reads the pages the check has already decrypted.
        if (c.run("BEGIN") != SQLITE_OK || c.run("SELECT count(*) FROM main.sqlite_master") != SQLITE_OK) {
            if (error)
                *error = QStringLiteral("无法读取数据库（%1）").arg(c.engineWords());
        } else {
            bool examined = true;
            if (check) {
                cacheWholeFile(c, source);
                examine(c, true, result);
                examined = result->intact;
            }
            if (examined) {
                const int rc = c.run("SELECT sqlcipher_export('compacted')");
                if (rc == SQLITE_OK && c.run("COMMIT") == SQLITE_OK) {
                    ok = true;
                } else if (error) {
                    *error = rc == SQLITE_FULL || sqlite3_errcode(c.handle()) == SQLITE_FULL
                                 ? QStringLiteral("磁盘空间不足")
                                 : QStringLiteral("无法写出压缩后的数据库（%1）").arg(c.engineWords());
                }
            }
            if (!ok)
                c.run("ROLLBACK");
        }
        if (c.run("DETACH DATABASE compacted") != SQLITE_OK && ok) {
            ok = false;
            if (error)
                *error = QStringLiteral("无法关闭临时文件（%1）").arg(c.engineWords());
        }
    }
    if (ok && !syncToDisk(target)) {
        ok = false;
        if (error)
            *error = QStringLiteral("无法把压缩后的数据库写入磁盘");
    }
    if (!ok)
        removeWithJournal(target);
    *exported = ok;
    // A damaged source is a finished inspection, not a failure of the routine.
    return ok || (check && result->opened && !result->intact);
}

namespace {

// Copies the readable rows of one table, in rowid order. A read that meets damage is retried past the rowid
// where it stopped, at growing distances, so the rows behind a damaged page are still reached when the tree
// above them reads.
qint64 copyTable(sqlite3* src, sqlite3* dst, const QString& table, const QStringList& columns, bool* damaged,
                 QString* error) {
    QStringList cols;
    for (const QString& c : columns)
        cols << quoted(c);
    const QString list = cols.join(QLatin1Char(','));
    Statement read = prepared(src, QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ? ORDER BY rowid").arg(list, quoted(table)));
    QStringList marks;
    for (int i = 0; i <= columns.size(); ++i)
        marks << QStringLiteral("?");
    Statement write = prepared(dst, QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (%3)")
                             .arg(quoted(table), list, marks.join(QLatin1Char(','))));
    if (!bool(write)) {
        *error = engineError(dst);
        return -1;
    }
    if (!bool(read)) {
        *damaged = true;
        return 0;
    }
    qint64 copied = 0;
    sqlite3_int64 after = std::numeric_limits<sqlite3_int64>::min();
    sqlite3_int64 skip = 0;
    for (;;) {
        sqlite3_reset(read.handle());
        sqlite3_bind_int64(read.handle(), 1, after);
        int rc;
        bool gotRow = false;
        while ((rc = sqlite3_step(read.handle())) == SQLITE_ROW) {
            gotRow = true;
            skip = 0;
            sqlite3_reset(write.handle());
            for (int i = 0; i <= columns.size(); ++i)
                sqlite3_bind_value(write.handle(), i + 1, sqlite3_column_value(read.handle(), i));
            if (sqlite3_step(write.handle()) != SQLITE_DONE) {
                *error = engineError(dst);
                return -1;
            }
            after = sqlite3_column_int64(read.handle(), 0);
            ++copied;
        }
        if (rc == SQLITE_DONE && (gotRow || skip == 0))
            return copied;
        *damaged = true;
        // Step past the damage: 1, 2, 4, ... rowids further, up to the largest rowid there can be.
        skip = skip == 0 ? 1 : skip * 2;
        if (skip > (sqlite3_int64(1) << 40) || after > std::numeric_limits<sqlite3_int64>::max() - skip)
            return copied;
        if (after == std::numeric_limits<sqlite3_int64>::min())
            after = 0;
        after += skip;
    }
}

// The rows the engine cannot reach, read from the file's pages once the first table needs them.
class PageRescue {
public:
    // The table's rows by the engine's count, -1 when the count meets damage.
    static qint64 count(sqlite3* db, const QString& table) {
        Statement s = prepared(db, QStringLiteral("SELECT count(*) FROM ") + quoted(table));
        return bool(s) && sqlite3_step(s.handle()) == SQLITE_ROW ? sqlite3_column_int64(s.handle(), 0) : -1;
    }
    // Adds to dst's table the rows its pages hold that the engine did not copy; copied rows are in already.
    // Returns the rows the table has now, -1 when the new file cannot be written.
    qint64 addMissing(const QString& source, const QByteArray& key, sqlite3* src, sqlite3* dst, const QString& table,
                      const QStringList& columns, qint64 copied, QString* error) {
        if (!m_scanned) {
            m_scanned = true;
            QString why;
            m_read = PageSalvage::tablesOf(src, &m_tables, &why) && PageSalvage::scan(source, key, m_tables, &m_scan, &why);
        }
        if (!m_read)
            return copied;
        for (const PageSalvage::Table& t : std::as_const(m_tables)) {
            if (t.name.compare(table, Qt::CaseInsensitive) != 0)
                continue;
            const qint64 added = PageSalvage::insertMissing(dst, t, columns, m_scan.rows.value(t.name), error);
            return added < 0 ? -1 : copied + added;
        }
        return copied;
    }
    // Rows a damaged table held, when the pages tell it: every page was read, so every row was seen.
    qint64 rowsHeld(const QString& table) const {
        if (!m_read || !m_scan.complete())
            return -1;
        QSet<qint64> rowids;
        for (const PageSalvage::Row& r : m_scan.rows.value(table))
            rowids.insert(r.rowid);
        return rowids.size();
    }
    qint64 unreadable() const { return m_read ? m_scan.unreadable : 0; }

private:
    bool m_scanned = false;
    bool m_read = false;
    QList<PageSalvage::Table> m_tables;
    PageSalvage::Scan m_scan;
};

} // namespace

qint64 Salvage::after(const QString& table) const {
    for (const auto& [name, n] : copied)
        if (name == table)
            return n;
    return 0;
}

bool Salvage::mayHaveLost() const {
    for (const auto& [name, n] : copied) {
        const qint64 held = before.value(name, -1);
        if (held < 0 || n < held)
            return true;
    }
    return false;
}

bool salvage(const QString& source, const QByteArray& key, const QString& target, const QString& schemaScript,
             Salvage* result, QString* error) {
    *result = Salvage();
    if (!isNewTarget(target, error))
        return false;
    bool ok = false;
    {
        Database src;
        if (!src.openFile(source, key, Database::FileAccess::ReadOnly, kBusyWaitMs, error))
            return false;
        Database dst;
        if (!dst.openFile(target, key, Database::FileAccess::Create, kBusyWaitMs, error)) {
            removeWithJournal(target);
            return false;
        }
        const QByteArray script = schemaScript.toUtf8();
        bool listed = false;
        QStringList tables;
        if (dst.run("BEGIN") != SQLITE_OK ||
            sqlite3_exec(dst.handle(), script.constData(), nullptr, nullptr, nullptr) != SQLITE_OK ||
            (tables = userTables(dst.handle(), &listed), !listed)) {
            if (error)
                *error = QStringLiteral("无法建立新数据库（%1）").arg(dst.engineWords());
        } else {
            ok = true;
            PageRescue pages;
            for (const QString& table : std::as_const(tables)) {
                // The schema's own rows (the version, the default layout) give way to what the file held.
                if (sqlite3_exec(dst.handle(), (QStringLiteral("DELETE FROM ") + quoted(table)).toUtf8().constData(),
                                 nullptr, nullptr, nullptr) != SQLITE_OK) {
                    ok = false;
                    break;
                }
                const QStringList have = columnsOf(src.handle(), table);
                QStringList common;
                for (const QString& c : columnsOf(dst.handle(), table))
                    if (have.contains(c, Qt::CaseInsensitive))
                        common << c;
                bool damaged = false;
                QString why;
                const qint64 counted = pages.count(src.handle(), table);
                qint64 n = common.isEmpty() ? 0 : copyTable(src.handle(), dst.handle(), table, common, &damaged, &why);
                if (n >= 0 && damaged)
                    n = pages.addMissing(source, key, src.handle(), dst.handle(), table, common, n, &why);
                if (n < 0) {
                    ok = false;
                    if (error)
                        *error = QStringLiteral("写入新数据库失败（%1）").arg(why);
                    break;
                }
                if (damaged || common.isEmpty())
                    result->damaged << table;
                result->copied.append({table, n});
                result->before.insert(table, counted >= 0 ? counted : pages.rowsHeld(table));
            }
            result->unreadablePages = pages.unreadable();
            if (ok && dst.run("COMMIT") != SQLITE_OK) {
                ok = false;
                if (error)
                    *error = QStringLiteral("写入新数据库失败（%1）").arg(dst.engineWords());
            }
            if (!ok)
                dst.run("ROLLBACK");
        }
    }
    if (!ok)
        removeWithJournal(target);
    return ok;
}

} // namespace OnlineBackup
