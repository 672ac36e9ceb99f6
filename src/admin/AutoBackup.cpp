#include "AutoBackup.h"

#include "DatabaseBackup.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/ProgramFolder.h"

#include <QDir>

void LoadAutoBackupSwitch(AppContext& ctx) { ctx.AutoBackupOnExit = ctx.settings.bakData() == 1 ? 1 : 0; }

void AutoBackup(AppContext& ctx) {
    if (ctx.AutoBackupOnExit != 1)
        return;
    QString error;
    if (!DatabaseBackup::backupTo(ProgramFolder::databasePath(ctx.programFolder), ctx.settings.databaseKey(),
                                  DatabaseBackup::autoBackupPath(ctx.programFolder), {}, &error))
        qWarning("Automatic backup not written: %s", qPrintable(error));
}
