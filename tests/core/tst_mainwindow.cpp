// The main window as the shell: ribbon, status bar, the two grids on one letter list, command routing with
// rights, the letter commands that act on the current letter, help, web page and log-off.
#include "support/FindPart.h"
#include "support/Modal.h"
#include "support/TestEnv.h"

#include "core/EncPass.h"
#include "core/Login.h"
#include "db/RecordSet.h"
#include "reports/ReportRunner.h"
#include "shell/Main.h"
#include "shell/MainCommands.h"
#include "ui/DataGrid.h"
#include "ui/Ribbon.h"
#include "ui/RibbonIcons.h"
#include "ui/RibbonPage.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QSet>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// Qt Test fixture for the main window. Qt Test runs the cleanup slot after every test function,
// and here it calls closeLeftovers so windows opened by one test do not reach the next.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void shellAndStatusBar();
    void ribbonButtons_data();
    void ribbonButtons();
    void everyRibbonButtonHasABreezeIcon_data();
    void everyRibbonButtonHasABreezeIcon();
    void accountSetCommandsStartDisabled();
    void gridPageFollowsRibbon();
    void everyGuardedCommandChecksItsRight_data();
    void everyGuardedCommandChecksItsRight();
    void commandTableAsksTheListedRights();
    void columnLayoutFromTable();
    void twoGridsShowOneList();
    void deleteLetterAsks_data();
    void deleteLetterAsks();
    void blankOutAndRestore();
    void popupAccessKeysAreUnique();
    void gridKeys_data();
    void gridKeys();
    void reloadKeepsTheCurrentLetter();
    void letterCommandsWithoutAccountSetDoNothing();
    void editorOpensFromCommands();
    void aboutBox();
    void helpFile();
    void homePage();
    void logOffKeepsAccountSet();
    void startUpOrder();

private:
    static void openSampleSet(TestEnv& env, TFrmMain& main, int letters = 3);
    // The eleven commands that need an open account set, in the order they are switched.
    static QStringList refCommandNames() {
        return {QStringLiteral("bsSkinMenuPrivew"),      QStringLiteral("bsSkinMenuPrint"),
                QStringLiteral("bsSkinBtnAddRef"),       QStringLiteral("bsSkinBtnUPdate"),
                QStringLiteral("bsSkinBtnDeleteRef"),    QStringLiteral("bsSkinBtnFindRef"),
                QStringLiteral("bsSkinRefReportDesign"), QStringLiteral("bsSkinMenuBtnWTPreview"),
                QStringLiteral("bsSkinMenuBtnWTPrint"),  QStringLiteral("bsSkinBtnWTFind"),
                QStringLiteral("bsSkinBrnWTDesign")};
    }
    // Looks up a ribbon button by object name on the main ribbon "bsRibbonMain".
    static QToolButton* button(TFrmMain& main, const char* name) {
        return part<Ribbon>(main, "bsRibbonMain")->button(QLatin1String(name));
    }
};

void TestMainWindow::cleanup() {
    closeLeftovers();
}

// Builds a minimal open account set: item 7 for 2010, plus letters with project names 工程1, 工程2…
// and a sign-up cost of 100 times their index, so three letters sum to 600. It then opens the list
// for item 7, stores the item in the context and enables the account-set commands, the state a
// user reaches after opening a set.
void TestMainWindow::openSampleSet(TestEnv& env, TFrmMain& main, int letters) {
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (7, 2010, '2010年', '甲公司')"));
    for (int i = 1; i <= letters; ++i)
        env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, SignUpCost, BlankOut) "
                                "VALUES (7, ?, ?, ?, NULL)"),
                 {QStringLiteral("2010%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("工程%1").arg(i), 100.0 * i});
    main.OpenRefList(QStringLiteral("Select * From R_RefList where ItemID=?"), {7});
    env.ctx().CurrentItemID = 7;
    env.ctx().CurrentItemYear = 2010;
    // Passing 1 enables the commands. accountSetCommandsStartDisabled shows that 0 disables them
    // and any other value changes nothing.
    main.SetRefCommandsEnabled(1);
}

// Checks the frame of the window: the title, the maximized state, the fixed widths and texts of
// the status panels, the date panel in yyyy年MM月dd日 form, the ribbon pages in order, the letter
// popup's entries and the texts shown by empty grids.
void TestMainWindow::shellAndStatusBar() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmMain main(env.ctx());
    QCOMPARE(main.windowTitle(), QStringLiteral("栎川介绍信管理系统 2011"));
    QVERIFY(main.windowState().testFlag(Qt::WindowMaximized));
    QCOMPARE(part<QLabel>(main, "bsSkinStatusPanelItem")->width(), 300);
    QCOMPARE(part<QLabel>(main, "bsSkinStatusPaneLogUser")->width(), 160);
    QCOMPARE(part<QLabel>(main, "bsSkinStatusPanelVer")->text(), QStringLiteral("内核版本：5.2"));
    QCOMPARE(part<QLabel>(main, "bsSkinStatusPanelVer")->width(), 120);
    QVERIFY(part<QLabel>(main, "bsSkinStatusPanel3")->text().startsWith(QStringLiteral("栎川服务热线：")));
    QCOMPARE(part<QLabel>(main, "bsSkinStatusPanel3")->width(), 264);
    QCOMPARE(part<QLabel>(main, "bsSkinStatusPanelDate")->text(), QDate::currentDate().toString(QStringLiteral("yyyy年MM月dd日")));
    // The account-set panel stays empty until a set is opened. The operator panel follows loginAs,
    // prefixed with 操作员：.
    QVERIFY(part<QLabel>(main, "bsSkinStatusPanelItem")->text().isEmpty());
    env.loginAs(QStringLiteral("赵六"), QString());
    QCOMPARE(part<QLabel>(main, "bsSkinStatusPaneLogUser")->text(), QStringLiteral("操作员：赵六"));
    // The server's name in server mode, and no such panel for the file (this test runs on both engines).
    auto* server = main.findChild<QLabel*>(QStringLiteral("StatusPanelServer"));
    if (env.db().isServer()) {
        QVERIFY(server && server->isVisibleTo(&main));
        QCOMPARE(server->text(), QStringLiteral("服务器：") + env.db().serverName());
        QVERIFY(env.db().serverName().contains(env.server().name));
        // The whole name shows, not cut by the panel's edge.
        QVERIFY2(server->fontMetrics().horizontalAdvance(server->text()) <= server->contentsRect().width(),
                 qPrintable(QStringLiteral("%1 px of text in %2 px").arg(server->fontMetrics().horizontalAdvance(server->text()))
                                .arg(server->contentsRect().width())));
        QCOMPARE(server->toolTip(), server->text());
    } else {
        QVERIFY(!server);
    }

    // Five ribbon pages in this order, with the first page current at start.
    const QStringList pages = {"介绍信", "法人委托", "数据", "系统", "帮助"};
    QCOMPARE(part<Ribbon>(main, "bsRibbonMain")->pageCount(), pages.size());
    for (int i = 0; i < pages.size(); ++i)
        QCOMPARE(part<Ribbon>(main, "bsRibbonMain")->pageCaption(i), pages.at(i));
    QCOMPARE(part<Ribbon>(main, "bsRibbonMain")->currentPage(), 0);

    // Separators are written as "-" so the expected list also fixes where they fall.
    QStringList menu;
    for (QAction* a : part<QMenu>(main, "bsSkinPopupMenuRef")->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(menu, (QStringList{"新增介绍信(&A)", "修改介绍信(&M)", "删除介绍信(&D)", "-", "设为作废(&V)", "取消作废(&C)",
                                "-", "查找介绍信(&F)", "图表分析(&R)", "-", "导出到Excel…"}));
    main.show();
    // Emitting customContextMenuRequested directly stands for a right-click on the grid.
    // QTRY_VERIFY then polls until the popup is visible.
    emit part<DataGrid>(main, "cxGridTableRefList")->customContextMenuRequested(QPoint(5, 5));
    QTRY_VERIFY(part<QMenu>(main, "bsSkinPopupMenuRef")->isVisible());
    part<QMenu>(main, "bsSkinPopupMenuRef")->close();
    QCOMPARE(part<DataGrid>(main, "cxGridTableRefList")->emptyText(), QStringLiteral("<当前无介绍信>"));
    QCOMPARE(part<DataGrid>(main, "cxGridTableWT")->emptyText(), QStringLiteral("<当前无委托书>"));
}

// Defines one row per ribbon button: object name, caption, tooltip, and the index of the ribbon
// page that holds it (0 letters, 1 attorney, 2 data, 3 system, 4 help). Rows are named after the
// button. The first hint begins with a space, and the comparison is exact.
void TestMainWindow::ribbonButtons_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("page");
    const QList<std::tuple<const char*, const char*, const char*, int>> rows = {
        {"bsSkinBtnRefItem", "介绍信帐套", " 新建、打开、删除介绍信项目帐套。", 0},
        {"bsSkinMenuPrivew", "预览", "介绍信各种报表格式打印预览", 0},
        {"bsSkinMenuPrint", "打印", "介绍信各种报表格式打印", 0},
        {"bsSkinBtnAddRef", "新增", "新开具一张介绍信、法人委托书。", 0},
        {"bsSkinBtnUPdate", "修改", "修改一张介绍信、法人委托书的资料", 0},
        {"bsSkinBtnDeleteRef", "删除", "删除一张介绍信、法人委托书。", 0},
        {"bsSkinBtnFindRef", "查找", "查找满足条件的介绍信。", 0},
        {"bsSkinRfeChart", "图表", "当前帐套的介绍信进行图表分析。", 0},
        {"bsSkinRefReportDesign", "报表设计", "介绍信报表设计、修改\n\n可以在此处新增、修改、删除报表格式。", 0},
        {"bsSkinMenuBtnWTPreview", "预览", "委托书报表格式打印预览", 1},
        {"bsSkinMenuBtnWTPrint", "打印", "委托书报表格式打印", 1},
        {"bsSkinBtnWTFind", "查找", "法人委托查找", 1},
        {"bsSkinBrnWTDesign", "报表设计", "法人委托报表设计、修改", 1},
        {"bsSkinBtnCorpInfo", "公司信息", "登记本单位的基本信息，用于报表中打印", 2},
        {"bsSkinBtnYWZBR", "业务主办人", "业务主办人管理", 2},
        {"bsSkinBtnSPR", "审批人", "审批人管理", 2},
        {"bsSkinBtnClient", "委托代理人", "委托代理人管理", 2},
        {"bsSkinBtnXMJL", "项目经理", "项目经理管理", 2},
        {"bsSkinBtnJSFZR", "技术负责人", "技术负责人管理", 2},
        {"bsSkinBtnSGR", "施工员", "施工员管理", 2},
        {"bsSkinBtnZJR", "质检员", "质检员管理", 2},
        {"bsSkinBtnAQR", "安全员", "安全员管理", 2},
        {"bsSkinBtnUserMg", "用户管理", "用于新增可以登录系统用户", 3},
        {"bsSkinBtnPurview", "用户权限", "分配所有登录用户拥有的权限", 3},
        {"bsSkinBtnSetPass", "修改密码", "当前操作员修改登录密码", 3},
        {"bsSkinBtnBakData", "备份恢复", "备份系统中的所有数据", 3},
        {"bsSkinBtnSysSet", "系统设置", "对整个介绍信系统所有功能性功能。", 3},
        {"bsSkinBtnCompactAccess", "压缩修复", "压缩和修复系统数据库", 3},
        {"bsSkinBtnFreeUser", "注销", "当前操作员注销", 3},
        {"bsSkinBtnVarConst", "报表宏变量", "本系统报表制作时的宏变量", 4},
        {"bsSkinBtnWeb", "软件主页", "访问栎川软件主页", 4},
        {"bsSkinBtnHelp", "帮助", "打开本软件帮助文件", 4},
        {"bsSkinBtnAbout", "关于", "关于本软件", 4},
    };
    for (const auto& [name, caption, hint, page] : rows)
        QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(caption) << QString::fromUtf8(hint) << page;
}

// For each row, checks that the button exists, has the caption and the exact tooltip, carries a
// non-null icon, and sits inside the widget of its ribbon page.
void TestMainWindow::ribbonButtons() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(int, page);
    TestEnv env;
    QVERIFY(env.ok());
    TFrmMain main(env.ctx());
    QToolButton* b = part<Ribbon>(main, "bsRibbonMain")->button(name);
    QVERIFY(b);
    QCOMPARE(b->text(), caption);
    QCOMPARE(b->toolTip(), hint);
    QVERIFY(!b->icon().isNull());
    QVERIFY(part<Ribbon>(main, "bsRibbonMain")->page(page)->isAncestorOf(b));
}

// Reuses the button rows; the icon test fetches only the name column.
void TestMainWindow::everyRibbonButtonHasABreezeIcon_data() {
    ribbonButtons_data();
}

// Each button shows the breeze picture its command row names, not a drawn stand-in.
void TestMainWindow::everyRibbonButtonHasABreezeIcon() {
    QFETCH(QString, name);
    QVERIFY2(RibbonIcons::installTheme(), "the breeze icon theme should be installed");
    const MainCommand* command = MainCommands::find(name);
    // MainCommands::find maps the button's object name to its command row. The row's icon field
    // must be set, and it names a theme icon.
    QVERIFY(command && command->icon);
    const QString iconName = QString::fromLatin1(command->icon);
    QVERIFY2(QIcon::hasThemeIcon(iconName), qPrintable(iconName + QStringLiteral(" is not in the theme")));
    TestEnv env;
    QVERIFY(env.ok());
    TFrmMain main(env.ctx());
    const QIcon icon = button(main, qPrintable(name))->icon();
    // The icon's name must equal the theme name from the command row, so the button uses that
    // theme icon and not one built some other way.
    QCOMPARE(icon.name(), iconName);
    const QImage picture = icon.pixmap(32, 32).toImage();
    QVERIFY(!picture.isNull());
    // Counts pixels with alpha above 128 in a 32x32 rendering. More than 30 of the 1024 pixels
    // must be inked for the picture to count as drawn.
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            inked += qAlpha(picture.pixel(x, y)) > 128;
    QVERIFY2(inked > 30, "the picture should not be blank");
}

// The eleven account-set commands start disabled, while 图表 and the account-set button stay
// enabled, and every popup action starts enabled. The popup's letter commands instead do nothing
// without a set, as letterCommandsWithoutAccountSetDoNothing checks.
void TestMainWindow::accountSetCommandsStartDisabled() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmMain main(env.ctx());
    for (const QString& name : refCommandNames())
        QVERIFY2(!part<Ribbon>(main, "bsRibbonMain")->button(name)->isEnabled(), qPrintable(name));
    QVERIFY(button(main, "bsSkinRfeChart")->isEnabled());
    QVERIFY(button(main, "bsSkinBtnRefItem")->isEnabled());
    for (QAction* a : part<QMenu>(main, "bsSkinPopupMenuRef")->actions())
        QVERIFY(a->isEnabled());
    main.SetRefCommandsEnabled(1);
    for (const QString& name : refCommandNames())
        QVERIFY(part<Ribbon>(main, "bsRibbonMain")->button(name)->isEnabled());
    main.SetRefCommandsEnabled(2); // anything but 0 and 1 changes nothing
    QVERIFY(button(main, "bsSkinBtnAddRef")->isEnabled());
    main.SetRefCommandsEnabled(0);
    QVERIFY(!button(main, "bsSkinBtnAddRef")->isEnabled());
    QVERIFY(button(main, "bsSkinRfeChart")->isEnabled());
}

// The grid stack follows the ribbon. Page 0 shows the letter grid and page 1 the attorney grid.
// Pages 2 to 4 keep whichever grid was shown last, so page 3 after page 0 still shows index 0.
void TestMainWindow::gridPageFollowsRibbon() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmMain main(env.ctx());
    QCOMPARE(part<QStackedWidget>(main, "RzPageConGrid")->currentIndex(), 0);
    part<Ribbon>(main, "bsRibbonMain")->setCurrentPage(1);
    QCOMPARE(part<QStackedWidget>(main, "RzPageConGrid")->currentIndex(), 1);
    for (int page : {2, 3, 4}) {
        part<Ribbon>(main, "bsRibbonMain")->setCurrentPage(page);
        QCOMPARE(part<QStackedWidget>(main, "RzPageConGrid")->currentIndex(), 1);
    }
    part<Ribbon>(main, "bsRibbonMain")->setCurrentPage(0);
    QCOMPARE(part<QStackedWidget>(main, "RzPageConGrid")->currentIndex(), 0);
    part<Ribbon>(main, "bsRibbonMain")->setCurrentPage(3);
    QCOMPARE(part<QStackedWidget>(main, "RzPageConGrid")->currentIndex(), 0);
}

// Every command that checks a right, with that right: the ribbon buttons, and "menu:" + a popup item.
static const QList<std::pair<const char*, const char*>>& guardedCommands() {
    // P1 guards adding, changing, deleting and voiding letters. P5 is shared by all staff
    // registers. Every other command has its own right. commandTableAsksTheListedRights compares
    // this list with MainCommands, so the two must change together.
    static const QList<std::pair<const char*, const char*>> rows = {
        {"bsSkinBtnAddRef", "P1"}, {"bsSkinBtnUPdate", "P1"}, {"bsSkinBtnDeleteRef", "P1"},
        {"bsSkinBtnFindRef", "P3"}, {"bsSkinRfeChart", "P4"}, {"bsSkinRefReportDesign", "P7"},
        {"bsSkinBtnWTFind", "P9"}, {"bsSkinBrnWTDesign", "P10"}, {"bsSkinBtnCorpInfo", "P11"},
        {"bsSkinBtnYWZBR", "P5"}, {"bsSkinBtnSPR", "P5"}, {"bsSkinBtnClient", "P5"}, {"bsSkinBtnXMJL", "P5"},
        {"bsSkinBtnJSFZR", "P5"}, {"bsSkinBtnSGR", "P5"}, {"bsSkinBtnZJR", "P5"}, {"bsSkinBtnAQR", "P5"},
        {"bsSkinBtnUserMg", "P13"}, {"bsSkinBtnPurview", "P14"}, {"bsSkinBtnSetPass", "P12"},
        {"bsSkinBtnBakData", "P15"}, {"bsSkinBtnSysSet", "P16"},
        {"menu:A1", "P1"}, {"menu:M1", "P1"}, {"menu:D1", "P1"}, {"menu:PMenuBlankout", "P1"},
        {"menu:PMenuUnBlankout", "P1"}, {"menu:F2", "P3"}, {"menu:R1", "P4"}};
    return rows;
}

void TestMainWindow::everyGuardedCommandChecksItsRight_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("right");
    for (const auto& [command, right] : guardedCommands())
        QTest::newRow(command) << QString::fromUtf8(command) << QString::fromUtf8(right);
}

// For one command, logs in with every right except the guarded one and expects exactly the rights
// message, no change in row count and no voided letter. It then logs in with only that right and
// expects the rights message not to appear.
void TestMainWindow::everyGuardedCommandChecksItsRight() {
    QFETCH(QString, command);
    QFETCH(QString, right);
    TestEnv env;
    QVERIFY(env.ok());
    TFrmMain main(env.ctx());
    openSampleSet(env, main);
    // Popup entries are triggered by the object name that follows the five-character "menu:"
    // prefix. Ribbon commands are clicked as buttons.
    auto run = [&] {
        if (command.startsWith(QLatin1String("menu:"))) {
            part<QMenu>(main, "bsSkinPopupMenuRef")->findChild<QAction*>(command.mid(5));
            for (QAction* a : part<QMenu>(main, "bsSkinPopupMenuRef")->actions())
                if (a->objectName() == command.mid(5))
                    a->trigger();
        } else {
            part<Ribbon>(main, "bsRibbonMain")->button(command)->click();
        }
    };
    // Every right but the one asked for: refused with exactly the rights message, nothing else happens.
    QStringList others;
    // Builds "Pn=1" lines for the fifteen rights other than the one under test. For P3, for
    // example, every line from P1=1 to P16=1 except P3=1.
    for (int i = 1; i <= 16; ++i)
        if (QStringLiteral("P%1").arg(i) != right)
            others << QStringLiteral("P%1=1").arg(i);
    env.loginAs(QStringLiteral("钱七"), others.join(QStringLiteral("\r\n")));
    // The row count is taken before the command so a refused delete can be shown to have removed
    // nothing.
    const int rows = main.RefListQuery().Query().recordCount();
    run();
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("当前操作员：“钱七”  您没有操作此功能的权限?")});
    QCOMPARE(main.RefListQuery().Query().recordCount(), rows);
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM R_RefList WHERE BlankOut IS NOT NULL")).toInt(), 0);

    // With the right the rights message does not come.
    env.script.clear();
    env.loginAs(QStringLiteral("钱七"), right + QStringLiteral("=1"));
    // With the right granted, the command may open a modal dialog. The callback rejects it so
    // run() returns.
    whenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); }, 50); // a dialog the command may open
    run();
    QVERIFY(!env.script.texts().contains(QStringLiteral("当前操作员：“钱七”  您没有操作此功能的权限?")));
    // Lets pending events run for 100 ms before the window and environment go out of scope.
    QTest::qWait(100);
}

// The window's command table asks exactly the rights listed above, so a command added later cannot slip past
// the rights test.
void TestMainWindow::commandTableAsksTheListedRights() {
    // Strips "menu:" so popup entries compare by their bare object names against MainCommands'
    // objectName.
    QMap<QString, QString> listed;
    for (const auto& [command, right] : guardedCommands())
        listed.insert(QString::fromUtf8(command).remove(QStringLiteral("menu:")), QString::fromUtf8(right));
    QMap<QString, QString> table;
    // Only rows with a right enter the table. Every other command must therefore be missing from
    // guardedCommands for the two maps to be equal.
    for (const MainCommand& c : MainCommands::all())
        if (c.right)
            table.insert(QString::fromUtf8(c.objectName), QString::fromUtf8(c.right));
    QCOMPARE(table, listed);
}

// Column captions, widths and visibility come from S_ColConfig, keyed by the quoted column
// "Index". Position 1 is renamed and widened to 222, 5 is hidden and 28 is shown.
void TestMainWindow::columnLayoutFromTable() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("UPDATE S_ColConfig SET ColName='项目', ColWidth=222 WHERE \"Index\"=1"));
    env.exec(QStringLiteral("UPDATE S_ColConfig SET IsShow=0 WHERE \"Index\"=5"));
    env.exec(QStringLiteral("UPDATE S_ColConfig SET IsShow=1 WHERE \"Index\"=28"));
    // Later rows win; rows outside the grid's positions are passed over.
    env.exec(QStringLiteral("INSERT INTO S_ColConfig (\"Index\", ColName, ColWidth, IsShow) VALUES "
                            "(2, '业主', 111, 1), (29, '多余', 10, 1), (-1, '负', 10, 1)"));
    TFrmMain main(env.ctx());
    DataGrid* grid = part<DataGrid>(main, "cxGridTableRefList");
    QCOMPARE(grid->columnCaption(1), QStringLiteral("项目"));
    QCOMPARE(grid->columnWidth(1), 222);
    QVERIFY(grid->isColumnHidden(5));
    QVERIFY(!grid->isColumnHidden(28));
    QCOMPARE(grid->columnCaption(2), QStringLiteral("业主"));
    QCOMPARE(grid->columnWidth(2), 111);
    // Position 0 was not touched and keeps the caption from its table row.
    QCOMPARE(grid->columnCaption(0), QStringLiteral("介绍信编号"));
    QCOMPARE(grid->columnCount(), 29);
    QVERIFY(env.script.shown.isEmpty());
}

// Both grids show one record set. Each has three rows and the same count footer, and moving the
// record set to row 2 moves the current row in both. The footer of column 22 sums the sign-up
// costs: 100+200+300 = 600元.
void TestMainWindow::twoGridsShowOneList() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmMain main(env.ctx());
    QCOMPARE(part<DataGrid>(main, "cxGridTableRefList")->model()->rowCount(), 0);
    openSampleSet(env, main, 3);
    QCOMPARE(part<DataGrid>(main, "cxGridTableRefList")->model()->rowCount(), 3);
    QCOMPARE(part<DataGrid>(main, "cxGridTableWT")->model()->rowCount(), 3);
    QCOMPARE(part<DataGrid>(main, "cxGridTableRefList")->footerText(0), QStringLiteral("共：3张"));
    QCOMPARE(part<DataGrid>(main, "cxGridTableWT")->footerText(0), QStringLiteral("共：3张"));
    QCOMPARE(part<DataGrid>(main, "cxGridTableRefList")->footerText(22), QStringLiteral("600元"));
    main.RefListQuery().Query().moveTo(2);
    QCOMPARE(part<DataGrid>(main, "cxGridTableRefList")->currentRow(), 2);
    QCOMPARE(part<DataGrid>(main, "cxGridTableWT")->currentRow(), 2);
}

void TestMainWindow::deleteLetterAsks_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

// Delete asks a Yes/No question that names the current letter's project. Yes removes the letter
// from the table and the list and lands on 工程3, leaving 共：2张. No keeps all three letters and stays
// on 工程2.
void TestMainWindow::deleteLetterAsks() {
    QFETCH(bool, yes);
    TestEnv env;
    QVERIFY(env.ok());
    TFrmMain main(env.ctx());
    openSampleSet(env, main, 3);
    env.loginAs(QStringLiteral("x"), TestEnv::allRights());
    // Row 1 is the second letter, 工程2, so the question must name it.
    main.RefListQuery().Query().moveTo(1);
    // Sets the reply that the next recorded prompt returns.
    env.script.answer(yes ? Prompt::Yes : Prompt::No);
    button(main, "bsSkinBtnDeleteRef")->click();
    QCOMPARE(env.script.shown.size(), 1);
    QCOMPARE(env.script.shown.first().text, QStringLiteral("你真的要删除介绍信：<工程2> 吗?\n\n删除后将不能恢复此条介绍信。"));
    QCOMPARE(env.script.shown.first().title, QStringLiteral("提示"));
    QCOMPARE(env.script.shown.first().buttons, Prompt::Buttons(Prompt::Yes) | Prompt::No);
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM R_RefList")).toInt(), yes ? 2 : 3);
    QCOMPARE(main.RefListQuery().Query().recordCount(), yes ? 2 : 3);
    QCOMPARE(main.RefListQuery().Query().fieldByName(QStringLiteral("ProjectName")).asString(),
             yes ? QStringLiteral("工程3") : QStringLiteral("工程2"));
    QCOMPARE(part<DataGrid>(main, "cxGridTableRefList")->footerText(0), yes ? QStringLiteral("共：2张") : QStringLiteral("共：3张"));
}

// Each row gives the grid, the key sequence, the right it needs, and what the key must open. That
// is either a dialog's class name or, for Delete, the question text, told apart by its first
// character 你.
void TestMainWindow::gridKeys_data() {
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("opens"); // the class of the window the key opens, or the question it asks
    auto row = [](const char* name, const char* grid, const char* keys, const char* right, const char* opens) {
        QTest::newRow(name) << QString::fromLatin1(grid) << QString::fromLatin1(keys) << QString::fromLatin1(right)
                            << QString::fromUtf8(opens);
    };
    row("Ins", "cxGridTableRefList", "Ins", "P1", "TFrmAddEditRef");
    row("Ctrl+N", "cxGridTableRefList", "Ctrl+N", "P1", "TFrmAddEditRef");
    row("Enter", "cxGridTableRefList", "Return", "P1", "TFrmAddEditRef");
    row("Delete", "cxGridTableRefList", "Del", "P1", "你真的要删除介绍信：<工程1> 吗?\n\n删除后将不能恢复此条介绍信。");
    row("Ctrl+F", "cxGridTableRefList", "Ctrl+F", "P3", "TFrmRefFind");
    // Ctrl+P needs P2 on the letter grid and P8 on the attorney grid. Neither right is in the
    // guardedCommands list.
    row("Ctrl+P", "cxGridTableRefList", "Ctrl+P", "P2", "reports::engine::ReportPreviewWindow");
    row("attorney Ins", "cxGridTableWT", "Ins", "P1", "TFrmAddEditRef");
    row("attorney Ctrl+F", "cxGridTableWT", "Ctrl+F", "P9", "TFrmWTFind");
    row("attorney Ctrl+P", "cxGridTableWT", "Ctrl+P", "P8", "reports::engine::ReportPreviewWindow");
}

// Each key of the grids goes through the same door as its button: nothing without an open account set,
// then the right, then the command.
void TestMainWindow::gridKeys() {
    QFETCH(QString, grid);
    QFETCH(QString, keys);
    QFETCH(QString, right);
    QFETCH(QString, opens);
    TestEnv env;
    QVERIFY(env.ok());
    // The registered formats have their files on this seat, as on any seat that prints (a server tells a
    // missing one instead of previewing).
    for (const char* reg : {"R_Report", "W_Report"}) {
        // For each report register, writes a minimal report file at the path templatePath gives
        // for every registered ReportPath, creating folders as needed, so Ctrl+P has a format to
        // preview.
        RecordSet paths(env.db());
        QVERIFY(paths.open(QStringLiteral("Select ReportPath From ") + QLatin1String(reg), {}, nullptr));
        for (int r = 0; r < paths.recordCount(); ++r) {
            QFile f(ReportRunner::templatePath(env.folder(), paths.text(r, 0)));
            QVERIFY(QDir().mkpath(QFileInfo(f).absolutePath()) && f.open(QIODevice::WriteOnly));
            f.write("<TfrxReport Version=\"4.7\"><TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" "
                    "PaperHeight=\"297\"/></TfrxReport>");
        }
    }
    TFrmMain main(env.ctx());
    main.show();
    main.activateWindow();
    // Keys are sent only after the window is active, so the focused grid receives them.
    QVERIFY(QTest::qWaitForWindowActive(&main));
    // The attorney grid sits on stack page 1, which is reached through ribbon page 1.
    if (grid == QLatin1String("cxGridTableWT"))
        part<Ribbon>(main, "bsRibbonMain")->setCurrentPage(1);
    auto* target = part<DataGrid>(main, qPrintable(grid));
    target->setFocus();
    const QKeySequence key(keys);
    auto press = [&] { QTest::keySequence(target, key); };
    QStringList seen;
    // Arms one callback that records the class of the next modal window and rejects that window.
    auto watch = [&seen] {
        whenModal([&seen](QWidget* w) {
            seen << QString::fromLatin1(w->metaObject()->className());
            static_cast<QDialog*>(w)->reject();
        }, 250);
    };

    // Without an open account set: nothing at all.
    env.loginAs(QStringLiteral("x"), TestEnv::allRights());
    // With every right but no open set, the key must open nothing and ask nothing. The 250 ms wait
    // gives any dialog time to appear.
    watch();
    press();
    QTest::qWait(250);
    QVERIFY(seen.isEmpty());
    QVERIFY(env.script.shown.isEmpty());

    openSampleSet(env, main);
    target->setFocus();
    // P5 is not needed by any of these keys, so the key reaches the rights check and is refused
    // with exactly one message.
    env.loginAs(QStringLiteral("x"), QStringLiteral("P5=1"));
    press();
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("当前操作员：“x”  您没有操作此功能的权限?")});

    env.script.clear();
    env.loginAs(QStringLiteral("x"), right + QStringLiteral("=1"));
    watch();
    press();
    // Waits until either a modal window or a prompt has appeared; the row's expectation then
    // decides which one it must be.
    QTRY_VERIFY(!seen.isEmpty() || !env.script.shown.isEmpty());
    if (!opens.startsWith(QStringLiteral("你")))
        QCOMPARE(seen, QStringList{opens});
    else
        QCOMPARE(env.script.texts(), QStringList{opens});
    // Every row must leave all three letters in R_RefList.
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM R_RefList")).toInt(), 3);
}

// F5 reloads the list and returns to the same letter rather than the same row index. After 工程1 is
// deleted and 工程9 added, the count is still 3 and the current letter is still 工程3.
void TestMainWindow::reloadKeepsTheCurrentLetter() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmMain main(env.ctx());
    main.show();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    openSampleSet(env, main, 3);
    RecordSet& rs = main.RefListQuery().Query();
    rs.moveTo(2);
    // Rows changed behind the list's back: one before the current letter goes, one comes.
    env.exec(QStringLiteral("DELETE FROM R_RefList WHERE ProjectName='工程1'"));
    env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName) VALUES (7, '2010009', '工程9')"));
    auto* grid = part<DataGrid>(main, "cxGridTableRefList");
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F5);
    QCOMPARE(rs.recordCount(), 3);
    QCOMPARE(rs.fieldByName(QStringLiteral("ProjectName")).asString(), QStringLiteral("工程3"));
    // The popup shows the keys beside its entries.
    QCOMPARE(part<QMenu>(main, "bsSkinPopupMenuRef")->findChild<QAction*>(QStringLiteral("A1"))->shortcuts(),
             QKeySequence::listFromString(QStringLiteral("Ins; Ctrl+N")));
    // The attorney grid's popup carries an Excel export entry.
    QVERIFY(part<QMenu>(main, "PopupMenuWT")->findChild<QAction*>(QStringLiteral("ExportExcelWT")));
}

// Voiding writes BlankOut=1 on the current letter, keeps the cursor there, and gives that row a
// struck-out style in both grids. Restoring writes 0, not NULL, removes the style and brings the
// footers back.
void TestMainWindow::blankOutAndRestore() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmMain main(env.ctx());
    openSampleSet(env, main, 3);
    env.loginAs(QStringLiteral("x"), TestEnv::allRights());
    RecordSet& rs = main.RefListQuery().Query();
    rs.moveTo(1);
    QVERIFY(!part<DataGrid>(main, "cxGridTableRefList")->rowStyle(1).has_value());
    main.PMenuBlankoutClick();
    QCOMPARE(rs.currentRow(), 1);
    QCOMPARE(env.scalar(QStringLiteral("SELECT BlankOut FROM R_RefList WHERE RefNumber='2010002'")).toInt(), 1);
    QVERIFY(part<DataGrid>(main, "cxGridTableRefList")->rowStyle(1).has_value());
    QVERIFY(part<DataGrid>(main, "cxGridTableWT")->rowStyle(1).has_value());
    QVERIFY(part<DataGrid>(main, "cxGridTableRefList")->rowStyle(1)->font->strikeOut());
    // The footers count the voided letter as the register does: in the count, named, and out of the sums.
    constexpr int signUpColumn = 22;
    // The count footer still counts all three letters and names the voided one. The sum leaves out
    // its 200, so 600-200 gives 400元.
    QCOMPARE(part<DataGrid>(main, "cxGridTableRefList")->footerText(0), QStringLiteral("共：3张，其中作废 1 张"));
    QCOMPARE(part<DataGrid>(main, "cxGridTableRefList")->footerText(signUpColumn), QStringLiteral("400元"));
    QCOMPARE(part<DataGrid>(main, "cxGridTableWT")->footerText(0), QStringLiteral("共：3张，其中作废 1 张"));
    main.PMenuBlankoutClick(); // again: writes 1 again, no question
    QCOMPARE(env.scalar(QStringLiteral("SELECT BlankOut FROM R_RefList WHERE RefNumber='2010002'")).toInt(), 1);
    main.PMenuUnBlankoutClick();
    QCOMPARE(env.scalar(QStringLiteral("SELECT BlankOut FROM R_RefList WHERE RefNumber='2010002'")).toInt(), 0);
    QVERIFY(!part<DataGrid>(main, "cxGridTableRefList")->rowStyle(1).has_value());
    QCOMPARE(part<DataGrid>(main, "cxGridTableRefList")->footerText(0), QStringLiteral("共：3张"));
    QCOMPARE(part<DataGrid>(main, "cxGridTableRefList")->footerText(signUpColumn), QStringLiteral("600元"));
    QCOMPARE(rs.currentRow(), 1);
    QVERIFY(env.script.shown.isEmpty());
}

// Within one menu an access key leads to one entry: Alt and the letter must not first stop at another.
void TestMainWindow::popupAccessKeysAreUnique() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmMain main(env.ctx());
    const QList<QMenu*> menus = main.findChildren<QMenu*>();
    QVERIFY(!menus.isEmpty());
    // Takes the first character after an & that is not itself an &. Letters are compared
    // upper-cased, so &a and &A collide.
    static const QRegularExpression key(QStringLiteral("&([^&])"));
    for (const QMenu* menu : menus) {
        // Maps each access key to the text of the first entry that took it, for the failure
        // message.
        QHash<QString, QString> taken;
        for (const QAction* a : menu->actions()) {
            const QRegularExpressionMatch m = key.match(a->text());
            if (!m.hasMatch())
                continue;
            const QString letter = m.captured(1).toUpper();
            QVERIFY2(!taken.contains(letter), qPrintable(QStringLiteral("%1: %2 and %3 share &%4")
                                                             .arg(menu->objectName(), taken.value(letter), a->text(), letter)));
            taken.insert(letter, a->text());
        }
    }
}

// Rows exist in the database, but no list is opened and no set enabled. Even with all rights, the
// five letter commands must show nothing and leave the letter unvoided, with BlankOut still NULL.
void TestMainWindow::letterCommandsWithoutAccountSetDoNothing() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year) VALUES (1, 2010)"));
    env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, ProjectName) VALUES (1, 'x')"));
    TFrmMain main(env.ctx());
    env.loginAs(QStringLiteral("x"), TestEnv::allRights());
    for (const char* name : {"A1", "M1", "D1", "PMenuBlankout", "PMenuUnBlankout"})
        for (QAction* a : part<QMenu>(main, "bsSkinPopupMenuRef")->actions())
            if (a->objectName() == QLatin1String(name))
                a->trigger();
    QVERIFY(env.script.shown.isEmpty());
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM R_RefList WHERE BlankOut IS NULL")).toInt(), 1);
}

// With P1, 新增, 修改 and a double-click each open TFrmAddEditRef. Each expectEditor call arms a
// callback for one dialog, and each dialog is rejected.
void TestMainWindow::editorOpensFromCommands() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmMain main(env.ctx());
    openSampleSet(env, main, 2);
    QStringList seen;
    auto expectEditor = [&seen] {
        whenModal([&seen](QWidget* w) {
            seen << w->metaObject()->className();
            static_cast<QDialog*>(w)->reject();
        });
    };
    env.loginAs(QStringLiteral("x"), QStringLiteral("P1=1"));
    expectEditor();
    button(main, "bsSkinBtnAddRef")->click();
    expectEditor();
    button(main, "bsSkinBtnUPdate")->click();
    expectEditor();
    main.cxGridTableRefListCellDblClick(0);
    QCOMPARE(seen, QStringList(3, QStringLiteral("TFrmAddEditRef")));
    // The staff buttons open their role's list, 委托代理人 the register.
    env.loginAs(QStringLiteral("x"), QStringLiteral("P5=1"));
    QStringList staff;
    // The eight staff buttons all need P5. 委托代理人 is clicked last, so its title is last, and all
    // eight titles are distinct.
    for (const char* name : {"bsSkinBtnYWZBR", "bsSkinBtnSPR", "bsSkinBtnXMJL", "bsSkinBtnJSFZR", "bsSkinBtnSGR",
                             "bsSkinBtnZJR", "bsSkinBtnAQR", "bsSkinBtnClient"}) {
        whenModal([&staff](QWidget* w) {
            staff << w->windowTitle();
            static_cast<QDialog*>(w)->reject();
        });
        button(main, name)->click();
    }
    QCOMPARE(staff.size(), 8);
    QCOMPARE(staff.last(), QStringLiteral("委托代理人"));
    QCOMPARE(QSet<QString>(staff.begin(), staff.end()).size(), 8); // seven different lists and the register
    env.loginAs(QStringLiteral("x"), QStringLiteral("P1=1"));
    // Without the right a double-click does nothing and says nothing.
    env.loginAs(QStringLiteral("x"), QStringLiteral("P1=0"));
    // A callback that records any window. seen staying at 3 proves that the double-click without
    // the right opened nothing, and unlike the buttons it shows no rights message either.
    whenModal([&seen](QWidget* w) {
        seen << w->metaObject()->className();
        static_cast<QDialog*>(w)->reject();
    }, 50);
    main.cxGridTableRefListCellDblClick(0);
    QTest::qWait(100);
    QCOMPARE(seen.size(), 3);
    QVERIFY(env.script.shown.isEmpty());
    // 修改 on an empty list does nothing after its check.
    env.loginAs(QStringLiteral("x"), QStringLiteral("P1=1"));
    // Item 999 has no letters, so the list is empty. 修改 passes its right check and then opens
    // nothing.
    main.OpenRefList(QStringLiteral("Select * From R_RefList where ItemID=?"), {999});
    whenModal([&seen](QWidget* w) {
        seen << w->metaObject()->className();
        static_cast<QDialog*>(w)->reject();
    }, 50);
    button(main, "bsSkinBtnUPdate")->click();
    QTest::qWait(100);
    QCOMPARE(seen.size(), 3);
}

void TestMainWindow::aboutBox() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmMain main(env.ctx());
    QString title, product, web;
    QSize size;
    QStringList memo;
    // Reads the about box inside the callback, while the modal box is open, then closes it with
    // its own button.
    whenModal([&](QWidget* w) {
        title = w->windowTitle();
        size = w->size();
        product = w->findChild<QLabel*>(QStringLiteral("ProductName"))->text();
        web = w->findChild<QLabel*>(QStringLiteral("LabelWeb"))->text();
        memo = w->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"))->toPlainText().split(QLatin1Char('\n'));
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("Btnclose")), Qt::LeftButton);
    });
    button(main, "bsSkinBtnAbout")->click();
    QCOMPARE(title, QStringLiteral("关于 栎川介绍信管理系统"));
    QCOMPARE(size, QSize(419, 291));
    QCOMPARE(product, QStringLiteral("栎川介绍信管理系统 2011"));
    QCOMPARE(web, env.settings.homePage());
    // The memo holds three lines: the version line between two empty ones.
    QCOMPARE(memo, (QStringList{QString(), QStringLiteral("软件版本：2011"), QString()}));
    QVERIFY(env.script.shown.isEmpty());
}

// Help looks for Help.chm in env.folder(). When the file is missing it shows the not-found message
// and opens no URL. Once an empty file exists, it opens that path as a local-file URL with no
// prompt.
void TestMainWindow::helpFile() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmMain main(env.ctx());
    button(main, "bsSkinBtnHelp")->click();
    QCOMPARE(env.script.texts(), QStringList{QStringLiteral("没有找到\"Help.Chm\"帮助文件")});
    QVERIFY(env.script.openedUrls.isEmpty());
    QFile help(env.folder() + QStringLiteral("/Help.chm"));
    QVERIFY(help.open(QIODevice::WriteOnly));
    help.close();
    env.script.clear();
    button(main, "bsSkinBtnHelp")->click();
    QVERIFY(env.script.shown.isEmpty());
    QCOMPARE(env.script.openedUrls.size(), 1);
    QCOMPARE(env.script.openedUrls.first().toLocalFile(), env.folder() + QStringLiteral("/Help.chm"));
}

void TestMainWindow::homePage() {
    TestEnv env;
    QVERIFY(env.ok());
    // The home-page address is written to the settings file and synced before the window is built.
    // The .invalid domain is reserved and never resolves.
    QSettings ini(env.settings.filePath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Web/HomePage"), QStringLiteral("http://example.invalid/home"));
    ini.sync();
    TFrmMain main(env.ctx());
    button(main, "bsSkinBtnWeb")->click();
    QCOMPARE(env.script.openedUrls, QList<QUrl>{QUrl(QStringLiteral("http://example.invalid/home"))});
}

// 注销 runs the login again. Logging in as the added user changes the operator, the status panel and
// the rights (P1 now reads "0"). The open set, its two letters, the set's status text and full
// opacity all remain, and the account-set timer is not restarted.
void TestMainWindow::logOffKeepsAccountSet() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO I_SysUser (Name, Pass, Pur) VALUES ('孙八', ?, 'P3=1')"),
             {HashPassword(QStringLiteral("pw"))});
    TFrmMain main(env.ctx());
    openSampleSet(env, main, 2);
    main.SetItemStatus(QStringLiteral("帐套名称：2010年 - 甲公司"));
    env.loginAs(QStringLiteral("系统管理员"), TestEnv::allRights());
    whenModal([](QWidget* w) {
        // Index 1 is the added user, after the administrator.
        w->findChild<QComboBox*>(QStringLiteral("CBxUser"))->setCurrentIndex(1);
        w->findChild<QLineEdit*>(QStringLiteral("TxtPass"))->setText(QStringLiteral("pw"));
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
    });
    button(main, "bsSkinBtnFreeUser")->click();
    QCOMPARE(env.ctx().CurrentOperator, QStringLiteral("孙八"));
    QCOMPARE(part<QLabel>(main, "bsSkinStatusPaneLogUser")->text(), QStringLiteral("操作员：孙八"));
    QCOMPARE(env.ctx().GetRight(QStringLiteral("P1")), QStringLiteral("0"));
    QCOMPARE(env.ctx().CurrentItemID, 7);
    QCOMPARE(main.RefListQuery().Query().recordCount(), 2);
    QCOMPARE(part<QLabel>(main, "bsSkinStatusPanelItem")->text(), QStringLiteral("帐套名称：2010年 - 甲公司"));
    QCOMPARE(main.windowOpacity(), 1.0);
    QVERIFY(!part<QTimer>(main, "TimerItem")->isActive()); // the account-set dialog does not open by itself again
}

// On a database with an empty R_Corp, FormShow opens the company dialog first and then the login.
// The login's callback is armed from inside the first callback, so it acts on the second dialog.
void TestMainWindow::startUpOrder() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmMain main(env.ctx());
    main.show();
    QStringList seen;
    // R_Corp is empty: the company dialog comes first, then the login.
    whenModal([&seen](QWidget* w) {
        seen << w->metaObject()->className();
        w->close();
        whenModal([&seen](QWidget* login) {
            seen << login->metaObject()->className();
            // The settings are untouched here, so AppSettings::defaultDefaultPassword is the
            // password that logs in.
            login->findChild<QLineEdit*>(QStringLiteral("TxtPass"))->setText(AppSettings::defaultDefaultPassword());
            QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
        });
    });
    QVERIFY(main.FormShow());
    QCOMPARE(seen, (QStringList{QStringLiteral("TFrmCorpInfo"), QStringLiteral("TFrmLogin")}));
    QCOMPARE(env.ctx().CurrentOperator, QStringLiteral("系统管理员"));
    // After login, TimerItem runs with a 200 ms interval. When it fires, TFrmRefItem opens.
    // Rejecting that dialog leaves the account-set commands disabled.
    QVERIFY(part<QTimer>(main, "TimerItem")->isActive());
    QCOMPARE(part<QTimer>(main, "TimerItem")->interval(), 200);
    // When the timer fires the account-set dialog opens; closing it without opening leaves the commands off.
    whenModal([&seen](QWidget* w) {
        seen << w->metaObject()->className();
        static_cast<QDialog*>(w)->reject();
    });
    // Waits up to 3000 ms for the timer's dialog to be recorded as the third window.
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 3, 3000);
    QCOMPARE(seen.last(), QStringLiteral("TFrmRefItem"));
    QVERIFY(!button(main, "bsSkinBtnAddRef")->isEnabled());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
