#pragma once

#include "reports/engine/ReportTemplate.h"

#include <QString>

// The template a new report starts from when the user brings no file: A4 portrait in the Song face, 10 mm
// margins, a page header and a data band over the letters (frxDBDatasetRef), nothing printed yet.
namespace BlankReport {

reports::engine::ReportTemplate make(const QString& reportName);

} // namespace BlankReport
