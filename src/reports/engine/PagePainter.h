#pragma once

#include "PreparedPage.h"

class QPainter;

namespace reports::engine {

// Draws prepared pages. The one drawing path behind the preview, the printer, PDF and PNG: the painter's
// coordinates must be millimetres of the page with the origin at its top-left corner.
class PagePainter {
public:
    static void paint(const PreparedPage& page, QPainter& painter);
    static void paintItem(const DrawItem& item, QPainter& painter);
};

} // namespace reports::engine
