/*
 * Carries out backup, restore, compact and check when the settings point to a database server.
 * Each command first calls connect, which takes the server from the settings and the password from
 * PGPASSWORD, and prints the reason when it cannot connect. Success messages go to standard output
 * and failures to standard error, and every command function returns 0 or 1 as the exit status.
 */
#include "ServerCommands.h"

#include "admin/DatabaseBackup.h"
#include "admin/EngineCopy.h"
#include "admin/ServerTidy.h"
#include "core/AppSettings.h"
#include "core/DatabaseSetup.h"
#include "core/DbMessages.h"
#include "db/Database.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace ServerCommands {

namespace {

void err(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }
void out(const QString& text) { std::fprintf(stdout, "%s\n", qPrintable(text)); }

// The server the settings name, with the password from libpq's password file or PGPASSWORD (a script has no
// one to ask).
bool connect(const AppSettings& settings, Database& db) {
    ServerSettings server = settings.serverSettings();
    server.password = qEnvironmentVariable("PGPASSWORD");
    db.setDescriber(&DbMessages::describe);
    DbError why;
    if (db.openServer(server, &why))
        return true;
    err(QStringLiteral("无法连接数据库服务器“%1”：%2").arg(server.display(), DbMessages::describeConnect(why)));
    return false;
}

} // namespace

// Writes the server's data to target through EngineCopy, passing the folder's Report directory
// along, then copies the report folder with DatabaseBackup::copyReports. The target's folder is
// created first. A missing Report folder is only noted in the success line, but a failed report
// copy returns 1 even though the backup file was written.
int backup(const QString& folder, const AppSettings& settings, const QString& target) {
    Database db;
    if (!connect(settings, db))
        return 1;
    QString error;
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        err(QStringLiteral("备份失败：无法创建文件夹“%1”").arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath())));
        return 1;
    }
    if (!EngineCopy::backupServer(db, settings.databaseKey(), target, &error,
                                  QDir(folder).filePath(QStringLiteral("Report")))) {
        err(QStringLiteral("备份失败：") + error);
        return 1;
    }
    bool missing = false;
    if (!DatabaseBackup::copyReports(folder, &missing, &error)) {
        err(QStringLiteral("备份已写到 %1，但报表文件夹没有复制：%2").arg(QDir::toNativeSeparators(target), error));
        return 1;
    }
    out(QStringLiteral("已把数据库服务器 %1 备份到 %2%3")
            .arg(db.serverName(), QDir::toNativeSeparators(target),
                 missing ? QStringLiteral("（没有可复制的 Report 文件夹）") : QString()));
    return 0;
}

// Replaces the server's data with the chosen backup; restoreServer first keeps the current data at
// a pre-restore path and reports in keptAs where it went. The backup's templates go into Report/
// only when bringTemplates is set; otherwise their count is only mentioned.
int restore(const QString& folder, const AppSettings& settings, const QString& chosen, bool bringTemplates) {
    Database db;
    if (!connect(settings, db))
        return 1;
    QString error, keptAs;
    if (!EngineCopy::restoreServer(chosen, settings.databaseKey(), db,
                                   DatabaseBackup::preRestorePath(folder, QDateTime::currentDateTime()), &keptAs,
                                   &error)) {
        err(QStringLiteral("恢复失败：") + error);
        return 1;
    }
    out(QStringLiteral("已从 %1 恢复数据库服务器 %2；恢复前服务器上的数据保存为 %3")
            .arg(QDir::toNativeSeparators(chosen), db.serverName(), QDir::toNativeSeparators(keptAs)));
    const QString reports = QDir(folder).filePath(QStringLiteral("Report"));
    if (!bringTemplates) {
        // templateCount reads the backup with the settings' key; a count of zero prints nothing.
        if (const int carried = DatabaseBackup::templateCount(chosen, settings.databaseKey()); carried > 0)
            out(QStringLiteral("备份中带有 %1 个报表模板；Report/ 保留了现有的模板（加 --templates 可以恢复它们）")
                    .arg(carried));
        return 0;
    }
    int written = 0;
    QString note;
    if (!DatabaseBackup::restoreTemplates(chosen, settings.databaseKey(), reports, &written, &note, &error)) {
        err(QStringLiteral("报表模板没有恢复：") + error);
        return 1;
    }
    out(QStringLiteral("已把 %1 个报表模板恢复到 Report/").arg(written));
    // A note from a successful template restore is printed on standard error after the count, and
    // it still makes the exit status 1.
    if (!note.isEmpty()) {
        err(note);
        return 1;
    }
    return 0;
}

// Without --repair this tidies the server's tables with ServerTidy and succeeds only when the
// outcome reports complete; the success line counts the entries of outcome.tidied.
int compact(const AppSettings& settings, bool repairAsked) {
    if (repairAsked) {
        // There is no file here to rescue: the server keeps its own files whole.
        err(QStringLiteral("拒绝执行 compact --repair：数据库在服务器上，服务器自己保证数据文件完整，"
                           "没有可以修复的本机数据库文件。不加 --repair 可以整理服务器上的数据表。"));
        return 1;
    }
    Database db;
    if (!connect(settings, db))
        return 1;
    ServerTidy::Outcome outcome;
    QString error;
    if (!ServerTidy::run(db, &outcome, &error)) {
        err(QStringLiteral("压缩失败：") + error);
        return 1;
    }
    if (!outcome.complete()) {
        err(outcome.describe());
        return 1;
    }
    out(QStringLiteral("已整理数据库服务器 %1 上的 %2 张数据表并更新统计信息").arg(db.serverName()).arg(outcome.tidied.size()));
    return 0;
}

// Prints the server name, the highest SchemaVersion and the row count of each required table. It
// fails when a table is missing or the schema is newer than this program. Missing tables are
// collected and reported after the present ones are listed; an older schema version is shown but
// not refused.
int check(const AppSettings& settings) {
    Database db;
    if (!connect(settings, db))
        return 1;
    bool ok = false;
    QString error;
    // The flag ok, not the value, tells a failed query from a version of 0.
    const int version = db.scalar(QStringLiteral("Select Max(Version) From SchemaVersion"), {}, &error, &ok).toInt();
    if (!ok) {
        err(QStringLiteral("检查失败：") + error);
        return 1;
    }
    out(QStringLiteral("数据库服务器：%1").arg(db.serverName()));
    out(QStringLiteral("结构版本：%1（本程序：%2）").arg(version).arg(DatabaseSetup::kSchemaVersion));
    QStringList absent;
    for (const QString& table : DatabaseBackup::requiredTables()) {
        if (!db.hasTable(table)) {
            absent << table;
            continue;
        }
        // The name from requiredTables is mapped by tableName and quoted before it goes into the
        // SQL.
        const qint64 rows =
            db.scalar(QStringLiteral("Select Count(*) From %1").arg(Database::quoteIdentifier(db.tableName(table))), {},
                      &error, &ok)
                .toLongLong();
        if (!ok) {
            err(QStringLiteral("检查失败：数据表 %1 无法读取：%2").arg(table, error));
            return 1;
        }
        // The negative field width left-aligns the name in 16 columns, so a 9-character name gets
        // 7 blanks of padding plus the format's own space before its count.
        out(QStringLiteral("%1 %2").arg(table, -16).arg(rows));
    }
    if (!absent.isEmpty()) {
        err(QStringLiteral("检查失败：服务器上缺少数据表 %1（请用建表帐户运行 intro-letters-cli init）")
                .arg(absent.join(QStringLiteral("、"))));
        return 1;
    }
    // Only a newer schema is refused; an equal or older version passes the check.
    if (version > DatabaseSetup::kSchemaVersion) {
        err(QStringLiteral("检查失败：服务器上的结构版本（%1）比本程序（%2）新，请使用新版程序")
                .arg(version)
                .arg(DatabaseSetup::kSchemaVersion));
        return 1;
    }
    return 0;
}

} // namespace ServerCommands
