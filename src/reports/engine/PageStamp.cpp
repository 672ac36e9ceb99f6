/*
 * Builds the slanted text item that stamps a page or one part of it, splits a page into parts at
 * its dashed or dotted cut lines, and lists the datasets a template iterates. The page-size item()
 * forwards to the area item() with the whole page. ReportEngine pairs parts() with item() so that
 * each part gets its own mark. iteratedDatasets() walks the template tree depth first through
 * collect().
 */
#include "PageStamp.h"

#include "fonts/FontFaces.h"

#include <QtMath>

#include <cmath>

#include <algorithm>

namespace reports::engine::PageStamp {

namespace {

constexpr int Slant = 30; // degrees, rising to the right as a rubber stamp across a form is put on

// Only these data-band classes count; any other band class never contributes a dataset name here.
bool isDataBand(const TemplateNode& node) {
    for (const char* cls : {"TfrxMasterData", "TfrxDetailData", "TfrxSubdetailData", "TfrxDataBand4",
                            "TfrxDataBand5", "TfrxDataBand6"})
        if (node.isClass(QLatin1String(cls)))
            return true;
    return false;
}

// Parents are visited before children, so names keep template order. A name already listed in any
// case is skipped: "Orders" followed by "ORDERS" keeps only "Orders".
void collect(const TemplateNode& node, QStringList* out) {
    if (isDataBand(node) || node.isClass(QStringLiteral("TfrxReportPage"))) {
        // DataSetName wins; DataSet is read only when DataSetName is empty.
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
    return item(QRectF(QPointF(0, 0), pageSize), text, color);
}

DrawItem item(const QRectF& area, const QString& text, const QColor& color) {
    DrawItem d;
    d.kind = DrawItem::Kind::Text;
    d.objectName = QStringLiteral("PageStamp");
    d.rect = area;
    d.text = text;
    d.textColor = color;
    d.hAlign = DrawItem::Center;
    d.vAlign = DrawItem::Middle;
    d.wordWrap = false;
    d.rotation = Slant;
    d.gapX = 0;
    d.gapY = 0;
    // No gaps and no wrap, so that the font size alone decides how large the run is.
    d.lineSpacing = 0;

    // Chinese characters are square: the slanted run of n of them, s millimetres each, takes
    // n·s·cos + s·sin across and n·s·sin + s·cos down. Four fifths of the area is room enough.
    const double n = std::max<qsizetype>(1, text.size());
    const double c = std::cos(qDegreesToRadians(double(Slant)));
    const double s = std::sin(qDegreesToRadians(double(Slant)));
    const double room = 0.8;
    // Of the three limits, the least wins. For two characters on A4 (210×297), cos 30° ≈ 0.866 and
    // sin 30° = 0.5. The width allows 168/2.232 ≈ 75 mm, the height 237.6/1.866 ≈ 127 mm, and the
    // cap 0.3·210 = 63 mm, so each character is 63 mm.
    const double side = std::min({room * area.width() / (n * c + s), room * area.height() / (n * s + c),
                                  0.3 * std::min(area.width(), area.height())});
    d.font = QFont(FontFaces::faceFor(QStringLiteral("黑体")));
    d.font.setBold(true);
    // Converts millimetres to points at 72 per 25.4 mm, so 63 mm gives about 179 pt; never below 1
    // pt.
    d.font.setPointSizeF(std::max(1.0, side * 72.0 / 25.4));
    return d;
}

QList<QRectF> parts(const PreparedPage& page) {
    const QRectF whole(QPointF(0, 0), page.size);
    const double across = page.size.width() - page.margins.left() - page.margins.right();
    QList<double> cuts;
    for (const DrawItem& d : page.items) {
        if (d.kind != DrawItem::Kind::Line)
            continue;
        const FrameLine& stroke = d.frame[DrawItem::TopSide];
        const bool broken = stroke.style == FrameLine::Dash || stroke.style == FrameLine::Dot ||
                            stroke.style == FrameLine::DashDot || stroke.style == FrameLine::DashDotDot;
        // A line item without its own line uses the top edge of its rect.
        const QLineF l = d.line.isNull() ? QLineF(d.rect.topLeft(), d.rect.topRight()) : d.line;
        // A cut is a broken line within half a millimetre of level, at least four fifths of the
        // width between the margins. On A4 with 10 mm margins that is 0.8·190 = 152 mm. Its y is
        // the midpoint of its ends.
        if (broken && std::fabs(l.dy()) < 0.5 && std::fabs(l.dx()) >= 0.8 * across)
            cuts << (l.y1() + l.y2()) / 2;
    }
    if (cuts.isEmpty())
        return {whole};
    std::sort(cuts.begin(), cuts.end());
    // The page top and bottom close the list, so n cuts give n + 1 strips.
    cuts.prepend(0);
    cuts.append(page.size.height());
    QList<QRectF> out;
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        const QRectF strip(0, cuts.at(i), page.size.width(), cuts.at(i + 1) - cuts.at(i));
        // Two cuts less than a millimetre apart leave a sliver, which is skipped.
        if (strip.height() < 1)
            continue;
        bool prints = false;
        // A strip prints when the centre of any non-line item lies inside it; the cut lines
        // themselves never count.
        for (const DrawItem& d : page.items)
            if (d.kind != DrawItem::Kind::Line && strip.contains(d.rect.center()))
                prints = true;
        if (prints)
            out << strip;
    }
    // When no strip prints anything, the whole page is the only part.
    return out.isEmpty() ? QList<QRectF>{whole} : out;
}

QStringList iteratedDatasets(const ReportTemplate& report) {
    QStringList names;
    collect(report.root(), &names);
    return names;
}

} // namespace reports::engine::PageStamp
