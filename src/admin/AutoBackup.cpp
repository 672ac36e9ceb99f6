#include "AutoBackup.h"

#include "DatabaseBackup.h"
#include "FileOps.h"
#include "EngineCopy.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/ProgramFolder.h"
#include "db/Database.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

void LoadAutoBackupSwitch(AppContext& ctx) { ctx.AutoBackupOnExit = ctx.settings.bakData() == 1 ? 1 : 0; }

QString autoBackupDayPath(const QString& programFolder, const QDate& day) {
    return QDir(DatabaseBackup::backupFolder(programFolder))
        .filePath(QStringLiteral("系统自动备份") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".bak"));
}

void rotateAutoBackups(const QString& programFolder, const QDate& today) {
    const QString current = DatabaseBackup::autoBackupPath(programFolder);
    const QFileInfo info(current);
    // The copy under the fixed name is from the last day the program was closed; on a new day it moves to a
    // name of its own day before today's copy takes the fixed name.
    if (info.isFile() && !info.isSymLink()) {
        const QDate written = info.lastModified().date();
        if (written.isValid() && written != today) {
            const QString dated = autoBackupDayPath(programFolder, written);
            QString why;
            if (!QFileInfo::exists(dated) && !FileOps::replaceFile(current, dated, &why))
                qWarning("Automatic backup of %s not kept: %s", qPrintable(written.toString(Qt::ISODate)),
                         qPrintable(why));
        }
    }
    // The newest kAutoBackupDays - 1 earlier days stay beside today's; older ones go. Days without a run of
    // the program make no gap: a long holiday still leaves a week of copies.
    static const QRegularExpression dated(QStringLiteral("^系统自动备份(\\d{4}-\\d{2}-\\d{2})\\.bak$"));
    QStringList days;
    const QDir folder(DatabaseBackup::backupFolder(programFolder));
    for (const QFileInfo& f : folder.entryInfoList({QStringLiteral("系统自动备份*.bak")}, QDir::Files)) {
        const auto m = dated.match(f.fileName());
        if (m.hasMatch() && QDate::fromString(m.captured(1), Qt::ISODate).isValid() && !f.isSymLink())
            days << f.fileName();
    }
    std::sort(days.begin(), days.end(), std::greater<>());
    for (qsizetype i = kAutoBackupDays - 1; i < days.size(); ++i)
        QFile::remove(folder.filePath(days.at(i)));
}

void AutoBackup(AppContext& ctx) {
    if (ctx.AutoBackupOnExit != 1)
        return;
    const QString folder = ctx.programFolder;
    if (!QDir().mkpath(DatabaseBackup::backupFolder(folder))) {
        qWarning("Automatic backup not written: no folder %s", qPrintable(DatabaseBackup::backupFolder(folder)));
        return;
    }
    rotateAutoBackups(folder, QDate::currentDate());
    QString error;
    const QString target = DatabaseBackup::autoBackupPath(folder);
    const bool written =
        ctx.connection().isServer()
            ? EngineCopy::backupServer(ctx.connection(), ctx.settings.databaseKey(), target, &error,
                                       QDir(folder).filePath(QStringLiteral("Report")))
            : DatabaseBackup::backupTo(ProgramFolder::databasePath(folder), ctx.settings.databaseKey(), target, {},
                                       &error, QDir(folder).filePath(QStringLiteral("Report")));
    if (!written)
        qWarning("Automatic backup not written: %s", qPrintable(error));
}
