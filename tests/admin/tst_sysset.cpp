// The settings dialog: the automatic-backup switch in RAZConfig.ini and in this run, the column grid that
// stores a row when the focus leaves it (and the focused row's edit on 确定), and the main window asked to
// apply the layout only after everything is stored.
#include "support/FakeMainHost.h"
#include "support/TestEnv.h"

#include "admin/AutoBackup.h"
#include "admin/ColConfigGrid.h"
#include "admin/ColConfigModel.h"
#include "admin/SysSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

namespace {

// Records what the table and the switch held at the moment the layout was applied.
class RecordingHost : public FakeMainHost {
public:
    // Keeps a reference to env, so each host must be destroyed before its TestEnv. Every test
    // declares it after env for this reason.
    RecordingHost(TestEnv& env) : FakeMainHost(env.ctx()), m_env(env) {}
    // The base call comes first, then the table and the switch are read at the moment the dialog
    // asks for the layout. The tests use this to prove the values were stored before that call,
    // not after it.
    void LoadColumnLayout() override {
        FakeMainHost::LoadColumnLayout();
        widthSeen = m_env.scalar(QStringLiteral("Select ColWidth From S_ColConfig Where \"Index\"=0")).toInt();
        shownSeen = m_env.scalar(QStringLiteral("Select IsShow From S_ColConfig Where \"Index\"=2")).toInt();
        switchSeen = m_env.ctx().AutoBackupOnExit;
    }
    // A value of -1 means LoadColumnLayout was never called.
    int widthSeen = -1;
    int shownSeen = -1;
    int switchSeen = -1;

private:
    TestEnv& m_env;
};

QString iniPath(TestEnv& env) { return env.folder() + QStringLiteral("/RAZConfig.ini"); }

// Replaces the whole file with a single [System] section. The value goes through toLatin1, so only
// Latin-1 text is written as typed. A failing QVERIFY here returns from this helper only.
void writeBakData(TestEnv& env, const QString& value) {
    QFile f(iniPath(env));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[System]\nBakData=" + value.toLatin1() + "\n");
}

// The field name is pasted into the statement and the index is bound. Callers pass only fixed
// column names.
int column(TestEnv& env, const char* field, int index) {
    return env.scalar(QStringLiteral("Select %1 From S_ColConfig Where \"Index\"=?").arg(QLatin1String(field)), {index})
        .toInt();
}

// Clicks the button by its object name, the same way the operator would.
void press(QDialog& dialog, const char* button) {
    QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
}

} // namespace

class TestSysSet : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void switchStored_data();
    void switchStored();
    void closeWritesNothing();
    void rowStoredWhenLeft();
    void focusedEditStoredByOk();
    void keyboardEditsWidth();
    void startupSwitch_data();
    void startupSwitch();
};

// Closes any dialog a failed test left modal, so the next test does not block on it.
void TestSysSet::cleanup() {
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

// Only a stored "1" shows the box ticked. A missing file, "2" and any text all read as clear.
void TestSysSet::switchStored_data() {
    QTest::addColumn<QString>("stored"); // null: no settings file
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("tick");
    QTest::newRow("no file, tick") << QString() << false << true;
    QTest::newRow("no file, leave clear") << QString() << false << false;
    QTest::newRow("1, clear it") << QStringLiteral("1") << true << false;
    QTest::newRow("2 reads clear, tick") << QStringLiteral("2") << false << true;
    QTest::newRow("text reads clear") << QStringLiteral("yes") << false << false;
}

void TestSysSet::switchStored() {
    QFETCH(QString, stored);
    QFETCH(bool, shown);
    QFETCH(bool, tick);
    TestEnv env;
    QVERIFY(env.ok());
    QFile::remove(iniPath(env));
    if (!stored.isNull())
        writeBakData(env, stored);
    // The run's switch starts opposite to what will be ticked, so the check after 确定 proves the
    // dialog wrote it.
    env.ctx().AutoBackupOnExit = tick ? 0 : 1;
    RecordingHost host(env);
    TFrmSysSet dialog(env.ctx(), host);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("系统设置"));
    auto* tabs = dialog.findChild<QTabWidget*>();
    QCOMPARE(tabs->tabText(0), QStringLiteral(" 选项 "));
    QCOMPARE(tabs->tabText(1), QStringLiteral(" 列配置 "));
    QCOMPARE(dialog.CheckBoxBakData()->text(), QStringLiteral("系统自动备份程序数据库"));
    // The box follows the file, not the run's current switch.
    QCOMPARE(dialog.CheckBoxBakData()->isChecked(), shown);
    // Which database this seat works on, by engine (this test runs on both).
    const QString engine = dialog.findChild<QLabel*>(QStringLiteral("LblEngine"))->text();
    // The label shows the server name for a server database and the native path of the file
    // otherwise.
    if (env.db().isServer())
        QCOMPARE(engine, QStringLiteral("数据库：PostgreSQL 数据库服务器\n服务器：") + env.db().serverName());
    else
        QCOMPARE(engine, QStringLiteral("数据库：加密数据库文件\n文件：") + QDir::toNativeSeparators(env.databasePath()));

    dialog.CheckBoxBakData()->setChecked(tick);
    press(dialog, "BtnOK");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // 确定 creates the file if it was missing and writes "1" or "0". A value such as "2" or "yes" is
    // replaced.
    QVERIFY(QFile::exists(iniPath(env)));
    QSettings ini(iniPath(env), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("System/BakData")).toString(), tick ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(env.ctx().AutoBackupOnExit, tick ? 1 : 0);
    // The layout is asked for exactly once, and by then the host already sees the new switch.
    QCOMPARE(host.calls, QStringList{QStringLiteral("LoadColumnLayout")});
    QCOMPARE(host.switchSeen, tick ? 1 : 0);
    // No message box is shown on this path.
    QVERIFY(env.script.shown.isEmpty());
}

// Escape rejects the dialog. No file is created, the run's switch stays 0, and the width typed
// into the model is dropped.
void TestSysSet::closeWritesNothing() {
    TestEnv env;
    QVERIFY(env.ok());
    QFile::remove(iniPath(env));
    env.ctx().AutoBackupOnExit = 0;
    RecordingHost host(env);
    TFrmSysSet dialog(env.ctx(), host);
    dialog.show();
    dialog.CheckBoxBakData()->setChecked(true);
    ColConfigModel* model = dialog.model();
    QVERIFY(model->setData(model->index(0, ColConfigModel::WidthColumn), 333));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!QFile::exists(iniPath(env)));
    QCOMPARE(env.ctx().AutoBackupOnExit, 0);
    // 70 is the width row 0 holds in the fresh table, so the edit of 333 was never stored.
    QCOMPARE(column(env, "ColWidth", 0), 70);
    QVERIFY(host.calls.isEmpty());
}

// Leaving a row stores it at once; 关闭 afterwards keeps it, and only 确定 asks for the layout.
void TestSysSet::rowStoredWhenLeft() {
    TestEnv env;
    QVERIFY(env.ok());
    RecordingHost host(env);
    TFrmSysSet dialog(env.ctx(), host);
    dialog.show();
    ColConfigGrid* grid = dialog.grid();
    QCOMPARE(grid->objectName(), QStringLiteral("cxGridTableCol"));
    // The grid shows 29 column rows. The second column is the caption, which cannot be edited, and
    // row 28 starts hidden.
    QCOMPARE(grid->model()->rowCount(), 29);
    QStringList headers;
    for (int c = 0; c < 3; ++c)
        headers << grid->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{QStringLiteral("显示"), QStringLiteral("列名称"), QStringLiteral("宽度")}));
    QCOMPARE(grid->model()->index(2, 1).data().toString(), QStringLiteral("建设单位"));
    QVERIFY(!(grid->model()->flags(grid->model()->index(2, 1)) & Qt::ItemIsEditable));
    QCOMPARE(grid->model()->index(28, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // Row 2 takes the focus first, so its edits wait for the focus to move away.
    grid->setCurrentIndex(grid->model()->index(2, 0));
    QVERIFY(grid->model()->setData(grid->model()->index(2, 0), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(grid->model()->setData(grid->model()->index(2, 2), 99));
    QCOMPARE(column(env, "IsShow", 2), 1); // not yet: the row still has the focus
    // Moving to another row stores both of row 2's edits together, the show flag and the width of
    // 99.
    grid->setCurrentIndex(grid->model()->index(5, 1));
    QCOMPARE(column(env, "IsShow", 2), 0);
    QCOMPARE(column(env, "ColWidth", 2), 99);
    // Closing afterwards keeps what was already stored and does not ask the main window for the
    // layout.
    dialog.reject();
    QCOMPARE(column(env, "IsShow", 2), 0);
    QVERIFY(host.calls.isEmpty());
}

// The edited row never loses the focus. Only 确定 stores it, and it does so before LoadColumnLayout,
// as widthSeen shows.
void TestSysSet::focusedEditStoredByOk() {
    TestEnv env;
    QVERIFY(env.ok());
    RecordingHost host(env);
    TFrmSysSet dialog(env.ctx(), host);
    dialog.show();
    ColConfigGrid* grid = dialog.grid();
    grid->setCurrentIndex(grid->model()->index(0, 2));
    QVERIFY(grid->model()->setData(grid->model()->index(0, 2), 150));
    QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("150"));
    press(dialog, "BtnOK");
    QCOMPARE(column(env, "ColWidth", 0), 150);
    QCOMPARE(host.widthSeen, 150); // stored before the main window read the table
    QCOMPARE(host.calls, QStringList{QStringLiteral("LoadColumnLayout")});
}

// The operator's way: the arrow keys to the cell, digits typed, Enter, and the next row.
void TestSysSet::keyboardEditsWidth() {
    TestEnv env;
    QVERIFY(env.ok());
    RecordingHost host(env);
    TFrmSysSet dialog(env.ctx(), host);
    dialog.show();
    // Key events only reach the grid once the window is shown.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The grid sits on the second tab, which must be current for it to take the focus.
    dialog.findChild<QTabWidget*>()->setCurrentIndex(1);
    ColConfigGrid* grid = dialog.grid();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(3, 2));
    // F2 opens an editor in the cell, which then holds the focus instead of the grid.
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(editor && editor != grid);
    // Ctrl+A selects the old width, so the typed digits replace it instead of being added to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("123"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor hands its value over once the key has been handled
    QCOMPARE(grid->model()->index(3, 2).data().toString(), QStringLiteral("123"));
    // Row 3 still has the focus, so the table keeps its old width of 60 until the row is left.
    QCOMPARE(column(env, "ColWidth", 3), 60);
    // Down moves to row 4, which stores row 3's new width.
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(column(env, "ColWidth", 3), 123);
    // A tick by the space bar is stored by 确定 while its row still has the focus.
    grid->setCurrentIndex(grid->model()->index(2, 0));
    // Row 2 starts shown, so the space bar clears it. shownSeen then proves 确定 stored the change
    // before the layout was read.
    QTest::keyClick(grid, Qt::Key_Space);
    QCOMPARE(grid->model()->index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    press(dialog, "BtnOK");
    QCOMPARE(column(env, "IsShow", 2), 0);
    QCOMPARE(host.shownSeen, 0);
}

// At startup only a stored "1" turns the switch on. A missing file, "0" and "2" all leave it off.
void TestSysSet::startupSwitch_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("no file") << QString() << 0;
    QTest::newRow("1") << QStringLiteral("1") << 1;
    QTest::newRow("0") << QStringLiteral("0") << 0;
    QTest::newRow("2") << QStringLiteral("2") << 0;
}

void TestSysSet::startupSwitch() {
    QFETCH(QString, stored);
    QFETCH(int, expected);
    TestEnv env;
    QVERIFY(env.ok());
    QFile::remove(iniPath(env));
    if (!stored.isNull())
        writeBakData(env, stored);
    // The switch starts opposite to the expected value, so the load must overwrite it in every
    // row.
    env.ctx().AutoBackupOnExit = 1 - expected;
    LoadAutoBackupSwitch(env.ctx());
    QCOMPARE(env.ctx().AutoBackupOnExit, expected);
}

QTEST_MAIN(TestSysSet)
#include "tst_sysset.moc"
