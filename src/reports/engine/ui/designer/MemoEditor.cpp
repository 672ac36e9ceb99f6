/*
 * A modal dialog for editing a memo's text, with a plain text editor beside a field tree. Text
 * comes in with CR LF breaks and is shown with LF breaks; text() turns each LF back into CR LF.
 * The tree's insertRequested signal feeds insert(), which puts the text at the cursor and gives
 * focus back to the editor. OK, Cancel and Ctrl+Return end the dialog through accept() or
 * reject().
 */
#include "MemoEditor.h"

#include "FieldTree.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

namespace reports::engine {

MemoEditor::MemoEditor(const QString& text, const DesignCatalog& catalog, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MemoEditor"));
    setWindowTitle(QStringLiteral("编辑文本"));
    resize(640, 400);
    auto* split = new QSplitter(this);
    m_edit = new QPlainTextEdit(split);
    m_edit->setObjectName(QStringLiteral("MemoText"));
    // The files break lines with CR LF; the editor shows them as plain line breaks.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_edit->setPlainText(shown);
    m_tree = new FieldTree(split);
    m_tree->setCatalog(catalog);
    // Index 0 is the editor and 1 the tree, in the order they were created on the splitter, so
    // spare width is shared three parts to two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    connect(m_tree, &FieldTree::insertRequested, this, &MemoEditor::insert);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* ok = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(ok, &QShortcut::activated, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);
    layout->addWidget(buttons);
    m_edit->setFocus();
}

QString MemoEditor::text() const {
    QString t = m_edit->toPlainText();
    // Every LF becomes CR LF, so a text opened with CR LF comes back in the same form, e.g.
    // "a\r\nb" shown as "a\nb" returns as "a\r\nb".
    t.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return t;
}

void MemoEditor::insert(const QString& text) {
    m_edit->insertPlainText(text);
    m_edit->setFocus();
}

} // namespace reports::engine
