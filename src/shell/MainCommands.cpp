/*
 * Holds the main window's command table and its list of ribbon pages as constant tables, and finds
 * a row by its widget object name. TFrmMain reads pages() and all() in order to lay out the
 * ribbon, the grid popups and the grid keys. Each row's lambda calls back one of the window's
 * public handlers, with the window passed in as its argument. Rows name their page by object name,
 * so the page of each ribbon row in all() must be one of the names pages() returns. find() hands
 * out pointers into the same static table that all() returns.
 */
#include "MainCommands.h"

#include "Main.h"

namespace MainCommands {

// Returns the five pages in ribbon order, each as an object name and a caption. The page field of
// every Button and MenuButton row in all() is one of these object names, from bsRibbonPageRAZ
// through bsRibbonPage2.
const QList<RibbonPageRow>& pages() {
    // This is a function-local static, so the list is built once, on the first call, and the
    // language makes that first build thread-safe. Every later call returns a reference to the
    // same object.
    static const QList<RibbonPageRow> rows = {
        {"bsRibbonPageRAZ", "介绍信"},   {"bsRibbonPageWT", "法人委托"}, {"bsRibbonPageSYStem", "数据"},
        {"bsRibbonPage1", "系统"},       {"bsRibbonPage2", "帮助"},
    };
    // The reference stays valid until the program ends, because nothing changes the list after it
    // is built.
    return rows;
}

// Icons are chosen to read at 32 pixels on a light-blue ribbon: the coloured pictures where breeze has an apt
// one, its line drawings for the plain document actions. The two print pages share their pictures.
const QList<MainCommand>& all() {
    using P = CommandPlace;
    // Rows are aggregate-initialised. A row that stops after its handler, such as 帐套, keeps the
    // defaults: PrintMenu::None, no keys and NoGrid. Order matters, because a group runs only
    // while page and group caption repeat, and popup entries show in table order. A key may appear
    // on several rows if their grid masks differ: Ctrl+P previews letters on LetterGrid (1) and
    // attorney letters on AttorneyGrid (2), and Ctrl+F is split the same way. The two print
    // MenuButtons have neither a handler nor a right. The staff buttons differ only in the number
    // passed to ShowStaffList, from 1 to 7.
    static const QList<MainCommand> rows = {
        // 介绍信
        {P::Button, "bsRibbonPageRAZ", "帐套", "bsSkinBtnRefItem", "介绍信帐套", " 新建、打开、删除介绍信项目帐套。",
         "folder-documents", nullptr, false, [](TFrmMain& m) { m.bsSkinBtnRefItemClick(); }},
        {P::MenuButton, "bsRibbonPageRAZ", "打印", "bsSkinMenuPrivew", "预览", "介绍信各种报表格式打印预览",
         "document-print-preview", nullptr, true, [](TFrmMain& m) { m.previewFirstTemplate(ReportRunner::Register::Letters); },
         PrintMenu::LetterPreview, "Ctrl+P", LetterGrid},
        {P::MenuButton, "bsRibbonPageRAZ", "打印", "bsSkinMenuPrint", "打印", "介绍信各种报表格式打印", "printer",
         nullptr, true, nullptr, PrintMenu::LetterPrint},
        {P::Button, "bsRibbonPageRAZ", "介绍信操作", "bsSkinBtnAddRef", "新增", "新开具一张介绍信、法人委托书。",
         "document-new", "P1", true, [](TFrmMain& m) { m.bsSkinBtnAddRefClick(); }, PrintMenu::None, "Ins; Ctrl+N",
         BothGrids},
        {P::Button, "bsRibbonPageRAZ", "介绍信操作", "bsSkinBtnUPdate", "修改", "修改一张介绍信、法人委托书的资料",
         "document-edit", "P1", true, [](TFrmMain& m) { m.bsSkinBtnUPdateClick(); }, PrintMenu::None, "Return; Enter",
         BothGrids},
        {P::Button, "bsRibbonPageRAZ", "介绍信操作", "bsSkinBtnDeleteRef", "删除", "删除一张介绍信、法人委托书。",
         "edit-delete", "P1", true, [](TFrmMain& m) { m.bsSkinBtnDeleteRefClick(); }, PrintMenu::None, "Del",
         BothGrids},
        {P::Button, "bsRibbonPageRAZ", "分析", "bsSkinBtnFindRef", "查找", "查找满足条件的介绍信。", "edit-find",
         "P3", true, [](TFrmMain& m) { m.bsSkinBtnFindRefClick(); }, PrintMenu::None, "Ctrl+F", LetterGrid},
        {P::Button, "bsRibbonPageRAZ", "分析", "bsSkinRfeChart", "图表", "当前帐套的介绍信进行图表分析。",
         "office-chart-pie", "P4", false, [](TFrmMain& m) { m.bsSkinRfeChartClick(); }},
        {P::Button, "bsRibbonPageRAZ", "设计", "bsSkinRefReportDesign", "报表设计",
         "介绍信报表设计、修改\n\n可以在此处新增、修改、删除报表格式。", "document-properties", "P7", true,
         [](TFrmMain& m) { m.designTemplates(ReportRunner::Register::Letters); }},
        // 法人委托
        {P::MenuButton, "bsRibbonPageWT", "打印", "bsSkinMenuBtnWTPreview", "预览", "委托书报表格式打印预览",
         "document-print-preview", nullptr, true, [](TFrmMain& m) { m.previewFirstTemplate(ReportRunner::Register::Attorney); },
         PrintMenu::AttorneyPreview, "Ctrl+P", AttorneyGrid},
        {P::MenuButton, "bsRibbonPageWT", "打印", "bsSkinMenuBtnWTPrint", "打印", "委托书报表格式打印", "printer",
         nullptr, true, nullptr, PrintMenu::AttorneyPrint},
        {P::Button, "bsRibbonPageWT", "查找", "bsSkinBtnWTFind", "查找", "法人委托查找", "edit-find", "P9", true,
         [](TFrmMain& m) { m.bsSkinBtnWTFindClick(); }, PrintMenu::None, "Ctrl+F", AttorneyGrid},
        {P::Button, "bsRibbonPageWT", "设计", "bsSkinBrnWTDesign", "报表设计", "法人委托报表设计、修改",
         "document-properties", "P10", true,
         [](TFrmMain& m) { m.designTemplates(ReportRunner::Register::Attorney); }},
        // 数据
        {P::Button, "bsRibbonPageSYStem", "资料", "bsSkinBtnCorpInfo", "公司信息", "登记本单位的基本信息，用于报表中打印",
         "go-home", "P11", false, [](TFrmMain& m) { m.bsSkinBtnCorpInfoClick(); }},
        {P::Button, "bsRibbonPageSYStem", "业务人员", "bsSkinBtnYWZBR", "业务主办人", "业务主办人管理", "kuser", "P5",
         false, [](TFrmMain& m) { m.ShowStaffList(1); }},
        {P::Button, "bsRibbonPageSYStem", "业务人员", "bsSkinBtnSPR", "审批人", "审批人管理", "document-edit-sign",
         "P5", false, [](TFrmMain& m) { m.ShowStaffList(2); }},
        {P::Button, "bsRibbonPageSYStem", "委托", "bsSkinBtnClient", "委托代理人", "委托代理人管理",
         "x-office-address-book", "P5", false, [](TFrmMain& m) { m.bsSkinBtnClientClick(); }},
        {P::Button, "bsRibbonPageSYStem", "五大员", "bsSkinBtnXMJL", "项目经理", "项目经理管理", "kplato", "P5", false,
         [](TFrmMain& m) { m.ShowStaffList(3); }},
        {P::Button, "bsRibbonPageSYStem", "五大员", "bsSkinBtnJSFZR", "技术负责人", "技术负责人管理",
         "applications-engineering", "P5", false, [](TFrmMain& m) { m.ShowStaffList(4); }},
        {P::Button, "bsRibbonPageSYStem", "五大员", "bsSkinBtnSGR", "施工员", "施工员管理", "tools", "P5", false,
         [](TFrmMain& m) { m.ShowStaffList(5); }},
        {P::Button, "bsRibbonPageSYStem", "五大员", "bsSkinBtnZJR", "质检员", "质检员管理", "checkmark", "P5", false,
         [](TFrmMain& m) { m.ShowStaffList(6); }},
        {P::Button, "bsRibbonPageSYStem", "五大员", "bsSkinBtnAQR", "安全员", "安全员管理", "security-high", "P5",
         false, [](TFrmMain& m) { m.ShowStaffList(7); }},
        // 系统
        {P::Button, "bsRibbonPage1", "权限密码", "bsSkinBtnUserMg", "用户管理", "用于新增可以登录系统用户",
         "system-users", "P13", false, [](TFrmMain& m) { m.bsSkinBtnUserMgClick(); }},
        {P::Button, "bsRibbonPage1", "权限密码", "bsSkinBtnPurview", "用户权限", "分配所有登录用户拥有的权限",
         "preferences-security", "P14", false, [](TFrmMain& m) { m.bsSkinBtnPurviewClick(); }},
        {P::Button, "bsRibbonPage1", "权限密码", "bsSkinBtnSetPass", "修改密码", "当前操作员修改登录密码",
         "dialog-password", "P12", false, [](TFrmMain& m) { m.bsSkinBtnSetPassClick(); }},
        {P::Button, "bsRibbonPage1", "系统", "bsSkinBtnBakData", "备份恢复", "备份系统中的所有数据",
         "preferences-system-backup", "P15", false, [](TFrmMain& m) { m.bsSkinBtnBakDataClick(); }},
        {P::Button, "bsRibbonPage1", "系统", "bsSkinBtnSysSet", "系统设置", "对整个介绍信系统所有功能性功能。",
         "preferences-system", "P16", false, [](TFrmMain& m) { m.bsSkinBtnSysSetClick(); }},
        {P::Button, "bsRibbonPage1", "系统", "bsSkinBtnCompactAccess", "压缩修复", "压缩和修复系统数据库",
         "utilities-file-archiver", nullptr, false, [](TFrmMain& m) { m.bsSkinBtnCompactAccessClick(); }},
        {P::Button, "bsRibbonPage1", "用户", "bsSkinBtnFreeUser", "注销", "当前操作员注销", "system-log-out", nullptr,
         false, [](TFrmMain& m) { m.bsSkinBtnFreeUserClick(); }},
        // 帮助
        {P::Button, "bsRibbonPage2", "报表", "bsSkinBtnVarConst", "报表宏变量", "本系统报表制作时的宏变量",
         "insert-math-expression", nullptr, false, [](TFrmMain& m) { m.bsSkinBtnVarConstClick(); }},
        {P::Button, "bsRibbonPage2", "帮助", "bsSkinBtnWeb", "软件主页", "访问栎川软件主页", "internet-web-browser",
         nullptr, false, [](TFrmMain& m) { m.bsSkinBtnWebClick(); }},
        {P::Button, "bsRibbonPage2", "帮助", "bsSkinBtnHelp", "帮助", "打开本软件帮助文件", "help-browser", nullptr,
         false, [](TFrmMain& m) { m.bsSkinBtnHelpClick(); }},
        {P::Button, "bsRibbonPage2", "帮助", "bsSkinBtnAbout", "关于", "关于本软件", "help-about", nullptr, false,
         [](TFrmMain& m) { m.bsSkinBtnAboutClick(); }},
        // The letter grid's popup
        // The grids' popups; their keys are answered by the commands above and only shown here.
        {P::Popup, nullptr, nullptr, "A1", "新增介绍信(&A)", "", nullptr, "P1", true,
         [](TFrmMain& m) { m.bsSkinBtnAddRefClick(); }, PrintMenu::None, "Ins; Ctrl+N", LetterGrid},
        {P::Popup, nullptr, nullptr, "M1", "修改介绍信(&M)", "", nullptr, "P1", true,
         [](TFrmMain& m) { m.bsSkinBtnUPdateClick(); }, PrintMenu::None, "Return", LetterGrid},
        {P::Popup, nullptr, nullptr, "D1", "删除介绍信(&D)", "", nullptr, "P1", true,
         [](TFrmMain& m) { m.bsSkinBtnDeleteRefClick(); }, PrintMenu::None, "Del", LetterGrid},
        {P::PopupSeparator, nullptr, nullptr, "N3", "", "", nullptr, nullptr, false, nullptr, PrintMenu::None,
         nullptr, LetterGrid},
        {P::Popup, nullptr, nullptr, "PMenuBlankout", "设为作废(&V)", "", nullptr, "P1", true,
         [](TFrmMain& m) { m.PMenuBlankoutClick(); }, PrintMenu::None, nullptr, LetterGrid},
        {P::Popup, nullptr, nullptr, "PMenuUnBlankout", "取消作废(&C)", "", nullptr, "P1", true,
         [](TFrmMain& m) { m.PMenuUnBlankoutClick(); }, PrintMenu::None, nullptr, LetterGrid},
        {P::PopupSeparator, nullptr, nullptr, "N4", "", "", nullptr, nullptr, false, nullptr, PrintMenu::None,
         nullptr, LetterGrid},
        {P::Popup, nullptr, nullptr, "F2", "查找介绍信(&F)", "", nullptr, "P3", true,
         [](TFrmMain& m) { m.bsSkinBtnFindRefClick(); }, PrintMenu::None, "Ctrl+F", LetterGrid},
        {P::Popup, nullptr, nullptr, "R1", "图表分析(&R)", "", nullptr, "P4", false,
         [](TFrmMain& m) { m.bsSkinRfeChartClick(); }, PrintMenu::None, nullptr, LetterGrid},
        {P::PopupSeparator, nullptr, nullptr, "N5", "", "", nullptr, nullptr, false, nullptr, PrintMenu::None,
         nullptr, LetterGrid},
        {P::Popup, nullptr, nullptr, "ExportExcel", "导出到Excel…", "", nullptr, nullptr, true,
         [](TFrmMain& m) { m.exportLetterGrid(); }, PrintMenu::None, nullptr, LetterGrid},
        {P::Popup, nullptr, nullptr, "ExportExcelWT", "导出到Excel…", "", nullptr, nullptr, true,
         [](TFrmMain& m) { m.exportAttorneyGrid(); }, PrintMenu::None, nullptr, AttorneyGrid},
        // Keys of the grids alone
        {P::Key, nullptr, nullptr, "RefListReload", "刷新", "", nullptr, nullptr, true,
         [](TFrmMain& m) { m.reloadRefList(); }, PrintMenu::None, "F5", BothGrids},
    };
    // Every object name in this table is distinct, so find() meets at most one matching row for
    // any name.
    return rows;
}

// Scans all() in table order, 46 rows, and stops at the first row whose object name matches. That
// includes separators and the F5 key row, since every row carries an object name.
const MainCommand* find(const QString& objectName) {
    // Each row's char* name is compared through QLatin1String, which reads it as Latin-1 in place,
    // so no QString is built for each row.
    for (const MainCommand& c : all())
        if (objectName == QLatin1String(c.objectName))
            return &c;
    // Returns nullptr when no row carries the name, so callers must check the result before
    // dereferencing it. A pointer returned for a match points into the static table and stays
    // valid for the life of the program.
    return nullptr;
}

} // namespace MainCommands
