#pragma once

#include <QString>
#include <QVariant>
#include <functional>

namespace reports::engine {

// The host's answer for a name, asked before the engine's own variables: the name exactly as the template
// wrote it ("{工程名称}" with its braces).
// - A non-empty value is the answer.
// - An invalid QVariant means "not mine": the engine goes on with its variables and expressions.
// - A valid but empty value (an empty field) means "mine, and empty": a report variable of that name still
//   wins, and without one the name prints empty instead of being an unknown name.
// - Setting *error means the host knows the name but cannot answer (a date that does not convert), which
//   fails the report.
using ValueCallback = std::function<QVariant(const QString& name, QString* error)>;

} // namespace reports::engine
