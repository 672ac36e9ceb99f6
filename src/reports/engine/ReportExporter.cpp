/*
 * Renders prepared pages either into one multi-page PDF or into one PNG image per page; both paths
 * draw each page with PagePainter onto a painter scaled from millimetres to device pixels. Every
 * output goes through QSaveFile, so the target name receives data only when commit succeeds, and
 * any failure returns false with a message in the optional error pointer. renderPage makes the
 * raster image the PNG export saves, and pngPath picks each page's file name.
 */
#include "ReportExporter.h"

#include "PagePainter.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace reports::engine {

bool ReportExporter::exportPdf(const QList<PreparedPage>& pages, const QString& path, QString* error,
                               const QString& title) {
    if (pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("报表没有可导出的页面。");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法写入“%1”：%2").arg(path, file.errorString());
        return false;
    }
    {
        // Writer and painter live in this block so both are destroyed, finishing the PDF data in
        // the file, before commit runs below.
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Report engine"));
        if (!title.isEmpty())
            writer.setTitle(title);
        writer.setResolution(1200);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // The first page's size must be set before painter.begin, which opens the first page.
        writer.setPageSize(
            QPageSize(pages.first().size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            if (error)
                *error = QStringLiteral("无法写入“%1”：PDF 输出无法启动。").arg(path);
            return false;
        }
        // Device units per millimetre: at 1200 dpi, 1200 / 25.4 ≈ 47.24.
        const double scale = writer.resolution() / 25.4;
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                // Each later page gets its own size before newPage, so mixed page sizes keep their
                // dimensions.
                writer.setPageSize(
                    QPageSize(pages.at(i).size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
                writer.newPage();
            }
            // save/restore keeps the scale from compounding across pages.
            painter.save();
            painter.scale(scale, scale);
            PagePainter::paint(pages.at(i), painter);
            painter.restore();
        }
        painter.end();
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("无法写入“%1”：%2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QImage ReportExporter::renderPage(const PreparedPage& page, double dpi) {
    const double scale = dpi / 25.4;
    // At 96 dpi an A4 page of 210 × 297 mm gives 794 × 1123 pixels; a zero-sized page still yields
    // a 1 × 1 image.
    const QSize size(std::max(1, int(std::lround(page.size.width() * scale))),
                     std::max(1, int(std::lround(page.size.height() * scale))));
    QImage image(size, QImage::Format_RGB32);
    // Stores the resolution in the image, e.g. 96 dpi gives 3780 dots per metre.
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    PagePainter::paint(page, painter);
    painter.end();
    return image;
}

QString ReportExporter::pngPath(const QString& path, int index, int count) {
    if (count <= 1)
        return path;
    const QFileInfo info(path);
    // "out/report.png" with index 0 of 3 gives "out/report-1.png"; with no suffix, "png" is used,
    // and completeBaseName keeps inner dots such as "a.b".
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("png") : info.suffix();
    return info.dir().filePath(
        QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(index + 1).arg(suffix));
}

bool ReportExporter::exportPng(const QList<PreparedPage>& pages, const QString& path, double dpi,
                               QStringList* written, QString* error) {
    if (pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("报表没有可导出的页面。");
        return false;
    }
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QString target = pngPath(path, int(i), int(pages.size()));
        QSaveFile file(target);
        // Stops at the first page that fails; pages already written stay on disk and are listed in
        // written.
        if (!file.open(QIODevice::WriteOnly) || !renderPage(pages.at(i), dpi).save(&file, "PNG") ||
            !file.commit()) {
            if (error)
                *error = QStringLiteral("无法写入“%1”：%2").arg(target, file.errorString());
            return false;
        }
        if (written)
            written->append(target);
    }
    return true;
}

} // namespace reports::engine
