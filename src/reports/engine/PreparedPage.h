#pragma once

#include "DrawItem.h"

#include <QList>
#include <QSizeF>

namespace reports::engine {

// One output page: its paper size in millimetres and what is drawn on it, in drawing order.
struct PreparedPage {
    QSizeF size{210, 297};
    QList<DrawItem> items;
};

} // namespace reports::engine
