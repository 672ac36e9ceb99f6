#pragma once

#include "ExpressionNode.h"

#include <QString>
#include <QVariant>

namespace reports::engine {

// What an expression needs from the report being prepared: the value of a name and the running value of an
// aggregate. The layout implements it; tests implement it with tables.
class ExpressionContext {
public:
    enum class Lookup { Found, NotFound, Failed };

    virtual ~ExpressionContext() = default;
    // A name as written: Alias."Field", Page#, {macro}, a variable. Failed means something knew the name
    // but could not answer (a host conversion error); *error then says why.
    virtual Lookup lookup(const QString& name, QVariant* value, QString* error) = 0;
    // SUM/COUNT/AVG/MIN/MAX as the band holding the expression has accumulated them so far.
    virtual bool aggregate(const ExpressionNode& call, QVariant* value, QString* error) = 0;
    // A call of a function the language does not know, such as one a template's script declares.
    virtual Lookup function(const ExpressionNode& call, QVariant* value, QString* error) {
        Q_UNUSED(call);
        Q_UNUSED(value);
        Q_UNUSED(error);
        return Lookup::NotFound;
    }
};

} // namespace reports::engine
