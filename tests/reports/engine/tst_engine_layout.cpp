/*
 * Checks page layout end to end. Most tests build a template with the report(), band() and memo()
 * helpers, or read a sample file, then give the engine datasets and callbacks and call prepare()
 * or run(). They then inspect the prepared pages' DrawItems by object name, position in
 * millimetres and text, along with errors() and warnings(). Data comes from MemoryDataset or from
 * LinkedDataset, which refilters its rows by the master's current Id each time it is rewound. The
 * last tests compare the MemoMeasurer shortcut with MemoTextLayout, and PageStamp::parts with the
 * cut lines on a page.
 */
#include "TemplateText.h"
#include "fonts/FontFaces.h"
#include "reports/engine/Fr3Reader.h"
#include "reports/engine/LayoutEngine.h"
#include "reports/engine/MemoTextLayout.h"
#include "reports/engine/MemoryDataset.h"
#include "reports/engine/PageStamp.h"
#include "reports/engine/ReportEngine.h"

#include <QPainter>
#include <QtTest>

using namespace reports::engine;
using namespace templatetext;

// Registers DrawItem as a meta-type so a QTest data column can hold a QList<DrawItem>, as
// stampPartsFollowCutLines_data needs.
Q_DECLARE_METATYPE(reports::engine::DrawItem)

namespace {

// Collects plainText() of every item with that name, in the page's drawing order. A name printed
// by several records gives one entry per record; an absent name gives an empty list.
QStringList textsOf(const PreparedPage& page, const QString& objectName) {
    QStringList out;
    for (const DrawItem& d : page.items)
        if (d.objectName == objectName)
            out << d.plainText();
    return out;
}

// Returns the first item with that name as a pointer into page.items, valid only while that page
// lives, or nullptr when no item has the name.
const DrawItem* itemOf(const PreparedPage& page, const QString& objectName) {
    for (const DrawItem& d : page.items)
        if (d.objectName == objectName)
            return &d;
    return nullptr;
}

// Rows 1 to n in one column, each an int; n of 0 gives no rows.
QList<QVariantList> numberedRows(int n) {
    QList<QVariantList> rows;
    for (int i = 1; i <= n; ++i)
        rows.append(QVariantList{i});
    return rows;
}

// Items of an order: the detail dataset follows the current order, as a host's linked query would.
class LinkedDataset : public ReportDataset {
public:
    // Holds the master by reference, so the master must outlive this dataset. All rows are kept in
    // m_all and filtered again on each first().
    LinkedDataset(MemoryDataset& master, QList<QVariantList> rows)
        : m_master(master), m_all(std::move(rows)) {}
    // Rebuilds the visible rows from those whose first column equals the master's current "Id", so
    // calling first() after the master moves shows that master's items. With master Id 2 and rows
    // keyed 1, 2, 2, two rows remain and eof() is false; with no match, eof() is true at once.
    void first() override {
        m_rows.clear();
        const QVariant key = m_master.value(QStringLiteral("Id"));
        for (const QVariantList& r : m_all)
            if (r.at(0) == key)
                m_rows.append(r);
        m_pos = 0;
        m_eof = m_rows.isEmpty();
    }
    // On the last row it sets eof instead of stepping past, so value() still reads a real row
    // after the end.
    void next() override {
        if (m_pos + 1 < m_rows.size())
            ++m_pos;
        else
            m_eof = true;
    }
    // Clears eof even when it cannot step back. At row 0 it returns false and stays put.
    bool prior() override {
        m_eof = false;
        if (m_pos == 0)
            return false;
        --m_pos;
        return true;
    }
    bool eof() const override { return m_eof; }
    bool isEmpty() const override { return m_rows.isEmpty(); }
    // The field names are fixed whatever the rows hold; the first column is the one compared with
    // the master's Id.
    QStringList fieldNames() const override { return {"OrderId", "Qty", "Price"}; }
    bool hasField(const QString& n) const override { return fieldNames().contains(n, Qt::CaseInsensitive); }
    // Finds the column by a case-insensitive whole-name match, so "qty" reads Qty. An unknown name
    // gives column -1, and QVariantList::value then returns an empty QVariant, as does an empty
    // row list.
    QVariant value(const QString& n) const override {
        const int col = int(fieldNames().indexOf(
            QRegularExpression(QStringLiteral("^%1$").arg(n), QRegularExpression::CaseInsensitiveOption)));
        return m_rows.isEmpty() ? QVariant() : m_rows.at(m_pos).value(col);
    }

private:
    MemoryDataset& m_master;
    QList<QVariantList> m_all;
    QList<QVariantList> m_rows;
    int m_pos = 0;
    // Stays true until first() finds rows, so a dataset that was never rewound reads as being at
    // its end.
    bool m_eof = true;
};

} // namespace

// Each slot that has a _data partner runs once for every row that partner adds.
class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void stampPartsFollowCutLines_data();
    void stampPartsFollowCutLines();
    void pageBreaksKeepHeaderAndFooterOnEveryPage_data();
    void pageBreaksKeepHeaderAndFooterOnEveryPage();
    void groupsPrintSumsPerGroup();
    void masterDetailWithHeadersAndFooters();
    void stretchedMemoGrowsBandAndShiftsBelow();
    void startNewPageAndKeepTogether();
    void pageObjectsAndChildBands();
    void repeatedBandsOnEveryPage();
    void paperSizes_data();
    void paperSizes();
    void oversizedBandsDoNotLoop();
    void columnsFillRowsOfCells();
    void pageFooterFirstAndLastPage_data();
    void pageFooterFirstAndLastPage();
    void longMemoSplitsAcrossPages();
    void pageRepeatsPerRecordOfItsDataset();
    void hostValuesVariablesAndErrors();
    void layoutProofTurnsUnknownNamesIntoWarnings();
    void manyErrorsStopTheRun();
    void progressAndCancel();
    void datasetPositionRestored();
    void memoPropertiesFromTemplate();
    void textThatDoesNotFitIsListed_data();
    void textThatDoesNotFitIsListed();
    void cutOffMemosListedOncePerObject();
    void samplesPrepare_data();
    void samplesPrepare();
    void samplesPrepareWithSmallData_data();
    void samplesPrepareWithSmallData();
    void sampleMasterDetailSums();
    void tallBandsStopAtThePageEnd_data();
    void tallBandsStopAtThePageEnd();
    void fixedBandsFillingThePageStopTheRun();
    void oneLineShortcutAnswersAsTheLayout_data();
    void oneLineShortcutAnswersAsTheLayout();
    void shortcutKeepsPagesIdentical_data();
    void shortcutKeepsPagesIdentical();
};

void TestLayout::pageBreaksKeepHeaderAndFooterOnEveryPage_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("rowsPerPage");
    // Printable height 277 mm, header and footer 10 mm each: 25 rows of 10 mm fit a page.
    QTest::newRow("no rows") << 0 << QList<int>{0};
    // Rows print in 10 mm steps between 20 and 277 mm, which leaves 257 mm. 25 rows take 250 mm,
    // and a 26th would end at 280, so it starts page 2. 60 rows split 25, 25, 10, and no rows
    // still make one page with its header and footer.
    QTest::newRow("one page exactly") << 25 << QList<int>{25};
    QTest::newRow("one more") << 26 << QList<int>{25, 1};
    QTest::newRow("three pages") << 60 << QList<int>{25, 25, 10};
}

// The header memo uses [TotalPages#], so its text is compared after layout, when both numbers are
// final.
void TestLayout::pageBreaksKeepHeaderAndFooterOnEveryPage() {
    QFETCH(int, rows);
    QFETCH(QList<int>, rowsPerPage);
    const QByteArray data =
        report(band("TfrxPageHeader", "PH", 0, 10, "",
                    memo("Head", 0, 0, 100, 10, "Page [Page#] of [TotalPages#]")) +
               band("TfrxMasterData", "MasterData1", 20, 10, "DataSetName=\"D\"",
                    memo("Row", 0, 0, 50, 10, "[D.\"N\"]")) +
               band("TfrxPageFooter", "PF", 40, 10, "", memo("Foot", 0, 0, 100, 10, "- [Page#] -")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"N"}, numberedRows(rows));
    engine.setDataset(QStringLiteral("D"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QCOMPARE(engine.pageCount(), int(rowsPerPage.size()));
    int expectedRow = 1;
    for (int p = 0; p < engine.pageCount(); ++p) {
        const PreparedPage& page = engine.pages().at(p);
        QCOMPARE(textsOf(page, "Head"),
                 QStringList{QStringLiteral("Page %1 of %2").arg(p + 1).arg(engine.pageCount())});
        QCOMPARE(textsOf(page, "Foot"), QStringList{QStringLiteral("- %1 -").arg(p + 1)});
        // On every page the header sits at the 10 mm top margin and the footer starts at 277 mm.
        QCOMPARE(itemOf(page, "Head")->rect.top(), 10.0);
        QVERIFY(qAbs(itemOf(page, "Foot")->rect.top() - 277.0) < 0.01);
        const QStringList numbers = textsOf(page, "Row");
        QCOMPARE(numbers.size(), rowsPerPage.at(p));
        for (const DrawItem& d : page.items)
            if (d.objectName == QLatin1String("Row")) {
                // Rows must run 1, 2, 3 and so on across pages; expectedRow ends at rows + 1 only
                // if none was skipped or repeated.
                QCOMPARE(d.plainText(), QString::number(expectedRow++));
                QVERIFY(d.rect.bottom() <= 277.0 + 0.01);
                QVERIFY(d.rect.top() >= 20.0 - 0.01);
            }
    }
    QCOMPARE(expectedRow, rows + 1);
}

// Groups by D."Who" (the &#34; entities stand for quotes inside the attribute) over six rows: A
// with 1 and 2, B with 10, C with 5, 5 and 6.
void TestLayout::groupsPrintSumsPerGroup() {
    const QByteArray data =
        report(band("TfrxGroupHeader", "GH", 10, 8, "Condition=\"D.&#34;Who&#34;\"",
                    memo("GroupName", 0, 0, 50, 8, "Group [D.\"Who\"]")) +
               band("TfrxMasterData", "MasterData1", 20, 6, "DataSetName=\"D\"",
                    memo("Line", 0, 0, 50, 6, "[Line#]. [D.\"Amount\"]")) +
               band("TfrxGroupFooter", "GF", 30, 8, "",
                    memo("GroupSum", 0, 0, 150, 8,
                         "[D.\"Who\"]: [SUM(<D.\"Amount\">, MasterData1)] in [COUNT(MasterData1)], max "
                         "[MAX(<D.\"Amount\">, MasterData1)]")) +
               band("TfrxReportSummary", "Total", 40, 8, "",
                    memo("GrandSum", 0, 0, 100, 8,
                         "[SUM(<D.\"Amount\">, MasterData1) #n%2.2f] / [AVG(<D.\"Amount\">, MasterData1)]")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"Who", "Amount"}, {{"A", 1}, {"A", 2}, {"B", 10}, {"C", 5}, {"C", 5}, {"C", 6}});
    engine.setDataset(QStringLiteral("D"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QCOMPARE(engine.pageCount(), 1);
    const PreparedPage& page = engine.pages().first();
    QCOMPARE(textsOf(page, "GroupName"), QStringList({"Group A", "Group B", "Group C"}));
    // SUM, COUNT and MAX restart at each group: A gives 1 + 2 = 3 over 2 rows, and C gives 5 + 5 +
    // 6 = 16 over 3 rows with a maximum of 6.
    QCOMPARE(textsOf(page, "GroupSum"),
             QStringList({"A: 3 in 2, max 2", "B: 10 in 1, max 10", "C: 16 in 3, max 6"}));
    // The grand total is 1 + 2 + 10 + 5 + 5 + 6 = 29, formatted to two places; the mean, 29 / 6,
    // is printed without a format.
    QCOMPARE(textsOf(page, "GrandSum"), QStringList{"29.00 / 4.833333333333333"});
    // Line# runs on through the groups from 1 to 6 instead of restarting at each header.
    QCOMPARE(textsOf(page, "Line"), QStringList({"1. 1", "2. 2", "3. 10", "4. 5", "5. 5", "6. 6"}));
    // Each footer follows its group's last row and precedes the next group's header.
    QStringList order;
    for (const DrawItem& d : page.items)
        order << d.objectName;
    QCOMPARE(order.join(','),
             QStringLiteral("GroupName,Line,Line,GroupSum,GroupName,Line,GroupSum,GroupName,Line,Line,Line,"
                            "GroupSum,GrandSum"));
}

// An orders band with an item list under its own header and footer, then a footer for the orders.
// Every band holds one memo as tall as the band, which lets the stacking check below compare tops
// and bottoms directly.
void TestLayout::masterDetailWithHeadersAndFooters() {
    const QByteArray data = report(
        band("TfrxMasterData", "Orders", 10, 8, "DataSetName=\"O\"",
             memo("OrderNo", 0, 0, 50, 8, "Order [O.\"Id\"]")) +
        band("TfrxHeader", "ItemsHead", 20, 6, "", memo("ItemsCaption", 0, 0, 50, 6, "Qty x Price")) +
        band("TfrxDetailData", "Items", 30, 6, "DataSetName=\"I\"",
             memo("Item", 0, 0, 80, 6, "[I.\"Qty\"] x [I.\"Price\"] = [<I.\"Qty\"> * <I.\"Price\">]")) +
        band("TfrxFooter", "ItemsFoot", 40, 6, "",
             memo("OrderTotal", 0, 0, 80, 6,
                  "Order total [SUM(<I.\"Qty\"> * <I.\"Price\">, Items) #n%2.2f]")) +
        band("TfrxFooter", "OrdersFoot", 50, 6, "", memo("Orders", 0, 0, 80, 6, "[COUNT(Orders)] orders")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset orders({"Id"}, {{1}, {2}, {3}});
    // Items keyed by order: order 1 has 2 × 1.5 = 3 and 1 × 10 = 10, totalling 13.00; order 3 has
    // 4 × 0.25 = 1; order 2 has none.
    LinkedDataset items(orders, {{1, 2, 1.5}, {1, 1, 10}, {3, 4, 0.25}});
    engine.setDataset(QStringLiteral("O"), &orders);
    engine.setDataset(QStringLiteral("I"), &items);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    const PreparedPage& page = engine.pages().first();
    QStringList lines;
    for (const DrawItem& d : page.items)
        lines << d.plainText();
    // Order 2 has no items: no header, no footer for its empty detail list.
    QCOMPARE(lines, QStringList({"Order 1", "Qty x Price", "2 x 1.5 = 3", "1 x 10 = 10", "Order total 13.00",
                                 "Order 2", "Order 3", "Qty x Price", "4 x 0.25 = 1", "Order total 1.00",
                                 "3 orders"}));
    // Bands stack without gaps from the top margin.
    double y = 10;
    // Each item's top must meet the previous item's bottom, starting from the 10 mm top margin.
    for (const DrawItem& d : page.items) {
        QVERIFY2(qAbs(d.rect.top() - y) < 0.01, qPrintable(d.objectName));
        y = d.rect.bottom();
    }
}

void TestLayout::stretchedMemoGrowsBandAndShiftsBelow() {
    // 80 copies of "word " make 400 characters.
    const QString longText = QString(QStringLiteral("word ")).repeated(80);
    const QByteArray data =
        report(band("TfrxMasterData", "M", 10, 12, "DataSetName=\"D\" Stretched=\"True\"",
                    memo("Body", 0, 0, 40, 6, "[D.\"Text\"]", "StretchMode=\"smActualHeight\"") +
                        memo("Below", 0, 6, 40, 6, "below") +
                        memo("Side", 60, 0, 30, 12, "side", "StretchMode=\"smMaxHeight\"") +
                        memo("Fixed", 100, 0, 30, 6, "[D.\"Text\"]")) +
               band("TfrxReportSummary", "S", 30, 5, "", memo("End", 0, 0, 30, 5, "end")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"Text"}, {{longText}, {QStringLiteral("short")}});
    engine.setDataset(QStringLiteral("D"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    const PreparedPage& page = engine.pages().first();
    QList<const DrawItem*> bodies, belows, sides, fixeds;
    for (const DrawItem& d : page.items) {
        if (d.objectName == QLatin1String("Body"))
            bodies << &d;
        else if (d.objectName == QLatin1String("Below"))
            belows << &d;
        else if (d.objectName == QLatin1String("Side"))
            sides << &d;
        else if (d.objectName == QLatin1String("Fixed"))
            fixeds << &d;
    }
    // Two records give two Body items, one long and one short.
    QCOMPARE(bodies.size(), 2);
    // 400 characters in a 40 mm column need many lines: far more than the 6 mm designed.
    QVERIFY2(bodies[0]->rect.height() > 40, qPrintable(QString::number(bodies[0]->rect.height())));
    // Below was designed to start where Body's 6 mm end; it moves down to follow Body's grown
    // bottom.
    QCOMPARE(belows[0]->rect.top(), bodies[0]->rect.bottom());
    QCOMPARE(sides[0]->rect.bottom(), belows[0]->rect.bottom()); // stretched to the band's new bottom
    QVERIFY(qAbs(fixeds[0]->rect.height() - 6.0) < 0.001);       // no StretchMode: keeps its size
    // The second record starts where the first one's grown band ended, and keeps the design size.
    QCOMPARE(bodies[1]->rect.top(), belows[0]->rect.bottom());
    QVERIFY(qAbs(bodies[1]->rect.height() - 6.0) < 0.001);
    // The summary follows the second record, whose band kept its designed 12 mm.
    QVERIFY(qAbs(itemOf(page, "End")->rect.top() - (bodies[1]->rect.top() + 12)) < 0.001);
}

void TestLayout::startNewPageAndKeepTogether() {
    // Each order on its own page; the first stays with the title.
    {
        const QByteArray data =
            report(band("TfrxReportTitle", "T", 0, 10, "", memo("Title", 0, 0, 20, 10, "Orders")) +
                   band("TfrxMasterData", "M", 10, 10, "DataSetName=\"D\" StartNewPage=\"True\"",
                        memo("N", 0, 0, 20, 10, "[D.\"N\"]")));
        ReportEngine engine;
        QVERIFY(engine.loadFromData(data));
        MemoryDataset ds({"N"}, numberedRows(3));
        engine.setDataset(QStringLiteral("D"), &ds);
        QVERIFY(engine.prepare());
        // StartNewPage puts each of the three records on its own page; the first record shares
        // page 1 with the title.
        QCOMPARE(engine.pageCount(), 3);
        for (int p = 0; p < 3; ++p)
            QCOMPARE(textsOf(engine.pages().at(p), "N"), QStringList{QString::number(p + 1)});
        QCOMPARE(textsOf(engine.pages().at(0), "Title"), QStringList{"Orders"});
    }
    // An order with its items moves whole to the next page instead of splitting.
    for (const bool keep : {false, true}) {
        // An orders band of 100 mm with 20 mm items, run once without and once with KeepTogether
        // on the orders band.
        const QByteArray data =
            report(band("TfrxMasterData", "Orders", 10, 100,
                        QStringLiteral("DataSetName=\"O\" KeepTogether=\"%1\"").arg(keep ? "True" : "False"),
                        memo("OrderNo", 0, 0, 50, 10, "Order [O.\"Id\"]")) +
                   band("TfrxDetailData", "Items", 30, 20, "DataSetName=\"I\"",
                        memo("Item", 0, 0, 50, 10, "item [I.\"Qty\"]")));
        ReportEngine engine;
        QVERIFY(engine.loadFromData(data));
        MemoryDataset orders({"Id"}, {{1}, {2}});
        LinkedDataset items(orders, {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {2, 3, 0}});
        engine.setDataset(QStringLiteral("O"), &orders);
        engine.setDataset(QStringLiteral("I"), &items);
        QVERIFY(engine.prepare());
        // 277 mm: order 1 (100) + item (20) + order 2 (100) leaves 57 mm, room for two of its three items.
        QCOMPARE(engine.pageCount(), 2);
        const PreparedPage& second = engine.pages().at(1);
        // With KeepTogether, order 2 and all three of its items move to page 2; without it, only
        // the item that did not fit goes there.
        if (keep) {
            QCOMPARE(textsOf(second, "OrderNo"), QStringList{"Order 2"});
            QCOMPARE(textsOf(second, "Item"), QStringList({"item 1", "item 2", "item 3"}));
        } else {
            QCOMPARE(textsOf(second, "OrderNo"), QStringList());
            QCOMPARE(textsOf(second, "Item"), QStringList{"item 3"});
        }
    }
}

// Stamp lies outside any band, so it is drawn on each page at its own place, shifted by the
// margins: left 150 becomes 160 and top 5 becomes 15.
void TestLayout::pageObjectsAndChildBands() {
    const QByteArray data =
        report(memo("Stamp", 150, 5, 30, 6, "STAMP [Page#]") +
               band("TfrxMasterData", "M", 10, 100, "DataSetName=\"D\" Child=\"C\"",
                    memo("N", 0, 0, 20, 10, "[D.\"N\"]")) +
               band("TfrxChild", "C", 200, 20, "", memo("Note", 0, 0, 40, 10, "note [D.\"N\"]")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"N"}, numberedRows(3));
    engine.setDataset(QStringLiteral("D"), &ds);
    QVERIFY(engine.prepare());
    QCOMPARE(engine.pageCount(), 2); // 120 mm per record, 277 mm per page
    for (int p = 0; p < engine.pageCount(); ++p) {
        const DrawItem* stamp = itemOf(engine.pages().at(p), "Stamp");
        QVERIFY(stamp);
        QCOMPARE(stamp->plainText(), QStringLiteral("STAMP %1").arg(p + 1));
        QVERIFY(qAbs(stamp->rect.left() - 160) < 0.001 && qAbs(stamp->rect.top() - 15) < 0.001);
    }
    const PreparedPage& first = engine.pages().first();
    QCOMPARE(textsOf(first, "Note"), QStringList({"note 1", "note 2"}));
    // The child band prints right under its data band's 100 mm, whatever its own designed Top of
    // 200.
    QVERIFY(qAbs(itemOf(first, "Note")->rect.top() - (itemOf(first, "N")->rect.top() + 100)) < 0.001);
}

// PaperWidth and PaperHeight win over PaperSize when they are given. Otherwise the size follows
// the PaperSize code and Orientation, and with nothing given it is 210 × 297 mm.
void TestLayout::paperSizes_data() {
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("written size wins")
        << "PaperWidth=\"120\" PaperHeight=\"60\" PaperSize=\"9\"" << QSizeF(120, 60);
    QTest::newRow("landscape written")
        << "PaperWidth=\"297\" PaperHeight=\"210\" Orientation=\"poLandscape\"" << QSizeF(297, 210);
    QTest::newRow("A5 by code") << "PaperSize=\"11\"" << QSizeF(148, 210);
    QTest::newRow("A4 landscape by code")
        << "PaperSize=\"9\" Orientation=\"poLandscape\"" << QSizeF(297, 210);
    QTest::newRow("nothing said") << "" << QSizeF(210, 297);
}

// The page is built from the attributes alone, with no bands, and the size of page 0 is read back.
void TestLayout::paperSizes() {
    QFETCH(QString, attrs);
    QFETCH(QSizeF, size);
    ReportEngine engine;
    QVERIFY(engine.loadFromData(
        QStringLiteral("<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage Name=\"P\" %1/></TfrxReport>")
            .arg(attrs)
            .toUtf8()));
    QVERIFY(engine.prepare());
    QCOMPARE(engine.pageSize(0), size);
}

// A 20 mm title on page 1 only; a page header from page 2 on; a column header on every page; a
// list header reprinted while its list goes on; 30 mm rows; a 50 mm summary; and an overlay.
void TestLayout::repeatedBandsOnEveryPage() {
    const QByteArray data = report(
        band("TfrxReportTitle", "RT", 0, 20, "", memo("Title", 0, 0, 100, 20, "TITLE")) +
        band("TfrxPageHeader", "PH", 10, 10, "PrintOnFirstPage=\"False\"",
             memo("PageHead", 0, 0, 100, 10, "head [Page#]")) +
        band("TfrxColumnHeader", "CH", 15, 5, "", memo("Columns", 0, 0, 100, 5, "No. | Name")) +
        band("TfrxHeader", "H", 20, 5, "ReprintOnNewPage=\"True\"", memo("ListHead", 0, 0, 100, 5, "list")) +
        band("TfrxMasterData", "M", 30, 30, "DataSetName=\"D\"", memo("N", 0, 0, 20, 30, "[D.\"N\"]")) +
        band("TfrxReportSummary", "S", 40, 50, "", memo("Sum", 0, 0, 50, 50, "rows: [COUNT(M)]")) +
        band("TfrxOverlay", "O", 50, 10, "", memo("Draft", 50, 100, 50, 10, "DRAFT")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"N"}, numberedRows(16));
    engine.setDataset(QStringLiteral("D"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    // Page 1: title 20 + columns 5 + list 5, then 8 rows of 30 mm (240, up to 280 < 287).
    // Page 2: head 10 + columns 5 + list 5, then 8 rows; the summary (50 mm) does not fit below them.
    QCOMPARE(engine.pageCount(), 3);
    const auto& pages = engine.pages();
    QCOMPARE(textsOf(pages[0], "Title"), QStringList{"TITLE"});
    QCOMPARE(textsOf(pages[1], "Title"), QStringList());
    QCOMPARE(textsOf(pages[0], "PageHead"), QStringList());
    QCOMPARE(textsOf(pages[1], "PageHead"), QStringList{"head 2"});
    // The title starts at the 10 mm top margin, since page 1 has no page header above it.
    QCOMPARE(itemOf(pages[0], "Title")->rect.top(), 10.0);
    for (int p = 0; p < 3; ++p) {
        QCOMPARE(textsOf(pages[p], "Columns").size(), 1);
        QCOMPARE(textsOf(pages[p], "Draft"), QStringList{"DRAFT"});
        // The overlay memo at Top 100 lands at 110, offset only by the top margin and not by the
        // band's place in the design.
        QVERIFY(qAbs(itemOf(pages[p], "Draft")->rect.top() - 110) <
                0.01); // the overlay lies over the page's top
        QCOMPARE(pages[p].items.last().objectName, QStringLiteral("Draft")); // and over everything else
    }
    QCOMPARE(textsOf(pages[0], "ListHead").size(), 1);
    QCOMPARE(textsOf(pages[1], "ListHead").size(), 1); // reprinted with the list it heads
    QCOMPARE(textsOf(pages[2], "ListHead").size(), 0); // the list has ended
    QCOMPARE(textsOf(pages[0], "N").size(), 8);
    QCOMPARE(textsOf(pages[1], "N").size(), 8);
    // COUNT(M) counts all 16 rows across the pages.
    QCOMPARE(textsOf(pages[2], "Sum"), QStringList{"rows: 16"});
}

// Records are 130 mm, so two fill the 267 mm above the 10 mm footer, and five records make three
// pages. The flags drop the footer from page 1, page 3 or both.
void TestLayout::pageFooterFirstAndLastPage_data() {
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QStringList>("footers");
    QTest::newRow("every page") << "" << QStringList({"1", "2", "3"});
    QTest::newRow("not on the first") << "PrintOnFirstPage=\"False\"" << QStringList({"2", "3"});
    QTest::newRow("not on the last") << "PrintOnLastPage=\"False\"" << QStringList({"1", "2"});
    QTest::newRow("neither") << "PrintOnFirstPage=\"False\" PrintOnLastPage=\"False\"" << QStringList({"2"});
}

// Footer texts of all pages are collected in order, so a page without a footer shows as a gap in
// the numbers.
void TestLayout::pageFooterFirstAndLastPage() {
    QFETCH(QString, flags);
    QFETCH(QStringList, footers);
    const QByteArray data = report(
        band("TfrxMasterData", "M", 10, 130, "DataSetName=\"D\"", memo("N", 0, 0, 20, 10, "[D.\"N\"]")) +
        band("TfrxPageFooter", "PF", 20, 10, flags, memo("Foot", 0, 0, 20, 10, "[Page#]")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"N"}, numberedRows(5)); // two records a page
    engine.setDataset(QStringLiteral("D"), &ds);
    QVERIFY(engine.prepare());
    QCOMPARE(engine.pageCount(), 3);
    QStringList printed;
    for (const PreparedPage& page : engine.pages())
        printed += textsOf(page, "Foot");
    QCOMPARE(printed, footers);
}

void TestLayout::columnsFillRowsOfCells() {
    // Labels three across, 60 mm wide with 5 mm between, 100 mm tall: two rows a page.
    const QByteArray data =
        report(band("TfrxMasterData", "Labels", 10, 100,
                    QStringLiteral("DataSetName=\"D\" Columns=\"3\" ColumnWidth=\"%1\" ColumnGap=\"%2\"")
                        .arg(px(60), px(5)),
                    memo("Label", 0, 0, 60, 100, "[D.\"N\"]")) +
               band("TfrxFooter", "F", 20, 10, "", memo("Count", 0, 0, 60, 10, "[COUNT(Labels)] labels")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"N"}, numberedRows(7));
    engine.setDataset(QStringLiteral("D"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    // Seven labels at three per row and two rows per page: six on page 1 and one on page 2.
    QCOMPARE(engine.pageCount(), 2);
    QList<QPointF> places;
    for (int p = 0; p < 2; ++p)
        for (const DrawItem& d : engine.pages()[p].items)
            if (d.objectName == QLatin1String("Label"))
                places << QPointF(std::round(d.rect.left()), std::round(d.rect.top()) + p * 1000);
    // Positions are rounded, and page 2 is offset by 1000 so one list can hold both pages. Columns
    // start at 10, 75 (10 + 60 + 5) and 140, rows at 10 and 110, and the seventh label opens page
    // 2.
    QCOMPARE(places,
             QList<QPointF>({{10, 10}, {75, 10}, {140, 10}, {10, 110}, {75, 110}, {140, 110}, {10, 1010}}));
    // The footer starts below the unfinished last row.
    QCOMPARE(textsOf(engine.pages()[1], "Count"), QStringList{"7 labels"});
    // The footer goes right under the 100 mm row that starts at 10, so at 110, even though that
    // row holds one label out of three.
    QVERIFY(qAbs(itemOf(engine.pages()[1], "Count")->rect.top() - 110) < 0.01);
}

// Each 400 mm record is taller than the page, so each gets a page of its own: three records make
// three pages.
void TestLayout::oversizedBandsDoNotLoop() {
    const QByteArray data = report(
        band("TfrxPageHeader", "PH", 0, 10, "", memo("Head", 0, 0, 50, 10, "head")) +
        band("TfrxMasterData", "M", 10, 400, "DataSetName=\"D\"", memo("N", 0, 0, 20, 10, "[D.\"N\"]")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"N"}, numberedRows(3));
    engine.setDataset(QStringLiteral("D"), &ds);
    QVERIFY(engine.prepare());
    // A band taller than the page gets a page of its own and runs off its bottom; it never waits for room.
    QCOMPARE(engine.pageCount(), 3);
    for (int p = 0; p < 3; ++p)
        QCOMPARE(textsOf(engine.pages()[p], "N"), QStringList{QString::number(p + 1)});
}

void TestLayout::longMemoSplitsAcrossPages() {
    QStringList paragraphs;
    for (int i = 1; i <= 120; ++i)
        paragraphs << QStringLiteral("paragraph %1").arg(i);
    // 120 short paragraphs joined by line breaks, far more than one page holds in a 100 mm column.
    const QString text = paragraphs.join('\n');
    const QByteArray data = report(
        band("TfrxPageHeader", "PH", 0, 10, "", memo("Head", 0, 0, 50, 10, "head [Page#]")) +
        band("TfrxMasterData", "M", 10, 12, "DataSetName=\"D\" Stretched=\"True\"",
             memo("Long", 0, 0, 100, 6, "[D.\"Text\"]", "StretchMode=\"smActualHeight\" Frame.Typ=\"15\"") +
                 memo("After", 0, 6, 100, 6, "after")) +
        band("TfrxPageFooter", "PF", 20, 10, "", memo("Foot", 0, 0, 50, 10, "foot")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"Text"}, {{text}});
    engine.setDataset(QStringLiteral("D"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QVERIFY2(engine.pageCount() >= 2, qPrintable(QString::number(engine.pageCount())));
    QStringList parts;
    for (int p = 0; p < engine.pageCount(); ++p) {
        const PreparedPage& page = engine.pages().at(p);
        QCOMPARE(textsOf(page, "Head").size(), 1);
        QCOMPARE(textsOf(page, "Foot").size(), 1);
        for (const DrawItem& d : page.items) {
            // Only items of band M are checked; the header and footer are outside it.
            if (d.bandName != QLatin1String("M"))
                continue;
            // Nothing of the band runs into the footer.
            QVERIFY2(d.rect.bottom() <= 277.001, qPrintable(QStringLiteral("%1 on page %2 ends at %3")
                                                                .arg(d.objectName)
                                                                .arg(p + 1)
                                                                .arg(d.rect.bottom())));
            if (d.objectName == QLatin1String("Long")) {
                // MemoTextLayout must need no more than the height of each printed part, so no
                // part hides a line.
                QVERIFY(MemoTextLayout(d).requiredHeight() <=
                        d.rect.height() + 0.01); // each part shows all its lines
                parts << d.text;
            }
        }
    }
    QVERIFY(parts.size() >= 2);
    // Joining the parts with line breaks rebuilds the text, so the splits fall between lines and
    // no line is lost or doubled.
    QCOMPARE(parts.join('\n'), text); // every line once, in order
    QCOMPARE(textsOf(engine.pages().last(), "After"), QStringList{"after"});
    // After follows the last part of Long directly, on the last page.
    QCOMPARE(itemOf(engine.pages().last(), "After")->rect.top(),
             itemOf(engine.pages().last(), "Long")->rect.bottom());
}

void TestLayout::pageRepeatsPerRecordOfItsDataset() {
    // One letter per record of the page's dataset; each letter's own page count restarts.
    const QByteArray data =
        report(band("TfrxReportTitle", "T", 0, 10, "", memo("Name", 0, 0, 80, 10, "To [L.\"Name\"]")) +
                   band("TfrxMasterData", "Lines", 10, 100, "DataSetName=\"X\"",
                        memo("Line", 0, 0, 80, 10, "[X.\"N\"]")) +
                   band("TfrxPageFooter", "PF", 20, 10, "",
                        memo("Foot", 0, 0, 80, 10, "[Page] [Page#]/[TotalPages#]")),
               "DataSetName=\"L\"");
    // The last argument to report() gives the page DataSetName L, so the whole page, title
    // included, runs once per letter.
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset letters({"Name"}, {{"Zhang"}, {"Li"}});
    // Lines of 100 mm: the 10 mm title and two lines fit the first page, and the third line needs
    // a second.
    MemoryDataset lines({"N"}, numberedRows(3)); // 3 x 100 mm: two pages per letter
    engine.setDataset(QStringLiteral("L"), &letters);
    engine.setDataset(QStringLiteral("X"), &lines);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QCOMPARE(engine.pageCount(), 4);
    QStringList names, feet;
    for (const PreparedPage& page : engine.pages()) {
        names += textsOf(page, "Name");
        feet += textsOf(page, "Foot");
    }
    QCOMPARE(names, QStringList({"To Zhang", "To Li"}));
    // [Page] restarts for each letter (1, 2, 1, 2), while [Page#] and [TotalPages#] run over all
    // four pages.
    QCOMPARE(feet, QStringList({"1 1/4", "2 2/4", "1 3/4", "2 4/4"}));
    // Page index 2 is the first page of the second letter, so it repeats the title.
    QCOMPARE(textsOf(engine.pages().at(2), "Name"), QStringList{"To Li"});
}

void TestLayout::hostValuesVariablesAndErrors() {
    const QByteArray data = report(
        band("TfrxReportTitle", "T", 0, 10, "",
             memo("Project", 0, 0, 100, 10, "工程：[{工程名称}]") +
                 memo("Combined", 0, 0, 100, 10, "[Greeting]") +
                 memo("Year", 0, 0, 100, 10, "[<{帐套年度}> + 1]") +
                 memo("EmptyField", 0, 0, 100, 10, "技术负责人：[{技术负责人}]") +
                 memo("Fallback", 0, 0, 100, 10, "[{公司名称}]")),
        QString(),
        "<Variables><item Name=\" 介络信报表变量\"/><item Name=\"Greeting\" Value=\"'致' + "
        "&#60;{工程名称}&#62;\"/>"
        "<item Name=\"{工程名称}\" Value=\"\"/><item Name=\"{公司名称}\" Value=\"'未填写'\"/></Variables>");
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    QStringList asked;
    // The callback is asked for names first; an empty QVariant means it does not know the name.
    engine.setValueCallback([&](const QString& name, QString*) -> QVariant {
        asked << name;
        if (name == QStringLiteral("{工程名称}"))
            return QStringLiteral("跨江大桥");
        if (name == QStringLiteral("{帐套年度}"))
            return 2010;
        // An empty QString is an answer. A name with no template variable then prints empty, while
        // a name that also has a variable falls back to that variable's value.
        if (name == QStringLiteral("{技术负责人}") || name == QStringLiteral("{公司名称}"))
            return QString(); // the host's field is empty
        return {};
    });
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    const PreparedPage& page = engine.pages().first();
    QCOMPARE(textsOf(page, "Project"), QStringList{"工程：跨江大桥"});
    QCOMPARE(textsOf(page, "Combined"), QStringList{"致跨江大桥"});
    QCOMPARE(textsOf(page, "Year"), QStringList{"2011"});
    QCOMPARE(textsOf(page, "EmptyField"), QStringList{"技术负责人："}); // answered empty: not an unknown name
    QCOMPARE(textsOf(page, "Fallback"), QStringList{"未填写"});         // an empty answer does not win
    QVERIFY(asked.contains(QStringLiteral("{工程名称}")));
    // Greeting is a template variable, yet the callback still receives its name.
    QVERIFY(asked.contains(QStringLiteral("Greeting"))); // the host is asked before the variables

    // A host that cannot convert fails the run: the error names the memo, and no pages are handed out.
    engine.setValueCallback([](const QString& name, QString* error) -> QVariant {
        if (name == QStringLiteral("{工程名称}"))
            *error = QStringLiteral("'' is not a valid date");
        return {};
    });
    // Setting *error fails the run even though the callback returns an empty QVariant. The first
    // error must name the memo Project and carry the host's text.
    QVERIFY(!engine.prepare());
    QCOMPARE(engine.pageCount(), 0);
    QVERIFY2(engine.errors().first().contains(QStringLiteral("Project")),
             qPrintable(engine.errors().first()));
    QVERIFY(engine.errors().first().contains(QStringLiteral("'' is not a valid date")));
}

void TestLayout::layoutProofTurnsUnknownNamesIntoWarnings() {
    const QByteArray data =
        report(band("TfrxReportTitle", "T", 0, 10, "",
                    memo("Unknown", 0, 0, 100, 10, "[{没有的宏}]|[Missing.\"F\"]|[1 + 1]")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    // By default each unknown name is an error, one for the braced name and one for the dataset;
    // [1 + 1] is fine.
    QVERIFY(!engine.prepare());
    QCOMPARE(engine.errors().size(), 2);
    QVERIFY(engine.errors().at(0).contains(QStringLiteral("未知的名称“{没有的宏}”")));
    QVERIFY(engine.errors().at(1).contains(QStringLiteral("未知的数据集“Missing”")));

    engine.setUnresolvedNamesAreWarnings(true);
    QVERIFY(engine.prepare());
    // As warnings, unknown names print as empty text, so the memo reads "||2".
    QCOMPARE(textsOf(engine.pages().first(), "Unknown"), QStringList{"||2"});
    QCOMPARE(engine.warnings().size(), 2);
}

void TestLayout::manyErrorsStopTheRun() {
    const QByteArray data = report(band("TfrxMasterData", "M", 10, 5, "DataSetName=\"D\"",
                                        memo("Bad", 0, 0, 50, 5, "[StrToInt(<D.\"N\">)]")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"N"});
    for (int i = 0; i < 5000; ++i)
        ds.addRow({QStringLiteral("x%1").arg(i)}); // every row a different error
    engine.setDataset(QStringLiteral("D"), &ds);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!engine.prepare());
    // Errors stop at MaxErrors, and one more message tells that the run stopped, so 5000 bad rows
    // give MaxErrors + 1 messages and not 5000.
    QCOMPARE(engine.errors().size(), LayoutEngine::MaxErrors + 1);
    QVERIFY(engine.errors().first().contains(QStringLiteral("“x0”不是数字")));
    QVERIFY(engine.errors().last().contains(QStringLiteral("停止生成")));
    // The short time shows the run stops early instead of working through every row.
    QVERIFY(timer.elapsed() < 2000);
}

void TestLayout::progressAndCancel() {
    const QByteArray data = report(band("TfrxMasterData", "M", 10, 100, "DataSetName=\"D\"",
                                        memo("N", 0, 0, 20, 10, "[D.\"N\"] of [TotalPages#]")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"N"}, numberedRows(10)); // two records a page: five pages, in two passes
    engine.setDataset(QStringLiteral("D"), &ds);
    QList<QPair<int, int>> calls;
    engine.setProgressCallback([&](int pass, int pages) {
        calls.append({pass, pages});
        return true;
    });
    QVERIFY(engine.prepare());
    QCOMPARE(engine.pageCount(), 5);
    // [TotalPages#] forces a second pass. There are ten calls in all: the first with pass 1 and 0
    // pages, the last with pass 2 and 4.
    QCOMPARE(calls.size(), 10);
    QCOMPARE(calls.first(), qMakePair(1, 0));
    QCOMPARE(calls.last(), qMakePair(2, 4));

    // Returning false cancels the run. This callback does so once two pages are done, so the run
    // ends with only the cancel message and no pages.
    engine.setProgressCallback([](int, int pages) { return pages < 2; });
    QVERIFY(!engine.prepare());
    QCOMPARE(engine.errors(), QStringList{"报表已取消。"});
    QCOMPARE(engine.pageCount(), 0);
    QCOMPARE(ds.currentRow(), 0); // put back where it was, cancelled or not
}

void TestLayout::datasetPositionRestored() {
    const QByteArray data = report(
        band("TfrxMasterData", "M", 10, 10, "DataSetName=\"D\"", memo("N", 0, 0, 20, 10, "[D.\"N\"]")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"N"}, numberedRows(5));
    // The dataset is left on row 2 before the run. The run still prints all five rows from the
    // first, then puts the cursor back on row 2.
    ds.setCurrentRow(2);
    engine.setDataset(QStringLiteral("D"), &ds);
    QVERIFY(engine.prepare());
    QCOMPARE(textsOf(engine.pages().first(), "N").size(), 5);
    QCOMPARE(ds.currentRow(), 2);
}

// Once the entities are read, the Filter is <D."Cost"> > 1, which drops the 0.5 row and keeps the
// first and third.
void TestLayout::memoPropertiesFromTemplate() {
    const QByteArray data = report(
        band("TfrxMasterData", "M", 10, 6, "DataSetName=\"D\" Filter=\"&#60;D.&#34;Cost&#34;&#62; &#62; 1\"",
             memo("Money", 0, 0, 30, 6, "[D.\"Cost\"]",
                  "DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2f\"") +
                 memo("Day", 30, 0, 30, 6, "[D.\"When\"]",
                      "DisplayFormat.Kind=\"fkDateTime\" DisplayFormat.FormatStr=\"dd.mm.yyyy\"") +
                 memo("Inline", 60, 0, 30, 6, "[D.\"Cost\" #n0.0]",
                      "DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2f\"") +
                 memo("Zero", 90, 0, 20, 6, "[D.\"Zero\"]", "HideZeros=\"True\"") +
                 memo("Literal", 110, 0, 20, 6, "[D.\"Cost\"]", "AllowExpressions=\"False\"") +
                 memo("Bound", 130, 0, 20, 6, "ignored", "DataSetName=\"D\" DataField=\"Name\"") +
                 QStringLiteral(
                     "<TfrxMemoView Name=\"PerExpression\" Left=\"0\" Top=\"0\" Width=\"100\" Height=\"20\" "
                     "Text=\"[D.&#34;Cost&#34;] on [D.&#34;When&#34;] ([D.&#34;Zero&#34;])\"><Formats>"
                     "<item FormatStr=\"%2.1f\" Kind=\"fkNumeric\"/><item FormatStr=\"yyyy/mm/dd\" "
                     "Kind=\"fkDateTime\"/>"
                     "<item/></Formats></TfrxMemoView>")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"Cost", "When", "Zero", "Name"}, {{3, QDate(2011, 3, 25), 0, "first"},
                                                        {0.5, QDate(2011, 3, 26), 1, "filtered out"},
                                                        {12.345, QDate(2011, 3, 27), 2, "third"}});
    engine.setDataset(QStringLiteral("D"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    const PreparedPage& page = engine.pages().first();
    // %2.2f prints 3 as 3.00 and 12.345 as 12.35.
    QCOMPARE(textsOf(page, "Money"), QStringList({"3.00", "12.35"}));
    QCOMPARE(textsOf(page, "Day"), QStringList({"25.03.2011", "27.03.2011"}));
    // The format written inside the brackets, #n0.0, wins over the memo's DisplayFormat.
    QCOMPARE(textsOf(page, "Inline"), QStringList({"3.0", "12.3"}));
    QCOMPARE(textsOf(page, "Zero"), QStringList{"2"}); // the zero of the first row prints nothing
    // With AllowExpressions False, the brackets print as written.
    QCOMPARE(textsOf(page, "Literal"), QStringList({"[D.\"Cost\"]", "[D.\"Cost\"]"}));
    // A memo bound by DataSetName and DataField prints the field's value instead of its own text.
    QCOMPARE(textsOf(page, "Bound"), QStringList({"first", "third"}));
    // The Formats items apply to the bracketed expressions in order: the first gets %2.1f, the
    // second yyyy/mm/dd, and the third, an empty item, prints the plain value.
    QCOMPARE(textsOf(page, "PerExpression"),
             QStringList({"3.0 on 2011/03/25 (0)", "12.3 on 2011/03/27 (2)"}));
}

void TestLayout::textThatDoesNotFitIsListed_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QSizeF>("box"); // millimetres
    QTest::addColumn<bool>("stretchedBand");
    QTest::addColumn<bool>("listed");
    // 67 copies of a three-character word make 201 characters.
    const QString long200 = QStringLiteral("介绍信").repeated(67);
    QTest::newRow("short text fits") << "短文本"
                                     << "" << QSizeF(50, 10) << false << false;
    QTest::newRow("wrapped past its height") << long200 << "" << QSizeF(50, 10) << false << true;
    QTest::newRow("long text in a box big enough") << long200 << "" << QSizeF(190, 100) << false << false;
    QTest::newRow("lines past its height") << "一\n二\n三\n四\n五\n六"
                                           << "" << QSizeF(50, 10) << false << true;
    // Without word wrap the line runs past the 30 mm width instead of down, and that counts as not
    // fitting; three letters fit.
    QTest::newRow("clipped without word wrap") << "A line far too long for a narrow box"
                                               << "WordWrap=\"False\"" << QSizeF(30, 10) << false << true;
    QTest::newRow("short enough without word wrap")
        << "abc"
        << "WordWrap=\"False\"" << QSizeF(30, 10) << false << false;
    QTest::newRow("right aligned, clipped on the left")
        << "A line far too long for a narrow box"
        << "WordWrap=\"False\" HAlign=\"haRight\"" << QSizeF(30, 10) << false << true;
    // A stretching memo goes unlisted only when its band stretches too; either one alone leaves
    // the text cut.
    QTest::newRow("stretching memo in a stretching band")
        << long200 << "StretchMode=\"smActualHeight\"" << QSizeF(50, 10) << true << false;
    QTest::newRow("stretch mode in a band that does not stretch")
        << long200 << "StretchMode=\"smActualHeight\"" << QSizeF(50, 10) << false << true;
    QTest::newRow("memo that does not stretch in a stretching band")
        << long200 << "" << QSizeF(50, 10) << true << true;
    // Rotated 90 degrees, the 201 characters still do not fit a 10 × 50 mm box, while two
    // characters do.
    QTest::newRow("sideways past its width")
        << long200 << "Rotation=\"90\"" << QSizeF(10, 50) << false << true;
    QTest::newRow("sideways and fitting") << "竖排"
                                          << "Rotation=\"90\"" << QSizeF(10, 50) << false << false;
    // The expression's value, 240 characters from V, is what overflows, not the memo's own five
    // characters.
    QTest::newRow("an expression's value past the box") << "[<V>]"
                                                        << "" << QSizeF(50, 10) << false << true;
}

void TestLayout::textThatDoesNotFitIsListed() {
    QFETCH(QString, text);
    QFETCH(QString, attrs);
    QFETCH(QSizeF, box);
    QFETCH(bool, stretchedBand);
    QFETCH(bool, listed);
    // The title band is 5 mm taller than the box. V holds a 240-character string, used by the last
    // row.
    const QByteArray data =
        report(band("TfrxReportTitle", "T", 0, box.height() + 5, stretchedBand ? "Stretched=\"True\"" : "",
                    memo("Memo12", 0, 0, box.width(), box.height(), text, attrs)),
               QString(),
               QStringLiteral("<Variables><item Name=\"V\" Value=\"'%1'\"/></Variables>")
                   .arg(QStringLiteral("很长的变量值").repeated(40)));
    ReportEngine engine;
    QVERIFY2(engine.loadFromData(data), qPrintable(engine.errors().join('\n')));
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    // A listed memo gives exactly one warning and no other warning at all.
    QCOMPARE(engine.warnings().filter(QStringLiteral("文本超出框：“")).size(), listed ? 1 : 0);
    QCOMPARE(engine.warnings().size(), listed ? 1 : 0);
    // Warnings quote the text, not the object's name, so Memo12 must not appear.
    QVERIFY(engine.warnings().filter(QStringLiteral("Memo12")).isEmpty());
}

void TestLayout::cutOffMemosListedOncePerObject() {
    // 80 characters that never fit a 20 × 5 mm or a 10 × 5 mm box.
    const QString tooLong = QStringLiteral("放不下的一行文字").repeated(10);
    const QByteArray data = report(
        band("TfrxMasterData", "M", 0, 10, "DataSetName=\"D\"",
             memo("Row", 0, 0, 20, 5, "[D.\"N\"] " + tooLong) + memo("Fits", 30, 0, 20, 5, "[D.\"N\"]")) +
        band("TfrxPageFooter", "PF", 40, 10, "", memo("Foot", 0, 0, 10, 5, tooLong + "[Page#]")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"N"}, numberedRows(80));
    engine.setDataset(QStringLiteral("D"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    // 80 rows of 10 mm need several pages, yet each memo is listed once. The quote of the template
    // text stops at 30 characters, "N " and 28 of tooLong, where the field shows by its name; the
    // quote of the printed text stops at 16, "1 " and 14. Fits is never listed.
    QVERIFY(engine.pageCount() > 1);
    // Each named once, by its words and fields, with the page it was first cut on and what a field printed.
    QCOMPARE(engine.warnings(),
             QStringList({QStringLiteral("文本超出框：“N %1…”（第 1 页，印出“1 %2…”）").arg(tooLong.left(28), tooLong.left(14)),
                          QStringLiteral("文本超出框：“%1…”（第 1 页，印出“%2…”）").arg(tooLong.left(30), tooLong.left(16))}));
}

// Sample templates from SAMPLES_DIR, each with name parts that must appear in the warnings.
void TestLayout::samplesPrepare_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("warningParts");
    QTest::newRow("v4.11") << "atlemarkeng_DELPHI-FastReport_4.fr3" << QStringList();
    QTest::newRow("v4.7") << "SLC-Delphi_AlgunsReatoriosFastReport_Delphi_PedidoProdVenda_Agrupa.fr3"
                          << QStringList();
    QTest::newRow("v5.4 GBK") << "liuying1129_yklis-release_report_Cur.fr3" << QStringList{"SCSYDW"};
    QTest::newRow("label") << "liuying1129_SRC_LIS_TubeLabels.fr3" << QStringList{"BarCode7", "申请科室"};
    QTest::newRow("v6") << "bogdanpolak_fastreport-vcl-demo_02-CustomerSales-MasterDetail.fr3"
                        << QStringList();
}

void TestLayout::samplesPrepare() {
    QFETCH(QString, file);
    QFETCH(QStringList, warningParts);
    ReportEngine engine;
    QVERIFY2(engine.loadFromFile(QStringLiteral(SAMPLES_DIR "/") + file),
             qPrintable(engine.errors().join('\n')));
    // Every dataset the template lists, empty.
    std::vector<std::unique_ptr<MemoryDataset>> datasets;
    // One empty MemoryDataset for each dataset the template declares, kept alive in the vector
    // until the test ends.
    for (const TemplateNode& item : engine.reportTemplate().datasets()) {
        datasets.push_back(std::make_unique<MemoryDataset>());
        engine.setDataset(item.value(QStringLiteral("DataSetName")), datasets.back().get());
    }
    // Unknown names are warnings here, since no host answers them.
    engine.setUnresolvedNamesAreWarnings(true);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QVERIFY(engine.pageCount() >= 1);
    const QString warnings = engine.warnings().join('\n');
    for (const QString& part : warningParts)
        QVERIFY2(warnings.contains(part), qPrintable(warnings));
    // Unsupported objects are listed once, not once per page.
    for (const QString& w : engine.warnings())
        QCOMPARE(engine.warnings().count(w), 1);
    for (int i = 0; i < engine.pageCount(); ++i) {
        // Each page is painted into a 200 × 280 image scaled by 200 over the page width on both
        // axes; the test checks only that painting runs through.
        QImage image(200, 280, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(200 / engine.pageSize(i).width(), 200 / engine.pageSize(i).width());
        engine.paintPage(i, painter);
    }
}

// The same rows as samplesPrepare; the warning parts are not used here.
void TestLayout::samplesPrepareWithSmallData_data() {
    samplesPrepare_data();
}

void TestLayout::samplesPrepareWithSmallData() {
    QFETCH(QString, file);
    ReportEngine engine;
    QVERIFY(engine.loadFromFile(QStringLiteral(SAMPLES_DIR "/") + file));
    // Three records in every dataset, with every field the template names; numbers serve as text, amounts
    // and day numbers alike.
    QMap<QString, QStringList> fields; // by alias in lower case: templates are not consistent about case
    // Makes sure the alias has a list and adds the field once, ignoring case; an empty name only
    // creates the entry.
    auto addField = [&](const QString& alias, const QString& name) {
        QStringList& list = fields[alias.toLower()];
        if (!name.isEmpty() && !list.contains(name, Qt::CaseInsensitive))
            list << name;
    };
    // Matches alias."Field" inside any attribute value; D."Amount", for example, gives D and
    // Amount.
    const QRegularExpression field(QStringLiteral("([A-Za-z_][A-Za-z0-9_]*)\\.\"([^\"]+)\""));
    // Walks the whole template tree depth first; std::function lets the lambda call itself.
    std::function<void(const TemplateNode&)> scan = [&](const TemplateNode& node) {
        for (const TemplateAttribute& a : node.attributes())
            for (auto it = field.globalMatch(a.value); it.hasNext();) {
                const auto m = it.next();
                addField(m.captured(1), m.captured(2));
            }
        // A memo bound by DataField names its field outside any expression, so its DataSetName and
        // DataField are added as a pair.
        if (node.has(QStringLiteral("DataField")))
            addField(node.value(QStringLiteral("DataSetName")), node.value(QStringLiteral("DataField")));
        for (const TemplateNode& c : node.children())
            scan(c);
    };
    scan(engine.reportTemplate().root());
    // Declared datasets that no expression names still get an entry, with no fields.
    for (const TemplateNode& item : engine.reportTemplate().datasets())
        addField(item.value(QStringLiteral("DataSetName")), QString());
    std::vector<std::unique_ptr<MemoryDataset>> datasets;
    // Each alias gets three rows in which every field holds 40001, 40002 or 40003, except COUNTRY,
    // which holds "Canada". The dataset is set under the lower-case alias.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        datasets.push_back(std::make_unique<MemoryDataset>(it.value()));
        for (int row = 1; row <= 3; ++row) {
            QVariantList values;
            for (const QString& name : it.value()) // the v6 sample prints only Canadian customers
                values << (name == QLatin1String("COUNTRY") ? QVariant(QStringLiteral("Canada"))
                                                            : QVariant(40000.0 + row));
            datasets.back()->addRow(values);
        }
        engine.setDataset(it.key(), datasets.back().get());
    }
    engine.setUnresolvedNamesAreWarnings(true); // host macros such as [SCSYDW] have no host here
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QVERIFY(engine.pageCount() >= 1);
    // A template that names no dataset has no data to look for.
    if (fields.isEmpty())
        return;
    bool printedData = false;
    // 40003 occurs only in the third row, so finding it on a page shows the last record was
    // printed.
    for (const PreparedPage& page : engine.pages())
        for (const DrawItem& d : page.items)
            printedData = printedData || d.plainText().contains(QStringLiteral("40003"));
    QVERIFY(printedData); // the last record reached the page
}

void TestLayout::sampleMasterDetailSums() {
    ReportEngine engine;
    QVERIFY(engine.loadFromFile(QStringLiteral(SAMPLES_DIR "/atlemarkeng_DELPHI-FastReport_4.fr3")));
    // One customer, two orders, two items and one part; no dataset is linked to another.
    MemoryDataset customers({"CustNo", "Company", "Phone", "FAX"}, {{1, "ACME", "555", "556"}});
    MemoryDataset orders({"Order No", "Sale Date"}, {{10, QDate(2024, 1, 2)}, {11, QDate(2024, 1, 3)}});
    MemoryDataset items({"Qty"}, {{2}, {3}});
    MemoryDataset parts({"Part No", "Description", "Cost"}, {{7, "Bolt", 1.25}});
    engine.setDataset(QStringLiteral("Customers"), &customers);
    engine.setDataset(QStringLiteral("Orders"), &orders);
    engine.setDataset(QStringLiteral("Items"), &items);
    engine.setDataset(QStringLiteral("Parts"), &parts);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    const PreparedPage& page = engine.pages().first();
    // Each order lists both items (the cursor is not linked here): 2*1.25 + 3*1.25 = 6.25 per order.
    QCOMPARE(textsOf(page, "Memo21"), QStringList({"Total this order: 6.25", "Total this order: 6.25"}));
    // Two orders at 6.25 give 12.50 for the customer. Memo18 prints the part's cost for each item
    // of each order, four times in all.
    QCOMPARE(textsOf(page, "Memo10"), QStringList{"Total sales this customer: 12.50"});
    QCOMPARE(textsOf(page, "Memo18"), QStringList({"1.25", "1.25", "1.25", "1.25"}));
    QCOMPARE(textsOf(page, "Memo5"), QStringList{"1"});
}

// What of an item can be seen: its box, cut where the page cuts it.
QRectF visibleRect(const DrawItem& d) {
    // A line's box comes from its endpoints, normalized so a line drawn leftwards still has
    // positive width; a horizontal line gives zero height. A null pageClip leaves the box whole.
    const QRectF box =
        d.kind == DrawItem::Kind::Line ? QRectF(d.line.p1(), d.line.p2()).normalized() : d.rect;
    return d.pageClip.isNull() ? box : box.intersected(d.pageClip);
}

void TestLayout::tallBandsStopAtThePageEnd_data() {
    QTest::addColumn<QString>("bandClass");
    QTest::addColumn<QString>("bandAttrs");
    QTest::addColumn<double>("pageEnd"); // where nothing of the band may print below
    QTest::addColumn<bool>("withHeader"); // a page header of 10 mm besides
    const QString data = QStringLiteral("DataSetName=\"D\"");
    QTest::newRow("data band that keeps together") << "TfrxMasterData" << data << 277.0 << false;
    QTest::newRow("data band that splits") << "TfrxMasterData" << data + " AllowSplit=\"True\"" << 277.0 << false;
    QTest::newRow("stretched data band") << "TfrxMasterData" << data + " Stretched=\"True\"" << 277.0 << false;
    QTest::newRow("report title") << "TfrxReportTitle" << QString() << 277.0 << false;
    QTest::newRow("report title under a page header") << "TfrxReportTitle" << QString() << 277.0 << true;
    QTest::newRow("page header") << "TfrxPageHeader" << QString() << 277.0 << false;
    // The page footer is the only band allowed below 277 mm, down to 287 mm.
    QTest::newRow("page footer") << "TfrxPageFooter" << QString() << 287.0 << false;
}

// A band taller than the page's room (277 mm between the margins and the 10 mm footer) is named in the
// warnings, and nothing of it prints over the bottom margin: what does not fit goes on, cut, to the next
// page, or is cut off where the band cannot break. A shape as tall as the band shows it piece by piece.
void TestLayout::tallBandsStopAtThePageEnd() {
    QFETCH(QString, bandClass);
    QFETCH(QString, bandAttrs);
    QFETCH(double, pageEnd);
    QFETCH(bool, withHeader);
    const bool footer = bandClass == QLatin1String("TfrxPageFooter");
    const QString tall =
        band(bandClass, "Tall", 20, 350, bandAttrs,
             QStringLiteral("<TfrxShapeView Name=\"Box\" Left=\"0\" Top=\"0\" Width=\"%1\" Height=\"%2\" "
                            "Color=\"255\"/>")
                     .arg(px(100), px(350)) +
                 memo("Top", 110, 0, 50, 8, "top") + memo("Low", 110, 330, 50, 8, "low"));
    // The small band takes the opposite role: a 10 mm page footer below the other bands, or a page
    // header when Tall is itself the footer.
    const QString small = band(footer ? "TfrxPageHeader" : "TfrxPageFooter", "Small", footer ? 0 : 400, 10,
                               QString(), memo("Note", 0, 0, 50, 8, "note"));
    // An optional page header at Top 5, placed before Tall in the template; it changes the outcome
    // only for the title row.
    const QString head =
        withHeader ? band("TfrxPageHeader", "Head", 5, 10, QString(), memo("H", 0, 0, 50, 8, "head")) : QString();
    ReportEngine engine;
    QVERIFY(engine.loadFromData(report(small + head + tall)));
    MemoryDataset ds({"N"}, numberedRows(2));
    engine.setDataset(QStringLiteral("D"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QVERIFY2(engine.pageCount() >= 1 && engine.pageCount() <= 4,
             qPrintable(QString::number(engine.pageCount())));
    // The warning for Tall must appear once, with its size given in millimetres.
    const QStringList named = engine.warnings().filter(QStringLiteral("带区 Tall"));
    QCOMPARE(named.size(), 1);
    QVERIFY2(named.first().contains(QStringLiteral("毫米")), qPrintable(named.first()));
    double shown = 0;
    int lows = 0;
    for (int p = 0; p < engine.pageCount(); ++p)
        for (const DrawItem& d : engine.pages().at(p).items) {
            if (d.bandName != QLatin1String("Tall"))
                continue;
            const QRectF seen = visibleRect(d);
            // An item cut down to nothing may lie anywhere. Anything visible must end above
            // pageEnd and start below the 10 mm top margin.
            QVERIFY2(seen.height() < 0.001 || seen.bottom() <= pageEnd + 0.001,
                     qPrintable(QStringLiteral("%1 on page %2 ends at %3")
                                    .arg(d.objectName)
                                    .arg(p + 1)
                                    .arg(seen.bottom())));
            QVERIFY(seen.height() < 0.001 || seen.top() >= 10 - 0.001);
            // Box heights are summed over all pages, so a band split across pages adds up to its
            // full 350 mm.
            if (d.objectName == QLatin1String("Box"))
                shown += seen.height();
            if (d.objectName == QLatin1String("Low") && seen.height() > 0.001)
                ++lows;
        }
    // A data band goes on over pages, and so does a title (a letter longer than its sheet) when no page header
    // repeats; a title printed before a page header is part of the page's head.
    const bool breaks = bandClass == QLatin1String("TfrxMasterData") ||
                        (bandClass == QLatin1String("TfrxReportTitle") && !withHeader);
    // Data bands print once per record, two records here; other bands print once.
    const int copies = bandClass == QLatin1String("TfrxMasterData") ? 2 : 1;
    if (breaks) {
        // Nothing lost: every record's box is shown whole over its pages, and its low memo once.
        QVERIFY2(qAbs(shown - copies * 350) < 0.01, qPrintable(QString::number(shown)));
        QCOMPARE(lows, copies);
    } else {
        // A band of the page's head or foot cannot go on; it is cut where the page's room ends.
        QVERIFY2(shown > 0 && shown < 350 * engine.pageCount(), qPrintable(QString::number(shown)));
        // Low sits at 330 mm within the band, beyond the page's room, so a band that cannot break
        // never shows it.
        QCOMPARE(lows, 0);
    }
}

// Headers that leave no room for the records end the run with a message, at once, rather than making pages
// that can hold nothing.
void TestLayout::fixedBandsFillingThePageStopTheRun() {
    // A 290 mm page header leaves no room for the 10 mm rows, with 5000 rows waiting.
    const QByteArray data = report(
        band("TfrxPageHeader", "Head", 0, 290, "", memo("H", 0, 0, 50, 8, "head")) +
        band("TfrxMasterData", "Rows", 300, 10, "DataSetName=\"D\"", memo("N", 0, 0, 20, 8, "[D.\"N\"]")));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"N"}, numberedRows(5000));
    engine.setDataset(QStringLiteral("D"), &ds);
    QElapsedTimer timer;
    timer.start();
    // prepare fails within 5 s with a single error that names band Rows.
    QVERIFY(!engine.prepare());
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY2(engine.errors().size() == 1 && engine.errors().first().contains(QStringLiteral("带区 Rows")) &&
                 engine.errors().first().contains(QStringLiteral("无处打印")),
             qPrintable(engine.errors().join('\n')));
}

namespace {

// The memo cases the one-line measure must answer exactly as the layout does, or leave to it.
struct MemoCase {
    // The row name for the _data table. The fields that follow are text, box width in mm, font
    // family, point size, word wrap, first-line indent, vertical alignment and box height in mm.
    const char* name;
    QString text;
    double width;
    QString font;
    double pointSize;
    bool wordWrap;
    double indent;
    DrawItem::VAlign vAlign;
    double height;
};

// The cases cover one-line and wrapping text, a tab, a line break, blanks only, empty text, an
// indent, a box lower than one line and a large face.
QList<MemoCase> memoCases() {
    const QString song = QStringLiteral("宋体");
    const QString arial = QStringLiteral("Arial");
    const QString chinese = QStringLiteral("中建三局第一建设工程有限责任公司");
    return {
        {"short latin", QStringLiteral("No. 2024-001"), 60, arial, 10, true, 0, DrawItem::Top, 8},
        {"short chinese in song", chinese, 90, song, 10.5, true, 0, DrawItem::Top, 8},
        {"chinese in a western face", chinese, 90, arial, 10, true, 0, DrawItem::Top, 8},
        {"mixed", QStringLiteral("第12号 ABC 工程(二期)"), 70, song, 9, true, 0, DrawItem::Middle, 6},
        {"wrapped latin", QStringLiteral("a long line of words that cannot stay on one line here"), 30, arial,
         10, true, 0, DrawItem::Top, 5},
        {"wrapped chinese", chinese.repeated(3), 40, song, 10.5, true, 0, DrawItem::Top, 5},
        {"no wrap, too wide", chinese.repeated(2), 30, song, 10.5, false, 0, DrawItem::Top, 8},
        {"tab inside", QStringLiteral("名称\t数量"), 60, song, 10, true, 0, DrawItem::Top, 8},
        {"leading and trailing blanks", QStringLiteral("  edge  "), 40, arial, 10, true, 0, DrawItem::Top, 8},
        {"only blanks", QStringLiteral("     "), 40, arial, 10, true, 0, DrawItem::Top, 8},
        {"line break", QStringLiteral("one\ntwo"), 40, arial, 10, true, 0, DrawItem::Top, 8},
        {"indent pushes it over", QStringLiteral("ABCDEFGHIJ"), 24, arial, 10, true, 8, DrawItem::Top, 8},
        {"box lower than a line", QStringLiteral("ABC"), 40, arial, 12, true, 0, DrawItem::Bottom, 3},
        {"empty", QString(), 40, arial, 10, true, 0, DrawItem::Top, 8},
        {"large face", QStringLiteral("介绍信"), 60, song, 26, true, 0, DrawItem::Top, 20},
    };
}

// Builds the DrawItem from a case with the width replaced, so one case can be tried at many
// widths; every other DrawItem field keeps its default.
DrawItem caseItem(const MemoCase& c, double width) {
    DrawItem d;
    d.rect = QRectF(0, 0, width, c.height);
    d.text = c.text;
    d.font = QFont(c.font);
    d.font.setPointSizeF(c.pointSize);
    d.wordWrap = c.wordWrap;
    d.firstLineIndent = c.indent;
    d.vAlign = c.vAlign;
    return d;
}

} // namespace

// One row per case, passing only its index; the test takes the case from memoCases().
void TestLayout::oneLineShortcutAnswersAsTheLayout_data() {
    QTest::addColumn<int>("index");
    const QList<MemoCase> cases = memoCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases.at(i).name) << i;
}

// Over widths around the text's own (too narrow, exactly fitting, a hair wider, roomy) the shortcut gives the
// layout's height and cut-off to the bit, or declines; and it does answer for plain one-line texts with room.
void TestLayout::oneLineShortcutAnswersAsTheLayout() {
    QFETCH(int, index);
    FontFaces::install();
    const MemoCase c = memoCases().at(index);
    // The text's own width: the narrowest box it fits without wrapping (the layout allows 0.2 mm of
    // reach), found by halving.
    DrawItem probe = caseItem(c, 1000);
    // The probe measures without wrapping and with gapX at 0, so overflow depends only on the
    // text's width.
    probe.wordWrap = false;
    probe.gapX = 0;
    double natural = 0;
    if (!c.text.isEmpty()) {
        // Forty halvings between 0.1 and 1000 mm: a width that overflows raises lo and one that
        // fits lowers hi, so hi ends within about 1e-9 mm of the narrowest fitting width.
        double lo = 0.1, hi = 1000;
        for (int i = 0; i < 40; ++i) {
            probe.rect.setWidth((lo + hi) / 2);
            (MemoTextLayout(probe).overflows(probe.rect) ? lo : hi) = (lo + hi) / 2;
        }
        // natural is hi plus the 0.2 mm reach. Empty text skips the search and keeps 0.
        natural = hi + 0.2;
    }
    MemoMeasurer measurer;
    int answered = 0;
    // The widths tried are the case's own; 0.3 below, at, 0.01 above and 0.5 above natural + 2 ×
    // 0.53; and a roomy one at twice natural plus 20.
    for (double width : {c.width, natural + 2 * 0.53 - 0.3, natural + 2 * 0.53, natural + 2 * 0.53 + 0.01,
                         natural + 2 * 0.53 + 0.5, natural * 2 + 20}) {
        for (int round = 0; round < 2; ++round) { // the second time from the stored width
            const DrawItem d = caseItem(c, width);
            double height = -1;
            bool overflows = false;
            // A false return means the shortcut declines; only the widths it answers are compared.
            if (!measurer.measure(d, &height, &overflows))
                continue;
            ++answered;
            const MemoTextLayout full(d);
            // Heights are compared with ==, not within a tolerance, so the shortcut must reproduce
            // the layout's arithmetic exactly.
            QVERIFY2(height == full.requiredHeight(),
                     qPrintable(QStringLiteral("width %1: %2 against %3")
                                    .arg(width)
                                    .arg(height, 0, 'g', 17)
                                    .arg(full.requiredHeight(), 0, 'g', 17)));
            QCOMPARE(overflows, full.overflows(d.rect));
        }
    }
    const QString name = QString::fromLatin1(c.name);
    // These one-line cases must be answered at least twice, and the three listed below never; the
    // rest may go either way.
    const bool plain = name == QLatin1String("short latin") ||
                       name == QLatin1String("short chinese in song") || name == QLatin1String("mixed") ||
                       name == QLatin1String("empty") || name == QLatin1String("large face") ||
                       name == QLatin1String("box lower than a line") ||
                       name == QLatin1String("leading and trailing blanks");
    if (plain)
        QVERIFY2(answered >= 2, qPrintable(QString::number(answered))); // at least the roomy widths
    const bool leftToLayout = name == QLatin1String("tab inside") || name == QLatin1String("line break") ||
                              name == QLatin1String("chinese in a western face");
    if (leftToLayout)
        QCOMPARE(answered, 0);
}

void TestLayout::shortcutKeepsPagesIdentical_data() {
    QTest::addColumn<bool>("stretched");
    QTest::newRow("stretching memos") << true;
    QTest::newRow("fixed memos") << false;
}

// A list of every kind of text in cells of several widths, lower than a line so that every height counts,
// over many pages: the pages made with the one-line shortcut are those of the full layout, item for item, to
// the bit, and so are the memos listed as cut off.
void TestLayout::shortcutKeepsPagesIdentical() {
    QFETCH(bool, stretched);
    FontFaces::install();
    const QString stretch = stretched ? QStringLiteral("StretchMode=\"smActualHeight\" ") : QString();
    const QString song = QStringLiteral("ParentFont=\"False\" Font.Name=\"宋体\" Font.Height=\"-14\" ");
    const QString arial = QStringLiteral("ParentFont=\"False\" Font.Name=\"Arial\" Font.Height=\"-13\" ");
    // The Rows band is 3 mm tall, lower than a line, with four memos: A framed, B right aligned, C
    // centred with a paragraph gap, and D without word wrap.
    const QByteArray data = report(
        band("TfrxPageHeader", "PH", 0, 10, "", memo("Head", 0, 0, 100, 8, "第[Page#]页 共[TotalPages#]页")) +
        band("TfrxMasterData", "Rows", 20, 3,
             QStringLiteral("DataSetName=\"D\" Stretched=\"%1\"").arg(stretched ? "True" : "False"),
             memo("A", 0, 0, 20, 3, "[D.\"T\"]", stretch + song + "Frame.Typ=\"15\"") +
                 memo("B", 20, 0, 45, 3, "[D.\"T\"]", stretch + arial + "HAlign=\"haRight\"") +
                 memo("C", 65, 0, 80, 3, "[D.\"T\"]",
                      stretch + song + "VAlign=\"vaCenter\" ParagraphGap=\"12\"") +
                 memo("D", 145, 0, 45, 3, "[D.\"T\"]", stretch + arial + "WordWrap=\"False\"")));
    QStringList texts;
    for (const MemoCase& c : memoCases())
        texts << c.text;
    texts << QStringLiteral("1") << QStringLiteral("2024年3月5日") << QStringLiteral("exactly")
          << QStringLiteral("W");
    QList<QVariantList> rows;
    // 600 rows cycle through the 15 case texts and four more, 19 in all; every third row appends
    // its index, so the same text also appears with different numbers.
    for (int i = 0; i < 600; ++i)
        rows.append(QVariantList{texts.at(i % texts.size()) + (i % 3 == 0 ? QString::number(i) : QString())});

    Fr3Reader reader;
    ReportTemplate report;
    QVERIFY(reader.readData(data, &report));
    // Index 0 holds the shortcut run and index 1 the full layout.
    QList<PreparedPage> pages[2];
    QStringList warnings[2];
    for (int full = 0; full < 2; ++full) {
        MemoryDataset ds({"T"}, rows);
        LayoutEngine::Options options;
        options.fullTextLayout = full == 1;
        // LayoutEngine is run directly so that Options.fullTextLayout can be set. The dataset goes
        // in under "d", while the template writes D.
        LayoutEngine engine(report, {{QStringLiteral("d"), &ds}}, ValueCallback(), options);
        engine.run();
        QVERIFY2(engine.errors().isEmpty(), qPrintable(engine.errors().join('\n')));
        pages[full] = engine.pages();
        warnings[full] = engine.warnings();
    }
    QVERIFY(pages[0].size() > 3);
    // The cut-off warnings must match first, then the page counts, then each item's name, text and
    // rectangle, compared with == on every coordinate.
    QCOMPARE(warnings[0], warnings[1]); // the same memos told as cut off
    QCOMPARE(pages[0].size(), pages[1].size());
    for (int p = 0; p < pages[0].size(); ++p) {
        const QList<DrawItem>& quick = pages[0].at(p).items;
        const QList<DrawItem>& full = pages[1].at(p).items;
        QCOMPARE(quick.size(), full.size());
        for (int i = 0; i < quick.size(); ++i) {
            QCOMPARE(quick.at(i).objectName, full.at(i).objectName);
            QCOMPARE(quick.at(i).text, full.at(i).text);
            const QRectF a = quick.at(i).rect, b = full.at(i).rect;
            QVERIFY2(a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height(),
                     qPrintable(QStringLiteral("page %1, %2 \"%3\"")
                                    .arg(p + 1)
                                    .arg(quick.at(i).objectName, quick.at(i).text)));
        }
    }
}

namespace {

// A one-character text item, 50 × 8 mm, at left 20 and the given top.
DrawItem textAt(double top) {
    DrawItem d;
    d.kind = DrawItem::Kind::Text;
    d.text = QStringLiteral("字");
    d.rect = QRectF(20, top, 50, 8);
    return d;
}

// A horizontal line from left to right at the given top, drawn by its top frame side in the given
// style; its rect has zero height.
DrawItem lineAt(double top, double left, double right, FrameLine::Style style) {
    DrawItem d;
    d.kind = DrawItem::Kind::Line;
    d.rect = QRectF(left, top, right - left, 0);
    d.line = QLineF(left, top, right, top);
    d.frame[DrawItem::TopSide].visible = true;
    d.frame[DrawItem::TopSide].style = style;
    return d;
}

} // namespace

// Parts are rectangles of the 210 × 297 page. A part that holds no item is not listed, as the last
// two rows show.
void TestLayout::stampPartsFollowCutLines_data() {
    QTest::addColumn<QList<DrawItem>>("items");
    QTest::addColumn<QList<QRectF>>("parts");
    const QRectF whole(0, 0, 210, 297);
    const DrawItem top = textAt(30), bottom = textAt(200);
    QTest::newRow("no line") << QList<DrawItem>{top, bottom} << QList<QRectF>{whole};
    // A dashed line from 10 to 200 mm cuts the page at 130 into parts of 130 and 167 mm.
    QTest::newRow("dashed across: counterfoil and letter")
        << QList<DrawItem>{top, lineAt(130, 10, 200, FrameLine::Dash), bottom}
        << QList<QRectF>{QRectF(0, 0, 210, 130), QRectF(0, 130, 210, 167)};
    QTest::newRow("dotted across") << QList<DrawItem>{top, lineAt(130, 10, 200, FrameLine::Dot), bottom}
                                   << QList<QRectF>{QRectF(0, 0, 210, 130), QRectF(0, 130, 210, 167)};
    // A solid rule and a short dashed line both leave the page whole.
    QTest::newRow("solid rule across is no cut") << QList<DrawItem>{top, lineAt(130, 10, 200, FrameLine::Solid), bottom}
                                                 << QList<QRectF>{whole};
    QTest::newRow("short dashed line is no cut") << QList<DrawItem>{top, lineAt(130, 60, 120, FrameLine::Dash), bottom}
                                                 << QList<QRectF>{whole};
    // With cuts at 100 and 110, the 10 mm strip between them holds nothing and is dropped.
    QTest::newRow("two cuts, empty middle")
        << QList<DrawItem>{top, lineAt(100, 10, 200, FrameLine::Dash), lineAt(110, 10, 200, FrameLine::DashDot), bottom}
        << QList<QRectF>{QRectF(0, 0, 210, 100), QRectF(0, 110, 210, 187)};
    // The part below 280 holds nothing, so only the part above is given.
    QTest::newRow("cut below everything") << QList<DrawItem>{top, lineAt(280, 10, 200, FrameLine::Dash)}
                                          << QList<QRectF>{QRectF(0, 0, 210, 280)};
}

// A page torn in parts after printing (a letter and its counterfoil) is stamped in each part.
void TestLayout::stampPartsFollowCutLines() {
    QFETCH(QList<DrawItem>, items);
    QFETCH(QList<QRectF>, parts);
    PreparedPage page;
    page.items = items;
    // parts() works on a hand-built page alone, with no engine run.
    QCOMPARE(PageStamp::parts(page), parts);
}

QTEST_MAIN(TestLayout)
#include "tst_engine_layout.moc"
