#pragma once

#include "ReportTemplate.h"

#include <QString>
#include <QStringList>

namespace reports::engine {

// A plain-text account of what the reader understood in a template: pages with their paper and margins,
// bands in designer order with their datasets, objects with their texts, datasets, variables, and the
// warnings given. For people checking a template brought from elsewhere.
class TemplateOutline {
public:
    static QString describe(const ReportTemplate& report, const QStringList& warnings = QStringList());
};

} // namespace reports::engine
