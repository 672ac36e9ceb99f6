#pragma once

#include "MemoSegment.h"

#include <QList>
#include <QString>

namespace reports::engine {

// Splits a memo's text into literals and bracketed expressions. Brackets nest, quotes inside an expression
// suspend bracket matching, and an opening bracket that is never closed is printed as it stands.
class MemoTextScanner {
public:
    // delimiters as the ExpressionDelimiters property writes them: "[,]" or "<%,%>".
    static QList<MemoSegment> scan(const QString& text, const QString& delimiters = QStringLiteral("[,]"));
};

} // namespace reports::engine
