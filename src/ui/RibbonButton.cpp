/*
 * Draws a large ribbon button itself instead of through the style. sizeHint reserves an icon
 * square and two caption lines. paintEvent reads the button's state from initStyleOption and uses
 * it to choose a pressed or hover frame, the icon mode and the caption colour. For a button with a
 * menu, it also draws a downward triangle on the second line.
 */
#include "RibbonButton.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionToolButton>

#include <algorithm>

namespace {

constexpr int kPadX = 5;
constexpr int kPadY = 3;
constexpr int kIconToText = 3;
// The narrowest button allowed, even for a one-character caption.
constexpr int kMinWidth = 42;

const QColor kText(0x1e, 0x39, 0x5b);
const QColor kDisabledText(0x8d, 0x8d, 0x8d);

void fillFrame(QPainter& p, const QRectF& frame, const QColor& top, const QColor& bottom,
               const QColor& edge) {
    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    fill.setColorAt(0.0, top);
    fill.setColorAt(1.0, bottom);
    p.setPen(QPen(edge, 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(frame, 2.5, 2.5);
}

} // namespace

RibbonButton::RibbonButton(QWidget* parent) : QToolButton(parent) {
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(IconExtent, IconExtent));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    // Without WA_Hover, State_MouseOver would not follow the mouse, and the hover frame would
    // never be drawn.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize RibbonButton::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    // The widest of three needs wins. For example, a caption 60 pixels wide gives 60 + 10 + 2 =
    // 72, which beats both 42 and 42.
    const int width =
        std::max({kMinWidth, IconExtent + 2 * kPadX, fm.horizontalAdvance(text()) + 2 * kPadX + 2});
    // Two text lines whether or not the caption needs them, so that every button of the ribbon is as tall as
    // a menu button with its drop-down mark under the caption.
    const int height = kPadY + IconExtent + kIconToText + 2 * fm.height() + kPadY;
    return QSize(width, height);
}

QSize RibbonButton::minimumSizeHint() const {
    // The minimum equals the preferred size, so a layout never squeezes a button.
    return sizeHint();
}

void RibbonButton::paintEvent(QPaintEvent*) {
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    const bool enabled = opt.state & QStyle::State_Enabled;
    // A checked button looks pressed even when the mouse is away.
    const bool sunken = (opt.state & QStyle::State_Sunken) || isChecked();
    const bool hot = opt.state & QStyle::State_MouseOver;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel antialiased border on whole pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Pressed wins over hover. A disabled or idle button gets no frame at all.
    if (enabled && sunken) {
        fillFrame(p, frame, QColor(0xfd, 0xd9, 0x93), QColor(0xf8, 0xb6, 0x5c), QColor(0xc2, 0x91, 0x3f));
    } else if (enabled && hot) {
        fillFrame(p, frame, QColor(0xff, 0xfb, 0xe8), QColor(0xff, 0xe6, 0x9e), QColor(0xe3, 0xb4, 0x4b));
        p.setPen(QPen(QColor(255, 255, 255, 170), 1.0));
        p.setBrush(Qt::NoBrush);
        // A light inner line just inside the hover frame.
        p.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 2.0, 2.0);
    }

    const QIcon::Mode mode = !enabled ? QIcon::Disabled : (hot ? QIcon::Active : QIcon::Normal);
    // Asked for at the screen's pixel ratio, so the icon stays sharp on high-density displays.
    const QPixmap picture = opt.icon.pixmap(QSize(IconExtent, IconExtent), devicePixelRatioF(), mode);
    if (!picture.isNull()) {
        // A theme may only have a smaller picture for a name; it is centred rather than blown up.
        const QSizeF shown = picture.deviceIndependentSize();
        const QPointF at((width() - shown.width()) / 2.0, kPadY + (IconExtent - shown.height()) / 2.0);
        p.drawPixmap(at, picture);
    }

    const QFontMetrics fm = fontMetrics();
    const int textTop = kPadY + IconExtent + kIconToText;
    // The caption sits on the first text line only, inset by half the padding on each side.
    const QRect captionLine(kPadX / 2, textTop, width() - kPadX, fm.height());
    const QColor ink = enabled ? kText : kDisabledText;
    p.setPen(ink);
    p.setFont(font());
    // A caption too long for the line is cut with an ellipsis instead of wrapping, because the
    // second line is kept for the menu mark.
    p.drawText(captionLine, Qt::AlignHCenter | Qt::AlignVCenter,
               fm.elidedText(text(), Qt::ElideRight, captionLine.width()));

    if (opt.features & QStyleOptionToolButton::HasMenu) {
        // The centre of the second text line, below the caption.
        const QPointF centre(width() / 2.0, textTop + fm.height() + fm.height() / 2.0);
        // A downward triangle, 6 pixels wide and 3 pixels tall.
        const QPointF mark[3] = {centre + QPointF(-3.0, -1.5), centre + QPointF(3.0, -1.5),
                                 centre + QPointF(0, 1.5)};
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(mark, 3);
    }
}
