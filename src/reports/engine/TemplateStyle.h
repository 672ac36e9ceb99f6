#pragma once

#include "FrameLine.h"
#include "TemplateNode.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <array>

namespace reports::engine {

// Reads the visual properties of template elements: sizes in 96-dpi pixels to millimetres, Windows colour
// numbers, fonts with their inheritance, frames per side, enums written by name or number.
class TemplateStyle {
public:
    static constexpr double PixelsPerMm = 96.0 / 25.4;
    static double toMm(double px) { return px / PixelsPerMm; }

    // 0x00BBGGRR; clNone and clDefault are invalid (transparent); negative numbers are system colours.
    static QColor color(qint64 value);
    static QColor color(const TemplateNode& node, const QString& name, const QColor& fallback);
    // A Delphi colour constant (clNavy, clMoneyGreen, clBtnFace …) or $00BBGGRR; known is false for anything
    // else. clNone is known and gives an invalid colour (nothing drawn).
    static QColor namedColor(const QString& name, bool* known);

    // Arial 10, the font of a page, band or object that says nothing of its own.
    static QFont defaultFont();
    // The node's font if it has its own (a page always may; a band or object with ParentFont="False"),
    // otherwise the inherited one. The font colour travels beside the font.
    static void font(const TemplateNode& node, bool isPage, QFont* font, QColor* color);

    // Left, top, right, bottom, as DrawItem::Side numbers them.
    static std::array<FrameLine, 4> frame(const TemplateNode& node);
    static FrameLine::Style frameStyle(const QString& value, FrameLine::Style fallback);

    // An enum written as a name from `names` (compared without case) or as its number.
    static int enumValue(const TemplateNode& node, const QString& name, const QStringList& names,
                         int fallback);
};

} // namespace reports::engine
