/*
 * Checks the file name held in a register row in two steps. A textual test first requires that its
 * first step is Report and that something follows. The report engine's TemplateFolder rule then
 * decides against the Report folder, and its verdict is mapped onto Where.
 */
#include "ReportPathRule.h"

#include "reports/engine/TemplateFolder.h"

#include <QDir>

namespace ReportPathRule {

Where locate(const QString& programFolder, const QString& reportPath, QString* file) {
    using reports::engine::TemplateFolder::Verdict;
    // Backslashes become slashes only for the textual test; resolve gets the trimmed text as
    // written. "Report\a.fr3" passes the test, while "Report" alone or "Report\..\a.fr3" (cleaned
    // to "a.fr3") is Elsewhere at once.
    const QString written = reportPath.trimmed();
    const QString rel = QDir::cleanPath(QString(written).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // The first step must be the Report folder itself, whatever its case on a system that ignores case.
    if (written.isEmpty() || rel.section(QLatin1Char('/'), 0, 0).compare(QLatin1String("Report"), Qt::CaseInsensitive) != 0 ||
        rel.section(QLatin1Char('/'), 1).isEmpty())
        return Where::Elsewhere;
    QString found;
    switch (reports::engine::TemplateFolder::resolve(written, programFolder, QDir(programFolder).filePath(QStringLiteral("Report")),
                                                      &found)) {
    case Verdict::Inside:
        if (file)
            *file = found;
        return Where::Inside;
    case Verdict::Missing:
        return Where::Missing;
    // Every other verdict from resolve counts as Elsewhere.
    default:
        return Where::Elsewhere;
    }
}

} // namespace ReportPathRule
