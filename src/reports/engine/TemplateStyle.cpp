/*
 * Turns template attribute text into Qt drawing values: colours from integers or names, fonts from
 * the Font.* attributes, frame lines from the Frame.* attributes, and enumerations from a list of
 * names. Integer colours are laid out as 0x00BBGGRR, with a separate branch for system colour
 * codes. Text colours go through namedColor, which hands the $-hex form back to the integer
 * decoder. font and frame build on defaultFont, color and frameStyle.
 */
#include "TemplateStyle.h"

#include "fonts/FontFaces.h"

namespace reports::engine {

QColor TemplateStyle::color(qint64 value) {
    // These two values give an invalid QColor, meaning no colour.
    if (value == 0x1FFFFFFF || value == 0x20000000)
        return QColor();
    // Negative values, and values whose high byte is 0xFF or 0x80, are system colour codes. Only
    // the low byte picks the colour, and codes not listed here draw black.
    if (value < 0 || (value & 0xFF000000) == 0xFF000000 || (value & 0xFF000000) == 0x80000000) {
        // System colours as a Windows desktop shows them by default.
        switch (value & 0xFF) {
        case 5:  // window
        case 14: // highlighted text
            return QColor(255, 255, 255);
        case 15: // button face
            return QColor(240, 240, 240);
        case 13: // highlight
            return QColor(0, 120, 215);
        case 16: // button shadow
        case 17: // grey text
            return QColor(109, 109, 109);
        case 24: // tooltip background
            return QColor(255, 255, 225);
        default:
            return QColor(0, 0, 0);
        }
    }
    // The low byte is red, then green, then blue: 0x0000FF gives pure red and 0xFF0000 pure blue.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// A numeric value goes through the integer decoder and other text through namedColor. Absent or
// unrecognised text gives fallback, but clNone gives an invalid colour rather than fallback.
QColor TemplateStyle::color(const TemplateNode& node, const QString& name, const QColor& fallback) {
    if (!node.has(name))
        return fallback;
    bool ok = false;
    const qint64 v = node.value(name).trimmed().toLongLong(&ok);
    if (ok)
        return color(v);
    bool known = false;
    const QColor named = namedColor(node.value(name), &known);
    return known ? named : fallback;
}

QColor TemplateStyle::namedColor(const QString& name, bool* known) {
    // Delphi's colour constants, written by name in place of the number now and then, and in the colour of
    // an HTML memo's <font> tag. The system colours are those of a Windows desktop in its default scheme.
    struct Named {
        const char* name;
        QRgb rgb;
    };
    static const Named names[] = {
        {"clBlack", 0x000000},         {"clMaroon", 0x800000},       {"clGreen", 0x008000},
        {"clOlive", 0x808000},         {"clNavy", 0x000080},         {"clPurple", 0x800080},
        {"clTeal", 0x008080},          {"clGray", 0x808080},         {"clGrey", 0x808080},
        {"clSilver", 0xC0C0C0},        {"clRed", 0xFF0000},          {"clLime", 0x00FF00},
        {"clYellow", 0xFFFF00},        {"clBlue", 0x0000FF},         {"clFuchsia", 0xFF00FF},
        {"clAqua", 0x00FFFF},          {"clWhite", 0xFFFFFF},        {"clLtGray", 0xC0C0C0},
        {"clDkGray", 0x808080},        {"clMoneyGreen", 0xC0DCC0},   {"clSkyBlue", 0xA6CAF0},
        {"clCream", 0xFFFBF0},         {"clMedGray", 0xA0A0A4},      {"clWindow", 0xFFFFFF},
        {"clWindowText", 0x000000},    {"clBtnFace", 0xF0F0F0},      {"clBtnText", 0x000000},
        {"clBtnShadow", 0xA0A0A0},     {"clBtnHighlight", 0xFFFFFF}, {"clHighlight", 0x0078D7},
        {"clHighlightText", 0xFFFFFF}, {"clGrayText", 0x6D6D6D},     {"clInfoBk", 0xFFFFE1},
        {"clInfoText", 0x000000},      {"clMenu", 0xF0F0F0},         {"clMenuText", 0x000000},
        {"clCaptionText", 0x000000},   {"cl3DDkShadow", 0x696969},   {"cl3DLight", 0xE3E3E3},
    };
    const QString text = name.trimmed();
    *known = true;
    if (text.compare(QLatin1String("clNone"), Qt::CaseInsensitive) == 0)
        return QColor();
    // Names compare without case. Table entries are 0xRRGGBB as QColor::fromRgb takes them, unlike
    // the BGR integers.
    for (const Named& n : names)
        if (text.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return QColor::fromRgb(n.rgb);
    // Delphi's hexadecimal form, $00BBGGRR like the decimal one.
    if (text.startsWith(QLatin1Char('$')) && text.size() > 1 && text.size() <= 9) {
        bool ok = false;
        const qint64 v = text.mid(1).toLongLong(&ok, 16);
        if (ok)
            return color(v);
    }
    *known = false;
    return QColor();
}

QFont TemplateStyle::defaultFont() {
    QFont f;
    f.setFamilies(FontFaces::familiesFor(QStringLiteral("Arial")));
    f.setPointSizeF(10);
    return f;
}

// A page owns a font only if it names a family or a height; any other element owns one unless
// ParentFont is true, which is the default. Without its own font, *font and *color are left as the
// caller passed them.
void TemplateStyle::font(const TemplateNode& node, bool isPage, QFont* font, QColor* color) {
    const bool own = isPage ? node.has(QStringLiteral("Font.Name")) || node.has(QStringLiteral("Font.Height"))
                            : !node.flag(QStringLiteral("ParentFont"), true);
    if (!own)
        return;
    QFont f = defaultFont();
    const QString name = node.value(QStringLiteral("Font.Name")).trimmed();
    // Never a bare name Qt does not find: the system's font configuration would resolve it, and its answer
    // depends on what else is installed.
    if (!name.isEmpty())
        f.setFamilies(FontFaces::familiesFor(name));
    // Font.Height wins over Font.Size and is taken as pixels at 96 per inch: -13 gives 13 × 72 /
    // 96 = 9.75 pt. A height of 0 keeps the 10 pt default.
    if (node.has(QStringLiteral("Font.Height"))) {
        const double h = std::fabs(node.number(QStringLiteral("Font.Height"), -13));
        if (h > 0)
            f.setPointSizeF(h * 72.0 / 96.0);
    } else if (node.has(QStringLiteral("Font.Size"))) {
        f.setPointSizeF(std::max(1.0, node.number(QStringLiteral("Font.Size"), 10)));
    }
    // Style bits are 1 bold, 2 italic, 4 underline and 8 strike-out, so "3" gives bold italic.
    const qint64 style = node.integer(QStringLiteral("Font.Style"), 0);
    f.setBold(style & 1);
    f.setItalic(style & 2);
    f.setUnderline(style & 4);
    f.setStrikeOut(style & 8);
    *font = f;
    *color = TemplateStyle::color(node, QStringLiteral("Font.Color"), Qt::black);
    // clNone or a no-colour integer gives an invalid colour, so the text is drawn black instead.
    if (!color->isValid())
        *color = Qt::black;
}

// A name's list position, or a number from 0 to 5, is cast straight to FrameLine::Style. Other
// numbers and unknown names give fallback.
FrameLine::Style TemplateStyle::frameStyle(const QString& value, FrameLine::Style fallback) {
    static const QStringList names = {"fsSolid", "fsDash", "fsDot", "fsDashDot", "fsDashDotDot", "fsDouble"};
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(value.trimmed(), Qt::CaseInsensitive) == 0)
            return FrameLine::Style(i);
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok && n >= 0 && n < names.size() ? FrameLine::Style(n) : fallback;
}

std::array<FrameLine, 4> TemplateStyle::frame(const TemplateNode& node) {
    int mask = 0;
    // Frame.Typ is a bit mask (left 1, right 2, top 4, bottom 8), written as a number or as a set
    // of ft names: "[ftLeft,ftTop]" gives 5. Empty text fails toInt and the name scan yields 0, so
    // no side is visible.
    const QString typ = node.value(QStringLiteral("Frame.Typ")).trimmed();
    bool ok = false;
    mask = typ.toInt(&ok);
    if (!ok) { // a set written by names
        mask = 0;
        if (typ.contains(QLatin1String("ftLeft"), Qt::CaseInsensitive))
            mask |= 1;
        if (typ.contains(QLatin1String("ftRight"), Qt::CaseInsensitive))
            mask |= 2;
        if (typ.contains(QLatin1String("ftTop"), Qt::CaseInsensitive))
            mask |= 4;
        if (typ.contains(QLatin1String("ftBottom"), Qt::CaseInsensitive))
            mask |= 8;
    }
    FrameLine base;
    base.color = color(node, QStringLiteral("Frame.Color"), Qt::black);
    base.width = toMm(node.number(QStringLiteral("Frame.Width"), 1));
    base.style = frameStyle(node.value(QStringLiteral("Frame.Style")), FrameLine::Solid);

    static const char* sideNames[4] = {"Frame.LeftLine", "Frame.TopLine", "Frame.RightLine",
                                       "Frame.BottomLine"};
    // The bits follow the order of sideNames, so out holds left, top, right, bottom.
    static const int sideBits[4] = {1, 4, 2, 8};
    std::array<FrameLine, 4> out;
    for (int i = 0; i < 4; ++i) {
        // Each side starts from the shared colour, width and style and overrides any of them for
        // which it has its own attribute.
        FrameLine line = base;
        const QString prefix = QLatin1String(sideNames[i]);
        line.visible = mask & sideBits[i];
        line.color = color(node, prefix + QLatin1String(".Color"), base.color);
        if (node.has(prefix + QLatin1String(".Width")))
            line.width = toMm(node.number(prefix + QLatin1String(".Width"), 1));
        if (node.has(prefix + QLatin1String(".Style")))
            line.style = frameStyle(node.value(prefix + QLatin1String(".Style")), base.style);
        out[size_t(i)] = line;
    }
    return out;
}

// Names compare without case and return their index. A value that parses as an integer is returned
// as it stands, and anything else gives fallback.
int TemplateStyle::enumValue(const TemplateNode& node, const QString& name, const QStringList& names,
                             int fallback) {
    if (!node.has(name))
        return fallback;
    const QString v = node.value(name).trimmed();
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(v, Qt::CaseInsensitive) == 0)
            return i;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : fallback;
}

} // namespace reports::engine
