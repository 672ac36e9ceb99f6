#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace reports::engine {

// What a chart object keeps of its chart in the binary "Chart" property: a Delphi form stream ("TPF0")
// whose root is the chart and whose children are its series. Only what printing needs is read; the
// reader is bounded in depth, count and length, so that a damaged or hostile stream ends with false.
class ChartStream {
public:
    struct Series {
        QString className; // TBarSeries, TLineSeries, …
        QString title;
        QColor color; // invalid when the stream gives none
    };
    struct Chart {
        QString title;
        bool legend = true;
        QList<Series> series;
    };

    static constexpr int MaxDepth = 12;
    static constexpr int MaxObjects = 500;

    // The stream may come as hex text (as attributes hold it) or as bytes; it may sit behind a short prefix.
    static bool decode(const QByteArray& data, Chart* chart, QString* error);
    static bool decodeHex(const QString& hex, Chart* chart, QString* error);
};

} // namespace reports::engine
