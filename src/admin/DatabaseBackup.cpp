#include "DatabaseBackup.h"

#include "FileOps.h"
#include "core/DatabaseSetup.h"
#include "db/Database.h"
#include "ui/Resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace DatabaseBackup {

namespace {

QString schemaScript() {
    ensureResources();
    QFile f(QStringLiteral(":/data/schema.sql"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// A failed check in words for the user; the engine's own lines are details (damageDetails), never the message.
QString damageText(const OnlineBackup::Inspection&) { return QStringLiteral("数据库文件已损坏"); }

QString damageDetails(const OnlineBackup::Inspection& found) { return found.problems.join(QLatin1Char('\n')); }

// The tables a clerk knows by name; the others are named as the database names them.
QString tableTitle(const QString& table) {
    static const QHash<QString, QString> titles{
        {QStringLiteral("R_RefList"), QStringLiteral("介绍信")},      {QStringLiteral("R_Item"), QStringLiteral("账套")},
        {QStringLiteral("I_SysUser"), QStringLiteral("用户")},        {QStringLiteral("E_XMJL"), QStringLiteral("项目经理")},
        {QStringLiteral("E_JSFZR"), QStringLiteral("技术负责人")},    {QStringLiteral("E_SGR"), QStringLiteral("施工员")},
        {QStringLiteral("E_ZJR"), QStringLiteral("质检员")},          {QStringLiteral("E_AQR"), QStringLiteral("安全员")},
    };
    const QString title = titles.value(table);
    return title.isEmpty() ? table : title + QStringLiteral("（") + table + QStringLiteral("）");
}

} // namespace

QString backupFolder(const QString& programFolder) { return QDir(programFolder).filePath(QStringLiteral("Backup")); }

QString proposedBackupPath(const QString& programFolder, const QDate& day) {
    return QDir(backupFolder(programFolder))
        .filePath(QStringLiteral("数据备份") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".bak"));
}

QString autoBackupPath(const QString& programFolder) {
    return QDir(backupFolder(programFolder)).filePath(QStringLiteral("系统自动备份.bak"));
}

QString preRestorePath(const QString& programFolder, const QDateTime& when) {
    return QDir(backupFolder(programFolder))
        .filePath(QStringLiteral("恢复前自动备份") + when.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                  QStringLiteral(".bak"));
}

bool backupTo(const QString& dbPath, const QByteArray& key, const QString& target,
              const OnlineBackup::Progress& progress, QString* error) {
    const QFileInfo where(target);
    if (!QDir().mkpath(where.absolutePath()))
        return fail(error, FileOps::describe(QStringLiteral("创建文件夹"), where.absolutePath(),
                                             QStringLiteral("没有写入权限")));
    if (where.exists() && where.isDir())
        return fail(error, QStringLiteral("“%1”是一个文件夹").arg(QDir::toNativeSeparators(target)));
    const QString temp = FileOps::temporaryName(where.absolutePath(), QStringLiteral("~BK"));
    QString why;
    if (!OnlineBackup::copy(dbPath, key, temp, progress, &why))
        return fail(error, QStringLiteral("复制数据库失败：") + why);
    OnlineBackup::Inspection found;
    if (!OnlineBackup::inspect(temp, key, false, &found, &why) || !found.intact) {
        QFile::remove(temp);
        return fail(error, QStringLiteral("备份文件校验不通过：") + (found.opened ? damageText(found) : why));
    }
    if (!FileOps::replaceFile(temp, target, &why)) {
        QFile::remove(temp);
        return fail(error, why);
    }
    return true;
}

bool copyReports(const QString& programFolder, bool* missing, QString* error) {
    const QString source = QDir(programFolder).filePath(QStringLiteral("Report"));
    *missing = !QFileInfo(source).isDir();
    if (*missing)
        return true;
    return FileOps::copyFolderMerged(source, QDir(backupFolder(programFolder)).filePath(QStringLiteral("Report")),
                                     error);
}

QStringList requiredTables() {
    static const QStringList tables = [] {
        QStringList found;
        const QRegularExpression create(QStringLiteral("CREATE\\s+TABLE\\s+(\\w+)"),
                                        QRegularExpression::CaseInsensitiveOption);
        auto it = create.globalMatch(schemaScript());
        while (it.hasNext())
            found << it.next().captured(1);
        return found;
    }();
    return tables;
}

bool checkRestoreFile(const QString& path, const QByteArray& key, QString* reason) {
    OnlineBackup::Inspection found;
    QString why;
    if (!OnlineBackup::inspect(path, key, false, &found, &why))
        return fail(reason, why);
    if (!found.intact)
        return fail(reason, damageText(found));
    QStringList absent;
    for (const QString& table : requiredTables())
        if (!found.tables.contains(table, Qt::CaseInsensitive))
            absent << table;
    if (requiredTables().isEmpty() || !absent.isEmpty())
        return fail(reason, QStringLiteral("文件不是本系统的数据库（缺少数据表 %1）").arg(absent.join(QStringLiteral("、"))));
    if (found.schemaVersion < 0)
        return fail(reason, QStringLiteral("文件不是本系统的数据库（没有结构版本记录）"));
    if (found.schemaVersion > DatabaseSetup::kSchemaVersion)
        return fail(reason, QStringLiteral("备份文件的结构版本（%1）比本程序（%2）新，请使用新版程序恢复")
                                .arg(found.schemaVersion)
                                .arg(DatabaseSetup::kSchemaVersion));
    return true;
}

bool restoreFrom(const QString& chosen, const QString& dbPath, const QByteArray& key, const QString& preRestoreCopy,
                 Database* connection, QString* error) {
    QString why;
    // The file is checked as the copy that will be put in place, so what passed the check is what is used.
    const QString incoming = dbPath + QStringLiteral(".new");
    QFile::remove(incoming);
    if (!FileOps::copyFile(chosen, incoming, &why))
        return fail(error, why);
    if (!checkRestoreFile(incoming, key, &why)) {
        QFile::remove(incoming);
        return fail(error, why);
    }

    const bool wasOpen = connection && connection->isOpen();
    auto giveUp = [&](const QString& reason) {
        QFile::remove(incoming);
        if (wasOpen) {
            QString ignored;
            connection->open(dbPath, key, &ignored);
        }
        return fail(error, reason);
    };
    if (wasOpen)
        connection->close();
    // A journal beside the database belongs to the old file: the new one must not inherit it.
    if (QFileInfo::exists(dbPath + QStringLiteral("-journal")))
        return giveUp(QStringLiteral("当前数据库还有未完成的写入，请重新启动程序后再恢复"));
    // With the connection closed and no journal the file is one committed state: its bytes are a backup. The
    // rename below takes the name of the database away from that file, so it can be kept by a second name
    // instead of a copy of its bytes.
    const QFileInfo kept(preRestoreCopy);
    if (!QDir().mkpath(kept.absolutePath()))
        return giveUp(FileOps::describe(QStringLiteral("创建文件夹"), kept.absolutePath(), QStringLiteral("没有写入权限")));
    const QString keeping = FileOps::temporaryName(kept.absolutePath(), QStringLiteral("~BK"));
    bool linked = false;
    if (!FileOps::keepAs(dbPath, keeping, &linked, &why))
        return giveUp(QStringLiteral("恢复前无法备份当前数据库：") + why);
    if (!FileOps::replaceFile(keeping, preRestoreCopy, &why)) {
        QFile::remove(keeping);
        return giveUp(QStringLiteral("恢复前无法备份当前数据库：") + why);
    }
    if (!FileOps::replaceFile(incoming, dbPath, &why)) {
        // The database stays and is opened again: a second name of it would change with it, so it goes.
        if (linked)
            QFile::remove(preRestoreCopy);
        return giveUp(why);
    }
    return true;
}

QString RepairReport::describe() const {
    QStringList lines;
    lines << damage + QStringLiteral("。");
    lines << QStringLiteral("修复前后各数据表的记录数：");
    for (const auto& [table, after] : rows.copied) {
        const qint64 before = rows.before.value(table, -1);
        if (before == 0 && after == 0)
            continue;
        QString line = QStringLiteral("  ") + tableTitle(table) + QStringLiteral("：");
        if (before < 0)
            line += QStringLiteral("原有记录数无法统计，修复后 %1 条").arg(after);
        else if (after < before)
            line += QStringLiteral("原有 %1 条，修复后 %2 条，缺少 %3 条").arg(before).arg(after).arg(before - after);
        else
            line += QStringLiteral("原有 %1 条，修复后 %2 条").arg(before).arg(after);
        lines << line;
    }
    if (rows.unreadablePages > 0)
        lines << QStringLiteral("数据库文件中有 %1 个数据页无法读取。").arg(rows.unreadablePages);
    if (rows.mayHaveLost())
        lines << QStringLiteral("修复后的记录少于原有记录（或无法确定是否完整），缺少的记录将无法找回。");
    return lines.join(QLatin1Char('\n'));
}

CompactResult compact(const QString& dbPath, const QByteArray& key, const QString& backupDir,
                      const ConfirmRepair& confirm, QString* error) {
    const QFileInfo db(dbPath);
    if (!db.isFile()) {
        fail(error, QStringLiteral("数据库文件不存在"));
        return CompactResult::Failed;
    }
    if (!db.isWritable()) {
        fail(error, QStringLiteral("数据库文件是只读的"));
        return CompactResult::Failed;
    }
    OnlineBackup::Inspection source;
    QString why;
    const QString temp = FileOps::temporaryName(db.absolutePath(), QStringLiteral("~CP"));
    bool exported = false;
    // The source is checked and, when intact, exported on one connection: its pages are read once for both.
    if (!OnlineBackup::inspectAndExport(dbPath, key, temp, true, &source, &exported, &why)) {
        fail(error, why);
        return CompactResult::Failed;
    }

    if (source.intact) {
        if (!exported) {
            fail(error, QStringLiteral("无法写出压缩后的数据库"));
            return CompactResult::Failed;
        }
        OnlineBackup::Inspection copy;
        if (!OnlineBackup::inspect(temp, key, true, &copy, &why) || !copy.intact ||
            copy.rowCounts != source.rowCounts) {
            QFile::remove(temp);
            fail(error, QStringLiteral("压缩后的数据库校验不通过") + (why.isEmpty() ? QString() : QStringLiteral("：") + why));
            return CompactResult::Failed;
        }
        if (!FileOps::replaceFile(temp, dbPath, &why)) {
            QFile::remove(temp);
            fail(error, why);
            return CompactResult::Failed;
        }
        return CompactResult::Compacted;
    }

    RepairReport report;
    report.damage = damageText(source);
    report.details = damageDetails(source);
    if (!confirm) {
        fail(error, report.damage);
        return CompactResult::Failed;
    }
    if (!OnlineBackup::salvage(dbPath, key, temp, schemaScript(), &report.rows, &why)) {
        fail(error, report.damage + QStringLiteral("，也无法从中读出数据：") + why);
        return CompactResult::Failed;
    }
    OnlineBackup::Inspection rescued;
    if (!OnlineBackup::inspect(temp, key, false, &rescued, &why) || !rescued.intact) {
        QFile::remove(temp);
        fail(error, report.damage + QStringLiteral("，读出的数据校验不通过"));
        return CompactResult::Failed;
    }
    // A rescue that kept every row needs no consent; one that lost rows, or cannot tell, does.
    if (report.rows.mayHaveLost() && !confirm(report)) {
        QFile::remove(temp);
        fail(error, QStringLiteral("操作员没有同意替换损坏的数据库"));
        return CompactResult::Declined;
    }
    const QString kept = QDir(backupDir).filePath(QStringLiteral("损坏的数据库") +
                                                  QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                                                  QStringLiteral(".bak"));
    if (!QDir().mkpath(backupDir) || !FileOps::copyFile(dbPath, kept, &why)) {
        QFile::remove(temp);
        fail(error, QStringLiteral("无法保留损坏的数据库：") + why);
        return CompactResult::Failed;
    }
    if (!FileOps::replaceFile(temp, dbPath, &why)) {
        QFile::remove(temp);
        fail(error, why);
        return CompactResult::Failed;
    }
    return CompactResult::Repaired;
}

} // namespace DatabaseBackup

bool CompactAccess(const QString& dbPath, const QByteArray& key) {
    return DatabaseBackup::compact(dbPath, key, QString(), {}, nullptr) == DatabaseBackup::CompactResult::Compacted;
}
