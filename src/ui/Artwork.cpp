/*
 * Paints the program's pictures at run time. Each public function fills a pixmap with a vertical
 * gradient and a translucent wave, then draws the emblem on top, and the splash and login banner
 * also draw text. Sizes and positions are mostly fractions of the requested size.
 */
#include "Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "Skin.h"

namespace Artwork {

namespace {

// A letter with a seal: the program's emblem, drawn into rect.
void drawEmblem(QPainter& p, const QRectF& rect) {
    // save and restore keep the caller's pen, brush, font and hints, because the emblem changes
    // all of them.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The sheet keeps the rect's height and gives up 12% of its width on each side.
    const QRectF sheet = rect.adjusted(rect.width() * 0.12, 0, -rect.width() * 0.12, 0);
    p.setPen(QPen(QColor(70, 100, 150), 1.5));
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRoundedRect(sheet, 3, 3);
    p.setPen(QPen(QColor(150, 170, 200), 1.2));
    // Five ruled lines start at 25% of the sheet's height and lie 11% apart, and the fifth ends at
    // 55% of the width. With a height of 100, for example, they fall at 25, 36, 47, 58 and 69.
    for (int i = 1; i <= 5; ++i) {
        const qreal y = sheet.top() + sheet.height() * (0.14 + i * 0.11);
        p.drawLine(QPointF(sheet.left() + sheet.width() * 0.12, y),
                   QPointF(sheet.right() - sheet.width() * (i == 5 ? 0.45 : 0.12), y));
    }
    const qreal r = sheet.width() * 0.22;
    // The seal's center sits 1.1 radii in from the sheet's lower right corner, so the circle stays
    // just inside the sheet.
    const QPointF c(sheet.right() - r * 1.1, sheet.bottom() - r * 1.1);
    p.setPen(QPen(QColor(200, 30, 30), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(int(r * 0.9));
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter, QStringLiteral("章"));
    p.restore();
}

QPixmap background(const QSize& size, const QColor& top, const QColor& bottom) {
    QPixmap pm(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(pm.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    QPainterPath wave;
    // The wave runs from 70% down the left edge to 72% on the right and then closes along the
    // bottom. Its white at alpha 40 lightens that lower band.
    wave.moveTo(0, size.height() * 0.70);
    wave.cubicTo(size.width() * 0.3, size.height() * 0.55, size.width() * 0.6, size.height() * 0.95, size.width(),
                 size.height() * 0.72);
    wave.lineTo(size.width(), size.height());
    wave.lineTo(0, size.height());
    p.drawPath(wave);
    return pm;
}

} // namespace

QPixmap splash(const QSize& size) {
    QPixmap pm = background(size, QColor(58, 110, 180), QColor(160, 200, 240));
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The emblem box is sized from the height alone, so its shape does not follow the pixmap's
    // width.
    drawEmblem(p, QRectF(size.width() * 0.06, size.height() * 0.18, size.height() * 0.5, size.height() * 0.6));
    QFont title(QStringLiteral("黑体"));
    title.setPixelSize(size.height() / 8);
    p.setFont(title);
    p.setPen(Qt::white);
    const QRectF text(size.width() * 0.36, size.height() * 0.25, size.width() * 0.62, size.height() * 0.2);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("栎川介绍信管理系统"));
    QFont sub = Skin::songFont(size.height() / 18);
    p.setFont(sub);
    p.setPen(QColor(235, 242, 252));
    p.drawText(text.translated(0, size.height() * 0.18), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("介绍信 · 法人委托书 · 报表打印"));
    // The status line is right-aligned 12 pixels in from the right edge, in the band from 86% to
    // 98% of the height.
    p.drawText(QRectF(0, size.height() * 0.86, size.width() - 12, size.height() * 0.12),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("正在启动……"));
    return pm;
}

QPixmap loginBanner(const QSize& size) {
    QPixmap pm = background(size, QColor(74, 126, 196), QColor(214, 229, 247));
    QPainter p(&pm);
    drawEmblem(p, QRectF(24, size.height() * 0.08, size.height() * 0.38, size.height() * 0.42));
    QFont title(QStringLiteral("黑体"));
    title.setPixelSize(24);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(24 + size.height() * 0.45, size.height() * 0.12, size.width(), size.height() * 0.3),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("栎川介绍信管理系统"));
    return pm;
}

QPixmap aboutSide(const QSize& size) {
    QPixmap pm = background(size, QColor(58, 110, 180), QColor(190, 215, 245));
    QPainter p(&pm);
    // The emblem box here is as tall as it is wide, based on the side picture's width.
    drawEmblem(p, QRectF(size.width() * 0.1, size.height() * 0.1, size.width() * 0.8, size.width()));
    return pm;
}

} // namespace Artwork
