// Which selects can take a rowid column and be written back, and where it goes: judged from the text alone.
#include "db/SelectShape.h"

#include <QTest>

// Feeds statements to scanSelect and checks its three results. simple says whether the statement
// may be written back, fromPos is the index of the top-level FROM or -1, and ordered says whether
// the statement fixes its own order or size.
class TestSelectShape : public QObject {
    Q_OBJECT

private slots:
    void shape_data();
    void shape();
    void ordered_data();
    void ordered();
};

void TestSelectShape::shape_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("simple");
    QTest::addColumn<QString>("fromOn"); // the text from the top-level FROM on; empty: there is none

    // Every row up to "aggregate" is simple: one table, with aliases, scalar functions, subqueries
    // inside conditions or the column list, LIMIT and ORDER BY lists.
    QTest::newRow("one table") << "Select * From R_Item" << true << "From R_Item";
    QTest::newRow("columns and where") << "Select Name, Sex From E_SGR Where ID=? Order by Name" << true
                                       << "From E_SGR Where ID=? Order by Name";
    QTest::newRow("lower case") << "select * from r_item where itemid=?" << true << "from r_item where itemid=?";
    QTest::newRow("table alias") << "Select t.Name From E_SGR t Where t.ID=?" << true << "From E_SGR t Where t.ID=?";
    QTest::newRow("table alias with AS") << "Select a.* From E_SGR AS a" << true << "From E_SGR AS a";
    QTest::newRow("column alias") << "Select Name AS 姓名 From E_SGR" << true << "From E_SGR";
    QTest::newRow("scalar function") << "Select substr(Name, 1, 2) AS n From E_SGR" << true << "From E_SGR";
    QTest::newRow("subquery in where") << "Select * From R_RefList Where ItemID In (Select ItemID From R_Item)"
                                       << true << "From R_RefList Where ItemID In (Select ItemID From R_Item)";
    // The FROM inside the parenthesised subquery comes first in the text, but fromPos must point
    // past it to the top-level one.
    QTest::newRow("subquery before from") << "Select (Select count(*) From R_Item) AS n, Name From E_SGR" << true
                                          << "From E_SGR";
    QTest::newRow("limit with comma") << "Select * From E_SGR Limit 10, 20" << true << "From E_SGR Limit 10, 20";
    QTest::newRow("order by several") << "Select * From E_SGR Order By Name, ID" << true
                                      << "From E_SGR Order By Name, ID";
    // Names in double quotes, brackets or backquotes are identifiers, even when they spell Group,
    // Join or Union. Here they neither make the select complex nor end the column list.
    QTest::newRow("quoted name that is a keyword") << "Select \"Group\", [Join], `Union` From T" << true << "From T";
    QTest::newRow("quoted table") << "Select * From \"S_ColConfig\" order by \"Index\"" << true
                                  << "From \"S_ColConfig\" order by \"Index\"";
    // Keywords, commas and a doubled quote inside a string literal count for nothing. The string
    // runs on past the '' pair to its true end.
    QTest::newRow("keywords inside a string") << "Select * From E_SGR Where Name = 'a join b, group by distinct'"
                                              << true << "From E_SGR Where Name = 'a join b, group by distinct'";
    QTest::newRow("quote doubled in a string") << "Select * From E_SGR Where Name = 'it''s from union'" << true
                                               << "From E_SGR Where Name = 'it''s from union'";
    // A line comment runs to the newline, so its "from x join y" is skipped and the FROM on the
    // next line is the top-level one.
    QTest::newRow("keywords in a line comment") << "Select * -- from x join y\nFrom E_SGR" << true << "From E_SGR";
    QTest::newRow("keywords in a block comment") << "Select /* from x, y group by */ * From E_SGR" << true
                                                 << "From E_SGR";
    // fromPos indexes the original text, leading blanks included. sql.mid(fromPos) must then start
    // exactly at "From".
    QTest::newRow("leading blanks") << "  \n\tSelect * From E_SGR" << true << "From E_SGR";

    // Not simple: aggregates (even with a blank before the parenthesis), DISTINCT, GROUP BY,
    // HAVING, any join, a comma join, a subquery as the source, and compound selects. fromPos is
    // still found for all of them.
    QTest::newRow("aggregate") << "Select Sum(CountCost) as Sum_Cost From R_RefList Where ItemID=?" << false
                               << "From R_RefList Where ItemID=?";
    QTest::newRow("aggregate spaced") << "Select count (*) From R_RefList" << false << "From R_RefList";
    QTest::newRow("aggregate in lower case") << "select max(ItemID) from R_Item" << false << "from R_Item";
    // "Total" with no parenthesis after it is a column name, not an aggregate call, so the select
    // stays simple.
    QTest::newRow("column named like an aggregate") << "Select Total From T" << true << "From T";
    QTest::newRow("distinct") << "Select distinct ItemID From R_RefList" << false << "From R_RefList";
    QTest::newRow("group by") << "Select ItemID From R_RefList Group By ItemID" << false
                              << "From R_RefList Group By ItemID";
    QTest::newRow("having") << "Select * From R_RefList Having 1" << false << "From R_RefList Having 1";
    QTest::newRow("join") << "Select a.* From R_RefList a Join R_Item b On a.ItemID=b.ItemID" << false
                          << "From R_RefList a Join R_Item b On a.ItemID=b.ItemID";
    QTest::newRow("left outer join") << "Select * From A Left Outer Join B Using (ID)" << false
                                     << "From A Left Outer Join B Using (ID)";
    QTest::newRow("comma join") << "Select * From R_RefList, R_Item" << false << "From R_RefList, R_Item";
    QTest::newRow("subquery as source") << "Select * From (Select * From R_Item)" << false
                                        << "From (Select * From R_Item)";
    QTest::newRow("union") << "Select Name From A Union Select Name From B" << false
                           << "From A Union Select Name From B";
    QTest::newRow("except") << "Select Name From A Except Select Name From B" << false
                            << "From A Except Select Name From B";
    // None of these has a top-level FROM: no FROM at all, or the text does not begin with SELECT.
    // fromPos is then -1 even when FROM appears further in.
    QTest::newRow("no from") << "Select 1" << false << QString();
    QTest::newRow("with") << "With x AS (Select * From A) Select * From x" << false << QString();
    QTest::newRow("values") << "Values (1)" << false << QString();
    QTest::newRow("delete") << "Delete From E_SGR" << false << QString();
    QTest::newRow("parenthesised select") << "(Select * From A)" << false << QString();
    QTest::newRow("empty") << "" << false << QString();
}

void TestSelectShape::shape() {
    QFETCH(QString, sql);
    QFETCH(bool, simple);
    QFETCH(QString, fromOn);
    const SelectShape shape = scanSelect(sql);
    QCOMPARE(shape.simple, simple);
    // An empty expected tail stands for "no FROM": only fromPos == -1 is checked.
    if (fromOn.isEmpty()) {
        QCOMPARE(shape.fromPos, -1);
        return;
    }
    QVERIFY2(shape.fromPos >= 0, qPrintable(sql));
    // The whole tail from fromPos to the end must match, so an index that is off by one character
    // fails.
    QCOMPARE(sql.mid(shape.fromPos), fromOn);
}

// ordered is expected only for ORDER BY, LIMIT, OFFSET or FOR UPDATE at the top level. The same
// words inside strings, comments, subqueries or quoted names, or as part of longer names such as
// Order_No, leave it false.
void TestSelectShape::ordered_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("ordered");
    QTest::newRow("plain") << "Select * From R_RefList where ItemID=?" << false;
    QTest::newRow("order by") << "Select * From E_SGR Where ID=? Order by Name" << true;
    QTest::newRow("limit") << "select * from E_SGR limit 10" << true;
    QTest::newRow("offset") << "Select * From E_SGR Offset 5" << true;
    QTest::newRow("for update") << "Select * From E_SGR For Update" << true;
    QTest::newRow("in a string") << "Select * From E_SGR Where Name = 'order by x limit 1'" << false;
    QTest::newRow("in a comment") << "Select * From E_SGR -- order by Name\n" << false;
    QTest::newRow("in a subquery") << "Select * From E_SGR Where ID In (Select ID From T Order By ID Limit 1)" << false;
    QTest::newRow("quoted column") << "Select \"Order\" From T" << false;
    QTest::newRow("column named like it") << "Select Order_No, Fetch_Date From T" << false;
}

void TestSelectShape::ordered() {
    QFETCH(QString, sql);
    QFETCH(bool, ordered);
    QCOMPARE(scanSelect(sql).ordered, ordered);
}

// scanSelect works on text alone, so no application object is made.
QTEST_APPLESS_MAIN(TestSelectShape)
#include "tst_selectshape.moc"
