/*
 * Refuses a command's output path whenever the program's protected files give a reason for it,
 * printing that reason after the error prefix.
 */
#include "CliOutput.h"

#include "CliWords.h"
#include "core/ProgramFolder.h"

#include <cstdio>

bool outputAllowed(const QString& target, ProtectedFiles::Purpose purpose) {
    const QString why = ProgramFolder::protectedFiles(ProgramFolder::path()).refusal(target, purpose);
    if (why.isEmpty())
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(CliWords::error() + why));
    return false;
}
