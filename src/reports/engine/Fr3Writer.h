#pragma once

#include "ReportTemplate.h"

#include <QByteArray>
#include <QString>

namespace reports::engine {

// Writes templates in the form this system always uses: UTF-8 with standalone="no", CRLF, two-space
// indents, numeric character references, Name first and Text last, datasets and variables as elements.
class Fr3Writer {
public:
    static QByteArray write(const ReportTemplate& report);
    // Writes through a temporary file that replaces the target only when complete, so a failed save never
    // leaves half a template behind.
    static bool writeFile(const ReportTemplate& report, const QString& path, QString* error);
};

} // namespace reports::engine
