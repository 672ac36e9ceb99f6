/*
 * Moves the whole register between two Database connections, either of which may be a server, and
 * builds the server-mode backup and restore on that move. copyAll is the core. It records row
 * counts and per-account-set letter sums on the source (facts), empties the target's tables in
 * reverse kTables order, refills them in forward order, computes the same facts on the target and
 * commits only when both lists are equal. backupServer creates a fresh encrypted file and fills it
 * from the server with copyAll. restoreServer refuses while other sessions are connected, checks
 * the chosen file, keeps a file backup of the server's current rows, then copies the file into the
 * server.
 */
#include "EngineCopy.h"

#include "DatabaseBackup.h"
#include "FileOps.h"

#include "core/AppSettings.h"
#include "core/DatabaseSetup.h"
#include "core/DbMessages.h"
#include "db/Database.h"
#include "db/PgConnection.h"
#include "db/RecordSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace EngineCopy {

namespace {

// In the order rows can be written: an account set before its letters.
const char* const kTables[] = {"R_Item",      "R_RefList",  "R_Corp",  "R_Report", "W_Report",
                               "I_SysUser",   "E_Client",   "E_Transactor", "E_Auditing", "E_XMJL",
                               "E_JSFZR",     "E_SGR",      "E_ZJR",   "E_AQR",    "S_ColConfig"};

// Facts that must be equal on both sides: the rows of every table, and per account set the letters and their
// amounts.
bool facts(Database& db, QStringList* out, QString* error) {
    // The list is cleared first, so it holds only this call's facts. When a count fails, the
    // function returns false with the list partly filled.
    out->clear();
    for (const char* t : kTables) {
        bool ok = false;
        // Each table adds one line such as "R_Item=3". The caller compares the lists line by line,
        // so the kTables order matters here too.
        const qint64 n = db.scalar(QStringLiteral("Select Count(*) From %1").arg(QLatin1String(t)), {}, error, &ok).toLongLong();
        if (!ok)
            return false;
        *out << QStringLiteral("%1=%2").arg(QLatin1String(t)).arg(n);
    }
    RecordSet sums(db);
    // Rows are grouped and ordered by ItemID, so source and target produce their set lines in the
    // same order.
    if (!sums.open(QStringLiteral("Select ItemID, Count(*), total(CountCost), total(ZBCost), total(SignUpCost) "
                                  "From R_RefList Group By ItemID Order By ItemID"),
                   {}, error))
        return false;
    // Amounts are printed with four decimals, so sums that differ only further out still compare
    // equal. For example, set 5 with two letters gives "set 5: 2 letters, 100.0000 / 0.0000 /
    // 20.0000".
    for (int r = 0; r < sums.recordCount(); ++r)
        *out << QStringLiteral("set %1: %2 letters, %3 / %4 / %5")
                    .arg(sums.text(r, 0), sums.text(r, 1), QString::number(sums.value(r, 2).toDouble(), 'f', 4),
                         QString::number(sums.value(r, 3).toDouble(), 'f', 4),
                         QString::number(sums.value(r, 4).toDouble(), 'f', 4));
    return true;
}

// A server keeps one letter per number in an account set; a file, above all one taken over from an older
// program, may hold two. They are named all at once, before anything is written, rather than the copy failing
// on the first of them.
bool noTwinNumbers(Database& source, QString* error) {
    RecordSet twins(source);
    // Empty and null numbers are left out. The left join keeps a letter whose set has no R_Item
    // row; its year and company name then come back empty.
    if (!twins.open(QStringLiteral("Select r.ItemID, i.YearText, i.CorpName, r.RefNumber, Count(*) From R_RefList r "
                                   "Left Join R_Item i On i.ItemID = r.ItemID "
                                   "Where r.RefNumber Is Not Null And r.RefNumber <> '' "
                                   "Group By r.ItemID, r.RefNumber Having Count(*) > 1 Order By r.ItemID, r.RefNumber"),
                    {}, error))
        return false;
    if (twins.recordCount() == 0)
        return true;
    QStringList lines;
    // At most 20 duplicates are listed. With 25, the message has 20 lines and then a closing line
    // that gives the total of 25.
    const int shown = std::min(twins.recordCount(), 20);
    for (int r = 0; r < shown; ++r)
        lines << QStringLiteral("帐套 %1（%2 %3）编号 %4：%5 份")
                     .arg(twins.text(r, 0), twins.text(r, 1), twins.text(r, 2), twins.text(r, 3), twins.text(r, 4));
    if (twins.recordCount() > shown)
        lines << QStringLiteral("……共 %1 个编号重复").arg(twins.recordCount());
    if (error)
        *error = QStringLiteral("以下介绍信编号在同一帐套中重复，数据库服务器不允许重复编号，没有复制。"
                                "请先在本机修改这些介绍信的编号后再迁移。\n%1")
                     .arg(lines.join(QLatin1Char('\n')));
    return false;
}

} // namespace

// The target is checked for existing letters first. An empty target, or replace set to true, lets
// the copy go on.
bool copyAll(Database& source, Database& target, bool replace, QString* summary, QString* error) {
    bool ok = false;
    const qint64 held = target.scalar(QStringLiteral("Select Count(*) From R_RefList"), {}, error, &ok).toLongLong();
    if (!ok)
        return false;
    if (held > 0 && !replace) {
        if (error)
            *error = QStringLiteral("目标数据库中已有 %1 张介绍信，没有复制。确需替换时请加 --replace。").arg(held);
        return false;
    }
    // Copying a large register takes longer than the window's statements may.
    LongWork sourceLong(source), targetLong(target);
    // One snapshot of the source: on a server, letters saved meanwhile by other clerks are all in or all out.
    Transaction reading(source);
    // The read snapshot is begun only for a server source. SET TRANSACTION must be the first
    // statement after begin to take effect. For a file source, reading is constructed but never
    // begun.
    if (source.isServer() &&
        (!reading.begin(error) ||
         !source.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"), {}, error)))
        return false;
    QStringList before;
    // The facts are taken inside the same snapshot as the rows copied below, so "before" describes
    // exactly what gets copied.
    if (!facts(source, &before, error))
        return false;
    // The duplicate check runs only for a server target. It runs before the write transaction
    // begins, so a refusal leaves the target untouched.
    if (target.isServer() && !noTwinNumbers(source, error))
        return false;

    Transaction writing(target);
    if (!writing.begin(error))
        return false;
    // Tables are deleted in reverse order, so dependent rows such as letters go before the account
    // sets they belong to.
    for (int i = int(std::size(kTables)) - 1; i >= 0; --i)
        if (!target.exec(QStringLiteral("Delete From %1").arg(QLatin1String(kTables[i])), {}, error))
            return false;
    for (const char* t : kTables) {
        const QString table = QLatin1String(t);
        // The columns copied are the target's columns that the source also has, matched
        // case-insensitively and spelled as the target spells them. A table with no shared column
        // is skipped.
        const QStringList from = source.columns(table);
        QStringList cols;
        for (const QString& c : target.columns(table))
            if (from.contains(c, Qt::CaseInsensitive))
                cols << c;
        if (cols.isEmpty())
            continue;
        QStringList quoted;
        for (const QString& c : cols)
            quoted << Database::quoteIdentifier(c);
        RecordSet rows(source);
        // Rows are read in rowid order, so the target receives them in the source's order.
        if (!rows.open(QStringLiteral("Select %1 From %2 Order By rowid").arg(quoted.join(QLatin1Char(',')), table), {}, error))
            return false;
        if (target.isServer()) {
            // A server takes the whole table in one COPY.
            int r = 0;
            DbError why;
            // The callback hands copyIn one row per call and returns false once all rows are
            // given. The row counter r is captured by reference, so it advances across calls.
            if (!target.server()->copyIn(table, cols,
                                         [&](QVariantList& values) {
                                             if (r >= rows.recordCount())
                                                 return false;
                                             for (int c = 0; c < cols.size(); ++c)
                                                 values << rows.value(r, c);
                                             ++r;
                                             return true;
                                         },
                                         &why)) {
                if (error)
                    *error = target.describe(why);
                return false;
            }
            continue;
        }
        // The statement has one "?" per column, for example "Values (?,?,?)" for three columns. It
        // is executed once per row inside the write transaction.
        const QString insert = QStringLiteral("Insert Into %1 (%2) Values (%3)")
                                   .arg(table, quoted.join(QLatin1Char(',')),
                                        QStringList(QList<QString>(cols.size(), QStringLiteral("?"))).join(QLatin1Char(',')));
        for (int r = 0; r < rows.recordCount(); ++r) {
            QVariantList values;
            for (int c = 0; c < cols.size(); ++c)
                values << rows.value(r, c);
            if (!target.exec(insert, values, error))
                return false;
        }
    }
    // The target's facts are read inside the uncommitted write transaction, so they see the rows
    // just written.
    QStringList after;
    if (!facts(target, &after, error))
        return false;
    // On a mismatch the function returns before commit. The error shows both fact lists, joined
    // with "; ", so the differing line can be found.
    if (after != before) {
        if (error)
            *error = QStringLiteral("复制后的核对不一致，没有保存。\n原：%1\n新：%2").arg(before.join(QStringLiteral("; ")),
                                                                                        after.join(QStringLiteral("; ")));
        return false;
    }
    if (!writing.commit(error))
        return false;
    // The summary is filled only after a successful commit.
    if (summary)
        *summary = after.join(QLatin1Char('\n'));
    return true;
}

bool backupServer(Database& server, const QByteArray& key, const QString& target, QString* error,
                  const QString& reportFolder) {
    // The copy is built beside the target under ".new". A leftover from an earlier run is removed
    // first, so DatabaseSetup::create starts from nothing.
    const QString building = target + QStringLiteral(".new");
    QFile::remove(building);
    bool ok = DatabaseSetup::create(building, key, AppSettings::defaultDefaultPassword(), error);
    if (ok) {
        Database file;
        file.setDescriber(&DbMessages::describe);
        // Passing true for replace lets the copy go ahead even if the freshly created file already
        // holds letters.
        ok = file.open(building, key, error) && copyAll(server, file, true, nullptr, error);
    }
    // Templates are stored only when a folder name is given and that folder exists.
    if (ok && !reportFolder.isEmpty() && QFileInfo(reportFolder).isDir())
        ok = DatabaseBackup::storeTemplates(building, key, reportFolder, error);
    // QFile::rename does not overwrite an existing file, so the old target is removed before the
    // rename.
    if (ok && QFile::exists(target) && !QFile::remove(target)) {
        ok = false;
        if (error)
            *error = QStringLiteral("文件“%1”无法替换").arg(QDir::toNativeSeparators(target));
    }
    if (ok && !QFile::rename(building, target)) {
        ok = false;
        if (error)
            *error = QStringLiteral("无法写入文件“%1”").arg(QDir::toNativeSeparators(target));
    }
    // After any failure, the ".new" file is removed, so no partial copy keeps that name.
    if (!ok)
        QFile::remove(building);
    return ok;
}

bool restoreServer(const QString& chosen, const QByteArray& key, Database& server, const QString& preRestoreCopy,
                   QString* keptAs, QString* error) {
    // Other clerks would go on working on rows that are about to be replaced under them.
    RecordSet others(server);
    // The query lists the other client sessions on the current database, leaving out this session
    // itself.
    if (!others.open(QStringLiteral("Select usename, client_addr, client_hostname From pg_stat_activity "
                                    "Where datname = current_database() And pid <> pg_backend_pid() "
                                    "And backend_type = 'client backend'"),
                     {}, error))
        return false;
    if (others.recordCount() > 0) {
        QStringList who;
        for (int r = 0; r < others.recordCount(); ++r) {
            // Each session is named by user, followed by its host name, or its address when there
            // is no host name. For example: "clerk（pc12）".
            const QString from = others.text(r, 2).isEmpty() ? others.text(r, 1) : others.text(r, 2);
            who << (from.isEmpty() ? others.text(r, 0) : QStringLiteral("%1（%2）").arg(others.text(r, 0), from));
        }
        if (error)
            *error = QStringLiteral("还有其他用户连接着数据库服务器：%1。请他们退出本软件后再恢复。")
                         .arg(who.join(QStringLiteral("、")));
        return false;
    }
    QString why;
    if (!DatabaseBackup::checkRestoreFile(chosen, key, &why)) {
        if (error)
            *error = QStringLiteral("“%1”不能用来恢复：%2").arg(QDir::toNativeSeparators(chosen), why);
        return false;
    }
    // unusedName returns preRestoreCopy, or the first free name ending in -2, -3 and so on.
    const QString kept = FileOps::unusedName(preRestoreCopy);
    // The backup of the server's current rows is written without templates. If either the folder
    // or that backup fails, nothing on the server is changed.
    if (!QDir().mkpath(QFileInfo(kept).absolutePath()) || !backupServer(server, key, kept, &why)) {
        if (error)
            *error = QStringLiteral("没有能够先保存服务器上现有的数据（%1），没有恢复：%2")
                         .arg(QDir::toNativeSeparators(kept), why);
        return false;
    }
    // keptAs is set only once the kept copy exists.
    if (keptAs)
        *keptAs = kept;
    Database file;
    file.setDescriber(&DbMessages::describe);
    // The chosen file is opened read-only, so restoring never changes it.
    if (!file.open(chosen, key, error, Database::Access::ReadOnly))
        return false;
    // replace is true because the server normally already holds letters.
    return copyAll(file, server, true, nullptr, error);
}

} // namespace EngineCopy
