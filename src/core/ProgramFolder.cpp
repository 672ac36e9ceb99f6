#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace ProgramFolder {

QString path() {
    const QString home = qEnvironmentVariable("INTRO_LETTERS_HOME");
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QString databasePath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("Data/Data.mdb")); }

} // namespace ProgramFolder
