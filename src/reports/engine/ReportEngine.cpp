/*
 * Holds one template, the registered datasets and callbacks, and the pages of the last successful
 * prepare(). Loading or setting a template drops pages and errors. prepare() lays the template out
 * with LayoutEngine and keeps its pages only when there were no errors. stampEveryPage, paintPage
 * and the exports then work on those pages. Load warnings are kept apart in m_loadWarnings, so
 * that each prepare starts again from them.
 */
#include "ReportEngine.h"

#include "fonts/FontFaces.h"
#include "Fr3Reader.h"
#include "Fr3Writer.h"
#include "LayoutEngine.h"
#include "PageStamp.h"
#include "PagePainter.h"
#include "ReportExporter.h"

#include <QFileInfo>
#include <QSet>

namespace reports::engine {

bool ReportEngine::loadFromFile(const QString& path) {
    m_pages.clear();
    m_errors.clear();
    m_warnings.clear();
    Fr3Reader reader;
    ReportTemplate loaded;
    // The reader fills a local template, so a failed read leaves no partial template; the engine's
    // template is emptied instead.
    if (!reader.readFile(path, &loaded)) {
        m_template.clear();
        m_errors.append(reader.errorString());
        return false;
    }
    m_template = loaded;
    m_loadWarnings = reader.warnings();
    m_warnings = m_loadWarnings;
    return true;
}

bool ReportEngine::loadFromData(const QByteArray& data) {
    m_pages.clear();
    m_errors.clear();
    m_warnings.clear();
    Fr3Reader reader;
    ReportTemplate loaded;
    if (!reader.readData(data, &loaded)) {
        m_template.clear();
        // The same failure handling as loadFromFile, except that the reader's message gets a
        // prefix.
        m_errors.append(QStringLiteral("无法读取模板：") + reader.errorString());
        return false;
    }
    m_template = loaded;
    m_loadWarnings = reader.warnings();
    m_warnings = m_loadWarnings;
    return true;
}

void ReportEngine::setTemplate(const ReportTemplate& report) {
    m_template = report;
    m_pages.clear();
    m_errors.clear();
    // A template set directly has no load warnings, so those of an earlier load are dropped too.
    m_loadWarnings.clear();
    m_warnings.clear();
}

bool ReportEngine::saveToFile(const QString& path, QString* error) const {
    return Fr3Writer::writeFile(m_template, path, error);
}

void ReportEngine::clear() {
    setTemplate(ReportTemplate());
}

void ReportEngine::setDataset(const QString& name, ReportDataset* dataset) {
    // A null dataset unregisters the name; registering a name again replaces its dataset.
    if (dataset)
        m_datasets.insert(name, dataset);
    else
        m_datasets.remove(name);
}

bool ReportEngine::prepare() {
    m_pages.clear();
    m_errors.clear();
    m_warnings = m_loadWarnings;
    // Text is measured with the faces named by the program, whoever hosts the engine.
    FontFaces::install();
    // A dataset registered under two names is still one cursor to save and restore.
    QList<ReportDataset*> distinct;
    for (ReportDataset* ds : std::as_const(m_datasets))
        if (!distinct.contains(ds))
            distinct.append(ds);
    // beginReport and endReport run over the same distinct list, so each cursor gets exactly one
    // of each.
    for (ReportDataset* ds : distinct)
        ds->beginReport();
    LayoutEngine::Options options;
    options.unresolvedNamesAreWarnings = m_unresolvedAreWarnings;
    options.progress = m_progress;
    LayoutEngine layout(m_template, m_datasets, m_callback, options);
    layout.run();
    // The datasets are ended before errors are checked, so a failing run ends every dataset it
    // began.
    for (ReportDataset* ds : distinct)
        ds->endReport();
    m_errors = layout.errors();
    m_warnings += layout.warnings();
    if (!m_errors.isEmpty())
        return false;
    // Pages are taken only on success; on failure m_pages stays as it was cleared at the start.
    m_pages = layout.pages();
    return true;
}

// Stamp items are appended after the page's own items, so they are drawn last, on top. A second
// call adds a second mark.
void ReportEngine::stampEveryPage(const QString& text, const QColor& color) {
    // Each part of a page that is torn off on its own (a counterfoil) carries its own mark.
    for (PreparedPage& page : m_pages)
        for (const QRectF& part : PageStamp::parts(page))
            page.items.append(PageStamp::item(part, text, color));
}

QSizeF ReportEngine::pageSize(int index) const {
    // An index outside the pages gives an invalid QSizeF.
    return index >= 0 && index < m_pages.size() ? m_pages.at(index).size : QSizeF();
}

void ReportEngine::paintPage(int index, QPainter& painter) const {
    // An out-of-range index draws nothing.
    if (index >= 0 && index < m_pages.size())
        PagePainter::paint(m_pages.at(index), painter);
}

bool ReportEngine::exportPdf(const QString& path, QString* error) const {
    // The PDF title is the template file name without its last suffix, so "letter.v2.fr3" gives
    // "letter.v2". A template not loaded from a file gives an empty title.
    const QString title =
        m_template.filePath().isEmpty() ? QString() : QFileInfo(m_template.filePath()).completeBaseName();
    return ReportExporter::exportPdf(m_pages, path, error, title);
}

bool ReportEngine::exportPng(const QString& path, double dpi, QStringList* written, QString* error) const {
    return ReportExporter::exportPng(m_pages, path, dpi, written, error);
}

} // namespace reports::engine
