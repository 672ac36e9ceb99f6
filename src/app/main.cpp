// The program's entry: the start-up order and nothing else.
#include "admin/AutoBackup.h"
#include "admin/DatabaseBackup.h"
#include "admin/ProgramLock.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/DataCon.h"
#include "core/ProgramFolder.h"
#include "core/Splash.h"
#include "core/Startup.h"
#include "legacy/LegacyStartup.h"
#include "reports/ReportSettings.h"
#include "shell/Main.h"
#include "ui/Manual.h"
#include "ui/Prompt.h"

#include <QApplication>
#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Startup::setUpApplication(app);

    const QString folder = ProgramFolder::path();
    Prompt prompt;
    // An installed program fills the user's folder from what it delivers, the first time only.
    if (const auto first = ProgramFolder::prepare(folder, ProgramFolder::deliveredPath()); !first.ok) {
        prompt.information(first.error);
        return 1;
    }
    Manual::install(ProgramFolder::manualPath(folder));
    // One program at a time on the database; a restarted program waits for the one that started it.
    const auto programLock = AcquireProgramLock(folder, QCoreApplication::arguments(), prompt);
    if (!programLock)
        return 0;

    // The key and the data are the owner's alone, whatever the files were given before.
    DatabaseBackup::protectFiles(folder);
    AppSettings settings(folder);
    if (const QString problem = ReportSettings::apply(settings); !problem.isEmpty())
        prompt.information(problem);
    // An office's old Access database in Data/: offered for conversion before anything opens it.
    if (LegacyStartup::offerConversion(folder, settings, prompt) == LegacyStartup::Outcome::Declined)
        return 0;
    TDataFrmCon dataModule;
    if (!Startup::openDatabaseAfterSplash(std::make_unique<TFrmSplash>(), dataModule, folder, settings, prompt))
        return 1;

    AppContext ctx(dataModule, prompt, settings, folder);
    LoadAutoBackupSwitch(ctx);
    TFrmMain main(ctx);
    main.showMaximized();
    if (!main.FormShow())
        return 0;
    return app.exec();
}
