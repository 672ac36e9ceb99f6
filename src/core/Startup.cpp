/*
 * Sets up the application object, then shows the splash and opens the database, in that order.
 */
#include "Startup.h"

#include "DataCon.h"
#include "Splash.h"
#include "ui/Localisation.h"
#include "ui/Skin.h"

#include <QApplication>
#include <QIcon>

namespace Startup {

void setUpApplication(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("栎川介绍信管理系统"));
    // The icon of every window, and the desktop entry the desktop shows for them.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/data/icons/intro-letters.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("intro-letters"));
    Skin::apply(app);
    Localisation::install(app);
}

bool openDatabaseAfterSplash(std::unique_ptr<TFrmSplash> splash, TDataFrmCon& data, const QString& folder,
                             const AppSettings& settings, Prompt& prompt) {
    if (splash) {
        splash->showAndWait();
        // Destroying the splash here takes it off screen before DataModuleCreate can show a
        // message; a null splash skips the wait.
        splash.reset();
    }
    return data.DataModuleCreate(folder, settings, prompt);
}

} // namespace Startup
