#pragma once

#include "DesignDocument.h"
#include "DesignEdits.h"
#include "DesignerHost.h"
#include "DesignView.h"

#include <QDialog>
#include <QHash>

class QAction;
class QLabel;
class QTabBar;

namespace reports::engine {

class FieldTree;
class PropertyPanel;

// The template designer: the page with its bands and objects in the middle, the datasets and variables the
// host offers on the left, the properties of the selection on the right. It edits the engine's own model, so
// everything the reader keeps (unknown objects and attributes) is written back on save. Every change can be
// undone. Closing with unsaved changes asks the host first.
class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    ReportDesigner(DesignerHost& host, const DesignCatalog& catalog, QWidget* parent = nullptr);
    ~ReportDesigner() override;

    // Opens a template file; false with the reason told through the host.
    bool open(const QString& path, const QString& reportName = QString());
    void setReport(const ReportTemplate& report, const QString& path, const QString& reportName);

    DesignDocument& document() { return m_doc; }
    DesignView* view() const { return m_view; }
    PropertyPanel* properties() const { return m_panel; }
    FieldTree* fields() const { return m_tree; }
    // The window's commands by name (save, undo, copy, alignLeft …), for the keys, menus and tests.
    QAction* action(const QString& name) const { return m_actions.value(name); }
    // True once the template was written to its file in this session.
    bool savedOnce() const { return m_savedOnce; }

    bool save();
    bool saveAs();
    // Asks about unsaved changes; true when the window may close.
    bool maybeClose();

    // Edit commands, each one undo step.
    // A master data band asks for its dataset and a group header for its condition when none is given.
    bool insertBand(DesignEdits::BandKind kind, const QString& dataset = QString(), const QString& condition = QString());
    bool deleteSelection();
    bool copySelection();
    bool cutSelection();
    bool paste();
    bool duplicate();
    bool alignSelection(DesignEdits::Align how);
    bool orderSelection(bool front);
    void selectAll();
    // The text into the chosen memo at its end (from the field tree).
    bool insertIntoMemo(const QString& text);
    // The memo editor for the memo at path; true when the text changed.
    bool editMemo(const NodePath& path);

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAction* addAction(const QString& name, const QString& text, const QKeySequence& key, std::function<void()> run,
                       const QString& icon = QString());
    void buildMenus();
    void updateTitle();
    void updateActions();
    void rebuildPageTabs();
    QString askDataset();
    QString askCondition();
    int targetBand() const;
    // Pastes copied objects into the target band, shifted by offset, as one undo step; the copies are chosen.
    bool pasteAsStep(const QString& step, const QByteArray& data, const QPointF& offset);

    DesignerHost& m_host;
    DesignCatalog m_catalog;
    DesignDocument m_doc;
    DesignView* m_view;
    PropertyPanel* m_panel;
    FieldTree* m_tree;
    QTabBar* m_pages;
    QLabel* m_status;
    QHash<QString, QAction*> m_actions;
    QString m_reportName;
    bool m_savedOnce = false;
    int m_pasteCount = 0;
};

} // namespace reports::engine
