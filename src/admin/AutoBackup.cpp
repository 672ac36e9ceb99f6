#include "AutoBackup.h"

#include "DatabaseBackup.h"
#include "EngineCopy.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/ProgramFolder.h"
#include "db/Database.h"

#include <QDir>

void LoadAutoBackupSwitch(AppContext& ctx) { ctx.AutoBackupOnExit = ctx.settings.bakData() == 1 ? 1 : 0; }

void AutoBackup(AppContext& ctx) {
    if (ctx.AutoBackupOnExit != 1)
        return;
    QString error;
    const QString target = DatabaseBackup::autoBackupPath(ctx.programFolder);
    const bool written =
        ctx.connection().isServer()
            ? EngineCopy::backupServer(ctx.connection(), ctx.settings.databaseKey(), target, &error)
            : DatabaseBackup::backupTo(ProgramFolder::databasePath(ctx.programFolder), ctx.settings.databaseKey(),
                                       target, {}, &error);
    if (!written)
        qWarning("Automatic backup not written: %s", qPrintable(error));
}
