#pragma once

#include <QString>

class AppSettings;

// The administrator's commands when RAZConfig.ini names a database server: they act on the server, never on
// a Data/Data.mdb that may lie stale in the program folder. Each returns the command's exit code and has said
// what it did (standard output) or why not (standard error).
namespace ServerCommands {

// One snapshot of the server as a backup file of the single-seat format, with this seat's templates.
int backup(const QString& folder, const AppSettings& settings, const QString& target);
// The backup's rows replace the server's, after a copy of what the server holds; refused while other seats
// are connected.
int restore(const QString& folder, const AppSettings& settings, const QString& chosen, bool bringTemplates);
// The server's VACUUM (ANALYZE) on the tables this account may tidy; what was skipped is said.
int compact(const AppSettings& settings, bool repairAsked);
// The server's schema, its version and the row count of every table of the program.
int check(const AppSettings& settings);

} // namespace ServerCommands
