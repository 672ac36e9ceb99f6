// Chart analysis: the points of each statistic, the account set chosen by position, the kinds of chart, and the
// Chinese order of transactors that the group report shares.
#include "support/FindPart.h"
#include "support/TestEnv.h"

#include "letters/RefChart.h"
#include "letters/RefStatistics.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QLineSeries>
#include <QPieSeries>
#include <QRadioButton>
#include <QTest>

namespace {

// Renders each point as "label=value", e.g. a label 王五 with 160.5 becomes "王五=160.5".
QStringList pointTexts(const QList<ChartPoint>& points) {
    QStringList texts;
    for (const ChartPoint& p : points)
        texts << p.label + QLatin1Char('=') + QString::number(p.value);
    return texts;
}

// Always twelve texts, months 1 to 12, with 0 for a missing month: {{3, 3}} gives "3月=3" and
// "m月=0" elsewhere.
QStringList months(const QMap<int, double>& values) {
    QStringList texts;
    for (int m = 1; m <= 12; ++m)
        texts << QStringLiteral("%1月=%2").arg(m).arg(values.value(m, 0));
    return texts;
}

void accountSets(TestEnv& env, std::initializer_list<int> ids) {
    for (int id : ids)
        env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (?, 2010, '2010年', '甲')"),
                 {id});
}

// blankOut defaults to an empty QVariant, so such letters are not voided.
void letter(TestEnv& env, int set, const QVariant& date, const QVariant& transactor, const QVariant& total,
            const QVariant& blankOut = QVariant()) {
    env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, DateStart, Transactor, CountCost, BlankOut) "
                            "VALUES (?, ?, ?, ?, ?)"),
             {set, date, transactor, total, blankOut});
}

} // namespace

class TestRefChart : public QObject {
    Q_OBJECT

private slots:
    void statistics_data();
    void statistics();
    void transactorsInChineseOrder();
    void accountSetByPosition();
    void kindsShareThePoints();
    void noAccountSetAtAll();
};

// Statistic 0 counts letters per month, 1 sums fees per month and 2 sums fees per transactor. For
// set 1 the counted March letters are 2010-03-05, 2011-03-20 and 2010-03-11. That makes 3 letters,
// and 100 + 50.5 + 10 = 160.5 in fees. The month counts whatever the year.
void TestRefChart::statistics_data() {
    QTest::addColumn<int>("statistic");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("count, March only") << 0 << months({{3, 3}});
    QTest::newRow("fees per month") << 1 << months({{3, 160.5}});
    // The undated letter has no transactor, and neither has the bad-date one, so they share one
    // blank-labelled point: 7 + 0 = 7. The voided 赵六 letter gives no point.
    QTest::newRow("fees per transactor") << 2 << QStringList{QStringLiteral("=7"), QStringLiteral("王五=160.5")};
}

void TestRefChart::statistics() {
    QFETCH(int, statistic);
    QFETCH(QStringList, expected);
    TestEnv env;
    QVERIFY(env.ok());
    accountSets(env, {1, 2, 3});
    letter(env, 1, QStringLiteral("2010-03-05"), QStringLiteral("王五"), 100.0);
    letter(env, 1, QStringLiteral("2011-03-20"), QStringLiteral("王五"), 50.5);
    // No date: counts for its transactor, in no month. Not a number: counts 0.
    letter(env, 1, QVariant(), QVariant(), 7.0);
    // (A file taken over from an older program may hold text in an amount; a server's amount column holds none.)
    if (!TestEnv::serverRun())
        letter(env, 1, QStringLiteral("2010-13-01"), QString(), QStringLiteral("甲"));
    // A voided letter was never issued: it counts nowhere. One voided and restored again counts.
    letter(env, 1, QStringLiteral("2010-03-09"), QStringLiteral("王五"), 1000.0, 1);
    letter(env, 1, QStringLiteral("2010-03-10"), QStringLiteral("赵六"), 3.0, 1);
    letter(env, 1, QStringLiteral("2010-03-11"), QStringLiteral("王五"), 10.0, 0);
    // 999 must never appear, which shows that only the asked set is read.
    letter(env, 2, QStringLiteral("2010-03-01"), QStringLiteral("王五"), 999.0); // another account set
    TADOClass query(env.db(), env.prompt);
    QList<ChartPoint> points;
    QVERIFY(RefStatistics::build(query, 1, RefStatistic(statistic), &points));
    QCOMPARE(pointTexts(points), expected);

    // An account set without letters: twelve zero points, and no transactor point.
    QVERIFY(RefStatistics::build(query, 3, RefStatistic(statistic), &points));
    QCOMPARE(pointTexts(points), statistic == 2 ? QStringList() : months({}));
}

// Six names give five points: "Wang" and "wang" merge into one transactor worth 1 + 1 = 2. Chinese
// names sort by pinyin: 陈, 林, 王, 张. Where the Latin name lands is not fixed, so only its value is
// checked.
void TestRefChart::transactorsInChineseOrder() {
    TestEnv env;
    QVERIFY(env.ok());
    accountSets(env, {1});
    for (const char* name : {"张", "Wang", "林", "王", "陈", "wang"})
        letter(env, 1, QStringLiteral("2010-01-01"), QString::fromUtf8(name), 1.0);
    TADOClass query(env.db(), env.prompt);
    QList<ChartPoint> points;
    QVERIFY(RefStatistics::build(query, 1, RefStatistic::FeesPerTransactor, &points));
    QStringList names;
    for (const ChartPoint& p : points)
        names << p.label;
    // 陈 chen, 林 lin, 王 wang, 张 zhang; the two spellings of Wang are one transactor.
    QCOMPARE(names.size(), 5);
    QCOMPARE(names.mid(0, 2), (QStringList{QStringLiteral("陈"), QStringLiteral("林")}));
    QCOMPARE(names.indexOf(QStringLiteral("王")) < names.indexOf(QStringLiteral("张")), true);
    const int latin = std::max(names.indexOf(QStringLiteral("Wang")), names.indexOf(QStringLiteral("wang")));
    QVERIFY(latin >= 0);
    QCOMPARE(points.at(latin).value, 2.0);

    // The group report orders its rows the same way.
    QVERIFY(query.Search(QStringLiteral("Select Transactor From R_RefList Where ItemID=1 "
                                        "Order BY Transactor COLLATE PINYIN,DateStart")));
    QStringList ordered;
    RecordSet& rs = query.Query();
    for (bool more = rs.first(); more; more = rs.next())
        ordered << rs.fieldByName(QStringLiteral("Transactor")).asString();
    QCOMPARE(ordered.indexOf(QStringLiteral("陈")) < ordered.indexOf(QStringLiteral("林")), true);
    QCOMPARE(ordered.indexOf(QStringLiteral("林")) < ordered.indexOf(QStringLiteral("王")), true);
    QCOMPARE(ordered.indexOf(QStringLiteral("王")) < ordered.indexOf(QStringLiteral("张")), true);
}

// Both sets show the same company text, so the set is found by its combo position: GetItemID(1)
// gives 9.
void TestRefChart::accountSetByPosition() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (4, 2010, '2010年', '甲公司'), "
                            "(9, 2011, '2011年', '甲公司')"));
    letter(env, 4, QStringLiteral("2010-01-10"), QStringLiteral("赵"), 1.0);
    letter(env, 9, QStringLiteral("2011-02-10"), QStringLiteral("钱"), 1.0);
    letter(env, 9, QStringLiteral("2011-02-11"), QStringLiteral("钱"), 1.0);
    TFrmRefChart chart(env.ctx());
    QCOMPARE(chart.windowTitle(), QStringLiteral("介绍信统计分析"));
    auto* items = part<QComboBox>(chart, "CBXItem");
    QCOMPARE(items->count(), 2);
    QCOMPARE(items->currentIndex(), 0);
    QCOMPARE(chart.GetItemID(1), 9);
    QVERIFY(chart.points().isEmpty()); // nothing until a statistic is chosen
    // Count per month: set 4 has one letter in January and none in February. After switching to
    // set 9, January has 0 and February 2.
    part<QComboBox>(chart, "CBXSumIF")->setCurrentIndex(0);
    QCOMPARE(chart.points().at(0).value, 1.0);
    QCOMPARE(chart.points().at(1).value, 0.0);
    items->setCurrentIndex(1); // the same company's text, told apart by position
    QCOMPARE(chart.points().at(0).value, 0.0);
    QCOMPARE(chart.points().at(1).value, 2.0);
    QCOMPARE(chart.chart()->title(), QStringLiteral("介绍信统计分析趋势图"));
    QCOMPARE(chart.chart()->titleFont().pixelSize(), 15);
}

// Statistic 2 gives the points 钱 = 10 and 赵 = 1234.5, in pinyin order. Bar, line and pie series
// all hold those two points, and only the chosen kind is visible, bars at first.
void TestRefChart::kindsShareThePoints() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (4, 2010, '2010年', '甲')"));
    letter(env, 4, QStringLiteral("2010-01-10"), QStringLiteral("赵"), 1234.5);
    letter(env, 4, QStringLiteral("2010-02-10"), QStringLiteral("钱"), 10.0);
    TFrmRefChart chart(env.ctx());
    chart.show();
    part<QComboBox>(chart, "CBXSumIF")->setCurrentIndex(2);
    auto* bars = chart.chart()->findChild<QBarSeries*>(QStringLiteral("SeriesBar"));
    auto* line = chart.chart()->findChild<QLineSeries*>(QStringLiteral("SeriesLine"));
    auto* pie = chart.chart()->findChild<QPieSeries*>(QStringLiteral("SeriesPie"));
    QVERIFY(bars && line && pie);
    QVERIFY(bars->isVisible() && !line->isVisible() && !pie->isVisible());
    QCOMPARE(bars->barSets().at(0)->count(), 2);
    QCOMPARE(line->count(), 2);
    QCOMPARE(pie->count(), 2);
    // The value labels use a thousands separator and the 元 unit, and a whole amount drops its
    // decimals: 10 shows as "10元".
    QCOMPARE(chart.valueLabels(), (QStringList{QStringLiteral("10元"), QStringLiteral("1,234.5元")}));
    part<QRadioButton>(chart, "RadioPie")->click();
    QVERIFY(!bars->isVisible() && pie->isVisible());
    // The pie share is 1234.5 / (1234.5 + 10) = 0.99196, shown as 99.2%. The pie carries no value
    // labels of its own.
    QCOMPARE(pie->slices().at(1)->label(), QStringLiteral("赵 99.2%"));
    QVERIFY(pie->slices().at(1)->isLabelVisible());
    QVERIFY(chart.valueLabels().isEmpty());
    part<QRadioButton>(chart, "RadioLine")->click();
    QVERIFY(line->isVisible() && !pie->isVisible());
    QCOMPARE(line->at(1).y(), 1234.5);
    QCOMPARE(chart.points().size(), 2);
    QCOMPARE(line->pen().color(), QColor(Qt::red));
}

// With no account set at all, choosing a statistic yields no points and no message.
void TestRefChart::noAccountSetAtAll() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmRefChart chart(env.ctx());
    QCOMPARE(part<QComboBox>(chart, "CBXItem")->count(), 0);
    part<QComboBox>(chart, "CBXSumIF")->setCurrentIndex(1);
    QVERIFY(chart.points().isEmpty());
    QVERIFY(env.script.shown.isEmpty());
}

QTEST_MAIN(TestRefChart)
#include "tst_refchart.moc"
