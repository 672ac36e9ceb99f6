#pragma once

#include "core/Right.h"

#include <QList>
#include <QString>

class QCommandLineParser;

// Who runs a command that changes or exports data. The name comes from --operator (or is asked on the
// terminal); the password is typed on the terminal without echo, or read from --password-file, a file that
// only its owner may read. A password never travels on the command line, where every user of the machine can
// read it. The operator is checked against the users of the database like the login does, and must hold the
// right the program's window asks for the same work.
namespace CliOperator {

// What a command knows of its operator once he is checked: kept for the record of what he did.
struct Operator {
    QString name;
    RightSet rights;
};

// Where the users are read: the database the settings name, or for a copy between engines, its source.
enum class Source { Configured, File, Server };

// --operator and --password-file, which every command takes (one that needs no operator ignores them).
void addOptions(QCommandLineParser& parser);

// Checks the operator for command. anyOf: the rights of which the operator must hold one (empty: any user who
// logs in). False with the reason on standard error when he is unknown, the password is wrong or missing,
// the password file may be read by others, or he lacks the right.
bool identify(const QCommandLineParser& parser, const QString& command, const QList<Right>& anyOf, Operator* who,
              Source source = Source::Configured);

// The options' lines for the usage text: which command needs which right.
QString rightsOf(const QList<Right>& anyOf);

} // namespace CliOperator
