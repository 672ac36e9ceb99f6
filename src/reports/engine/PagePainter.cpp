#include "PagePainter.h"

#include "MemoTextLayout.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace reports::engine {

namespace {

QPen penFor(const FrameLine& f) {
    QPen pen(f.color.isValid() ? f.color : QColor(Qt::black));
    pen.setWidthF(std::max(0.05, f.width));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    switch (f.style) {
    case FrameLine::Dash:
        pen.setStyle(Qt::DashLine);
        break;
    case FrameLine::Dot:
        pen.setStyle(Qt::DotLine);
        break;
    case FrameLine::DashDot:
        pen.setStyle(Qt::DashDotLine);
        break;
    case FrameLine::DashDotDot:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    default:
        pen.setStyle(Qt::SolidLine);
        break;
    }
    return pen;
}

void strokeLine(QPainter& p, const FrameLine& f, const QLineF& line) {
    if (f.style != FrameLine::Double) {
        p.setPen(penFor(f));
        p.drawLine(line);
        return;
    }
    // Two thin strokes with a gap as wide as one of them, centred on the line.
    FrameLine thin = f;
    thin.style = FrameLine::Solid;
    thin.width = std::max(0.05, f.width / 3);
    QLineF normal = line.normalVector();
    normal.setLength(f.width / 3);
    const QPointF offset = normal.p2() - normal.p1();
    p.setPen(penFor(thin));
    p.drawLine(line.translated(offset));
    p.drawLine(line.translated(-offset));
}

void drawFrame(QPainter& p, const DrawItem& item) {
    const QRectF r = item.rect;
    const QLineF sides[4] = {QLineF(r.topLeft(), r.bottomLeft()), QLineF(r.topLeft(), r.topRight()),
                             QLineF(r.topRight(), r.bottomRight()), QLineF(r.bottomLeft(), r.bottomRight())};
    for (int i = 0; i < 4; ++i)
        if (item.frame[size_t(i)].visible)
            strokeLine(p, item.frame[size_t(i)], sides[i]);
}

QBrush gradientBrush(const DrawItem& item) {
    const QRectF r = item.rect;
    const QColor from = item.fill.isValid() ? item.fill : QColor(Qt::white);
    const QColor to = item.gradientEnd.isValid() ? item.gradientEnd : QColor(Qt::white);
    switch (item.gradient) {
    case DrawItem::Vertical: {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, from);
        g.setColorAt(1, to);
        return g;
    }
    case DrawItem::VerticalCenter:
    case DrawItem::HorizontalCenter: {
        QLinearGradient g = item.gradient == DrawItem::VerticalCenter
                                ? QLinearGradient(r.topLeft(), r.bottomLeft())
                                : QLinearGradient(r.topLeft(), r.topRight());
        g.setColorAt(0, from);
        g.setColorAt(0.5, to);
        g.setColorAt(1, from);
        return g;
    }
    case DrawItem::Elliptic:
    case DrawItem::RectangleGradient: {
        QRadialGradient g(r.center(), std::max(r.width(), r.height()) / 2);
        g.setColorAt(0, to);
        g.setColorAt(1, from);
        return g;
    }
    default: {
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, from);
        g.setColorAt(1, to);
        return g;
    }
    }
}

void drawShape(QPainter& p, const DrawItem& item) {
    const QRectF r = item.rect;
    const FrameLine& stroke = item.frame[DrawItem::TopSide];
    p.setPen(stroke.visible ? penFor(stroke) : QPen(Qt::NoPen));
    if (item.gradient != DrawItem::NoGradient)
        p.setBrush(gradientBrush(item));
    else
        p.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
    switch (item.shape) {
    case DrawItem::RoundRectangle:
        p.drawRoundedRect(r, item.curve, item.curve);
        break;
    case DrawItem::Ellipse:
        p.drawEllipse(r);
        break;
    case DrawItem::Triangle:
        p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()}));
        break;
    case DrawItem::Diamond:
        p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                 QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())}));
        break;
    case DrawItem::Diagonal1:
        p.drawLine(r.bottomLeft(), r.topRight());
        break;
    case DrawItem::Diagonal2:
        p.drawLine(r.topLeft(), r.bottomRight());
        break;
    default:
        p.drawRect(r);
        break;
    }
    p.setBrush(Qt::NoBrush);
}

void drawPicture(QPainter& p, const DrawItem& item) {
    if (item.fill.isValid())
        p.fillRect(item.rect, item.fill);
    if (!item.image.isNull()) {
        const QRectF r = item.rect;
        QSizeF size = item.image.size();
        // Without stretching the picture keeps its own size at 96 dpi.
        size = item.stretch ? (item.keepAspectRatio ? size.scaled(r.size(), Qt::KeepAspectRatio) : r.size())
                            : QSizeF(size.width() * 25.4 / 96, size.height() * 25.4 / 96);
        QRectF target(r.topLeft(), size);
        if (item.center)
            target.moveCenter(r.center());
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, item.image);
        p.restore();
    }
    drawFrame(p, item);
}

} // namespace

void PagePainter::paintItem(const DrawItem& item, QPainter& p) {
    if (!item.pageClip.isNull()) {
        p.save();
        p.setClipRect(item.pageClip, Qt::IntersectClip);
        DrawItem whole = item;
        whole.pageClip = QRectF();
        paintItem(whole, p);
        p.restore();
        return;
    }
    switch (item.kind) {
    case DrawItem::Kind::Text:
        if (item.fill.isValid())
            p.fillRect(item.rect, item.fill);
        MemoTextLayout(item).draw(p);
        drawFrame(p, item);
        break;
    case DrawItem::Kind::Line:
        strokeLine(p, item.frame[DrawItem::TopSide], item.line);
        break;
    case DrawItem::Kind::Shape:
        drawShape(p, item);
        break;
    case DrawItem::Kind::Picture:
        drawPicture(p, item);
        break;
    }
}

void PagePainter::paint(const PreparedPage& page, QPainter& p) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const DrawItem& item : page.items)
        paintItem(item, p);
    p.restore();
}

} // namespace reports::engine
