#pragma once

#include "DesignerHost.h"

#include <QTreeWidget>

namespace reports::engine {

// The datasets with their fields and the variables by category. A double-click asks for the item's text
// to be inserted; dragging carries the same text, as [Dataset."Field"] or [{变量}].
class FieldTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit FieldTree(QWidget* parent = nullptr);
    void setCatalog(const DesignCatalog& catalog);
    // The text an item inserts; empty for headings.
    static QString insertText(const QTreeWidgetItem* item);
    // The item that inserts text, for tests and keyboard users.
    QTreeWidgetItem* findText(const QString& text) const;

signals:
    void insertRequested(const QString& text);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
};

} // namespace reports::engine
