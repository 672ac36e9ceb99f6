/*
 * Builds in memory the template a new report starts from: root properties, an empty data page, one
 * A4 report page holding a page header and a master-data band, and one dataset entry. px turns
 * millimetres into the pixel values stored for band geometry, band sets the geometry each band
 * shares, and setFont gives the page its font. The dataset name on the band matches the one
 * declared in the datasets list, so the two must change together. Nothing here writes to disk.
 */
#include "BlankReport.h"

#include <QDate>

namespace BlankReport {

using reports::engine::ReportTemplate;
using reports::engine::TemplateNode;

namespace {

// Millimetres to pixels at 96 per inch and 25.4 mm per inch, five decimals: 10 mm gives 37.79528.
QString px(double mm) {
    return QString::number(mm * 96.0 / 25.4, 'f', 5);
}

// Only the page node is given these values, written as text in the form the template keeps them.
void setFont(TemplateNode& node) {
    node.setValue(QStringLiteral("Font.Charset"), QStringLiteral("134"));
    node.setValue(QStringLiteral("Font.Color"), QStringLiteral("0"));
    node.setValue(QStringLiteral("Font.Height"), QStringLiteral("-13"));
    node.setValue(QStringLiteral("Font.Name"), QStringLiteral("宋体"));
    node.setValue(QStringLiteral("Font.Style"), QStringLiteral("0"));
}

// Left is always 0; top, height and width come in millimetres and are stored as pixels, so a 190
// mm width becomes 718.11024.
TemplateNode band(const QString& cls, const QString& name, double topMm, double heightMm, double widthMm) {
    TemplateNode b(cls);
    b.setValue(QStringLiteral("Name"), name);
    b.setValue(QStringLiteral("Height"), px(heightMm));
    b.setValue(QStringLiteral("Left"), QStringLiteral("0"));
    b.setValue(QStringLiteral("Top"), px(topMm));
    b.setValue(QStringLiteral("Width"), px(widthMm));
    return b;
}

} // namespace

ReportTemplate make(const QString& reportName) {
    ReportTemplate report;
    TemplateNode& root = report.root();
    // Days since 1899-12-30, the form the files keep their dates in.
    const QString today = QString::number(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
    root.setValue(QStringLiteral("Version"), QStringLiteral("4.7"));
    root.setValue(QStringLiteral("DotMatrixReport"), QStringLiteral("False"));
    root.setValue(QStringLiteral("PreviewOptions.Buttons"), QStringLiteral("4095"));
    root.setValue(QStringLiteral("PreviewOptions.Zoom"), QStringLiteral("1"));
    root.setValue(QStringLiteral("PrintOptions.Printer"), QStringLiteral("Default"));
    // Both dates take the same day count, so a new template shows no change since it was created.
    root.setValue(QStringLiteral("ReportOptions.CreateDate"), today);
    root.setValue(QStringLiteral("ReportOptions.LastChange"), today);
    root.setValue(QStringLiteral("ReportOptions.Name"), reportName);
    root.setValue(QStringLiteral("ScriptLanguage"), QStringLiteral("PascalScript"));
    // An empty script block, its lines separated by CR LF.
    root.setValue(QStringLiteral("ScriptText.Text"), QStringLiteral("begin\r\n\r\nend."));

    TemplateNode dataPage(QStringLiteral("TfrxDataPage"));
    dataPage.setValue(QStringLiteral("Name"), QStringLiteral("Data"));
    dataPage.setValue(QStringLiteral("Height"), QStringLiteral("1000"));
    dataPage.setValue(QStringLiteral("Left"), QStringLiteral("0"));
    dataPage.setValue(QStringLiteral("Top"), QStringLiteral("0"));
    dataPage.setValue(QStringLiteral("Width"), QStringLiteral("1000"));
    root.children().append(dataPage);

    const double margin = 10;
    // 210 - 2 × 10 = 190 mm, the A4 width inside the left and right margins; every band spans
    // exactly that.
    const double width = 210 - 2 * margin;
    TemplateNode page(QStringLiteral("TfrxReportPage"));
    page.setValue(QStringLiteral("Name"), QStringLiteral("Page1"));
    setFont(page);
    // Paper size and margins stay plain millimetre numbers, unlike band geometry, which goes
    // through px.
    page.setValue(QStringLiteral("PaperWidth"), QStringLiteral("210"));
    page.setValue(QStringLiteral("PaperHeight"), QStringLiteral("297"));
    page.setValue(QStringLiteral("PaperSize"), QStringLiteral("9"));
    page.setValue(QStringLiteral("LeftMargin"), QString::number(margin));
    page.setValue(QStringLiteral("RightMargin"), QString::number(margin));
    page.setValue(QStringLiteral("TopMargin"), QString::number(margin));
    page.setValue(QStringLiteral("BottomMargin"), QString::number(margin));
    // Bands sit 5 mm apart in the designer, where their name strips go; where they print is the layout's.
    page.children().append(band(QStringLiteral("TfrxPageHeader"), QStringLiteral("PageHeader1"), 5, 10, width));
    // Six millimetres tall, stored as 22.67717.
    TemplateNode data = band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 25, 6, width);
    // Names the same dataset the datasets entry below declares, which is what binds the band to
    // it.
    data.setValue(QStringLiteral("DataSet"), QStringLiteral("frxDBDatasetRef"));
    data.setValue(QStringLiteral("DataSetName"), QStringLiteral("frxDBDatasetRef"));
    data.setValue(QStringLiteral("RowCount"), QStringLiteral("0"));
    page.children().append(data);
    root.children().append(page);

    // The dataset goes into the report's datasets list rather than among the root's children.
    TemplateNode dataset(QStringLiteral("item"));
    dataset.setValue(QStringLiteral("DataSet"), QStringLiteral("frxDBDatasetRef"));
    dataset.setValue(QStringLiteral("DataSetName"), QStringLiteral("frxDBDatasetRef"));
    report.datasets().append(dataset);
    return report;
}

} // namespace BlankReport
