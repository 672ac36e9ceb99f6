#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace reports::engine {

// A parsed expression. Parsed once per distinct text and shared, since the same memo is evaluated for every
// record of a data band.
struct ExpressionNode {
    enum class Kind {
        Literal,   // value
        Reference, // text: a name to look up (<Var>, <Alias."Field">, Alias."Field", {macro}, a bare name)
        Unary,     // text: operator; args[0]
        Binary,    // text: operator (lower case for word operators); args[0], args[1]
        Call       // text: function name in upper case; args
    };

    Kind kind = Kind::Literal;
    QVariant value;
    QString text;
    std::vector<std::shared_ptr<const ExpressionNode>> args;
    int height = 1; // of the tree below and including this node: how deep evaluating it recurses

    // The expression text this node was parsed from, trimmed: the key of an aggregate. Every node shares
    // the one parsed text, so that a long expression does not keep a copy of itself in each of its nodes.
    std::shared_ptr<const QString> parsedText;
    qsizetype sourceStart = 0, sourceLength = 0;
    QString source() const {
        return parsedText ? parsedText->mid(sourceStart, sourceLength).trimmed() : QString();
    }
};

using ExpressionPtr = std::shared_ptr<const ExpressionNode>;

} // namespace reports::engine
