// How much the letter grid adds to loading an account set. A temporary database gets one account set of
// 100,000 letters with every column filled; then, alternately, the result set is loaded alone and loaded
// while a DataGrid (letter columns, footer sums, row style, row numbers) is bound to it and shown, up to the
// grid having painted once. Prints the median of each and their ratio, and the cost of scrolling a page.
// Beside it, each round runs the sqlcipher tool over the same file with the same key and the same SELECT, its
// output thrown away, and the process's peak memory (VmHWM) is printed at the end.
//
//   bench_grid [rows] [rounds] [picture.png]      (defaults 100000 and 5; the picture is the grid as painted)
#include "BenchData.h"
#include "attorney/WTListColumns.h"
#include "letters/RefListColumns.h"
#include "support/TestEnv.h"
#include "core/BlankOutRule.h"
#include "ui/DataGrid.h"
#include "ui/Skin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kLetters = QStringLiteral("SELECT * FROM R_RefList WHERE ItemID = ?");
const QByteArray kToolLetters = "SELECT * FROM R_RefList WHERE ItemID = 1";

// A line of /proc/self/status in kB (VmHWM: the most the process has held; VmRSS: what it holds now).
qint64 statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

double mb(qint64 kb) {
    return kb / 1024.0;
}


} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Skin::apply(app);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    TestEnv env;
    if (!env.ok()) {
        std::fprintf(stderr, "cannot make the temporary database\n");
        return 1;
    }
    Database& db = env.db();
    QString error;
    QElapsedTimer fill;
    fill.start();
    if (!fillAccountSet(db, rows))
        return 1;
    std::printf("filled %d letters in %lld ms (peak memory so far %.1f MB)\n", rows, fill.elapsed(),
                mb(statusKb("VmHWM:")));
    const QString file = env.databasePath();
    const QByteArray key = env.settings.databaseKey();
    // The shell must see the same letters, or its time says nothing.
    const QByteArray counted =
        runSqlcipherTool(file, key, "SELECT count(*) FROM R_RefList WHERE ItemID = 1", false, nullptr);
    if (counted.trimmed().toInt() != rows) {
        std::fprintf(stderr, "the sqlcipher tool does not read the bench's letters (it printed \"%s\")\n",
                     counted.trimmed().constData());
        return 1;
    }

    RecordSet alone(db);
    RecordSet shown(db);
    // Where the grid's share goes: the result set announces its new rows only after reading them all, and
    // this is heard before anything the grid does.
    QElapsedTimer t;
    qint64 readDone = 0;
    QObject::connect(&shown, &RecordSet::aboutToReset, [&] { readDone = t.nsecsElapsed(); });
    DataGrid grid;
    grid.bind(shown, refListColumns());
    grid.setRowStyle(BlankOutRule());
    grid.setEmptyText(QStringLiteral("<当前无介绍信>"));
    grid.resize(1200, 700);
    grid.show();
    QCoreApplication::processEvents();
    QImage canvas(grid.size(), QImage::Format_ARGB32_Premultiplied);

    std::vector<double> loadTimes, gridTimes, followTimes, paintTimes, toolTimes;
    qint64 openRssKb = 0;
    for (int round = 0; round < rounds; ++round) {
        double toolMs = 0;
        if (runSqlcipherTool(file, key, kToolLetters, true, &toolMs).isNull()) {
            std::fprintf(stderr, "the sqlcipher tool failed\n");
            return 1;
        }
        toolTimes.push_back(toolMs);
        shown.close();
        QCoreApplication::processEvents();
        t.start();
        if (!alone.open(kLetters, {1}, &error)) {
            std::fprintf(stderr, "open failed: %s\n", qPrintable(error));
            return 1;
        }
        loadTimes.push_back(t.nsecsElapsed() / 1e6);
        openRssKb = std::max(openRssKb, statusKb("VmRSS:"));
        alone.close();

        t.start();
        if (!shown.open(kLetters, {1}, &error)) {
            std::fprintf(stderr, "open failed: %s\n", qPrintable(error));
            return 1;
        }
        const qint64 opened = t.nsecsElapsed();
        QCoreApplication::processEvents(); // the view's delayed layout
        grid.render(&canvas);
        gridTimes.push_back(t.nsecsElapsed() / 1e6);
        followTimes.push_back((opened - readDone) / 1e6);
        paintTimes.push_back(gridTimes.back() - opened / 1e6);
        std::printf("round %d: sqlcipher %.1f ms, open %.1f ms, open + grid painted %.1f ms (model, footer, "
                    "current row "
                    "%.1f ms; layout and paint %.1f ms)\n",
                    round + 1, toolTimes.back(), loadTimes.back(), gridTimes.back(), followTimes.back(),
                    paintTimes.back());
    }
    if (argc > 3)
        canvas.save(QString::fromLocal8Bit(argv[3]));
    if (grid.model()->rowCount() != rows || grid.footerText(0) != QStringLiteral("共：%1张").arg(rows)) {
        std::fprintf(stderr, "the grid does not show the %d letters\n", rows);
        return 1;
    }

    // Scrolling: a page down at a time through the middle of the list, each page painted.
    const int pages = 200;
    QScrollBar* bar = grid.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    t.start();
    for (int i = 0; i < pages; ++i) {
        bar->setValue(bar->value() + bar->pageStep());
        grid.viewport()->repaint();
    }
    const double perPage = t.nsecsElapsed() / 1e6 / pages;

    // A report walks every row with First/Next on the very result set the grid shows; each step moves the
    // grid.
    auto walk = [](RecordSet& set) {
        QElapsedTimer w;
        w.start();
        for (bool more = set.first(); more; more = set.next()) {
        }
        return w.nsecsElapsed() / 1e6;
    };
    const QString footer = grid.footerText(0) + QStringLiteral(" / ") + grid.footerText(24);
    const double walkShown = walk(shown);
    grid.hide();
    const double walkHidden = walk(shown);
    grid.show();
    QCoreApplication::processEvents();
    shown.close();
    if (!alone.open(kLetters, {1}, &error))
        return 1;
    const double walkAlone = walk(alone);

    const double load = median(loadTimes);
    const double withGrid = median(gridTimes);
    const double tool = median(toolTimes);
    const double peakMb = mb(statusKb("VmHWM:"));
    std::printf("\nletters                       %d\n", rows);
    std::printf("sqlcipher tool, same SELECT   %.1f ms (median; process start and key derivation included)\n",
                tool);
    std::printf("RecordSet::open (median)      %.1f ms\n", load);
    std::printf("open / sqlcipher              %.3f (limit 1.2)\n", load / tool);
    std::printf("open + DataGrid painted       %.1f ms\n", withGrid);
    std::printf("  grid following the reload    %.1f ms\n", median(followTimes));
    std::printf("  layout and first paint      %.1f ms\n", median(paintTimes));
    std::printf("ratio                         %.3f (limit 1.5)\n", withGrid / load);
    std::printf("footer (count / 金额合计)      %s\n", qPrintable(footer));
    std::printf("scroll one page and paint     %.2f ms\n", perPage);
    std::printf(
        "First..Next over all rows     %.1f ms alone, %.1f ms with the grid following (%.1f ms hidden)\n",
        walkAlone, walkShown, walkHidden);
    std::printf("memory with the set open      %.1f MB (VmRSS after open, largest of the rounds)\n",
                mb(openRssKb));
    std::printf("peak memory of the process    %.1f MB (VmHWM; limit 200 MB at 100,000 letters)\n", peakMb);
    return withGrid / load <= 1.5 && load / tool <= 1.2 && peakMb <= 200 ? 0 : 2;
}
