// How much the letter grid adds to loading an account set. A temporary database gets one account set of
// 100,000 letters with every column filled; then, alternately, the result set is loaded alone and loaded
// while a DataGrid (letter columns, footer sums, row style, row numbers) is bound to it and shown, up to the
// grid having painted once. Prints the median of each and their ratio, and the cost of scrolling a page.
//
//   bench_grid [rows] [rounds] [picture.png]      (defaults 100000 and 5; the picture is the grid as painted)
#include "attorney/WTListColumns.h"
#include "letters/RefListColumns.h"
#include "support/TestEnv.h"
#include "ui/BlankOutRule.h"
#include "ui/DataGrid.h"
#include "ui/Skin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kLetters = QStringLiteral("SELECT * FROM R_RefList WHERE ItemID = ?");

// Every column of R_RefList, with texts of realistic length; every tenth letter blanked out, every seventh
// without amounts.
const QString kFill = QStringLiteral(
    "INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, Introducer, IntUserCount, "
    "IntContact, "
    "Auditing, Status, DateStart, DateEnd, BuildType, XMJL, JSFZR, SGR, ZJR, AQR, Affiche, Supply, AppUnit, "
    "Transactor, TraTel, SignUpAddres, SignUpCost, ElseCost, CountCost, ISZhongbiao, ZBCost, ArtName, A_Sex, "
    "A_age, A_Bumen, A_ZhiWu, A_DW, A_CardCode, A_Memo, Memo, BlankOut, ArtPerson, ArtCardCode) "
    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
    "SELECT 1, printf('%06d', x), '某市第' || x || '中学教学楼及附属工程', '某市教育局基建处' || (x % 97), "
    "'张三、李四', '2', '1390000' || (x % 10000), '王审批', '已报名', "
    "date('2010-01-01', '+' || (x % 365) || ' days'), NULL, '房建', '项目经理' || (x % 50), '技术' || (x % "
    "40), "
    "'施工' || (x % 30), '质检' || (x % 20), '安全' || (x % 10), '某市建设工程交易中心公告第' || x || '号', "
    "'某某招标代理有限公司', '本公司第' || (x % 5) || '分公司', '主办人' || (x % 25), '0571-8800' || (x % "
    "1000), "
    "'某市建设大厦三楼', CASE WHEN x % 7 = 0 THEN NULL ELSE 200 + x % 300 END, "
    "CASE WHEN x % 7 = 0 THEN NULL ELSE (x % 100) * 0.5 END, "
    "CASE WHEN x % 7 = 0 THEN NULL ELSE 200 + x % 300 + (x % 100) * 0.5 END, CASE WHEN x % 3 = 0 THEN '是' "
    "ELSE '否' END, "
    "CASE WHEN x % 3 = 0 THEN 1000000 + x * 13.25 ELSE NULL END, '代理人' || (x % 60), '男', '35', '经营部', "
    "'经理', "
    "'本公司', '33010219800101' || printf('%04d', x % 10000), '委托书备注', '备注第' || x || '条', "
    "CASE WHEN x % 10 = 0 THEN 1 ELSE 0 END, '法人', '330102196001010000' "
    "FROM n");

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
    if (!db.begin(&error) ||
        !db.exec(QStringLiteral(
                     "INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (1, 2010, '2010年', 'X')"),
                 {}, &error) ||
        !db.exec(kFill, {rows}, &error) || !db.commit(&error)) {
        std::fprintf(stderr, "filling failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("filled %d letters in %lld ms\n", rows, fill.elapsed());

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

    std::vector<double> loadTimes, gridTimes, followTimes, paintTimes;
    for (int round = 0; round < rounds; ++round) {
        shown.close();
        QCoreApplication::processEvents();
        t.start();
        if (!alone.open(kLetters, {1}, &error)) {
            std::fprintf(stderr, "open failed: %s\n", qPrintable(error));
            return 1;
        }
        loadTimes.push_back(t.nsecsElapsed() / 1e6);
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
        std::printf(
            "round %d: open %.1f ms, open + grid painted %.1f ms (model, footer, current row %.1f ms; "
            "layout and paint %.1f ms)\n",
            round + 1, loadTimes.back(), gridTimes.back(), followTimes.back(), paintTimes.back());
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
    std::printf("\nletters                       %d\n", rows);
    std::printf("RecordSet::open (median)      %.1f ms\n", load);
    std::printf("open + DataGrid painted       %.1f ms\n", withGrid);
    std::printf("  grid following the reload    %.1f ms\n", median(followTimes));
    std::printf("  layout and first paint      %.1f ms\n", median(paintTimes));
    std::printf("ratio                         %.3f (limit 1.5)\n", withGrid / load);
    std::printf("footer (count / 金额合计)      %s\n", qPrintable(footer));
    std::printf("scroll one page and paint     %.2f ms\n", perPage);
    std::printf(
        "First..Next over all rows     %.1f ms alone, %.1f ms with the grid following (%.1f ms hidden)\n",
        walkAlone, walkShown, walkHidden);
    return withGrid / load <= 1.5 ? 0 : 2;
}
