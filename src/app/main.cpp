// The program's entry: the start-up order and nothing else.
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/DataCon.h"
#include "core/ProgramFolder.h"
#include "core/Splash.h"
#include "core/Startup.h"
#include "shell/Main.h"
#include "ui/Prompt.h"

#include <QApplication>
#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Startup::setUpApplication(app);

    const QString folder = ProgramFolder::path();
    AppSettings settings(folder);
    Prompt prompt;
    TDataFrmCon dataModule;
    if (!Startup::openDatabaseAfterSplash(std::make_unique<TFrmSplash>(), dataModule, folder, settings, prompt))
        return 1;

    AppContext ctx(dataModule, prompt, settings, folder);
    TFrmMain main(ctx);
    main.showMaximized();
    if (!main.FormShow())
        return 0;
    return app.exec();
}
