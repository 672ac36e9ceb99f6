#pragma once

#include "PreparedPage.h"
#include "ReportDataset.h"
#include "ReportTemplate.h"
#include "ValueCallback.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QPainter;

namespace reports::engine {

// What a host holds to run a report: load a template, register its datasets and the value callback,
// prepare, then show, print or export the prepared pages. Nothing here opens a window or a message box;
// failures are returned as values and collected in errors(). Preparing measures text and painting draws
// it, so a QGuiApplication must exist; everything runs on the thread that owns it.
//
//     ReportEngine engine;
//     if (!engine.loadFromFile(path)) show(engine.errors());
//     engine.reportTemplate().clearVariables(); … addCategory / addVariable …
//     engine.setDataset("frxDBDatasetRef", &refDataset);
//     engine.setValueCallback([&](const QString& name, QString* error) { return answer(name, error); });
//     if (!engine.prepare()) show(engine.errors());
//     else ReportPreviewWindow(engine, &hostActions).exec();   // or ReportPrinter::print, exportPdf,
//     exportPng
class ReportEngine {
public:
    ReportEngine() = default;

    // Loading replaces the template and drops any prepared pages. On failure the engine holds an empty
    // template and errors() says why.
    bool loadFromFile(const QString& path);
    bool loadFromData(const QByteArray& data);
    void setTemplate(const ReportTemplate& report);
    ReportTemplate& reportTemplate() { return m_template; }
    const ReportTemplate& reportTemplate() const { return m_template; }
    bool saveToFile(const QString& path, QString* error) const;
    // An empty template: prepares to no pages.
    void clear();

    // Datasets are not owned. The name is the one templates use (DataSetName).
    void setDataset(const QString& name, ReportDataset* dataset);
    void clearDatasets() { m_datasets.clear(); }
    void setValueCallback(ValueCallback callback) { m_callback = std::move(callback); }
    // For a layout proof: names nothing answers print empty and are warnings, not errors.
    void setUnresolvedNamesAreWarnings(bool on) { m_unresolvedAreWarnings = on; }
    // Called as pages are made (pass 1 or 2, pages so far), for a progress display; returning false cancels
    // the preparation, which then fails with "报表已取消。".
    void setProgressCallback(std::function<bool(int pass, int pages)> progress) {
        m_progress = std::move(progress);
    }

    // Lays the report out. False when there were errors: the pages are then dropped, so that a run with
    // errors shows the error list and no report.
    bool prepare();
    int pageCount() const { return int(m_pages.size()); }
    const QList<PreparedPage>& pages() const { return m_pages; }
    QSizeF pageSize(int index) const;
    // Lays text over every prepared page, once over each part torn off on its own (see PageStamp::parts); the
    // next prepare drops it.
    void stampEveryPage(const QString& text, const QColor& color);
    // The painter's coordinates must be millimetres of the page, origin at its top-left corner.
    void paintPage(int index, QPainter& painter) const;

    bool exportPdf(const QString& path, QString* error) const;
    // One file per page; see ReportExporter::exportPng for the names.
    bool exportPng(const QString& path, double dpi, QStringList* written, QString* error) const;

    QStringList errors() const { return m_errors; }
    QStringList warnings() const { return m_warnings; }

private:
    ReportTemplate m_template;
    QHash<QString, ReportDataset*> m_datasets;
    ValueCallback m_callback;
    bool m_unresolvedAreWarnings = false;
    std::function<bool(int, int)> m_progress;
    QList<PreparedPage> m_pages;
    QStringList m_errors;
    QStringList m_warnings;
    QStringList m_loadWarnings;
};

} // namespace reports::engine
