#pragma once

#include <QColor>
#include <QFont>

class QApplication;

// The program's look: Fusion with the "Office2010_Blue" style sheet, the fonts the screens name and the
// stand-ins for them on this system, and the shared colours of grids and frames.
namespace Skin {

// The Windows faces the screens and templates name, each to its installed face by name (宋体/SimSun ->
// AR PL UMing CN, 黑体/SimHei -> WenQuanYi Micro Hei, Tahoma -> DejaVu Sans, Arial -> Liberation Sans ...);
// the table is fonts/FontFaces, which the report engine prints with as well.
void installFontSubstitutions();
// Fusion style, the style sheet and the application font; safe to call once per QApplication.
void apply(QApplication& app);

// 宋体 at a pixel height, as the screens give their fonts (height -12 means 12 pixels).
QFont songFont(int pixelHeight = 12);
QFont tahomaFont(int pixelHeight = 11);

// A grid's selected row while it has focus, and while it has none.
inline QColor selectedRowColor() { return QColor(252, 210, 126); }
inline QColor selectedRowInactiveColor() { return QColor(183, 219, 255); }
inline QColor indicatorEdgeColor() { return QColor(142, 164, 196); }

} // namespace Skin
