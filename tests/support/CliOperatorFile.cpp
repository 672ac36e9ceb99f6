/*
 * Writes an operator's password to a file in a private temporary folder and builds the
 * command-line arguments that name that operator and that file. The constructor writes the file
 * and sets its permission bits before arguments() or around() hand out the path. withOperator()
 * shares one default instance among all its callers.
 */
#include "CliOperatorFile.h"

#include "core/AppSettings.h"
#include "store/UserStore.h"

#include <QFile>

// m_path can use m_dir in the initializer list because m_dir is declared before it and so is
// constructed first; an empty name falls back to the delivered administrator.
CliOperatorFile::CliOperatorFile(const QString& name, const QString& password, int mode)
    : m_name(name.isEmpty() ? UserStore::deliveredAdministrator() : name),
      m_path(m_dir.filePath(QStringLiteral("password"))) {
    QFile file(m_path);
    if (file.open(QIODevice::WriteOnly)) {
        // Only a null password takes the default: an empty but non-null one is written as a lone
        // newline.
        file.write((password.isNull() ? AppSettings::defaultDefaultPassword() : password).toUtf8() + '\n');
        file.close();
    }
    QFile::Permissions permissions;
    // Each octal bit maps to one Qt flag, so 0640 gives ReadOwner, WriteOwner and ReadGroup;
    // execute bits have no entry and are dropped.
    const std::pair<int, QFile::Permission> bits[] = {
        {0400, QFile::ReadOwner}, {0200, QFile::WriteOwner}, {0040, QFile::ReadGroup},
        {0020, QFile::WriteGroup}, {0004, QFile::ReadOther}, {0002, QFile::WriteOther}};
    for (const auto& [bit, permission] : bits)
        if (mode & bit)
            permissions |= permission;
    QFile::setPermissions(m_path, permissions);
}

QStringList CliOperatorFile::arguments() const {
    return {QStringLiteral("--operator"), m_name, QStringLiteral("--password-file"), m_path};
}

QStringList CliOperatorFile::around(const QStringList& commandAndArguments) const {
    // An empty list, or one that starts with an option, is returned unchanged.
    if (commandAndArguments.isEmpty() || commandAndArguments.first().startsWith(QLatin1Char('-')))
        return commandAndArguments;
    QStringList all{commandAndArguments.first()};
    // For example {"send", "x"} becomes {"send", "--operator", name, "--password-file", path,
    // "x"}.
    all << arguments() << commandAndArguments.mid(1);
    return all;
}

QStringList withOperator(const QStringList& commandAndArguments) {
    // Made on the first call and kept until exit, so every call points at the same password file.
    static const CliOperatorFile administrator;
    return administrator.around(commandAndArguments);
}
