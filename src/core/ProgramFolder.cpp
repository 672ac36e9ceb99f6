/*
 * Finds the folder that holds the program's data and, on first use, fills it from the delivered
 * share folder. path() picks the folder and prepare() fills it. Each copy is built in a sibling
 * named after the process id and then renamed, so a half-copied Report folder or settings file
 * never appears under its real name. The settings file is written last: its presence marks a
 * finished folder, so a start that failed partway is retried, and the pieces already made are
 * kept.
 */
#include "ProgramFolder.h"

#include "AppSettings.h"
#include "DatabaseSetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>

namespace ProgramFolder {

namespace {

// One name serves as the settings subfolder, the share folder and the per-user data folder.
const QString kName = QStringLiteral("intro-letters");

QString executableFolder() {
    // With no application object yet, the working directory stands in for the executable's folder.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

bool isProgramFolder(const QString& folder) {
    const QDir dir(folder);
    // Either marker alone is enough: the settings file or a Data subfolder.
    return dir.exists(AppSettings::fileName()) || QFileInfo(dir.filePath(QStringLiteral("Data"))).isDir();
}

// [Folder] Home of the first setting file found, the user's before the system's. A relative path is taken
// from the setting file's folder, "~" from the user's home.
QString configuredFolder() {
    // locate looks in the user's config locations before the system's. Its result is empty when no
    // file exists.
    const QString file = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, settingFileName());
    if (file.isEmpty())
        return {};
    const QSettings ini(file, QSettings::IniFormat);
    QString home = ini.value(QStringLiteral("Folder/Home")).toString().trimmed();
    if (home.isEmpty())
        return {};
    // Only "~" and "~/..." are expanded, not "~name". For example, "~/letters" becomes the home
    // path followed by "/letters".
    if (home == QLatin1String("~") || home.startsWith(QLatin1String("~/")))
        home = QDir::homePath() + home.mid(1);
    // An absolute Home is kept as it is, and a relative one is joined to the folder the setting
    // file sits in. cleanPath then folds any "..".
    return QDir::cleanPath(QFileInfo(file).absoluteDir().absoluteFilePath(home));
}

// Copies a folder's files into target, which must not exist yet, by way of a sibling that is renamed at the end.
bool copyFolderWhole(const QString& source, const QString& target, QString* error) {
    // The pid suffix keeps two processes from building in the same sibling. A leftover sibling
    // with the same name is cleared first.
    const QString building = target + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid());
    QDir(building).removeRecursively();
    bool ok = QDir().mkpath(building);
    const QDir from(source);
    QDirIterator it(source, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (ok && it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString to = QDir(building).filePath(from.relativeFilePath(entry.filePath()));
        ok = entry.isDir() ? QDir().mkpath(to) : QFile::copy(entry.filePath(), to);
        // Delivered files may be read-only. The copies get the owner's write bit so the user can
        // change them.
        if (ok && entry.isFile())
            QFile(to).setPermissions(QFile(to).permissions() | QFile::WriteOwner | QFile::WriteUser);
    }
    // The target only appears once the whole copy has succeeded.
    if (ok && !QDir().rename(building, target))
        ok = false;
    // On any failure the partial sibling is removed, so the target is never created.
    if (!ok) {
        QDir(building).removeRecursively();
        *error = QStringLiteral("无法把“%1”复制到“%2”。")
                     .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(target));
    }
    return ok;
}

bool copyFileWhole(const QString& source, const QString& target, QString* error) {
    const QString building = target + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid());
    QFile::remove(building);
    bool ok = QFile::copy(source, building);
    if (ok) {
        // The delivered file is read-only; the user's copy is theirs to change.
        QFile(building).setPermissions(QFile(building).permissions() | QFile::WriteOwner | QFile::WriteUser);
        ok = QFile::rename(building, target);
    }
    if (!ok) {
        QFile::remove(building);
        *error = QStringLiteral("无法把“%1”复制到“%2”。")
                     .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(target));
    }
    return ok;
}

} // namespace

// This path is relative to a config location: the folder and the file share one name.
QString settingFileName() { return kName + QLatin1Char('/') + kName + QStringLiteral(".ini"); }

QString path() {
    // The environment variable wins over every other choice. A relative value is taken from the
    // working directory.
    const QString home = qEnvironmentVariable("INTRO_LETTERS_HOME");
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    const QString beside = executableFolder();
    // A folder beside the executable that already holds data is a portable install.
    if (isProgramFolder(beside))
        return beside;
    if (const QString configured = configuredFolder(); !configured.isEmpty())
        return configured;
    // The per-user data location is used only for an installed layout, which deliveredPath
    // recognises by its share folder.
    if (!deliveredPath().isEmpty()) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!data.isEmpty())
            return QDir(data).filePath(kName);
    }
    return beside;
}

QString databasePath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("Data/Data.mdb")); }

QString deliveredPath() {
    // The installed layout is the executable's folder, then ../share, then the program's name. It
    // counts only when a Report folder is there.
    const QDir dir(executableFolder() + QStringLiteral("/../share/") + kName);
    return dir.exists(QStringLiteral("Report")) ? QDir::cleanPath(dir.absolutePath()) : QString();
}

Preparation prepare(const QString& folder, const QString& delivered) {
    Preparation result;
    const QDir dir(folder);
    const QString settingsFile = dir.filePath(AppSettings::fileName());
    // The function does nothing when there is no delivered folder or the settings file already
    // exists, since that file marks a finished folder.
    if (delivered.isEmpty() || QFileInfo::exists(settingsFile))
        return result;
    if (!QDir().mkpath(folder)) {
        result.ok = false;
        result.error = QStringLiteral("无法创建程序文件夹“%1”。").arg(QDir::toNativeSeparators(folder));
        return result;
    }
    // Two first starts at once: the second waits here and then finds the settings file.
    QLockFile lock(dir.filePath(QStringLiteral(".first-use.lock")));
    // A lock older than 120000 ms (two minutes) counts as stale, and tryLock waits up to the same
    // two minutes.
    lock.setStaleLockTime(120000);
    if (!lock.tryLock(120000)) {
        result.ok = false;
        result.error = QStringLiteral("程序文件夹“%1”正由另一个程序准备，请稍后再试。").arg(QDir::toNativeSeparators(folder));
        return result;
    }
    // The check runs again now that the lock is held, because the other process may have finished
    // the folder meanwhile.
    if (QFileInfo::exists(settingsFile))
        return result;

    const QDir from(delivered);
    QString error;
    const QString report = dir.filePath(QStringLiteral("Report"));
    // An existing Report folder is kept and never overwritten.
    if (from.exists(QStringLiteral("Report")) && !QFileInfo::exists(report)) {
        if (!copyFolderWhole(from.filePath(QStringLiteral("Report")), report, &error)) {
            result.ok = false;
            result.error = error;
            return result;
        }
        result.made << report;
    }
    const QString backup = dir.filePath(QStringLiteral("Backup"));
    // If the Backup folder cannot be made, preparation does not fail. It is simply left out of
    // made.
    if (!QFileInfo::exists(backup) && QDir().mkpath(backup))
        result.made << backup;

    // The database is made with the delivered settings, the key and password the folder will be read with.
    const AppSettings deliveredSettings(delivered);
    const QString database = databasePath(folder);
    // An existing database is kept. Only a missing one is created, with the delivered key and
    // default password.
    if (!QFileInfo::exists(database)) {
        if (!DatabaseSetup::create(database, deliveredSettings.databaseKey(), deliveredSettings.defaultPassword(),
                                   &error)) {
            result.ok = false;
            result.error = error;
            return result;
        }
        result.made << database;
    }
    const QString deliveredSettingsFile = from.filePath(AppSettings::fileName());
    if (QFileInfo::exists(deliveredSettingsFile)) {
        if (!copyFileWhole(deliveredSettingsFile, settingsFile, &error)) {
            result.ok = false;
            result.error = error;
            return result;
        }
    } else {
        // Nothing to copy: an empty settings file still marks the folder as made, every value at its default.
        QFile empty(settingsFile + QStringLiteral(".new"));
        // The comma operator closes the file before the rename. When open fails, the rename is
        // never tried.
        if (!empty.open(QIODevice::WriteOnly) || (empty.close(), !QFile::rename(empty.fileName(), settingsFile))) {
            QFile::remove(empty.fileName());
            result.ok = false;
            result.error = QStringLiteral("无法写入“%1”。").arg(QDir::toNativeSeparators(settingsFile));
            return result;
        }
    }
    result.made << settingsFile;
    return result;
}

QString manualPath(const QString& folder) {
    // The manual is looked for in the data folder first, then beside the executable, then in the
    // delivered share folder. The first one holding index.html wins, and the result is empty when
    // none does.
    QStringList candidates{QDir(folder).filePath(QStringLiteral("manual")),
                           QDir(executableFolder()).filePath(QStringLiteral("manual"))};
    if (const QString delivered = deliveredPath(); !delivered.isEmpty())
        candidates << QDir(delivered).filePath(QStringLiteral("manual"));
    for (const QString& candidate : candidates)
        if (QFileInfo::exists(QDir(candidate).filePath(QStringLiteral("index.html"))))
            return QDir::cleanPath(candidate);
    return {};
}

} // namespace ProgramFolder
