/*
 * Builds and runs the main window: a ribbon of command buttons above two grids, letters and
 * power-of-attorney, that share one letter query, plus a status bar. FormCreate makes the query
 * objects first, because the report runner, the grids and the report menus all use them. It then
 * builds the ribbon, grids and status bar and applies the column layout from S_ColConfig. FormShow
 * checks the company record and shows the login, then a 200 ms single-shot timer opens the
 * account-set window. Guarded commands check a right code through AppContext before acting. The
 * print menus take their preview-or-print mode from whichever ribbon button dropped them.
 */
#include "Main.h"

#include "ADOClass.h"
#include "About.h"
#include "AppContext.h"
#include "AppSettings.h"
#include "Login.h"
#include "PubModule.h"
#include "attorney/ClientPick.h"
#include "attorney/WTListColumns.h"
#include "letters/AddEditRef.h"
#include "letters/RefItem.h"
#include "letters/RefListColumns.h"
#include "refdata/CorpInfo.h"
#include "refdata/EmpInfo.h"
#include "reports/ReportRunner.h"
#include "reports/VarConst.h"
#include "ui/BlankOutRule.h"
#include "ui/DataGrid.h"
#include "ui/Prompt.h"
#include "ui/Ribbon.h"
#include "ui/RibbonGroup.h"
#include "ui/RibbonIcons.h"
#include "ui/Skin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

bool ShowLogin(AppContext& ctx) {
    TFrmLogin login(ctx);
    login.exec();
    return !login.exitRequested();
}

// A modal About box over parent, built from the settings.
void ShowAboutBox(AppContext& ctx, QWidget* parent) {
    TAboutBox box(ctx.settings, parent);
    box.exec();
}

// Only builds the window; the login happens later, in FormShow.
TFrmMain::TFrmMain(AppContext& ctx, QWidget* parent) : QMainWindow(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("FrmMain"));
    FormCreate();
}

TFrmMain::~TFrmMain() = default;

// The buttons that work on the letters of an open account set. SetRefCommandsEnabled switches
// exactly these, finding each by object name, so these names must match those given in
// buildRibbon.
QStringList TFrmMain::refCommandNames() {
    return {QStringLiteral("bsSkinMenuPrivew"),       QStringLiteral("bsSkinMenuPrint"),
            QStringLiteral("bsSkinBtnAddRef"),        QStringLiteral("bsSkinBtnUPdate"),
            QStringLiteral("bsSkinBtnDeleteRef"),     QStringLiteral("bsSkinBtnFindRef"),
            QStringLiteral("bsSkinRefReportDesign"),  QStringLiteral("bsSkinMenuBtnWTPreview"),
            QStringLiteral("bsSkinMenuBtnWTPrint"),   QStringLiteral("bsSkinBtnWTFind"),
            QStringLiteral("bsSkinBrnWTDesign")};
}

void TFrmMain::FormCreate() {
    setWindowTitle(QStringLiteral("栎川介绍信管理系统 2011"));
    setFont(Skin::songFont(12));
    resize(963, 686);
    // resize() sets the size used when the window is restored from maximised.
    setWindowState(windowState() | Qt::WindowMaximized);

    Database& db = m_ctx.connection();
    // All five queries share one connection. They must exist before ReportRunner, which is given
    // them, and before buildGrids, which binds both grids to m_refListQuery's record set.
    m_refListQuery = std::make_unique<TADOClass>(db, m_ctx.prompt);
    m_reportListQuery = std::make_unique<TADOClass>(db, m_ctx.prompt);
    m_groupQuery = std::make_unique<TADOClass>(db, m_ctx.prompt);
    m_corpQuery = std::make_unique<TADOClass>(db, m_ctx.prompt);
    m_wonBidQuery = std::make_unique<TADOClass>(db, m_ctx.prompt);
    m_reportRunner = std::make_unique<ReportRunner>(
        m_ctx, ReportRunner::Queries{*m_refListQuery, *m_reportListQuery, *m_groupQuery, *m_corpQuery, *m_wonBidQuery});

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    // Both report menus are created before buildRibbon, because its menu buttons attach them.
    bsSkinPopupMenuPreview = new QMenu(this);
    bsSkinPopupMenuPreview->setObjectName(QStringLiteral("bsSkinPopupMenuPreview"));
    bsSkinPopupMenuWt = new QMenu(this);
    bsSkinPopupMenuWt->setObjectName(QStringLiteral("bsSkinPopupMenuWt"));
    // Each menu drops from its page's 预览 and 打印 buttons; the button that is down decides what the items do.
    connect(bsSkinPopupMenuPreview, &QMenu::aboutToShow, this,
            [this] { setReportMenuMode(bsSkinPopupMenuPreview, "bsSkinMenuPrivew", "bsSkinMenuPrint"); });
    connect(bsSkinPopupMenuWt, &QMenu::aboutToShow, this,
            [this] { setReportMenuMode(bsSkinPopupMenuWt, "bsSkinMenuBtnWTPreview", "bsSkinMenuBtnWTPrint"); });
    buildRibbon();
    layout->addWidget(bsRibbonMain);
    buildGrids();
    layout->addWidget(RzPageConGrid, 1);
    buildStatusBar();

    connect(&m_ctx, &AppContext::operatorChanged, this, &TFrmMain::ShowOperator);
    // Started by FormShow, so ShowRefItem runs from the event loop 200 ms after the login instead
    // of inside FormShow.
    TimerItem.setSingleShot(true);
    TimerItem.setInterval(200);
    connect(&TimerItem, &QTimer::timeout, this, &TFrmMain::TimerItemTimer);

    // 1 fills the letter templates menu and 2 the power-of-attorney menu. The letter commands
    // start disabled through mode 0.
    BuildReportMenu(1);
    BuildReportMenu(2);
    SetRefCommandsEnabled(0);
    LoadColumnLayout();
}

void TFrmMain::buildRibbon() {
    bsRibbonMain = new Ribbon(this);
    bsRibbonMain->setObjectName(QStringLiteral("bsRibbonMain"));
    Ribbon& r = *bsRibbonMain;
    // Adds a tool button named for lookup by bsRibbonMain->button() and connects its click to a
    // member handler.
    auto button = [&](RibbonGroup* g, const char* name, const char* caption, const char* hint, auto handler) {
        QToolButton* b = r.addButton(g, QLatin1String(name), QString::fromUtf8(caption), QString::fromUtf8(hint));
        connect(b, &QToolButton::clicked, this, handler);
        return b;
    };
    // The print buttons only drop their page's template menu; which of the two dropped it decides between
    // preview and print.
    auto menuButton = [&](RibbonGroup* g, const char* name, const char* caption, const char* hint, QMenu* menu) {
        return r.addMenuButton(g, QLatin1String(name), QString::fromUtf8(caption), QString::fromUtf8(hint), menu);
    };

    const int letters = r.addPage(QStringLiteral("bsRibbonPageRAZ"), QStringLiteral("介绍信"));
    RibbonGroup* g = r.addGroup(letters, QStringLiteral("帐套"));
    button(g, "bsSkinBtnRefItem", "介绍信帐套", " 新建、打开、删除介绍信项目帐套。", &TFrmMain::bsSkinBtnRefItemClick);
    g = r.addGroup(letters, QStringLiteral("打印"));
    // Preview and print drop the same menu; setReportMenuMode tells them apart by which button is
    // down.
    menuButton(g, "bsSkinMenuPrivew", "预览", "介绍信各种报表格式打印预览", bsSkinPopupMenuPreview);
    menuButton(g, "bsSkinMenuPrint", "打印", "介绍信各种报表格式打印", bsSkinPopupMenuPreview);
    g = r.addGroup(letters, QStringLiteral("介绍信操作"));
    button(g, "bsSkinBtnAddRef", "新增", "新开具一张介绍信、法人委托书。", &TFrmMain::bsSkinBtnAddRefClick);
    button(g, "bsSkinBtnUPdate", "修改", "修改一张介绍信、法人委托书的资料", &TFrmMain::bsSkinBtnUPdateClick);
    button(g, "bsSkinBtnDeleteRef", "删除", "删除一张介绍信、法人委托书。", &TFrmMain::bsSkinBtnDeleteRefClick);
    g = r.addGroup(letters, QStringLiteral("分析"));
    button(g, "bsSkinBtnFindRef", "查找", "查找满足条件的介绍信。", &TFrmMain::bsSkinBtnFindRefClick);
    button(g, "bsSkinRfeChart", "图表", "当前帐套的介绍信进行图表分析。", &TFrmMain::bsSkinRfeChartClick);
    g = r.addGroup(letters, QStringLiteral("设计"));
    button(g, "bsSkinRefReportDesign", "报表设计", "介绍信报表设计、修改\n\n可以在此处新增、修改、删除报表格式。",
           &TFrmMain::bsSkinRefReportDesignClick);

    const int attorney = r.addPage(QStringLiteral("bsRibbonPageWT"), QStringLiteral("法人委托"));
    g = r.addGroup(attorney, QStringLiteral("打印"));
    menuButton(g, "bsSkinMenuBtnWTPreview", "预览", "委托书报表格式打印预览", bsSkinPopupMenuWt);
    menuButton(g, "bsSkinMenuBtnWTPrint", "打印", "委托书报表格式打印", bsSkinPopupMenuWt);
    g = r.addGroup(attorney, QStringLiteral("查找"));
    button(g, "bsSkinBtnWTFind", "查找", "法人委托查找", &TFrmMain::bsSkinBtnWTFindClick);
    g = r.addGroup(attorney, QStringLiteral("设计"));
    button(g, "bsSkinBrnWTDesign", "报表设计", "法人委托报表设计、修改", &TFrmMain::bsSkinBrnWTDesignClick);

    const int data = r.addPage(QStringLiteral("bsRibbonPageSYStem"), QStringLiteral("数据"));
    g = r.addGroup(data, QStringLiteral("资料"));
    button(g, "bsSkinBtnCorpInfo", "公司信息", "登记本单位的基本信息，用于报表中打印", &TFrmMain::bsSkinBtnCorpInfoClick);
    // Each staff button passes its role number through ShowStaffList to ShowEmpInfo; for example,
    // 3 opens the list for 项目经理.
    auto staff = [&](RibbonGroup* group, const char* name, const char* caption, const char* hint, int role) {
        QToolButton* b = r.addButton(group, QLatin1String(name), QString::fromUtf8(caption), QString::fromUtf8(hint));
        connect(b, &QToolButton::clicked, this, [this, role] { ShowStaffList(role); });
    };
    g = r.addGroup(data, QStringLiteral("业务人员"));
    staff(g, "bsSkinBtnYWZBR", "业务主办人", "业务主办人管理", 1);
    staff(g, "bsSkinBtnSPR", "审批人", "审批人管理", 2);
    g = r.addGroup(data, QStringLiteral("委托"));
    button(g, "bsSkinBtnClient", "委托代理人", "委托代理人管理", &TFrmMain::bsSkinBtnClientClick);
    g = r.addGroup(data, QStringLiteral("五大员"));
    staff(g, "bsSkinBtnXMJL", "项目经理", "项目经理管理", 3);
    staff(g, "bsSkinBtnJSFZR", "技术负责人", "技术负责人管理", 4);
    staff(g, "bsSkinBtnSGR", "施工员", "施工员管理", 5);
    staff(g, "bsSkinBtnZJR", "质检员", "质检员管理", 6);
    staff(g, "bsSkinBtnAQR", "安全员", "安全员管理", 7);

    const int system = r.addPage(QStringLiteral("bsRibbonPage1"), QStringLiteral("系统"));
    g = r.addGroup(system, QStringLiteral("权限密码"));
    button(g, "bsSkinBtnUserMg", "用户管理", "用于新增可以登录系统用户", &TFrmMain::bsSkinBtnUserMgClick);
    button(g, "bsSkinBtnPurview", "用户权限", "分配所有登录用户拥有的权限", &TFrmMain::bsSkinBtnPurviewClick);
    button(g, "bsSkinBtnSetPass", "修改密码", "当前操作员修改登录密码", &TFrmMain::bsSkinBtnSetPassClick);
    g = r.addGroup(system, QStringLiteral("系统"));
    button(g, "bsSkinBtnBakData", "备份恢复", "备份系统中的所有数据", &TFrmMain::bsSkinBtnBakDataClick);
    button(g, "bsSkinBtnSysSet", "系统设置", "对整个介绍信系统所有功能性功能。", &TFrmMain::bsSkinBtnSysSetClick);
    button(g, "bsSkinBtnCompactAccess", "压缩修复", "压缩和修复系统数据库", &TFrmMain::bsSkinBtnCompactAccessClick);
    g = r.addGroup(system, QStringLiteral("用户"));
    button(g, "bsSkinBtnFreeUser", "注销", "当前操作员注销", &TFrmMain::bsSkinBtnFreeUserClick);

    const int help = r.addPage(QStringLiteral("bsRibbonPage2"), QStringLiteral("帮助"));
    g = r.addGroup(help, QStringLiteral("报表"));
    button(g, "bsSkinBtnVarConst", "报表宏变量", "本系统报表制作时的宏变量", &TFrmMain::bsSkinBtnVarConstClick);
    g = r.addGroup(help, QStringLiteral("帮助"));
    button(g, "bsSkinBtnWeb", "软件主页", "访问栎川软件主页", &TFrmMain::bsSkinBtnWebClick);
    button(g, "bsSkinBtnHelp", "帮助", "打开本软件帮助文件", &TFrmMain::bsSkinBtnHelpClick);
    button(g, "bsSkinBtnAbout", "关于", "关于本软件", &TFrmMain::bsSkinBtnAboutClick);

    // Set before currentPageChanged is connected, so the start page fires no page change;
    // buildGrids already shows the letters grid.
    r.setCurrentPage(letters);
    connect(bsRibbonMain, &Ribbon::currentPageChanged, this, &TFrmMain::bsRibbonMainChangePage);
}

void TFrmMain::buildGrids() {
    RzPageConGrid = new QStackedWidget(this);
    RzPageConGrid->setObjectName(QStringLiteral("RzPageConGrid"));
    // Both grids show the rows of this one record set, each through its own column set.
    RecordSet& letters = m_refListQuery->Query();

    auto* tab1 = new QWidget(RzPageConGrid);
    tab1->setObjectName(QStringLiteral("TabSheet1"));
    auto* l1 = new QVBoxLayout(tab1);
    l1->setContentsMargins(0, 0, 0, 0);
    cxGridTableRefList = new DataGrid(tab1);
    cxGridTableRefList->setObjectName(QStringLiteral("cxGridTableRefList"));
    cxGridTableRefList->bind(letters, refListColumns());
    cxGridTableRefList->setEmptyText(QStringLiteral("<当前无介绍信>"));
    cxGridTableRefList->setRowStyle(BlankOutRule());
    cxGridTableRefList->setFooterVisible(true);
    l1->addWidget(cxGridTableRefList);

    auto* tab2 = new QWidget(RzPageConGrid);
    tab2->setObjectName(QStringLiteral("TabSheet2"));
    auto* l2 = new QVBoxLayout(tab2);
    l2->setContentsMargins(0, 0, 0, 0);
    cxGridTableWT = new DataGrid(tab2);
    cxGridTableWT->setObjectName(QStringLiteral("cxGridTableWT"));
    cxGridTableWT->bind(letters, wtListColumns());
    cxGridTableWT->setEmptyText(QStringLiteral("<当前无委托书>"));
    cxGridTableWT->setRowStyle(BlankOutRule());
    cxGridTableWT->setFooterVisible(true);
    l2->addWidget(cxGridTableWT);

    // Index 0 is the letters grid and 1 the power-of-attorney grid; bsRibbonMainChangePage relies
    // on this order.
    RzPageConGrid->addWidget(tab1);
    RzPageConGrid->addWidget(tab2);
    RzPageConGrid->setCurrentIndex(0);

    bsSkinPopupMenuRef = new QMenu(this);
    bsSkinPopupMenuRef->setObjectName(QStringLiteral("bsSkinPopupMenuRef"));
    auto item = [this](const char* name, const char* caption, auto handler) {
        QAction* a = bsSkinPopupMenuRef->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
    };
    item("A1", "新增介绍信(&A)", &TFrmMain::bsSkinBtnAddRefClick);
    item("M1", "修改介绍信(&M)", &TFrmMain::bsSkinBtnUPdateClick);
    item("D1", "删除介绍信(&D)", &TFrmMain::bsSkinBtnDeleteRefClick);
    bsSkinPopupMenuRef->addSeparator()->setObjectName(QStringLiteral("N3"));
    item("PMenuBlankout", "设为作废(&F)", &TFrmMain::PMenuBlankoutClick);
    item("PMenuUnBlankout", "取消作废(&C)", &TFrmMain::PMenuUnBlankoutClick);
    bsSkinPopupMenuRef->addSeparator()->setObjectName(QStringLiteral("N4"));
    item("F2", "查找介绍信(&F)", &TFrmMain::bsSkinBtnFindRefClick);
    item("R1", "图表分析(&R)", &TFrmMain::bsSkinRfeChartClick);
    // Only the letters grid gets the popup and the double-click to edit.
    cxGridTableRefList->setContextMenu(bsSkinPopupMenuRef);
    connect(cxGridTableRefList, &DataGrid::rowDoubleClicked, this, &TFrmMain::cxGridTableRefListCellDblClick);
}

void TFrmMain::buildStatusBar() {
    // Each status panel is a label of fixed width.
    auto panel = [this](const char* name, int width) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setFixedWidth(width);
        return label;
    };
    bsSkinStatusPanelItem = panel("bsSkinStatusPanelItem", 300);
    bsSkinStatusPaneLogUser = panel("bsSkinStatusPaneLogUser", 160);
    bsSkinStatusPanelVer = panel("bsSkinStatusPanelVer", 120);
    bsSkinStatusPanel3 = panel("bsSkinStatusPanel3", 264);
    bsSkinStatusPanelDate = panel("bsSkinStatusPanelDate", 120);
    // The first four panels sit on the left as ordinary widgets; the date goes on the right as a
    // permanent widget.
    for (QLabel* l : {bsSkinStatusPanelItem, bsSkinStatusPaneLogUser, bsSkinStatusPanelVer, bsSkinStatusPanel3})
        statusBar()->addWidget(l);
    statusBar()->addPermanentWidget(bsSkinStatusPanelDate);
    bsSkinStatusPanelVer->setText(QStringLiteral("内核版本：5.2"));
    bsSkinStatusPanel3->setText(QStringLiteral("栎川服务热线：") + m_ctx.settings.hotline());
    // The day the program started; a clerk who works past midnight keeps it.
    bsSkinStatusPanelDate->setText(QDate::currentDate().toString(QStringLiteral("yyyy年MM月dd日")));
}

bool TFrmMain::FormShow() {
    CheckCorpInfo();
    // The company check runs before the login. Leaving at the login sets m_leaving, so closeEvent
    // does not ask again.
    if (!ShowLogin(m_ctx)) {
        m_leaving = true;
        return false;
    }
    TimerItem.start();
    return true;
}

void TFrmMain::TimerItemTimer() {
    TimerItem.stop();
    ShowRefItem(m_ctx, *this, this);
}

void TFrmMain::CheckCorpInfo() {
    m_corpQuery->Search(QStringLiteral("Select * From R_Corp"));
    RecordSet& rs = m_corpQuery->Query();
    // Company data is asked for when R_Corp has no row or its first row's CorpName is blank.
    if (rs.recordCount() == 0 || TrimBlanks(rs.fieldByName(QStringLiteral("CorpName")).asString()).isEmpty())
        ShowCorpInfo(m_ctx, this);
}

void TFrmMain::LoadColumnLayout() {
    TADOClass query(m_ctx.connection(), m_ctx.prompt);
    // When the query fails, the grid keeps the columns refListColumns() gave it.
    if (!query.Search(QStringLiteral("Select * From S_ColConfig")))
        return;
    RecordSet& rs = query.Query();
    for (bool more = rs.first(); more; more = rs.next()) {
        const FieldValue index = rs.fieldByName(QStringLiteral("Index"));
        // A row that names no position of the letter grid has nothing to lay out.
        if (index.isNull() || index.asInteger() < 0 || index.asInteger() >= kRefListColumnCount)
            continue;
        const int position = int(index.asInteger());
        const int width = int(rs.fieldByName(QStringLiteral("ColWidth")).asInteger());
        cxGridTableRefList->applyColumnLayout(position, width,
                                              rs.fieldByName(QStringLiteral("ColName")).asString(),
                                              rs.fieldByName(QStringLiteral("IsShow")).asBool());
    }
}

namespace {
// The name of the dynamic property, on each menu action, that holds its mode.
const char* const kModeProperty = "ImageIndex"; // 0 preview, 1 print

QIcon reportModeIcon(int mode) {
    return RibbonIcons::themed(mode == 1 ? QStringLiteral("document-print") : QStringLiteral("document-print-preview"));
}
} // namespace

void TFrmMain::BuildReportMenu(int kind) {
    // Kind 1 reads R_Report into the letter menu and kind 2 reads W_Report into the
    // power-of-attorney menu; any other kind does nothing.
    QMenu* menu = kind == 1 ? bsSkinPopupMenuPreview : kind == 2 ? bsSkinPopupMenuWt : nullptr;
    if (!menu)
        return;
    // Cleared first, so rebuilding the menu does not repeat its items.
    menu->clear();
    if (!m_reportListQuery->Search(kind == 1 ? QStringLiteral("Select * From R_Report")
                                             : QStringLiteral("Select * From W_Report")))
        return;
    RecordSet& rs = m_reportListQuery->Query();
    for (bool more = rs.first(); more; more = rs.next()) {
        QAction* a = menu->addAction(rs.fieldByName(QStringLiteral("ReportName")).asString());
        // The template's ID goes in the action's data for ReportMenuItemClick, and every item
        // starts in preview mode.
        a->setData(int(rs.fieldByName(QStringLiteral("ID")).asInteger()));
        a->setProperty(kModeProperty, 0);
        a->setIcon(reportModeIcon(0));
        connect(a, &QAction::triggered, this, [this, a] { ReportMenuItemClick(a); });
    }
}

// While a drop-down button shows its menu, that button is down. Preview is checked first, then
// print. If neither is down, the items keep the mode they last had.
void TFrmMain::setReportMenuMode(QMenu* menu, const char* previewButton, const char* printButton) {
    int mode = -1;
    if (QToolButton* b = bsRibbonMain->button(QLatin1String(previewButton)); b && b->isDown())
        mode = 0;
    else if (QToolButton* p = bsRibbonMain->button(QLatin1String(printButton)); p && p->isDown())
        mode = 1;
    if (mode < 0)
        return;
    for (QAction* a : menu->actions()) {
        a->setProperty(kModeProperty, mode);
        a->setIcon(reportModeIcon(mode));
    }
}

void TFrmMain::ReportMenuItemClick(QAction* item) {
    const int templateId = item->data().toInt();
    const int mode = item->property(kModeProperty).toInt();
    // The report data is prepared before the right is checked.
    m_reportRunner->PrepareReportData();
    // The right and the register follow the ribbon page the template was chosen on.
    const int page = bsRibbonMain->currentPage();
    ReportRunner::Register reg;
    // For example, a template chosen on the power-of-attorney page needs right P8 and runs on the
    // Attorney register. On any other page nothing runs.
    if (page == bsRibbonMain->pageIndex(QStringLiteral("bsRibbonPageRAZ"))) {
        if (!m_ctx.CheckRight(QStringLiteral("P2"), this))
            return;
        reg = ReportRunner::Letters;
    } else if (page == bsRibbonMain->pageIndex(QStringLiteral("bsRibbonPageWT"))) {
        if (!m_ctx.CheckRight(QStringLiteral("P8"), this))
            return;
        reg = ReportRunner::Attorney;
    } else {
        return;
    }
    m_reportRunner->run(reg, templateId, mode, this);
}

// Stores the statement and its parameters in the query, then executes what was stored.
void TFrmMain::OpenRefList(const QString& sql, const QVariantList& params) {
    m_refListQuery->SetSQL(sql, params);
    m_refListQuery->Execute(m_refListQuery->GetSQL(), QStringLiteral("Search"), m_refListQuery->GetParams());
}

// Closes the shared record set, which both grids show, and clears the stored statement.
void TFrmMain::CloseRefList() {
    m_refListQuery->Query().close();
    m_refListQuery->SetSQL(QString());
}

// Only 0 (disable) and 1 (enable) are accepted; any other value changes nothing, and a name with
// no button is skipped.
void TFrmMain::SetRefCommandsEnabled(int mode) {
    if (mode != 0 && mode != 1)
        return;
    for (const QString& name : refCommandNames())
        if (QToolButton* b = bsRibbonMain->button(name))
            b->setEnabled(mode == 1);
}

void TFrmMain::SetItemStatus(const QString& text) { bsSkinStatusPanelItem->setText(text); }

// Connected in FormCreate to AppContext::operatorChanged.
void TFrmMain::ShowOperator(const QString& name) { bsSkinStatusPaneLogUser->setText(QStringLiteral("操作员：") + name); }

// Any other ribbon page leaves the grid that is already shown.
void TFrmMain::bsRibbonMainChangePage(int page) {
    if (page == bsRibbonMain->pageIndex(QStringLiteral("bsRibbonPageRAZ")))
        RzPageConGrid->setCurrentIndex(0);
    else if (page == bsRibbonMain->pageIndex(QStringLiteral("bsRibbonPageWT")))
        RzPageConGrid->setCurrentIndex(1);
}

// ---- Commands ----

void TFrmMain::bsSkinBtnRefItemClick() { ShowRefItem(m_ctx, *this, this); }

void TFrmMain::ShowAddEditRef(int mode) { ::ShowAddEditRef(m_ctx, *m_refListQuery, mode, this); }

void TFrmMain::bsSkinBtnAddRefClick() {
    if (!m_ctx.CheckRight(QStringLiteral("P1"), this))
        return;
    ShowAddEditRef(1);
}

void TFrmMain::bsSkinBtnUPdateClick() {
    if (!m_ctx.CheckRight(QStringLiteral("P1"), this))
        return;
    // Editing opens only when the list has at least one letter.
    if (m_refListQuery->Query().recordCount() > 0)
        ShowAddEditRef(2);
}

void TFrmMain::cxGridTableRefListCellDblClick(int row) {
    Q_UNUSED(row);
    // Uses GetRight rather than CheckRight, so without right P1 ("1" means granted) a double-click
    // does nothing and shows no refusal.
    if (m_ctx.GetRight(QStringLiteral("P1")) == QLatin1String("1"))
        ShowAddEditRef(2);
}

void TFrmMain::bsSkinBtnDeleteRefClick() {
    if (!m_ctx.CheckRight(QStringLiteral("P1"), this))
        return;
    RecordSet& rs = m_refListQuery->Query();
    if (rs.recordCount() == 0)
        return;
    // Names the current record's ProjectName so the clerk can confirm which letter goes.
    const QString question = QStringLiteral("你真的要删除介绍信：<") +
                             rs.fieldByName(QStringLiteral("ProjectName")).asString() +
                             QStringLiteral("> 吗?\n\n删除后将不能恢复此条介绍信。");
    if (!m_ctx.prompt.askYesNo(question, QStringLiteral("提示"), this))
        return;
    if (!rs.deleteCurrent())
        m_ctx.prompt.information(QStringLiteral("删除介绍信失败：") + rs.lastError(), QStringLiteral("提示"), this);
}

void TFrmMain::setBlankOut(int value) {
    if (!m_ctx.CheckRight(QStringLiteral("P1"), this))
        return;
    RecordSet& rs = m_refListQuery->Query();
    if (rs.recordCount() == 0)
        return;
    // Any failing step stops the chain. The error text is read before cancel(), so the message
    // keeps the text of the failure.
    if (!rs.edit() || !rs.setValue(QStringLiteral("BlankOut"), value) || !rs.post()) {
        const QString error = rs.lastError();
        rs.cancel();
        m_ctx.prompt.information(QStringLiteral("保存作废标记失败：") + error, QStringLiteral("提示"), this);
    }
}

// 1 marks the current letter voided and 0 clears the mark; BlankOutRule styles the rows by this
// field.
void TFrmMain::PMenuBlankoutClick() { setBlankOut(1); }
void TFrmMain::PMenuUnBlankoutClick() { setBlankOut(0); }

// Commands whose windows come with their own subsystems: each checks its right first, as every guarded
// command does, and goes no further until its window exists.
void TFrmMain::bsSkinBtnFindRefClick() {
    if (!m_ctx.CheckRight(QStringLiteral("P3"), this))
        return;
}

void TFrmMain::bsSkinRfeChartClick() {
    if (!m_ctx.CheckRight(QStringLiteral("P4"), this))
        return;
}

void TFrmMain::bsSkinRefReportDesignClick() {
    if (!m_ctx.CheckRight(QStringLiteral("P7"), this))
        return;
}

void TFrmMain::bsSkinBtnWTFindClick() {
    if (!m_ctx.CheckRight(QStringLiteral("P9"), this))
        return;
}

void TFrmMain::bsSkinBrnWTDesignClick() {
    if (!m_ctx.CheckRight(QStringLiteral("P10"), this))
        return;
}

void TFrmMain::bsSkinBtnCorpInfoClick() {
    if (!m_ctx.CheckRight(QStringLiteral("P11"), this))
        return;
    ShowCorpInfo(m_ctx, this);
}

// Every staff list shares right P5; role picks the list.
void TFrmMain::ShowStaffList(int role) {
    if (!m_ctx.CheckRight(QStringLiteral("P5"), this))
        return;
    ShowEmpInfo(m_ctx, role, this);
}

void TFrmMain::bsSkinBtnClientClick() {
    if (!m_ctx.CheckRight(QStringLiteral("P5"), this))
        return;
    ShowClient(m_ctx, 0, nullptr, this);
}

void TFrmMain::bsSkinBtnUserMgClick() {
    if (!m_ctx.CheckRight(QStringLiteral("P13"), this))
        return;
}

void TFrmMain::bsSkinBtnPurviewClick() {
    if (!m_ctx.CheckRight(QStringLiteral("P14"), this))
        return;
}

void TFrmMain::bsSkinBtnSetPassClick() {
    if (!m_ctx.CheckRight(QStringLiteral("P12"), this))
        return;
}

void TFrmMain::bsSkinBtnBakDataClick() {
    if (!m_ctx.CheckRight(QStringLiteral("P15"), this))
        return;
}

void TFrmMain::bsSkinBtnSysSetClick() {
    if (!m_ctx.CheckRight(QStringLiteral("P16"), this))
        return;
}

void TFrmMain::bsSkinBtnCompactAccessClick() {
    // Compaction checks no right; it comes with the administration tools.
}

// Opacity 0 hides the window without closing it, so its state and the open account set stay as
// they were while the login is up.
void TFrmMain::bsSkinBtnFreeUserClick() {
    // Log off: the window disappears while the login is up; the open account set stays as it was.
    setWindowOpacity(0.0);
    const bool stay = ShowLogin(m_ctx);
    setWindowOpacity(1.0);
    if (!stay) {
        // m_leaving is set before close(), so closeEvent accepts without asking; exit(0) then ends
        // the event loop.
        m_leaving = true;
        close();
        QCoreApplication::exit(0);
    }
}

void TFrmMain::bsSkinBtnVarConstClick() { ShowVarConst(m_ctx, this); }

void TFrmMain::bsSkinBtnWebClick() { m_ctx.prompt.openUrl(QUrl(m_ctx.settings.homePage())); }

void TFrmMain::bsSkinBtnHelpClick() {
    // Help.chm is looked for in the program folder only.
    const QString path = QDir(m_ctx.programFolder).filePath(QStringLiteral("Help.chm"));
    if (QFileInfo::exists(path))
        m_ctx.prompt.openFile(path);
    else
        m_ctx.prompt.information(QStringLiteral("没有找到\"Help.Chm\"帮助文件"), QStringLiteral("提示"), this);
}

void TFrmMain::bsSkinBtnAboutClick() { ShowAboutBox(m_ctx, this); }

// After an exit chosen at the login, the window closes without asking. Otherwise the user must
// answer Yes, which is also the default button.
void TFrmMain::closeEvent(QCloseEvent* event) {
    if (m_leaving) {
        event->accept();
        return;
    }
    const Prompt::Button answer =
        m_ctx.prompt.show({QStringLiteral("询问"), QStringLiteral("你真的要退出\"栎川介绍信管理系统\"吗？"),
                           Prompt::Information, Prompt::Buttons(Prompt::Yes) | Prompt::No, Prompt::Yes, this});
    if (answer != Prompt::Yes) {
        event->ignore();
        return;
    }
    event->accept();
}
