/*
 * Holds a report template as a TemplateNode tree rooted at TfrxReport, plus the dataset and
 * variable lists as separate item nodes. Pages are read on demand as the root's direct
 * TfrxReportPage children, and variable lookup walks the variable list in order.
 */
#include "ReportTemplate.h"

namespace reports::engine {

ReportTemplate::ReportTemplate() : m_root(QStringLiteral("TfrxReport")) {}

QList<const TemplateNode*> ReportTemplate::pages() const {
    QList<const TemplateNode*> result;
    for (const TemplateNode& c : m_root.children())
        if (c.isClass(QStringLiteral("TfrxReportPage")))
            result.append(&c);
    return result;
}

void ReportTemplate::clear() {
    m_root = TemplateNode(QStringLiteral("TfrxReport"));
    m_datasets.clear();
    m_variables.clear();
    m_filePath.clear();
    m_parentReport.clear();
    m_parent.reset();
}

void ReportTemplate::addCategory(const QString& category) {
    TemplateNode item(QStringLiteral("item"));
    // The leading blank marks a category heading, which variable() skips.
    item.setValue(QStringLiteral("Name"), QLatin1Char(' ') + category.trimmed());
    m_variables.append(item);
}

void ReportTemplate::addVariable(const QString& name, const QString& expression) {
    TemplateNode item(QStringLiteral("item"));
    item.setValue(QStringLiteral("Name"), name);
    item.setValue(QStringLiteral("Value"), expression);
    m_variables.append(item);
}

const TemplateNode* ReportTemplate::variable(const QString& name) const {
    // Case-insensitive; when names repeat, the first match in list order wins.
    for (const TemplateNode& v : m_variables) {
        const QString n = v.name();
        if (!n.startsWith(QLatin1Char(' ')) && n.compare(name, Qt::CaseInsensitive) == 0)
            return &v;
    }
    return nullptr;
}

} // namespace reports::engine
