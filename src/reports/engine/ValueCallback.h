#pragma once

#include <QString>
#include <QVariant>
#include <functional>

namespace reports::engine {

// The host's answer for a name, asked before the engine's own variables: the name exactly as the template
// wrote it ("{工程名称}" with its braces). An invalid or empty answer means "not mine"; setting *error means
// the host knows the name but cannot answer (a date that does not convert), which fails the report.
using ValueCallback = std::function<QVariant(const QString& name, QString* error)>;

} // namespace reports::engine
