#pragma once

#include <memory>

class AppSettings;
class Prompt;
class QApplication;
class QString;
class TDataFrmCon;
class TFrmSplash;

// The steps of start-up that come before the main window, apart from main() so that tests can take them.
namespace Startup {

// The program's name, look and language, before any window is made. No application display name is set:
// Qt would append it to every window's title, and a window's title is its caption alone.
void setUpApplication(QApplication& app);

// Shows the splash for its second, closes it, then opens the database. A fatal message (no database, or
// one that cannot be read) must never be hidden behind the splash, so the splash is gone first.
bool openDatabaseAfterSplash(std::unique_ptr<TFrmSplash> splash, TDataFrmCon& data, const QString& folder,
                             const AppSettings& settings, Prompt& prompt);

} // namespace Startup
