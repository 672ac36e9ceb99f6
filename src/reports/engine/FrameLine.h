#pragma once

#include <QColor>

namespace reports::engine {

// One side of an object's frame, or the stroke of a line or shape.
struct FrameLine {
    enum Style { Solid, Dash, Dot, DashDot, DashDotDot, Double };

    bool visible = false;
    QColor color = Qt::black;
    double width = 0.2646; // millimetres: one pixel at 96 dpi
    Style style = Solid;

    bool operator==(const FrameLine&) const = default;
};

} // namespace reports::engine
