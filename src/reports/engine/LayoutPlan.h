#pragma once

// What the planner makes of a template before anything is laid out: per page the bands in their roles and
// the objects ready to be filled in per record. Private to the layout: only LayoutPlanner, LayoutEngine and
// ScriptRunner (and their tests) include it.

#include "DrawItem.h"
#include "ExpressionNode.h"
#include "MemoSegment.h"
#include "ReportDataset.h"
#include "TemplateNode.h"

#include <QHash>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace reports::engine {

enum class BandKind {
    ReportTitle,
    ReportSummary,
    PageHeader,
    PageFooter,
    Header,
    Footer,
    Data,
    GroupHeader,
    GroupFooter,
    Child,
    ColumnHeader,
    ColumnFooter,
    Overlay,
    Other
};

struct ObjectPlan {
    enum class Type { Memo, Line, Shape, Picture, BarCode, Chart, Skip };
    Type type = Type::Skip;
    QString name;
    DrawItem proto; // rect relative to the band (or the page's printable area)
    QList<MemoSegment> segments;
    bool expressions = true;
    QChar formatKind = QLatin1Char('t');
    QString format;
    // Newer files give each expression of a memo its own format, in order, under <Formats>.
    QList<QPair<QChar, QString>> formats;
    bool hideZeros = false;
    int stretchMode = 0; // 0 none, 1 actual height, 2 to the band's bottom
    QString pictureAlias, pictureField;
    QList<MemoSegment> fileLink; // a picture's file name, which may hold expressions
    QString source;              // the memo's text as written, for error messages

    // Bar codes: the value comes from segments, like a memo's text.
    QString barType;
    double zoom = 1;
    bool showText = true;

    // Charts: each series walks its own dataset while the chart is laid out.
    struct Series {
        DrawItem::ChartSeries::Type type = DrawItem::ChartSeries::Bar;
        QString title;
        QColor color;
        QString alias;
        ReportDataset* dataset = nullptr;
        QString labelSource, valueSource; // expressions, or text with [brackets]
        bool fixed = false;               // points written in the template itself, "a;b;c" and "1;2;3"
        QList<QPair<QString, double>> fixedPoints;
    };
    QList<Series> series;
    bool visible = true;         // hidden objects are planned whole, as a script may show them
    int script = -1;             // its event handlers in the script runner; -1: none
};

struct BandPlan {
    const TemplateNode* node = nullptr;
    QString name;
    BandKind kind = BandKind::Other;
    int level = 0;
    double designTop = 0; // designer position, pixels: gives the bands their structure
    double left = 0;      // millimetres
    double height = 0;
    bool visible = true;
    bool stretched = false;
    bool startNewPage = false;
    bool keepTogether = false;
    bool allowSplit = false;
    int columns = 1;
    double columnWidth = 0; // millimetres; 0: the band's width shared out
    double columnGap = 0;
    bool printOnFirstPage = true;
    bool printOnLastPage = true;
    bool reprintOnNewPage = false;
    QList<ObjectPlan> objects;
    BandPlan* child = nullptr;

    ReportDataset* dataset = nullptr;
    int rowCount = 0;
    QString filter;
    BandPlan* header = nullptr;
    BandPlan* footer = nullptr;
    QList<BandPlan*> groups;       // outermost first
    QList<BandPlan*> groupFooters; // aligned with groups; null where a group has none
    QList<BandPlan*> details;
    BandPlan* owner = nullptr; // the data band a header, footer or group band serves
    QString condition;
    int script = -1; // its event handlers in the script runner; -1: none
};

struct PagePlan {
    const TemplateNode* node = nullptr;
    QSizeF paper{210, 297};
    double leftMargin = 10, topMargin = 10, rightMargin = 10, bottomMargin = 10;
    std::vector<std::unique_ptr<BandPlan>> bands;
    BandPlan *title = nullptr, *summary = nullptr, *pageHeader = nullptr, *pageFooter = nullptr;
    BandPlan *columnHeader = nullptr, *columnFooter = nullptr, *overlay = nullptr;
    QList<BandPlan*> masters;
    QList<ObjectPlan> pageObjects;
    ReportDataset* dataset = nullptr;
    bool titleBeforeHeader = true;
    QImage background; // stretched under everything on every page
    int script = -1; // its event handlers in the script runner; -1: none
};

// One aggregate call of a footer's memo, and what it has added up so far in the run.
struct Accumulator {
    const BandPlan* container = nullptr;
    const BandPlan* target = nullptr;
    QString function;
    ExpressionPtr argument; // null for COUNT
    bool countInvisible = false;
    double sum = 0;
    qint64 count = 0;
    QVariant min, max;

    void reset() {
        sum = 0;
        count = 0;
        min = max = QVariant();
    }
};

// Everything planned for one run. Aggregates are found by the band that prints them and the call's text.
struct ReportPlan {
    std::vector<std::unique_ptr<PagePlan>> pages;
    std::vector<std::unique_ptr<Accumulator>> accumulators;
    QHash<QString, Accumulator*> accumulatorByKey;
    bool usesTotalPages = false;
    QStringList errors;
    QStringList warnings;

    static QString aggregateKey(const BandPlan* container, const QString& call) {
        return (container ? container->name : QString()) + QChar(0x1F) + call;
    }
};

} // namespace reports::engine
