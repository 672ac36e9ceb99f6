#pragma once

#include <QString>

class QPrinter;

namespace reports::engine {

class ReportEngine;

// Sends prepared pages to a printer the host has set up (usually after its print dialog). Pages are printed
// at their true size from the paper's corner, each page setting the printer's paper size.
class ReportPrinter {
public:
    // fromPage and toPage count from 1; 0 means the first or the last page. False, with a message, when the
    // printer cannot start or there is nothing to print.
    static bool print(const ReportEngine& report, QPrinter& printer, QString* error, int fromPage = 0,
                      int toPage = 0);
};

} // namespace reports::engine
