// The letter search, the chart statistics and the Excel export over one account set of 100,000 letters, each
// beside the sqlcipher tool running the equivalent statement on the same file:
//   - a keyword search on ProjectName and a date-range search over one month, through the search's own
//     result set (goal: at most 1.5 x the tool);
//   - each chart statistic until its points are ready (goal: at most 2 x one GROUP BY query in the tool);
//   - the Excel export of the whole set: time and file size.
//
//   bench_search [rows] [rounds]      (defaults 100000 and 5)
#include "BenchData.h"
#include "letters/RefListColumns.h"
#include "letters/RefStatistics.h"
#include "support/TestEnv.h"
#include "ui/XlsxExport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <functional>

namespace {

double timeIt(const std::function<void()>& work, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(times);
}

// The sqlcipher shell on the same file with the same key, its output thrown away, as a clerk's terminal
// would run the statement.
double toolTime(const QString& file, const QByteArray& key, const QString& sql, int rounds) {
    return timeIt([&] { runSqlcipherTool(file, key, sql.toUtf8(), true, nullptr); }, rounds);
}

void row(const char* what, double ours, double tool, double goal) {
    std::printf("%-34s %9.1f ms   tool %9.1f ms   ratio %.2f (goal %.1f)\n", what, ours, tool, ours / tool, goal);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    TestEnv env;
    if (!env.ok())
        return 1;
    Database& db = env.db();
    QString error;
    if (!fillAccountSet(db, rows))
        return 1;
    const QString file = env.databasePath();
    const QByteArray key = env.settings.databaseKey();
    std::printf("%d letters, %.1f MB\n", rows, QFileInfo(file).size() / 1048576.0);

    TADOClass query(db, env.prompt);
    const QString keyword = QStringLiteral("Select * From R_RefList where ItemID=? and ProjectName like '%' || ? || '%'");
    const double ours1 = timeIt([&] { query.Search(keyword, {1, QStringLiteral("第12")}); }, rounds);
    const int hits1 = query.Query().recordCount();
    const double tool1 = toolTime(
        file, key, QStringLiteral("Select * From R_RefList where ItemID=1 and ProjectName like '%第12%'"), rounds);
    row(qPrintable(QStringLiteral("keyword search (%1 hits)").arg(hits1)), ours1, tool1, 1.5);

    const QString dates = QStringLiteral("Select * From R_RefList where ItemID=? and DateStart>=? and DateStart<=?");
    const double ours2 =
        timeIt([&] { query.Search(dates, {1, QStringLiteral("2010-03-01"), QStringLiteral("2010-03-31")}); }, rounds);
    const int hits2 = query.Query().recordCount();
    const double tool2 = toolTime(file, key,
                                  QStringLiteral("Select * From R_RefList where ItemID=1 and DateStart>='2010-03-01' "
                                                 "and DateStart<='2010-03-31'"),
                                  rounds);
    row(qPrintable(QStringLiteral("date search (%1 hits)").arg(hits2)), ours2, tool2, 1.5);

    // Each statistic beside the one GROUP BY statement that gives the same numbers in the tool.
    const char* names[] = {"chart: letters per month", "chart: fees per month", "chart: fees per transactor"};
    const QString equivalents[] = {
        QStringLiteral("Select substr(DateStart,6,2), count(*) From R_RefList where ItemID=1 Group By 1"),
        QStringLiteral("Select substr(DateStart,6,2), total(CountCost) From R_RefList where ItemID=1 Group By 1"),
        QStringLiteral("Select Transactor, total(CountCost) From R_RefList where ItemID=1 Group By Transactor")};
    for (int s = 0; s < 3; ++s) {
        QList<ChartPoint> points;
        const double ours = timeIt([&] { RefStatistics::build(query, 1, RefStatistic(s), &points); }, rounds);
        row(names[s], ours, toolTime(file, key, equivalents[s], rounds), 2.0);
    }

    query.Search(QStringLiteral("Select * From R_RefList where ItemID=?"), {1});
    const QString xlsx = QDir(env.folder()).filePath(QStringLiteral("bench.xlsx"));
    QList<GridColumn> shown;
    for (const GridColumn& c : refListColumns())
        if (!c.hidden)
            shown << c;
    const double exportTime = timeIt(
        [&] { XlsxExport::write(query.Query(), shown, QStringLiteral("介绍信"), xlsx, &error); }, std::min(rounds, 3));
    std::printf("%-34s %9.1f ms   %.1f MB\n", "Excel export of the whole set", exportTime,
                QFileInfo(xlsx).size() / 1048576.0);
    return 0;
}
