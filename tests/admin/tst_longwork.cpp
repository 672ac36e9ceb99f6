// The office's long commands run their work off the window's thread: while a backup, a restore, a compaction,
// the automatic backup at exit or an export to Excel runs, the window's own timers go on firing, and each
// command still ends as it did (the same messages, the same files).
#include "support/FakeMainHost.h"
#include "support/TestEnv.h"

#include "admin/AutoBackup.h"
#include "admin/BakData.h"
#include "admin/CompactCommand.h"
#include "admin/DatabaseBackup.h"
#include "core/GridExport.h"
#include "ui/DataGrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

// Counts the window's timer ticks while a command runs; with the work on the window's thread there are none.
class TickCounter {
public:
    // The precise timer with a 1 ms interval only fires when this thread's event loop handles
    // events, so the tick count is a direct measure of whether the command let the window's loop
    // run while it worked.
    TickCounter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++ticks; });
        m_timer.start(1);
    }
    // Read after the command returns and before the counter is destroyed; it is never reset.
    int ticks = 0;

private:
    QTimer m_timer;
};

// Writes one R_Item row and `letters` R_RefList rows in a single transaction, so the database is
// committed before any command copies or compacts it.
void fill(TestEnv& env, int letters) {
    QString error;
    // A QVERIFY failing here returns only from fill, not from the test, which is why the caller
    // asks QTest::currentTestFailed afterwards.
    QVERIFY(env.db().begin(&error));
    env.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText) Values (1, 2010, '2010年')"));
    // For i = 7 the row gets RefNumber "000007", ProjectName "工程7" and a Memo of 200 copies of
    // QChar(0x4E07); i % 300 keeps the character within 300 code points of 0x4E00.
    for (int i = 0; i < letters; ++i)
        env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName, Memo) Values (1, ?, ?, ?)"),
                 {QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("工程%1").arg(i),
                  QString(200, QChar(0x4E00 + i % 300))});
    QVERIFY(env.db().commit(&error));
}

using Command = std::function<void(TestEnv&)>;
// What must hold after the command; a type of its own so that the table can carry both.
struct Check {
    std::function<void(TestEnv&)> holds;
    void operator()(TestEnv& env) const { holds(env); }
};

} // namespace

// Both types must be registered as metatypes for QTest::addColumn and QFETCH to store and hand
// back these std::function values.
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Check)

class TestLongWork : public QObject {
    Q_OBJECT
private slots:
    void theWindowRunsOnDuringTheCommand_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<Check>("check");

        QTest::newRow("备份") << Command([](TestEnv& env) {
            env.script.answerFile(QDir(env.folder()).filePath(QStringLiteral("copy.bak")));
            TFrmBakData dialog(env.ctx());
            dialog.BtnBakupClick();
        }) << Check{[](TestEnv& env) {
            QCOMPARE(env.script.lastText(), QStringLiteral("备份成功！"));
            QVERIFY(QFileInfo(QDir(env.folder()).filePath(QStringLiteral("copy.bak"))).size() > 0);
        }};

        // The backup is taken after fill, so it holds 300 rows; deleting every row afterwards
        // means the check's count of 300 can only come from the restore.
        QTest::newRow("恢复") << Command([](TestEnv& env) {
            const QString copy = QDir(env.folder()).filePath(QStringLiteral("copy.bak"));
            QString error;
            QVERIFY2(DatabaseBackup::backupTo(env.databasePath(), env.settings.databaseKey(), copy, {}, &error), qPrintable(error));
            env.exec(QStringLiteral("Delete From R_RefList"));
            env.script.answer(Prompt::Yes);
            env.script.answerFile(copy);
            TFrmBakData dialog(env.ctx());
            // An empty quit handler keeps the restore's ending from acting on the test process, so
            // the check can still run.
            dialog.setQuitHandler([] {});
            dialog.BtnRenewClick();
        }) << Check{[](TestEnv& env) {
            QCOMPARE(env.script.lastText(), QStringLiteral("恢复成功，软件将重新启动！"));
            // A separate connection reads what the restore left in the file, independently of the
            // window's own connection.
            Database db;
            QString error;
            QVERIFY2(db.open(env.databasePath(), env.settings.databaseKey(), &error), qPrintable(error));
            QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM R_RefList"), {}, &error).toInt(), 300);
        }};

        QTest::newRow("恢复失败后照常使用") << Command([](TestEnv& env) {
            // 8192 bytes of 'x' form a file that is not a backup, so the restore must fail;
            // nothing was deleted beforehand, and the original 300 rows must still be readable.
            const QString notABackup = QDir(env.folder()).filePath(QStringLiteral("notes.bak"));
            QFile f(notABackup);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
            f.close();
            env.script.answer(Prompt::Yes);
            env.script.answerFile(notABackup);
            TFrmBakData dialog(env.ctx());
            dialog.setQuitHandler([] {});
            dialog.BtnRenewClick();
        }) << Check{[](TestEnv& env) {
            QVERIFY2(env.script.lastText().startsWith(QStringLiteral("恢复失败！")), qPrintable(env.script.lastText()));
            // The window's connection is back on the database it had.
            QVERIFY(env.db().isOpen());
            QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM R_RefList")).toInt(), 300);
        }};

        QTest::newRow("压缩修复") << Command([](TestEnv& env) {
            // RefNumber is the zero-padded string from fill, so the CAST turns "000001" into 1; of
            // 0..299 the 150 odd numbers go and the check expects 150 rows to survive compaction.
            env.exec(QStringLiteral("Delete From R_RefList Where CAST(RefNumber AS INTEGER) % 2 = 1"));
            FakeMainHost host(env.ctx());
            env.script.answer(Prompt::Yes);
            RunCompactCommand(env.ctx(), host);
        }) << Check{[](TestEnv& env) {
            QCOMPARE(env.script.lastText(), QStringLiteral("压缩修复系统数据库成功！"));
            QVERIFY(env.db().isOpen());
            QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM R_RefList")).toInt(), 150);
        }};

        QTest::newRow("退出时自动备份") << Command([](TestEnv& env) {
            // The command is switched on only for this row; AutoBackup writes to
            // DatabaseBackup::autoBackupPath, which the check opens with the same key.
            env.ctx().AutoBackupOnExit = 1;
            AutoBackup(env.ctx());
        }) << Check{[](TestEnv& env) {
            Database db;
            QString error;
            QVERIFY2(db.open(DatabaseBackup::autoBackupPath(env.folder()), env.settings.databaseKey(), &error),
                     qPrintable(error));
            QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM R_RefList"), {}, &error).toInt(), 300);
        }};

        QTest::newRow("导出到Excel") << Command([](TestEnv& env) {
            RecordSet rows(env.db());
            QString error;
            QVERIFY(rows.open(QStringLiteral("Select * From R_RefList Order By RefNumber"), {}, &error));
            DataGrid grid;
            grid.bind(rows, {{QStringLiteral("RefNumber"), QStringLiteral("编号")},
                             {QStringLiteral("ProjectName"), QStringLiteral("工程名称")},
                             {QStringLiteral("Memo"), QStringLiteral("备注")}});
            env.script.answerFile(QDir(env.folder()).filePath(QStringLiteral("letters.xlsx")));
            ExportGridToExcel(env.ctx(), rows, grid, QStringLiteral("介绍信"), nullptr);
        }) << Check{[](TestEnv& env) {
            // No message may have been shown at all during the export; lastText is printed only to
            // explain a failure.
            QVERIFY2(env.script.shown.isEmpty(), qPrintable(env.script.lastText()));
            QVERIFY(QFileInfo(QDir(env.folder()).filePath(QStringLiteral("letters.xlsx"))).size() > 1000);
        }};
    }

    void theWindowRunsOnDuringTheCommand() {
        QFETCH(Command, command);
        QFETCH(Check, check);
        TestEnv env;
        QVERIFY(env.ok());
        fill(env, 300);
        // Stops before the command when fill's QVERIFY failed, since that failure did not leave
        // this function.
        if (QTest::currentTestFailed())
            return;
        int ticks = 0;
        {
            TickCounter counter;
            command(env);
            ticks = counter.ticks;
        }
        // A QVERIFY inside a command lambda leaves only the lambda; without this return the check
        // would run on a half-done command.
        if (QTest::currentTestFailed())
            return;
        check(env);
        // Asserted last so that a wrong message or missing file is reported before the missing
        // ticks.
        QVERIFY2(ticks > 0, "the window's timer never fired while the command ran");
    }

    // Runs after each row, so a modal dialog a command leaves open does not carry over into the
    // next row.
    void cleanup() {
        while (QWidget* w = QApplication::activeModalWidget())
            w->close();
    }
};

QTEST_MAIN(TestLongWork)
#include "tst_longwork.moc"
