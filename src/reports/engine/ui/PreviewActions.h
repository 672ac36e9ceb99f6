#pragma once

class QWidget;

namespace reports::engine {

class ReportEngine;

// What the preview's print and export buttons do. The host supplies it, because printing and saving ask the
// user (a print dialog, a file dialog, an overwrite question) and only the host may open those.
class PreviewActions {
public:
    virtual ~PreviewActions() = default;
    virtual void print(const ReportEngine& report) = 0;
    virtual void exportPdf(const ReportEngine& report) = 0;
    // The quick exports beside PDF; a host that offers none leaves their buttons off.
    virtual bool offersQuickExports() const { return false; }
    virtual void exportExcel(const ReportEngine& /*report*/) {}
    virtual void exportRtf(const ReportEngine& /*report*/) {}
    // The page setup of the report: true when the report was prepared again with other pages.
    virtual bool offersPageSetup() const { return false; }
    virtual bool pageSetup(const ReportEngine& /*report*/, QWidget* /*parent*/) { return false; }
};

} // namespace reports::engine
