#pragma once

class QCoreApplication;

// Qt's own texts in Chinese: the file and print dialogs, the edit fields' context menus, the buttons of
// standard boxes and the date pickers' calendars, as everything else on the screens is.
namespace Localisation {

// Loads Qt's Chinese translation (qtbase_zh_CN from Qt's translations folder) into the application and
// makes Chinese (China) the default locale. Once per application; later calls change nothing. False when
// the translation is not installed: the dialogs then stay in English, the program works on.
bool install(QCoreApplication& app);

} // namespace Localisation
