#pragma once

namespace reports::engine {

class ReportEngine;

// What the preview's print and export buttons do. The host supplies it, because printing and saving ask the
// user (a print dialog, a file dialog, an overwrite question) and only the host may open those.
class PreviewActions {
public:
    virtual ~PreviewActions() = default;
    virtual void print(const ReportEngine& report) = 0;
    virtual void exportPdf(const ReportEngine& report) = 0;
};

} // namespace reports::engine
