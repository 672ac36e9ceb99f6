#include "AutoBackup.h"

#include "DatabaseBackup.h"
#include "FileOps.h"
#include "EngineCopy.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/ProgramFolder.h"
#include "db/Database.h"
#include "db/SecondConnection.h"
#include "ui/BackgroundTask.h"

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

void AutoBackup(AppContext& ctx, QWidget* parent) {
    if (ctx.AutoBackupOnExit != 1)
        return;
    const QString folder = ctx.programFolder;
    if (!QDir().mkpath(DatabaseBackup::backupFolder(folder))) {
        qWarning("Automatic backup not written: no folder %s", qPrintable(DatabaseBackup::backupFolder(folder)));
        return;
    }
    rotateAutoBackups(folder, QDate::currentDate());
    const QString target = DatabaseBackup::autoBackupPath(folder);
    const Database& window = ctx.connection();
    const bool server = window.isServer();
    const QByteArray key = ctx.settings.databaseKey();
    const QString dbPath = ProgramFolder::databasePath(folder);
    const QString reports = QDir(folder).filePath(QStringLiteral("Report"));
    // On a worker, so that the closing window goes on painting; stopping it leaves the earlier copies as they
    // are, so the file's copy may be stopped.
    const QString error = BackgroundTask::run(
        {parent, QStringLiteral("提示"), QStringLiteral("正在自动备份数据库……"), !server}, [&](WorkControl& control) {
            QString why;
            Database own;
            const bool written =
                server ? SecondConnection::open(own, window, key, &why) && EngineCopy::backupServer(own, key, target, &why, reports)
                       : DatabaseBackup::backupTo(
                             dbPath, key, target,
                             [&control](qint64 done, qint64 total) {
                                 control.setProgress(done, total);
                                 return !control.cancelled();
                             },
                             &why, reports);
            return written ? QString() : why.isEmpty() ? QStringLiteral("未知原因") : why;
        });
    if (!error.isEmpty())
        qWarning("Automatic backup not written: %s", qPrintable(error));
}
