#pragma once

#include <QPageLayout>
#include <QString>

class QPrinter;

namespace reports::engine {

class ReportEngine;
struct PreparedPage;

// Sends prepared pages to a printer the host has set up (usually after its print dialog). Pages are printed
// at their true size from the paper's corner, each page setting the printer's paper size, orientation and
// margins from its template, whatever the printer or its dialog held before.
class ReportPrinter {
public:
    // fromPage and toPage count from 1; 0 means the first or the last page. False, with a message, when the
    // printer cannot start or there is nothing to print.
    static bool print(const ReportEngine& report, QPrinter& printer, QString* error, int fromPage = 0,
                      int toPage = 0);

    // The printer's layout for a prepared page: the paper named as a printer knows it (upright, so that A4
    // across is A4 turned, not a paper 297 mm wide), the orientation, and the template's margins.
    static QPageLayout pageLayout(const PreparedPage& page);

    // Sets the printer up for the report's first page, so that the print dialog shows the right paper.
    static void prepareLayout(const ReportEngine& report, QPrinter& printer);
};

} // namespace reports::engine
