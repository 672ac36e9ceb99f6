#include "TemplateInheritance.h"

#include <QHash>
#include <optional>

namespace reports::engine::TemplateInheritance {

namespace {

bool isParentReport(const TemplateAttribute& a) {
    return a.name.compare(QLatin1String("ParentReport"), Qt::CaseInsensitive) == 0;
}

void setAttribute(TemplateNode* node, const TemplateAttribute& a) {
    for (TemplateAttribute& mine : node->attributes())
        if (mine.name.compare(a.name, Qt::CaseInsensitive) == 0) {
            mine.value = a.value;
            mine.undecoded = a.undecoded;
            return;
        }
    node->attributes().append(a);
}

const TemplateAttribute* attribute(const TemplateNode& node, const QString& name) {
    for (const TemplateAttribute& a : node.attributes())
        if (a.name.compare(name, Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

// Where each Name first occurs in a tree, depth first as findByName looks, as the child indexes leading to
// it. Appending children never moves an element, so the paths stay good while overlay adds to the tree; and
// one index for the whole tree keeps a template of many thousand objects from being searched per object.
using Path = QList<int>;

class NameIndex {
public:
    explicit NameIndex(const TemplateNode& root) {
        Path path;
        add(root, &path);
    }
    // The element of that name inside the subtree at `under` (not `under` itself), or no path.
    std::optional<Path> find(const QString& name, const Path& under) const {
        const auto it = m_paths.constFind(name.toLower());
        if (it == m_paths.constEnd() || it->size() <= under.size() || it->mid(0, under.size()) != under)
            return std::nullopt;
        return *it;
    }

private:
    void add(const TemplateNode& node, Path* path) {
        const QString name = node.name();
        if (!name.isEmpty() && !m_paths.contains(name.toLower()))
            m_paths.insert(name.toLower(), *path);
        for (int i = 0; i < node.children().size(); ++i) {
            path->append(i);
            add(node.children().at(i), path);
            path->removeLast();
        }
    }
    QHash<QString, Path> m_paths;
};

const TemplateNode* at(const TemplateNode& root, const Path& path) {
    const TemplateNode* node = &root;
    for (int i : path)
        node = &node->children().at(i);
    return node;
}

// The same for changing it: the lists are shared with the parent kept for saving, and only a non-const
// walk makes each list along the path a copy of its own before it is changed.
TemplateNode* at(TemplateNode* root, const Path& path) {
    TemplateNode* node = root;
    for (int i : path)
        node = &node->children()[i];
    return node;
}

// Unnamed children matched by class and position: the indexes of base's unnamed children per class, and a
// running count of the other side's.
class UnnamedMatch {
public:
    explicit UnnamedMatch(const TemplateNode& base) {
        for (int i = 0; i < base.children().size(); ++i) {
            const TemplateNode& c = base.children().at(i);
            if (c.name().isEmpty())
                m_base[c.className().toLower()].append(i);
        }
    }
    // The index in base of the next unnamed child of this class on the other side, or -1.
    int next(const TemplateNode& child) {
        const QString key = child.className().toLower();
        const int n = m_seen[key]++;
        const QList<int> candidates = m_base.value(key);
        return n < candidates.size() ? candidates.at(n) : -1;
    }

private:
    QHash<QString, QList<int>> m_base;
    QHash<QString, int> m_seen;
};

// The path in the base tree of the element that `child` (a child of the element at `where`) stands for.
std::optional<Path> counterpart(const TemplateNode& child, const Path& where, const NameIndex& names,
                                UnnamedMatch* unnamed) {
    const QString name = child.name();
    if (!name.isEmpty())
        return names.find(name, where);
    const int i = unnamed->next(child);
    if (i < 0)
        return std::nullopt;
    Path p = where;
    p.append(i);
    return p;
}

void overlayAt(TemplateNode* root, const Path& where, const TemplateNode& derived, const NameIndex& names) {
    TemplateNode* base = at(root, where);
    for (const TemplateAttribute& a : derived.attributes())
        if (!isParentReport(a))
            setAttribute(base, a);
    UnnamedMatch unnamed(*base);
    QList<TemplateNode> added;
    for (const TemplateNode& c : derived.children()) {
        if (const std::optional<Path> match = counterpart(c, where, names, &unnamed))
            overlayAt(root, *match, c, names);
        else
            added.append(c);
    }
    // Appended last, so that the element of `where` did not move while its children were overlaid.
    at(root, where)->children().append(added);
}

bool differenceAt(const TemplateNode& merged, const TemplateNode& baseRoot, const Path& where,
                  const NameIndex& names, TemplateNode* own) {
    const TemplateNode& base = *at(baseRoot, where);
    *own = TemplateNode(merged.className());
    bool changed = false;
    for (const TemplateAttribute& a : merged.attributes()) {
        const TemplateAttribute* was = attribute(base, a.name);
        const bool isName = a.name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0;
        if (was && *was == a && !isName)
            continue;
        own->attributes().append(a);
        changed = changed || !was || !(*was == a);
    }
    UnnamedMatch unnamed(base);
    for (const TemplateNode& c : merged.children()) {
        const std::optional<Path> match = counterpart(c, where, names, &unnamed);
        if (!match) {
            own->children().append(c);
            changed = true;
            continue;
        }
        TemplateNode part;
        if (differenceAt(c, baseRoot, *match, names, &part)) {
            own->children().append(part);
            changed = true;
        } else if (c.name().isEmpty()) {
            // Unnamed elements are matched by position: one left out would shift those after it.
            own->children().append(part);
        }
    }
    if (!changed)
        own->children().clear();
    return changed;
}

QString itemKey(const TemplateNode& item) {
    for (const char* key : {"Name", "DataSetName", "DataSet", "UserName"}) {
        const QString v = item.value(QLatin1String(key));
        if (!v.isEmpty())
            return QLatin1String(key) + QLatin1Char('=') + v.toLower();
    }
    return QString();
}

bool isCategory(const TemplateNode& item) {
    return item.name().startsWith(QLatin1Char(' '));
}

// First index of every key; lists of thousands of variables are looked up once each, not searched.
QHash<QString, qsizetype> keyIndex(const QList<TemplateNode>& items) {
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString key = itemKey(items.at(i));
        if (!key.isEmpty() && !index.contains(key))
            index.insert(key, i);
    }
    return index;
}

} // namespace

void overlay(TemplateNode* base, const TemplateNode& derived) {
    const NameIndex names(*base);
    overlayAt(base, Path(), derived, names);
}

bool difference(const TemplateNode& merged, const TemplateNode& base, TemplateNode* own) {
    const NameIndex names(base);
    return differenceAt(merged, base, Path(), names, own);
}

QList<TemplateNode> mergeItems(const QList<TemplateNode>& parent, const QList<TemplateNode>& child) {
    QList<TemplateNode> replaced = parent;
    const QHash<QString, qsizetype> index = keyIndex(parent);
    QHash<qsizetype, QList<TemplateNode>>
        joining;              // new variables by the parent's category heading (-1: none)
    QList<TemplateNode> tail; // new categories with their variables
    qsizetype category = -1;
    bool inNewCategory = false;
    for (const TemplateNode& item : child) {
        const auto found = index.constFind(itemKey(item));
        if (found != index.constEnd()) {
            replaced[*found] = item;
            if (isCategory(item)) {
                category = *found;
                inNewCategory = false;
            }
        } else if (isCategory(item)) {
            tail.append(item);
            inNewCategory = true;
        } else if (inNewCategory) {
            tail.append(item);
        } else {
            joining[category].append(item);
        }
    }
    QList<TemplateNode> result;
    result.reserve(replaced.size() + child.size());
    qsizetype current = -1;
    for (qsizetype i = 0; i < replaced.size(); ++i) {
        if (isCategory(replaced.at(i))) {
            result += joining.value(current);
            current = i;
        }
        result.append(replaced.at(i));
    }
    result += joining.value(current);
    result += tail;
    return result;
}

QList<TemplateNode> ownItems(const QList<TemplateNode>& merged, const QList<TemplateNode>& parent) {
    const QHash<QString, qsizetype> index = keyIndex(parent);
    QList<TemplateNode> own;
    qsizetype heading = -1;  // the last category heading of merged
    bool headingOut = false; // and whether own already has it
    for (qsizetype i = 0; i < merged.size(); ++i) {
        const TemplateNode& item = merged.at(i);
        const auto was = index.constFind(itemKey(item));
        const bool same = was != index.constEnd() && parent.at(*was) == item;
        if (isCategory(item)) {
            heading = i;
            headingOut = !same;
            if (!same)
                own.append(item);
            continue;
        }
        if (same)
            continue;
        if (heading >= 0 && !headingOut) {
            own.append(merged.at(heading));
            headingOut = true;
        }
        own.append(item);
    }
    return own;
}

} // namespace reports::engine::TemplateInheritance
