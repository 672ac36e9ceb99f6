#pragma once

#include "reports/engine/ReportTemplate.h"

#include <QList>
#include <QObject>
#include <QUndoStack>
#include <functional>

namespace reports::engine {

// A place inside the page being designed: child indices from the page node down, so {2} is the page's third
// child (a band or an object on the page) and {2, 0} the first object of that band.
using NodePath = QList<int>;

// The template open in the designer. Every change goes through change() (or a live edit ended by endLive)
// and becomes one undo step that holds the whole template before and after: the model's lists share what a
// step leaves alone, so a step costs only the branch it touched, and undo restores exactly what was there,
// attributes and elements the designer does not know included.
class DesignDocument : public QObject {
    Q_OBJECT
public:
    explicit DesignDocument(QObject* parent = nullptr);

    // Reading replaces the template and forgets the undo history. False with a message the user can act on.
    bool load(const QString& path, QString* error);
    void setTemplate(const ReportTemplate& report, const QString& path = QString());
    // Writes through a temporary file (a failed save leaves the old file whole); marks the document saved.
    bool save(const QString& path, QString* error);

    const ReportTemplate& report() const { return m_report; }
    QString filePath() const { return m_path; }
    bool isModified() const { return !m_undo.isClean(); }
    QUndoStack& undoStack() { return m_undo; }

    int pageCount() const;
    int pageIndex() const { return m_page; }
    void setPageIndex(int index);
    // The root child index of the current page, -1 when the template has none.
    int pageChild() const;
    const TemplateNode* page() const;
    const TemplateNode* node(const NodePath& path) const;
    static TemplateNode* nodeIn(TemplateNode& page, const NodePath& path);

    const QList<NodePath>& selection() const { return m_selection; }
    // The selected objects in selection order; chosen bands are left out.
    QList<NodePath> selectedObjects() const;
    void setSelection(const QList<NodePath>& selection);
    void clearSelection() { setSelection({}); }

    // One undo step named text: edit works on a copy of the current page; nothing is recorded when it
    // returns false or leaves the page as it was. selectionAfter replaces the selection when given.
    using PageEdit = std::function<bool(TemplateNode& page)>;
    bool change(const QString& text, const PageEdit& edit, const QList<NodePath>* selectionAfter = nullptr);
    // The same for the template as a whole (datasets, pages).
    using ReportEdit = std::function<bool(ReportTemplate& report)>;
    bool changeReport(const QString& text, const ReportEdit& edit, const QList<NodePath>* selectionAfter = nullptr);

    // A drag: the page is changed as the mouse moves and becomes one undo step when it ends.
    void beginLive();
    bool isLive() const { return m_live; }
    // The page as it was when the drag began, to apply the whole drag to again at every move.
    const TemplateNode& liveStart() const;
    void setLivePage(const TemplateNode& page);
    void endLive(const QString& text);
    void cancelLive();

    // The smallest "<prefix><n>" no element of the template is named (names compare without case).
    QString freeName(const QString& prefix) const;
    static QString freeName(const ReportTemplate& report, const QString& prefix, const QStringList& alsoTaken = {});

signals:
    // The template changed (an edit, an undo, a load): redraw and re-read.
    void changed();
    void selectionChanged();
    void pageChanged();

private:
    friend class TemplateStep;
    void apply(const ReportTemplate& report, int page, const QList<NodePath>& selection);
    void push(const QString& text, const ReportTemplate& before, const ReportTemplate& after, int pageBefore,
              const QList<NodePath>& selectionBefore, const QList<NodePath>& selectionAfter);
    void dropInvalidSelection();

    ReportTemplate m_report;
    QString m_path;
    QUndoStack m_undo;
    int m_page = 0;
    QList<NodePath> m_selection;
    bool m_live = false;
    ReportTemplate m_liveBefore;
    QList<NodePath> m_liveSelection;
};

} // namespace reports::engine
