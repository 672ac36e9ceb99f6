// The template list (报表设计) and the add dialog: adding a blank template or one from a file, file names made
// from report names (unique, never outside Report), the register's next ID, renaming and deleting with the
// file kept in the backup folder.
#include "support/FindPart.h"
#include "support/TestEnv.h"

#include "reports/AddReport.h"
#include "reports/ReportDesign.h"
#include "reports/ReportRegister.h"
#include "reports/ReportDesignHost.h"
#include "reports/ReportMacros.h"
#include "db/RecordSet.h"
#include "reports/engine/Fr3Reader.h"
#include "reports/engine/ui/ReportPreviewWindow.h"
#include "reports/engine/ui/designer/ReportDesigner.h"
#include "ui/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

using reports::engine::Fr3Reader;
using reports::engine::ReportTemplate;
using reports::engine::TemplateNode;
using Reg = ReportRunner::Register;

namespace {

// Folder of the shipped templates in the source tree; tests read or copy from it and never write
// into it, so it stays the same between runs.
const QString Delivered = QStringLiteral(SOURCE_ROOT "/data/Report");

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// content instead of failing here.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates any missing parent folders first, and succeeds only if the file opens and every byte is
// written, so a short write counts as failure.
bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The delivered letter template in the program folder, where the seed's first row names it.
void deliverLetterTemplate(TestEnv& env) {
    // QFile::copy does not overwrite an existing file, so this is meant to run once per
    // environment, into a Report folder that starts without template files.
    QVERIFY(QFile::copy(Delivered + QStringLiteral("/介绍信.fr3"), env.folder() + QStringLiteral("/Report/介绍信.fr3")));
}

// Lists only plain files directly in Report, sorted by name, so files in subfolders such as
// Report/sub are not counted.
QStringList reportFiles(TestEnv& env) {
    return QDir(env.folder() + QStringLiteral("/Report")).entryList(QDir::Files, QDir::Name);
}

// Counts all rows of a register table; the expectations below rely on the seeded R_Report holding
// four rows and W_Report one.
qint64 rows(TestEnv& env, const QString& table) {
    return env.scalar(QStringLiteral("Select Count(*) From ") + table).toLongLong();
}

// The table name is joined into the SQL text while the ID is bound as a parameter.
QString pathOf(TestEnv& env, const QString& table, int id) {
    return env.scalar(QStringLiteral("Select ReportPath From ") + table + QStringLiteral(" Where ID=?"), {id}).toString();
}

// Runs act on the modal dialog of type T as soon as the command under test opens it.
template <class T> void onModal(const std::function<void(T*)>& act, bool* opened = nullptr) {
    // A zero-delay timer fires when the event loop next runs, which is inside the modal loop
    // started by the command under test, so the dialog is already up.
    QTimer::singleShot(0, [act, opened] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (opened)
            *opened = dialog != nullptr;
        // When a different modal widget is on top, it is closed so the command returns instead of
        // blocking the test; opened then stays false.
        if (dialog)
            act(dialog);
        else if (QWidget* other = QApplication::activeModalWidget())
            other->close();
    });
}

} // namespace

// Each private slot is a Qt Test function run in declaration order; one ending in _data supplies
// rows to the function of the same name, which then runs once per row, and each function builds
// its own TestEnv.
class TestReportDesign : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void listLooksRight_data();
    void listLooksRight();
    void nameRules_data();
    void nameRules();
    void blankTemplate();
    void nextIdIsLargestPlusOne_data();
    void nextIdIsLargestPlusOne();
    void fromFileOutsideIsCopied();
    void fromFileInsideIsRegisteredInPlace();
    void unreadableFileIsRefused();
    void inheritedTemplateIsCopiedWhole();
    void namesCollide_data();
    void namesCollide();
    void hostileNamesThroughTheDialog_data();
    void hostileNamesThroughTheDialog();
    void sameNameAsks_data();
    void sameNameAsks();
    void browseFillsPathAndName();
    void addThroughTheList();
    void renameChangesNameOnly();
    void renameRefusesBlank();
    void renameThroughTheMenu();
    void deleteMovesFileToBackup();
    void deleteAnsweredNoKeepsAll();
    void deleteKeepsSharedAndOutsideFiles_data();
    void deleteKeepsSharedAndOutsideFiles();
    void designOpensTheCurrentFile();
    void designOfMissingFileTells();
    void showReportsChanges();
    void designerFromTheList_data();
    void designerFromTheList();
    void hostOffersLettersAndMacros();
    void hostPreviewsUnsavedTemplate();
};

// Qt Test runs this after every test function; it closes any modal widget a failed check left open
// so the next function does not start inside it.
void TestReportDesign::cleanup() {
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

void TestReportDesign::listLooksRight_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("letters") << int(Reg::Letters) << QStringLiteral("此处可以设计、新增、修改、删除介绍信报表格式")
                             << QStringList{"介绍信", "介绍信登记表", "业务主办人统计表", "中标统计表"};
    QTest::newRow("attorney") << int(Reg::Attorney) << QStringLiteral("此处可以设计、新增、修改、删除委托书报表格式")
                              << QStringList{"法人委托书"};
}

// Checks titles, button captions, the single-column grid with its empty text, the rows in register
// order and the popup's four commands, skipping separators.
void TestReportDesign::listLooksRight() {
    QFETCH(int, reg);
    QFETCH(QString, heading);
    QFETCH(QStringList, names);
    TestEnv env;
    QVERIFY(env.ok());
    // Reg(reg) turns the int data column back into the register enum.
    TFrmReportDesign dialog(env.ctx(), Reg(reg));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("报表设计"));
    QCOMPARE(part<QLabel>(dialog, "LblHeader")->text(), heading);
    QCOMPARE(part<QPushButton>(dialog, "BtnDesign")->text(), QStringLiteral("设计"));
    QCOMPARE(part<QPushButton>(dialog, "BtnOK")->text(), QStringLiteral("确定"));
    QCOMPARE(part<QPushButton>(dialog, "BtnCancel")->text(), QStringLiteral("取消"));
    DataGrid* grid = dialog.grid();
    QCOMPARE(grid->emptyText(), QStringLiteral("<当前无报表>"));
    QCOMPARE(grid->columnCount(), 1);
    QCOMPARE(grid->columnCaption(0), QStringLiteral("报表名称"));
    QStringList shown;
    // Reads each row's display text from column 0 so the order can be compared with the expected
    // names.
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        shown << grid->model()->index(r, 0).data().toString();
    QCOMPARE(shown, names);
    QStringList menu;
    for (QAction* a : dialog.PopupMenu()->actions())
        if (!a->isSeparator())
            menu << a->text();
    QCOMPARE(menu, (QStringList{"新增报表(&A)", "设计报表(&E)", "删除报表(&D)", "重命名(&R)"}));
}

void TestReportDesign::nameRules_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal"); // a piece of the message; empty: accepted
    QTest::newRow("plain") << QStringLiteral("介绍信（新）") << QString();
    QTest::newRow("inner blanks and dots") << QStringLiteral("2011 版.正式") << QString();
    QTest::newRow("empty") << QString() << QStringLiteral("请输入报表名称");
    QTest::newRow("blanks") << QStringLiteral("   ") << QStringLiteral("请输入报表名称");
    QTest::newRow("up and out") << QStringLiteral("../x") << QStringLiteral("“/”或“\\”");
    QTest::newRow("folder") << QStringLiteral("a/b") << QStringLiteral("“/”或“\\”");
    QTest::newRow("windows folder") << QStringLiteral("a\\b") << QStringLiteral("“/”或“\\”");
    QTest::newRow("dots alone") << QStringLiteral("..") << QStringLiteral("“..”");
    QTest::newRow("dots inside") << QStringLiteral("x..y") << QStringLiteral("“..”");
    QTest::newRow("drive") << QStringLiteral("C:x") << QStringLiteral("不能含有以下字符");
    QTest::newRow("wildcard") << QStringLiteral("a*") << QStringLiteral("不能含有以下字符");
    QTest::newRow("quote") << QStringLiteral("a\"b") << QStringLiteral("不能含有以下字符");
    QTest::newRow("line break") << QStringLiteral("a\nb") << QStringLiteral("不能含有以下字符");
    QTest::newRow("trailing dot") << QStringLiteral("报表.") << QStringLiteral("结尾");
    // A name of 101 copies of one character must be refused as too long.
    QTest::newRow("too long") << QString(101, QChar(0x62A5)) << QStringLiteral("太长");
}

// Checks that checkName and add agree: for each row both accept, or add fails with exactly
// checkName's message and leaves the register and all folders untouched.
void TestReportDesign::nameRules() {
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    TestEnv env;
    QVERIFY(env.ok());
    const QString why = ReportRegister::checkName(name);
    ReportRegister reports(env.db(), env.folder(), Reg::Letters);
    ReportRegister::Added added;
    QString error;
    const bool ok = reports.add(name, QString(), &added, &error);
    if (refusal.isEmpty()) {
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY2(ok, qPrintable(error));
        // Accepted names are trimmed before becoming the file name; for example "2011 版.正式" gives
        // Report/2011 版.正式.fr3, so inner blanks and dots survive.
        QCOMPARE(added.reportPath, QStringLiteral("Report/") + name.trimmed() + QStringLiteral(".fr3"));
        QVERIFY(QFileInfo(env.folder() + QLatin1Char('/') + added.reportPath).isFile());
    } else {
        QVERIFY2(why.contains(refusal), qPrintable(why));
        QVERIFY(!ok);
        QCOMPARE(error, why);
        // Four is the seeded letter row count, so a refused add must insert no row.
        QCOMPARE(rows(env, QStringLiteral("R_Report")), 4);
        QVERIFY(reportFiles(env).isEmpty());
        // Nothing landed beside the Report folder or above the program folder either.
        QVERIFY(QDir(env.folder()).entryList(QDir::Files).filter(QStringLiteral(".fr3")).isEmpty());
        // This is where the "../x" row would land if the name escaped both the Report folder and
        // the program folder.
        QVERIFY(!QFileInfo::exists(env.folder() + QStringLiteral("/../x.fr3")));
    }
}

void TestReportDesign::blankTemplate() {
    TestEnv env;
    QVERIFY(env.ok());
    ReportRegister reports(env.db(), env.folder(), Reg::Letters);
    ReportRegister::Added added;
    QString error;
    // The blanks around the name are trimmed for both the stored name and the file name; ID 5
    // follows the four seeded rows.
    QVERIFY2(reports.add(QStringLiteral("  空白报表 "), QString(), &added, &error), qPrintable(error));
    QCOMPARE(added.id, 5);
    QCOMPARE(added.reportPath, QStringLiteral("Report/空白报表.fr3"));
    QCOMPARE(pathOf(env, QStringLiteral("R_Report"), 5), added.reportPath);
    QCOMPARE(env.scalar(QStringLiteral("Select ReportName From R_Report Where ID=5")).toString(), QStringLiteral("空白报表"));

    ReportTemplate t;
    Fr3Reader reader;
    QVERIFY2(reader.readFile(env.folder() + QStringLiteral("/Report/空白报表.fr3"), &t), qPrintable(reader.errorString()));
    // The blank template has one page with A4 size, 10 mm margins, a default font and two bands.
    QCOMPARE(t.pages().size(), 1);
    const TemplateNode& page = *t.pages().first();
    QCOMPARE(page.number(QStringLiteral("PaperWidth")), 210.0);
    QCOMPARE(page.number(QStringLiteral("PaperHeight")), 297.0);
    QCOMPARE(page.integer(QStringLiteral("PaperSize")), 9);
    for (const char* m : {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"})
        QCOMPARE(page.number(QLatin1String(m)), 10.0);
    QCOMPARE(page.value(QStringLiteral("Font.Name")), QStringLiteral("宋体"));
    QStringList bands;
    for (const TemplateNode& b : page.children())
        bands << b.className();
    // Band order matters: the page header comes before the master data band.
    QCOMPARE(bands, (QStringList{"TfrxPageHeader", "TfrxMasterData"}));
    const TemplateNode& data = page.children().at(1);
    QCOMPARE(data.value(QStringLiteral("DataSet")), QStringLiteral("frxDBDatasetRef"));
    QCOMPARE(data.value(QStringLiteral("DataSetName")), QStringLiteral("frxDBDatasetRef"));
    // Band width: A4 less two 10 mm margins, in 96-dpi pixels.
    QVERIFY(qAbs(data.number(QStringLiteral("Width")) - 718.1107) < 0.001);
    QCOMPARE(t.datasets().size(), 1);
    QCOMPARE(t.datasets().first().value(QStringLiteral("DataSetName")), QStringLiteral("frxDBDatasetRef"));
    // The report's own name is written into the template as ReportOptions.Name.
    QCOMPARE(t.root().value(QStringLiteral("ReportOptions.Name")), QStringLiteral("空白报表"));
}

void TestReportDesign::nextIdIsLargestPlusOne_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("expected");
    // Expected IDs are Max(ID) + 1: the seeded letters top out at 4, giving 5; an extra row 17
    // gives 18; deleting row 4 leaves 3, so 4 is reused; an emptied register starts at 1; the
    // single seeded attorney row gives 2.
    QTest::newRow("seeded letters") << QStringLiteral("R_Report") << QString() << 5;
    QTest::newRow("gap above") << QStringLiteral("R_Report")
                               << QStringLiteral("Insert Into R_Report (ID, ReportName, ReportPath) Values (17, 'x', 'Report/x.fr3')")
                               << 18;
    QTest::newRow("largest removed") << QStringLiteral("R_Report") << QStringLiteral("Delete From R_Report Where ID=4") << 4;
    QTest::newRow("empty register") << QStringLiteral("W_Report") << QStringLiteral("Delete From W_Report") << 1;
    QTest::newRow("attorney seeded") << QStringLiteral("W_Report") << QString() << 2;
}

void TestReportDesign::nextIdIsLargestPlusOne() {
    QFETCH(QString, table);
    QFETCH(QString, setup);
    QFETCH(int, expected);
    TestEnv env;
    QVERIFY(env.ok());
    if (!setup.isEmpty())
        QVERIFY(env.exec(setup));
    // Only R_Report maps to letters; any other table name here picks the attorney register.
    ReportRegister reports(env.db(), env.folder(), table == QLatin1String("R_Report") ? Reg::Letters : Reg::Attorney);
    ReportRegister::Added added;
    QString error;
    QVERIFY2(reports.add(QStringLiteral("新"), QString(), &added, &error), qPrintable(error));
    QCOMPARE(added.id, expected);
    // Max(ID) equal to the new ID confirms the row landed at the top and not in a gap.
    QCOMPARE(env.scalar(QStringLiteral("Select Max(ID) From ") + table).toInt(), expected);
    QCOMPARE(env.scalar(QStringLiteral("Select ReportName From ") + table + QStringLiteral(" Where ID=?"), {expected}).toString(),
             QStringLiteral("新"));
}

void TestReportDesign::fromFileOutsideIsCopied() {
    TestEnv env;
    QVERIFY(env.ok());
    QTemporaryDir elsewhere;
    // The upper-case extension and the different base name show that the new file is named from
    // the report name and not from the source.
    const QString source = elsewhere.filePath(QStringLiteral("客户的介绍信.FR3"));
    const QByteArray original = readAll(Delivered + QStringLiteral("/介绍信.fr3"));
    QVERIFY(writeFile(source, original));
    ReportRegister reports(env.db(), env.folder(), Reg::Letters);
    ReportRegister::Added added;
    QString error;
    QVERIFY2(reports.add(QStringLiteral("新介绍信"), source, &added, &error), qPrintable(error));
    // Named from the report, not from the file brought in, and byte for byte the same.
    QCOMPARE(added.reportPath, QStringLiteral("Report/新介绍信.fr3"));
    QCOMPARE(readAll(env.folder() + QStringLiteral("/Report/新介绍信.fr3")), original);
    // The source is left as it was: the add copies and does not move.
    QCOMPARE(readAll(source), original);
    QCOMPARE(reportFiles(env), QStringList{"新介绍信.fr3"});
}

void TestReportDesign::fromFileInsideIsRegisteredInPlace() {
    TestEnv env;
    QVERIFY(env.ok());
    // The file already lies under Report, in a subfolder.
    const QString inside = env.folder() + QStringLiteral("/Report/sub/已有.fr3");
    QVERIFY(writeFile(inside, readAll(Delivered + QStringLiteral("/法人委托书.fr3"))));
    ReportRegister reports(env.db(), env.folder(), Reg::Attorney);
    ReportRegister::Added added;
    QString error;
    // The path as a user might give it, with a detour through the folder above.
    QVERIFY2(reports.add(QStringLiteral("另一个名字"), env.folder() + QStringLiteral("/Report/../Report/sub/已有.fr3"), &added, &error),
             qPrintable(error));
    // The ".." detour is resolved and the path is stored relative to the program folder with
    // forward slashes; no copy is made, so the top of Report holds no files (the Files filter
    // ignores the sub folder).
    QCOMPARE(added.reportPath, QStringLiteral("Report/sub/已有.fr3"));
    QCOMPARE(QDir(env.folder() + QStringLiteral("/Report")).entryList(QDir::Files), QStringList());
    QCOMPARE(pathOf(env, QStringLiteral("W_Report"), added.id), QStringLiteral("Report/sub/已有.fr3"));
}

void TestReportDesign::unreadableFileIsRefused() {
    TestEnv env;
    QVERIFY(env.ok());
    QTemporaryDir elsewhere;
    const QString notATemplate = elsewhere.filePath(QStringLiteral("坏.fr3"));
    // These bytes are not a template, so the add must parse the source before registering it.
    QVERIFY(writeFile(notATemplate, QByteArray("\x01\x02 这不是报表")));
    ReportRegister reports(env.db(), env.folder(), Reg::Letters);
    ReportRegister::Added added;
    QString error;
    QVERIFY(!reports.add(QStringLiteral("坏"), notATemplate, &added, &error));
    QVERIFY2(error.startsWith(QStringLiteral("所选文件不是可以使用的报表文件。")), qPrintable(error));
    // The same error string is reused; a source path that does not exist gets its own message.
    QVERIFY(!reports.add(QStringLiteral("无"), elsewhere.filePath(QStringLiteral("没有.fr3")), &added, &error));
    QVERIFY2(error.contains(QStringLiteral("不存在")), qPrintable(error));
    // Neither refused add left a row or a file.
    QCOMPARE(rows(env, QStringLiteral("R_Report")), 4);
    QVERIFY(reportFiles(env).isEmpty());
}

void TestReportDesign::inheritedTemplateIsCopiedWhole() {
    TestEnv env;
    QVERIFY(env.ok());
    QTemporaryDir elsewhere;
    QVERIFY(writeFile(elsewhere.filePath(QStringLiteral("base.fr3")), readAll(Delivered + QStringLiteral("/介绍信.fr3"))));
    // The child holds nothing but a reference to base.fr3 by its relative name, so all of its
    // objects come from the parent.
    QVERIFY(writeFile(elsewhere.filePath(QStringLiteral("child.fr3")),
                      QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<inherited ParentReport=\"base.fr3\">\r\n</inherited>\r\n")));
    Fr3Reader reader;
    ReportTemplate direct;
    // Reading the child where its parent sits gives the reference page count.
    QVERIFY2(reader.readFile(elsewhere.filePath(QStringLiteral("child.fr3")), &direct), qPrintable(reader.errorString()));
    ReportRegister reports(env.db(), env.folder(), Reg::Letters);
    ReportRegister::Added added;
    QString error;
    // base.fr3 is not copied into Report, so the registered copy can only be read back whole if
    // the parent's content was merged into it.
    QVERIFY2(reports.add(QStringLiteral("继承"), elsewhere.filePath(QStringLiteral("child.fr3")), &added, &error), qPrintable(error));
    ReportTemplate copied;
    QVERIFY2(reader.readFile(env.folder() + QLatin1Char('/') + added.reportPath, &copied), qPrintable(reader.errorString()));
    QCOMPARE(copied.pages().size(), direct.pages().size());
    // Memo5 belongs to the delivered letter template, so it is reachable only through the parent.
    QVERIFY(copied.root().findByName(QStringLiteral("Memo5")));
}

void TestReportDesign::namesCollide_data() {
    QTest::addColumn<QStringList>("existing"); // files already in Report
    QTest::addColumn<QString>("registered");   // a register path whose file is missing
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("paths");
    // Collisions are numbered from (2) upward: two adds of 介绍信 over an existing file give (2) then
    // (3). A match that differs only in case, a path held by a register row under a backslash even
    // with no file present, and a taken (2) all count as taken.
    QTest::newRow("one file") << QStringList{"介绍信.fr3"} << QString() << QStringList{"介绍信", "介绍信"}
                              << QStringList{"Report/介绍信 (2).fr3", "Report/介绍信 (3).fr3"};
    QTest::newRow("other case") << QStringList{"abc.FR3"} << QString() << QStringList{"ABC"}
                                << QStringList{"Report/ABC (2).fr3"};
    QTest::newRow("row without file") << QStringList() << QStringLiteral("Report\\幽灵.fr3") << QStringList{"幽灵"}
                                      << QStringList{"Report/幽灵 (2).fr3"};
    QTest::newRow("numbered taken") << QStringList{"表.fr3", "表 (2).fr3"} << QString() << QStringList{"表"}
                                    << QStringList{"Report/表 (3).fr3"};
    // The con row is expected to be numbered even though no file or row holds that name.
    QTest::newRow("device name") << QStringList() << QString() << QStringList{"con"} << QStringList{"Report/con (2).fr3"};
    QTest::newRow("no collision") << QStringList{"介绍信.fr3"} << QString() << QStringList{"介绍信2"}
                                  << QStringList{"Report/介绍信2.fr3"};
}

// Adds each name in turn against the prepared files or rows, compares the paths it gets, and then
// checks that the files already there keep their bytes, so a colliding add never overwrites.
void TestReportDesign::namesCollide() {
    QFETCH(QStringList, existing);
    QFETCH(QString, registered);
    QFETCH(QStringList, names);
    QFETCH(QStringList, paths);
    TestEnv env;
    QVERIFY(env.ok());
    const QByteArray keep("<?xml version=\"1.0\"?><TfrxReport/>");
    for (const QString& f : existing)
        QVERIFY(writeFile(env.folder() + QStringLiteral("/Report/") + f, keep));
    if (!registered.isEmpty())
        QVERIFY(env.exec(QStringLiteral("Insert Into W_Report (ID, ReportName, ReportPath) Values (9, 'x', ?)"), {registered}));
    ReportRegister reports(env.db(), env.folder(), Reg::Letters);
    QStringList got;
    for (const QString& n : names) {
        ReportRegister::Added added;
        QString error;
        QVERIFY2(reports.add(n, QString(), &added, &error), qPrintable(error));
        got << added.reportPath;
    }
    QCOMPARE(got, paths);
    for (const QString& f : existing)
        QCOMPARE(readAll(env.folder() + QStringLiteral("/Report/") + f), keep);
}

void TestReportDesign::hostileNamesThroughTheDialog_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("up") << QStringLiteral("../x");
    QTest::newRow("folder") << QStringLiteral("a/b");
    QTest::newRow("absolute") << QStringLiteral("/tmp/x");
    QTest::newRow("blank") << QStringLiteral(" ");
}

// Clicking OK with a refused name shows one message equal to checkName's text, leaves the dialog
// unaccepted and writes nothing.
void TestReportDesign::hostileNamesThroughTheDialog() {
    QFETCH(QString, name);
    TestEnv env;
    QVERIFY(env.ok());
    TFrmAddReport add(env.ctx(), Reg::Letters);
    QCOMPARE(add.windowTitle(), QStringLiteral("添加报表"));
    part<QLineEdit>(add, "TxtName")->setText(name);
    QTest::mouseClick(part<QPushButton>(add, "BtnOK"), Qt::LeftButton);
    // env.script records each message the code under test shows, in place of a real message box.
    QCOMPARE(env.script.shown.size(), 1);
    QCOMPARE(env.script.shown.first().text, ReportRegister::checkName(name));
    QCOMPARE(add.result(), int(QDialog::Rejected));
    QCOMPARE(part<QLineEdit>(add, "TxtName")->text(), name); // what was typed stays for correcting
    QCOMPARE(rows(env, QStringLiteral("R_Report")), 4);
    QVERIFY(reportFiles(env).isEmpty());
    // Report/../x.fr3 resolves to x.fr3 in the program folder, which is where an escaping name
    // would have put its file.
    QVERIFY(!QFileInfo::exists(env.folder() + QStringLiteral("/x.fr3")));
}

void TestReportDesign::sameNameAsks_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("rowsAfter");
    // With Yes the duplicate name is added anyway, giving five rows; with No the four seeded rows
    // remain.
    QTest::newRow("yes") << int(Prompt::Yes) << 5;
    QTest::newRow("no") << int(Prompt::No) << 4;
}

void TestReportDesign::sameNameAsks() {
    QFETCH(int, answer);
    QFETCH(int, rowsAfter);
    TestEnv env;
    QVERIFY(env.ok());
    TFrmAddReport add(env.ctx(), Reg::Letters);
    part<QLineEdit>(add, "TxtName")->setText(QStringLiteral("介绍信"));
    // Queues the reply for the next question; BtnOKClick returns true only when the report was
    // added.
    env.script.answer(Prompt::Button(answer));
    QCOMPARE(add.BtnOKClick(), rowsAfter == 5);
    QCOMPARE(env.script.lastText(), QStringLiteral("已经有名为“介绍信”的报表，仍然添加吗？"));
    QCOMPARE(rows(env, QStringLiteral("R_Report")), rowsAfter);
    // One seeded row already has this name: 4 − 3 = 1 when refused, and 5 − 3 = 2 when added
    // anyway.
    QCOMPARE(env.scalar(QStringLiteral("Select Count(*) From R_Report Where ReportName='介绍信'")).toInt(), rowsAfter - 3);
}

void TestReportDesign::browseFillsPathAndName() {
    TestEnv env;
    QVERIFY(env.ok());
    QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath(QStringLiteral("登记表.FR3"));
    QVERIFY(writeFile(source, readAll(Delivered + QStringLiteral("/介绍信登记表.fr3"))));
    TFrmAddReport add(env.ctx(), Reg::Letters);
    // Typed without its extension in the file dialog.
    env.script.answerFile(elsewhere.filePath(QStringLiteral("登记表")));
    // The scripted answer has no extension, yet the path field shows the .FR3 file, so the browse
    // resolves it to the existing file.
    add.BtnBrowseClick();
    QCOMPARE(env.script.fileRequests.size(), 1);
    QCOMPARE(env.script.fileRequests.first().caption, QStringLiteral("选择报表文件"));
    // Each file request records the caption, the filter and the kind of dialog that was asked for.
    QCOMPARE(env.script.fileRequests.first().filter, QStringLiteral("栎川报表文件(*.FR3 *.fr3)"));
    QCOMPARE(env.script.fileRequests.first().kind, Prompt::FileRequest::Open);
    QCOMPARE(part<QLineEdit>(add, "TxtPath")->text(), QDir::toNativeSeparators(source));
    // An empty name field takes the file's base name without its extension.
    QCOMPARE(part<QLineEdit>(add, "TxtName")->text(), QStringLiteral("登记表"));
    // A name already typed is the user's and stays.
    part<QLineEdit>(add, "TxtName")->setText(QStringLiteral("我的"));
    env.script.answerFile(source);
    add.BtnBrowseClick();
    QCOMPARE(part<QLineEdit>(add, "TxtName")->text(), QStringLiteral("我的"));
    // Cancelling the file dialog keeps what was chosen.
    add.BtnBrowseClick();
    QCOMPARE(part<QLineEdit>(add, "TxtPath")->text(), QDir::toNativeSeparators(source));
    // OK copies the chosen outside file into Report under the typed name.
    QVERIFY(add.BtnOKClick());
    QCOMPARE(add.added().reportPath, QStringLiteral("Report/我的.fr3"));
    QCOMPARE(readAll(env.folder() + QStringLiteral("/Report/我的.fr3")), readAll(source));
}

void TestReportDesign::addThroughTheList() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmReportDesign dialog(env.ctx(), Reg::Attorney);
    bool opened = false;
    onModal<TFrmAddReport>(
        [](TFrmAddReport* add) {
            part<QLineEdit>(*add, "TxtName")->setText(QStringLiteral("委托书二"));
            QTest::mouseClick(part<QPushButton>(*add, "BtnOK"), Qt::LeftButton);
        },
        &opened);
    // The first popup action is the add command; it runs the add dialog modally, and the queued
    // onModal callback fills it in and confirms it.
    dialog.PopupMenu()->actions().first()->trigger();
    QVERIFY(opened);
    QVERIFY(dialog.changed());
    // The seeded attorney row plus the new one; the list's current record moves to the new row,
    // whose ID is 2.
    QCOMPARE(dialog.grid()->model()->rowCount(), 2);
    QCOMPARE(dialog.ReportQuery().Query().fieldByName(QStringLiteral("ReportName")).asString(), QStringLiteral("委托书二"));
    QCOMPARE(dialog.ReportQuery().Query().fieldByName(QStringLiteral("ID")).asInteger(), 2);
    QVERIFY(QFileInfo(env.folder() + QStringLiteral("/Report/委托书二.fr3")).isFile());

    // Cancelled: nothing written, nothing changed.
    TFrmReportDesign again(env.ctx(), Reg::Attorney);
    // Cancel leaves the add dialog rejected, so the list reports no change and W_Report keeps the
    // two rows from above.
    onModal<TFrmAddReport>([](TFrmAddReport* add) {
        part<QLineEdit>(*add, "TxtName")->setText(QStringLiteral("不要"));
        QTest::mouseClick(part<QPushButton>(*add, "BtnCancel"), Qt::LeftButton);
    });
    // N1Click runs the same add command directly, without the menu.
    again.N1Click();
    QVERIFY(!again.changed());
    QCOMPARE(rows(env, QStringLiteral("W_Report")), 2);
}

void TestReportDesign::renameChangesNameOnly() {
    TestEnv env;
    QVERIFY(env.ok());
    deliverLetterTemplate(env);
    const QByteArray before = readAll(env.folder() + QStringLiteral("/Report/介绍信.fr3"));
    TFrmReportDesign dialog(env.ctx(), Reg::Letters);
    // renameCurrent acts on the list's current record, so row ID 1 is made current first.
    QVERIFY(dialog.ReportQuery().Query().locate(QStringLiteral("ID"), 1));
    // The blanks are trimmed; only ReportName changes, while ReportPath and the file's bytes stay
    // the same.
    QVERIFY(dialog.renameCurrent(QStringLiteral(" 投标介绍信 ")));
    QVERIFY(dialog.changed());
    QCOMPARE(env.scalar(QStringLiteral("Select ReportName From R_Report Where ID=1")).toString(), QStringLiteral("投标介绍信"));
    QCOMPARE(pathOf(env, QStringLiteral("R_Report"), 1), QStringLiteral("Report/介绍信.fr3"));
    QCOMPARE(readAll(env.folder() + QStringLiteral("/Report/介绍信.fr3")), before);
    QCOMPARE(reportFiles(env), QStringList{"介绍信.fr3"});
    // The list shows the new name on the same row, and it stays current.
    QCOMPARE(dialog.ReportQuery().Query().fieldByName(QStringLiteral("ID")).asInteger(), 1);
    QCOMPARE(dialog.grid()->model()->index(0, 0).data().toString(), QStringLiteral("投标介绍信"));
    // A rename may use characters no file name could: the file keeps its own name.
    QVERIFY(dialog.renameCurrent(QStringLiteral("a/b:c")));
    QCOMPARE(env.scalar(QStringLiteral("Select ReportName From R_Report Where ID=1")).toString(), QStringLiteral("a/b:c"));
}

void TestReportDesign::renameRefusesBlank() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmReportDesign dialog(env.ctx(), Reg::Letters);
    // Nothing is located, so the first row is current; a blank name is refused with a message and
    // the stored name is kept.
    QVERIFY(!dialog.renameCurrent(QStringLiteral("  ")));
    QCOMPARE(env.script.lastText(), QStringLiteral("请输入报表名称。"));
    QVERIFY(!dialog.changed());
    QCOMPARE(env.scalar(QStringLiteral("Select ReportName From R_Report Where ID=1")).toString(), QStringLiteral("介绍信"));
}

void TestReportDesign::renameThroughTheMenu() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmReportDesign dialog(env.ctx(), Reg::Letters);
    // The rename command acts on the current record, here ID 3.
    QVERIFY(dialog.ReportQuery().Query().locate(QStringLiteral("ID"), 3));
    bool opened = false;
    onModal<QInputDialog>(
        [](QInputDialog* ask) {
            // The input dialog starts from the current name.
            QCOMPARE(ask->textValue(), QStringLiteral("业务主办人统计表"));
            ask->setTextValue(QStringLiteral("主办人统计"));
            ask->accept();
        },
        &opened);
    dialog.N4Click();
    QVERIFY(opened);
    QCOMPARE(env.scalar(QStringLiteral("Select ReportName From R_Report Where ID=3")).toString(), QStringLiteral("主办人统计"));
    QVERIFY(dialog.changed());
}

void TestReportDesign::deleteMovesFileToBackup() {
    TestEnv env;
    QVERIFY(env.ok());
    deliverLetterTemplate(env);
    const QByteArray content = readAll(env.folder() + QStringLiteral("/Report/介绍信.fr3"));
    // A file of that name was deleted before: the new one must not replace it.
    QVERIFY(writeFile(env.folder() + QStringLiteral("/Backup/Report-deleted/介绍信.fr3"), "older"));
    TFrmReportDesign dialog(env.ctx(), Reg::Letters);
    // Deletion acts on the current record, so ID 1 is made current first.
    QVERIFY(dialog.ReportQuery().Query().locate(QStringLiteral("ID"), 1));
    // The answer to the delete question is queued before the command asks it.
    env.script.answer(Prompt::Yes);
    dialog.N3Click();
    QCOMPARE(env.script.shown.size(), 1);
    QVERIFY(env.script.shown.first().text.startsWith(QStringLiteral("你真的要删除报表“介绍信”吗？")));
    QVERIFY(env.script.shown.first().buttons & Prompt::Yes);
    QVERIFY(dialog.changed());
    QCOMPARE(env.scalar(QStringLiteral("Select Count(*) From R_Report Where ID=1")).toInt(), 0);
    QCOMPARE(rows(env, QStringLiteral("R_Report")), 3);
    QVERIFY(!QFileInfo::exists(env.folder() + QStringLiteral("/Report/介绍信.fr3")));
    // Backup names are numbered like new reports: because 介绍信.fr3 is taken, the moved file becomes
    // 介绍信 (2).fr3 with its bytes unchanged, and the older backup is left alone.
    QCOMPARE(readAll(env.folder() + QStringLiteral("/Backup/Report-deleted/介绍信 (2).fr3")), content);
    QCOMPARE(readAll(env.folder() + QStringLiteral("/Backup/Report-deleted/介绍信.fr3")), QByteArray("older"));
    QCOMPARE(dialog.grid()->model()->rowCount(), 3);
    // After the delete the list reloads with three rows and the first row current.
    QCOMPARE(dialog.ReportQuery().Query().currentRow(), 0);
}

void TestReportDesign::deleteAnsweredNoKeepsAll() {
    TestEnv env;
    QVERIFY(env.ok());
    deliverLetterTemplate(env);
    TFrmReportDesign dialog(env.ctx(), Reg::Letters);
    env.script.answer(Prompt::No);
    // With nothing located, the first row is the one asked about; declining changes neither the
    // register nor the files.
    dialog.N3Click();
    QVERIFY(!dialog.changed());
    QCOMPARE(rows(env, QStringLiteral("R_Report")), 4);
    QVERIFY(QFileInfo::exists(env.folder() + QStringLiteral("/Report/介绍信.fr3")));
    // The backup folder is created only when a file is actually moved.
    QVERIFY(!QFileInfo::exists(env.folder() + QStringLiteral("/Backup/Report-deleted")));
}

void TestReportDesign::deleteKeepsSharedAndOutsideFiles_data() {
    QTest::addColumn<QString>("otherRow"); // a second row naming the same file, in W_Report
    QTest::addColumn<QString>("reportPath");
    QTest::addColumn<bool>("moved");
    // A file is moved only when its path, with either separator, names a file inside Report that
    // no other row names. A W_Report row naming it with different case and a backslash counts as
    // sharing it, and paths outside Report, including one climbing out with "..", are kept.
    QTest::newRow("own file") << QString() << QStringLiteral("Report/x.fr3") << true;
    QTest::newRow("windows path") << QString() << QStringLiteral("Report\\x.fr3") << true;
    QTest::newRow("shared") << QStringLiteral("report\\X.fr3") << QStringLiteral("Report/x.fr3") << false;
    QTest::newRow("outside Report") << QString() << QStringLiteral("Data/x.fr3") << false;
    QTest::newRow("up and out") << QString() << QStringLiteral("../x.fr3") << false;
}

void TestReportDesign::deleteKeepsSharedAndOutsideFiles() {
    QFETCH(QString, otherRow);
    QFETCH(QString, reportPath);
    QFETCH(bool, moved);
    TestEnv env;
    QVERIFY(env.ok());
    // templatePath turns the stored relative path into a file path, so each row's file is written
    // where the row points.
    const QString file = ReportRunner::templatePath(env.folder(), reportPath);
    QVERIFY(writeFile(file, "content"));
    QVERIFY(env.exec(QStringLiteral("Insert Into R_Report (ID, ReportName, ReportPath) Values (8, 'x', ?)"), {reportPath}));
    if (!otherRow.isEmpty())
        QVERIFY(env.exec(QStringLiteral("Insert Into W_Report (ID, ReportName, ReportPath) Values (8, 'x', ?)"), {otherRow}));
    ReportRegister reports(env.db(), env.folder(), Reg::Letters);
    QString movedTo, error;
    // remove is expected to succeed in each row; movedTo is set only when the file went to the
    // backup folder.
    QVERIFY2(reports.remove(8, &movedTo, &error), qPrintable(error));
    QCOMPARE(env.scalar(QStringLiteral("Select Count(*) From R_Report Where ID=8")).toInt(), 0);
    QCOMPARE(QFileInfo::exists(file), !moved);
    QCOMPARE(movedTo.isEmpty(), !moved);
    if (moved)
        QCOMPARE(readAll(env.folder() + QStringLiteral("/Backup/Report-deleted/x.fr3")), QByteArray("content"));
    // Deletes the written file wherever it was kept, including the row that put it above the
    // program folder.
    QFile::remove(file);
}

void TestReportDesign::designOpensTheCurrentFile() {
    TestEnv env;
    QVERIFY(env.ok());
    deliverLetterTemplate(env);
    TFrmReportDesign dialog(env.ctx(), Reg::Letters);
    QStringList opened;
    bool saves = false;
    // The hook stands in for the designer: it receives the template path, the report name and a
    // parent widget, and its return value says whether the template was saved.
    dialog.setDesignHook([&](const QString& path, const QString& name, QWidget*) {
        opened << QFileInfo(path).canonicalFilePath() << name;
        // It first returns false, and a design that saves nothing must not mark the list changed.
        return saves;
    });
    dialog.grid()->setFocus();
    QTest::mouseClick(part<QPushButton>(dialog, "BtnDesign"), Qt::LeftButton);
    // Canonical paths are compared, so separators or relative parts in the path handed over do not
    // matter.
    QCOMPARE(opened, (QStringList{QFileInfo(env.folder() + QStringLiteral("/Report/介绍信.fr3")).canonicalFilePath(), "介绍信"}));
    QVERIFY(!dialog.changed());
    saves = true;
    // Action 1 of the popup is the design command; the hook now reports a save, so the list counts
    // as changed.
    dialog.PopupMenu()->actions().at(1)->trigger();
    QVERIFY(dialog.changed());
}

void TestReportDesign::designOfMissingFileTells() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmReportDesign dialog(env.ctx(), Reg::Letters);
    int calls = 0;
    // The hook only counts calls, and any call would return true.
    dialog.setDesignHook([&](const QString&, const QString&, QWidget*) { return ++calls > 0; });
    // This test does not deliver the seeded row's file, so the design command reports the missing
    // file and never calls the hook.
    dialog.N2Click();
    QCOMPARE(calls, 0);
    QVERIFY(env.script.lastText().startsWith(QStringLiteral("报表“介绍信”的文件")));
    QVERIFY(env.script.lastText().contains(QStringLiteral("不存在")));
    // An empty register says so instead of designing nothing.
    QVERIFY(env.exec(QStringLiteral("Delete From R_Report")));
    TFrmReportDesign empty(env.ctx(), Reg::Letters);
    empty.N2Click();
    QCOMPARE(env.script.lastText(), QStringLiteral("当前没有报表，请先新增报表。"));
    QCOMPARE(calls, 0);
}

void TestReportDesign::showReportsChanges() {
    TestEnv env;
    QVERIFY(env.ok());
    // Closed at once: nothing changed.
    QTimer::singleShot(0, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            QTest::mouseClick(part<QPushButton>(*w, "BtnCancel"), Qt::LeftButton);
    });
    // ShowReportDesign returns whether the list changed anything; the queued timer acts inside its
    // modal run.
    QVERIFY(!ShowReportDesign(env.ctx(), Reg::Letters, nullptr));
    // A rename, then 确定: the menus must be built again.
    QTimer::singleShot(0, [] {
        auto* list = qobject_cast<TFrmReportDesign*>(QApplication::activeModalWidget());
        if (!list)
            return;
        list->renameCurrent(QStringLiteral("改过的"));
        QTest::mouseClick(part<QPushButton>(*list, "BtnOK"), Qt::LeftButton);
    });
    // The rename counts as a change, so true is expected even though nothing else was done.
    QVERIFY(ShowReportDesign(env.ctx(), Reg::Letters, nullptr));
    QCOMPARE(env.scalar(QStringLiteral("Select ReportName From R_Report Where ID=1")).toString(), QStringLiteral("改过的"));
}

void TestReportDesign::designerFromTheList_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saved");
    QTest::newRow("save on closing") << int(Prompt::Yes) << true;
    QTest::newRow("discard on closing") << int(Prompt::No) << false;
}

// Runs the real designer from the list, makes an edit, then gives the closing save question the
// row's answer.
void TestReportDesign::designerFromTheList() {
    QFETCH(int, answer);
    QFETCH(bool, saved);
    TestEnv env;
    QVERIFY(env.ok());
    deliverLetterTemplate(env);
    const QString file = env.folder() + QStringLiteral("/Report/介绍信.fr3");
    const QByteArray before = readAll(file);
    bool designerSeen = false;
    QString title;
    // The outer timer fires inside the list's modal loop and queues the inner one before clicking
    // BtnDesign, so the inner timer fires once the designer's own modal loop is running.
    QTimer::singleShot(0, [&] {
        auto* list = qobject_cast<TFrmReportDesign*>(QApplication::activeModalWidget());
        if (!list)
            return;
        QTimer::singleShot(0, [&] {
            auto* designer = qobject_cast<reports::engine::ReportDesigner*>(QApplication::activeModalWidget());
            if (!designer)
                return;
            designerSeen = true;
            // Selecting all and moving the selection by 3 on the y axis is an edit, so the title
            // gains " *" and closing asks whether to save.
            designer->selectAll();
            designer->view()->moveSelection(QPointF(0, 3));
            title = designer->windowTitle();
            // This scripted answer goes to the save question asked while the designer closes.
            env.script.answer(Prompt::Button(answer));
            designer->close();
        });
        QTest::mouseClick(part<QPushButton>(*list, "BtnDesign"), Qt::LeftButton);
        // This runs after the designer has closed and closes the list with OK.
        QTest::mouseClick(part<QPushButton>(*list, "BtnOK"), Qt::LeftButton);
    });
    // ShowReportDesign reports a change only when the designer saved.
    QCOMPARE(ShowReportDesign(env.ctx(), Reg::Letters, nullptr), saved);
    QVERIFY(designerSeen);
    QCOMPARE(title, QStringLiteral("报表设计 - 介绍信 *"));
    QCOMPARE(env.script.shown.size(), 1);
    QCOMPARE(env.script.shown.first().text, QStringLiteral("报表“介绍信”已经修改，要保存吗？"));
    // The save question also offers Cancel as well as Yes and No.
    QVERIFY(env.script.shown.first().buttons & Prompt::Cancel);
    // The file's bytes differ from before exactly when the template was saved.
    QCOMPARE(readAll(file) != before, saved);
    // Saved or not, the file is a whole template.
    ReportTemplate t;
    Fr3Reader reader;
    QVERIFY2(reader.readFile(file, &t), qPrintable(reader.errorString()));
    QVERIFY(t.root().findByName(QStringLiteral("Memo5")));
}

void TestReportDesign::hostOffersLettersAndMacros() {
    TestEnv env;
    QVERIFY(env.ok());
    // The catalog holds the datasets and variable categories the designer offers.
    const reports::engine::DesignCatalog c = ReportDesignHost::catalog(env.ctx());
    QStringList datasets;
    for (const auto& d : c.datasets) {
        datasets << d.name;
        // Every offered dataset must carry these letter fields.
        QVERIFY(d.fields.contains(QStringLiteral("ProjectName")));
        QVERIFY(d.fields.contains(QStringLiteral("A_CardCode")));
    }
    QCOMPARE(datasets, (QStringList{"frxDBDatasetRef", "frxDBDatasetGroup", "frxDBDatasetZB"}));
    QCOMPARE(c.categories.size(), 4);
    QCOMPARE(c.categories.at(0).title, QStringLiteral("公司信息变量"));
    QCOMPARE(c.categories.at(1).title, QStringLiteral("介绍信报表变量"));
    QCOMPARE(c.categories.at(2).title, QStringLiteral("委托书报表变量"));
    QCOMPARE(c.categories.at(3).title, QStringLiteral("程序变量"));
    // The registered letter macros first, in their order, then those answered but not registered.
    QCOMPARE(c.categories.at(1).variables.mid(0, 26), ReportMacros::letterMacros());
    QCOMPARE(c.categories.at(1).variables.mid(26),
             (QStringList{"{技术负责人}", "{施工员}", "{质检员}", "{安全员}", "{是否中标}", "{中标造价}"}));
    QCOMPARE(c.categories.at(2).variables, ReportMacros::attorneyMacros());

    // Every macro the letters print is offered once, and everything offered prints: each name is asked of
    // the macro handler itself over a letter row.
    env.exec(QStringLiteral("INSERT INTO R_Corp (CorpName) VALUES ('甲公司')"));
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (1, 2026, '2026年', '甲')"));
    QVERIFY(env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, DateStart, DateEnd, CountCost) "
                                    "VALUES (1, '001', '2026-01-01', '2026-01-31', 100)")));
    RecordSet company(env.db()), letter(env.db());
    QVERIFY(company.open(QStringLiteral("SELECT * FROM R_Corp"), {}, nullptr));
    QVERIFY(letter.open(QStringLiteral("SELECT * FROM R_RefList"), {}, nullptr));
    QStringList offered;
    for (const auto& cat : c.categories)
        offered += cat.variables;
    // A set as large as the list shows that no name is offered twice.
    QCOMPARE(QSet<QString>(offered.begin(), offered.end()).size(), offered.size());
    for (const QString& name : offered) {
        QString error;
        // Each offered name must yield a valid value for year 2026 over the company and letter
        // record sets; a failure prints the name.
        QVERIFY2(ReportMacros::frxReportRefGetValue(name, &company, &letter, 2026, &error).isValid(), qPrintable(name));
    }
    const QStringList all = ReportMacros::allMacros();
    // The offered names and allMacros must match as sets, so nothing known is left out and nothing
    // unknown is offered.
    QCOMPARE(QSet<QString>(offered.begin(), offered.end()), QSet<QString>(all.begin(), all.end()));
    // An unknown macro gives an invalid value; here no error pointer is passed.
    QVERIFY(!ReportMacros::frxReportRefGetValue(QStringLiteral("{没有的宏}"), &company, &letter, 2026, nullptr).isValid());
}

void TestReportDesign::hostPreviewsUnsavedTemplate() {
    TestEnv env;
    QVERIFY(env.ok());
    ReportDesignHost host(env.ctx(), nullptr);
    ReportTemplate t;
    Fr3Reader reader;
    QVERIFY(reader.readFile(Delivered + QStringLiteral("/介绍信.fr3"), &t));
    // An edit not yet saved shows in the preview.
    t.root().findByName(QStringLiteral("Memo1"))->setValue(QStringLiteral("Text"), QStringLiteral("未保存的标题"));
    // pages stays −1 unless the preview window actually opened.
    int pages = -1;
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<reports::engine::ReportPreviewWindow*>(QApplication::activeModalWidget());
        if (!preview)
            return;
        pages = 1;
        // texts gains "found" only when the preview finds the edited text, which shows that the
        // template in memory, not the file, was rendered.
        preview->findNext(QStringLiteral("未保存的标题")) ? texts << QStringLiteral("found") : texts;
        preview->close();
    });
    // preview shows its window modally; the queued timer inspects that window and closes it.
    host.preview(t, nullptr);
    QCOMPARE(pages, 1);
    QCOMPARE(texts, QStringList{"found"});
    // The preview showed no message along the way.
    QCOMPARE(env.script.shown.size(), 0);
}

// QTEST_MAIN builds the application and runs the test class; the moc include supplies the Q_OBJECT
// code for a class declared in this .cpp.
QTEST_MAIN(TestReportDesign)
#include "tst_reportdesign.moc"
