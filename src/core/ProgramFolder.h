#pragma once

#include <QString>
#include <QStringList>

// The folder the program works in, holding Data/, Report/, Backup/ and RAZConfig.ini. The first that applies:
//  1. the folder named by the environment variable INTRO_LETTERS_HOME (tests, portable installs);
//  2. the folder of the executable when it already is a program folder (RAZConfig.ini or Data/ beside it: a
//     portable copy, or build/app);
//  3. the folder named by [Folder] Home in intro-letters/intro-letters.ini of the user's or the system's
//     configuration folders (~/.config, then /etc/xdg): an office share, a server folder;
//  4. when the program is installed (its delivered files lie in ../share/intro-letters beside bin/), the folder
//     intro-letters in the user's data folder ($XDG_DATA_HOME, ~/.local/share);
//  5. otherwise the folder of the executable, as it always was.
namespace ProgramFolder {

QString path();
QString databasePath(const QString& folder);

// The file of the system-wide or user setting, relative to each configuration folder.
QString settingFileName();

// The read-only folder of what the package delivers (templates, settings, manual): share/intro-letters beside
// the executable's bin/, or empty when the program does not run from an installation.
QString deliveredPath();

// What prepare() found or did.
struct Preparation {
    bool ok = true;
    QString error;     // in Chinese, for the user
    QStringList made;  // what was copied or created, as paths
};

// Makes folder a working program folder the first time it is used (no RAZConfig.ini yet): the delivered
// templates, an empty Backup/, a new database made with the delivered settings, then the settings file, which
// is written last and so marks a finished folder. Each piece appears whole or not at all, and two programs
// starting at once take turns: the second finds the folder ready. A folder that has its settings file is left
// as it is (a missing database there stays the user's message to read), and so is any folder when there is
// nothing delivered.
Preparation prepare(const QString& folder, const QString& delivered);

// Where the manual's HTML lies: manual/ in the program folder, beside the executable, or among the delivered
// files. Empty when none holds one.
QString manualPath(const QString& folder);

} // namespace ProgramFolder
