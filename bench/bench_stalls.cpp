// How long the window's event loop stands still while the office's long commands run on a large database.
// Usage: bench_stalls [letters]   (default 100,000 letters in one account set)
//
// A timer on the window's thread ticks every 5 ms; the longest gap between two ticks (and from the start of a
// command to the first tick, and from the last tick to its end) is the longest stall a clerk sees during that
// command. Each command runs as the program runs it, through its own handler, with the clerk's answers given
// by the test prompt script. The server's two operations (reload after a colleague's save, migrate) run when
// INTRO_LETTERS_PG_STATE names a running test cluster (scripts/pgcluster start FILE), and are skipped
// otherwise. Offscreen unless QT_QPA_PLATFORM is set.
#include "BenchData.h"
#include "support/FakeMainHost.h"
#include "support/PgTestServer.h"
#include "support/TestEnv.h"

#include "admin/AutoBackup.h"
#include "admin/BakData.h"
#include "admin/CompactCommand.h"
#include "admin/DatabaseBackup.h"
#include "admin/EngineCopy.h"
#include "core/ADOClass.h"
#include "core/GridExport.h"
#include "db/Database.h"
#include "legacy/LegacyStartup.h"
#include "reports/ReportRunner.h"
#include "ui/BackgroundTask.h"
#include "ui/DataGrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

// The window's heartbeat: the longest time between two of its ticks while a command runs.
class StallMeter {
public:
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { beat(); });
    }
    void start() {
        m_longest = 0;
        m_sinceBeat.start();
        m_timer.start(5);
    }
    qint64 stop() {
        beat();
        m_timer.stop();
        return m_longest;
    }

private:
    void beat() { m_longest = qMax(m_longest, m_sinceBeat.restart()); }
    QTimer m_timer;
    QElapsedTimer m_sinceBeat;
    qint64 m_longest = 0;
};

struct Result {
    QString operation;
    qint64 stall = 0;
    qint64 total = 0;
};

std::vector<Result> g_results;

void measure(const QString& operation, const std::function<bool()>& command) {
    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    meter.start();
    const bool ok = command();
    const qint64 stall = meter.stop();
    const qint64 total = clock.elapsed();
    if (!ok) {
        std::fprintf(stderr, "%s failed\n", qPrintable(operation));
        std::exit(1);
    }
    g_results.push_back({operation, stall, total});
    std::printf("%-28s longest stall %6lld ms   command %7lld ms\n", qPrintable(operation), stall, total);
    std::fflush(stdout);
}

QList<GridColumn> letterColumns() {
    QList<GridColumn> columns;
    for (const char* f : {"RefNumber", "ProjectName", "BuildUnits", "Transactor", "DateStart", "Memo"})
        columns.append({QString::fromLatin1(f), QString::fromLatin1(f), 100});
    return columns;
}

// Spoils a few pages in the middle of the file, as a failing disk would.
bool damage(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const qint64 pages = f.size() / 1024;
    for (qint64 page = pages / 2; page < pages / 2 + 3; ++page) {
        f.seek(page * 1024 + 100);
        f.write(QByteArray(200, '\x5A'));
    }
    return true;
}

int letterCount(Database& db) {
    QString error;
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM R_RefList"), {}, &error).toInt();
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int letters = argc > 1 ? std::atoi(argv[1]) : 100000;

    TestEnv env;
    if (!env.ok() || !fillAccountSet(env.db(), letters))
        return 1;
    env.ctx().CurrentItemID = 1;
    env.ctx().CurrentItemYear = 2010;
    const QByteArray key = env.settings.databaseKey();
    std::printf("%d letters, database %.1f MB\n", letters, double(QFileInfo(env.databasePath()).size()) / 1048576.0);

    // The letter list as the main window keeps it: read aside, shown in a grid.
    TADOClass refList(env.db(), env.prompt);
    refList.ReadAside(key);
    DataGrid grid;
    grid.resize(1200, 700);
    grid.bind(refList.Query(), letterColumns());
    grid.show();
    const QString sql = QStringLiteral("Select * From R_RefList where ItemID=?");

    measure(QStringLiteral("open the set"), [&] {
        return refList.Search(sql, {1}) && refList.Query().recordCount() == letters;
    });

    measure(QStringLiteral("Excel export of the set"), [&] {
        const QString xlsx = QDir(env.folder()).filePath(QStringLiteral("letters.xlsx"));
        env.script.answerFile(xlsx);
        ExportGridToExcel(env.ctx(), refList.Query(), grid, QStringLiteral("介绍信"), nullptr);
        return QFileInfo(xlsx).size() > 0;
    });

    measure(QStringLiteral("PDF of the register"), [&] {
        ReportRunner runner(env.ctx(), refList);
        runner.PrepareReportData();
        if (!runner.prepareTemplate(QStringLiteral(BENCH_SOURCE_ROOT "/data/Report/介绍信登记表.fr3")))
            return false;
        const QString pdf = QDir(env.folder()).filePath(QStringLiteral("register.pdf"));
        env.script.answerFile(pdf);
        runner.exportPdf(runner.engine());
        return QFileInfo(pdf).size() > 0;
    });

    const QString backup = QDir(env.folder()).filePath(QStringLiteral("Backup/bench.bak"));
    QDir().mkpath(QFileInfo(backup).absolutePath());
    measure(QStringLiteral("backup"), [&] {
        env.script.answerFile(backup);
        TFrmBakData dialog(env.ctx());
        dialog.BtnBakupClick();
        return env.script.lastText() == QStringLiteral("备份成功！");
    });

    measure(QStringLiteral("exit with automatic backup"), [&] {
        env.ctx().AutoBackupOnExit = 1;
        AutoBackup(env.ctx());
        return QFileInfo(DatabaseBackup::autoBackupPath(env.folder())).size() > 0;
    });

    FakeMainHost host(env.ctx());
    measure(QStringLiteral("compaction"), [&] {
        env.script.answer(Prompt::Yes);
        RunCompactCommand(env.ctx(), host);
        return env.script.lastText() == QStringLiteral("压缩修复系统数据库成功！");
    });

    measure(QStringLiteral("restore"), [&] {
        env.script.answer(Prompt::Yes);
        env.script.answerFile(backup);
        TFrmBakData dialog(env.ctx());
        dialog.setQuitHandler([] {});
        dialog.BtnRenewClick();
        QString error;
        // The program would start anew here; the bench opens the restored database itself.
        return env.script.lastText() == QStringLiteral("恢复成功，软件将重新启动！") &&
               env.db().open(env.databasePath(), key, &error) && letterCount(env.db()) == letters;
    });

    measure(QStringLiteral("repair"), [&] {
        env.db().close();
        if (!damage(env.databasePath()))
            return false;
        QString error;
        env.db().open(env.databasePath(), key, &error);
        env.script.answer(Prompt::Yes); // start
        env.script.answer(Prompt::Yes); // replace the damaged file by what could be read
        RunCompactCommand(env.ctx(), host);
        return env.script.lastText() == QStringLiteral("压缩修复系统数据库成功！");
    });

    // The old program's Access file of the same size, converted at start-up.
    {
        const QString old = QDir(env.folder()).filePath(QStringLiteral("old"));
        const QString mdb = QDir(old).filePath(QStringLiteral("Data/Data.mdb"));
        QDir().mkpath(QFileInfo(mdb).absolutePath());
        const int sets = 5;
        if (QProcess::execute(QStringLiteral(MAKE_OFFICE_MDB), {mdb, QString::number(sets), QString::number(letters / sets)}) != 0) {
            std::fprintf(stderr, "could not write the Access file\n");
            return 1;
        }
        measure(QStringLiteral("import"), [&] {
            env.script.answer(Prompt::Yes);
            return LegacyStartup::offerConversion(old, AppSettings(old), env.prompt) == LegacyStartup::Outcome::Converted;
        });
    }

    if (PgTestServer::available()) {
        QString error;
        const ServerSettings server = PgTestServer::freshDatabase(true, &error);
        if (server.name.isEmpty()) {
            std::fprintf(stderr, "no server database: %s\n", qPrintable(error));
            return 1;
        }
        // What migrate is held against: psql's \copy of the same account sets and letters, from CSV files the
        // sqlcipher shell wrote, into another fresh database.
        {
            const ServerSettings other = PgTestServer::freshDatabase(true, &error);
            const QString psql = QDir(PgTestServer::stateValue(QStringLiteral("PGBIN"))).filePath(QStringLiteral("psql"));
            QStringList copies;
            for (const QString& table : {QStringLiteral("R_Item"), QStringLiteral("R_RefList")}) {
                const QStringList cols = env.db().columns(table);
                QStringList quoted;
                for (const QString& c : cols)
                    quoted << Database::quoteIdentifier(c);
                const QString csv = QDir(env.folder()).filePath(table + QStringLiteral(".csv"));
                const QByteArray sql = ".headers off\n.mode csv\n.output " + csv.toUtf8() + "\nSELECT " +
                                       quoted.join(QLatin1Char(',')).toUtf8() + " FROM " + table.toUtf8();
                if (runSqlcipherTool(env.databasePath(), key, sql, false, nullptr).isNull()) {
                    std::fprintf(stderr, "the sqlcipher shell did not write %s\n", qPrintable(csv));
                    return 1;
                }
                copies << QStringLiteral("-c") << QStringLiteral("\\copy %1 (%2) FROM '%3' CSV")
                                                     .arg(Database::quoteIdentifier(table), quoted.join(QLatin1Char(',')), csv);
            }
            QStringList args = {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                QStringLiteral("-d"), other.name, QStringLiteral("-c"), QStringLiteral("BEGIN")};
            if (!other.host.isEmpty())
                args << QStringLiteral("-h") << other.host;
            if (!other.port.isEmpty())
                args << QStringLiteral("-p") << other.port;
            if (!other.user.isEmpty())
                args << QStringLiteral("-U") << other.user;
            args << copies << QStringLiteral("-c") << QStringLiteral("COMMIT");
            QElapsedTimer clock;
            clock.start();
            const int rc = QProcess::execute(psql, args);
            std::printf("psql \\copy of the same rows           %7lld ms%s\n", clock.elapsed(), rc == 0 ? "" : "  (FAILED)");
        }
        measure(QStringLiteral("migrate"), [&] {
            return BackgroundTask::run({nullptr, QStringLiteral("提示"), QStringLiteral("正在迁移……")}, [&](WorkControl&) {
                Database source;
                Database target;
                QString why;
                QString summary;
                return source.open(env.databasePath(), key, &why) && target.openServer(server, &why) &&
                       EngineCopy::copyAll(source, target, true, &summary, &why);
            });
        });
        // Two seats on the server: this one shows the set, the other saves a letter into it.
        TestEnv seat(server);
        TestEnv colleague(server);
        TADOClass seatList(seat.db(), seat.prompt);
        seatList.ReadAside(seat.settings.databaseKey());
        DataGrid seatGrid;
        seatGrid.bind(seatList.Query(), letterColumns());
        seatGrid.show();
        if (!seatList.Search(sql, {1}))
            return 1;
        seatList.Query().moveTo(letters / 2);
        colleague.exec(QStringLiteral("Update R_RefList Set Memo = '改' Where RefNumber = (Select Min(RefNumber) From R_RefList)"));
        measure(QStringLiteral("reload after a colleague's save (server)"), [&] {
            seat.db().takeChanges();
            return seatList.ReloadKeepingRow() && seatList.Query().currentRow() == letters / 2;
        });
    } else {
        std::printf("(no test cluster: reload after a colleague's save and migrate are not measured)\n");
    }

    const Result* worst = &g_results.front();
    for (const Result& r : g_results)
        if (r.stall > worst->stall)
            worst = &r;
    std::printf("longest stall: %lld ms (%s)\n", worst->stall, qPrintable(worst->operation));
    return 0;
}
