#pragma once

#include "PreparedPage.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace reports::engine {

// Writes prepared pages to files. Every file is written through a temporary that replaces the target only
// when complete, so a failed export never leaves half a file under the user's chosen name.
class ReportExporter {
public:
    static bool exportPdf(const QList<PreparedPage>& pages, const QString& path, QString* error,
                          const QString& title = QString());
    // One PNG per page: a single page is written to `path` itself, several to "name-1.png", "name-2.png" ….
    static bool exportPng(const QList<PreparedPage>& pages, const QString& path, double dpi,
                          QStringList* written, QString* error);
    static QString pngPath(const QString& path, int index, int count);
    // The pages as one Excel sheet: each text box in a cell (a merged range for a large one) at its place on
    // its page, pages one below the other with a page break between; plain numbers as numbers.
    static bool exportXlsx(const QList<PreparedPage>& pages, const QString& path, QString* error);
    // The pages as an RTF document: a section per page of its size, each text box a frame at its place.
    static bool exportRtf(const QList<PreparedPage>& pages, const QString& path, QString* error);
    static QImage renderPage(const PreparedPage& page, double dpi);
};

} // namespace reports::engine
