/*
 * File helpers the backup code builds on. The usual pattern is to write under a temporary name in
 * the destination folder, flush it to disk, then replaceFile it onto the final name. The final
 * name then holds either the old file or the whole new one. TemporaryClaim and removeLeftovers
 * share a naming scheme: the prefix, base-36 digits and ".tmp", with or without "-journal". On
 * POSIX, a file whose claim still holds its flock is skipped by the cleanup.
 */
#include "FileOps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace FileOps {

namespace {

// On Windows the path is passed as a wide string. Elsewhere it goes through QFile::encodeName, so
// std::filesystem sees the same bytes that QFile would use.
std::filesystem::path nativePath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// The Qt buffer is flushed first; without that, bytes still held in QFile would never reach the
// operating system's sync.
bool syncToDisk(QFile& file) {
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

} // namespace

QString describe(const QString& what, const QString& path, const QString& reason) {
    return QStringLiteral("%1“%2”失败：%3").arg(what, QDir::toNativeSeparators(path), reason);
}

QString temporaryName(const QString& folder, const QString& prefix, const QString& suffix) {
    const QDir dir(folder);
    for (;;) {
        // A random 32-bit number in base 36 gives the middle part. For example, 35 becomes "z",
        // which makes prefix + "z" + suffix.
        const QString name = prefix + QString::number(QRandomGenerator::global()->generate(), 36) + suffix;
        const QString path = dir.filePath(name);
        // A name is rejected if it or its "-journal" companion exists. Nothing is reserved, so a
        // claim must still create the file exclusively.
        if (!QFileInfo::exists(path) && !QFileInfo::exists(path + QStringLiteral("-journal")))
            return path;
    }
}

bool syncFolder(const QString& folder) {
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    return true; // the rename itself is written through there
#else
    // On POSIX, a rename becomes durable only once the directory itself is fsynced.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

bool restrictToOwner(const QString& path) {
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString unusedName(const QString& path) {
    // The isSymLink checks also catch a dangling link, which exists() reports as absent. A free
    // path is returned as given; a numbered one is returned as an absolute path.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString stem = info.absoluteFilePath().chopped(suffix.size());
    // For example, "Backup/a.bak" gives "…/Backup/a-2.bak", then "a-3.bak". A name without a
    // suffix, such as "x", gives "x-2".
    for (int n = 2;; ++n) {
        const QString candidate = stem + QLatin1Char('-') + QString::number(n) + suffix;
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

TemporaryClaim::~TemporaryClaim() {
#ifndef Q_OS_WIN
    // Closing the descriptor releases the flock, so a later removeLeftovers may remove the file.
    if (m_handle >= 0)
        ::close(m_handle);
#endif
}

bool TemporaryClaim::claim(const QString& folder, const QString& prefix, QString* error) {
    // O_EXCL creation fails on a name taken in the meantime, so a fresh name is tried, up to 100
    // times. Any error other than EEXIST stops the attempts at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = temporaryName(folder, prefix);
#ifdef Q_OS_WIN
        // On Windows the file is created empty and closed again; no handle stays open.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            continue;
        file.close();
        m_path = path;
        return true;
#else
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        // flock, not fcntl: the engine's own locks on the same file are fcntl locks, which closing any other
        // descriptor of the file would drop.
        ::flock(fd, LOCK_EX | LOCK_NB);
        m_handle = fd;
        m_path = path;
        return true;
#endif
    }
    if (error)
        *error = describe(QStringLiteral("创建临时文件"), folder, QStringLiteral("没有写入权限或磁盘已满"));
    return false;
}

void removeLeftovers(const QString& folder, const QString& prefix) {
    // The glob below only pre-filters. This expression accepts exactly the temporary names built
    // for the prefix, so other files that start with the prefix are kept.
    const QRegularExpression ours(QLatin1Char('^') + QRegularExpression::escape(prefix) +
                                  QStringLiteral("[0-9a-z]+\\.tmp(-journal)?$"));
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList({prefix + QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (!ours.match(info.fileName()).hasMatch() || info.isSymLink() || !info.isFile())
            continue;
        const QString path = info.absoluteFilePath();
        // A "-journal" file is judged by its owner, found by chopping the 8 characters "-journal"
        // off its name. If the owner cannot be opened, the journal is removed.
        const QString owner = path.endsWith(QLatin1String("-journal")) ? path.chopped(8) : path;
#ifndef Q_OS_WIN
        // A run that is still going holds its claim: its file is not a leftover.
        const int fd = ::open(QFile::encodeName(owner).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            ::close(fd);
            if (!free)
                continue;
        }
#endif
        // On Windows a file another process still has open cannot be removed, so a live one stays.
        QFile::remove(path);
    }
}

bool replaceFile(const QString& from, const QString& to, QString* error) {
    std::error_code ec;
    // std::filesystem::rename replaces an existing target, which QFile::rename would refuse to do.
    std::filesystem::rename(nativePath(from), nativePath(to), ec);
    if (!ec) {
        // The new name is only as durable as the folder entry that holds it.
        syncFolder(QFileInfo(to).absolutePath());
        return true;
    }
    if (error)
        *error = describe(QStringLiteral("替换文件"), to, QString::fromLocal8Bit(ec.message().c_str()));
    return false;
}

namespace {

// With existing set, the target must already exist; it is truncated and keeps its permissions.
// Otherwise the target must not exist and is created readable and writable by its owner only.
bool copyBytes(const QString& from, const QString& to, bool existing, QString* error) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = describe(QStringLiteral("读取文件"), from, in.errorString());
        return false;
    }
    QFile out(to);
    const bool opened = existing ? out.open(QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Truncate)
                                 : out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!opened) {
        if (error)
            *error = describe(QStringLiteral("创建文件"), to, out.errorString());
        return false;
    }
    // The file is copied in 1 MiB chunks. A short write ends the copy as a failure.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    bool ok = true;
    QString why;
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            ok = false;
            why = describe(QStringLiteral("读取文件"), from, in.errorString());
            break;
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            ok = false;
            why = describe(QStringLiteral("写入文件"), to, out.errorString());
            break;
        }
    }
    if (ok && !syncToDisk(out)) {
        ok = false;
        why = describe(QStringLiteral("写入文件"), to, out.errorString());
    }
    out.close();
    // Closing can report a write error that surfaced only then, so the error state is checked once
    // more.
    if (ok && out.error() != QFileDevice::NoError) {
        ok = false;
        why = describe(QStringLiteral("写入文件"), to, out.errorString());
    }
    if (!ok) {
        // After a failure, an existing target is emptied rather than removed, and a newly created
        // one is deleted.
        if (existing)
            QFile::resize(to, 0);
        else
            QFile::remove(to);
        if (error)
            *error = why;
    }
    return ok;
}

} // namespace

bool copyFile(const QString& from, const QString& to, QString* error) { return copyBytes(from, to, false, error); }

bool copyInto(const QString& from, const QString& to, QString* error) { return copyBytes(from, to, true, error); }

bool copyFolderMerged(const QString& source, const QString& target, QString* error) {
    const QDir from(source);
    if (!QDir().mkpath(target)) {
        if (error)
            *error = describe(QStringLiteral("创建文件夹"), target, QStringLiteral("没有写入权限或磁盘已满"));
        return false;
    }
    QDirIterator it(source, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // Each entry keeps its path relative to source below target. Files that exist only in
        // target are left alone, which is how the folder gets merged.
        const QString destination = QDir(target).filePath(from.relativeFilePath(path));
        if (info.isDir()) {
            if (!QDir().mkpath(destination)) {
                if (error)
                    *error = describe(QStringLiteral("创建文件夹"), destination, QStringLiteral("没有写入权限"));
                return false;
            }
            continue;
        }
        // Each file is first copied to a "~RP" name in its destination folder, then renamed over
        // the destination. A replaced file is therefore never half-written. The copy stops at the
        // first failure, and files already replaced stay replaced.
        const QString temp = temporaryName(QFileInfo(destination).absolutePath(), QStringLiteral("~RP"));
        if (!copyFile(path, temp, error))
            return false;
        if (!replaceFile(temp, destination, error)) {
            QFile::remove(temp);
            return false;
        }
    }
    return true;
}

} // namespace FileOps
