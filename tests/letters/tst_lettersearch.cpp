// The letter search and the power-of-attorney search: keyword choices, dates, the open account set only,
// the messages, and a double-click that focuses the letter in the main list.
#include "support/FindPart.h"
#include "support/TestEnv.h"

#include "attorney/WTFind.h"
#include "db/RecordSet.h"
#include "letters/RefFind.h"
#include "ui/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The tests compare shown messages against these exact texts, punctuation included.
const QString kNoLetter = QStringLiteral("满足你查找条件的介绍信没有找到？");
const QString kNoAttorney = QStringLiteral("满足你查找条件的法人委托书没有找到？");
const QString kEmptyKeyword = QStringLiteral("\"关键字\"不能为空，请重新输入后再试？");

// Two account sets; the open one (7) holds four letters, the other (8) one whose every field matches.
struct World {
    TestEnv env;
    // list is initialised from env.db() and env.prompt, so env must be declared before it, because
    // members are built in declaration order.
    TADOClass list{env.db(), env.prompt};

    World() {
        env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (7, 2010, '2010年', '甲'), "
                                "(8, 2010, '2010年', '乙')"));
        // Sixteen placeholders in column order: the set and number, thirteen texts, then
        // DateStart.
        const QString insert = QStringLiteral(
            "INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, Introducer, Auditing, XMJL, BuildType, "
            "AppUnit, Transactor, ArtPerson, Memo, ArtName, A_CardCode, A_DW, DateStart) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // v must hold exactly thirteen texts, so that the values bound match the sixteen
        // placeholders.
        auto letter = [&](int set, const char* number, const QStringList& v, const char* date) {
            QVariantList p{set, QString::fromUtf8(number)};
            for (const QString& s : v)
                p << s;
            p << QString::fromLatin1(date);
            env.exec(insert, p);
        };
        letter(7, "2010001",
               {"长沙\"A\"座大楼", "湖南省建设厅", "张三", "李审批", "王经理", "房建", "甲申请", "赵主办", "钱委托",
                "第一份备注", "孙代理", "430101197001010011", "代理甲单位"},
               "2010-03-05");
        letter(7, "2010002",
               {"长沙 O'Brien 工程", "岳阳市政局", "李四", "周审批", "吴经理", "市政", "乙申请", "郑主办", "冯委托",
                "100%完成", "陈代理", "430101198002020022", "代理乙单位"},
               "2010-03-06");
        letter(7, "2010003",
               {"株洲 50_50 项目", "株洲城投", "王五", "李审批", "王经理", "水利", "丙申请", "赵主办", "褚委托",
                "a b", "卫代理", "430101199003030033", "代理丙单位"},
               "2010-04-01");
        // Same number as the first: the main list focuses the first of them. (A file taken over from an older
        // program may hold such twins; a server's unique key on set and number never lets them in.)
        if (!TestEnv::serverRun())
            letter(7, "2010001", {"重号工程", "", "", "", "", "", "", "", "", "", "", "", ""}, "2010-05-01");
        // This set-8 letter repeats the first letter's fields and packs every keyword used below
        // into its title. A search that leaks past the open set would therefore show up as an
        // extra hit.
        letter(8, "2011001",
               {"长沙\"A\"座大楼 O'Brien 50_50 100% 孙代理", "湖南省建设厅", "张三", "李审批", "王经理", "房建",
                "甲申请", "赵主办", "钱委托", "第一份备注", "孙代理", "430101197001010011", "代理甲单位"},
               "2010-03-05");
        // The main list holds set 7 only. Its row positions are what the double-click test moves
        // between.
        list.Search(QStringLiteral("Select * From R_RefList where ItemID=?"), {7});
        // The dialogs read the open set from the context, so ID 7 is what confines every search to
        // set 7.
        env.ctx().CurrentItemID = 7;
        env.ctx().CurrentItemYear = 2010;
    }
};

// Walks the result rows in order and builds "number/first two title characters", e.g.
// "2010001/长沙". moveTo shifts the record set's current row, so the cursor is left on the last row.
QStringList numbersOf(LetterSearchDialog& d) {
    QStringList numbers;
    RecordSet& rs = d.resultQuery().Query();
    for (int row = 0; row < rs.recordCount(); ++row) {
        rs.moveTo(row);
        numbers << rs.fieldByName(QStringLiteral("RefNumber")).asString() + QLatin1Char('/') +
                       rs.fieldByName(QStringLiteral("ProjectName")).asString().left(2);
    }
    return numbers;
}

// Drives the dialog as a clerk would: field position (-1 clears the choice), then keyword, then
// OK.
void searchKeyword(LetterSearchDialog& d, int field, const QString& keyword) {
    part<QComboBox>(d, "ComBoxZD")->setCurrentIndex(field);
    part<QLineEdit>(d, "TxtFindtext")->setText(keyword);
    part<QPushButton>(d, "BtnOK")->click();
}

} // namespace

class TestLetterSearch : public QObject {
    Q_OBJECT

private slots:
    void layout();
    void keywordInEachField_data();
    void keywordInEachField();
    void emptyKeywordAndNoField();
    void dateRange_data();
    void dateRange();
    void modeSwitch();
    void doubleClickFocusesTheLetter();
    void voidedLettersMarkedInResults_data();
    void voidedLettersMarkedInResults();
};

// A new dialog starts with no field chosen (-1). It also starts with the start date disabled,
// because date mode is off, and with the end date set to today.
void TestLetterSearch::layout() {
    World w;
    TFrmRefFind letters(w.env.ctx(), w.list);
    QCOMPARE(letters.windowTitle(), QStringLiteral("查找介绍信"));
    QCOMPARE(letters.size(), QSize(646, 487));
    QCOMPARE(part<QComboBox>(letters, "ComBoxZD")->count(), 10);
    QCOMPARE(part<QComboBox>(letters, "ComBoxZD")->currentIndex(), -1);
    QCOMPARE(part<QComboBox>(letters, "ComBoxZD")->itemText(8), QStringLiteral("委托人"));
    QCOMPARE(part<QLineEdit>(letters, "TxtFindtext")->toolTip(), QStringLiteral("提示：请在此处输入要查找的关键字。"));
    QVERIFY(!part<QDateEdit>(letters, "DatePStart")->isEnabled());
    QCOMPARE(part<QDateEdit>(letters, "DatePEnd")->date(), QDate::currentDate());
    QCOMPARE(part<QDateEdit>(letters, "DatePEnd")->displayFormat(), QStringLiteral("yyyy年MM月dd日"));
    DataGrid* grid = part<DataGrid>(letters, "cxGridTableFind");
    QCOMPARE(grid->columnCount(), 24);
    QCOMPARE(grid->columnCaption(0), QStringLiteral("介绍信编号"));
    QCOMPARE(grid->columnCaption(21), QStringLiteral("委托人身份证"));
    // Column 23 exists but stays hidden, so 24 columns are counted while 23 show.
    QVERIFY(grid->isColumnHidden(23));
    QCOMPARE(grid->emptyText(), QStringLiteral("<当前无介绍信>"));

    // The power-of-attorney dialog offers only five fields and has its own grid and empty text.
    TFrmWTFind attorney(w.env.ctx(), w.list);
    QCOMPARE(attorney.windowTitle(), QStringLiteral("委托书查找"));
    QCOMPARE(part<QComboBox>(attorney, "ComBoxZD")->count(), 5);
    QCOMPARE(part<DataGrid>(attorney, "cxGridTableWT")->emptyText(), QStringLiteral("<当前无委托书>"));
    QCOMPARE(part<DataGrid>(attorney, "cxGridTableWT")->columnCaption(4), QStringLiteral("委托代理人"));
}

// field is the combo position: 0 to 9 over the letter fields, or 0 to 4 over the power-of-attorney
// fields. found lists the hits in result order.
void TestLetterSearch::keywordInEachField_data() {
    QTest::addColumn<bool>("attorney");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("found");
    auto row = [](const char* name, bool attorney, int field, const char* keyword, QStringList found) {
        QTest::newRow(name) << attorney << field << QString::fromUtf8(keyword) << found;
    };
    row("工程名称", false, 0, "长沙", {"2010001/长沙", "2010002/长沙"});
    row("建设单位", false, 1, "株洲", {"2010003/株洲"});
    row("介绍人", false, 2, "李四", {"2010002/长沙"});
    row("审批人", false, 3, "李审批", {"2010001/长沙", "2010003/株洲"});
    row("项目经理", false, 4, "吴", {"2010002/长沙"});
    row("工程类型", false, 5, "水利", {"2010003/株洲"});
    row("申请单位", false, 6, "乙", {"2010002/长沙"});
    row("业务主办人", false, 7, "赵主办", {"2010001/长沙", "2010003/株洲"});
    row("委托人", false, 8, "冯", {"2010002/长沙"});
    row("备注", false, 9, "第一份", {"2010001/长沙"});
    // The trailing blank is kept as part of the keyword, so "a b " misses the memo "a b" that the
    // next row finds.
    row("blanks kept", false, 9, "a b ", {});
    row("inner blank", false, 9, "a b", {"2010003/株洲"});
    // A leading blank is kept too; it matches because the title has a blank before that word.
    row("leading blank", false, 0, " O'Brien", {"2010002/长沙"});
    // Quote characters match literally, and a single quote in the keyword still gives a normal
    // search.
    row("double quote", false, 0, "\"A\"", {"2010001/长沙"});
    row("single quote", false, 0, "O'Brien", {"2010002/长沙"});
    // % matches any run of characters, so "长沙%工程" finds the one title with 工程 after 长沙. _ matches
    // any one character, so "50_5" finds "50_50".
    row("percent is a wildcard", false, 0, "长沙%工程", {"2010002/长沙"});
    row("underscore is a wildcard", false, 0, "50_5", {"2010003/株洲"});
    row("no hit", false, 0, "不存在", {});
    row("attorney 工程名称", true, 0, "株洲", {"2010003/株洲"});
    row("attorney 建设单位", true, 1, "岳阳", {"2010002/长沙"});
    row("attorney 委托代理人", true, 2, "孙代理", {"2010001/长沙"});
    // A partial number matches: "0022" is the tail of the second letter's identity card number.
    row("attorney 身份证号码", true, 3, "0022", {"2010002/长沙"});
    row("attorney 代理人所属单位", true, 4, "丙", {"2010003/株洲"});
    row("attorney no hit", true, 4, "丁", {});
}

// Both dialogs run through the LetterSearchDialog base, so one row set serves both.
void TestLetterSearch::keywordInEachField() {
    QFETCH(bool, attorney);
    QFETCH(int, field);
    QFETCH(QString, keyword);
    QFETCH(QStringList, found);
    World w;
    std::unique_ptr<LetterSearchDialog> d;
    if (attorney)
        d = std::make_unique<TFrmWTFind>(w.env.ctx(), w.list);
    else
        d = std::make_unique<TFrmRefFind>(w.env.ctx(), w.list);
    searchKeyword(*d, field, keyword);
    // Letters of the other account set match every keyword above and are never found.
    QCOMPARE(numbersOf(*d), found);
    // A search with no hits shows exactly one message, the one of its own dialog. A search with
    // hits shows none.
    if (found.isEmpty())
        QCOMPARE(w.env.script.texts(), QStringList{attorney ? kNoAttorney : kNoLetter});
    else
        QVERIFY(w.env.script.shown.isEmpty());
}

void TestLetterSearch::voidedLettersMarkedInResults_data() {
    QTest::addColumn<bool>("attorney");
    QTest::newRow("letters") << false;
    QTest::newRow("powers of attorney") << true;
}

// A voided letter found by a search looks as it does in the main list (red, struck out) and its count is
// named in the footer; the letters beside it keep the plain look.
void TestLetterSearch::voidedLettersMarkedInResults() {
    QFETCH(bool, attorney);
    World w;
    // Only the second set-7 letter is voided; the first keeps BlankOut unset.
    w.env.exec(QStringLiteral("UPDATE R_RefList SET BlankOut = 1 WHERE ItemID = 7 AND RefNumber = '2010002'"));
    std::unique_ptr<LetterSearchDialog> d;
    if (attorney)
        d = std::make_unique<TFrmWTFind>(w.env.ctx(), w.list);
    else
        d = std::make_unique<TFrmRefFind>(w.env.ctx(), w.list);
    // 工程名称 holds 长沙 in 2010001 and 2010002.
    searchKeyword(*d, 0, QStringLiteral("长沙"));
    QCOMPARE(numbersOf(*d), (QStringList{"2010001/长沙", "2010002/长沙"}));
    DataGrid* grid = d->resultGrid();
    // The plain row has no style at all, rather than a default one.
    QVERIFY(!grid->rowStyle(0).has_value());
    QVERIFY(grid->rowStyle(1).has_value());
    QVERIFY(grid->rowStyle(1)->font && grid->rowStyle(1)->font->strikeOut());
    // The footer counts every row found, 2, and the voided ones among them, 1.
    QCOMPARE(grid->footerText(0), QStringLiteral("共：2张，其中作废 1 张"));
}

// The outcome depends on whether a search has already run, so the steps must stay in this order.
void TestLetterSearch::emptyKeywordAndNoField() {
    World w;
    TFrmRefFind d(w.env.ctx(), w.list);
    // No field chosen before any search: nothing runs, and there is no result to show.
    searchKeyword(d, -1, QStringLiteral("长沙"));
    QCOMPARE(w.env.script.texts(), QStringList{kNoLetter});
    // The script is cleared between steps, so each comparison sees only the latest messages.
    w.env.script.clear();
    // A keyword of blanks counts as empty, although blanks are kept when matching a non-empty
    // keyword.
    searchKeyword(d, 0, QStringLiteral("  "));
    QCOMPARE(w.env.script.texts(), QStringList{kEmptyKeyword});
    w.env.script.clear();
    searchKeyword(d, 0, QStringLiteral("长沙"));
    QCOMPARE(numbersOf(d).size(), 2);
    // After a search: an empty keyword and a missing field leave the result as it was, silently for the field.
    searchKeyword(d, 0, QString());
    QCOMPARE(w.env.script.texts(), QStringList{kEmptyKeyword});
    w.env.script.clear();
    searchKeyword(d, -1, QStringLiteral("株洲"));
    QVERIFY(w.env.script.shown.isEmpty());
    QCOMPARE(numbersOf(d).size(), 2);
}

// Both bounds are inclusive. A start after the end finds nothing rather than swapping the bounds.
void TestLetterSearch::dateRange_data() {
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("one day") << QDate(2010, 3, 6) << QDate(2010, 3, 6) << QStringList{"2010002/长沙"};
    QTest::newRow("both ends included") << QDate(2010, 3, 5) << QDate(2010, 4, 1)
                                        << QStringList{"2010001/长沙", "2010002/长沙", "2010003/株洲"};
    QTest::newRow("start after end") << QDate(2010, 4, 1) << QDate(2010, 3, 5) << QStringList{};
}

void TestLetterSearch::dateRange() {
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QStringList, found);
    World w;
    TFrmRefFind d(w.env.ctx(), w.list);
    // Clicking ChBDate turns on date mode, so the search runs on the dates alone.
    part<QCheckBox>(d, "ChBDate")->click();
    part<QDateEdit>(d, "DatePStart")->setDate(start);
    part<QDateEdit>(d, "DatePEnd")->setDate(end);
    part<QPushButton>(d, "BtnOK")->click();
    QCOMPARE(numbersOf(d), found);
    // One message when nothing is found, none otherwise.
    QCOMPARE(w.env.script.shown.size(), found.isEmpty() ? 1 : 0);
}

// Switching date mode either way clears the field choice and the keyword. It enables either the
// keyword controls or the date edits, never both at once.
void TestLetterSearch::modeSwitch() {
    World w;
    TFrmWTFind d(w.env.ctx(), w.list);
    auto* field = part<QComboBox>(d, "ComBoxZD");
    auto* keyword = part<QLineEdit>(d, "TxtFindtext");
    field->setCurrentIndex(2);
    keyword->setText(QStringLiteral("孙"));
    part<QCheckBox>(d, "ChBDate")->click();
    QCOMPARE(field->currentIndex(), -1);
    QVERIFY(keyword->text().isEmpty());
    QVERIFY(!field->isEnabled() && !keyword->isEnabled());
    QVERIFY(part<QDateEdit>(d, "DatePStart")->isEnabled() && part<QDateEdit>(d, "DatePEnd")->isEnabled());
    part<QCheckBox>(d, "ChBDate")->click();
    QVERIFY(field->isEnabled() && keyword->isEnabled());
    QVERIFY(!part<QDateEdit>(d, "DatePStart")->isEnabled());
    QVERIFY(keyword->text().isEmpty());
}

void TestLetterSearch::doubleClickFocusesTheLetter() {
    // The duplicate 2010001 letter is only inserted when not running on a server.
    if (TestEnv::serverRun())
        QSKIP("a server holds no two letters of one set under one number");
    World w;
    RecordSet& main = w.list.Query();
    // The main list is moved off row 0 first, so a move back to row 0 can be seen.
    main.moveTo(2);
    TFrmRefFind d(w.env.ctx(), w.list);
    searchKeyword(d, 0, QStringLiteral("重号"));
    QCOMPARE(numbersOf(d), QStringList{"2010001/重号"});
    d.show();
    DataGrid* grid = part<DataGrid>(d, "cxGridTableFind");
    // The result row is the duplicate, yet the main list goes to row 0, the first letter in list
    // order with that number.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
    // The number is shared with the first letter of the list, which wins.
    QCOMPARE(main.currentRow(), 0);
    // Focusing the letter leaves the search dialog open.
    QVERIFY(d.isVisible());
    main.moveTo(2);
    // A right-button double-click does not move the main list.
    QTest::mouseDClick(grid->viewport(), Qt::RightButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
    QCOMPARE(main.currentRow(), 2);
}

QTEST_MAIN(TestLetterSearch)
#include "tst_lettersearch.moc"
