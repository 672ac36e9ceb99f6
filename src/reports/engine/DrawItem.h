#pragma once

#include "FrameLine.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <array>

namespace reports::engine {

// One thing drawn on a prepared page, in millimetres from the page's top-left corner. The layout makes
// them, the page painter draws them, and tests read them to see what a report prints where.
struct DrawItem {
    enum class Kind { Text, Line, Shape, Picture, BarCode, Chart };
    enum HAlign { Left, Right, Center, Justify };
    enum VAlign { Top, Bottom, Middle };
    enum Shape { Rectangle, RoundRectangle, Ellipse, Triangle, Diamond, Diagonal1, Diagonal2 };
    enum Side { LeftSide, TopSide, RightSide, BottomSide };

    Kind kind = Kind::Text;
    QString objectName; // the template object this came from
    QString bandName;   // the band it was printed in; empty for objects placed on the page
    QRectF rect;

    // Text
    QString text; // with the memo's HTML tags when html is set
    bool html = false;
    QFont font; // family, style and point size
    QColor textColor = Qt::black;
    HAlign hAlign = Left;
    VAlign vAlign = Top;
    bool wordWrap = true;
    int rotation = 0;          // degrees, counter-clockwise
    double lineSpacing = 0.53; // millimetres between lines (2 px)
    double gapX = 0.53;
    double gapY = 0.26;
    double charSpacing = 0;     // millimetres added after every character, as forms spread out short labels
    double firstLineIndent = 0; // millimetres, at the start of every paragraph
    double paragraphGap = 0;    // millimetres between paragraphs, beside the line spacing
    bool clipped = true;        // false: the text may run out of its box
    bool underlines = false;    // ruled lines under every line of the memo's height, as on a form to fill in

    // Text, shapes and pictures
    QColor fill; // invalid: transparent
    std::array<FrameLine, 4> frame;

    // Any kind: where the page cuts the item off (a band taller than the page's room), in millimetres of
    // the page like rect; null when the item prints whole.
    QRectF pageClip;

    // Lines: the stroke is frame[TopSide]
    QLineF line;

    // Shapes
    enum Gradient {
        NoGradient,
        Horizontal,
        Vertical,
        Elliptic,
        RectangleGradient,
        VerticalCenter,
        HorizontalCenter
    };
    Shape shape = Rectangle;
    double curve = 2;               // corner radius of round rectangles, in millimetres
    Gradient gradient = NoGradient; // from fill to gradientEnd
    QColor gradientEnd;

    // Pictures
    QImage image;
    bool stretch = true;
    bool keepAspectRatio = true;
    bool center = false;

    // Bar codes: the dark modules of the symbol as rectangles in the symbol's own units (x across the bars, y
    // down), encoded when the page was laid out so that painting cannot fail. rotation turns the whole code.
    QList<QRectF> bars;
    QSizeF symbolSize;      // the extent of bars, in symbol units
    double moduleWidth = 0; // millimetres per symbol unit across a 1D code at the template's zoom
    bool matrix = false;    // 2D codes keep square modules and fit the box
    QString humanText;      // printed under a 1D code in font; empty: none

    // Charts: the series with the points collected over their dataset.
    struct ChartSeries {
        enum Type { Bar, HorizontalBar, Line, Area, Pie };
        Type type = Bar;
        QString title;
        QColor color;                         // invalid: the chart's own palette
        QList<QPair<QString, double>> points; // label, value
    };
    QList<ChartSeries> series;
    QString chartTitle;
    bool chartLegend = true;

    // The text as a reader sees it: tags removed when it is HTML.
    QString plainText() const;
};

} // namespace reports::engine
