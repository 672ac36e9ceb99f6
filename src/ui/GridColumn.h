#pragma once

#include <QString>
#include <Qt>

// What a grid shows under a column in its footer row.
enum class SummaryKind { None, Count, Sum };

// One column of a DataGrid: the field it shows, how its header and cells look, and its footer summary.
// Field names compare without case, as the result set's own lookups do.
struct GridColumn {
    QString field;
    QString caption;
    int width = 64;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter; // of the cells; headers are always centred
    bool hidden = false;
    SummaryKind summary = SummaryKind::None;
    QString summaryFormat = {}; // FloatFormat pattern, e.g. "共：####张" or "####.##元"
};
