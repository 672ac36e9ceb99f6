// The program's entry: the start-up order and nothing else.
#include "admin/AutoBackup.h"
#include "admin/ProgramLock.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/DataCon.h"
#include "shell/Main.h"
#include "core/ProgramFolder.h"
#include "core/Splash.h"
#include "ui/Prompt.h"
#include "ui/Skin.h"

#include <QApplication>
#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("栎川介绍信管理系统"));
    QApplication::setApplicationDisplayName(QStringLiteral("栎川介绍信管理系统"));
    Skin::apply(app);
    Prompt prompt;
    // One program at a time on the database; a restarted program waits for the one that started it.
    const auto programLock = AcquireProgramLock(ProgramFolder::path(), QCoreApplication::arguments(), prompt);
    if (!programLock)
        return 0;

    auto splash = std::make_unique<TFrmSplash>();
    splash->showAndWait();

    const QString folder = ProgramFolder::path();
    AppSettings settings(folder);
    TDataFrmCon dataModule;
    if (!dataModule.DataModuleCreate(folder, settings, prompt))
        return 1;

    AppContext ctx(dataModule, prompt, settings, folder);
    LoadAutoBackupSwitch(ctx);
    TFrmMain main(ctx);
    splash.reset();

    main.showMaximized();
    if (!main.FormShow())
        return 0;
    return app.exec();
}
