#pragma once

#include "core/MainHost.h"
#include "reports/ReportRunner.h"

#include <QMainWindow>
#include <memory>

class AppContext;
class DataGrid;
class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QTimer;
class RefListWatch;
class Ribbon;
struct MainCommand;

// The main window: the shell through which every command is reached. It holds the ribbon, the two grids on
// the open account set's letters and the status bar, and routes each command of its command table through
// the open-set and right checks to the subsystem that does the work. Tests find its widgets by object name.
class TFrmMain : public QMainWindow, public MainHost {
    Q_OBJECT
public:
    explicit TFrmMain(AppContext& ctx, QWidget* parent = nullptr);
    ~TFrmMain() override;

    // What happens when the window is first shown: the company check, the login, and 200 ms later the
    // account-set dialog. False when the operator chose to leave at the login: the program ends without the
    // exit question.
    bool FormShow();
    void ShowOperator(const QString& name);
    void LoadColumnLayout() override;
    void CheckCorpInfo();
    // Rebuilds a print menu from its register's templates.
    void BuildReportMenu(ReportRunner::Register reg);

    // MainHost
    void OpenRefList(const QString& sql, const QVariantList& params) override;
    void SetRefCommandsEnabled(int mode) override;
    void SetItemStatus(const QString& text) override;
    void CloseRefList() override;
    TADOClass& RefListQuery() override { return *m_refListQuery; }

    ReportRunner& reportRunner() { return *m_reportRunner; }

    // Runs a command of the table: nothing without an open account set where it needs one, then its right,
    // then its handler.
    void runCommand(const MainCommand& command);

    // The handlers of the command table; the table has checked the open set and the right.
    void bsSkinBtnRefItemClick();
    void bsSkinBtnAddRefClick();
    void bsSkinBtnUPdateClick();
    void bsSkinBtnDeleteRefClick();
    void bsSkinBtnFindRefClick();
    void bsSkinRfeChartClick();
    void bsSkinBtnWTFindClick();
    void bsSkinBtnCorpInfoClick();
    void bsSkinBtnClientClick();
    void ShowStaffList(int role);
    // 报表设计 of a page: its register's templates, with the print menu rebuilt after any change.
    void designTemplates(ReportRunner::Register reg);
    void bsSkinBtnUserMgClick();
    void bsSkinBtnPurviewClick();
    void bsSkinBtnSetPassClick();
    void bsSkinBtnBakDataClick();
    void bsSkinBtnSysSetClick();
    void bsSkinBtnCompactAccessClick();
    void bsSkinBtnFreeUserClick();
    void bsSkinBtnVarConstClick();
    void bsSkinBtnWebClick();
    void bsSkinBtnHelpClick();
    void bsSkinBtnAboutClick();
    void PMenuBlankoutClick();
    void PMenuUnBlankoutClick();
    // Ctrl+P on a grid: the first template of that register's print menu, previewed.
    void previewFirstTemplate(ReportRunner::Register reg);
    void exportLetterGrid();
    void exportAttorneyGrid();
    // F5: reads the letter list again and keeps the current letter.
    void reloadRefList();

    // A double-click on a letter modifies it for an operator with the right, and silently does nothing
    // otherwise.
    void cxGridTableRefListCellDblClick(int row);
    // A template chosen in a print menu; the item carries the template's ID and the mode of the run.
    void ReportMenuItemClick(QAction* item);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void buildRibbon();
    void buildGrids();
    void buildStatusBar();
    void TimerItemTimer();
    void bsRibbonMainChangePage(int page);
    bool hasOpenSet() const;
    QMenu* printMenu(int which) const;
    void setReportMenuMode(QMenu* menu, ReportRunner::Register reg);
    void runTemplate(ReportRunner::Register reg, int templateId, ReportRunner::Mode mode);
    QMenu* buildPopup(const char* objectName, int grid);
    void bindGridKeys(DataGrid* grid, int which);
    void exportGrid(DataGrid* grid, const QString& name);

    AppContext& m_ctx;
    std::unique_ptr<TADOClass> m_refListQuery;
    std::unique_ptr<ReportRunner> m_reportRunner;
    bool m_leaving = false;

    Ribbon* bsRibbonMain = nullptr;
    QStackedWidget* RzPageConGrid = nullptr;
    DataGrid* cxGridTableRefList = nullptr;
    DataGrid* cxGridTableWT = nullptr;
    QMenu* bsSkinPopupMenuRef = nullptr;
    QMenu* bsSkinPopupMenuPreview = nullptr;
    QMenu* bsSkinPopupMenuWt = nullptr;
    QMenu* PopupMenuWT = nullptr;
    QLabel* bsSkinStatusPanelItem = nullptr;
    QLabel* bsSkinStatusPaneLogUser = nullptr;
    QLabel* bsSkinStatusPanelVer = nullptr;
    QLabel* bsSkinStatusPanel3 = nullptr;
    QLabel* bsSkinStatusPanelDate = nullptr;
    QTimer* TimerItem = nullptr;
    RefListWatch* m_watch = nullptr;
};
