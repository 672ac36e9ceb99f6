#pragma once

#include "TemplateAttribute.h"

#include <QList>
#include <QString>

namespace reports::engine {

// One element of a template: its class (TfrxMemoView, TfrxMasterData, item …), its attributes in file order
// and its child elements in file order. The engine reads the properties it understands through the typed
// getters and leaves every other attribute and child where it was, so that saving a loaded template changes
// nothing the engine does not know about.
class TemplateNode {
public:
    TemplateNode() = default;
    explicit TemplateNode(QString className) : m_className(std::move(className)) {}

    const QString& className() const { return m_className; }
    void setClassName(const QString& name) { m_className = name; }
    bool isClass(const QString& name) const { return m_className.compare(name, Qt::CaseInsensitive) == 0; }
    QString name() const { return value(QStringLiteral("Name")); }

    const QList<TemplateAttribute>& attributes() const { return m_attributes; }
    QList<TemplateAttribute>& attributes() { return m_attributes; }
    bool has(const QString& name) const { return indexOf(name) >= 0; }
    QString value(const QString& name, const QString& fallback = QString()) const;
    // Replaces the value in place so that the attribute keeps its position; a new attribute goes last.
    void setValue(const QString& name, const QString& value);
    void remove(const QString& name);

    // Typed views. Property names compare without case, as the files are not consistent about it.
    double number(const QString& name, double fallback = 0) const;
    qint64 integer(const QString& name, qint64 fallback = 0) const;
    bool flag(const QString& name, bool fallback) const;

    const QList<TemplateNode>& children() const { return m_children; }
    QList<TemplateNode>& children() { return m_children; }
    const TemplateNode* child(const QString& className) const;
    // Depth-first search by the Name attribute, this node included.
    const TemplateNode* findByName(const QString& name) const;
    TemplateNode* findByName(const QString& name);

    bool operator==(const TemplateNode&) const = default;

private:
    int indexOf(const QString& name) const;

    QString m_className;
    QList<TemplateAttribute> m_attributes;
    QList<TemplateNode> m_children;
};

} // namespace reports::engine
