#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The operator a test runs intro-letters-cli as, the way an office's script does it: a name on the command
// line and the password in a file that only its owner may read (never the password itself on the line).
class CliOperatorFile {
public:
    // The delivered administrator with the delivered password, unless told otherwise. mode: the file's
    // permission bits (a test of a file others may read gives 0644).
    explicit CliOperatorFile(const QString& name = QString(), const QString& password = QString(), int mode = 0600);
    QString name() const { return m_name; }
    QString path() const { return m_path; }
    // --operator NAME --password-file FILE
    QStringList arguments() const;
    // The command (the first argument) followed by those, then the rest.
    QStringList around(const QStringList& commandAndArguments) const;

private:
    QTemporaryDir m_dir;
    QString m_name;
    QString m_path;
};

// The command followed by the delivered administrator's operator arguments: what every test that runs a
// command of the tool passes, whether the command needs an operator or not (one that does not ignores them).
QStringList withOperator(const QStringList& commandAndArguments);
