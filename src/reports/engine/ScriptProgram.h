#pragma once

// A template's script as the parser leaves it: its global variables and constants, its procedures and
// functions, and the main block. Expressions are the expression language's own trees, so that a script
// computes exactly what a memo would.

#include "ExpressionNode.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <vector>

namespace reports::engine {

struct ScriptStatement;
using ScriptStatementPtr = std::shared_ptr<const ScriptStatement>;

struct ScriptCaseBranch {
    std::vector<std::pair<ExpressionPtr, ExpressionPtr>> labels; // a value, or a range when second is set
    ScriptStatementPtr body;
};

struct ScriptStatement {
    enum class Kind { Empty, Block, Assign, Call, If, Case, For, While, Repeat, Exit, Break, Continue };
    Kind kind = Kind::Empty;
    int line = 0;
    QString name;        // Assign: the target as written (x, Memo1.Font.Color); Call: routine or method path
    ExpressionPtr index; // Assign to Report.Variables[index]
    ExpressionPtr
        value; // Assign: value; If/While/Repeat: condition; For: start; Case: selector; Exit: result
    ExpressionPtr limit;                    // For: end
    bool downTo = false;                    // For
    std::vector<ExpressionPtr> args;        // Call
    std::vector<ScriptStatementPtr> body;   // Block/Repeat: statements; If: then [, else]; For/While: body;
                                            // Case: the else statements
    std::vector<ScriptCaseBranch> branches; // Case
};

enum class ScriptType { Variant, String, Integer, Float, Boolean, DateTime, Object };

struct ScriptVariable {
    QString name; // lower case: identifiers do not care about case
    ScriptType type = ScriptType::Variant;
    ExpressionPtr init;
};

struct ScriptRoutine {
    QString name; // as written, for messages
    bool isFunction = false;
    int line = 0;
    std::vector<ScriptVariable> params;
    ScriptType result = ScriptType::Variant;
    std::vector<ScriptVariable> locals;
    ScriptStatementPtr body;
    // Set when the routine holds something the interpreter does not do; it is then never run.
    QString error;
    int errorLine = 0;
};

struct ScriptProgram {
    QHash<QString, std::shared_ptr<const ScriptRoutine>> routines; // by lower-case name
    std::vector<ScriptVariable> globals;
    QHash<QString, ExpressionPtr> constants;   // by lower-case name
    std::shared_ptr<const ScriptRoutine> main; // null when the script has no main block
    // Faults outside any routine (an unknown section, an unfinished comment): line and message.
    QList<QPair<int, QString>> problems;

    // Nothing to run or read: no routines, no globals and a main block without statements.
    bool isEmpty() const;
};

} // namespace reports::engine
