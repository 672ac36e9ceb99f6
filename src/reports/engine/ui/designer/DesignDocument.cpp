/*
 * Holds the open template, the current page and the selection, and turns every edit into an undo
 * step. change() and changeReport() copy the template, let the edit work on the copy and push a
 * TemplateStep holding before and after. QUndoStack::push runs redo() at once, and redo() calls
 * apply() to install the state and emit the signals. A drag goes through beginLive(),
 * setLivePage() and endLive(): the page is replaced directly while the mouse moves, then recorded
 * as one step. While a drag is live, change() and changeReport() refuse, so no other step can land
 * in the middle of one.
 */
#include "DesignDocument.h"

#include "DesignEdits.h"

#include "reports/engine/Fr3Reader.h"
#include "reports/engine/Fr3Writer.h"

#include <QRegularExpression>
#include <QSet>
#include <QUndoCommand>

namespace reports::engine {

// One undo step: the template, page and selection before and after.
class TemplateStep : public QUndoCommand {
public:
    // Both templates and both selections are stored whole; a selection may hold paths that no
    // longer lead anywhere, since apply() drops those.
    TemplateStep(DesignDocument* doc, const QString& text, ReportTemplate before, ReportTemplate after, int pageBefore,
                 int pageAfter, QList<NodePath> selBefore, QList<NodePath> selAfter)
        : QUndoCommand(text), m_doc(doc), m_before(std::move(before)), m_after(std::move(after)),
          m_pageBefore(pageBefore), m_pageAfter(pageAfter), m_selBefore(std::move(selBefore)),
          m_selAfter(std::move(selAfter)) {}
    // Pushing a step onto the stack calls this at once, so the push itself is what installs the
    // after state.
    void redo() override { m_doc->apply(m_after, m_pageAfter, m_selAfter); }
    void undo() override { m_doc->apply(m_before, m_pageBefore, m_selBefore); }

private:
    // The document owns the stack, and the stack owns this step, so the pointer stays valid for as
    // long as the step exists.
    DesignDocument* m_doc;
    ReportTemplate m_before, m_after;
    int m_pageBefore, m_pageAfter;
    QList<NodePath> m_selBefore, m_selAfter;
};

DesignDocument::DesignDocument(QObject* parent) : QObject(parent) {
    // Far more than the hundred steps anyone walks back; each step holds only what it changed.
    m_undo.setUndoLimit(1000);
}

// Reads into a fresh template first, so a failed read leaves the open template, page, selection
// and undo history as they were.
bool DesignDocument::load(const QString& path, QString* error) {
    ReportTemplate report;
    Fr3Reader reader;
    if (!reader.readFile(path, &report)) {
        if (error)
            *error = reader.errorString();
        return false;
    }
    setTemplate(report, path);
    return true;
}

// Clearing the stack and then marking it clean makes the new template count as unmodified. A live
// drag is dropped without a step, and page and selection restart at the first page with nothing
// chosen.
void DesignDocument::setTemplate(const ReportTemplate& report, const QString& path) {
    m_report = report;
    m_path = path;
    m_report.setFilePath(path);
    m_undo.clear();
    m_undo.setClean();
    m_page = 0;
    m_selection.clear();
    m_live = false;
    emit pageChanged();
    emit changed();
    emit selectionChanged();
}

// Moves the stack's clean point to the current step, so undoing after a save makes isModified()
// true again.
bool DesignDocument::save(const QString& path, QString* error) {
    if (!Fr3Writer::writeFile(m_report, path, error))
        return false;
    m_path = path;
    m_report.setFilePath(path);
    m_undo.setClean();
    return true;
}

int DesignDocument::pageCount() const {
    return int(m_report.pages().size());
}

// Counts only root children of class TfrxReportPage, so other root elements between pages do not
// shift the index. For root children [dataset, page, page] and m_page 1 it returns 2; the
// post-increment compares n before counting it.
int DesignDocument::pageChild() const {
    int n = 0;
    const QList<TemplateNode>& children = m_report.root().children();
    for (int i = 0; i < children.size(); ++i)
        if (children.at(i).isClass(QStringLiteral("TfrxReportPage")) && n++ == m_page)
            return i;
    return -1;
}

// Out-of-range and unchanged indices are ignored with no signal; a real move clears the selection,
// because its paths belong to the old page.
void DesignDocument::setPageIndex(int index) {
    if (index < 0 || index >= pageCount() || index == m_page)
        return;
    m_page = index;
    m_selection.clear();
    emit pageChanged();
    emit changed();
    emit selectionChanged();
}

const TemplateNode* DesignDocument::page() const {
    const int i = pageChild();
    return i < 0 ? nullptr : &m_report.root().children().at(i);
}

QList<NodePath> DesignDocument::selectedObjects() const {
    QList<NodePath> objects;
    for (const NodePath& p : m_selection)
        if (const TemplateNode* n = node(p); n && DesignEdits::isObject(*n))
            objects.append(p);
    return objects;
}

// Walks the path down from the current page; no page, or any index out of range, gives null. The
// empty path also gives null, so the page itself can never be selected.
const TemplateNode* DesignDocument::node(const NodePath& path) const {
    const TemplateNode* n = page();
    for (int i : path) {
        if (!n || i < 0 || i >= n->children().size())
            return nullptr;
        n = &n->children().at(i);
    }
    return path.isEmpty() ? nullptr : n;
}

// The same walk as node(), but on a page the caller passes and may change, such as the page inside
// an edit's copy.
TemplateNode* DesignDocument::nodeIn(TemplateNode& page, const NodePath& path) {
    TemplateNode* n = &page;
    for (int i : path) {
        if (i < 0 || i >= n->children().size())
            return nullptr;
        n = &n->children()[i];
    }
    return path.isEmpty() ? nullptr : n;
}

// Drops duplicates and paths that lead nowhere, keeping first-seen order; emits only when the
// result differs from the current selection, order included.
void DesignDocument::setSelection(const QList<NodePath>& selection) {
    QList<NodePath> unique;
    for (const NodePath& p : selection)
        if (!unique.contains(p) && node(p))
            unique.append(p);
    if (unique == m_selection)
        return;
    m_selection = unique;
    emit selectionChanged();
}

void DesignDocument::dropInvalidSelection() {
    QList<NodePath> valid;
    for (const NodePath& p : std::as_const(m_selection))
        if (node(p))
            valid.append(p);
    m_selection = valid;
}

// Keeps the current file path rather than the one inside the step's template, so undoing past a
// save to a new path keeps the new path. The page is clamped, so a step whose page no longer
// exists lands on the last page, or on 0 when none remain.
void DesignDocument::apply(const ReportTemplate& report, int page, const QList<NodePath>& selection) {
    const bool pageMoved = page != m_page;
    const QString path = m_report.filePath();
    m_report = report;
    m_report.setFilePath(path);
    m_page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    m_selection = selection;
    dropInvalidSelection();
    if (pageMoved)
        emit pageChanged();
    emit changed();
    emit selectionChanged();
}

// The after page is always the current page: edits never move the page, so only the page before is
// passed in.
void DesignDocument::push(const QString& text, const ReportTemplate& before, const ReportTemplate& after,
                          int pageBefore, const QList<NodePath>& selectionBefore,
                          const QList<NodePath>& selectionAfter) {
    m_undo.push(new TemplateStep(this, text, before, after, pageBefore, m_page, selectionBefore, selectionAfter));
}

// The edit gets the current page inside a copy of the whole template, so the step can hold whole
// templates. m_report stays as it was until the push runs redo.
bool DesignDocument::change(const QString& text, const PageEdit& edit, const QList<NodePath>* selectionAfter) {
    const int child = pageChild();
    if (child < 0 || m_live)
        return false;
    ReportTemplate after = m_report;
    if (!edit(after.root().children()[child]) || after == m_report)
        return false;
    push(text, m_report, after, m_page, m_selection, selectionAfter ? *selectionAfter : m_selection);
    return true;
}

bool DesignDocument::changeReport(const QString& text, const ReportEdit& edit, const QList<NodePath>* selectionAfter) {
    if (m_live)
        return false;
    ReportTemplate after = m_report;
    if (!edit(after) || after == m_report)
        return false;
    push(text, m_report, after, m_page, m_selection, selectionAfter ? *selectionAfter : m_selection);
    return true;
}

// Ignored while a drag is already live or when there is no page; saves the template and selection
// that endLive and cancelLive return to.
void DesignDocument::beginLive() {
    if (m_live || pageChild() < 0)
        return;
    m_live = true;
    m_liveBefore = m_report;
    m_liveSelection = m_selection;
}

const TemplateNode& DesignDocument::liveStart() const {
    return m_liveBefore.root().children().at(pageChild());
}

// Writes straight into m_report with no undo step and emits only changed(); the selection is left
// alone.
void DesignDocument::setLivePage(const TemplateNode& page) {
    if (!m_live)
        return;
    m_report.root().children()[pageChild()] = page;
    emit changed();
}

// A drag that changed nothing leaves no step. Otherwise m_report is set back to the start before
// the push, because the push runs redo, which applies the final state; the step's selection before
// is the one saved when the drag began.
void DesignDocument::endLive(const QString& text) {
    if (!m_live)
        return;
    m_live = false;
    if (m_report == m_liveBefore)
        return;
    const ReportTemplate after = m_report;
    m_report = m_liveBefore;
    push(text, m_liveBefore, after, m_page, m_liveSelection, m_selection);
}

// Nothing reaches the undo stack: template and selection go back to what beginLive saved.
void DesignDocument::cancelLive() {
    if (!m_live)
        return;
    m_live = false;
    m_report = m_liveBefore;
    m_selection = m_liveSelection;
    emit changed();
    emit selectionChanged();
}

QString DesignDocument::freeName(const QString& prefix) const {
    return freeName(m_report, prefix);
}

// Collects every element name in the template, lowercased, plus alsoTaken, then tries prefix1,
// prefix2 and so on. With Memo1 and memo2 taken, prefix Memo gives Memo3. alsoTaken reserves names
// not yet in the template, as pasteNodes does for its own earlier copies.
QString DesignDocument::freeName(const ReportTemplate& report, const QString& prefix, const QStringList& alsoTaken) {
    QSet<QString> taken;
    for (const QString& t : alsoTaken)
        taken.insert(t.toLower());
    std::function<void(const TemplateNode&)> walk = [&](const TemplateNode& n) {
        const QString name = n.name();
        if (!name.isEmpty())
            taken.insert(name.toLower());
        for (const TemplateNode& c : n.children())
            walk(c);
    };
    walk(report.root());
    for (int n = 1;; ++n) {
        const QString candidate = prefix + QString::number(n);
        if (!taken.contains(candidate.toLower()))
            return candidate;
    }
}

} // namespace reports::engine
