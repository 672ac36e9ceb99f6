#pragma once

#include <QString>

namespace reports::engine {

// A piece of a memo's text: literal text, or an expression with its inline format ([expr #n%2.2f]).
struct MemoSegment {
    bool isExpression = false;
    QString text;     // the literal, or the expression without its delimiters and inline format
    QChar formatKind; // 'n', 'd', 'b' from an inline format; null when there is none
    QString format;   // the inline format after its kind letter

    bool operator==(const MemoSegment&) const = default;
};

} // namespace reports::engine
