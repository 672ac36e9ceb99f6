#pragma once

#include <QString>

// The folder the program works in: the one named by INTRO_LETTERS_HOME when set (tests, portable installs),
// otherwise the folder of the executable. It holds Data/, Report/, Backup/, RAZConfig.ini and Help.chm.
namespace ProgramFolder {
QString path();
QString databasePath(const QString& folder);
} // namespace ProgramFolder
