#pragma once

#include "ExpressionNode.h"

#include <QString>

namespace reports::engine {

// The expression language of memo texts, group conditions and filters: literals ('text', 12, 1.5, True),
// + - * / div mod, comparisons, and/or/not, references (<Var>, <Alias."Field">, Alias."Field", {macro},
// bare names) and function calls. Comparisons bind looser than and/or than Pascal would have it, so that both
// "(a > 1) and (b < 2)" and "a > 1 and b < 2" mean what their authors meant.
class ExpressionParser {
public:
    // Bounds that keep a hostile template from costing more than its size: no expression anyone writes
    // comes near them.
    static constexpr qsizetype MaxLength = 200000;
    static constexpr int MaxHeight = 256;

    // Returns null with *error set when the text is not an expression.
    static ExpressionPtr parse(const QString& text, QString* error);
    static bool isAggregate(const QString& upperName);
    // Every aggregate call in the tree, outermost first.
    static void collectAggregates(const ExpressionPtr& node, std::vector<ExpressionPtr>* out);
};

} // namespace reports::engine
