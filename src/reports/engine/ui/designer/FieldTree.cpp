/*
 * Fills a tree from the catalog in two branches, datasets with their fields and variables by
 * category, and stores on each leaf the text it inserts under a private data role. Activating a
 * leaf emits that text, and dragging it carries the same text as plain text. Headings store no
 * text, so they neither emit nor start a drag.
 */
#include "FieldTree.h"

#include "DesignEdits.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>

namespace reports::engine {

namespace {
// Role holding the insert text beside the shown label; headings never get it, so insertText
// returns empty for them.
constexpr int TextRole = Qt::UserRole + 1;
}

FieldTree::FieldTree(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("FieldTree"));
    setHeaderLabel(QStringLiteral("数据与变量"));
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Headings give empty text here, so activating them emits nothing.
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const QString text = insertText(item);
        if (!text.isEmpty())
            emit insertRequested(text);
    });
}

void FieldTree::setCatalog(const DesignCatalog& catalog) {
    // Removes the previous catalog, so each call replaces the tree rather than adding to it.
    clear();
    auto* data = new QTreeWidgetItem(this, {QStringLiteral("数据集")});
    for (const DesignCatalog::Dataset& d : catalog.datasets) {
        auto* set = new QTreeWidgetItem(data, {d.name});
        for (const QString& f : d.fields) {
            auto* item = new QTreeWidgetItem(set, {f});
            item->setData(0, TextRole, DesignEdits::fieldText(d.name, f));
            item->setToolTip(0, DesignEdits::fieldText(d.name, f));
        }
    }
    auto* vars = new QTreeWidgetItem(this, {QStringLiteral("变量")});
    for (const DesignCatalog::Category& c : catalog.categories) {
        auto* cat = new QTreeWidgetItem(vars, {c.title});
        for (const QString& v : c.variables) {
            auto* item = new QTreeWidgetItem(cat, {v});
            item->setData(0, TextRole, DesignEdits::variableText(v));
            item->setToolTip(0, DesignEdits::variableText(v));
        }
        cat->setExpanded(true);
    }
    data->setExpanded(true);
    vars->setExpanded(true);
    // Dataset and category headings keep their drag flag, but mimeData refuses them because they
    // have no text.
    for (QTreeWidgetItem* top : {data, vars})
        top->setFlags(top->flags() & ~Qt::ItemIsDragEnabled);
}

QString FieldTree::insertText(const QTreeWidgetItem* item) {
    return item ? item->data(0, TextRole).toString() : QString();
}

QTreeWidgetItem* FieldTree::findText(const QString& text) const {
    // The iterator needs a non-const tree; the first matching item in iteration order is returned.
    for (QTreeWidgetItemIterator it(const_cast<FieldTree*>(this)); *it; ++it)
        if (insertText(*it) == text)
            return *it;
    return nullptr;
}

QStringList FieldTree::mimeTypes() const {
    return {QStringLiteral("text/plain")};
}

QMimeData* FieldTree::mimeData(const QList<QTreeWidgetItem*>& items) const {
    // Single selection means only the first item counts; returning null stops a drag of a heading.
    if (items.isEmpty() || insertText(items.first()).isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setText(insertText(items.first()));
    return data;
}

} // namespace reports::engine
