#pragma once

#include "ScriptProgram.h"

#include <QString>

namespace reports::engine {

// Reads the Pascal of a template's script: var/const sections, procedures and functions with value
// parameters, and the statements begin/end, :=, calls, if, case, for, while, repeat, exit, break, continue.
// Anything else (uses, classes, try, with, pointers, nested routines) marks the routine holding it as not
// runnable, with the line and the reason; the other routines stay usable.
class ScriptParser {
public:
    // Bounds that keep a hostile script from costing more than its size.
    static constexpr qsizetype MaxLength = 1000000;
    static constexpr int MaxNesting = 100;

    static ScriptProgram parse(const QString& text);
};

} // namespace reports::engine
