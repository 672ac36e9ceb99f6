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
    // An inherited template is refused (with missingParent's message) where its parent is not beside it.
    static bool writeFile(const ReportTemplate& report, const QString& path, QString* error);
    // Empty when the template can be saved as `path`; else why not: it is inherited and the folder of
    // `path` holds no parent of the name it gives.
    static QString missingParent(const ReportTemplate& report, const QString& path);
};

} // namespace reports::engine
