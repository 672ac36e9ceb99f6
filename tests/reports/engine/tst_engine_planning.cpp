/*
 * Checks how the layout planner links the bands of one report page. Each data row gives a
 * space-separated band spec. `pageOf` turns that spec into report text with the template-text
 * helpers, `Fr3Reader` reads it into a `ReportTemplate`, and `LayoutPlanner` plans it with a
 * context that resolves no names and a callback that supplies no datasets. `describe` flattens the
 * resulting page plan into one string, which is compared with the expected links. The test then
 * checks that each band left without a data band is named in the planner's warnings.
 */
#include "TemplateText.h"
#include "reports/engine/ExpressionEvaluator.h"
#include "reports/engine/Fr3Reader.h"
#include "reports/engine/LayoutPlan.h"
#include "reports/engine/LayoutPlanner.h"

#include <QtTest>
#include <algorithm>

using namespace reports::engine;
using namespace templatetext;

namespace {

// Every lookup answers NotFound and every aggregate fails, so the band links cannot depend on any
// data value.
class NoNames : public ExpressionContext {
public:
    Lookup lookup(const QString&, QVariant*, QString*) override { return Lookup::NotFound; }
    bool aggregate(const ExpressionNode&, QVariant*, QString*) override { return false; }
};

// "Kind:Name", then optionally ">Child" (the band's Child attribute) and "@top" (its place in the designer,
// in millimetres; otherwise the bands stand in the order written, 10 mm apart).
QByteArray pageOf(const QString& bands) {
    static const QHash<QString, QString> classes = {{"Title", "TfrxReportTitle"},
                                                    {"Summary", "TfrxReportSummary"},
                                                    {"PageHeader", "TfrxPageHeader"},
                                                    {"PageFooter", "TfrxPageFooter"},
                                                    {"Header", "TfrxHeader"},
                                                    {"Footer", "TfrxFooter"},
                                                    {"Master", "TfrxMasterData"},
                                                    {"Detail", "TfrxDetailData"},
                                                    {"Subdetail", "TfrxSubdetailData"},
                                                    {"GroupHeader", "TfrxGroupHeader"},
                                                    {"GroupFooter", "TfrxGroupFooter"},
                                                    {"Child", "TfrxChild"},
                                                    {"ColumnHeader", "TfrxColumnHeader"},
                                                    {"ColumnFooter", "TfrxColumnFooter"},
                                                    {"Overlay", "TfrxOverlay"}};
    // Example: "Master:M>C@20" captures kind Master, name M, child C and top 20; only digits are
    // accepted after '@', so tops are whole non-negative millimetres.
    static const QRegularExpression token(QStringLiteral("^(\\w+):(\\w+)(?:>(\\w+))?(?:@(\\d+))?$"));
    QString body;
    int index = 0;
    for (const QString& t : bands.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto m = token.match(t);
        // An unknown kind or a malformed token stops the test here, but only in builds where
        // Q_ASSERT is compiled in.
        Q_ASSERT_X(m.hasMatch() && classes.contains(m.captured(1)), "pageOf", qPrintable(t));
        QString attrs;
        if (!m.captured(3).isEmpty())
            attrs = QStringLiteral("Child=\"%1\"").arg(m.captured(3));
        // For "Footer:F@30 Master:M@20 Header:H@10" the tops are 30, 20 and 10, so designer order
        // is the reverse of file order; without '@' the third band would get 10 × 2 = 20.
        const double top = m.captured(4).isEmpty() ? 10.0 * index : m.captured(4).toDouble();
        body += band(classes.value(m.captured(1)), m.captured(2), top, 5, attrs, QString());
        ++index;
    }
    return report(body);
}

// "-" marks a missing band, e.g. a group with no footer prints as "G1/-".
QString nameOf(const BandPlan* b) {
    return b ? b->name : QStringLiteral("-");
}

QString joined(const QList<BandPlan*>& bands) {
    QStringList names;
    for (const BandPlan* b : bands)
        names << nameOf(b);
    return names.join(QLatin1Char(','));
}

// The links the planner made, bands in designer order, each with only what it has.
QString describe(const PagePlan& p) {
    QStringList parts;
    QStringList page;
    // Page roles are printed in this fixed order whatever their designer positions, so "page
    // bands" expects title before pageHeader even though PH is written first; masters always come
    // last.
    const QList<QPair<const char*, const BandPlan*>> roles = {
        {"title", p.title},           {"summary", p.summary},           {"pageHeader", p.pageHeader},
        {"pageFooter", p.pageFooter}, {"columnHeader", p.columnHeader}, {"columnFooter", p.columnFooter},
        {"overlay", p.overlay}};
    for (const auto& r : roles)
        if (r.second)
            page << QLatin1String(r.first) + QLatin1Char('=') + r.second->name;
    if (!p.masters.isEmpty())
        page << QStringLiteral("masters=") + joined(p.masters);
    parts << QStringLiteral("page ") + page.join(QLatin1Char(' '));

    std::vector<const BandPlan*> ordered;
    for (const auto& b : p.bands)
        ordered.push_back(b.get());
    // Sorting by designTop makes the output follow designer order rather than whatever order the
    // plan stores bands in; stable_sort keeps the plan's order for equal tops.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const BandPlan* a, const BandPlan* b) { return a->designTop < b->designTop; });
    QStringList orphans;
    for (const BandPlan* b : ordered) {
        QStringList links;
        if (b->header)
            links << QStringLiteral("header=") + b->header->name;
        if (!b->groups.isEmpty()) {
            QStringList groups;
            // Groups are paired with groupFooters by index, and QList::value yields nullptr past
            // the end. One footer for two groups thus prints "G1/-,G2/GF".
            for (qsizetype g = 0; g < b->groups.size(); ++g)
                groups << b->groups.at(g)->name + QLatin1Char('/') + nameOf(b->groupFooters.value(g));
            links << QStringLiteral("groups=") + groups.join(QLatin1Char(','));
        }
        if (b->footer)
            links << QStringLiteral("footer=") + b->footer->name;
        if (!b->details.isEmpty())
            links << QStringLiteral("details=") + joined(b->details);
        if (b->child)
            links << QStringLiteral("child=") + b->child->name;
        // A band with no links is left out entirely, so "page masters=M" alone means M got no
        // header, footer, groups, details or child.
        if (!links.isEmpty())
            parts << b->name + QLatin1Char(' ') + links.join(QLatin1Char(' '));
        // Only header, footer and group bands need an owner; a data band without one becomes a
        // master instead of an orphan.
        const bool serves = b->kind == BandKind::Header || b->kind == BandKind::Footer ||
                            b->kind == BandKind::GroupHeader || b->kind == BandKind::GroupFooter;
        if (serves && !b->owner)
            orphans << b->name;
    }
    if (!orphans.isEmpty())
        parts << QStringLiteral("orphans ") + orphans.join(QLatin1Char(','));
    // The page segment is always present even when empty, which gives strings like "page ; orphans
    // F,H,GF".
    return parts.join(QStringLiteral("; "));
}

} // namespace

class TestPlanning : public QObject {
    Q_OBJECT
private slots:
    void bandLinking_data();
    void bandLinking();
};

// Each row pairs a band spec for `pageOf` with the exact string `describe` must produce.
void TestPlanning::bandLinking_data() {
    QTest::addColumn<QString>("bands");
    QTest::addColumn<QString>("links");

    QTest::newRow("header, data, footer") << "Header:H Master:M Footer:F"
                                          << "page masters=M; M header=H footer=F";
    QTest::newRow("designer order, not file order") << "Footer:F@30 Master:M@20 Header:H@10"
                                                    << "page masters=M; M header=H footer=F";
    QTest::newRow("data band alone") << "Master:M"
                                     << "page masters=M";
    QTest::newRow("two masters keep their own bands")
        << "Header:H1 Master:A Footer:F1 Header:H2 Master:B Footer:F2"
        << "page masters=A,B; A header=H1 footer=F1; B header=H2 footer=F2";
    QTest::newRow("nested groups close inside out")
        << "GroupHeader:G1 GroupHeader:G2 Master:M GroupFooter:GF2 GroupFooter:GF1"
        << "page masters=M; M groups=G1/GF1,G2/GF2";
    QTest::newRow("group footer closes the innermost group")
        << "GroupHeader:G1 GroupHeader:G2 Master:M GroupFooter:GF"
        << "page masters=M; M groups=G1/-,G2/GF";
    QTest::newRow("header above groups, footer below group footer")
        << "Header:H GroupHeader:G Master:M GroupFooter:GF Footer:F"
        << "page masters=M; M header=H groups=G/GF footer=F";
    QTest::newRow("master, detail, subdetail") << "Master:M Detail:D Subdetail:S"
                                               << "page masters=M; M details=D; D details=S";
    QTest::newRow("detail with its header and footer inside the master's")
        << "Header:MH Master:M Header:DH Detail:D Footer:DF Footer:MF"
        << "page masters=M; M header=MH footer=MF details=D; D header=DH footer=DF";
    QTest::newRow("two details of one master") << "Master:M Detail:D1 Detail:D2"
                                               << "page masters=M; M details=D1,D2";
    QTest::newRow("detail without a master stands alone") << "Detail:D Master:M Detail:E"
                                                          << "page masters=D,M; M details=E";
    QTest::newRow("child of a data band") << "Master:M>C Child:C"
                                          << "page masters=M; M child=C";
    QTest::newRow("chain of children") << "Title:T>C1 Child:C1>C2 Child:C2>C3 Child:C3"
                                       << "page title=T; T child=C1; C1 child=C2; C2 child=C3";
    QTest::newRow("child name without case") << "Master:M>child1 Child:Child1"
                                             << "page masters=M; M child=Child1";
    QTest::newRow("only child bands are children") << "Master:M>F Footer:F"
                                                   << "page masters=M; M footer=F";
    QTest::newRow("a band is not its own child") << "Master:M Child:C>C"
                                                 << "page masters=M";
    QTest::newRow("unknown child") << "Master:M>Nowhere"
                                   << "page masters=M";
    // A and B name each other; the expected result keeps A→B and drops B→A.
    QTest::newRow("two children naming each other: the link that closes the cycle goes")
        << "Child:A>B Child:B>A"
        << "page ; A child=B";
    QTest::newRow("cycle entered from a data band") << "Master:M>A Child:A>B Child:B>C Child:C>A"
                                                    << "page masters=M; M child=A; A child=B; B child=C";
    QTest::newRow("two bands sharing a child is no cycle")
        << "Master:M>C Summary:S>C Child:C"
        << "page summary=S masters=M; M child=C; S child=C";
    QTest::newRow("column header and footer") << "ColumnHeader:CH Master:M ColumnFooter:CF"
                                              << "page columnHeader=CH columnFooter=CF masters=M";
    QTest::newRow("page bands") << "PageHeader:PH Title:T Master:M Summary:S PageFooter:PF Overlay:O"
                                << "page title=T summary=S pageHeader=PH pageFooter=PF overlay=O masters=M";
    QTest::newRow("page footer with a child") << "PageFooter:PF>PC Child:PC"
                                              << "page pageFooter=PF; PF child=PC";
    // Orphans are listed in designer order, here F, H, GF as written at tops 0, 10 and 20.
    QTest::newRow("headers and footers without a data band") << "Footer:F Header:H GroupFooter:GF"
                                                             << "page ; orphans F,H,GF";
    QTest::newRow("second footer finds no data band") << "Master:M Footer:F1 Footer:F2"
                                                      << "page masters=M; M footer=F1; orphans F2";
    QTest::newRow("header below its data band serves nothing") << "Master:M Header:H"
                                                               << "page masters=M; orphans H";
}

void TestPlanning::bandLinking() {
    QFETCH(QString, bands);
    QFETCH(QString, links);
    ReportTemplate report;
    Fr3Reader reader;
    // If the generated text cannot be read, the reader's message becomes the failure text.
    QVERIFY2(reader.readData(pageOf(bands), &report), qPrintable(reader.errorString()));
    NoNames names;
    ExpressionEvaluator evaluator(names);
    // The dataset callback returns nullptr for every name, so no band is backed by data and
    // planning rests on band kinds and positions alone.
    LayoutPlanner planner(
        report, [](const QString&) { return nullptr; }, evaluator);
    const ReportPlan plan = planner.plan();
    // pageOf wraps all bands in a single report page, so the plan must have exactly one page.
    QCOMPARE(int(plan.pages.size()), 1);
    QCOMPARE(describe(*plan.pages.front()), links);
    // Every band left without a data band is named once among the warnings.
    const qsizetype at = links.indexOf(QLatin1String("orphans "));
    // at + 8 skips the 8 characters of "orphans ": "…; orphans F,H,GF" yields F, H and GF.
    const QStringList orphans =
        at < 0 ? QStringList() : links.mid(at + 8).split(QLatin1Char(','), Qt::SkipEmptyParts);
    int named = 0;
    for (const QString& w : plan.warnings)
        for (const QString& o : orphans)
            if (w.contains(QLatin1Char(' ') + o + QLatin1Char(' ')) || w.contains(QStringLiteral("：") + o))
                ++named;
    // With no orphans expected, no warning may match, and the count must be 0.
    QCOMPARE(named, int(orphans.size()));
}

// Generates the test executable's main, which runs every private slot of TestPlanning.
QTEST_MAIN(TestPlanning)
#include "tst_engine_planning.moc"
