#include "ReportPrinter.h"

#include "reports/engine/ReportEngine.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace reports::engine {

QPageLayout ReportPrinter::pageLayout(const PreparedPage& page) {
    const QSizeF size = page.size;
    const bool landscape = size.width() > size.height();
    // A page size is always upright; the orientation turns it. A size given across would be turned twice.
    const QSizeF upright = landscape ? size.transposed() : size;
    const QPageSize paper(upright, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    QPageLayout layout(paper, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Millimeter);
    // Margins that leave no room are no margins a printer accepts; the pages are painted from the corner
    // anyway, so such margins only fall back to none.
    const QMarginsF m = page.margins;
    if (m.left() >= 0 && m.top() >= 0 && m.right() >= 0 && m.bottom() >= 0 &&
        m.left() + m.right() < size.width() && m.top() + m.bottom() < size.height())
        layout.setMargins(m);
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

void ReportPrinter::prepareLayout(const ReportEngine& report, QPrinter& printer) {
    if (report.pageCount() == 0)
        return;
    printer.setPageLayout(pageLayout(report.pages().first()));
    printer.setFullPage(true);
}

bool ReportPrinter::print(const ReportEngine& report, QPrinter& printer, QString* error, int fromPage,
                          int toPage) {
    const int count = report.pageCount();
    const int first = fromPage > 0 ? fromPage - 1 : 0;
    const int last = toPage > 0 ? std::min(toPage, count) - 1 : count - 1;
    if (count == 0 || first > last) {
        if (error)
            *error = QStringLiteral("没有可打印的页面。");
        return false;
    }
    printer.setPageLayout(pageLayout(report.pages().at(first)));
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error =
                QStringLiteral("打印机“%1”无法开始打印。").arg(printer.printerName());
        return false;
    }
    for (int i = first; i <= last; ++i) {
        if (i > first) {
            printer.setPageLayout(pageLayout(report.pages().at(i)));
            if (!printer.newPage()) {
                painter.end();
                if (error)
                    *error = QStringLiteral("打印机在第 %1 页停止。").arg(i + 1);
                return false;
            }
        }
        // Millimetres of the page from its corner, whatever the printer's own margins.
        const double scale = printer.resolution() / 25.4;
        painter.save();
        painter.resetTransform();
        painter.scale(scale, scale);
        report.paintPage(i, painter);
        painter.restore();
    }
    painter.end();
    return true;
}

} // namespace reports::engine
