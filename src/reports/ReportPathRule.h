#pragma once

#include <QString>

// Where the file of a template register row (R_Report, W_Report) may lie: in the program's Report folder or
// below it, by the rule the report engine applies to every file a template names (no absolute name, no way up,
// no link that leads out). Rows made by hand or brought from an old program are checked by it.
namespace ReportPathRule {

enum class Where {
    Inside,    // the file is there; *file is its canonical path
    Missing,   // a name inside the Report folder, but no file of that name
    Elsewhere, // a name that leads outside the Report folder (or to no file at all)
};

// reportPath as the row holds it ("Report\介绍信.fr3"), relative to programFolder.
Where locate(const QString& programFolder, const QString& reportPath, QString* file = nullptr);

} // namespace ReportPathRule
