#include "ReportPrinter.h"

#include "reports/engine/ReportEngine.h"

#include <QPainter>
#include <QPrinter>

namespace reports::engine {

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
    printer.setFullPage(true);
    printer.setPageSize(
        QPageSize(report.pageSize(first), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
    printer.setPageOrientation(report.pageSize(first).width() > report.pageSize(first).height()
                                   ? QPageLayout::Landscape
                                   : QPageLayout::Portrait);
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error =
                QStringLiteral("打印机“%1”无法开始打印。").arg(printer.printerName());
        return false;
    }
    for (int i = first; i <= last; ++i) {
        if (i > first) {
            printer.setPageSize(
                QPageSize(report.pageSize(i), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
            if (!printer.newPage()) {
                painter.end();
                if (error)
                    *error = QStringLiteral("打印机在第 %1 页停止。").arg(i + 1);
                return false;
            }
        }
        const double scale = printer.resolution() / 25.4;
        painter.save();
        painter.scale(scale, scale);
        report.paintPage(i, painter);
        painter.restore();
    }
    painter.end();
    return true;
}

} // namespace reports::engine
