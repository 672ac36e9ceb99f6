#pragma once

#include <QString>

class AppSettings;
class Prompt;
class QWidget;

// At start-up, before the database is opened: when Data/Data.mdb is an old Access file (its header says so),
// the clerk is asked whether to convert it now. Yes converts it with a progress dialog (取消 stops with nothing
// changed) and shows what came in; No leaves the file as it is.
namespace LegacyStartup {

enum class Outcome {
    NotLegacy,  // the database is not an Access file: start-up goes on as always
    Converted,  // the database is now this program's: start-up goes on
    Declined,   // No, 取消 or a failure: the old file is untouched and the program ends
};

Outcome offerConversion(const QString& programFolder, const AppSettings& settings, Prompt& prompt, QWidget* parent = nullptr,
                        const QString& readerProgram = {});

} // namespace LegacyStartup
