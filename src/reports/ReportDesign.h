#pragma once

#include "ReportRunner.h"

#include <QDialog>
#include <functional>
#include <memory>

class AppContext;
class DataGrid;
class QMenu;
class TADOClass;
namespace Ui {
class TFrmReportDesign;
}

// The template list of one register (报表设计): add, design, rename and delete the templates that the page's
// print menus offer. Every change is written at once; changed() tells the caller to rebuild its menus.
class TFrmReportDesign : public QDialog {
    Q_OBJECT
public:
    // Opens a template file in the designer; true when the user saved it.
    using DesignHook = std::function<bool(const QString& path, const QString& reportName, QWidget* parent)>;

    TFrmReportDesign(AppContext& ctx, ReportRunner::Register reg, QWidget* parent = nullptr);
    ~TFrmReportDesign() override;

    void setDesignHook(DesignHook hook) { m_design = std::move(hook); }
    bool changed() const { return m_changed; }
    DataGrid* grid() const;
    QMenu* PopupMenu() const { return m_popup; }
    TADOClass& ReportQuery() const { return *m_reports; }

    // 新增报表: the add dialog; the new row becomes current.
    void N1Click();
    // 设计报表 (also the 设计 button and a double-click): the current template in the designer.
    void N2Click();
    // 删除报表: asks, removes the row and moves its file to Backup/Report-deleted.
    void N3Click();
    // 重命名: asks for the new name.
    void N4Click();
    // The work of 重命名 once the name is known; false with the reason told.
    bool renameCurrent(const QString& name);

private:
    bool checkNotEmpty();
    int currentId() const;
    void reloadAt(int id);

    AppContext& m_ctx;
    ReportRunner::Register m_register;
    std::unique_ptr<Ui::TFrmReportDesign> ui;
    std::unique_ptr<TADOClass> m_reports;
    QMenu* m_popup = nullptr;
    DesignHook m_design;
    bool m_changed = false;
};

// The 报表设计 command of a ribbon page, after the caller's right check (P7 letters, P10 powers of attorney):
// the list, modal, for one use. letters, when given, is the main window's letter list, so that a preview from
// the designer prints the letter focused there; without it the first letter of the open account set is used.
// True when a template was added, renamed, deleted or saved: the print menus need building again.
bool ShowReportDesign(AppContext& ctx, ReportRunner::Register reg, QWidget* parent, TADOClass* letters = nullptr);
