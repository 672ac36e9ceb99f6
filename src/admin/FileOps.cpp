#include "FileOps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace FileOps {

namespace {

std::filesystem::path nativePath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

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
        const QString name = prefix + QString::number(QRandomGenerator::global()->generate(), 36) + suffix;
        const QString path = dir.filePath(name);
        if (!QFileInfo::exists(path) && !QFileInfo::exists(path + QStringLiteral("-journal")))
            return path;
    }
}

bool replaceFile(const QString& from, const QString& to, QString* error) {
    std::error_code ec;
    std::filesystem::rename(nativePath(from), nativePath(to), ec);
    if (!ec)
        return true;
    if (error)
        *error = describe(QStringLiteral("替换文件"), to, QString::fromLocal8Bit(ec.message().c_str()));
    return false;
}

bool copyFile(const QString& from, const QString& to, QString* error) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = describe(QStringLiteral("读取文件"), from, in.errorString());
        return false;
    }
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (error)
            *error = describe(QStringLiteral("创建文件"), to, out.errorString());
        return false;
    }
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
    if (ok && out.error() != QFileDevice::NoError) {
        ok = false;
        why = describe(QStringLiteral("写入文件"), to, out.errorString());
    }
    if (!ok) {
        QFile::remove(to);
        if (error)
            *error = why;
    }
    return ok;
}

bool keepAs(const QString& from, const QString& to, bool* linked, QString* error) {
    *linked = false;
#ifndef Q_OS_WIN
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
        *linked = true;
        return true;
    }
#endif
    // Another file system, a folder without links, or a file system that has none: the bytes are copied.
    return copyFile(from, to, error);
}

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
        const QString destination = QDir(target).filePath(from.relativeFilePath(path));
        if (info.isDir()) {
            if (!QDir().mkpath(destination)) {
                if (error)
                    *error = describe(QStringLiteral("创建文件夹"), destination, QStringLiteral("没有写入权限"));
                return false;
            }
            continue;
        }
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
