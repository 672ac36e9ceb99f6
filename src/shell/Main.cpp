/*
 * The application's main window: it builds a ribbon, two grids stacked over one shared letter
 * query, a status bar and two report template menus, most of it driven by the MainCommands table.
 * Ribbon buttons, grid popup entries and grid keys all reach their handlers through runCommand,
 * which checks for an open account set and then for the command's right. m_refListQuery is the
 * shared state: both grids bind its record set, and the report runner, exports, searches and
 * editors all work on it. The constructor builds everything, and the owner then calls FormShow,
 * which checks the company record and runs the login. closeEvent asks before quitting unless
 * m_leaving was set first.
 */
#include "Main.h"

#include "MainCommands.h"
#include "admin/AutoBackup.h"
#include "admin/BakData.h"
#include "admin/CompactCommand.h"
#include "admin/Purview.h"
#include "admin/SetPass.h"
#include "admin/SysSet.h"
#include "admin/UserMg.h"
#include "attorney/ClientPick.h"
#include "attorney/WTFind.h"
#include "attorney/WTListColumns.h"
#include "db/Database.h"
#include "core/ADOClass.h"
#include "core/GridExport.h"
#include "core/About.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/Login.h"
#include "core/ProgramFolder.h"
#include "core/PubModule.h"
#include "letters/AddEditRef.h"
#include "core/BlankOutRule.h"
#include "letters/LetterCommands.h"
#include "letters/RefChart.h"
#include "letters/RefFind.h"
#include "letters/RefItem.h"
#include "letters/RefListLayout.h"
#include "letters/RefListColumns.h"
#include "letters/RefListWatch.h"
#include "refdata/CorpInfo.h"
#include "refdata/EmpInfo.h"
#include "reports/ReportDesign.h"
#include "reports/VarConst.h"
#include "ui/DataGrid.h"
#include "ui/Manual.h"
#include "ui/Prompt.h"
#include "ui/Ribbon.h"
#include "ui/RibbonGroup.h"
#include "ui/RibbonIcons.h"
#include "ui/Skin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

// All of the building happens in FormCreate; m_ctx is kept as a reference, so the context must
// outlive the window.
TFrmMain::TFrmMain(AppContext& ctx, QWidget* parent) : QMainWindow(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("FrmMain"));
    FormCreate();
}

TFrmMain::~TFrmMain() = default;

void TFrmMain::FormCreate() {
    setWindowTitle(QStringLiteral("栎川介绍信管理系统 2011"));
    setFont(Skin::songFont(12));
    resize(963, 686);
    setWindowState(windowState() | Qt::WindowMaximized);

    // The query comes first because the report runner below and both grids in buildGrids are
    // handed it or its record set.
    m_refListQuery = std::make_unique<TADOClass>(m_ctx.connection(), m_ctx.prompt);
    // An account set may hold a hundred thousand letters: they are read off the window's thread.
    m_refListQuery->ReadAside(m_ctx.settings.databaseKey());
    m_reportRunner = std::make_unique<ReportRunner>(m_ctx, *m_refListQuery);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    // The preview menu serves the letters page and the Wt menu the attorney page; printMenu hands
    // these same two menus to the ribbon's menu buttons, so both must exist before buildRibbon
    // runs.
    bsSkinPopupMenuPreview = new QMenu(this);
    bsSkinPopupMenuPreview->setObjectName(QStringLiteral("bsSkinPopupMenuPreview"));
    bsSkinPopupMenuWt = new QMenu(this);
    bsSkinPopupMenuWt->setObjectName(QStringLiteral("bsSkinPopupMenuWt"));
    // Each menu drops from its page's 预览 and 打印 buttons; the button that is down decides what the items do.
    connect(bsSkinPopupMenuPreview, &QMenu::aboutToShow, this,
            [this] { setReportMenuMode(bsSkinPopupMenuPreview, ReportRunner::Register::Letters); });
    // aboutToShow fires before the items are drawn, so setReportMenuMode can switch every item to
    // preview or print according to the button that dropped the menu.
    connect(bsSkinPopupMenuWt, &QMenu::aboutToShow, this,
            [this] { setReportMenuMode(bsSkinPopupMenuWt, ReportRunner::Register::Attorney); });
    // The ribbon goes into the layout above the grid stack, and the stack gets stretch 1 so it
    // takes all the remaining height.
    buildRibbon();
    layout->addWidget(bsRibbonMain);
    buildGrids();
    layout->addWidget(RzPageConGrid, 1);
    buildStatusBar();

    // The status bar's operator panel follows every operator change, including a log-off followed
    // by a new login.
    connect(&m_ctx, &AppContext::operatorChanged, this, &TFrmMain::ShowOperator);
    // This single-shot timer is only started by FormShow after a successful login, so the item
    // chooser opens 200 ms later rather than inside FormShow.
    TimerItem = new QTimer(this);
    TimerItem->setObjectName(QStringLiteral("TimerItem"));
    TimerItem->setSingleShot(true);
    TimerItem->setInterval(200);
    connect(TimerItem, &QTimer::timeout, this, &TFrmMain::TimerItemTimer);
    // Other clerks' changes reach the letter list (server mode only).
    m_watch = new RefListWatch(m_ctx, *this, this);
    m_watch->setObjectName(QStringLiteral("RefListWatch"));
    m_watch->start();

    // Both template menus are filled from their report tables now and again after each design
    // session (see designTemplates).
    BuildReportMenu(ReportRunner::Register::Letters);
    BuildReportMenu(ReportRunner::Register::Attorney);
    // With mode 0 the ribbon buttons that need an open account set start disabled.
    SetRefCommandsEnabled(0);
    // Stored column layouts are applied only to the letter grid.
    LoadColumnLayout();
}

// Pages come from the page table; commands are then walked in table order, and a command only
// lands in its group when it sits next to the other commands of that group.
void TFrmMain::buildRibbon() {
    bsRibbonMain = new Ribbon(this);
    bsRibbonMain->setObjectName(QStringLiteral("bsRibbonMain"));
    Ribbon& r = *bsRibbonMain;
    for (const RibbonPageRow& page : MainCommands::pages())
        r.addPage(QLatin1String(page.objectName), QString::fromUtf8(page.caption));
    RibbonGroup* group = nullptr;
    const MainCommand* previous = nullptr;
    for (const MainCommand& c : MainCommands::all()) {
        // Popup entries and separators are placed by buildPopup, and keys by bindGridKeys.
        if (c.place != CommandPlace::Button && c.place != CommandPlace::MenuButton)
            continue;
        // A new group starts whenever page or group differs from the previous button, so the table
        // must keep each group's commands together; the order (p1,g1), (p1,g2), (p1,g1) gives
        // three groups, two of them with the caption g1.
        if (!previous || qstrcmp(previous->page, c.page) != 0 || qstrcmp(previous->group, c.group) != 0)
            group = r.addGroup(r.pageIndex(QLatin1String(c.page)), QString::fromUtf8(c.group));
        previous = &c;
        const QString caption = QString::fromUtf8(c.caption);
        const QIcon icon = RibbonIcons::themed(QLatin1String(c.icon), caption);
        if (c.place == CommandPlace::MenuButton) {
            // The print buttons only drop their page's template menu; which of the two dropped it decides
            // between preview and print.
            r.addMenuButton(group, QLatin1String(c.objectName), caption, QString::fromUtf8(c.hint),
                            printMenu(int(c.menu)), icon);
            continue;
        }
        // Plain buttons run their command through runCommand, so the open-set and right checks
        // apply to clicks as well.
        QToolButton* b = r.addButton(group, QLatin1String(c.objectName), caption, QString::fromUtf8(c.hint), icon);
        connect(b, &QToolButton::clicked, this, [this, &c] { runCommand(c); });
    }
    // The page signal is connected only after page 0 is chosen, so that choice never reaches
    // bsRibbonMainChangePage, which touches RzPageConGrid before buildGrids has created it.
    r.setCurrentPage(0);
    connect(bsRibbonMain, &Ribbon::currentPageChanged, this, &TFrmMain::bsRibbonMainChangePage);
}

// Preview and print of one register share a single menu; None, or any value outside the enum,
// gives nullptr.
QMenu* TFrmMain::printMenu(int which) const {
    switch (PrintMenu(which)) {
    case PrintMenu::LetterPreview:
    case PrintMenu::LetterPrint:
        return bsSkinPopupMenuPreview;
    case PrintMenu::AttorneyPreview:
    case PrintMenu::AttorneyPrint:
        return bsSkinPopupMenuWt;
    case PrintMenu::None:
        break;
    }
    return nullptr;
}

// Index 0 holds the letter grid and index 1 the attorney grid, and bsRibbonMainChangePage depends
// on that order. Both grids bind the same record set with different columns, so one search shows
// up in both.
void TFrmMain::buildGrids() {
    RzPageConGrid = new QStackedWidget(this);
    RzPageConGrid->setObjectName(QStringLiteral("RzPageConGrid"));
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
    // Voided letters are marked in both grids by the same rule objects.
    cxGridTableRefList->setMarkedRows(VoidedLetters());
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
    cxGridTableWT->setMarkedRows(VoidedLetters());
    cxGridTableWT->setFooterVisible(true);
    l2->addWidget(cxGridTableWT);

    RzPageConGrid->addWidget(tab1);
    RzPageConGrid->addWidget(tab2);
    RzPageConGrid->setCurrentIndex(0);

    // LetterGrid and AttorneyGrid are bit flags that are tested against each command's grids mask.
    bsSkinPopupMenuRef = buildPopup("bsSkinPopupMenuRef", LetterGrid);
    cxGridTableRefList->setContextMenu(bsSkinPopupMenuRef);
    PopupMenuWT = buildPopup("PopupMenuWT", AttorneyGrid);
    cxGridTableWT->setContextMenu(PopupMenuWT);
    bindGridKeys(cxGridTableRefList, LetterGrid);
    bindGridKeys(cxGridTableWT, AttorneyGrid);
    // Only the letter grid opens the editor on double-click.
    connect(cxGridTableRefList, &DataGrid::rowDoubleClicked, this, &TFrmMain::cxGridTableRefListCellDblClick);
}

QMenu* TFrmMain::buildPopup(const char* objectName, int grid) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QLatin1String(objectName));
    // Entries come in table order; a command whose grids mask holds this grid's bit appears in its
    // menu.
    for (const MainCommand& c : MainCommands::all()) {
        if (!(c.grids & grid))
            continue;
        if (c.place == CommandPlace::PopupSeparator) {
            menu->addSeparator()->setObjectName(QLatin1String(c.objectName));
        } else if (c.place == CommandPlace::Popup) {
            QAction* a = menu->addAction(QString::fromUtf8(c.caption));
            a->setObjectName(QLatin1String(c.objectName));
            // Shown beside the entry; the grid's own key actions answer them.
            if (c.keys)
                a->setShortcuts(QKeySequence::listFromString(QString::fromLatin1(c.keys)));
            a->setShortcutContext(Qt::WidgetShortcut);
            connect(a, &QAction::triggered, this, [this, &c] { runCommand(c); });
        }
    }
    return menu;
}

// The keys a clerk works the list with, each through the same door as its button: the open set, then the right.
void TFrmMain::bindGridKeys(DataGrid* grid, int which) {
    // A command gets a key action when it has keys, its mask includes this grid, and it isn't a
    // Popup entry; the keys string may list several sequences for listFromString.
    for (const MainCommand& c : MainCommands::all()) {
        if (!c.keys || !(c.grids & which) || c.place == CommandPlace::Popup)
            continue;
        auto* a = new QAction(grid);
        a->setObjectName(QStringLiteral("key_") + QLatin1String(c.objectName));
        a->setShortcuts(QKeySequence::listFromString(QString::fromLatin1(c.keys)));
        // WidgetWithChildrenShortcut makes the keys work while the focus is anywhere inside the
        // grid and nowhere else.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, [this, &c] { runCommand(c); });
        grid->addAction(a);
    }
}

// The status panels are fixed-width labels; the date is the only permanent widget, so it stays at
// the right edge while the others line up from the left.
void TFrmMain::buildStatusBar() {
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
    // The order here is the left-to-right order of the panels; the server panel, when present,
    // comes after these four.
    for (QLabel* l : {bsSkinStatusPanelItem, bsSkinStatusPaneLogUser, bsSkinStatusPanelVer, bsSkinStatusPanel3})
        statusBar()->addWidget(l);
    statusBar()->addPermanentWidget(bsSkinStatusPanelDate);
    bsSkinStatusPanelVer->setText(QStringLiteral("内核版本：5.2"));
    // In server mode every clerk sees which server the register lives on.
    if (m_ctx.connection().isServer()) {
        // As wide as the name needs (host, port and database, or a socket folder); a name too long for any
        // status bar keeps both ends, and the whole of it is in the tool tip.
        const QString full = QStringLiteral("服务器：") + m_ctx.connection().serverName();
        auto* server = panel("StatusPanelServer", 220);
        // The margin leaves two average characters of slack. With margin 0, frame 0 and an average
        // width of 7, margin is 14: a 300 px name needs 314 and gets it, while a 500 px name needs
        // 514, is clamped to 480 and elided to 466.
        const int margin = 2 * server->margin() + 2 * server->frameWidth() + server->fontMetrics().averageCharWidth() * 2;
        const int widest = 480;
        const int needed = server->fontMetrics().horizontalAdvance(full) + margin;
        // The width stays between 220 and 480 whatever the name's length.
        server->setFixedWidth(std::clamp(needed, 220, widest));
        server->setText(needed <= widest ? full : server->fontMetrics().elidedText(full, Qt::ElideMiddle, widest - margin));
        server->setToolTip(full);
        statusBar()->addWidget(server);
    }
    bsSkinStatusPanel3->setText(QStringLiteral("栎川服务热线：") + m_ctx.settings.hotline());
    // The day the program started; a clerk who works past midnight keeps it.
    bsSkinStatusPanelDate->setText(QDate::currentDate().toString(QStringLiteral("yyyy年MM月dd日")));
}

// False means the login was refused; m_leaving is then set so a later close won't ask. The company
// check runs before the login.
bool TFrmMain::FormShow() {
    CheckCorpInfo();
    if (!ShowLogin(m_ctx)) {
        m_leaving = true;
        return false;
    }
    TimerItem->start();
    return true;
}

// stop is called before the dialog opens, so the chooser opens only once.
void TFrmMain::TimerItemTimer() {
    TimerItem->stop();
    ShowRefItem(m_ctx, *this, this);
}

void TFrmMain::CheckCorpInfo() {
    TADOClass corp(m_ctx.connection(), m_ctx.prompt);
    corp.Search(QStringLiteral("Select * From R_Corp"));
    RecordSet& rs = corp.Query();
    // The company dialog opens when R_Corp has no row, or when CorpName in the current row is
    // blank after TrimBlanks.
    if (rs.recordCount() == 0 || TrimBlanks(rs.fieldByName(QStringLiteral("CorpName")).asString()).isEmpty())
        ShowCorpInfo(m_ctx, this);
}

void TFrmMain::LoadColumnLayout() {
    for (const RefColumnLayout& l : RefListLayout::stored(m_ctx))
        cxGridTableRefList->applyColumnLayout(l.position, l.width, l.caption, l.visible);
}

namespace {
const char* const kModeProperty = "ImageIndex"; // 0 preview, 1 print

QIcon reportModeIcon(ReportRunner::Mode mode) {
    return RibbonIcons::themed(mode == ReportRunner::Mode::Print ? QStringLiteral("document-print")
                                                                 : QStringLiteral("document-print-preview"));
}
} // namespace

// The menu is emptied first; if the query fails, it stays empty. Each item carries the template ID
// as data and starts in preview mode.
void TFrmMain::BuildReportMenu(ReportRunner::Register reg) {
    const bool letters = reg == ReportRunner::Register::Letters;
    QMenu* menu = letters ? bsSkinPopupMenuPreview : bsSkinPopupMenuWt;
    menu->clear();
    TADOClass templates(m_ctx.connection(), m_ctx.prompt);
    if (!templates.Search(letters ? QStringLiteral("Select * From R_Report") : QStringLiteral("Select * From W_Report")))
        return;
    RecordSet& rs = templates.Query();
    // Rows are read from first to last, so the menu keeps the query's row order.
    for (bool more = rs.first(); more; more = rs.next()) {
        QAction* a = menu->addAction(rs.fieldByName(QStringLiteral("ReportName")).asString());
        a->setData(int(rs.fieldByName(QStringLiteral("ID")).asInteger()));
        a->setProperty(kModeProperty, int(ReportRunner::Mode::Preview));
        a->setIcon(reportModeIcon(ReportRunner::Mode::Preview));
        connect(a, &QAction::triggered, this, [this, a] { ReportMenuItemClick(a); });
    }
}

void TFrmMain::setReportMenuMode(QMenu* menu, ReportRunner::Register reg) {
    const bool letters = reg == ReportRunner::Register::Letters;
    const PrintMenu preview = letters ? PrintMenu::LetterPreview : PrintMenu::AttorneyPreview;
    const PrintMenu print = letters ? PrintMenu::LetterPrint : PrintMenu::AttorneyPrint;
    std::optional<ReportRunner::Mode> mode;
    // The loop looks for the one of this register's two buttons that is down at the moment the
    // menu is shown.
    for (const MainCommand& c : MainCommands::all()) {
        if (c.menu != preview && c.menu != print)
            continue;
        if (QToolButton* b = bsRibbonMain->button(QLatin1String(c.objectName)); b && b->isDown())
            mode = c.menu == print ? ReportRunner::Mode::Print : ReportRunner::Mode::Preview;
    }
    // When neither button is down, the items keep whatever mode they had last time.
    if (!mode)
        return;
    for (QAction* a : menu->actions()) {
        a->setProperty(kModeProperty, int(*mode));
        a->setIcon(reportModeIcon(*mode));
    }
}

// The mode is read back from the property that setReportMenuMode wrote just before the menu
// appeared.
void TFrmMain::ReportMenuItemClick(QAction* item) {
    const int templateId = item->data().toInt();
    const auto mode = ReportRunner::Mode(item->property(kModeProperty).toInt());
    // The right and the register follow the ribbon page the template was chosen on.
    const int page = bsRibbonMain->currentPage();
    // On any page other than the two register pages, only PrepareReportData runs.
    if (page == bsRibbonMain->pageIndex(QStringLiteral("bsRibbonPageRAZ")))
        runTemplate(ReportRunner::Register::Letters, templateId, mode);
    else if (page == bsRibbonMain->pageIndex(QStringLiteral("bsRibbonPageWT")))
        runTemplate(ReportRunner::Register::Attorney, templateId, mode);
    else
        m_reportRunner->PrepareReportData();
}

void TFrmMain::runTemplate(ReportRunner::Register reg, int templateId, ReportRunner::Mode mode) {
    // The report data is prepared before the right check, so this happens even when P2 or P8 is
    // refused.
    m_reportRunner->PrepareReportData();
    const bool letters = reg == ReportRunner::Register::Letters;
    if (!m_ctx.CheckRight(letters ? QStringLiteral("P2") : QStringLiteral("P8"), this))
        return;
    m_reportRunner->run(reg, templateId, mode, this);
}

void TFrmMain::previewFirstTemplate(ReportRunner::Register reg) {
    QMenu* menu = reg == ReportRunner::Register::Letters ? bsSkinPopupMenuPreview : bsSkinPopupMenuWt;
    const QList<QAction*> items = menu->actions();
    // The first item follows the table's row order; with no templates, nothing runs.
    if (!items.isEmpty())
        runTemplate(reg, items.first()->data().toInt(), ReportRunner::Mode::Preview);
}

void TFrmMain::reloadRefList() { m_refListQuery->ReloadKeepingRow(); }

void TFrmMain::exportLetterGrid() { exportGrid(cxGridTableRefList, QStringLiteral("介绍信")); }

void TFrmMain::exportAttorneyGrid() { exportGrid(cxGridTableWT, QStringLiteral("法人委托书")); }

// The export takes the rows from the shared record set and the column layout from the given grid.
void TFrmMain::exportGrid(DataGrid* grid, const QString& name) {
    ExportGridToExcel(m_ctx, m_refListQuery->Query(), *grid, name, this);
}

void TFrmMain::OpenRefList(const QString& sql, const QVariantList& params) { m_refListQuery->Search(sql, params); }

// The SQL is cleared as well as the record set closed, so a later reload has no old statement to
// rerun.
void TFrmMain::CloseRefList() {
    m_refListQuery->Query().close();
    m_refListQuery->SetSQL(QString());
}

// Mode 1 enables and mode 0 disables; any other value changes nothing. Only ribbon buttons change
// here, while popups and keys are still gated by runCommand's hasOpenSet.
void TFrmMain::SetRefCommandsEnabled(int mode) {
    if (mode != 0 && mode != 1)
        return;
    for (const MainCommand& c : MainCommands::all())
        if (c.needsOpenSet && (c.place == CommandPlace::Button || c.place == CommandPlace::MenuButton))
            if (QToolButton* b = bsRibbonMain->button(QLatin1String(c.objectName)))
                b->setEnabled(mode == 1);
}

void TFrmMain::SetItemStatus(const QString& text) { bsSkinStatusPanelItem->setText(text); }

void TFrmMain::ShowOperator(const QString& name) { bsSkinStatusPaneLogUser->setText(QStringLiteral("操作员：") + name); }

// Any other page leaves the grid stack showing whatever it showed before.
void TFrmMain::bsRibbonMainChangePage(int page) {
    if (page == bsRibbonMain->pageIndex(QStringLiteral("bsRibbonPageRAZ")))
        RzPageConGrid->setCurrentIndex(0);
    else if (page == bsRibbonMain->pageIndex(QStringLiteral("bsRibbonPageWT")))
        RzPageConGrid->setCurrentIndex(1);
}

// ---- Commands ----

bool TFrmMain::hasOpenSet() const { return m_ctx.CurrentItemID != 0; }

void TFrmMain::runCommand(const MainCommand& command) {
    // The open set is checked first, so a command with no open set stops silently before any right
    // is asked for.
    if (command.needsOpenSet && !hasOpenSet())
        return;
    // A null right means the command needs none; a command without a handler passes both checks
    // and then does nothing.
    if (command.right && !m_ctx.CheckRight(QLatin1String(command.right), this))
        return;
    if (command.handler)
        command.handler(*this);
}

void TFrmMain::bsSkinBtnRefItemClick() { ShowRefItem(m_ctx, *this, this); }

void TFrmMain::bsSkinBtnAddRefClick() { ShowAddEditRef(m_ctx, *m_refListQuery, EditMode::Add, this); }

// With an empty list there is no row to change, so the editor isn't opened.
void TFrmMain::bsSkinBtnUPdateClick() {
    if (m_refListQuery->Query().recordCount() > 0)
        ShowAddEditRef(m_ctx, *m_refListQuery, EditMode::Modify, this);
}

void TFrmMain::cxGridTableRefListCellDblClick(int row) {
    Q_UNUSED(row);
    // The right is read and compared directly, not passed through CheckRight, so it is enough that
    // P1 equals "1".
    if (m_ctx.GetRight(QStringLiteral("P1")) == QLatin1String("1"))
        ShowAddEditRef(m_ctx, *m_refListQuery, EditMode::Modify, this);
}

void TFrmMain::bsSkinBtnDeleteRefClick() { LetterCommands::DeleteLetter(m_ctx, m_refListQuery->Query(), this); }

void TFrmMain::bsSkinBtnFindRefClick() { ShowRefFind(m_ctx, *m_refListQuery, this); }

void TFrmMain::bsSkinRfeChartClick() { ShowRefChart(m_ctx, this); }

void TFrmMain::bsSkinBtnWTFindClick() { ShowWTFind(m_ctx, *m_refListQuery, this); }

// 1 marks the current letter as voided; the matching Unblankout entry passes 0.
void TFrmMain::PMenuBlankoutClick() { LetterCommands::SetBlankOut(m_ctx, m_refListQuery->Query(), 1, this); }
void TFrmMain::PMenuUnBlankoutClick() { LetterCommands::SetBlankOut(m_ctx, m_refListQuery->Query(), 0, this); }

void TFrmMain::bsSkinBtnCorpInfoClick() { ShowCorpInfo(m_ctx, this); }

void TFrmMain::ShowStaffList(int role) { ShowEmpInfo(m_ctx, role, this); }

void TFrmMain::bsSkinBtnClientClick() { ShowClient(m_ctx, ClientMode::Manage, nullptr, this); }

// The menu is rebuilt only when the designer reports true.
void TFrmMain::designTemplates(ReportRunner::Register reg) {
    if (ShowReportDesign(m_ctx, reg, this, m_refListQuery.get()))
        BuildReportMenu(reg);
}

void TFrmMain::bsSkinBtnUserMgClick() { ShowUserMg(m_ctx, this); }

void TFrmMain::bsSkinBtnPurviewClick() { ShowPurview(m_ctx, this); }

void TFrmMain::bsSkinBtnSetPassClick() { ShowSetPass(m_ctx, this); }

void TFrmMain::bsSkinBtnBakDataClick() { ShowBakData(m_ctx, this); }

void TFrmMain::bsSkinBtnSysSetClick() { ShowSysSet(m_ctx, *this, this); }

void TFrmMain::bsSkinBtnCompactAccessClick() { RunCompactCommand(m_ctx, *this, this); }

// Opacity 0 hides the window from view while keeping it open and its state intact.
void TFrmMain::bsSkinBtnFreeUserClick() {
    // Log off: the window disappears while the login is up; the open account set stays as it was.
    setWindowOpacity(0.0);
    const bool stay = ShowLogin(m_ctx);
    setWindowOpacity(1.0);
    // m_leaving is set before close so closeEvent accepts without asking, and exit(0) then ends
    // the event loop.
    if (!stay) {
        m_leaving = true;
        close();
        QCoreApplication::exit(0);
    }
}

void TFrmMain::bsSkinBtnVarConstClick() { ShowVarConst(m_ctx, this); }

void TFrmMain::bsSkinBtnWebClick() { m_ctx.prompt.openUrl(QUrl(m_ctx.settings.homePage())); }

void TFrmMain::bsSkinBtnHelpClick() {
    // The manual delivered with the program; an old folder that has only its Help.chm keeps that.
    Manual* manual = Manual::instance();
    // A manual that is already installed is reused; otherwise install is tried on the program
    // folder's manual path.
    if (!manual)
        manual = Manual::install(ProgramFolder::manualPath(m_ctx.programFolder));
    if (manual) {
        manual->open(QStringLiteral("index.html"), this);
        return;
    }
    // The fallback is Help.chm in the program folder, and a message appears when that file is
    // missing as well.
    const QString path = QDir(m_ctx.programFolder).filePath(QStringLiteral("Help.chm"));
    if (QFileInfo::exists(path))
        m_ctx.prompt.openFile(path);
    else
        m_ctx.prompt.information(QStringLiteral("没有找到\"Help.Chm\"帮助文件"), QStringLiteral("提示"), this);
}

void TFrmMain::bsSkinBtnAboutClick() { ShowAboutBox(m_ctx, this); }

void TFrmMain::closeEvent(QCloseEvent* event) {
    // m_leaving marks exits that were already decided (a refused login, a log-off that ended in
    // refusal), which must not ask again.
    if (m_leaving) {
        event->accept();
        return;
    }
    const Prompt::Button answer =
        m_ctx.prompt.show({QStringLiteral("询问"), QStringLiteral("你真的要退出\"栎川介绍信管理系统\"吗？"),
                           Prompt::Information, Prompt::Buttons(Prompt::Yes) | Prompt::No, Prompt::Yes, this});
    // Any answer but Yes, closing the prompt included, keeps the window open.
    if (answer != Prompt::Yes) {
        event->ignore();
        return;
    }
    // Never a reason to stay: whatever happens, the window closes.
    AutoBackup(m_ctx, this);
    // The automatic backup has already run by this point, and the close goes ahead whatever it
    // did.
    event->accept();
}
