// Lists to Excel: the written workbook read back as the zip it is: header, rows, kinds of cells, total row,
// widths, the frozen header; and a failed export that leaves nothing behind.
#include "support/TestEnv.h"

#include "core/GridExport.h"
#include "db/RecordSet.h"
#include "letters/RefListColumns.h"
#include "ui/DataGrid.h"
#include "ui/XlsxExport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

namespace {

QByteArray entry(const QString& zip, const QString& name) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, name});
    unzip.waitForFinished(10000);
    return unzip.readAllStandardOutput();
}

struct Cell {
    QString type;    // the t attribute: s shared string, str formula text, empty for numbers
    QString value;   // v, resolved through the shared strings
    QString formula; // f
    int style = 0;
};

// Cells by reference ("B3") of the first sheet.
QMap<QString, Cell> readSheet(const QString& zip) {
    QStringList shared;
    QXmlStreamReader strings(entry(zip, QStringLiteral("xl/sharedStrings.xml")));
    while (!strings.atEnd())
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == QLatin1String("t"))
            shared << strings.readElementText();
    QMap<QString, Cell> cells;
    QXmlStreamReader sheet(entry(zip, QStringLiteral("xl/worksheets/sheet1.xml")));
    QString ref;
    while (!sheet.atEnd()) {
        if (sheet.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (sheet.name() == QLatin1String("c")) {
            ref = sheet.attributes().value(QLatin1String("r")).toString();
            cells[ref].type = sheet.attributes().value(QLatin1String("t")).toString();
            cells[ref].style = sheet.attributes().value(QLatin1String("s")).toInt();
        } else if (sheet.name() == QLatin1String("v")) {
            const QString v = sheet.readElementText();
            cells[ref].value = cells[ref].type == QLatin1String("s") ? shared.value(v.toInt()) : v;
        } else if (sheet.name() == QLatin1String("f")) {
            cells[ref].formula = sheet.readElementText();
        }
    }
    return cells;
}

} // namespace

class TestXlsxExport : public QObject {
    Q_OBJECT

private slots:
    void gridReadsBack();
    void failedExportLeavesNothing();
    void voidedLettersMarkedAndLeftOut();
};

void TestXlsxExport::gridReadsBack() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year) VALUES (1, 2010)"));
    env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, DateStart, SignUpCost, CountCost, Memo) "
                            "VALUES (1, '2010001', '=SUM(A1) 工程', '2010-03-05', 100, 1234567.5, NULL), "
                            "(1, '007', '第二', NULL, NULL, 0.1, '备注')"));
    TADOClass q(env.db(), env.prompt);
    QVERIFY(q.Search(QStringLiteral("Select * From R_RefList")));
    DataGrid grid;
    grid.bind(q.Query(), refListColumns());
    grid.applyColumnLayout(2, 10, QStringLiteral("建设单位"), false); // hidden: not exported
    grid.applyColumnLayout(1, 300, QStringLiteral("项目"), true);
    const QList<GridColumn> columns = XlsxExport::visibleColumns(grid);
    QCOMPARE(columns.at(1).caption, QStringLiteral("项目"));
    QCOMPARE(columns.at(2).field, QStringLiteral("Introducer"));

    const QString path = QDir(env.folder()).filePath(QStringLiteral("导出.xlsx"));
    QString error;
    QVERIFY2(XlsxExport::write(q.Query(), columns, QStringLiteral("介绍信"), path, &error), qPrintable(error));
    const QMap<QString, Cell> cells = readSheet(path);
    auto column = [&](const QString& field) {
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i).field == field)
                return QString(QChar(u'A' + i));
        return QString();
    };
    QCOMPARE(cells.value(QStringLiteral("A1")).value, QStringLiteral("介绍信编号"));
    QCOMPARE(cells.value(QStringLiteral("B1")).value, QStringLiteral("项目"));
    // Text stays text, a leading zero and a leading "=" included.
    QCOMPARE(cells.value(QStringLiteral("A3")).value, QStringLiteral("007"));
    QCOMPARE(cells.value(QStringLiteral("A3")).type, QStringLiteral("s"));
    QCOMPARE(cells.value(QStringLiteral("B2")).value, QStringLiteral("=SUM(A1) 工程"));
    QVERIFY(cells.value(QStringLiteral("B2")).formula.isEmpty());
    // Numbers as numbers; a date as a date serial (2010-03-05 is day 40242).
    const QString cost = column(QStringLiteral("CountCost"));
    QCOMPARE(cells.value(cost + QStringLiteral("2")).type, QString());
    QCOMPARE(cells.value(cost + QStringLiteral("2")).value.toDouble(), 1234567.5);
    QVERIFY(cells.value(cost + QStringLiteral("2")).style > 0);
    QCOMPARE(cells.value(column(QStringLiteral("DateStart")) + QStringLiteral("2")).value, QStringLiteral("40242"));
    QVERIFY(!cells.contains(column(QStringLiteral("DateStart")) + QStringLiteral("3"))); // NULL stays empty
    // The total row, like the footer.
    QCOMPARE(cells.value(QStringLiteral("A4")).value, QStringLiteral("共：2张"));
    QCOMPARE(cells.value(cost + QStringLiteral("4")).formula, QStringLiteral("SUM(%1:%2)").arg(cost + "2", cost + "3"));
    QCOMPARE(cells.value(cost + QStringLiteral("4")).value.toDouble(), 1234567.6);
    const QString sheetXml = QString::fromUtf8(entry(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    QVERIFY(sheetXml.contains(QLatin1String("state=\"frozen\"")));
    // Printed across the page's width, the heads on every page; text wraps in its column and no row has a
    // fixed height, so a long project name grows its row instead of being cut.
    QVERIFY(sheetXml.contains(QLatin1String("<pageSetUpPr fitToPage=\"1\"/>")));
    QVERIFY(sheetXml.contains(QLatin1String("orientation=\"landscape\"")));
    QVERIFY(sheetXml.contains(QLatin1String("fitToHeight=\"0\"")));
    QVERIFY(!sheetXml.contains(QLatin1String("customHeight")));
    QVERIFY(QString::fromUtf8(entry(path, QStringLiteral("xl/workbook.xml"))).contains(QLatin1String("_xlnm.Print_Titles")));
    QVERIFY(QString::fromUtf8(entry(path, QStringLiteral("xl/styles.xml"))).contains(QLatin1String("wrapText=\"1\"")));
    QVERIFY(cells.value(QStringLiteral("B2")).style > 0);
    // The wide project column stays wide.
    const QRegularExpression wide(QStringLiteral("<col min=\"2\" max=\"2\" width=\"([0-9.]+)\""));
    const QRegularExpressionMatch m = wide.match(sheetXml);
    QVERIFY(m.hasMatch());
    QVERIFY(m.captured(1).toDouble() > 35);
    const QString styles = QString::fromUtf8(entry(path, QStringLiteral("xl/styles.xml")));
    QVERIFY(styles.contains(QLatin1String("<b/>")));
    QVERIFY(QString::fromUtf8(entry(path, QStringLiteral("xl/workbook.xml"))).contains(QStringLiteral("介绍信")));
    // Only the workbook itself is left in the folder.
    QCOMPARE(QDir(env.folder()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden).size(), 0);
}

void TestXlsxExport::failedExportLeavesNothing() {
    TestEnv env;
    QVERIFY(env.ok());
    TADOClass q(env.db(), env.prompt);
    QVERIFY(q.Search(QStringLiteral("Select * From R_RefList")));
    QString error;
    const QString missing = QDir(env.folder()).filePath(QStringLiteral("没有的文件夹/导出.xlsx"));
    QVERIFY(!XlsxExport::write(q.Query(), refListColumns(), QStringLiteral("介绍信"), missing, &error));
    QVERIFY(error.contains(QStringLiteral("文件夹")));
    QVERIFY(!QFileInfo::exists(missing));
    // Over an existing file: a good export replaces it whole.
    const QString path = QDir(env.folder()).filePath(QStringLiteral("旧.xlsx"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QVERIFY(XlsxExport::write(q.Query(), refListColumns(), QStringLiteral("介绍信"), path, &error));
    QVERIFY(QFileInfo(path).size() > 1000);
}

// A voided letter stays in the sheet, so the numbers stay whole, but it is struck through and marked 作废,
// the totals leave it out (also when the sheet is recalculated) and the count says how many are voided.
void TestXlsxExport::voidedLettersMarkedAndLeftOut() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year) VALUES (1, 2010)"));
    env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, DateStart, SignUpCost, CountCost, BlankOut) "
                            "VALUES (1, '2010001', '甲', '2010-03-05', 100, 100, NULL), "
                            "(1, '2010002', '乙', '2010-03-06', 500, 500.5, 1), "
                            "(1, '2010003', '丙', '2010-03-07', 20, 20.25, 0)"));
    TADOClass q(env.db(), env.prompt);
    QVERIFY(q.Search(QStringLiteral("Select * From R_RefList")));
    DataGrid grid;
    grid.bind(q.Query(), refListColumns());
    const QList<GridColumn> columns = XlsxExport::visibleColumns(grid);
    const QString path = QDir(env.folder()).filePath(QStringLiteral("作废.xlsx"));
    QString error;
    QVERIFY2(XlsxExport::write(q.Query(), columns, QStringLiteral("介绍信"), path, &error, VoidedLetters()),
             qPrintable(error));
    const QMap<QString, Cell> cells = readSheet(path);
    // Column letters as a sheet names them: A … Z, AA, AB …
    auto letters = [](int i) {
        QString name;
        for (int n = i + 1; n > 0; n = (n - 1) / 26)
            name.prepend(QChar(char16_t(u'A' + (n - 1) % 26)));
        return name;
    };
    auto column = [&](const QString& field) {
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i).field == field)
                return letters(i);
        return QString();
    };
    const QString mark = letters(int(columns.size()));
    QCOMPARE(cells.value(mark + QStringLiteral("1")).value, QStringLiteral("作废"));
    QCOMPARE(cells.value(mark + QStringLiteral("3")).value, QStringLiteral("作废"));
    QVERIFY(!cells.contains(mark + QStringLiteral("2")));
    QVERIFY(!cells.contains(mark + QStringLiteral("4")));
    // The voided row is there in full, in a look of its own.
    QCOMPARE(cells.value(QStringLiteral("A3")).value, QStringLiteral("2010002"));
    QVERIFY(cells.value(QStringLiteral("A3")).style != cells.value(QStringLiteral("A2")).style);
    const QString cost = column(QStringLiteral("CountCost"));
    QCOMPARE(cells.value(cost + QStringLiteral("3")).value.toDouble(), 500.5);
    QVERIFY(cells.value(cost + QStringLiteral("3")).style != cells.value(cost + QStringLiteral("2")).style);
    // Totals of the issued letters only.
    QCOMPARE(cells.value(cost + QStringLiteral("5")).value.toDouble(), 120.25);
    QCOMPARE(cells.value(cost + QStringLiteral("5")).formula,
             QStringLiteral("SUMIF(%1:%2,\"<>作废\",%3:%4)").arg(mark + "2", mark + "4", cost + "2", cost + "4"));
    QCOMPARE(cells.value(column(QStringLiteral("SignUpCost")) + QStringLiteral("5")).value.toDouble(), 120.0);
    QCOMPARE(cells.value(QStringLiteral("A5")).value, QStringLiteral("共：3张，其中作废 1 张"));
    const QString styles = QString::fromUtf8(entry(path, QStringLiteral("xl/styles.xml")));
    QVERIFY(styles.contains(QLatin1String("<strike/>")));

    // A list with nothing voided gets no such column.
    QVERIFY(q.Search(QStringLiteral("Select * From R_RefList Where ifnull(BlankOut,0)<>1")));
    QVERIFY(XlsxExport::write(q.Query(), columns, QStringLiteral("介绍信"), path, &error, VoidedLetters()));
    QVERIFY(!readSheet(path).contains(mark + QStringLiteral("1")));
}

QTEST_MAIN(TestXlsxExport)
#include "tst_xlsxexport.moc"
