#pragma once

#include <QColor>
#include <QFont>
#include <functional>
#include <optional>

class RecordSet;

// How one data row departs from a grid's default look. No font, or an invalid colour, keeps the default.
struct GridRowStyle {
    std::optional<QFont> font;
    QColor text;
    QColor background;
};

// Asked for every painted row: the style to draw it in, or nothing for the default look. It must be cheap
// (it runs per painted cell) and must not change the result set.
using RowStyleHook = std::function<std::optional<GridRowStyle>(const RecordSet& rows, int row)>;
