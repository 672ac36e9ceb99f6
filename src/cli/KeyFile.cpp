/*
 * Reads a database key from a file after checking that it is a regular file, has no group or other
 * permission bits, and is at most 64 KiB. A file containing [Database] is read as settings through
 * AppSettings::keyIn; any other file gives its first line with the surrounding blanks trimmed. An
 * empty result is an error, so a blank first line is refused.
 */
#include "KeyFile.h"

#include "core/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool readKeyFile(const QString& path, QByteArray* key, QString* error) {
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (!info.isFile()) {
        *error = QStringLiteral("密钥文件“%1”不存在或不是普通文件").arg(shown);
        return false;
    }
    // Anyone else who can read it holds the key of every backup it opens.
    const QFile::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (info.permissions() & others) {
        *error = QStringLiteral("密钥文件“%1”其他用户也能读写，请先把它的权限改为只有所有者可读写（chmod 600）").arg(shown);
        return false;
    }
    // The size limit keeps a wrong file from being read whole.
    if (info.size() > 64 * 1024) {
        *error = QStringLiteral("“%1”不是密钥文件（文件太大）").arg(shown);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("密钥文件“%1”无法读取：%2").arg(shown, file.errorString());
        return false;
    }
    const QByteArray text = file.readAll();
    file.close();
    QByteArray found;
    if (text.contains("[Database]"))
        found = AppSettings::keyIn(path);
    else
        found = text.split('\n').value(0).trimmed();
    if (found.isEmpty()) {
        *error = QStringLiteral("密钥文件“%1”中没有密钥").arg(shown);
        return false;
    }
    *key = found;
    return true;
}
