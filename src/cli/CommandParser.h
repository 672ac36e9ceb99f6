#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

// Reads one command's options the way every command of the tool does. Its --help names the command
// ("用法：intro-letters-cli export [选项]"), which the parser alone cannot do: it only knows the program's path.
// --help prints and ends the process with 0; an unknown or incomplete option prints why and ends it with 2.
namespace CommandParser {

void process(QCommandLineParser& parser, const QStringList& args, const QString& command);

// The first line of a command's help, for the text the parser wrote with the program's path in its place.
QString namedUsage(const QString& help, const QString& program, const QString& command);

} // namespace CommandParser
