#pragma once

#include "reports/engine/ui/designer/DesignerHost.h"

class AppContext;
class TADOClass;

// The program's side of the template designer: its questions and file choices go through Prompt, it offers
// the three letter datasets with the letter table's columns and the macros in their three categories, and a
// preview runs the template being designed with the open account set's letters.
class ReportDesignHost : public reports::engine::DesignerHost {
public:
    // letters: the main window's letter list (the focused letter prints); null: the open account set's
    // letters are read for the preview.
    ReportDesignHost(AppContext& ctx, TADOClass* letters);
    ~ReportDesignHost() override;

    static reports::engine::DesignCatalog catalog(AppContext& ctx);

    Answer askSaveChanges(QWidget* parent, const QString& reportName) override;
    void tell(QWidget* parent, const QString& text) override;
    QString choosePicture(QWidget* parent) override;
    QString chooseSaveAs(QWidget* parent, const QString& proposed) override;
    void preview(const reports::engine::ReportTemplate& report, QWidget* parent) override;

    // Opens a template in the designer, modal; true when it was saved.
    static bool design(AppContext& ctx, TADOClass* letters, const QString& path, const QString& reportName,
                       QWidget* parent);

private:
    AppContext& m_ctx;
    TADOClass* m_letters;
};
