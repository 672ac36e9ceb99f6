/*
 * Writes each message box as one line on standard error, title in brackets, then answers it
 * without waiting for anyone.
 */
#include "ConsolePromptBackend.h"

#include <cstdio>

Prompt::Button ConsolePromptBackend::message(const Prompt::Message& m) {
    std::fprintf(stderr, "[%s] %s\n", qPrintable(m.title), qPrintable(Prompt::normalizeLineBreaks(m.text)));
    if (m.buttons.testFlag(Prompt::Ok))
        return Prompt::Ok;
    // Without Ok, Cancel is preferred; No is returned even when No is not among the buttons.
    return m.buttons.testFlag(Prompt::Cancel) ? Prompt::Cancel : Prompt::No;
}
