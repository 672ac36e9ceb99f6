#pragma once

#include "MainHost.h"

#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <memory>

class AppContext;
class DataGrid;
class QMenu;
class QStackedWidget;
class QToolButton;
class ReportRunner;
class Ribbon;

// The main window: the shell through which every command is reached. It holds the ribbon, the two grids on
// the open account set's letters and the status bar, checks the operator's right before each guarded
// command and opens the other windows; the commands' own work lives in their subsystems.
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
    void LoadColumnLayout();
    void CheckCorpInfo();
    // Rebuilds a print menu from the templates: 1 letters, 2 powers of attorney.
    void BuildReportMenu(int kind);

    // MainHost
    void OpenRefList(const QString& sql, const QVariantList& params) override;
    void SetRefCommandsEnabled(int mode) override;
    void SetItemStatus(const QString& text) override;
    void CloseRefList() override;
    TADOClass& RefListQuery() override { return *m_refListQuery; }

    TADOClass& ReportListQuery() { return *m_reportListQuery; }
    TADOClass& GroupQuery() { return *m_groupQuery; }
    TADOClass& CorpQuery() { return *m_corpQuery; }
    TADOClass& WonBidQuery() { return *m_wonBidQuery; }
    ReportRunner& reportRunner() { return *m_reportRunner; }

    // The eleven commands that need an open account set, in the order they are switched.
    static QStringList refCommandNames();

    Ribbon* bsRibbonMain = nullptr;
    QStackedWidget* RzPageConGrid = nullptr;
    DataGrid* cxGridTableRefList = nullptr;
    DataGrid* cxGridTableWT = nullptr;
    QMenu* bsSkinPopupMenuRef = nullptr;
    QMenu* bsSkinPopupMenuPreview = nullptr;
    QMenu* bsSkinPopupMenuWt = nullptr;
    QLabel* bsSkinStatusPanelItem = nullptr;
    QLabel* bsSkinStatusPaneLogUser = nullptr;
    QLabel* bsSkinStatusPanelVer = nullptr;
    QLabel* bsSkinStatusPanel3 = nullptr;
    QLabel* bsSkinStatusPanelDate = nullptr;
    QTimer TimerItem;

public slots:
    // Ribbon page 介绍信
    void bsSkinBtnRefItemClick();
    void bsSkinBtnAddRefClick();
    void bsSkinBtnUPdateClick();
    void bsSkinBtnDeleteRefClick();
    void bsSkinBtnFindRefClick();
    void bsSkinRfeChartClick();
    void bsSkinRefReportDesignClick();
    // Ribbon page 法人委托
    void bsSkinBtnWTFindClick();
    void bsSkinBrnWTDesignClick();
    // Ribbon page 数据
    void bsSkinBtnCorpInfoClick();
    void bsSkinBtnClientClick();
    void ShowStaffList(int role);
    // Ribbon page 系统
    void bsSkinBtnUserMgClick();
    void bsSkinBtnPurviewClick();
    void bsSkinBtnSetPassClick();
    void bsSkinBtnBakDataClick();
    void bsSkinBtnSysSetClick();
    void bsSkinBtnCompactAccessClick();
    void bsSkinBtnFreeUserClick();
    // Ribbon page 帮助
    void bsSkinBtnVarConstClick();
    void bsSkinBtnWebClick();
    void bsSkinBtnHelpClick();
    void bsSkinBtnAboutClick();
    // Letter grid menu
    void PMenuBlankoutClick();
    void PMenuUnBlankoutClick();
    void cxGridTableRefListCellDblClick(int row);
    // A template chosen in a print menu; the item carries the template's ID and the mode of the run.
    void ReportMenuItemClick(QAction* item);

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void TimerItemTimer();
    void bsRibbonMainChangePage(int page);

private:
    void FormCreate();
    void buildRibbon();
    void buildGrids();
    void buildStatusBar();
    void setBlankOut(int value);
    void setReportMenuMode(QMenu* menu, const char* previewButton, const char* printButton);
    void ShowAddEditRef(int mode);

    AppContext& m_ctx;
    std::unique_ptr<TADOClass> m_refListQuery;
    std::unique_ptr<TADOClass> m_reportListQuery;
    std::unique_ptr<TADOClass> m_groupQuery;
    std::unique_ptr<TADOClass> m_corpQuery;
    std::unique_ptr<TADOClass> m_wonBidQuery;
    std::unique_ptr<ReportRunner> m_reportRunner;
    bool m_leaving = false;
};

// Shows the login modally. False when the operator chose 退出.
bool ShowLogin(AppContext& ctx);
void ShowAboutBox(AppContext& ctx, QWidget* parent);
