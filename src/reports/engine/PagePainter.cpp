/*
 * Paints prepared pages in millimetre painter units. paint turns on antialiasing and hands each
 * draw item to paintItem in list order, so later items cover earlier ones. paintItem applies an
 * item's page clip if it has one, then dispatches on the item's kind to a helper for text, lines,
 * shapes, pictures, bar codes or charts. Frame sides and lines share penFor and strokeLine, while
 * pictures and chart scenes are converted from 96 dpi pixels. Clips and transforms are set between
 * save and restore so they end with their item.
 */
#include "PagePainter.h"

#include "MemoTextLayout.h"

#include <QApplication>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPieSeries>
#include <QRadialGradient>
#include <QValueAxis>

namespace reports::engine {

namespace {

// An invalid colour falls back to black, and the width is floored at 0.05 so a zero or negative
// width still draws a hairline. Flat caps keep a side from running past its corner.
QPen penFor(const FrameLine& f) {
    QPen pen(f.color.isValid() ? f.color : QColor(Qt::black));
    pen.setWidthF(std::max(0.05, f.width));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    // Solid, Double and any unlisted style draw as a solid line here; Double is handled by
    // strokeLine.
    switch (f.style) {
    case FrameLine::Dash:
        pen.setStyle(Qt::DashLine);
        break;
    case FrameLine::Dot:
        pen.setStyle(Qt::DotLine);
        break;
    case FrameLine::DashDot:
        pen.setStyle(Qt::DashDotLine);
        break;
    case FrameLine::DashDotDot:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    default:
        pen.setStyle(Qt::SolidLine);
        break;
    }
    return pen;
}

void strokeLine(QPainter& p, const FrameLine& f, const QLineF& line) {
    if (f.style != FrameLine::Double) {
        p.setPen(penFor(f));
        p.drawLine(line);
        return;
    }
    // Two thin strokes with a gap as wide as one of them, centred on the line.
    FrameLine thin = f;
    thin.style = FrameLine::Solid;
    thin.width = std::max(0.05, f.width / 3);
    // The normal is perpendicular to the line; both signs of the offset are drawn, so its
    // direction does not matter.
    QLineF normal = line.normalVector();
    normal.setLength(f.width / 3);
    const QPointF offset = normal.p2() - normal.p1();
    p.setPen(penFor(thin));
    p.drawLine(line.translated(offset));
    p.drawLine(line.translated(-offset));
}

void drawFrame(QPainter& p, const DrawItem& item) {
    const QRectF r = item.rect;
    // frame[i] is stroked along sides[i], so the frame entries must be in the order left, top,
    // right, bottom.
    const QLineF sides[4] = {QLineF(r.topLeft(), r.bottomLeft()), QLineF(r.topLeft(), r.topRight()),
                             QLineF(r.topRight(), r.bottomRight()), QLineF(r.bottomLeft(), r.bottomRight())};
    for (int i = 0; i < 4; ++i)
        if (item.frame[size_t(i)].visible)
            strokeLine(p, item.frame[size_t(i)], sides[i]);
}

QBrush gradientBrush(const DrawItem& item) {
    const QRectF r = item.rect;
    // Invalid colours on either end fall back to white.
    const QColor from = item.fill.isValid() ? item.fill : QColor(Qt::white);
    const QColor to = item.gradientEnd.isValid() ? item.gradientEnd : QColor(Qt::white);
    switch (item.gradient) {
    case DrawItem::Vertical: {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, from);
        g.setColorAt(1, to);
        return g;
    }
    // The centre kinds run from, to, from, so the end colour sits in the middle of the box.
    case DrawItem::VerticalCenter:
    case DrawItem::HorizontalCenter: {
        QLinearGradient g = item.gradient == DrawItem::VerticalCenter
                                ? QLinearGradient(r.topLeft(), r.bottomLeft())
                                : QLinearGradient(r.topLeft(), r.topRight());
        g.setColorAt(0, from);
        g.setColorAt(0.5, to);
        g.setColorAt(1, from);
        return g;
    }
    // Both kinds are drawn radial, with the end colour at the centre and a radius of half the
    // longer side: 20 mm for a 40 × 20 mm box.
    case DrawItem::Elliptic:
    case DrawItem::RectangleGradient: {
        QRadialGradient g(r.center(), std::max(r.width(), r.height()) / 2);
        g.setColorAt(0, to);
        g.setColorAt(1, from);
        return g;
    }
    // Horizontal, and any other kind, runs left to right.
    default: {
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, from);
        g.setColorAt(1, to);
        return g;
    }
    }
}

void drawShape(QPainter& p, const DrawItem& item) {
    const QRectF r = item.rect;
    // A shape's outline uses the top side's line only.
    const FrameLine& stroke = item.frame[DrawItem::TopSide];
    p.setPen(stroke.visible ? penFor(stroke) : QPen(Qt::NoPen));
    if (item.gradient != DrawItem::NoGradient)
        p.setBrush(gradientBrush(item));
    else
        p.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
    switch (item.shape) {
    case DrawItem::RoundRectangle:
        p.drawRoundedRect(r, item.curve, item.curve);
        break;
    case DrawItem::Ellipse:
        p.drawEllipse(r);
        break;
    case DrawItem::Triangle:
        // The apex is at the top centre and the base is the bottom edge.
        p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()}));
        break;
    case DrawItem::Diamond:
        p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                 QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())}));
        break;
    case DrawItem::Diagonal1:
        p.drawLine(r.bottomLeft(), r.topRight());
        break;
    case DrawItem::Diagonal2:
        p.drawLine(r.topLeft(), r.bottomRight());
        break;
    default:
        p.drawRect(r);
        break;
    }
    // The brush is cleared so the next item's drawing does not inherit this fill.
    p.setBrush(Qt::NoBrush);
}

void drawPicture(QPainter& p, const DrawItem& item) {
    if (item.fill.isValid())
        p.fillRect(item.rect, item.fill);
    if (!item.image.isNull()) {
        const QRectF r = item.rect;
        QSizeF size = item.image.size();
        // Without stretching the picture keeps its own size at 96 dpi.
        size = item.stretch ? (item.keepAspectRatio ? size.scaled(r.size(), Qt::KeepAspectRatio) : r.size())
                            : QSizeF(size.width() * 25.4 / 96, size.height() * 25.4 / 96);
        QRectF target(r.topLeft(), size);
        // Otherwise the picture is anchored at the box's top left.
        if (item.center)
            target.moveCenter(r.center());
        p.save();
        // The clip keeps a picture larger than its box inside it.
        p.setClipRect(r, Qt::IntersectClip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, item.image);
        p.restore();
    }
    drawFrame(p, item);
}

// The human-readable line of a bar code, in the object's font, centred under the bars of width `width`
// whose bottom is at `top`. Painter units are millimetres; the font is sized in tenths of a point so that
// it measures the same on every device.
double barcodeTextHeight(const DrawItem& item, QFont* font) {
    // Without human-readable text the height is 0 and the font is left untouched.
    if (item.humanText.isEmpty())
        return 0;
    *font = item.font;
    // A size no label uses is a slip in the file; the text is then left out by the room check below.
    const double points = item.font.pointSizeF() > 0 ? std::min(item.font.pointSizeF(), 500.0) : 10;
    // The pixel size is ten times the point size, capped at 500 points: 9 pt becomes 90, which
    // drawBarcode's painter scale turns back into tenths of a point.
    font->setPixelSize(std::max(1, qRound(points * 10)));
    return QFontMetricsF(*font).height() / 10.0 * 25.4 / 72.0;
}

void drawBarcode(QPainter& p, const DrawItem& item) {
    if (item.fill.isValid())
        p.fillRect(item.rect, item.fill);
    const QSizeF symbol = item.symbolSize;
    if (!item.bars.isEmpty() && symbol.width() > 0 && symbol.height() > 0 && !item.rect.isEmpty()) {
        // Rotation is brought to 0–3 quarter turns, negatives included: -90 gives 3 and 450 gives
        // 1, and 100 truncates to 1.
        const int turns = ((item.rotation / 90) % 4 + 4) % 4;
        const QRectF r = item.rect.normalized();
        // On odd turns the box's sides swap so that, once rotated, it fills r.
        const QSizeF box = turns % 2 ? r.size().transposed() : r.size();
        p.save();
        // Work in the code's own frame: x along the bars' row, y down the bars, whatever the turn.
        p.translate(r.center());
        p.rotate(-90.0 * turns);
        p.translate(-box.width() / 2, -box.height() / 2);
        p.setClipRect(QRectF(QPointF(0, 0), box), Qt::IntersectClip);
        // Antialiasing is off so bar edges land on whole device pixels.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        double sx = 0, sy = 0, width = 0, barsHeight = box.height();
        QFont font;
        double textHeight = barcodeTextHeight(item, &font);
        if (item.matrix) {
            // A matrix code is scaled uniformly: 21 × 21 modules in a 30 × 20 mm box get
            // min(30/21, 20/21) ≈ 0.95 mm each.
            sx = sy = std::min(box.width() / symbol.width(), box.height() / symbol.height());
        } else {
            if (textHeight >= box.height() * 0.8)
                textHeight = 0; // no room for bars under such a text: the code matters more
            barsHeight = box.height() - textHeight;
            // A module width fixes the code's width, capped at the box's width; the bars start at
            // the left, and the text is centred over that same width.
            width =
                item.moduleWidth > 0 ? std::min(symbol.width() * item.moduleWidth, box.width()) : box.width();
            sx = width / symbol.width();
            sy = barsHeight / symbol.height();
        }
        for (const QRectF& bar : item.bars)
            p.drawRect(QRectF(bar.x() * sx, bar.y() * sy, bar.width() * sx, bar.height() * sy));
        if (!item.matrix && textHeight > 0) {
            p.setRenderHint(QPainter::TextAntialiasing);
            p.translate(0, barsHeight);
            // Units become tenths of a point (720 per inch), matching the font's pixel size; k
            // converts the millimetre sizes into those units.
            p.scale(25.4 / 720.0, 25.4 / 720.0);
            p.setFont(font);
            p.setPen(item.textColor.isValid() ? item.textColor : QColor(Qt::black));
            const double k = 720.0 / 25.4;
            p.drawText(QRectF(0, 0, width * k, textHeight * k),
                       Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, item.humanText);
        }
        p.restore();
    }
    drawFrame(p, item);
}

// Qt Charts draws through a graphics scene; it is built at 96 dpi pixels of the box and rendered into it, so
// PDF and print get vectors. Fonts are given in pixels of that scene, so that no device's dpi changes them.
void drawChart(QPainter& p, const DrawItem& item) {
    if (item.fill.isValid())
        p.fillRect(item.rect, item.fill);
    // A 100 × 50 mm box becomes a scene of about 378 × 189 px.
    const QSizeF px = item.rect.normalized().size() * (96.0 / 25.4);
    // Qt Charts' graphics widgets need a QApplication. Without one, or for an empty or absurdly
    // sized box, only the fill and frame are drawn.
    if (item.series.isEmpty() || px.width() < 4 || px.height() < 4 || px.width() > 20000 ||
        px.height() > 20000 || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        drawFrame(p, item);
        return;
    }
    QFont small = item.font;
    small.setPixelSize(11);
    QFont titleFont = small;
    titleFont.setPixelSize(14);
    titleFont.setBold(true);

    // addItem gives the chart to the scene, which deletes it, with the series and axes the chart
    // owns, when the scene leaves scope.
    QGraphicsScene scene;
    auto* chart = new QChart;
    scene.addItem(chart);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setDropShadowEnabled(false);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setTitle(item.chartTitle);
    chart->setTitleFont(titleFont);
    chart->legend()->setVisible(item.chartLegend);
    chart->legend()->setFont(small);

    // The first series decides between a pie and axes, and its labels are the categories.
    const DrawItem::ChartSeries& first = item.series.first();
    if (first.type == DrawItem::ChartSeries::Pie) {
        auto* pie = new QPieSeries;
        for (const auto& point : first.points)
            if (point.second > 0) {
                QPieSlice* slice = pie->append(point.first, point.second);
                slice->setLabelFont(small);
            }
        chart->addSeries(pie);
    } else {
        QStringList categories;
        for (const auto& point : first.points)
            categories.append(point.first);
        const bool horizontal = first.type == DrawItem::ChartSeries::HorizontalBar;
        auto* labels = new QBarCategoryAxis;
        labels->append(categories);
        labels->setLabelsFont(small);
        auto* values = new QValueAxis;
        values->setLabelsFont(small);
        chart->addAxis(labels, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
        chart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
        // Both bounds start at 0, so the value axis always includes zero: values from 3 to 8 give
        // a range of 0 to 8.
        double low = 0, high = 0;
        QAbstractBarSeries* bars = nullptr;
        // Series without a colour of their own take the next of these, so that a bar and a line differ.
        static const QList<QColor> palette = {QColor(0x20, 0x9F, 0xDF), QColor(0xE0, 0x6C, 0x1C),
                                              QColor(0x3C, 0xA0, 0x3C), QColor(0xC0, 0x30, 0x30),
                                              QColor(0x80, 0x50, 0xB0), QColor(0x99, 0x80, 0x20)};
        int index = 0;
        for (const DrawItem::ChartSeries& s : item.series) {
            const QColor colour = s.color.isValid() ? s.color : palette.at(index % palette.size());
            ++index;
            for (const auto& point : s.points) {
                low = std::min(low, point.second);
                high = std::max(high, point.second);
            }
            if (s.type == DrawItem::ChartSeries::Bar || s.type == DrawItem::ChartSeries::HorizontalBar) {
                // All bar series become sets of one bar series, grouped side by side, which is
                // created at the first bar so the legend keeps the series' order.
                if (!bars) {
                    // Orientation comes from the first series, not from each.
                    bars = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                      : static_cast<QAbstractBarSeries*>(new QBarSeries);
                    chart->addSeries(bars); // in the series' order, for the legend
                }
                auto* set = new QBarSet(s.title);
                for (const auto& point : s.points)
                    set->append(point.second);
                set->setColor(colour);
                set->setBorderColor(colour);
                bars->append(set);
                continue;
            }
            if (s.type == DrawItem::ChartSeries::Pie)
                continue; // a pie has no place among axes
            auto* line = new QLineSeries;
            line->setName(s.title);
            for (int i = 0; i < s.points.size(); ++i)
                line->append(i, s.points.at(i).second);
            QAbstractSeries* added = line;
            if (s.type == DrawItem::ChartSeries::Area) {
                auto* area = new QAreaSeries(line);
                line->setParent(area); // the area does not own its edge
                area->setName(s.title);
                area->setColor(colour);
                area->setBorderColor(colour);
                added = area;
            } else {
                QPen pen(colour);
                pen.setWidthF(2);
                line->setPen(pen);
            }
            chart->addSeries(added);
            // Points sit on the category centres: the line's x runs from -0.5 to n - 0.5 across the axis.
            auto* x = new QValueAxis;
            // With 4 categories the hidden axis runs from -0.5 to 3.5, putting point i on category
            // i's centre; the larger of the two counts keeps a longer line on the axis.
            x->setRange(-0.5, std::max<double>(categories.size(), s.points.size()) - 0.5);
            x->setVisible(false);
            chart->addAxis(x, Qt::AlignTop);
            added->attachAxis(x);
            added->attachAxis(values);
        }
        if (bars) {
            bars->attachAxis(labels);
            bars->attachAxis(values);
        }
        // When every value is 0 the range becomes 0 to 1, so the axis is never empty.
        values->setRange(low, high > low ? high : low + 1);
        values->applyNiceNumbers();
    }
    chart->setGeometry(QRectF(QPointF(0, 0), px));
    scene.setSceneRect(QRectF(QPointF(0, 0), px));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The scene in 96 dpi pixels is mapped onto the millimetre box; both have the box's
    // proportions.
    scene.render(&p, item.rect.normalized(), scene.sceneRect(), Qt::IgnoreAspectRatio);
    p.restore();
    drawFrame(p, item);
}

} // namespace

void PagePainter::paintItem(const DrawItem& item, QPainter& p) {
    // The item is drawn once more with its clip cleared, so the recursion goes only one level
    // deep.
    if (!item.pageClip.isNull()) {
        p.save();
        p.setClipRect(item.pageClip, Qt::IntersectClip);
        DrawItem whole = item;
        whole.pageClip = QRectF();
        paintItem(whole, p);
        p.restore();
        return;
    }
    switch (item.kind) {
    case DrawItem::Kind::Text:
        if (item.fill.isValid())
            p.fillRect(item.rect, item.fill);
        // Fill first, then the text, then the frame over both.
        MemoTextLayout(item).draw(p);
        drawFrame(p, item);
        break;
    case DrawItem::Kind::Line:
        // A line item is stroked with the top side's style along item.line.
        strokeLine(p, item.frame[DrawItem::TopSide], item.line);
        break;
    case DrawItem::Kind::Shape:
        drawShape(p, item);
        break;
    case DrawItem::Kind::Picture:
        drawPicture(p, item);
        break;
    case DrawItem::Kind::BarCode:
        drawBarcode(p, item);
        break;
    case DrawItem::Kind::Chart:
        drawChart(p, item);
        break;
    }
}

void PagePainter::paint(const PreparedPage& page, QPainter& p) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const DrawItem& item : page.items)
        paintItem(item, p);
    p.restore();
}

} // namespace reports::engine
