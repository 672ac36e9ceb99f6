#pragma once

#include "ExpressionContext.h"
#include "ExpressionNode.h"

#include <QHash>
#include <QString>
#include <QVariant>

namespace reports::engine {

// Evaluates expressions against a context. Never throws: a failure returns false with a message, which the
// caller files in the report's error list.
class ExpressionEvaluator {
public:
    explicit ExpressionEvaluator(ExpressionContext& context) : m_context(context) {}

    // The text of one bracket pair: first asked whole of the context (fields, system variables, the host,
    // report variables), and only when nobody knows it parsed as an expression.
    bool evaluateText(const QString& text, QVariant* out, QString* error);
    bool evaluate(const ExpressionPtr& node, QVariant* out, QString* error);
    // Parses with a cache, as one text is evaluated once per record.
    ExpressionPtr parse(const QString& text, QString* error);

    static bool truth(const QVariant& v);

    // How a message about a name nobody knows begins, so that a layout proof can tell it from real faults.
    static inline const QString UnknownNamePrefix = QStringLiteral("未知的名称");
    static inline const QString UnknownFunctionPrefix = QStringLiteral("未知的函数");

private:
    bool call(const ExpressionNode& node, QVariant* out, QString* error);
    bool binary(const QString& op, const QVariant& a, const QVariant& b, QVariant* out, QString* error);

    ExpressionContext& m_context;
    QHash<QString, ExpressionPtr> m_cache;
    QHash<QString, QString> m_parseErrors;
    int m_depth = 0;
};

} // namespace reports::engine
