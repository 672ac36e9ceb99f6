#pragma once

#include <QString>

// The words of the command-line tool, in Chinese like the program's windows. Options and command names stay
// in English (scripts use them); what the tool says around them is here, so that a new command follows the
// same usage table and the same line prefixes.
namespace CliWords {

// The start of a line on standard error that reports a warning (the command goes on) or an error (it stops).
inline QString warning() { return QStringLiteral("警告："); }
inline QString error() { return QStringLiteral("错误："); }

// One row of the usage text: how the command is called, then what it does (lines broken with \n).
struct UsageRow {
    const char* synopsis;
    const char* meaning;
};

// The whole usage text: every command of the table, in its order.
QString usage();

} // namespace CliWords
