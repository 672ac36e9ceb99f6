/*
 * Parses one command's arguments with a -h/--help option added, then ends the process on a parse
 * error (status 2) or a help request (status 0). The help's first line is rewritten to name the
 * command.
 */
#include "CommandParser.h"

#include "CliWords.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

namespace CommandParser {

// Only the first occurrence of program in the first line is replaced, and the help is returned
// unchanged when program is not there. With the first line "Usage: /opt/x/cli [options]" and the
// program "/opt/x/cli", export gives "Usage: intro-letters-cli export [options]".
QString namedUsage(const QString& help, const QString& program, const QString& command) {
    const qsizetype lineEnd = help.indexOf(QLatin1Char('\n'));
    QString first = help.left(lineEnd < 0 ? help.size() : lineEnd);
    const qsizetype at = first.indexOf(program);
    if (at < 0)
        return help;
    first.replace(at, program.size(), QStringLiteral("intro-letters-cli ") + command);
    return first + (lineEnd < 0 ? QString() : help.mid(lineEnd));
}

void process(QCommandLineParser& parser, const QStringList& args, const QString& command) {
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("显示这个帮助。"));
    parser.addOption(help);
    if (!parser.parse(args)) {
        std::fprintf(stderr, "%s\n", qPrintable(CliWords::error() + parser.errorText() +
                                                QStringLiteral("（intro-letters-cli %1 --help 列出全部选项）").arg(command)));
        std::exit(2);
    }
    if (parser.isSet(help)) {
        // The string searched for is the process's first argument.
        const QString program = QCoreApplication::arguments().value(0);
        std::fprintf(stdout, "%s", qPrintable(namedUsage(parser.helpText(), program, command)));
        std::fflush(stdout);
        std::exit(0);
    }
}

} // namespace CommandParser
