/*
 * Stores one template element's attributes and children and reads them as text, numbers or flags.
 * Every lookup goes through indexOf, a case-insensitive linear scan where the first match wins, so
 * a duplicated attribute name is read, changed and removed only at its first occurrence.
 */
#include "TemplateNode.h"

namespace reports::engine {

int TemplateNode::indexOf(const QString& name) const {
    for (int i = 0; i < m_attributes.size(); ++i)
        if (m_attributes.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TemplateNode::value(const QString& name, const QString& fallback) const {
    const int i = indexOf(name);
    return i < 0 ? fallback : m_attributes.at(i).value;
}

// An existing attribute keeps its position and its stored spelling of the name. An equal value
// writes nothing; a different one rebuilds the entry from name and value only.
void TemplateNode::setValue(const QString& name, const QString& value) {
    const int i = indexOf(name);
    if (i < 0)
        m_attributes.append({name, value});
    else if (m_attributes.at(i).value != value)
        m_attributes[i] = {m_attributes.at(i).name, value};
}

void TemplateNode::remove(const QString& name) {
    const int i = indexOf(name);
    if (i >= 0)
        m_attributes.removeAt(i);
}

// The text is trimmed and a comma is read as the decimal point, so " 12,5 " gives 12.5. Empty or
// non-numeric text gives fallback.
double TemplateNode::number(const QString& name, double fallback) const {
    const int i = indexOf(name);
    if (i < 0)
        return fallback;
    QString text = m_attributes.at(i).value.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : fallback;
}

// Whole numbers are tried first, then a decimal that the cast cuts toward zero: "3,9" gives 3 and
// "-3,9" gives -3.
qint64 TemplateNode::integer(const QString& name, qint64 fallback) const {
    const int i = indexOf(name);
    if (i < 0)
        return fallback;
    const QString text = m_attributes.at(i).value.trimmed();
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (ok)
        return v;
    const double d = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? qint64(d) : fallback;
}

// Accepts True or False in any case, or 1 or 0; anything else, such as "yes", returns fallback.
bool TemplateNode::flag(const QString& name, bool fallback) const {
    const int i = indexOf(name);
    if (i < 0)
        return fallback;
    const QString text = m_attributes.at(i).value.trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
        return false;
    return fallback;
}

const TemplateNode* TemplateNode::child(const QString& className) const {
    for (const TemplateNode& c : m_children)
        if (c.isClass(className))
            return &c;
    return nullptr;
}

// Pre-order: this node first, then each child's whole subtree in turn. A node with no Name matches
// an empty name.
const TemplateNode* TemplateNode::findByName(const QString& name) const {
    if (value(QStringLiteral("Name")).compare(name, Qt::CaseInsensitive) == 0)
        return this;
    for (const TemplateNode& c : m_children)
        if (const TemplateNode* found = c.findByName(name))
            return found;
    return nullptr;
}

TemplateNode* TemplateNode::findByName(const QString& name) {
    return const_cast<TemplateNode*>(std::as_const(*this).findByName(name));
}

} // namespace reports::engine
