/*
 * Decides whether a path may be written by working out where a write to it would land and
 * comparing that with the registered families and folders. landing follows symbolic links and
 * makes the existing part canonical. sameFile compares existing files by identity, isUnder
 * compares path prefixes using the platform's folder case rule, and linkedInto searches a folder
 * for another hard link of an existing target. refusal checks every family first, then every
 * folder, and returns the first refusal it builds, or an empty string.
 */
#include "ProtectedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
// Windows and macOS folders are taken to ignore case, so folder comparisons there ignore it too.
constexpr Qt::CaseSensitivity FolderCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity FolderCase = Qt::CaseSensitive;
#endif

// std::filesystem wants a wide string on Windows and the locale's bytes (QFile::encodeName)
// elsewhere.
fs::path nativePath(const QString& path) {
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

// On Windows the separators become "/" so the result compares with Qt-style paths.
QString fromNative(const fs::path& path) {
#ifdef Q_OS_WIN
    return QDir::fromNativeSeparators(QString::fromStdWString(path.wstring()));
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

// Where writing to path would land: links followed to their end even when the end does not exist yet (a
// dangling link to a journal would create it), then the existing part of the path made canonical. ".." is
// left to the file system, which takes it after a link, not before.
QString landing(const QString& path) {
    std::error_code ec;
    fs::path p = fs::absolute(nativePath(path), ec);
    // When the path cannot be made absolute, Qt's own absolute, cleaned path is used and no links
    // are followed.
    if (ec)
        return QDir::cleanPath(QDir(path).absolutePath());
    // At most 40 hops, so a link loop ends instead of spinning; p keeps wherever the walk stopped.
    for (int hop = 0; hop < 40; ++hop) {
        const fs::file_status status = fs::symlink_status(p, ec);
        if (ec || !fs::is_symlink(status))
            break;
        const fs::path to = fs::read_symlink(p, ec);
        if (ec)
            break;
        // A relative link target is read against the folder holding the link, not against the
        // current directory.
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    // weakly_canonical resolves the part that exists and keeps the rest as written; if it fails,
    // the lexically normalised path is used.
    const fs::path real = fs::weakly_canonical(p, ec);
    return QDir::cleanPath(fromNative(ec ? p.lexically_normal() : real));
}

bool sameFile(const QString& a, const QString& b) {
    std::error_code ec;
    // A path that does not exist sets ec, so a missing file never counts as the same file.
    return fs::equivalent(nativePath(a), nativePath(b), ec) && !ec;
}

bool isUnder(const QString& path, const QString& folder) {
    // The trailing slash keeps "/data/back" from covering "/data/backups/x".
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix, FolderCase);
}

// A file that already exists may be another hard link of a protected one: writing it in place writes theirs.
bool linkedInto(const QString& target, const QString& folder, bool deep) {
    std::error_code ec;
    const fs::path t = nativePath(target);
    // Only an existing regular file with two or more links can share its contents with a file in
    // folder; anything else returns false at once.
    if (!fs::is_regular_file(t, ec) || fs::hard_link_count(t, ec) < 2 || ec)
        return false;
    const QString real = landing(folder);
    // Folders the process may not read are skipped instead of ending the walk; any other error
    // ends it as not found.
    const auto options = fs::directory_options::skip_permission_denied;
    if (deep) {
        for (auto it = fs::recursive_directory_iterator(nativePath(real), options, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (fs::equivalent(it->path(), t, ec) && !ec)
                return true;
    } else {
        for (auto it = fs::directory_iterator(nativePath(real), options, ec); !ec && it != fs::directory_iterator();
             it.increment(ec))
            if (fs::equivalent(it->path(), t, ec) && !ec)
                return true;
    }
    return false;
}

} // namespace

void ProtectedFiles::addFamily(const QString& path, const QString& what) {
    // An empty path is ignored, and a family never carries the backups allowance.
    if (!path.isEmpty())
        m_families.append({path, what, false});
}

void ProtectedFiles::addFolder(const QString& folder, const QString& what, bool backups) {
    if (!folder.isEmpty())
        m_folders.append({folder, what, backups});
}

QString ProtectedFiles::refusal(const QString& target, Purpose purpose) const {
    // With no target or nothing registered, anything may be written.
    if (target.isEmpty() || isEmpty())
        return {};
    const QString lands = landing(target);
    // The real folder and name of the landing spot match family members that do not exist yet.
    const QString landsFolder = QFileInfo(lands).path();
    const QString landsName = QFileInfo(lands).fileName();
    auto refuse = [&](const QString& what) {
        // The third placeholder takes the backup wording only for Purpose::Backup and is empty
        // otherwise.
        return QStringLiteral("“%1”是%2，不能%3保存到它上面，请另选文件名。")
            .arg(QDir::toNativeSeparators(target), what,
                 purpose == Purpose::Backup ? QStringLiteral("把备份") : QString());
    };
    for (const Entry& family : m_families) {
        const QFileInfo own(family.path);
        const QString ownName = own.fileName();
        const QString ownFolder = landing(own.absolutePath());
        if (sameFile(target, family.path))
            return refuse(family.what);
        // The folder follows FolderCase but the name prefix always ignores case: with "Data.mdb"
        // registered, a target landing in the same real folder as "data.mdb-journal" is refused.
        if (landsFolder.compare(ownFolder, FolderCase) == 0 && landsName.startsWith(ownName, Qt::CaseInsensitive))
            return refuse(family.what);
        // A hard link elsewhere to the database's journal or lock writes them as surely as their own name.
        std::error_code ec;
        // Only a target with more than one link can be a second name of a family member, so the
        // folder scan runs only then.
        if (fs::hard_link_count(nativePath(target), ec) > 1 && !ec) {
            const QDir folder(ownFolder);
            for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
                if (name.startsWith(ownName, Qt::CaseInsensitive) && sameFile(target, folder.filePath(name)))
                    return refuse(family.what);
        }
    }
    for (const Entry& folder : m_folders) {
        // A folder marked for backups accepts a backup, though every other purpose is still
        // refused there.
        if (purpose == Purpose::Backup && folder.backups)
            continue;
        const QString real = landing(folder.path);
        // Refused when the landing spot lies below the folder, or when the existing target is a
        // hard link of any file at any depth below it.
        if (isUnder(lands, real) || linkedInto(target, folder.path, true))
            return refuse(folder.what);
    }
    return {};
}
