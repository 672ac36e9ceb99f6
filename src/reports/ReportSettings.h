#pragma once

#include <QString>

class AppSettings;

// Hands the program's settings that concern templates to the report engine, which reads no settings file
// of its own. Called once at start-up by the program and by the command-line tool.
namespace ReportSettings {

// Empty when every value was taken; otherwise the message for the user, and the engine keeps its default.
QString apply(const AppSettings& settings);

} // namespace ReportSettings
