#pragma once

#include "DrawItem.h"

#include <QList>
#include <QMarginsF>
#include <QSizeF>

namespace reports::engine {

// One output page: its paper size in millimetres (already oriented: landscape is wider than high), the
// margins its template gave it, and what is drawn on it, in drawing order.
struct PreparedPage {
    QSizeF size{210, 297};
    QMarginsF margins{10, 10, 10, 10}; // left, top, right, bottom
    QList<DrawItem> items;
};

} // namespace reports::engine
