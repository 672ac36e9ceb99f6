#pragma once

#include <QString>

namespace reports::engine {

// Messages quote what a template says; a memo of a megabyte quoted whole would bury the message itself.
inline QString excerpt(const QString& text, qsizetype max = 80) {
    if (text.size() <= max)
        return text;
    return text.left(max) + QStringLiteral("…（共 %1 个字符）").arg(text.size());
}

} // namespace reports::engine
