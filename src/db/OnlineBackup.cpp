#include "OnlineBackup.h"

#include "PageSalvage.h"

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

// The engine's result in words for the user: its own words are English and go to the console only.
QString engineWords(int rc) {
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

QString engineError(sqlite3* db, int rc) {
    if (db)
        qWarning("database engine: %s", sqlite3_errmsg(db));
    return engineWords(db ? sqlite3_extended_errcode(db) : rc);
}

// One connection of ours, closed however the routine ends.
class Connection {
public:
    ~Connection() { close(); }
    bool open(const QString& path, const QByteArray& key, int flags, QString* error) {
        const QByteArray native = QFile::encodeName(QFileInfo(path).absoluteFilePath());
        int rc = sqlite3_open_v2(native.constData(), &m_db, flags, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_key(m_db, key.constData(), int(key.size()));
        if (rc != SQLITE_OK) {
            if (error)
                *error = QStringLiteral("文件无法打开（%1）").arg(engineError(m_db, rc));
            close();
            return false;
        }
        sqlite3_busy_timeout(m_db, kBusyWaitMs);
        return true;
    }
    void close() {
        if (m_db) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
    }
    sqlite3* db() const { return m_db; }
    int exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    QString message() const { return engineError(m_db, SQLITE_ERROR); }

private:
    sqlite3* m_db = nullptr;
};

class Statement {
public:
    Statement(sqlite3* db, const QString& sql) {
        const QByteArray text = sql.toUtf8();
        m_rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    bool ok() const { return m_rc == SQLITE_OK && m_stmt; }
    sqlite3_stmt* get() const { return m_stmt; }
    int rc() const { return m_rc; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

QString columnText(sqlite3_stmt* stmt, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    return text ? QString::fromUtf8(text) : QString();
}

QString quoted(const QString& name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

// The key decrypts page one and the schema reads: anything else is a wrong key, a foreign or a damaged file.
bool provesReadable(Connection& c, QString* error) {
    const int rc = c.exec("SELECT count(*) FROM sqlite_master");
    if (rc == SQLITE_OK)
        return true;
    if (error) {
        if (rc == SQLITE_NOTADB)
            *error = QStringLiteral("数据库密钥不正确，或文件不是本系统的数据库");
        else if (rc == SQLITE_CORRUPT)
            *error = QStringLiteral("数据库文件已损坏");
        else
            *error = QStringLiteral("文件无法读取（%1）").arg(c.message());
    }
    return false;
}

QStringList userTables(sqlite3* db, bool* ok) {
    QStringList tables;
    Statement s(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' "
                                   "ORDER BY rowid"));
    *ok = s.ok();
    if (!s.ok())
        return tables;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        tables << columnText(s.get(), 0);
    *ok = rc == SQLITE_DONE;
    return tables;
}

void removeWithJournal(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

// Room in the connection's page cache for the whole file, up to kMaxCacheKiB.
void cacheWholeFile(Connection& c, const QString& path) {
    const qint64 kib =
        std::min(QFileInfo(path).size() / 1024 + QFileInfo(path).size() / 4096 + 2048, kMaxCacheKiB);
    c.exec(QByteArray("PRAGMA cache_size=-" + QByteArray::number(kib)).constData());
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
void writeUnjournaled(Connection& c, const char* schema) {
    c.exec(QByteArray(QByteArray("PRAGMA ") + schema + ".journal_mode=OFF").constData());
    c.exec(QByteArray(QByteArray("PRAGMA ") + schema + ".synchronous=OFF").constData());
}

} // namespace

bool copy(const QString& source, const QByteArray& key, const QString& target, const Progress& progress,
          QString* error) {
    if (QFileInfo::exists(target)) {
        if (error)
            *error = QStringLiteral("目标文件已存在");
        return false;
    }
    Connection src;
    if (!src.open(source, key, SQLITE_OPEN_READONLY, error) || !provesReadable(src, error))
        return false;
    // One read transaction over all steps: the copy is a single committed state, and a writer elsewhere
    // waits for it instead of making every step start over.
    if (src.exec("BEGIN") != SQLITE_OK || src.exec("SELECT count(*) FROM sqlite_master") != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("无法读取数据库（%1）").arg(src.message());
        return false;
    }
    bool ok = false;
    {
        Connection dst;
        if (!dst.open(target, key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error)) {
            src.exec("ROLLBACK");
            removeWithJournal(target);
            return false;
        }
        writeUnjournaled(dst, "main");
        sqlite3_backup* backup = sqlite3_backup_init(dst.db(), "main", src.db(), "main");
        if (!backup) {
            if (error)
                *error = QStringLiteral("无法开始复制（%1）").arg(dst.message());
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
                    *error = QStringLiteral("复制数据库失败（%1）").arg(engineWords(rc));
            }
        }
    }
    src.exec("ROLLBACK");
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
void examine(Connection& c, bool countRows, Inspection* result) {
    result->opened = true;
    {
        // Only the database itself: the compacted copy may be attached to this connection.
        Statement check(c.db(), QStringLiteral("PRAGMA main.integrity_check(20)"));
        // The check's lines are the engine's own: details for whoever looks closer, never a message.
        if (!check.ok()) {
            result->problems << QString::fromUtf8(sqlite3_errmsg(c.db()));
        } else {
            int rc;
            while ((rc = sqlite3_step(check.get())) == SQLITE_ROW)
                result->problems << columnText(check.get(), 0);
            if (rc != SQLITE_DONE)
                result->problems << QString::fromUtf8(sqlite3_errmsg(c.db()));
        }
        result->intact = result->problems == QStringList{QStringLiteral("ok")};
        if (result->intact)
            result->problems.clear();
    }

    bool listed = false;
    result->tables = userTables(c.db(), &listed);
    if (result->tables.contains(QStringLiteral("SchemaVersion"))) {
        Statement version(c.db(), QStringLiteral("SELECT Version FROM SchemaVersion"));
        if (version.ok() && sqlite3_step(version.get()) == SQLITE_ROW &&
            sqlite3_column_type(version.get(), 0) == SQLITE_INTEGER)
            result->schemaVersion = sqlite3_column_int(version.get(), 0);
    }
    if (countRows && result->intact) {
        for (const QString& table : std::as_const(result->tables)) {
            Statement count(c.db(), QStringLiteral("SELECT count(*) FROM ") + quoted(table));
            if (!count.ok() || sqlite3_step(count.get()) != SQLITE_ROW) {
                result->intact = false;
                result->problems << QString::fromUtf8(sqlite3_errmsg(c.db()));
                break;
            }
            result->rowCounts.append({table, sqlite3_column_int64(count.get(), 0)});
        }
    }
}

} // namespace

bool inspect(const QString& path, const QByteArray& key, bool countRows, Inspection* result, QString* error) {
    *result = Inspection();
    if (!isCandidate(path, error))
        return false;
    Connection c;
    if (!c.open(path, key, SQLITE_OPEN_READONLY, error) || !provesReadable(c, error))
        return false;
    cacheWholeFile(c, path);
    examine(c, countRows, result);
    return true;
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
    if (QFileInfo::exists(target)) {
        if (error)
            *error = QStringLiteral("目标文件已存在");
        return false;
    }
    if (!isCandidate(source, error))
        return false;
    // The export runs on a connection of the source and only reads it; the file it attaches takes the
    // connection's flags, so the connection may create files.
    bool ok = false;
    {
        Connection c;
        if (!c.open(source, key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error) ||
            !provesReadable(c, error))
            return false;
        Statement attach(c.db(), QStringLiteral("ATTACH DATABASE ? AS compacted KEY ?"));
        const QByteArray native = QFile::encodeName(QFileInfo(target).absoluteFilePath());
        if (attach.ok()) {
            sqlite3_bind_text(attach.get(), 1, native.constData(), int(native.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(attach.get(), 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        }
        if (!attach.ok() || sqlite3_step(attach.get()) != SQLITE_DONE) {
            if (error)
                *error = QStringLiteral("无法创建临时文件（%1）").arg(c.message());
            removeWithJournal(target);
            return false;
        }
        writeUnjournaled(c, "compacted");
        // The check and the export in one transaction see the same rows, and with the whole file in the cache
        // the export reads the pages the check has already decrypted.
        if (c.exec("BEGIN") != SQLITE_OK || c.exec("SELECT count(*) FROM main.sqlite_master") != SQLITE_OK) {
            if (error)
                *error = QStringLiteral("无法读取数据库（%1）").arg(c.message());
        } else {
            bool examined = true;
            if (check) {
                cacheWholeFile(c, source);
                examine(c, true, result);
                examined = result->intact;
            }
            if (examined) {
                const int rc = c.exec("SELECT sqlcipher_export('compacted')");
                if (rc == SQLITE_OK && c.exec("COMMIT") == SQLITE_OK) {
                    ok = true;
                } else if (error) {
                    *error = rc == SQLITE_FULL || sqlite3_errcode(c.db()) == SQLITE_FULL
                                 ? QStringLiteral("磁盘空间不足")
                                 : QStringLiteral("无法写出压缩后的数据库（%1）").arg(c.message());
                }
            }
            if (!ok)
                c.exec("ROLLBACK");
        }
        if (c.exec("DETACH DATABASE compacted") != SQLITE_OK && ok) {
            ok = false;
            if (error)
                *error = QStringLiteral("无法关闭临时文件（%1）").arg(c.message());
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
    Statement read(src, QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ? ORDER BY rowid").arg(list, quoted(table)));
    QStringList marks;
    for (int i = 0; i <= columns.size(); ++i)
        marks << QStringLiteral("?");
    Statement write(dst, QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (%3)")
                             .arg(quoted(table), list, marks.join(QLatin1Char(','))));
    if (!write.ok()) {
        *error = engineError(dst, write.rc());
        return -1;
    }
    if (!read.ok()) {
        *damaged = true;
        return 0;
    }
    qint64 copied = 0;
    sqlite3_int64 after = std::numeric_limits<sqlite3_int64>::min();
    sqlite3_int64 skip = 0;
    for (;;) {
        sqlite3_reset(read.get());
        sqlite3_bind_int64(read.get(), 1, after);
        int rc;
        bool gotRow = false;
        while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
            gotRow = true;
            skip = 0;
            sqlite3_reset(write.get());
            for (int i = 0; i <= columns.size(); ++i)
                sqlite3_bind_value(write.get(), i + 1, sqlite3_column_value(read.get(), i));
            if (sqlite3_step(write.get()) != SQLITE_DONE) {
                *error = engineError(dst, SQLITE_ERROR);
                return -1;
            }
            after = sqlite3_column_int64(read.get(), 0);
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

QStringList columnsOf(sqlite3* db, const QString& table) {
    QStringList cols;
    Statement info(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    if (!info.ok())
        return cols;
    while (sqlite3_step(info.get()) == SQLITE_ROW)
        cols << columnText(info.get(), 1);
    return cols;
}

// The rows the engine cannot reach, read from the file's pages once the first table needs them.
class PageRescue {
public:
    // The table's rows by the engine's count, -1 when the count meets damage.
    static qint64 count(sqlite3* db, const QString& table) {
        Statement s(db, QStringLiteral("SELECT count(*) FROM ") + quoted(table));
        return s.ok() && sqlite3_step(s.get()) == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : -1;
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
    if (QFileInfo::exists(target)) {
        if (error)
            *error = QStringLiteral("目标文件已存在");
        return false;
    }
    bool ok = false;
    {
            Connection src;
        if (!src.open(source, key, SQLITE_OPEN_READONLY, error))
            return false;
        Connection dst;
        if (!dst.open(target, key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error)) {
            removeWithJournal(target);
            return false;
        }
        const QByteArray script = schemaScript.toUtf8();
        bool listed = false;
        QStringList tables;
        if (dst.exec("BEGIN") != SQLITE_OK ||
            sqlite3_exec(dst.db(), script.constData(), nullptr, nullptr, nullptr) != SQLITE_OK ||
            (tables = userTables(dst.db(), &listed), !listed)) {
            if (error)
                *error = QStringLiteral("无法建立新数据库（%1）").arg(dst.message());
        } else {
            ok = true;
            PageRescue pages;
            for (const QString& table : std::as_const(tables)) {
                // The schema's own rows (the version, the default layout) give way to what the file held.
                if (sqlite3_exec(dst.db(), (QStringLiteral("DELETE FROM ") + quoted(table)).toUtf8().constData(),
                                 nullptr, nullptr, nullptr) != SQLITE_OK) {
                    ok = false;
                    break;
                }
                const QStringList have = columnsOf(src.db(), table);
                QStringList common;
                for (const QString& c : columnsOf(dst.db(), table))
                    if (have.contains(c, Qt::CaseInsensitive))
                        common << c;
                bool damaged = false;
                QString why;
                const qint64 counted = pages.count(src.db(), table);
                qint64 n = common.isEmpty() ? 0 : copyTable(src.db(), dst.db(), table, common, &damaged, &why);
                if (n >= 0 && damaged)
                    n = pages.addMissing(source, key, src.db(), dst.db(), table, common, n, &why);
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
            if (ok && dst.exec("COMMIT") != SQLITE_OK) {
                ok = false;
                if (error)
                    *error = QStringLiteral("写入新数据库失败（%1）").arg(dst.message());
            }
            if (!ok)
                dst.exec("ROLLBACK");
        }
    }
    if (!ok)
        removeWithJournal(target);
    return ok;
}

} // namespace OnlineBackup
