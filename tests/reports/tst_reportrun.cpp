// A template chosen in a print menu: right by ribbon page, the three datasets, macros following a data band,
// preview, print, a missing file, and the error list.
#include "support/FindPart.h"
#include "support/TestEnv.h"

#include "shell/Main.h"
#include "reports/ReportRunner.h"
#include "ui/Ribbon.h"

#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QTemporaryDir>

using reports::engine::ReportEngine;

class TestReportRun : public QObject {
    Q_OBJECT

private slots:
    void menusFromRegisters();
    void menuModeFollowsTheButtonDown();
    void previewFollowsDataBandAndRestoresRow();
    void groupDatasetOrderedByTransactor();
    void rightFollowsRibbonPage_data();
    void rightFollowsRibbonPage();
    void missingFileGivesEmptyReportSilently();
    void printGoesThroughPrintDialog();
    void errorsShowListAndNoReport();
    void voidedLetterIsMarked_data();
    void voidedLetterIsMarked();
    void backslashPath_data();
    void backslashPath();
    void emptyAccountSetPreviewsCalmly();
    void reversedPeriodToldOnce();
    void cutOffBoxesToldOnEveryPrintPath();
    void exportsProposeTheDocumentsFolder_data();
    void exportsProposeTheDocumentsFolder();

private:
    // One main window over account set 4, which has three letters. Five letter templates and one
    // attorney template are registered. A preview handler records the texts instead of showing a
    // preview window.
    struct World {
        TestEnv env;
        std::unique_ptr<TFrmMain> main;
        // One entry per preview run. Each holds the non-empty item texts of all pages, in page
        // order.
        QList<QStringList> previews; // the texts of each page of every preview
        World() {
            env.exec(QStringLiteral("INSERT INTO R_Corp (CorpName, RefCodeShort) VALUES ('甲建设公司', '甲介')"));
            env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (4, 2012, '2012年', '甲')"));
            // The dates do not follow the insert order, and two letters share a transactor, so a
            // grouped order can be told apart from insertion order. Every letter ends on
            // 2012-12-31.
            const QList<std::tuple<const char*, const char*, const char*, const char*, const char*>> letters = {
                {"2012001", "一号工程", "王五", "2012-03-01", "未中标"},
                {"2012002", "二号工程", "李四", "2012-01-05", "中标"},
                {"2012003", "三号工程", "王五", "2012-02-01", "中标"}};
            for (const auto& [number, project, transactor, date, result] : letters)
                env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, Transactor, DateStart, "
                                        "DateEnd, ISZhongbiao) VALUES (4, ?, ?, ?, ?, ?, ?)"),
                         {QString::fromUtf8(number), QString::fromUtf8(project), QString::fromUtf8(transactor),
                          QString::fromUtf8(date), QStringLiteral("2012-12-31"), QString::fromUtf8(result)});
            // IDs 5 and 9 share a name and a template, so one menu holds two items with the same
            // caption. ID 7 points at a file that is never written.
            env.exec(QStringLiteral("INSERT INTO R_Report (ID, ReportName, ReportPath) VALUES "
                                    "(5, '清单', 'Report/list.fr3'), (6, '分组', 'Report/group.fr3'), "
                                    "(7, '缺失', 'Report/none.fr3'), (8, '错误', 'Report/bad.fr3'), (9, '清单', 'Report/list.fr3')"));
            // W_Report also uses ID 5, so an item ID means a different template depending on which
            // menu holds it.
            env.exec(QStringLiteral("INSERT INTO W_Report (ID, ReportName, ReportPath) VALUES (5, '委托书', 'Report/list.fr3')"));
            // &#34; is the XML escape for a double quote, so the memo reads the RefNumber field of
            // the dataset named in the band.
            writeTemplate(QStringLiteral("list.fr3"), QStringLiteral("frxDBDatasetRef"),
                          QStringLiteral("[{工程名称}]|[frxDBDatasetRef.&#34;RefNumber&#34;]|[{帐套年度}]"));
            writeTemplate(QStringLiteral("group.fr3"), QStringLiteral("frxDBDatasetGroup"),
                          QStringLiteral("[frxDBDatasetGroup.&#34;Transactor&#34;]|[frxDBDatasetGroup.&#34;ProjectName&#34;]"));
            // Prints only the end date in capitals, which fails for any letter whose end date
            // cannot be read.
            writeTemplate(QStringLiteral("bad.fr3"), QStringLiteral("frxDBDatasetRef"), QStringLiteral("[{作废日期大写}]"));
            // Made after the inserts, because the window builds its report menus from the
            // registers when it is constructed.
            main = std::make_unique<TFrmMain>(env.ctx());
            main->OpenRefList(QStringLiteral("Select * From R_RefList where ItemID=?"), {4});
            // CurrentItemYear is what {帐套年度} prints, e.g. the last column of "一号工程|2012001|2012".
            env.ctx().CurrentItemID = 4;
            env.ctx().CurrentItemYear = 2012;
            main->SetRefCommandsEnabled(1);
            // Each run's engine pages are flattened into one list of non-empty texts, appended to
            // previews.
            main->reportRunner().setPreviewHandler([this](ReportEngine& engine) {
                QStringList texts;
                for (const auto& page : engine.pages())
                    for (const auto& item : page.items)
                        if (!item.text.isEmpty())
                            texts << item.text;
                previews << texts;
            });
        }
        // A letter: one memo in the report title, no data band, so it prints the current letter alone.
        void writeLetterTemplate(const QString& file, const QString& memo) {
            // A failed QVERIFY here returns only from this helper; the calling test goes on.
            QFile f(env.folder() + QStringLiteral("/Report/") + file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral(
                        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
                        "<TfrxReport Version=\"4.7\" ScriptLanguage=\"PascalScript\">\r\n"
                        "  <TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" "
                        "LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">\r\n"
                        "    <TfrxReportTitle Name=\"ReportTitle1\" Height=\"40\" Top=\"20\" Width=\"718\">\r\n"
                        "      <TfrxMemoView Name=\"Memo1\" Left=\"0\" Top=\"0\" Width=\"600\" Height=\"18\" "
                        "Font.Name=\"宋体\" ParentFont=\"False\" Text=\"%1\"/>\r\n"
                        "    </TfrxReportTitle>\r\n"
                        "  </TfrxReportPage>\r\n"
                        "</TfrxReport>\r\n")
                        .arg(memo)
                        .toUtf8());
        }
        // %1 fills both DataSet and DataSetName of the master data band, and %2 fills the memo
        // text, so the band walks the named dataset row by row.
        void writeTemplate(const QString& file, const QString& dataset, const QString& memo) {
            QFile f(env.folder() + QStringLiteral("/Report/") + file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral(
                        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
                        "<TfrxReport Version=\"4.7\" ScriptLanguage=\"PascalScript\">\r\n"
                        "  <TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" "
                        "LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">\r\n"
                        "    <TfrxMasterData Name=\"MasterData1\" Height=\"20\" Top=\"20\" Width=\"718\" "
                        "DataSet=\"%1\" DataSetName=\"%1\" RowCount=\"0\">\r\n"
                        "      <TfrxMemoView Name=\"Memo1\" Left=\"0\" Top=\"0\" Width=\"600\" Height=\"18\" Text=\"%2\"/>\r\n"
                        "    </TfrxMasterData>\r\n"
                        "  </TfrxReportPage>\r\n"
                        "</TfrxReport>\r\n")
                        .arg(dataset, memo)
                        .toUtf8());
        }
        // Returns the action whose data equals id. occurrence picks among duplicates: 0 gives the
        // first match, 1 skips it and gives the second. Returns nullptr when there are fewer
        // matches.
        QAction* item(QMenu* menu, int id, int occurrence = 0) {
            for (QAction* a : menu->actions())
                if (a->data().toInt() == id && occurrence-- == 0)
                    return a;
            return nullptr;
        }
    };
};

void TestReportRun::menusFromRegisters() {
    World w;
    QVERIFY(w.env.ok());
    // The menus were built when the window was made, from the rows as they were then.
    TFrmMain fresh(w.env.ctx());
    QStringList captions;
    QList<int> ids;
    for (QAction* a : part<QMenu>(fresh, "bsSkinPopupMenuPreview")->actions()) {
        if (a->data().toInt() < 5)
            continue; // the delivered templates
        captions << a->text();
        ids << a->data().toInt();
        // Every register item carries an icon.
        QVERIFY(!a->icon().isNull());
    }
    // Both 清单 rows appear as separate items, in ID order.
    QCOMPARE(captions, (QStringList{"清单", "分组", "缺失", "错误", "清单"}));
    QCOMPARE(ids, (QList<int>{5, 6, 7, 8, 9}));
    QCOMPARE(part<QMenu>(fresh, "bsSkinPopupMenuWt")->actions().last()->text(), QStringLiteral("委托书"));
    // The attorney menu's last item is the W_Report row with ID 5.
    QCOMPARE(part<QMenu>(fresh, "bsSkinPopupMenuWt")->actions().last()->data().toInt(), 5);
}

void TestReportRun::menuModeFollowsTheButtonDown() {
    World w;
    QVERIFY(w.env.ok());
    QMenu* menu = part<QMenu>(*w.main, "bsSkinPopupMenuPreview");
    QToolButton* preview = part<Ribbon>(*w.main, "bsRibbonMain")->button(QStringLiteral("bsSkinMenuPrivew"));
    QToolButton* print = part<Ribbon>(*w.main, "bsRibbonMain")->button(QStringLiteral("bsSkinMenuPrint"));
    // Preview and print open one shared menu, so the mode lives on the items, in their ImageIndex
    // property.
    QCOMPARE(preview->menu(), menu);
    QCOMPARE(print->menu(), menu);
    // Collects the distinct ImageIndex values, so a single value means all items share one mode.
    auto modes = [menu] {
        QSet<int> seen;
        for (QAction* a : menu->actions())
            seen << a->property("ImageIndex").toInt();
        return seen;
    };
    QCOMPARE(modes(), QSet<int>{0});
    // The mode is read at aboutToShow from whichever button is down: print down gives 1, preview
    // down gives 0.
    print->setDown(true);
    QMetaObject::invokeMethod(menu, "aboutToShow");
    print->setDown(false);
    QCOMPARE(modes(), QSet<int>{1});
    // Neither button down: the items keep what they had.
    QMetaObject::invokeMethod(menu, "aboutToShow");
    QCOMPARE(modes(), QSet<int>{1});
    preview->setDown(true);
    QMetaObject::invokeMethod(menu, "aboutToShow");
    preview->setDown(false);
    QCOMPARE(modes(), QSet<int>{0});
}

void TestReportRun::previewFollowsDataBandAndRestoresRow() {
    World w;
    QVERIFY(w.env.ok());
    // A separate window with its own handler, which keeps empty texts too. Resetting w.main leaves
    // it the only window over the context.
    TFrmMain main(w.env.ctx());
    w.main.reset();
    main.OpenRefList(QStringLiteral("Select * From R_RefList where ItemID=?"), {4});
    main.reportRunner().setPreviewHandler([&w](ReportEngine& engine) {
        QStringList texts;
        for (const auto& page : engine.pages())
            for (const auto& item : page.items)
                texts << item.text;
        w.previews << texts;
    });
    w.env.loginAs(QStringLiteral("甲"), QStringLiteral("P2=1"));
    // Row 1 is the second letter. After the band walks every row, the current row must be back
    // here.
    main.RefListQuery().Query().moveTo(1);
    main.ReportMenuItemClick(w.item(part<QMenu>(main, "bsSkinPopupMenuPreview"), 5));
    QCOMPARE(w.previews.size(), 1);
    // Each band row prints its own project name beside its number, so the macro follows the data
    // band rather than the row that was current.
    QCOMPARE(w.previews.first(), (QStringList{"一号工程|2012001|2012", "二号工程|2012002|2012", "三号工程|2012003|2012"}));
    QCOMPARE(main.RefListQuery().Query().currentRow(), 1);
    QVERIFY(w.env.script.shown.isEmpty());
}

void TestReportRun::groupDatasetOrderedByTransactor() {
    World w;
    QVERIFY(w.env.ok());
    w.env.loginAs(QStringLiteral("甲"), QStringLiteral("P2=1"));
    // Report 6 is bound to frxDBDatasetGroup, which the runner fills ordered by transactor.
    w.main->ReportMenuItemClick(w.item(part<QMenu>(*w.main, "bsSkinPopupMenuPreview"), 6));
    QCOMPARE(w.previews.size(), 1);
    // Transactors in text order (李 before 王 in code points), then by date within each.
    QCOMPARE(w.previews.first(), (QStringList{"李四|二号工程", "王五|三号工程", "王五|一号工程"}));
}

// Page 0 is the letters page with its menu, page 1 the attorney page. Item 5 exists in both menus,
// and each page needs its own right.
void TestReportRun::rightFollowsRibbonPage_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("runs");
    QTest::newRow("letters page with P2") << 0 << "P2=1" << true;
    QTest::newRow("letters page with P8 only") << 0 << "P8=1" << false;
    QTest::newRow("attorney page with P8") << 1 << "P8=1" << true;
    QTest::newRow("attorney page with P2 only") << 1 << "P2=1" << false;
}

void TestReportRun::rightFollowsRibbonPage() {
    QFETCH(int, page);
    QFETCH(QString, rights);
    QFETCH(bool, runs);
    World w;
    QVERIFY(w.env.ok());
    w.env.loginAs(QStringLiteral("乙"), rights);
    part<Ribbon>(*w.main, "bsRibbonMain")->setCurrentPage(page);
    QMenu* menu = page == 0 ? part<QMenu>(*w.main, "bsSkinPopupMenuPreview") : part<QMenu>(*w.main, "bsSkinPopupMenuWt");
    w.main->ReportMenuItemClick(w.item(menu, 5));
    QCOMPARE(w.previews.size(), runs ? 1 : 0);
    // A refused run shows only the rights message, naming the operator, and opens no preview.
    QCOMPARE(w.env.script.texts(), runs ? QStringList() : QStringList{QStringLiteral("当前操作员：“乙”  您没有操作此功能的权限?")});
}

void TestReportRun::missingFileGivesEmptyReportSilently() {
    World w;
    QVERIFY(w.env.ok());
    w.env.loginAs(QStringLiteral("甲"), QStringLiteral("P2=1"));
    // ID 7 names Report/none.fr3, which no test writes.
    w.main->ReportMenuItemClick(w.item(part<QMenu>(*w.main, "bsSkinPopupMenuPreview"), 7));
    QCOMPARE(w.previews.size(), 1);
    // The preview still opens, with no texts and no message.
    QVERIFY(w.previews.first().isEmpty());
    QVERIFY(w.env.script.shown.isEmpty());
    // A register row deleted since the menu was built: nothing after the right check.
    w.env.exec(QStringLiteral("DELETE FROM R_Report WHERE ID = 7"));
    // The stale action still carries ID 7. With no register row behind it, neither a preview nor a
    // message follows.
    w.main->ReportMenuItemClick(w.item(part<QMenu>(*w.main, "bsSkinPopupMenuPreview"), 7));
    QCOMPARE(w.previews.size(), 1);
    QVERIFY(w.env.script.shown.isEmpty());
}

void TestReportRun::printGoesThroughPrintDialog() {
    World w;
    QVERIFY(w.env.ok());
    w.env.loginAs(QStringLiteral("甲"), QStringLiteral("P2=1"));
    QAction* item = w.item(part<QMenu>(*w.main, "bsSkinPopupMenuPreview"), 9);
    item->setProperty("ImageIndex", 1); // dropped from 打印
    QTemporaryDir dir;
    // printToPdf makes the scripted print dialog accept and send the print to this file.
    // printDialogs counts the dialogs shown.
    w.env.script.printToPdf = dir.filePath(QStringLiteral("printed.pdf"));
    w.main->ReportMenuItemClick(item);
    QCOMPARE(w.env.script.printDialogs, 1);
    QVERIFY(w.previews.isEmpty());
    QProcess text;
    // Needs pdftotext on the path; "-" sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {w.env.script.printToPdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    // The list prints every letter, so the second row must be in the text.
    QVERIFY2(printed.contains(QStringLiteral("二号工程|2012002|2012")), qPrintable(printed));
    // Cancelling the print dialog prints nothing.
    w.env.script.printToPdf.clear();
    // Removed first, so the check below proves the cancelled run wrote nothing.
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("printed.pdf"))));
    w.main->ReportMenuItemClick(item);
    // The dialog is still shown once more, and then cancelled.
    QCOMPARE(w.env.script.printDialogs, 2);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("printed.pdf"))));
}

void TestReportRun::errorsShowListAndNoReport() {
    World w;
    QVERIFY(w.env.ok());
    // Month 13, day 45: letter 2012002 gets an end date that cannot be read.
    w.env.exec(QStringLiteral("UPDATE R_RefList SET DateEnd = '2012-13-45' WHERE RefNumber = '2012002'"));
    // Reopened so the window's query holds the changed row.
    w.main->OpenRefList(QStringLiteral("Select * From R_RefList where ItemID=?"), {4});
    w.env.loginAs(QStringLiteral("甲"), QStringLiteral("P2=1"));
    // Report 8 prints {作废日期大写} on each band row. The first letter passes and the second fails.
    w.main->ReportMenuItemClick(w.item(part<QMenu>(*w.main, "bsSkinPopupMenuPreview"), 8));
    QVERIFY(w.previews.isEmpty());
    // The failure reaches the clerk as one message, and no preview opens.
    QCOMPARE(w.env.script.shown.size(), 1);
    QVERIFY2(w.env.script.shown.first().text.contains(QStringLiteral("{作废日期大写}")),
             qPrintable(w.env.script.shown.first().text));
    // The letter is named; the template's boxes are not.
    QVERIFY2(w.env.script.shown.first().text.contains(QStringLiteral("介绍信 2012002")),
             qPrintable(w.env.script.shown.first().text));
    QVERIFY2(!w.env.script.shown.first().text.contains(QStringLiteral("Memo")),
             qPrintable(w.env.script.shown.first().text));
}

void TestReportRun::voidedLetterIsMarked_data() {
    QTest::addColumn<QVariant>("blankOut");
    QTest::addColumn<QString>("reportPath");
    QTest::addColumn<bool>("marked");
    QTest::newRow("voided letter") << QVariant(1) << "Report/letter.fr3" << true;
    QTest::newRow("restored letter") << QVariant(0) << "Report/letter.fr3" << false;
    QTest::newRow("never voided") << QVariant() << "Report/letter.fr3" << false;
    // A voided letter under the list template carries no mark.
    QTest::newRow("voided letter in a list") << QVariant(1) << "Report/list.fr3" << false;
}

// A blanked-out letter printed on its own carries a large 作废 across the page; a list of letters, which
// walks them all, prints as it always has.
void TestReportRun::voidedLetterIsMarked() {
    QFETCH(QVariant, blankOut);
    QFETCH(QString, reportPath);
    QFETCH(bool, marked);
    World w;
    QVERIFY(w.env.ok());
    w.writeLetterTemplate(QStringLiteral("letter.fr3"), QStringLiteral("兹介绍[{工程名称}]"));
    w.env.exec(QStringLiteral("INSERT INTO R_Report (ID, ReportName, ReportPath) VALUES (10, '单封', ?)"), {reportPath});
    // BlankOut receives 1, 0 or NULL from the row.
    w.env.exec(QStringLiteral("UPDATE R_RefList SET BlankOut = ? WHERE RefNumber = '2012002'"), {blankOut});
    w.main->OpenRefList(QStringLiteral("Select * From R_RefList where ItemID=?"), {4});
    // The letter template prints only the current row, so 2012002 is made current.
    QVERIFY(w.main->RefListQuery().Query().locate(QStringLiteral("RefNumber"), QStringLiteral("2012002")));
    ReportRunner& runner = w.main->reportRunner();

    QTemporaryDir dir;
    w.env.script.printToPdf = dir.filePath(QStringLiteral("printed.pdf"));
    QVERIFY(runner.run(ReportRunner::Register::Letters, 10, ReportRunner::Mode::Print, nullptr));
    QProcess text;
    // In drawing order: the mark lies slanted, which the reading-order mode would cut into single characters.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), w.env.script.printToPdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    // All whitespace is removed, so the checks do not depend on where pdftotext places spaces and
    // line breaks.
    const QString printed = QString::fromUtf8(text.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(printed.contains(reportPath.contains(QLatin1String("list")) ? QStringLiteral("二号工程|2012002|2012")
                                                                       : QStringLiteral("兹介绍二号工程")),
             qPrintable(printed));
    QCOMPARE(printed.contains(QStringLiteral("作废")), marked);

    // The preview shows what the printer gets; a list keeps its rows and nothing else.
    QVERIFY(runner.run(ReportRunner::Register::Letters, 10, ReportRunner::Mode::Preview, nullptr));
    QCOMPARE(w.previews.size(), 1);
    if (reportPath.contains(QLatin1String("list")))
        QCOMPARE(w.previews.first(), (QStringList{"一号工程|2012001|2012", "二号工程|2012002|2012", "三号工程|2012003|2012"}));
    else
        QCOMPARE(w.previews.first().contains(QStringLiteral("作废")), marked);
    QVERIFY(w.env.script.shown.isEmpty());
}

// A box too small for its text is told before the paper comes out, whichever way the report goes to paper or
// file, by what the box holds ("{工程名称}") and the page, never by the template's object name.
void TestReportRun::cutOffBoxesToldOnEveryPrintPath() {
    World w;
    QVERIFY(w.env.ok());
    QFile f(w.env.folder() + QStringLiteral("/Report/narrow.fr3"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Memo42 is 90 wide and holds a long project name, so its text is cut. Memo43 is 300 wide with
    // a short number, so it fits.
    f.write(QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
                "<TfrxReport Version=\"4.7\"><TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\">"
                "<TfrxReportTitle Name=\"ReportTitle1\" Height=\"60\" Top=\"20\" Width=\"718\">"
                "<TfrxMemoView Name=\"Memo42\" Left=\"0\" Top=\"0\" Width=\"90\" Height=\"18\" Font.Name=\"宋体\" "
                "ParentFont=\"False\" Text=\"工程：[{工程名称}]\"/>"
                "<TfrxMemoView Name=\"Memo43\" Left=\"0\" Top=\"30\" Width=\"300\" Height=\"18\" Text=\"[{介绍信编号}]\"/>"
                "</TfrxReportTitle></TfrxReportPage></TfrxReport>")
                .toUtf8());
    f.close();
    w.env.exec(QStringLiteral("INSERT INTO R_Report (ID, ReportName, ReportPath) VALUES (11, '窄框', 'Report/narrow.fr3')"));
    w.env.exec(QStringLiteral("UPDATE R_RefList SET ProjectName = ? WHERE RefNumber = '2012002'"),
               {QStringLiteral("长沙市岳麓区梅溪湖国际新城二期住宅楼及地下车库工程")});
    w.main->OpenRefList(QStringLiteral("Select * From R_RefList where ItemID=?"), {4});
    QVERIFY(w.main->RefListQuery().Query().locate(QStringLiteral("RefNumber"), QStringLiteral("2012002")));
    ReportRunner& runner = w.main->reportRunner();
    // The box is named by its template text, with the macro braces but without the square
    // brackets, then the page, then the printed start ending in an ellipsis.
    const QString named = QStringLiteral("“工程：{工程名称}”（第 1 页，印出“工程：长沙市岳麓区梅溪湖国际新城…”）");

    // Direct print: told first, then the printer is chosen and the page printed all the same.
    QTemporaryDir dir;
    w.env.script.printToPdf = dir.filePath(QStringLiteral("printed.pdf"));
    QVERIFY(runner.run(ReportRunner::Register::Letters, 11, ReportRunner::Mode::Print, nullptr));
    QCOMPARE(w.env.script.printDialogs, 1);
    QVERIFY(QFile::exists(w.env.script.printToPdf));
    // One warning for the one cut box, and the print still goes through the dialog to the file.
    QCOMPARE(w.env.script.shown.size(), 1);
    const QString told = w.env.script.shown.first().text;
    QVERIFY2(told.contains(QStringLiteral("1 个文本框")) && told.contains(QStringLiteral("打印出来会缺字")) &&
                 told.contains(named),
             qPrintable(told));
    // The template's object name, Memo42, must not appear.
    QVERIFY2(!told.contains(QStringLiteral("Memo")), qPrintable(told));

    // Through the preview's PDF export.
    w.env.script.clear();
    QVERIFY(runner.run(ReportRunner::Register::Letters, 11, ReportRunner::Mode::Preview, nullptr));
    const QString pdf = dir.filePath(QStringLiteral("exported.pdf"));
    // answerFile makes the save dialog return this path.
    w.env.script.answerFile(pdf);
    runner.exportPdf(runner.engine());
    QVERIFY(QFile::exists(pdf));
    QCOMPARE(w.env.script.shown.size(), 1);
    QVERIFY2(w.env.script.shown.first().text.contains(named) &&
                 w.env.script.shown.first().text.contains(QStringLiteral("导出出来会缺字")),
             qPrintable(w.env.script.shown.first().text));

    // A report where everything fits prints without a word.
    w.env.script.clear();
    w.env.loginAs(QStringLiteral("甲"), QStringLiteral("P2=1"));
    w.env.script.printToPdf = dir.filePath(QStringLiteral("list.pdf"));
    // Report 5 is the list template, whose boxes all fit.
    QVERIFY(runner.run(ReportRunner::Register::Letters, 5, ReportRunner::Mode::Print, nullptr));
    QVERIFY(w.env.script.shown.isEmpty());
}

void TestReportRun::exportsProposeTheDocumentsFolder_data() {
    QTest::addColumn<int>("report");
    QTest::addColumn<QString>("name");
    // A letter template proposes the report name, a hyphen and the current letter's number.
    QTest::newRow("a letter alone: the report and the letter") << 10 << "单封-2012002";
    QTest::newRow("a list: the report") << 5 << "清单";
    // Register name 甲/乙:丙: '/' and ':' each become '_'.
    QTest::newRow("a register name unfit for a file") << 12 << "甲_乙_丙-2012002";
}

// 导出 proposes the clerk's documents folder, named after the report (and the letter it prints), never the
// program folder or a hidden one.
void TestReportRun::exportsProposeTheDocumentsFolder() {
    QFETCH(int, report);
    QFETCH(QString, name);
    World w;
    QVERIFY(w.env.ok());
    w.writeLetterTemplate(QStringLiteral("letter.fr3"), QStringLiteral("兹介绍[{工程名称}]"));
    w.env.exec(QStringLiteral("INSERT INTO R_Report (ID, ReportName, ReportPath) VALUES (10, '单封', 'Report/letter.fr3'), "
                              "(12, '甲/乙:丙', 'Report/letter.fr3')"));
    w.main->OpenRefList(QStringLiteral("Select * From R_RefList where ItemID=?"), {4});
    QVERIFY(w.main->RefListQuery().Query().locate(QStringLiteral("RefNumber"), QStringLiteral("2012002")));
    ReportRunner& runner = w.main->reportRunner();
    QVERIFY(runner.run(ReportRunner::Register::Letters, report, ReportRunner::Mode::Preview, nullptr));
    // Both exports are cancelled, but each still asks for a file once.
    runner.exportPdf(runner.engine()); // cancelled: no file answered
    runner.exportRtf(runner.engine());
    QCOMPARE(w.env.script.fileRequests.size(), 2);
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The expected folder is Documents when that exists, otherwise home.
    if (documents.isEmpty() || !QFileInfo(documents).isDir())
        documents = QDir::homePath();
    // directory holds the whole proposed path: folder, name and extension.
    QCOMPARE(w.env.script.fileRequests.at(0).directory, QDir(documents).filePath(name + QStringLiteral(".pdf")));
    QCOMPARE(w.env.script.fileRequests.at(1).directory, QDir(documents).filePath(name + QStringLiteral(".rtf")));
    // No folder in the path begins with a dot.
    for (const auto& request : w.env.script.fileRequests)
        QVERIFY(!QFileInfo(request.directory).absolutePath().contains(QStringLiteral("/.")));
}

void TestReportRun::backslashPath_data() {
    QTest::addColumn<QString>("reportPath");
    QTest::newRow("backslash, as Windows wrote it") << "Report\\list.fr3";
    QTest::newRow("slash") << "Report/list.fr3";
    QTest::newRow("leading dot and backslashes") << ".\\Report\\list.fr3";
}

// A register brought from Windows names its templates with backslashes; they are found all the same.
void TestReportRun::backslashPath() {
    QFETCH(QString, reportPath);
    World w;
    QVERIFY(w.env.ok());
    // templatePath turns all three spellings into the same file under the program folder.
    QCOMPARE(ReportRunner::templatePath(w.env.folder(), reportPath), w.env.folder() + QStringLiteral("/Report/list.fr3"));
    w.env.exec(QStringLiteral("INSERT INTO R_Report (ID, ReportName, ReportPath) VALUES (10, '清单', ?)"), {reportPath});
    QVERIFY(w.main->reportRunner().run(ReportRunner::Register::Letters, 10, ReportRunner::Mode::Preview, nullptr));
    QCOMPARE(w.previews.size(), 1);
    QCOMPARE(w.previews.first(), (QStringList{"一号工程|2012001|2012", "二号工程|2012002|2012", "三号工程|2012003|2012"}));
}

// A letter template over an account set without letters: one calm message, no preview, no print dialog and
// none of the date macros' errors; a list over the same set still shows, empty.
void TestReportRun::emptyAccountSetPreviewsCalmly() {
    World w;
    QVERIFY(w.env.ok());
    // Account set 5 gets no letters.
    w.env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (5, 2013, '2013年', '甲')"));
    w.env.exec(QStringLiteral("INSERT INTO R_Report (ID, ReportName, ReportPath) VALUES (10, '单封', 'Report/letter.fr3')"));
    w.writeLetterTemplate(QStringLiteral("letter.fr3"), QStringLiteral("[{开具日期大写}]|[{作废日期大写}]|[{有效期}]"));
    w.main->OpenRefList(QStringLiteral("Select * From R_RefList where ItemID=?"), {5});
    w.env.ctx().CurrentItemID = 5;
    w.env.ctx().CurrentItemYear = 2013;
    ReportRunner& runner = w.main->reportRunner();
    for (const auto mode : {ReportRunner::Mode::Preview, ReportRunner::Mode::Print}) {
        const qsizetype before = w.env.script.shown.size();
        // run returns false in both modes when there is no letter to print.
        QVERIFY(!runner.run(ReportRunner::Register::Letters, 10, mode, nullptr));
        QCOMPARE(w.env.script.shown.size(), before + 1);
        const QString told = w.env.script.lastText();
        QVERIFY2(told.contains(QStringLiteral("没有可以打印的介绍信")), qPrintable(told));
        // The message uses none of the wording of a macro failure or a build failure.
        QVERIFY2(!told.contains(QStringLiteral("宏变量")) && !told.contains(QStringLiteral("不能生成")), qPrintable(told));
        QCOMPARE(w.env.script.shown.last().icon, Prompt::Information);
    }
    QCOMPARE(w.env.script.printDialogs, 0);
    QVERIFY(w.previews.isEmpty());
    // errors() still holds the message after the run.
    QVERIFY(runner.errors().join(QString()).contains(QStringLiteral("没有可以打印的介绍信")));
    // The register over the same set is an empty list, and shows.
    QVERIFY(runner.run(ReportRunner::Register::Letters, 5, ReportRunner::Mode::Preview, nullptr));
    QCOMPARE(w.previews.size(), 1);
    // With a letter, the letter template previews again.
    w.main->OpenRefList(QStringLiteral("Select * From R_RefList where ItemID=?"), {4});
    w.env.ctx().CurrentItemID = 4;
    // Reopened on set 4, the same runner prints the letter template again, so the refusal leaves
    // nothing behind.
    QVERIFY2(runner.run(ReportRunner::Register::Letters, 10, ReportRunner::Mode::Preview, nullptr),
             qPrintable(w.env.script.lastText()));
    QCOMPARE(w.previews.size(), 2);
}

// A letter stored with its end before its start is refused once, by the letter, in words a clerk can act on;
// not once for every date the template prints.
void TestReportRun::reversedPeriodToldOnce() {
    World w;
    QVERIFY(w.env.ok());
    // 2011-12-05 comes before this letter's start of 2012-01-05.
    w.env.exec(QStringLiteral("UPDATE R_RefList SET DateEnd='2011-12-05' WHERE RefNumber='2012002'"));
    w.env.exec(QStringLiteral("INSERT INTO R_Report (ID, ReportName, ReportPath) VALUES (10, '单封', 'Report/letter.fr3')"));
    w.writeLetterTemplate(QStringLiteral("letter.fr3"),
                          QStringLiteral("有效期[{有效期}]天，自[{开具日期小写}]起至[{作废日期小写}]止，[{作废日期大写}]"));
    w.main->OpenRefList(QStringLiteral("Select * From R_RefList where ItemID=?"), {4});
    QVERIFY(w.main->RefListQuery().Query().locate(QStringLiteral("RefNumber"), QStringLiteral("2012002")));
    QVERIFY(!w.main->reportRunner().run(ReportRunner::Register::Letters, 10, ReportRunner::Mode::Preview, nullptr));
    QVERIFY(w.previews.isEmpty());
    QCOMPARE(w.env.script.shown.size(), 1);
    const QString told = w.env.script.lastText();
    QVERIFY2(told.contains(QStringLiteral("介绍信 2012002（二号工程）的作废日期（2011-12-05）早于开具日期（2012-01-05）")),
             qPrintable(told));
    // Told once, by the letter, although three macros would each refuse.
    QCOMPARE(told.count(QStringLiteral("早于")), 1);
    // The other letters of the set print as before.
    QVERIFY(w.main->RefListQuery().Query().locate(QStringLiteral("RefNumber"), QStringLiteral("2012001")));
    // Letter 2012001 runs from 2012-03-01 to 2012-12-31.
    QVERIFY(w.main->reportRunner().run(ReportRunner::Register::Letters, 10, ReportRunner::Mode::Preview, nullptr));
    // value(0) gives an empty list when no preview came, so a failure prints the texts instead of
    // indexing past the end.
    QVERIFY2(w.previews.value(0).join(QString()).contains(QStringLiteral("自2012年03月01日起至2012年12月31日止")),
             qPrintable(w.previews.value(0).join(QLatin1Char('|'))));
}

QTEST_MAIN(TestReportRun)
#include "tst_reportrun.moc"
