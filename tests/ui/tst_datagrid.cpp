// The shared grid: footer formats and footer figures that follow appends, edits and deletes without a full
// pass, row numbers and their drawing, the blanked-out row style, the empty text, selection colours with and
// without focus, the current row shared by two grids and the result set, the column layout by position, the
// double-click signal, and painting that reads only the rows on screen.
#include "attorney/WTListColumns.h"
#include "letters/RefListColumns.h"
#include "support/TestEnv.h"
#include "core/BlankOutRule.h"
#include "core/GridExport.h"
#include "ui/DataGrid.h"
#include "ui/FloatFormat.h"
#include "ui/GridFooter.h"
#include "ui/GridSummaries.h"
#include "ui/RecordSetModel.h"
#include "ui/RowNumberHeader.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <tuple>

namespace {

const QString kLetters = QStringLiteral("SELECT * FROM R_RefList WHERE ItemID = ?");
constexpr int kRefNumber = 0, kSignUpCost = 22, kElseCost = 23, kCountCost = 24, kZBCost = 26;

struct Letter {
    QString number;
    QVariant blankOut;
    QVariant signUp;
    QVariant elseCost;
    QVariant countCost;
    QVariant zbCost;
};

void addLetter(TestEnv& env, const Letter& l) {
    env.exec(QStringLiteral(
                 "INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BlankOut, SignUpCost, ElseCost, "
                 "CountCost, ZBCost) VALUES (1, ?, ?, ?, ?, ?, ?, ?)"),
             {l.number, QStringLiteral("工程") + l.number, l.blankOut, l.signUp, l.elseCost, l.countCost,
              l.zbCost});
}

void addNumberedLetters(TestEnv& env, int count) {
    env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName) "
                            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                            "SELECT 1, x, '工程' || x FROM n"),
             {count});
}

QStringList footerTexts(const DataGrid& grid) {
    return {grid.footerText(kRefNumber), grid.footerText(kSignUpCost), grid.footerText(kElseCost),
            grid.footerText(kCountCost), grid.footerText(kZBCost)};
}

bool isRed(QRgb p) {
    return qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80;
}
bool isDark(QRgb p) {
    return qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80;
}

int countPixels(const QImage& image, const QRect& area, bool (*test)(QRgb)) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

QRect rowRect(const DataGrid& grid, int row) {
    const QRect first = grid.visualRect(grid.model()->index(row, 0));
    return QRect(0, first.top(), grid.horizontalHeader()->length(), first.height());
}

// Counts which rows a view asks for, to see that painting reads only what is on screen.
class CountingModel : public RecordSetModel {
public:
    using RecordSetModel::RecordSetModel;
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole)
            rowsRead.insert(index.row());
        return RecordSetModel::data(index, role);
    }
    mutable QSet<int> rowsRead;
};

} // namespace

class TestDataGrid : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void footerFormat_data();
    void footerFormat();
    void footerFollowsAppendEditDelete();
    void footerOfEmptyListShowsZero();
    void footerSitsUnderTheColumns();
    void voidedLettersStayOutOfTheTotals();
    void footerTextIsNeverCut_data();
    void footerTextIsNeverCut();
    void rowNumbersAreDisplayPositions();
    void rowNumberCellDrawing();
    void blankedOutRowStyle_data();
    void blankedOutRowStyle();
    void emptyTextOnlyWithoutRows();
    void selectionColoursFollowFocus();
    void currentRowSharedWithResultSetAndOtherGrid();
    void currentRowAfterAppendAndDelete();
    void refusedMoveKeepsTheResultSetRow();
    void columnLayoutByPosition();
    void columnsFitWidthKeepProportions();
    void columnsFitWidthKeepTextsWhole();
    void doubleClickLeftButtonOnRowsOnly();
    void fixedReadOnlyBehaviour();
    void paintingReadsVisibleRowsOnly();

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<RecordSet> m_rs;
    void openLetters();
};

void TestDataGrid::init() {
    m_env = std::make_unique<TestEnv>();
    QVERIFY(m_env->ok());
    m_env->exec(QStringLiteral(
        "INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (1, 2010, '2010年', 'X')"));
    m_rs = std::make_unique<RecordSet>(m_env->db());
}

void TestDataGrid::cleanup() {
    m_rs.reset();
    m_env.reset();
}

void TestDataGrid::openLetters() {
    QString error;
    QVERIFY2(m_rs->open(kLetters, {1}, &error), qPrintable(error));
}

void TestDataGrid::footerFormat_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    const QString count = QStringLiteral("共：####张");
    const QString sum = QStringLiteral("####.##元");
    QTest::newRow("no rows") << count << 0.0 << QStringLiteral("共：0张");
    QTest::newRow("one row") << count << 1.0 << QStringLiteral("共：1张");
    QTest::newRow("more rows than places") << count << 100000.0 << QStringLiteral("共：100000张");
    QTest::newRow("zero sum") << sum << 0.0 << QStringLiteral("0元");
    QTest::newRow("one decimal") << sum << 12.5 << QStringLiteral("12.5元");
    QTest::newRow("whole") << sum << 200.0 << QStringLiteral("200元");
    QTest::newRow("rounded to cents") << sum << 1234.567 << QStringLiteral("1234.57元");
    QTest::newRow("half cent as typed") << sum << 2.005 << QStringLiteral("2.01元");
    QTest::newRow("rounds up into the integer") << sum << 99.995 << QStringLiteral("100元");
    QTest::newRow("trailing zero dropped") << sum << 0.1 + 0.2 << QStringLiteral("0.3元");
    QTest::newRow("below one") << sum << 0.5 << QStringLiteral("0.5元");
    QTest::newRow("below a half cent") << sum << 0.004 << QStringLiteral("0元");
    QTest::newRow("negative") << sum << -12.5 << QStringLiteral("-12.5元");
    QTest::newRow("negative rounded") << sum << -1234.567 << QStringLiteral("-1234.57元");
    QTest::newRow("negative rounding to zero") << sum << -0.004 << QStringLiteral("0元");
    QTest::newRow("large") << sum << 12345678.9 << QStringLiteral("12345678.9元");
    QTest::newRow("very large") << sum << 1e17 << QStringLiteral("100000000000000000元");
    QTest::newRow("tiny") << sum << 1e-9 << QStringLiteral("0元");
    QTest::newRow("required decimals") << QStringLiteral("0.00") << 1234.5 << QStringLiteral("1234.50");
    QTest::newRow("required decimals of zero") << QStringLiteral("0.00") << 0.0 << QStringLiteral("0.00");
    QTest::newRow("thousands") << QStringLiteral("#,##0.00") << 1234567.891 << QStringLiteral("1,234,567.89");
    QTest::newRow("thousands of a small value")
        << QStringLiteral("#,##0.00") << 12.0 << QStringLiteral("12.00");
    QTest::newRow("required integer places") << QStringLiteral("000") << 7.0 << QStringLiteral("007");
    QTest::newRow("no places at all") << QStringLiteral("合计") << 5.0 << QStringLiteral("合计");
}

void TestDataGrid::footerFormat() {
    QFETCH(QString, pattern);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FloatFormat::format(pattern, value), expected);
}

void TestDataGrid::footerFollowsAppendEditDelete() {
    TestEnv& env = *m_env;
    addLetter(env, {QStringLiteral("1"), QVariant(), 100.0, 20.5, 120.5, QVariant()});
    addLetter(env, {QStringLiteral("2"), 1, QVariant(), 0.25, QVariant(), 1000000.0});
    addLetter(env, {QStringLiteral("3"), 0, 12.345, QVariant(), 12.345, QVariant()});
    DataGrid grid;
    grid.bind(*m_rs, refListColumns());
    openLetters();
    QVERIFY(grid.isFooterVisible());
    QCOMPARE(footerTexts(grid),
             QStringList({QStringLiteral("共：3张"), QStringLiteral("112.35元"), QStringLiteral("20.75元"),
                          QStringLiteral("132.85元"), QStringLiteral("1000000元")}));
    // Columns without a summary have no footer text.
    QCOMPARE(grid.footerText(1), QString());
    const int passes = grid.summaries()->fullPasses();

    QVERIFY(m_rs->append());
    QVERIFY(m_rs->setValue(QStringLiteral("ItemID"), 1));
    QVERIFY(m_rs->setValue(QStringLiteral("SignUpCost"), 0.005));
    QVERIFY(m_rs->setValue(QStringLiteral("ZBCost"), 0.5));
    QVERIFY(m_rs->post());
    QCOMPARE(footerTexts(grid),
             QStringList({QStringLiteral("共：4张"), QStringLiteral("112.35元"), QStringLiteral("20.75元"),
                          QStringLiteral("132.85元"), QStringLiteral("1000000.5元")}));

    // An amount that was NULL gets a value, one that had a value becomes NULL.
    QVERIFY(m_rs->locate(QStringLiteral("RefNumber"), QStringLiteral("2")));
    QVERIFY(m_rs->edit());
    QVERIFY(m_rs->setValue(QStringLiteral("SignUpCost"), 7));
    QVERIFY(m_rs->post());
    QVERIFY(m_rs->locate(QStringLiteral("RefNumber"), QStringLiteral("1")));
    QVERIFY(m_rs->edit());
    QVERIFY(m_rs->setValue(QStringLiteral("ElseCost"), QVariant()));
    QVERIFY(m_rs->setValue(QStringLiteral("CountCost"), 99.5));
    QVERIFY(m_rs->post());
    QCOMPARE(footerTexts(grid),
             QStringList({QStringLiteral("共：4张"), QStringLiteral("119.35元"), QStringLiteral("0.25元"),
                          QStringLiteral("111.85元"), QStringLiteral("1000000.5元")}));

    QVERIFY(m_rs->locate(QStringLiteral("RefNumber"), QStringLiteral("2")));
    QVERIFY(m_rs->deleteCurrent());
    QCOMPARE(footerTexts(grid),
             QStringList({QStringLiteral("共：3张"), QStringLiteral("112.35元"), QStringLiteral("0元"),
                          QStringLiteral("111.85元"), QStringLiteral("0.5元")}));
    // None of these changes read all rows again; a fresh count over the same rows agrees with the kept one.
    QCOMPARE(grid.summaries()->fullPasses(), passes);
    GridSummaries fresh(*m_rs, refListColumns());
    for (int c : {kRefNumber, kSignUpCost, kElseCost, kCountCost, kZBCost})
        QCOMPARE(grid.footerText(c), fresh.text(c));

    // Deleting every row leaves exact zeros, whatever the additions and removals left behind.
    while (m_rs->recordCount() > 0)
        QVERIFY(m_rs->deleteCurrent());
    QCOMPARE(footerTexts(grid),
             QStringList({QStringLiteral("共：0张"), QStringLiteral("0元"), QStringLiteral("0元"),
                          QStringLiteral("0元"), QStringLiteral("0元")}));
    QCOMPARE(grid.summaries()->value(kSignUpCost), 0.0);

    // A reload counts afresh, once.
    addLetter(env, {QStringLiteral("9"), QVariant(), 1.5, QVariant(), QVariant(), QVariant()});
    openLetters();
    QCOMPARE(grid.footerText(kSignUpCost), QStringLiteral("1.5元"));
    QCOMPARE(grid.footerText(kRefNumber), QStringLiteral("共：1张"));
    QVERIFY(grid.summaries()->fullPasses() > passes);
}

void TestDataGrid::footerOfEmptyListShowsZero() {
    DataGrid grid;
    grid.bind(*m_rs, refListColumns());
    // Before the list was ever loaded, and loaded without rows.
    QCOMPARE(footerTexts(grid),
             QStringList({QStringLiteral("共：0张"), QStringLiteral("0元"), QStringLiteral("0元"),
                          QStringLiteral("0元"), QStringLiteral("0元")}));
    openLetters();
    QCOMPARE(footerTexts(grid),
             QStringList({QStringLiteral("共：0张"), QStringLiteral("0元"), QStringLiteral("0元"),
                          QStringLiteral("0元"), QStringLiteral("0元")}));
    DataGrid wt;
    wt.bind(*m_rs, wtListColumns());
    QCOMPARE(wt.footerText(0), QStringLiteral("共：0张"));
    QCOMPARE(wt.footerText(1), QString());
    // A grid without summaries has no footer row.
    GridColumn name;
    name.field = QStringLiteral("ProjectName");
    DataGrid plain;
    plain.bind(*m_rs, {name});
    QVERIFY(!plain.isFooterVisible());
}

void TestDataGrid::footerSitsUnderTheColumns() {
    addNumberedLetters(*m_env, 40);
    DataGrid grid;
    grid.bind(*m_rs, refListColumns());
    openLetters();
    grid.resize(500, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCoreApplication::processEvents();

    GridFooter* footer = grid.footer();
    QVERIFY(footer->isVisible());
    const QRect vg = grid.viewport()->geometry();
    QCOMPARE(footer->geometry().top(), vg.bottom() + 1);
    QCOMPARE(footer->geometry().left(), vg.left() - grid.verticalHeader()->width());
    QCOMPARE(footer->geometry().right(), vg.right());
    // The row indicator ends where the footer starts, and the horizontal scroll bar lies below both.
    QCOMPARE(grid.verticalHeader()->geometry().bottom(), vg.bottom());
    QVERIFY(grid.horizontalScrollBar()->isVisible());
    QVERIFY(grid.horizontalScrollBar()->mapTo(&grid, QPoint(0, 0)).y() > footer->geometry().bottom());

    // The last row can be scrolled wholly into view above the footer.
    grid.scrollToBottom();
    QCoreApplication::processEvents();
    const QRect last = grid.visualRect(grid.model()->index(39, 0));
    QVERIFY(last.isValid());
    QVERIFY2(last.bottom() <= grid.viewport()->height(), "the last row is hidden behind the footer");
    // A page is the rows that fit above the footer, not the rows that would fit without it.
    QCOMPARE(grid.verticalScrollBar()->pageStep(), grid.viewport()->height() / 19);
    QCOMPARE(grid.verticalScrollBar()->maximum(), 40 - grid.viewport()->height() / 19);

    // The footer follows column widths and horizontal scrolling.
    const QImage before = footer->grab().toImage();
    grid.setColumnWidth(0, 120);
    QCoreApplication::processEvents();
    const QImage wider = footer->grab().toImage();
    QVERIFY(before != wider);
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QVERIFY(footer->grab().toImage() != wider);
}

// The footer adds up what the register adds up: a voided letter keeps its row and its place in the count, which
// says how many voided letters it includes, and none of its amounts. Voiding and restoring a letter move the
// figures without a full pass.
void TestDataGrid::voidedLettersStayOutOfTheTotals() {
    TestEnv& env = *m_env;
    addLetter(env, {QStringLiteral("1"), QVariant(), 100.0, 20.5, 120.5, QVariant()});
    addLetter(env, {QStringLiteral("2"), 1, 2000.0, 0.25, 2000.25, 1000000.0});
    addLetter(env, {QStringLiteral("3"), 0, 12.345, QVariant(), 12.345, 5.0});
    DataGrid grid;
    grid.bind(*m_rs, refListColumns());
    grid.setMarkedRows(VoidedLetters());
    openLetters();
    QCOMPARE(footerTexts(grid),
             QStringList({QStringLiteral("共：3张，其中作废 1 张"), QStringLiteral("112.35元"), QStringLiteral("20.5元"),
                          QStringLiteral("132.85元"), QStringLiteral("5元")}));
    const int passes = grid.summaries()->fullPasses();

    QVERIFY(m_rs->locate(QStringLiteral("RefNumber"), QStringLiteral("1")));
    QVERIFY(m_rs->edit());
    QVERIFY(m_rs->setValue(QStringLiteral("BlankOut"), 1));
    QVERIFY(m_rs->post());
    QCOMPARE(footerTexts(grid),
             QStringList({QStringLiteral("共：3张，其中作废 2 张"), QStringLiteral("12.35元"), QStringLiteral("0元"),
                          QStringLiteral("12.35元"), QStringLiteral("5元")}));
    // Restored (0) counts again.
    QVERIFY(m_rs->locate(QStringLiteral("RefNumber"), QStringLiteral("2")));
    QVERIFY(m_rs->edit());
    QVERIFY(m_rs->setValue(QStringLiteral("BlankOut"), 0));
    QVERIFY(m_rs->post());
    QCOMPARE(footerTexts(grid),
             QStringList({QStringLiteral("共：3张，其中作废 1 张"), QStringLiteral("2012.35元"), QStringLiteral("0.25元"),
                          QStringLiteral("2012.6元"), QStringLiteral("1000005元")}));
    // Deleting the voided letter leaves no note.
    QVERIFY(m_rs->locate(QStringLiteral("RefNumber"), QStringLiteral("1")));
    QVERIFY(m_rs->deleteCurrent());
    QCOMPARE(grid.footerText(kRefNumber), QStringLiteral("共：2张"));
    QCOMPARE(grid.summaries()->fullPasses(), passes);
    GridSummaries fresh(*m_rs, refListColumns());
    fresh.setMarkedRows(VoidedLetters());
    for (int c : {kRefNumber, kSignUpCost, kElseCost, kCountCost, kZBCost})
        QCOMPARE(grid.footerText(c), fresh.text(c));
    // A reload keeps the rule.
    addLetter(env, {QStringLiteral("4"), 1, 7.0, QVariant(), 7.0, QVariant()});
    openLetters();
    QCOMPARE(grid.footerText(kRefNumber), QStringLiteral("共：3张，其中作废 1 张"));
    QCOMPARE(grid.footerText(kSignUpCost), QStringLiteral("2012.35元"));
}

void TestDataGrid::footerTextIsNeverCut_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<int>("voided");
    QTest::newRow("short") << 12.5 << 0;
    QTest::newRow("nine digits") << 126456789.9 << 0;
    QTest::newRow("twelve digits and a void") << 999999999999.99 << 1;
    QTest::newRow("negative") << -126456789.99 << 1;
}

// A summary wider than its column is shown whole: the count runs on over the columns beside it that show no
// summary, and an amount between other amounts widens its own column.
void TestDataGrid::footerTextIsNeverCut() {
    QFETCH(double, amount);
    QFETCH(int, voided);
    TestEnv& env = *m_env;
    for (int i = 1; i <= 10; ++i)
        addLetter(env, {QString::number(i), i <= voided ? QVariant(1) : QVariant(), amount, amount, amount, amount});
    addLetter(env, {QStringLiteral("0"), QVariant(), amount, amount, amount, amount});
    DataGrid grid;
    grid.resize(900, 300);
    grid.bind(*m_rs, refListColumns());
    grid.setMarkedRows(VoidedLetters());
    openLetters();
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    GridFooter* footer = grid.footer();
    const QHeaderView* header = grid.horizontalHeader();
    for (int c : {kRefNumber, kSignUpCost, kElseCost, kCountCost, kZBCost}) {
        const QString text = grid.footerText(c);
        QVERIFY(!text.isEmpty());
        const auto [left, right] = footer->span(c);
        QVERIFY2(right - left >= footer->fontMetrics().horizontalAdvance(text) + 8,
                 qPrintable(QStringLiteral("%1 does not fit in %2 pixels").arg(text).arg(right - left)));
        // The room stays within the column and the neighbours that show nothing.
        for (int other : {kRefNumber, kSignUpCost, kElseCost, kCountCost, kZBCost}) {
            if (other == c)
                continue;
            const int otherLeft = header->sectionPosition(other);
            QVERIFY(otherLeft >= right || otherLeft + header->sectionSize(other) <= left);
        }
    }
    // The count borrows the project name's room rather than widening the number column.
    QCOMPARE(header->sectionSize(kRefNumber), refListColumns().at(kRefNumber).width);
}

void TestDataGrid::rowNumbersAreDisplayPositions() {
    TestEnv& env = *m_env;
    for (const char* n : {"105", "3", "77", "2", "41"})
        addLetter(env, {QString::fromLatin1(n), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    DataGrid letters, wt;
    letters.bind(*m_rs, refListColumns());
    wt.bind(*m_rs, wtListColumns());
    openLetters();
    for (DataGrid* grid : {&letters, &wt}) {
        QCOMPARE(grid->rowNumbers()->count(), 5);
        for (int r = 0; r < 5; ++r)
            QCOMPARE(grid->rowNumbers()->cellText(r), QString::number(r + 1));
    }
    // Numbers are positions, not stored values: after the first row goes, the new first row is 1 again.
    QVERIFY(m_rs->moveTo(0));
    QVERIFY(m_rs->deleteCurrent());
    QCOMPARE(letters.rowNumbers()->count(), 4);
    QCOMPARE(letters.rowNumbers()->cellText(0), QStringLiteral("1"));
    QCOMPARE(letters.rowNumbers()->cellText(3), QStringLiteral("4"));
    // A grid whose indicator carries no numbers draws none.
    wt.setIndicator(DataGrid::Indicator::Plain, 13);
    QCOMPARE(wt.rowNumbers()->cellText(0), QString());
    QCOMPARE(wt.rowNumbers()->width(), 13);
}

void TestDataGrid::rowNumberCellDrawing() {
    addNumberedLetters(*m_env, 12);
    DataGrid grid;
    grid.bind(*m_rs, refListColumns());
    openLetters();
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCoreApplication::processEvents();
    QHeaderView* header = grid.verticalHeader();
    QCOMPARE(header->width(), 25);
    const QImage image = header->grab().toImage();
    const QColor fill = header->palette().color(QPalette::Button);
    const QColor light = header->palette().color(QPalette::Light);
    const QColor edge(142, 164, 196);
    QImage cells[2];
    for (int row : {1, 2}) {
        const int top = header->sectionViewportPosition(row);
        const int bottom = top + header->sectionSize(row) - 1;
        QCOMPARE(header->sectionSize(row), 19);
        QCOMPARE(image.pixelColor(0, top + 3), light); // left edge
        QCOMPARE(image.pixelColor(24, top + 3), edge); // right edge
        QCOMPARE(image.pixelColor(3, bottom), edge);   // bottom edge
        QCOMPARE(image.pixelColor(3, top), fill);      // no top edge
        QCOMPARE(image.pixelColor(2, top + 2), fill);  // filled inside
        const QRect inside(1, top + 1, 23, 17);
        QVERIFY2(countPixels(image, inside, isDark) > 0, "no number drawn");
        cells[row - 1] = image.copy(inside);
    }
    QVERIFY2(cells[0] != cells[1], "rows 2 and 3 show the same number");

    // Without numbers the cell keeps its frame and shows nothing in a row that is not current.
    grid.setIndicator(DataGrid::Indicator::Plain, 25);
    QCoreApplication::processEvents();
    const QImage plain = header->grab().toImage();
    QVERIFY(m_rs->currentRow() != 2);
    const int top = header->sectionViewportPosition(2);
    QCOMPARE(countPixels(plain, QRect(1, top + 1, 23, 17), isDark), 0);
    QCOMPARE(plain.pixelColor(24, top + 3), edge);
}

void TestDataGrid::blankedOutRowStyle_data() {
    QTest::addColumn<QVariant>("blankOut");
    QTest::addColumn<bool>("struckOut");
    QTest::newRow("NULL") << QVariant() << false;
    QTest::newRow("0") << QVariant(0) << false;
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("2") << QVariant(2) << false;
}

void TestDataGrid::blankedOutRowStyle() {
    QFETCH(QVariant, blankOut);
    QFETCH(bool, struckOut);
    TestEnv& env = *m_env;
    addLetter(env, {QStringLiteral("1"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    addLetter(env, {QStringLiteral("2"), blankOut, 5.0, QVariant(), QVariant(), QVariant()});
    DataGrid letters, wt;
    letters.bind(*m_rs, refListColumns());
    wt.bind(*m_rs, wtListColumns());
    for (DataGrid* grid : {&letters, &wt})
        grid->setRowStyle(BlankOutRule());
    openLetters(); // the first row is current, the styled row is not selected

    for (DataGrid* grid : {&letters, &wt}) {
        QCOMPARE(grid->rowStyle(0).has_value(), false);
        const std::optional<GridRowStyle> style = grid->rowStyle(1);
        QCOMPARE(style.has_value(), struckOut);
        if (struckOut) {
            QVERIFY(style->font && style->font->strikeOut());
            QCOMPARE(style->font->pointSize(), 9);
            QCOMPARE(style->text, QColor(255, 0, 0));
        }
        grid->resize(700, 200);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        QCoreApplication::processEvents();
        const QImage image = grid->viewport()->grab().toImage();
        QCOMPARE(countPixels(image, rowRect(*grid, 1), isRed) > 0, struckOut);
        QCOMPARE(countPixels(image, rowRect(*grid, 0), isRed), 0);
    }

    // Blanking out and restoring through the result set restyles the row at once.
    QVERIFY(m_rs->moveTo(1));
    QVERIFY(m_rs->edit());
    QVERIFY(m_rs->setValue(QStringLiteral("BlankOut"), struckOut ? 0 : 1));
    QVERIFY(m_rs->post());
    QCOMPARE(letters.rowStyle(1).has_value(), !struckOut);
    QCOMPARE(wt.rowStyle(1).has_value(), !struckOut);
}

void TestDataGrid::emptyTextOnlyWithoutRows() {
    DataGrid grid;
    grid.bind(*m_rs, refListColumns());
    openLetters();
    grid.resize(500, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCoreApplication::processEvents();
    const QRect strip(0, 0, grid.viewport()->width(), 30);
    const QImage blank = grid.viewport()->grab().toImage().copy(strip);
    grid.setEmptyText(QStringLiteral("<当前无介绍信>"));
    QCOMPARE(grid.emptyText(), QStringLiteral("<当前无介绍信>"));
    const QImage withText = grid.viewport()->grab().toImage().copy(strip);
    QVERIFY2(blank != withText, "the empty text is not drawn");
    QVERIFY(countPixels(withText, withText.rect(), [](QRgb p) { return qGray(p) < 200; }) > 20);

    // With a row the text goes; the row looks the same with or without an empty text set.
    QVERIFY(m_rs->append());
    QVERIFY(m_rs->setValue(QStringLiteral("ItemID"), 1));
    QVERIFY(m_rs->post());
    QCoreApplication::processEvents();
    const QImage rowWithText = grid.viewport()->grab().toImage();
    grid.setEmptyText(QString());
    QCOMPARE(grid.viewport()->grab().toImage(), rowWithText);

    // And it comes back when the last row is deleted.
    grid.setEmptyText(QStringLiteral("<当前无介绍信>"));
    QVERIFY(m_rs->deleteCurrent());
    QCoreApplication::processEvents();
    QCOMPARE(grid.viewport()->grab().toImage().copy(strip), withText);
}

void TestDataGrid::selectionColoursFollowFocus() {
    addNumberedLetters(*m_env, 3);
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* grid = new DataGrid;
    auto* edit = new QLineEdit;
    layout->addWidget(grid);
    layout->addWidget(edit);
    grid->bind(*m_rs, refListColumns());
    grid->setRowStyle(BlankOutRule());
    openLetters();
    QVERIFY(m_rs->moveTo(1));
    window.resize(700, 250);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // A point inside the selected row's first visible cell, left of its centred text.
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    const QPoint spot(cell.right() - 3, cell.center().y());
    grid->setFocus();
    QTRY_VERIFY(grid->hasFocus());
    QCOMPARE(grid->viewport()->grab().toImage().pixelColor(spot), QColor(252, 210, 126));
    QCOMPARE(grid->cellLook(1, true).text, QColor(0, 0, 128));

    edit->setFocus();
    QTRY_VERIFY(!grid->hasFocus());
    QCOMPARE(grid->viewport()->grab().toImage().pixelColor(spot), QColor(183, 219, 255));
    QCOMPARE(grid->cellLook(1, true).text, QColor(0, 0, 0));
    // A row that is not selected keeps the viewport's background.
    const QRect other = grid->visualRect(grid->model()->index(2, 1));
    QCOMPARE(grid->viewport()->grab().toImage().pixelColor(other.right() - 3, other.center().y()),
             grid->viewport()->palette().color(QPalette::Base));
}

void TestDataGrid::currentRowSharedWithResultSetAndOtherGrid() {
    addNumberedLetters(*m_env, 60);
    DataGrid letters, wt;
    letters.bind(*m_rs, refListColumns());
    wt.bind(*m_rs, wtListColumns());
    openLetters();
    for (DataGrid* grid : {&letters, &wt}) {
        grid->resize(500, 250);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid));
    }
    QCoreApplication::processEvents();
    // Opening makes the first letter current in both.
    QCOMPARE(letters.currentRow(), 0);
    QCOMPARE(wt.currentRow(), 0);
    QVERIFY(letters.selectionModel()->isRowSelected(0, QModelIndex()));

    // A click on a row of one grid moves the result set and the other grid.
    const QRect cell = letters.visualRect(letters.model()->index(3, 1));
    QTest::mouseClick(letters.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(m_rs->currentRow(), 3);
    QCOMPARE(wt.currentRow(), 3);
    QVERIFY(wt.selectionModel()->isRowSelected(3, QModelIndex()));
    QCOMPARE(wt.selectionModel()->selectedRows().size(), 1);

    // So does a click on a row number.
    const int numberY = wt.verticalHeader()->sectionViewportPosition(5) + 9;
    QTest::mouseClick(wt.verticalHeader()->viewport(), Qt::LeftButton, {}, QPoint(12, numberY));
    QCOMPARE(m_rs->currentRow(), 5);
    QCOMPARE(letters.currentRow(), 5);
    QVERIFY(m_rs->moveTo(3));

    // Keyboard moves count as choices too.
    QTest::keyClick(&wt, Qt::Key_Down);
    QCOMPARE(m_rs->currentRow(), 4);
    QCOMPARE(letters.currentRow(), 4);

    // Moving the result set (Locate) selects the row in both and brings it into view.
    QVERIFY(m_rs->locate(QStringLiteral("RefNumber"), QStringLiteral("50")));
    QCOMPARE(m_rs->currentRow(), 49);
    QCoreApplication::processEvents();
    for (DataGrid* grid : {&letters, &wt}) {
        QCOMPARE(grid->currentRow(), 49);
        QVERIFY(grid->selectionModel()->isRowSelected(49, QModelIndex()));
        const QRect shown = grid->visualRect(grid->model()->index(49, grid->currentIndex().column()));
        QVERIFY(grid->viewport()->rect().contains(shown));
    }
    // A grid on a page not shown follows too, and shows the row once it is shown.
    DataGrid later;
    later.bind(*m_rs, wtListColumns());
    QVERIFY(m_rs->locate(QStringLiteral("RefNumber"), QStringLiteral("57")));
    QCOMPARE(later.currentRow(), 56);
    later.resize(500, 250);
    later.show();
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    QCoreApplication::processEvents();
    QVERIFY(later.viewport()->rect().contains(later.visualRect(later.currentIndex())));

    QVERIFY(m_rs->first());
    QCOMPARE(letters.currentRow(), 0);
    QCOMPARE(wt.currentRow(), 0);

    // Closing clears the selection.
    m_rs->close();
    QCOMPARE(letters.currentRow(), -1);
    QVERIFY(!letters.selectionModel()->hasSelection());
}

void TestDataGrid::currentRowAfterAppendAndDelete() {
    addNumberedLetters(*m_env, 4);
    DataGrid letters, wt;
    letters.bind(*m_rs, refListColumns());
    wt.bind(*m_rs, wtListColumns());
    openLetters();
    QSignalSpy moves(m_rs.get(), &RecordSet::currentChanged);

    // The appended row shows at the end and becomes current in both grids.
    QVERIFY(m_rs->append());
    QVERIFY(m_rs->setValue(QStringLiteral("ItemID"), 1));
    QVERIFY(m_rs->setValue(QStringLiteral("RefNumber"), QStringLiteral("1")));
    QVERIFY(m_rs->post());
    QCOMPARE(m_rs->currentRow(), 4);
    QCOMPARE(letters.currentRow(), 4);
    QCOMPARE(wt.currentRow(), 4);

    // Deleting a middle row makes the following row current; deleting the last, the previous one. The grids
    // do not push moves of their own into the result set while rows go.
    QVERIFY(m_rs->moveTo(1));
    moves.clear();
    QVERIFY(m_rs->deleteCurrent());
    QCOMPARE(moves.size(), 1);
    QCOMPARE(m_rs->currentRow(), 1);
    QCOMPARE(m_rs->fieldByName(QStringLiteral("RefNumber")).asString(), QStringLiteral("3"));
    QCOMPARE(letters.currentRow(), 1);
    QCOMPARE(wt.currentRow(), 1);
    QVERIFY(m_rs->last());
    QVERIFY(m_rs->deleteCurrent());
    QCOMPARE(m_rs->currentRow(), 2);
    QCOMPARE(letters.currentRow(), 2);
    QCOMPARE(wt.currentRow(), 2);
    QCOMPARE(letters.selectionModel()->selectedRows().size(), 1);

    // Editing keeps the row current.
    QVERIFY(m_rs->moveTo(0));
    QVERIFY(m_rs->edit());
    QVERIFY(m_rs->setValue(QStringLiteral("BlankOut"), 1));
    QVERIFY(m_rs->post());
    QCOMPARE(letters.currentRow(), 0);
    QCOMPARE(wt.currentRow(), 0);
}

void TestDataGrid::refusedMoveKeepsTheResultSetRow() {
    addNumberedLetters(*m_env, 5);
    DataGrid grid;
    grid.bind(*m_rs, refListColumns());
    openLetters();
    grid.resize(500, 250);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // An edit holding a value that cannot be stored: the result set will not leave the row.
    QVERIFY(m_rs->moveTo(1));
    QVERIFY(m_rs->edit());
    QVERIFY(!m_rs->setValue(QStringLiteral("SignUpCost"), QStringLiteral("abc")));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualRect(grid.model()->index(3, 1)).center());
    QCOMPARE(m_rs->currentRow(), 1);
    QCOMPARE(m_rs->state(), RecordSet::State::Edit);
    QCOMPARE(grid.currentRow(), 1);
    QVERIFY(grid.selectionModel()->isRowSelected(1, QModelIndex()));
    QCOMPARE(grid.selectionModel()->selectedRows().size(), 1);
    // Nor is a double-click on the refused row passed on: the owner would act on another row than the one
    // hit.
    QSignalSpy doubleClicks(&grid, &DataGrid::rowDoubleClicked);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {},
                       grid.visualRect(grid.model()->index(3, 1)).center());
    QCOMPARE(doubleClicks.size(), 0);
    QCOMPARE(grid.currentRow(), 1);
    // Once the edit is given up the click moves as usual.
    m_rs->cancel();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualRect(grid.model()->index(3, 1)).center());
    QCOMPARE(m_rs->currentRow(), 3);
}

void TestDataGrid::columnLayoutByPosition() {
    DataGrid grid;
    grid.bind(*m_rs, refListColumns());
    QCOMPARE(grid.columnCount(), 29);
    QCOMPARE(grid.columnCaption(22), QStringLiteral("报名费用"));
    QCOMPARE(grid.columnWidth(26), 78);
    QVERIFY(grid.isColumnHidden(28));

    QVERIFY(grid.applyColumnLayout(1, 250, QStringLiteral("项目名称"), true));
    QCOMPARE(grid.columnWidth(1), 250);
    QCOMPARE(grid.columnCaption(1), QStringLiteral("项目名称"));
    QCOMPARE(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("项目名称"));

    // Hidden with a new width, then shown again: the width given while hidden holds.
    QVERIFY(grid.applyColumnLayout(5, 95, QStringLiteral("电话"), false));
    QVERIFY(grid.isColumnHidden(5));
    QVERIFY(grid.applyColumnLayout(5, 0, QStringLiteral("电话"), true));
    QVERIFY(!grid.isColumnHidden(5));
    QCOMPARE(grid.columnWidth(5), 95);

    // The hidden blank-out column can be shown by a layout row.
    QVERIFY(grid.applyColumnLayout(28, 40, QStringLiteral("作废"), true));
    QVERIFY(!grid.isColumnHidden(28));
    QCOMPARE(grid.columnWidth(28), 40);

    // Positions the grid does not have change nothing.
    QVERIFY(!grid.applyColumnLayout(29, 10, QStringLiteral("x"), false));
    QVERIFY(!grid.applyColumnLayout(-1, 10, QStringLiteral("x"), false));
    QCOMPARE(grid.columnCaption(0), QStringLiteral("介绍信编号"));

    // Columns never move.
    QVERIFY(!grid.horizontalHeader()->sectionsMovable());
    QCOMPARE(grid.horizontalHeader()->visualIndex(28), 28);
}

void TestDataGrid::columnsFitWidthKeepProportions() {
    QList<GridColumn> columns;
    for (const auto& [field, width] :
         {std::pair{"Year", 40}, std::pair{"CorpName", 150}, std::pair{"ItemID", 10}}) {
        GridColumn c;
        c.field = QString::fromLatin1(field);
        c.width = width;
        c.hidden = width == 10;
        columns << c;
    }
    RecordSet items(m_env->db());
    QString error;
    QVERIFY(items.open(QStringLiteral("SELECT * FROM R_Item"), {}, &error));
    DataGrid grid;
    grid.bind(items, columns);
    grid.setColumnsFitWidth(true);
    grid.resize(400, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCoreApplication::processEvents();
    const int available = grid.viewport()->width();
    QCOMPARE(grid.columnWidth(0) + grid.columnWidth(1), available);
    QVERIFY(qAbs(grid.columnWidth(0) * 150 - grid.columnWidth(1) * 40) <= 150);
    QVERIFY(!grid.horizontalScrollBar()->isVisible());
    grid.resize(600, 200);
    QCoreApplication::processEvents();
    QVERIFY(grid.viewport()->width() > available);
    QCOMPARE(grid.columnWidth(0) + grid.columnWidth(1), grid.viewport()->width());
    // Back to the given widths when fitting is switched off.
    grid.setColumnsFitWidth(false);
    QCOMPARE(grid.columnWidth(0), 40);
    QCOMPARE(grid.columnWidth(1), 150);
}

// A column whose share of the width is narrower than its caption or a cell takes what its text needs, and the
// others share what is left; changed texts move the columns along; texts wider than the grid scroll sideways.
void TestDataGrid::columnsFitWidthKeepTextsWhole() {
    m_env->exec(QStringLiteral("UPDATE R_Item SET CorpName = '湖南栎川建设工程有限公司' WHERE ItemID = 1"));
    QList<GridColumn> columns;
    for (const auto& [field, caption, width] : {std::tuple{"Year", "年度", 150}, std::tuple{"CorpName", "公司名称", 20}}) {
        GridColumn c;
        c.field = QString::fromLatin1(field);
        c.caption = QString::fromUtf8(caption);
        c.width = width;
        columns << c;
    }
    RecordSet items(m_env->db());
    QString error;
    QVERIFY(items.open(QStringLiteral("SELECT Year, CorpName FROM R_Item"), {}, &error));
    DataGrid grid;
    grid.bind(items, columns);
    grid.setColumnsFitWidth(true);
    grid.resize(400, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCoreApplication::processEvents();
    const QFontMetrics fm(grid.font());
    const auto needs = [&](const QString& text) { return fm.horizontalAdvance(text) + 4; };
    const int available = grid.viewport()->width();
    QVERIFY(grid.columnWidth(1) >= needs(QStringLiteral("湖南栎川建设工程有限公司")));
    QVERIFY(grid.columnWidth(1) < available / 2); // what it needs, not a proportional share of the rest
    QCOMPARE(grid.columnWidth(0) + grid.columnWidth(1), available);
    QVERIFY(!grid.horizontalScrollBar()->isVisible());

    // A longer name, posted through the result set the grid shows.
    const QString longer = QStringLiteral("中国建筑第五工程局有限公司湖南分公司");
    QVERIFY(items.edit());
    QVERIFY(items.setText(QStringLiteral("CorpName"), longer));
    QVERIFY(items.post());
    QCoreApplication::processEvents();
    QVERIFY(grid.columnWidth(1) >= needs(longer));
    QCOMPARE(grid.columnWidth(0) + grid.columnWidth(1), grid.viewport()->width());

    // Narrower than the texts: each column keeps what it needs, and the grid scrolls.
    grid.resize(150, 200);
    QCoreApplication::processEvents();
    QVERIFY(grid.columnWidth(1) >= needs(longer));
    QVERIFY(grid.columnWidth(0) >= grid.horizontalHeader()->sectionSizeHint(0));
    QVERIFY(grid.horizontalScrollBar()->maximum() > 0);
}

void TestDataGrid::doubleClickLeftButtonOnRowsOnly() {
    addNumberedLetters(*m_env, 3);
    DataGrid grid;
    grid.bind(*m_rs, refListColumns());
    openLetters();
    grid.resize(500, 250);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy spy(&grid, &DataGrid::rowDoubleClicked);
    const QPoint onRow2 = grid.visualRect(grid.model()->index(2, 1)).center();
    QTest::mouseDClick(grid.viewport(), Qt::RightButton, {}, onRow2);
    QCOMPARE(spy.size(), 0);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, onRow2);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().at(0).toInt(), 2);
    QCOMPARE(m_rs->currentRow(), 2); // the double-clicked row is current when the owner hears of it
    // Below the last row there is no row to open.
    const QPoint belowRows(40, grid.visualRect(grid.model()->index(2, 1)).bottom() + 40);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, belowRows);
    QCOMPARE(spy.size(), 1);
}

void TestDataGrid::fixedReadOnlyBehaviour() {
    addNumberedLetters(*m_env, 3);
    DataGrid grid;
    grid.bind(*m_rs, refListColumns());
    openLetters();
    grid.resize(500, 250);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(grid.rowHeight(0), 19);
    QCOMPARE(grid.rowHeight(2), 19);
    QCOMPARE(grid.verticalHeader()->width(), 25);
    QVERIFY(!grid.isSortingEnabled());
    QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid.selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(!grid.horizontalHeader()->sectionsClickable());
    QCOMPARE(grid.horizontalHeader()->defaultAlignment(), Qt::Alignment(Qt::AlignCenter));
    // Typing, F2 and a click on a column header change nothing.
    grid.setFocus();
    QTest::keyClicks(&grid, QStringLiteral("abc"));
    QTest::keyClick(&grid, Qt::Key_F2);
    QVERIFY(grid.indexWidget(grid.currentIndex()) == nullptr);
    QCOMPARE(grid.model()->index(0, 0).data().toString(), QStringLiteral("1"));
    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    QCOMPARE(grid.model()->index(0, 0).data().toString(), QStringLiteral("1"));
    QCOMPARE(grid.selectionModel()->selectedRows().size(), 1);
}

void TestDataGrid::paintingReadsVisibleRowsOnly() {
    addNumberedLetters(*m_env, 3000);
    openLetters();
    CountingModel model(*m_rs, refListColumns());
    DataGrid grid;
    grid.setRecordSetModel(&model);
    grid.resize(600, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCoreApplication::processEvents();

    QVERIFY(m_rs->moveTo(1500));
    QCoreApplication::processEvents();
    model.rowsRead.clear();
    grid.viewport()->repaint();
    const int first = grid.rowAt(0);
    const int last = grid.rowAt(grid.viewport()->height() - 1);
    QVERIFY(first > 1000 && last >= first && last < 2000);
    QVERIFY(!model.rowsRead.isEmpty());
    for (int row : std::as_const(model.rowsRead))
        QVERIFY2(
            row >= first && row <= last,
            qPrintable(QStringLiteral("row %1 read while %2..%3 is shown").arg(row).arg(first).arg(last)));
    // Scrolling a page reads the newly shown page, not the rows in between.
    model.rowsRead.clear();
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->value() + 300);
    grid.viewport()->repaint();
    const int top = grid.rowAt(0);
    QVERIFY(top > last);
    QVERIFY(!model.rowsRead.isEmpty());
    for (int row : std::as_const(model.rowsRead))
        QVERIFY(row >= top && row <= grid.rowAt(grid.viewport()->height() - 1));
}

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
