/*
 * Turns a template tree into a ReportPlan. For each page it holds the bands with their settings
 * and objects, the links among data bands, headers, footers, groups and child bands, and the
 * accumulators that aggregate calls need. plan() resets m_plan and calls buildPage for each
 * template page. buildPage reads the page settings, sorts each child into band or object by its
 * class name, and builds ObjectPlans through makeObject. It then calls linkStructure to wire the
 * bands by designer order, and registerAggregates to scan memo expressions. Problems that still
 * let the report print become warnings; a RowCount over MaxRowCount is an error.
 */
#include "LayoutPlanner.h"

#include "BarcodeEncoder.h"
#include "ChartStream.h"
#include "ExpressionEvaluator.h"
#include "ExpressionParser.h"
#include "MemoTextScanner.h"
#include "PictureDecoder.h"
#include "TemplateStyle.h"
#include "ValueFormatter.h"

#include <algorithm>
#include <cmath>

namespace reports::engine {

LayoutPlanner::LayoutPlanner(const ReportTemplate& report, DatasetLookup findDataset,
                             ExpressionEvaluator& evaluator)
    : m_template(report), m_findDataset(std::move(findDataset)), m_evaluator(evaluator) {}

// Class names are matched without case. Band roles are tried first, then data bands, whose level
// of 1 to 6 gives their nesting depth; every other kind leaves level at 0. Example:
// "TfrxDetailData" returns Data with level 2.
BandKind LayoutPlanner::bandKind(const QString& cls, int* level) {
    *level = 0;
    static const QList<QPair<QLatin1String, BandKind>> kinds = {
        {QLatin1String("TfrxReportTitle"), BandKind::ReportTitle},
        {QLatin1String("TfrxReportSummary"), BandKind::ReportSummary},
        {QLatin1String("TfrxPageHeader"), BandKind::PageHeader},
        {QLatin1String("TfrxPageFooter"), BandKind::PageFooter},
        {QLatin1String("TfrxHeader"), BandKind::Header},
        {QLatin1String("TfrxFooter"), BandKind::Footer},
        {QLatin1String("TfrxGroupHeader"), BandKind::GroupHeader},
        {QLatin1String("TfrxGroupFooter"), BandKind::GroupFooter},
        {QLatin1String("TfrxChild"), BandKind::Child},
        {QLatin1String("TfrxColumnHeader"), BandKind::ColumnHeader},
        {QLatin1String("TfrxColumnFooter"), BandKind::ColumnFooter},
        {QLatin1String("TfrxOverlay"), BandKind::Overlay}};
    for (const auto& k : kinds)
        if (cls.compare(k.first, Qt::CaseInsensitive) == 0)
            return k.second;
    static const QList<QPair<QLatin1String, int>> data = {
        {QLatin1String("TfrxMasterData"), 1},    {QLatin1String("TfrxDetailData"), 2},
        {QLatin1String("TfrxSubdetailData"), 3}, {QLatin1String("TfrxDataBand4"), 4},
        {QLatin1String("TfrxDataBand5"), 5},     {QLatin1String("TfrxDataBand6"), 6}};
    for (const auto& d : data)
        if (cls.compare(d.first, Qt::CaseInsensitive) == 0) {
            *level = d.second;
            return BandKind::Data;
        }
    return BandKind::Other;
}

// Any Tfrx class ending in Band or Data also counts as a band. buildPage then reports such a band
// as unsupported, instead of planning it as an object.
bool LayoutPlanner::isBandClass(const QString& cls) {
    int level = 0;
    return bandKind(cls, &level) != BandKind::Other ||
           (cls.startsWith(QLatin1String("Tfrx"), Qt::CaseInsensitive) &&
            (cls.endsWith(QLatin1String("Band"), Qt::CaseInsensitive) ||
             cls.endsWith(QLatin1String("Data"), Qt::CaseInsensitive)));
}

// Objects are the remaining Tfrx classes, other than the two page classes. Children of any other
// class are skipped by buildPage.
bool LayoutPlanner::isObjectClass(const QString& cls) {
    return cls.startsWith(QLatin1String("Tfrx"), Qt::CaseInsensitive) && !isBandClass(cls) &&
           cls.compare(QLatin1String("TfrxReportPage"), Qt::CaseInsensitive) != 0 &&
           cls.compare(QLatin1String("TfrxDataPage"), Qt::CaseInsensitive) != 0;
}

// DataSet is used only when DataSetName is empty.
QString LayoutPlanner::datasetAlias(const TemplateNode& node) {
    const QString alias = node.value(QStringLiteral("DataSetName"));
    return alias.isEmpty() ? node.value(QStringLiteral("DataSet")) : alias;
}

DrawItem LayoutPlanner::designItem(const TemplateNode& node, const QFont& inheritedFont,
                                   const QColor& inheritedColor, bool* unsupported) {
    // makeObject evaluates nothing; the planner around it only collects warnings, which the designer
    // does not show per paint.
    struct NoValues : ExpressionContext {
        Lookup lookup(const QString&, QVariant*, QString*) override { return Lookup::NotFound; }
        bool aggregate(const ExpressionNode&, QVariant*, QString*) override { return false; }
    };
    // With an empty template and a lookup that always returns null, bandAlias finds no band and
    // every chart series bound to a dataset is dropped. Only fixed-data series can survive. The
    // throwaway planner's warnings are discarded along with it.
    static const ReportTemplate none;
    NoValues context;
    ExpressionEvaluator evaluator(context);
    LayoutPlanner planner(
        none, [](const QString&) { return nullptr; }, evaluator);
    const ObjectPlan o = planner.makeObject(node, inheritedFont, inheritedColor);
    // For a memo, the designer shows the text as written, not its values.
    DrawItem d = o.proto;
    if (o.type == ObjectPlan::Type::Memo)
        d.text = o.source;
    if (unsupported)
        // Bar codes and charts have no value before a run; the designer shows them as placeholders.
        *unsupported = (o.type == ObjectPlan::Type::Skip || o.type == ObjectPlan::Type::BarCode ||
                        o.type == ObjectPlan::Type::Chart) &&
                       node.flag(QStringLiteral("Visible"), true);
    return d;
}

ObjectPlan LayoutPlanner::makeObject(const TemplateNode& node, const QFont& inheritedFont,
                                     const QColor& inheritedColor) {
    ObjectPlan o;
    o.name = node.name();
    DrawItem& d = o.proto;
    d.objectName = o.name;
    // Template positions are converted by TemplateStyle::toMm; the rect stays relative to the
    // band, or to the page for page objects.
    d.rect = QRectF(TemplateStyle::toMm(node.number(QStringLiteral("Left"))),
                    TemplateStyle::toMm(node.number(QStringLiteral("Top"))),
                    TemplateStyle::toMm(node.number(QStringLiteral("Width"))),
                    TemplateStyle::toMm(node.number(QStringLiteral("Height"))));
    o.visible = node.flag(QStringLiteral("Visible"), true);
    d.frame = TemplateStyle::frame(node);
    // Fill.BackColor wins; Color is read only when that is absent or invalid.
    QColor fill = TemplateStyle::color(node, QStringLiteral("Fill.BackColor"), QColor());
    if (!fill.isValid())
        fill = TemplateStyle::color(node, QStringLiteral("Color"), QColor());
    d.fill = fill;
    const QString cls = node.className();

    if (cls.compare(QLatin1String("TfrxMemoView"), Qt::CaseInsensitive) == 0 ||
        cls.compare(QLatin1String("TfrxSysMemoView"), Qt::CaseInsensitive) == 0 ||
        cls.compare(QLatin1String("TfrxDMPMemoView"), Qt::CaseInsensitive) == 0) {
        o.type = ObjectPlan::Type::Memo;
        d.kind = DrawItem::Kind::Text;
        // A memo starts from the page or band font and colour it inherits, and its own font
        // settings then override them.
        d.font = inheritedFont;
        d.textColor = inheritedColor;
        TemplateStyle::font(node, false, &d.font, &d.textColor);
        // enumValue gives the position of the matching name, 0 when absent. That index is cast
        // straight to the enum, so the list's order is the enum's order.
        d.hAlign = DrawItem::HAlign(TemplateStyle::enumValue(
            node, QStringLiteral("HAlign"), {"haLeft", "haRight", "haCenter", "haBlock"}, 0));
        d.vAlign = DrawItem::VAlign(
            TemplateStyle::enumValue(node, QStringLiteral("VAlign"), {"vaTop", "vaBottom", "vaCenter"}, 0));
        d.wordWrap = node.flag(QStringLiteral("WordWrap"), true);
        d.rotation = int(node.integer(QStringLiteral("Rotation"), 0));
        // The defaults of 2, 2 and 1 are template units, converted like the written values.
        d.lineSpacing = TemplateStyle::toMm(node.number(QStringLiteral("LineSpacing"), 2));
        d.gapX = TemplateStyle::toMm(node.number(QStringLiteral("GapX"), 2));
        d.gapY = TemplateStyle::toMm(node.number(QStringLiteral("GapY"), 1));
        d.charSpacing = TemplateStyle::toMm(node.number(QStringLiteral("CharSpacing"), 0));
        d.underlines = node.flag(QStringLiteral("Underlines"), false);
        // The designer's "paragraph gap" is how far each paragraph's first line is indented.
        d.firstLineIndent = TemplateStyle::toMm(node.number(QStringLiteral("ParagraphGap"), 0));
        d.clipped = node.flag(QStringLiteral("Clipped"), true);
        d.html = node.flag(QStringLiteral("AllowHTMLTags"), false);
        o.expressions = node.flag(QStringLiteral("AllowExpressions"), true);
        o.hideZeros = node.flag(QStringLiteral("HideZeros"), false);
        // The index gives stretchMode 0, 1 or 2, in the order ObjectPlan documents.
        o.stretchMode = TemplateStyle::enumValue(node, QStringLiteral("StretchMode"),
                                                 {"smDontStretch", "smActualHeight", "smMaxHeight"}, 0);
        o.formatKind = ValueFormatter::kindFromName(node.value(QStringLiteral("DisplayFormat.Kind")));
        o.format = node.value(QStringLiteral("DisplayFormat.FormatStr"));
        if (const TemplateNode* formats = node.child(QStringLiteral("Formats")))
            for (const TemplateNode& item : formats->children())
                o.formats.append({ValueFormatter::kindFromName(item.value(QStringLiteral("Kind"))),
                                  item.value(QStringLiteral("FormatStr"))});
        const QString field = node.value(QStringLiteral("DataField"));
        const QString alias = datasetAlias(node);
        // Text is preferred; Memo.Text is read only when there is no Text attribute.
        QString text = node.has(QStringLiteral("Text")) ? node.value(QStringLiteral("Text"))
                                                        : node.value(QStringLiteral("Memo.Text"));
        // Example: DataField Amount with alias Orders builds the single segment Orders."Amount",
        // which LayoutNames resolves as a field. This happens even when AllowExpressions is off.
        // source keeps the written text for messages, or [Orders."Amount"] when there is none.
        if (!field.isEmpty() && !alias.isEmpty()) {
            // A memo bound to a field shows the field, whatever its text says.
            MemoSegment seg;
            seg.isExpression = true;
            seg.text = alias + QStringLiteral(".\"") + field + QLatin1Char('"');
            o.segments = {seg};
            o.expressions = true;
            o.source = text.isEmpty() ? QLatin1Char('[') + seg.text + QLatin1Char(']') : text;
        } else {
            o.source = text;
            if (o.expressions) {
                // Delimiters default to "[,]", the open and close marks separated by a comma.
                const QString delimiters =
                    node.value(QStringLiteral("ExpressionDelimiters"), QStringLiteral("[,]"));
                o.segments = MemoTextScanner::scan(text, delimiters);
            } else {
                // With expressions off, the whole text is one literal segment, and brackets print
                // as written.
                o.segments = {MemoSegment{false, text, QChar(), QString()}};
            }
        }
        // The test is textual: any mention of TotalPages, in any case and even in plain text,
        // makes the run need the page total. For a field-bound memo, the text checked is its
        // written text.
        if (text.contains(QLatin1String("TotalPages"), Qt::CaseInsensitive))
            m_plan.usesTotalPages = true;
        return o;
    }

    if (cls.compare(QLatin1String("TfrxLineView"), Qt::CaseInsensitive) == 0) {
        o.type = ObjectPlan::Type::Line;
        d.kind = DrawItem::Kind::Line;
        FrameLine pen;
        pen.visible = true;
        // A missing or invalid colour falls back to black.
        pen.color = TemplateStyle::color(node, QStringLiteral("Frame.Color"), Qt::black);
        if (!pen.color.isValid())
            pen.color = Qt::black;
        pen.width = TemplateStyle::toMm(node.number(QStringLiteral("Frame.Width"), 1));
        pen.style = TemplateStyle::frameStyle(node.value(QStringLiteral("Frame.Style")), FrameLine::Solid);
        // The pen goes into the second of the four frame lines; the others stay default, and the
        // line has no fill.
        d.frame = {FrameLine(), pen, FrameLine(), FrameLine()};
        d.fill = QColor();
        const QRectF r = d.rect;
        // A diagonal runs from the top-left across the whole rect. Otherwise the longer side
        // decides: width 50 and height 0 give a horizontal line, width 0 and height 30 a vertical
        // one, and equal sides give a vertical line.
        if (node.flag(QStringLiteral("Diagonal"), false))
            d.line = QLineF(r.topLeft(), r.topLeft() + QPointF(r.width(), r.height()));
        else if (std::fabs(r.width()) > std::fabs(r.height()))
            d.line = QLineF(r.topLeft(), r.topLeft() + QPointF(r.width(), 0));
        else
            d.line = QLineF(r.topLeft(), r.topLeft() + QPointF(0, r.height()));
        return o;
    }

    if (cls.compare(QLatin1String("TfrxShapeView"), Qt::CaseInsensitive) == 0) {
        o.type = ObjectPlan::Type::Shape;
        d.kind = DrawItem::Kind::Shape;
        d.shape = DrawItem::Shape(
            TemplateStyle::enumValue(node, QStringLiteral("Shape"),
                                     {"skRectangle", "skRoundRectangle", "skEllipse", "skTriangle",
                                      "skDiamond", "skDiagonal1", "skDiagonal2"},
                                     0));
        FrameLine pen;
        pen.visible = true;
        pen.color = TemplateStyle::color(node, QStringLiteral("Frame.Color"), Qt::black);
        pen.width = TemplateStyle::toMm(node.number(QStringLiteral("Frame.Width"), 1));
        pen.style = TemplateStyle::frameStyle(node.value(QStringLiteral("Frame.Style")), FrameLine::Solid);
        d.frame = {FrameLine(), pen, FrameLine(), FrameLine()};
        const double curve = node.number(QStringLiteral("Curve"), 0);
        // Curve is scaled by 4 before conversion; a curve of 0 or less gives a fixed 2.0.
        d.curve = curve > 0 ? TemplateStyle::toMm(curve * 4) : 2.0;
        return o;
    }

    if (cls.compare(QLatin1String("TfrxGradientView"), Qt::CaseInsensitive) == 0) {
        o.type = ObjectPlan::Type::Shape;
        d.kind = DrawItem::Kind::Shape;
        d.shape = DrawItem::Rectangle;
        d.frame = {FrameLine(), FrameLine(), FrameLine(), FrameLine()};
        d.fill = TemplateStyle::color(node, QStringLiteral("BeginColor"), Qt::white);
        d.gradientEnd = TemplateStyle::color(node, QStringLiteral("EndColor"), QColor(128, 128, 128));
        // The style's index is shifted by one, so the first style gives gradient 1, and this
        // branch never produces 0.
        d.gradient =
            DrawItem::Gradient(1 + TemplateStyle::enumValue(node, QStringLiteral("Style"),
                                                            {"gsHorizontal", "gsVertical", "gsElliptic",
                                                             "gsRectangle", "gsVertCenter", "gsHorizCenter"},
                                                            0));
        return o;
    }

    if (cls.compare(QLatin1String("TfrxPictureView"), Qt::CaseInsensitive) == 0) {
        o.type = ObjectPlan::Type::Picture;
        d.kind = DrawItem::Kind::Picture;
        // Pictures stretch and keep their aspect ratio unless the template says otherwise.
        d.stretch = node.flag(QStringLiteral("Stretched"), true);
        d.keepAspectRatio = node.flag(QStringLiteral("KeepAspectRatio"), true);
        d.center = node.flag(QStringLiteral("Center"), false);
        o.pictureField = node.value(QStringLiteral("DataField"));
        o.pictureAlias = datasetAlias(node);
        // A file link may hold bracketed expressions, scanned with the default delimiters.
        const QString link = node.value(QStringLiteral("FileLink")).trimmed();
        if (!link.isEmpty())
            o.fileLink = MemoTextScanner::scan(link);
        const QString hex = node.value(QStringLiteral("Picture.PropData"));
        if (!hex.isEmpty()) {
            QString imageClass;
            d.image = PictureDecoder::fromPropData(hex, &imageClass);
            // An unreadable embedded image is warned about only for a visible picture.
            if (d.image.isNull() && o.visible)
                addWarning(QStringLiteral("图片 %1 不打印：无法读取其中的图像（%2）。")
                               .arg(o.name, imageClass.isEmpty() ? QStringLiteral("未知类型") : imageClass));
        }
        return o;
    }

    if (cls.compare(QLatin1String("TfrxBarCodeView"), Qt::CaseInsensitive) == 0 ||
        cls.compare(QLatin1String("TfrxBarcode2DView"), Qt::CaseInsensitive) == 0) {
        planBarcode(node, inheritedFont, inheritedColor, &o);
        return o;
    }

    if (cls.compare(QLatin1String("TfrxChartView"), Qt::CaseInsensitive) == 0) {
        planChart(node, &o);
        return o;
    }

    // Any other class stays Skip and prints nothing; a warning is given only when it is visible.
    if (o.visible)
        addWarning(QStringLiteral("对象 %1 不打印：不支持 %2 类型的对象。").arg(o.name, cls));
    return o;
}

// The value of a bar code or a chart's source, as the object gives it: an expression, else a field, else a
// text whose brackets hold expressions.
QList<MemoSegment> LayoutPlanner::valueSegments(const QString& expression, const QString& alias,
                                                const QString& field, const QString& text) {
    // Precedence example: a blank Expression with DataField Code and alias Items gives
    // Items."Code". With neither, the text is scanned with the default delimiters.
    if (!expression.trimmed().isEmpty())
        return {MemoSegment{true, expression.trimmed(), QChar(), QString()}};
    if (!field.isEmpty() && !alias.isEmpty())
        return {
            MemoSegment{true, alias + QStringLiteral(".\"") + field + QLatin1Char('"'), QChar(), QString()}};
    return MemoTextScanner::scan(text);
}

// Degrees round to the nearest quarter turn, then wrap into 0 to 3. Examples: 100 becomes 1, 450
// becomes 5 and then 1, and -90 becomes -1 and then 3. NaN or infinity gives 0.
int LayoutPlanner::quarterTurns(double degrees) {
    if (!std::isfinite(degrees))
        return 0;
    const double turns = std::fmod(std::round(degrees / 90.0), 4.0);
    return int(turns < 0 ? turns + 4 : turns);
}

void LayoutPlanner::planBarcode(const TemplateNode& node, const QFont& inheritedFont,
                                const QColor& inheritedColor, ObjectPlan* o) {
    DrawItem& d = o->proto;
    o->barType = node.value(QStringLiteral("BarType"));
    // An unknown or missing bar type leaves the object as Skip and returns before anything else is
    // read. This warning is given whether or not the object is visible.
    if (!BarcodeEncoder::isKnown(o->barType)) {
        addWarning(QStringLiteral("条码 %1 不打印：不支持 %2 对象的条码类型“%3”。")
                       .arg(o->name, node.className(),
                            o->barType.isEmpty() ? QStringLiteral("未写明") : o->barType));
        return;
    }
    o->type = ObjectPlan::Type::BarCode;
    d.kind = DrawItem::Kind::BarCode;
    d.font = inheritedFont;
    d.textColor = inheritedColor;
    TemplateStyle::font(node, false, &d.font, &d.textColor);
    // Rotation snaps to a multiple of 90 through quarterTurns.
    d.rotation = quarterTurns(node.number(QStringLiteral("Rotation"), 0)) * 90;
    d.matrix = BarcodeEncoder::isMatrix(o->barType);
    const double zoom = node.number(QStringLiteral("Zoom"), 1);
    // A zoom outside what a label can hold is a typing slip; the code then fills its box.
    o->zoom = std::isfinite(zoom) && zoom > 0 && zoom <= 100 ? zoom : 0;
    o->showText = node.flag(QStringLiteral("ShowText"), true);
    // source holds the Expression for messages, and falls back to Text when the Expression is
    // blank.
    o->source = node.value(QStringLiteral("Expression"));
    o->segments = valueSegments(o->source, datasetAlias(node), node.value(QStringLiteral("DataField")),
                                node.value(QStringLiteral("Text")));
    if (o->source.trimmed().isEmpty())
        o->source = node.value(QStringLiteral("Text"));
}

void LayoutPlanner::planChart(const TemplateNode& node, ObjectPlan* o) {
    DrawItem& d = o->proto;
    // The chart's own stream names the kinds of its series; the series items say where their points come
    // from.
    QString hex;
    // Either attribute name is accepted without case; if both appear, the later one wins.
    for (const TemplateAttribute& a : node.attributes())
        if (a.name.compare(QLatin1String("Chart"), Qt::CaseInsensitive) == 0 ||
            a.name.compare(QLatin1String("Chart.PropData"), Qt::CaseInsensitive) == 0)
            hex = a.value;
    ChartStream::Chart chart;
    QString why;
    // A blank stream and a stream that fails to decode get different reasons in the same warning.
    if (hex.trimmed().isEmpty() || !ChartStream::decodeHex(hex, &chart, &why)) {
        addWarning(QStringLiteral("图表 %1 不打印：%2。")
                       .arg(o->name, hex.trimmed().isEmpty() ? QStringLiteral("没有图表数据") : why));
        return;
    }
    // Series items are taken in order, directly or from inside SeriesData. The i-th series of the
    // stream pairs with the i-th item by position only.
    QList<const TemplateNode*> items;
    for (const TemplateNode& child : node.children()) {
        if (child.className().compare(QLatin1String("TfrxSeriesItem"), Qt::CaseInsensitive) == 0)
            items.append(&child);
        else if (child.className().compare(QLatin1String("SeriesData"), Qt::CaseInsensitive) == 0)
            for (const TemplateNode& item : child.children())
                items.append(&item);
    }
    static const QList<QPair<QLatin1String, DrawItem::ChartSeries::Type>> kinds = {
        {QLatin1String("TBarSeries"), DrawItem::ChartSeries::Bar},
        {QLatin1String("THorizBarSeries"), DrawItem::ChartSeries::HorizontalBar},
        {QLatin1String("TLineSeries"), DrawItem::ChartSeries::Line},
        {QLatin1String("TFastLineSeries"), DrawItem::ChartSeries::Line},
        {QLatin1String("TAreaSeries"), DrawItem::ChartSeries::Area},
        {QLatin1String("TPieSeries"), DrawItem::ChartSeries::Pie}};
    // i is zero-based here; messages show i + 1.
    for (qsizetype i = 0; i < chart.series.size(); ++i) {
        const ChartStream::Series& cs = chart.series.at(i);
        const auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) {
            return cs.className.compare(k.first, Qt::CaseInsensitive) == 0;
        });
        if (kind == kinds.end()) {
            addWarning(QStringLiteral("图表 %1 的第 %2 个序列不打印：不支持 %3 类型的图表。")
                           .arg(o->name)
                           .arg(i + 1)
                           .arg(cs.className));
            continue;
        }
        // A series with no matching item has no data source and is skipped.
        if (i >= items.size()) {
            addWarning(QStringLiteral("图表 %1 的第 %2 个序列不打印：没有说明它的数据来源。")
                           .arg(o->name)
                           .arg(i + 1));
            continue;
        }
        const TemplateNode& item = *items.at(i);
        ObjectPlan::Series s;
        s.type = kind->second;
        s.title = cs.title;
        s.color = cs.color;
        s.alias = datasetAlias(item);
        const QString band = item.value(QStringLiteral("DataBand"));
        // With no dataset of its own, a series borrows the dataset of the data band it names,
        // through bandAlias.
        if (s.alias.isEmpty() && !band.isEmpty())
            s.alias = bandAlias(band);
        // XSource and YSource are preferred; Source1 and Source2 are the fallbacks.
        s.labelSource = item.value(QStringLiteral("XSource"), item.value(QStringLiteral("Source1")));
        s.valueSource = item.value(QStringLiteral("YSource"), item.value(QStringLiteral("Source2")));
        // Fixed data needs no dataset. A series whose values are not all numbers is dropped whole.
        if (item.value(QStringLiteral("DataType"))
                .compare(QLatin1String("dtFixedData"), Qt::CaseInsensitive) == 0) {
            if (!fixedPoints(s.labelSource, s.valueSource, &s.fixedPoints)) {
                addWarning(QStringLiteral("图表 %1 的第 %2 个序列不打印：固定数据中有不是数字的数值。")
                               .arg(o->name)
                               .arg(i + 1));
                continue;
            }
            s.fixed = true;
            o->series.append(s);
            continue;
        }
        if (s.alias.isEmpty() || s.valueSource.trimmed().isEmpty()) {
            addWarning(QStringLiteral("图表 %1 的第 %2 个序列不打印：没有数据集或数值来源。")
                           .arg(o->name)
                           .arg(i + 1));
            continue;
        }
        // Failing the checks above, the series is dropped and the loop goes on to the next one.
        s.dataset = m_findDataset(s.alias);
        if (!s.dataset) {
            addWarning(QStringLiteral("图表 %1 的第 %2 个序列不打印：没有数据集“%3”。")
                           .arg(o->name)
                           .arg(i + 1)
                           .arg(s.alias));
            continue;
        }
        o->series.append(s);
    }
    // A chart with no usable series stays Skip and prints nothing. Only the per-series warnings
    // explain why.
    if (o->series.isEmpty())
        return;
    o->type = ObjectPlan::Type::Chart;
    d.kind = DrawItem::Kind::Chart;
    d.chartTitle = chart.title;
    d.chartLegend = chart.legend;
}

// Points typed into the template: labels and values separated by semicolons, paired in order.
bool LayoutPlanner::fixedPoints(const QString& labels, const QString& values,
                                QList<QPair<QString, double>>* out) {
    // Example: labels "a;b" with values "1;2;3" give (a,1), (b,2) and ("3",3). Values drop empty
    // parts but labels do not, so "1;;2" gives two points. At most 5000 values are read. One
    // non-number fails the whole series, and no values at all also returns false.
    const QStringList l = labels.trimmed().isEmpty() ? QStringList() : labels.split(QLatin1Char(';'));
    const QStringList v = values.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const qsizetype count = std::min<qsizetype>(v.size(), 5000);
    for (qsizetype i = 0; i < count; ++i) {
        bool ok = false;
        const double value = v.at(i).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return false;
        out->append({i < l.size() ? l.at(i).trimmed() : QString::number(i + 1), value});
    }
    return !out->isEmpty();
}

// The dataset a data band of the template walks, by the band's name.
QString LayoutPlanner::bandAlias(const QString& bandName) const {
    // Only direct children of each page are searched, and the first name matching without case
    // wins.
    for (const TemplateNode* page : m_template.pages())
        for (const TemplateNode& child : page->children())
            if (child.name().compare(bandName, Qt::CaseInsensitive) == 0)
                return datasetAlias(child);
    return QString();
}

// m_plan is reset and moved out, so each call starts from an empty plan.
ReportPlan LayoutPlanner::plan() {
    m_plan = ReportPlan();
    for (const TemplateNode* page : m_template.pages())
        buildPage(*page);
    return std::move(m_plan);
}

void LayoutPlanner::buildPage(const TemplateNode& pageNode) {
    auto plan = std::make_unique<PagePlan>();
    PagePlan& p = *plan;
    p.node = &pageNode;
    // Width and height are the truth when written; a page that gives only a paper size code is that paper,
    // turned when landscape.
    QSizeF standard(210, 297);
    // Code 8 gives 297 by 420, 11 gives 148 by 210, and 13 gives 182 by 257. Any other code, and
    // the default 9, gives 210 by 297.
    switch (pageNode.integer(QStringLiteral("PaperSize"), 9)) {
    case 8:
        standard = QSizeF(297, 420);
        break;
    case 11:
        standard = QSizeF(148, 210);
        break;
    case 13:
        standard = QSizeF(182, 257);
        break;
    default:
        break;
    }
    if (pageNode.value(QStringLiteral("Orientation"))
            .compare(QLatin1String("poLandscape"), Qt::CaseInsensitive) == 0)
        standard.transpose();
    // Written widths and heights win over the standard size; a zero or negative one falls back to
    // the whole standard size, landscape included.
    p.paper = QSizeF(pageNode.number(QStringLiteral("PaperWidth"), standard.width()),
                     pageNode.number(QStringLiteral("PaperHeight"), standard.height()));
    if (p.paper.width() <= 0 || p.paper.height() <= 0)
        p.paper = standard;
    p.leftMargin = pageNode.number(QStringLiteral("LeftMargin"), 10);
    p.rightMargin = pageNode.number(QStringLiteral("RightMargin"), 10);
    p.topMargin = pageNode.number(QStringLiteral("TopMargin"), 10);
    p.bottomMargin = pageNode.number(QStringLiteral("BottomMargin"), 10);
    p.titleBeforeHeader = pageNode.flag(QStringLiteral("TitleBeforeHeader"), true);

    const QString background = pageNode.value(QStringLiteral("BackPicture.PropData"));
    if (!background.trimmed().isEmpty()) {
        QString imageClass;
        p.background = PictureDecoder::fromPropData(background, &imageClass);
        // An unreadable background is warned about, and the page prints without it.
        if (p.background.isNull())
            addWarning(
                QStringLiteral("页面 %1 的背景图片不打印：无法读取其中的图像（%2）。")
                    .arg(pageNode.name(), imageClass.isEmpty() ? QStringLiteral("未知类型") : imageClass));
    }

    QFont pageFont = TemplateStyle::defaultFont();
    QColor pageColor = Qt::black;
    TemplateStyle::font(pageNode, true, &pageFont, &pageColor);

    // A page bound to a dataset that does not exist is warned about; p.dataset stays null.
    const QString pageAlias = datasetAlias(pageNode);
    if (!pageAlias.isEmpty()) {
        p.dataset = m_findDataset(pageAlias);
        if (!p.dataset)
            addWarning(QStringLiteral("页面 %1 按数据集“%2”逐条重复，但没有这个数据集，只打印一次。")
                           .arg(pageNode.name(), pageAlias));
    }

    for (const TemplateNode& child : pageNode.children()) {
        const QString cls = child.className();
        if (isBandClass(cls)) {
            auto band = std::make_unique<BandPlan>();
            BandPlan& b = *band;
            b.node = &child;
            b.name = child.name();
            b.kind = bandKind(cls, &b.level);
            // A band of unsupported kind is dropped along with all its objects.
            if (b.kind == BandKind::Other) {
                addWarning(QStringLiteral("带区 %1 不打印：不支持 %2 类型的带区。").arg(b.name, cls));
                continue;
            }
            // designTop stays in designer units and is used only to order the bands; left and
            // height are converted.
            b.designTop = child.number(QStringLiteral("Top"));
            b.left = TemplateStyle::toMm(child.number(QStringLiteral("Left")));
            b.height = TemplateStyle::toMm(child.number(QStringLiteral("Height")));
            b.visible = child.flag(QStringLiteral("Visible"), true);
            b.stretched = child.flag(QStringLiteral("Stretched"), false);
            b.startNewPage = child.flag(QStringLiteral("StartNewPage"), false);
            b.keepTogether = child.flag(QStringLiteral("KeepTogether"), false);
            b.allowSplit = child.flag(QStringLiteral("AllowSplit"), false);
            // Columns are clamped to at least 1.
            b.columns = std::max(1, int(child.integer(QStringLiteral("Columns"), 1)));
            b.columnWidth = TemplateStyle::toMm(child.number(QStringLiteral("ColumnWidth"), 0));
            b.columnGap = TemplateStyle::toMm(child.number(QStringLiteral("ColumnGap"), 0));
            b.printOnFirstPage = child.flag(QStringLiteral("PrintOnFirstPage"), true);
            b.printOnLastPage = child.flag(QStringLiteral("PrintOnLastPage"), true);
            b.reprintOnNewPage = child.flag(QStringLiteral("ReprintOnNewPage"), false);
            b.condition = child.value(QStringLiteral("Condition"));
            b.filter = child.value(QStringLiteral("Filter"));
            const qint64 rows = child.integer(QStringLiteral("RowCount"), 0);
            // A RowCount over the cap is an error and leaves rowCount at 0; a negative count is
            // clamped to 0.
            if (rows > MaxRowCount)
                addError(QStringLiteral("数据带区 %1 的行数（RowCount=%2）超过上限 %3 行，报表不予生成。")
                             .arg(b.name)
                             .arg(rows)
                             .arg(MaxRowCount));
            else
                b.rowCount = int(std::max<qint64>(0, rows));
            if (b.kind == BandKind::Data) {
                const QString alias = datasetAlias(child);
                b.dataset = m_findDataset(alias);
                // A data band with no alias at all gets no warning, only a null dataset.
                if (!alias.isEmpty() && !b.dataset)
                    addWarning(QStringLiteral("数据带区 %1 使用的数据集“%2”不存在，不打印任何记录。")
                                   .arg(b.name, alias));
            }
            // Objects inherit the band's font, which inherits the page's.
            QFont bandFont = pageFont;
            QColor bandColor = pageColor;
            TemplateStyle::font(child, false, &bandFont, &bandColor);
            for (const TemplateNode& obj : child.children())
                if (isObjectClass(obj.className()))
                    b.objects.append(makeObject(obj, bandFont, bandColor));
            p.bands.push_back(std::move(band));
        } else if (isObjectClass(cls)) {
            p.pageObjects.append(makeObject(child, pageFont, pageColor));
        }
    }
    // Links are made only after all bands exist, as a band may name a child that comes later.
    linkStructure(p);
    m_plan.pages.push_back(std::move(plan));
    // Aggregates are scanned on the page now owned by m_plan, whose bands stay where they are.
    registerAggregates(*m_plan.pages.back());
}

void LayoutPlanner::linkStructure(PagePlan& p) {
    QHash<QString, BandPlan*> byName;
    // Names are lowered so Child references match without case.
    for (auto& b : p.bands)
        byName.insert(b->name.toLower(), b.get());
    for (auto& b : p.bands) {
        const QString childName = b->node->value(QStringLiteral("Child"));
        if (!childName.isEmpty()) {
            BandPlan* c = byName.value(childName.toLower());
            // A child link is kept only when it points to a Child band other than itself.
            if (c && c != b.get() && c->kind == BandKind::Child)
                b->child = c;
        }
        switch (b->kind) {
        case BandKind::ReportTitle:
            // If a page has several bands of one role, the last one wins.
            p.title = b.get();
            break;
        case BandKind::ReportSummary:
            p.summary = b.get();
            break;
        case BandKind::PageHeader:
            p.pageHeader = b.get();
            break;
        case BandKind::PageFooter:
            p.pageFooter = b.get();
            break;
        case BandKind::ColumnHeader:
            p.columnHeader = b.get();
            break;
        case BandKind::ColumnFooter:
            p.columnFooter = b.get();
            break;
        case BandKind::Overlay:
            p.overlay = b.get();
            break;
        default:
            break;
        }
    }

    // Cycles are broken here, before anything follows child chains.
    breakChildCycles(p);

    // The structure of the data bands comes from their order in the designer, top to bottom.
    QList<BandPlan*> seq;
    for (auto& b : p.bands)
        if (b->kind == BandKind::Data || b->kind == BandKind::Header || b->kind == BandKind::Footer ||
            b->kind == BandKind::GroupHeader || b->kind == BandKind::GroupFooter)
            seq.append(b.get());
    // stable_sort keeps the template order for bands with equal tops.
    std::stable_sort(seq.begin(), seq.end(),
                     [](const BandPlan* a, const BandPlan* b) { return a->designTop < b->designTop; });

    for (qsizetype i = 0; i < seq.size(); ++i) {
        BandPlan* b = seq.at(i);
        if (b->kind == BandKind::Data) {
            BandPlan* parent = nullptr;
            // Level-1 bands skip the search and become masters. Example: MasterData (level 1),
            // Detail (level 2), Sub (level 3): Detail joins the master's details and Sub joins
            // Detail's. A level-2 band with no data band above it becomes a master.
            for (qsizetype j = i - 1; j >= 0 && b->level > 1; --j)
                if (seq.at(j)->kind == BandKind::Data && seq.at(j)->level < b->level) {
                    parent = seq.at(j);
                    break;
                }
            if (parent)
                parent->details.append(b);
            else
                p.masters.append(b);
        } else if (b->kind == BandKind::Header || b->kind == BandKind::GroupHeader) {
            // Headers and group headers serve the next data band below them.
            for (qsizetype j = i + 1; j < seq.size(); ++j) {
                // Only headers and group headers are skipped while looking down. Example: Header,
                // GroupHeader G1, GroupHeader G2, MasterData: all three serve the master, with
                // groups [G1, G2], outermost first.
                BandPlan* d = seq.at(j);
                if (d->kind == BandKind::Data) {
                    if (b->kind == BandKind::Header && !d->header)
                        d->header = b;
                    else if (b->kind == BandKind::GroupHeader) {
                        d->groups.append(b);
                        d->groupFooters.append(nullptr);
                    }
                    b->owner = d;
                    break;
                }
                if (d->kind != BandKind::Header && d->kind != BandKind::GroupHeader)
                    break;
            }
        } else {
            // Footers serve the nearest data band above that still lacks one; group footers close the
            // innermost open group of the nearest data band above that has groups.
            for (qsizetype j = i - 1; j >= 0; --j) {
                // Looking up, non-data bands are skipped, and data bands that cannot take this
                // footer are passed over. Example: G1, G2, Master, then GroupFooter A and
                // GroupFooter B: A closes G2 and B closes G1.
                BandPlan* d = seq.at(j);
                if (d->kind != BandKind::Data)
                    continue;
                if (b->kind == BandKind::Footer && !d->footer) {
                    d->footer = b;
                    b->owner = d;
                    break;
                }
                if (b->kind == BandKind::GroupFooter) {
                    int open = -1;
                    for (int g = int(d->groups.size()) - 1; g >= 0; --g)
                        if (!d->groupFooters.at(g)) {
                            open = g;
                            break;
                        }
                    if (open >= 0) {
                        d->groupFooters[open] = b;
                        b->owner = d;
                        break;
                    }
                }
            }
            if (!b->owner)
                addWarning(QStringLiteral("带区 %1 不属于任何数据带区，不打印。").arg(b->name));
        }
    }
    // Headers are warned about here, because the downward search gives no warning when it finds no
    // data band.
    for (auto& b : p.bands)
        if (b->kind == BandKind::Header && !b->owner)
            addWarning(QStringLiteral("带区 %1 不属于任何数据带区，不打印。").arg(b->name));
}

// Bands that name each other as their child would print one another for ever. Each chain is walked once;
// where it comes back to a band already on it, the last link is dropped and the user told.
void LayoutPlanner::breakChildCycles(PagePlan& p) {
    // Missing entries read as 0, not yet visited.
    QHash<const BandPlan*, int> state; // 1: on the chain being walked, 2: done
    for (auto& start : p.bands) {
        QList<BandPlan*> chain;
        // The walk stops at null or at any band already visited. Reaching a band finished in an
        // earlier walk (state 2) ends quietly, as its chain was already checked.
        for (BandPlan* b = start.get(); b && state.value(b) == 0; b = b->child) {
            state.insert(b, 1);
            chain.append(b);
        }
        BandPlan* last = chain.isEmpty() ? nullptr : chain.last();
        // Example: A→B→C→A. From A the chain is [A, B, C], and C's child A is still on it. The
        // warning lists A → B → C → A, and C's child link is dropped.
        if (last && last->child && state.value(last->child) == 1) {
            QStringList names;
            for (qsizetype i = chain.indexOf(last->child); i < chain.size(); ++i)
                names << chain.at(i)->name;
            names << last->child->name;
            addWarning(QStringLiteral("子带区互相引用，形成循环：%1。已忽略 %2 的子带区。")
                           .arg(names.join(QStringLiteral(" → ")), last->name));
            last->child = nullptr;
        }
        for (BandPlan* b : chain)
            state.insert(b, 2);
    }
}

void LayoutPlanner::registerAggregates(PagePlan& p) {
    QHash<QString, BandPlan*> dataBands;
    for (auto& b : p.bands)
        if (b->kind == BandKind::Data)
            dataBands.insert(b->name.toLower(), b.get());

    auto scan = [&](BandPlan* container, const ObjectPlan& o) {
        for (const MemoSegment& seg : o.segments) {
            if (!seg.isExpression)
                continue;
            // The parse error text is discarded here.
            QString ignored;
            const ExpressionPtr tree = m_evaluator.parse(seg.text, &ignored);
            std::vector<ExpressionPtr> calls;
            ExpressionParser::collectAggregates(tree, &calls);
            for (const ExpressionPtr& call : calls) {
                // The key is the container's name plus the call's source text. The same call in
                // two memos of one band shares one accumulator, set up by the first.
                const QString key = ReportPlan::aggregateKey(container, call->source());
                if (m_plan.accumulatorByKey.contains(key))
                    continue;
                auto acc = std::make_unique<Accumulator>();
                acc->container = container;
                acc->function = call->text;
                const bool isCount = call->text == QLatin1String("COUNT");
                // COUNT takes the band as its first argument; the other functions take it second.
                // Example: SUM(<x>, MasterData1, 1) gives argument x, target MasterData1 and the
                // flag 1.
                const size_t bandArg = isCount ? 0 : 1;
                if (!isCount && !call->args.empty())
                    acc->argument = call->args.front();
                if (call->args.size() > bandArg &&
                    call->args.at(bandArg)->kind == ExpressionNode::Kind::Reference)
                    acc->target = dataBands.value(call->args.at(bandArg)->text.toLower());
                if (call->args.size() > bandArg + 1) {
                    const ExpressionPtr& flag = call->args.at(bandArg + 1);
                    acc->countInvisible =
                        flag->kind == ExpressionNode::Kind::Literal && flag->value.toInt() & 1;
                }
                // Fallbacks: a data band container is its own target, and any other container uses
                // its owner. A page object, or a band with no owner, then uses the page's first
                // master.
                if (!acc->target && container)
                    acc->target = container->kind == BandKind::Data ? container : container->owner;
                if (!acc->target && !p.masters.isEmpty())
                    acc->target = p.masters.first();
                // A call lacking its argument is an error and gets no accumulator.
                if (!isCount && !acc->argument) {
                    addError(QStringLiteral("%1：%2 缺少要汇总的表达式。").arg(o.name, call->source()));
                    continue;
                }
                m_plan.accumulatorByKey.insert(key, acc.get());
                m_plan.accumulators.push_back(std::move(acc));
            }
        }
    };
    // A hidden memo adds up nothing unless a script may show it.
    const bool mayShow = m_template.root()
                             .value(QStringLiteral("ScriptText.Text"))
                             .contains(QLatin1String("Visible"), Qt::CaseInsensitive);
    for (auto& b : p.bands)
        for (const ObjectPlan& o : b->objects)
            if (o.type == ObjectPlan::Type::Memo && (o.visible || mayShow))
                scan(b.get(), o);
    // Page objects have no container, so their aggregates target the first master unless they name
    // a band.
    for (const ObjectPlan& o : p.pageObjects)
        if (o.type == ObjectPlan::Type::Memo && (o.visible || mayShow))
            scan(nullptr, o);
}

} // namespace reports::engine
