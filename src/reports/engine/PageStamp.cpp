#include "PageStamp.h"

#include "fonts/FontFaces.h"

#include <QtMath>

#include <algorithm>

namespace reports::engine::PageStamp {

namespace {

constexpr int Slant = 30; // degrees, rising to the right as a rubber stamp across a form is put on

bool isDataBand(const TemplateNode& node) {
    for (const char* cls : {"TfrxMasterData", "TfrxDetailData", "TfrxSubdetailData", "TfrxDataBand4",
                            "TfrxDataBand5", "TfrxDataBand6"})
        if (node.isClass(QLatin1String(cls)))
            return true;
    return false;
}

void collect(const TemplateNode& node, QStringList* out) {
    if (isDataBand(node) || node.isClass(QStringLiteral("TfrxReportPage"))) {
        QString name = node.value(QStringLiteral("DataSetName"));
        if (name.isEmpty())
            name = node.value(QStringLiteral("DataSet"));
        if (!name.isEmpty() && !out->contains(name, Qt::CaseInsensitive))
            *out << name;
    }
    for (const TemplateNode& child : node.children())
        collect(child, out);
}

} // namespace

DrawItem item(const QSizeF& pageSize, const QString& text, const QColor& color) {
    DrawItem d;
    d.kind = DrawItem::Kind::Text;
    d.objectName = QStringLiteral("PageStamp");
    d.rect = QRectF(QPointF(0, 0), pageSize);
    d.text = text;
    d.textColor = color;
    d.hAlign = DrawItem::Center;
    d.vAlign = DrawItem::Middle;
    d.wordWrap = false;
    d.rotation = Slant;
    d.gapX = 0;
    d.gapY = 0;
    d.lineSpacing = 0;

    // Chinese characters are square: the slanted run of n of them, s millimetres each, takes
    // n·s·cos + s·sin across and n·s·sin + s·cos down. Four fifths of the page is room enough.
    const double n = std::max<qsizetype>(1, text.size());
    const double c = std::cos(qDegreesToRadians(double(Slant)));
    const double s = std::sin(qDegreesToRadians(double(Slant)));
    const double room = 0.8;
    const double side = std::min({room * pageSize.width() / (n * c + s), room * pageSize.height() / (n * s + c),
                                  0.3 * std::min(pageSize.width(), pageSize.height())});
    d.font = QFont(FontFaces::faceFor(QStringLiteral("黑体")));
    d.font.setBold(true);
    d.font.setPointSizeF(std::max(1.0, side * 72.0 / 25.4));
    return d;
}

QStringList iteratedDatasets(const ReportTemplate& report) {
    QStringList names;
    collect(report.root(), &names);
    return names;
}

} // namespace reports::engine::PageStamp
