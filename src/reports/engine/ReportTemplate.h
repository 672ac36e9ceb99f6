#pragma once

#include "TemplateNode.h"

#include <QList>
#include <QString>
#include <memory>

namespace reports::engine {

// A loaded report template: the TfrxReport element with its pages, bands and objects, plus the dataset and
// variable lists, which version-4 files hide in a binary property and later files keep as child elements.
// Both are held here as <item> nodes, whatever form the file used, so that the writer can emit one form.
class ReportTemplate {
public:
    ReportTemplate();

    TemplateNode& root() { return m_root; }
    const TemplateNode& root() const { return m_root; }
    QList<TemplateNode>& datasets() { return m_datasets; }
    const QList<TemplateNode>& datasets() const { return m_datasets; }
    QList<TemplateNode>& variables() { return m_variables; }
    const QList<TemplateNode>& variables() const { return m_variables; }

    QList<const TemplateNode*> pages() const;
    bool isEmpty() const { return pages().isEmpty(); }
    void clear();

    // The variable list as the designer shows it: a name starting with a blank heads a category, the
    // variables after it belong to that category. A value is an expression ('text' is a string literal).
    void clearVariables() { m_variables.clear(); }
    void addCategory(const QString& category);
    void addVariable(const QString& name, const QString& expression);
    const TemplateNode* variable(const QString& name) const;

    // Where the template came from; empty for one built in memory.
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString& path) { m_filePath = path; }

    // An inherited template: the parent as the file names it, and the parent as it was read (its own
    // parents resolved). The template itself holds the whole report; the writer saves only what differs
    // from the parent. Empty for an ordinary template.
    QString parentReport() const { return m_parentReport; }
    const std::shared_ptr<const ReportTemplate>& parent() const { return m_parent; }
    void setParent(const QString& parentReport, std::shared_ptr<const ReportTemplate> parent) {
        m_parentReport = parentReport;
        m_parent = std::move(parent);
    }

    // Equality of content; the file path is not part of it, nor how the parent was found.
    bool operator==(const ReportTemplate& other) const {
        return m_root == other.m_root && m_datasets == other.m_datasets && m_variables == other.m_variables &&
               m_parentReport == other.m_parentReport;
    }

private:
    TemplateNode m_root;
    QList<TemplateNode> m_datasets;
    QList<TemplateNode> m_variables;
    QString m_filePath;
    QString m_parentReport;
    std::shared_ptr<const ReportTemplate> m_parent;
};

} // namespace reports::engine
