#pragma once

#include "DesignerHost.h"

#include <QDialog>

class QPlainTextEdit;

namespace reports::engine {

class FieldTree;

// The text of a memo, edited at length: fields and variables go in at the cursor from the tree beside it
// (double-click or drag). Ctrl+Enter takes the text, Esc leaves it as it was.
class MemoEditor : public QDialog {
    Q_OBJECT
public:
    MemoEditor(const QString& text, const DesignCatalog& catalog, QWidget* parent = nullptr);
    QString text() const;
    void insert(const QString& text);
    QPlainTextEdit* editor() const { return m_edit; }
    FieldTree* tree() const { return m_tree; }

private:
    QPlainTextEdit* m_edit;
    FieldTree* m_tree;
};

} // namespace reports::engine
