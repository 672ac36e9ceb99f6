/*
 * Shows the template's current page as a zoomable sheet and turns mouse, key and drop input into
 * edits of the DesignDocument. Distances are millimetres from the paper's top-left corner, mapped
 * to viewport pixels through origin() (the padding less the scroll offsets) and pixelsPerMm().
 * rebuild() turns the page into Drawn entries (m_bands, m_objects) with rectangles on the paper
 * each time the document changes, and painting and every hit test read only these lists. A left
 * press chooses a Drag mode, moves apply it to a copy of the page taken when the live edit began,
 * and the release closes the live edit as one named step.
 */
#include "DesignView.h"

#include "DesignEdits.h"

#include "reports/engine/DesignLook.h"
#include "reports/engine/MemoTextLayout.h"
#include "reports/engine/PagePainter.h"
#include "reports/engine/PictureDecoder.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace reports::engine {

// Example: a text 2000 hundredths of a millimetre wide gives 20 mm, plus two gaps of about 0.53 mm
// (2 pixels at 96 dpi), plus 0.5, which is 21.56 and rounds up to 22 mm. Neither side is ever
// below 5 mm.
QSizeF DesignView::fittingBoxMm(const QString& text, const QFont& font) {
    // Measured as the engine lays text out (in hundredths of a millimetre), with the memo's usual gaps of 2
    // and 1 pixels and half a millimetre to spare, in whole millimetres as the grid places them.
    const QFontMetricsF metrics(MemoTextLayout::unitFont(font));
    const double width = metrics.horizontalAdvance(text) / 100.0 + 2 * DesignEdits::toMm(2) + 0.5;
    const double height = metrics.height() / 100.0 + 2 * DesignEdits::toMm(1);
    return {std::max(5.0, std::ceil(width)), std::max(5.0, std::ceil(height))};
}

// A linear search of the drawn objects. Bands, and paths not drawn since the last rebuild(),
// answer false.
bool DesignView::pastMargin(const NodePath& path) const {
    for (const Drawn& o : m_objects)
        if (o.path == path)
            return o.pastMargin;
    return false;
}

using namespace DesignEdits;

namespace {

// Thickness of both rulers in viewport pixels; the constructor also reserves it as viewport
// margins.
constexpr int RulerSize = 22;
constexpr int Pad = 24;          // grey room around the paper, viewport pixels
constexpr int HandleSize = 6;    // selection handles, viewport pixels
// Used in millimetres: the strip drawn above a band and the area that hitBandStrip tests.
constexpr double StripMm = 4.6;  // the band name strip's height when there is room for it
// Zoom limits in percent; setZoom clamps every request to them.
constexpr double MinZoom = 25;
constexpr double MaxZoom = 800;

const QColor SelectionColor(0, 120, 215);
// Objects that reach past the page's margins.
const QColor MarginColor(220, 0, 0);

// The checks run in this order, so a class containing both "Data" and "Group" gets the data tint.
// A class matching none of the three words gets the last colour.
QColor bandTint(const QString& cls) {
    if (cls.contains(QLatin1String("Data"), Qt::CaseInsensitive))
        return QColor(232, 242, 255);
    if (cls.contains(QLatin1String("Group"), Qt::CaseInsensitive))
        return QColor(236, 250, 236);
    if (cls.contains(QLatin1String("Page"), Qt::CaseInsensitive))
        return QColor(255, 248, 230);
    return QColor(245, 240, 252);
}

} // namespace

// A ruler along the top or the left of the page, in millimetres from the paper's corner.
class DesignRuler : public QWidget {
public:
    // The ruler is a child of the scroll area, not of the viewport, so it stays in place while the
    // content scrolls.
    DesignRuler(DesignView* view, Qt::Orientation orientation)
        : QWidget(view), m_view(view), m_orientation(orientation) {}

protected:
    // Ticks are placed from the view's origin and scale, so the ruler moves with the scrolled and
    // zoomed paper. The horizontal ruler starts RulerSize pixels left of the viewport (see
    // resizeEvent), which is why that offset is added.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(240, 240, 240));
        p.setPen(QColor(150, 150, 150));
        const bool horizontal = m_orientation == Qt::Horizontal;
        const double scale = m_view->pixelsPerMm();
        const QPointF origin = m_view->origin();
        const double start = horizontal ? origin.x() : origin.y();
        const double extent = horizontal ? m_view->canvasMm().width() : m_view->canvasMm().height();
        const int length = horizontal ? width() : height();
        QFont f = font();
        f.setPixelSize(9);
        p.setFont(f);
        // Finer ticks only where they stay apart on screen.
        const int every = scale >= 4 ? 1 : (scale >= 1.5 ? 5 : 10);
        for (int mm = 0; mm <= int(extent); mm += every) {
            const double at = start + mm * scale + (horizontal ? RulerSize : 0);
            if (at < (horizontal ? RulerSize : 0) || at > length)
                continue;
            // Tick length in pixels: 10 each centimetre, 6 each half centimetre, 3 otherwise.
            const int tick = mm % 10 == 0 ? 10 : (mm % 5 == 0 ? 6 : 3);
            if (horizontal)
                p.drawLine(QPointF(at, RulerSize), QPointF(at, RulerSize - tick));
            else
                p.drawLine(QPointF(RulerSize, at), QPointF(RulerSize - tick, at));
            // Labels are in centimetres, and only appear when a centimetre spans at least 18
            // pixels.
            if (mm % 10 == 0 && scale * 10 >= 18) {
                const QString label = QString::number(mm / 10);
                if (horizontal)
                    p.drawText(QPointF(at + 2, 10), label);
                else
                    p.drawText(QPointF(2, at + 10), label);
            }
        }
    }

private:
    DesignView* m_view;
    Qt::Orientation m_orientation;
};

// The rulers are created before the first rebuild, so the connected lambda can always update them.
DesignView::DesignView(DesignDocument& doc, QWidget* parent) : QAbstractScrollArea(parent), m_doc(doc) {
    setObjectName(QStringLiteral("DesignView"));
    setViewportMargins(RulerSize, RulerSize, 0, 0);
    m_top = new DesignRuler(this, Qt::Horizontal);
    m_left = new DesignRuler(this, Qt::Vertical);
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Dark);
    // A content change needs new Drawn lists and new scroll ranges, because the canvas can grow
    // with its bands.
    connect(&m_doc, &DesignDocument::changed, this, [this] {
        rebuild();
        updateScrollBars();
        viewport()->update();
        m_top->update();
        m_left->update();
    });
    // A selection change only repaints: rebuild() does not read the selection, so the cached lists
    // stay valid.
    connect(&m_doc, &DesignDocument::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    rebuild();
    updateScrollBars();
}

DesignView::~DesignView() = default;

double DesignView::pixelsPerMm() const {
    // Example: 100 % at 96 logical dpi gives 96 / 25.4, about 3.78 pixels per millimetre.
    return m_zoom / 100.0 * logicalDpiX() / 25.4;
}

void DesignView::setZoom(double percent) {
    // The millimetre point under the viewport's centre is taken before the zoom changes.
    const QPointF centre = toMm(QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
    m_zoom = std::clamp(percent, MinZoom, MaxZoom);
    // The ranges must be updated first; otherwise the scroll values set below could be clamped to
    // the old, smaller range.
    updateScrollBars();
    // Keep what was in the middle in the middle.
    const QPointF now = toViewport(centre);
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(now.x() - viewport()->width() / 2.0));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(now.y() - viewport()->height() / 2.0));
    viewport()->update();
    m_top->update();
    m_left->update();
}

// Example: a 210 mm paper in a 900-pixel viewport at 96 dpi leaves 852 pixels; 210 mm is about
// 793.7 pixels at 100 %, so the zoom becomes about 107 %. At least 50 pixels count as available,
// even in a tiny viewport.
void DesignView::zoomFit() {
    const double width = canvasMm().width();
    const double available = std::max(50, viewport()->width() - 2 * Pad);
    setZoom(available / (width * logicalDpiX() / 25.4) * 100.0);
}

void DesignView::zoomBy(int steps) {
    // Each step multiplies the zoom by 1.25 and a negative step divides by it; setZoom then clamps
    // the result.
    setZoom(m_zoom * std::pow(1.25, steps));
}

void DesignView::setGridVisible(bool on) {
    m_grid = on;
    viewport()->update();
}

void DesignView::setGridStep(double mm) {
    // A step of zero or less becomes 1 mm, because snapValue divides by it.
    m_gridStep = mm > 0 ? mm : 1;
    viewport()->update();
}

void DesignView::setTool(Tool tool) {
    m_tool = tool;
    viewport()->setCursor(tool == Tool::Select ? Qt::ArrowCursor : Qt::CrossCursor);
}

// The paper's height, or the lowest band's bottom plus the bottom margin if that is lower, capped
// at 20000 mm. It reads m_bands, so it reflects the last rebuild(). With no page, an A4 sheet.
QSizeF DesignView::canvasMm() const {
    const TemplateNode* page = m_doc.page();
    if (!page)
        return QSizeF(210, 297);
    const PageFrame f = pageFrame(*page);
    double bottom = f.paper.height();
    for (const Drawn& b : m_bands)
        bottom = std::max(bottom, b.rect.bottom() + f.bottom);
    return QSizeF(f.paper.width(), std::min(bottom, 20000.0));
}

QPointF DesignView::origin() const {
    // The paper's top-left corner in viewport pixels: Pad when nothing is scrolled.
    return QPointF(Pad - horizontalScrollBar()->value(), Pad - verticalScrollBar()->value());
}

QPointF DesignView::toMm(const QPointF& viewport) const {
    return (viewport - origin()) / pixelsPerMm();
}

QPointF DesignView::toViewport(const QPointF& mm) const {
    return origin() + mm * pixelsPerMm();
}

void DesignView::updateScrollBars() {
    const QSizeF size = canvasMm() * pixelsPerMm();
    // The range is the canvas in pixels plus the padding on both sides, less the viewport; it is
    // zero when everything fits.
    horizontalScrollBar()->setRange(0, std::max(0, int(size.width()) + 2 * Pad - viewport()->width()));
    verticalScrollBar()->setRange(0, std::max(0, int(size.height()) + 2 * Pad - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

void DesignView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const QRect r = viewport()->geometry();
    // The top ruler also covers the corner square above the left ruler; the left ruler runs beside
    // the viewport.
    m_top->setGeometry(r.left() - RulerSize, r.top() - RulerSize, r.width() + RulerSize, RulerSize);
    m_left->setGeometry(r.left() - RulerSize, r.top(), RulerSize, r.height());
    m_top->raise();
    m_left->raise();
    updateScrollBars();
}

// The base class is not asked to move pixels: every painter position is computed through origin()
// from the scroll values, so a full repaint is enough.
void DesignView::scrollContentsBy(int, int) {
    viewport()->update();
    m_top->update();
    m_left->update();
}

// Decoded pictures are cached by their stored text. Whatever fromPropData returns is cached, even
// an empty image, so identical text is decoded only once.
QImage DesignView::pictureFor(const QString& hex) {
    auto it = m_pictures.constFind(hex);
    if (it != m_pictures.constEnd())
        return *it;
    const QImage image = PictureDecoder::fromPropData(hex);
    m_pictures.insert(hex, image);
    return image;
}

// Both lists are emptied first, so with no page the view draws nothing and hit tests find nothing.
void DesignView::rebuild() {
    m_bands.clear();
    m_objects.clear();
    const TemplateNode* page = m_doc.page();
    if (!page)
        return;
    QFont pageFont;
    QColor pageColor;
    // The page's font is the starting point for every band's font.
    effectiveFont(*page, {}, &pageFont, &pageColor);
    const PageFrame frame = pageFrame(*page);
    // Across the page between the left and right margins, below the top one; the page grows downwards with
    // its bands, so there is no bottom to pass.
    const QRectF printable(frame.left, frame.top, frame.paper.width() - frame.left - frame.right, 1e6);
    // The lambda records one object, with its rectangle moved from its parent's coordinates onto
    // the paper by `origin`.
    auto addObject = [this, printable](const TemplateNode& node, const NodePath& path, const QFont& font,
                                  const QColor& color, const QPointF& origin) {
        Drawn d;
        d.path = path;
        // Pictures are decoded once, not at every change of the page.
        const QString hex = node.value(QStringLiteral("Picture.PropData"));
        if (!hex.isEmpty()) {
            // The copy without the picture text goes to DesignLook; the image comes from the cache
            // instead.
            TemplateNode light = node;
            light.remove(QStringLiteral("Picture.PropData"));
            d.item = DesignLook::item(light, font, color, &d.unsupported);
            d.item.image = pictureFor(hex);
        } else {
            d.item = DesignLook::item(node, font, color, &d.unsupported);
        }
        // DesignLook's item is in the parent's coordinates; painting uses paper millimetres, so
        // the text box and the line are shifted the same way.
        d.item.rect.translate(origin);
        d.item.line.translate(origin);
        d.rect = rectMm(node).translated(origin);
        // Past the margins the printer may not reach it; a hundredth of a millimetre is rounding.
        const QRectF r = d.rect.normalized(); // a line has no height or no width
        d.pastMargin = r.left() < printable.left() - 0.01 || r.right() > printable.right() + 0.01 ||
                       r.top() < printable.top() - 0.01;
        d.caption = node.name();
        if (d.unsupported)
            d.caption = node.className().mid(4) + QLatin1Char(' ') + node.name();
        // Objects are appended in document order, so later ones are painted on top and hitObject
        // searches from the end.
        m_objects.append(d);
    };
    const QPointF pageOrigin = childOrigin(*page, {});
    for (int i = 0; i < page->children().size(); ++i) {
        const TemplateNode& child = page->children().at(i);
        if (isBand(child)) {
            Drawn b;
            b.path = {i};
            b.isBand = true;
            b.rect = rectMm(child).translated(pageOrigin);
            // The caption holds the band's kind and name, then its dataset (DataSetName, else
            // DataSet) in brackets, then its condition if it has one.
            QString caption = bandCaption(child.className()) + QStringLiteral("：") + child.name();
            const QString dataset = child.value(QStringLiteral("DataSetName"), child.value(QStringLiteral("DataSet")));
            if (!dataset.isEmpty())
                caption += QStringLiteral("（") + dataset + QStringLiteral("）");
            if (child.has(QStringLiteral("Condition")))
                caption += QStringLiteral("  条件：") + child.value(QStringLiteral("Condition"));
            b.caption = caption;
            b.item.frame = {};
            m_bands.append(b);
            QFont bandFont = pageFont;
            QColor bandColor = pageColor;
            // The band's font starts from the page's and is then resolved for the band's own path.
            effectiveFont(*page, {i}, &bandFont, &bandColor);
            // Only object children are recorded, with paths {band, child} and placed from the
            // band's top-left corner.
            for (int j = 0; j < child.children().size(); ++j)
                if (isObject(child.children().at(j)))
                    addObject(child.children().at(j), {i, j}, bandFont, bandColor, b.rect.topLeft());
        } else if (isObject(child)) {
            addObject(child, {i}, pageFont, pageColor, pageOrigin);
        }
    }
}

void DesignView::paintEvent(QPaintEvent*) {
    // The time of each paint is kept in m_lastPaintMs.
    QElapsedTimer timer;
    timer.start();
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), QColor(160, 160, 160));
    const TemplateNode* page = m_doc.page();
    if (!page) {
        p.setPen(Qt::white);
        p.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("模板中没有页面"));
        return;
    }
    const double s = pixelsPerMm();
    const PageFrame f = pageFrame(*page);
    const QSizeF canvas = canvasMm();
    const QRectF paper(toViewport(QPointF(0, 0)), canvas * s);
    // A grey copy of the paper, offset by 3 pixels, serves as its shadow.
    p.fillRect(paper.translated(3, 3), QColor(110, 110, 110));
    p.fillRect(paper, Qt::white);

    // Grid: lines every 5 mm, dots every millimetre where they do not run together.
    const QRectF printable(toViewport(QPointF(f.left, f.top)),
                           QSizeF(f.paper.width() - f.left - f.right, canvas.height() - f.top - f.bottom) * s);
    if (m_grid) {
        // Only lines inside the visible part of the paper are drawn, which keeps a long page cheap
        // to paint.
        const QRectF visible = paper.intersected(QRectF(viewport()->rect()));
        p.setPen(QPen(QColor(235, 235, 235), 1));
        for (double x = 0; x <= canvas.width(); x += 5) {
            const double vx = toViewport(QPointF(x, 0)).x();
            if (vx >= visible.left() && vx <= visible.right())
                p.drawLine(QPointF(vx, visible.top()), QPointF(vx, visible.bottom()));
        }
        for (double y = 0; y <= canvas.height(); y += 5) {
            const double vy = toViewport(QPointF(0, y)).y();
            if (vy >= visible.top() && vy <= visible.bottom())
                p.drawLine(QPointF(visible.left(), vy), QPointF(visible.right(), vy));
        }
        // At 5 pixels per millimetre or more (about 132 % at 96 dpi), dots are drawn for each
        // visible millimetre only.
        if (s >= 5) {
            p.setPen(QPen(QColor(200, 200, 200), 1));
            const QPointF from = toMm(visible.topLeft());
            const QPointF to = toMm(visible.bottomRight());
            for (double x = std::floor(std::max(0.0, from.x())); x <= to.x(); x += 1)
                for (double y = std::floor(std::max(0.0, from.y())); y <= to.y(); y += 1)
                    p.drawPoint(toViewport(QPointF(x, y)));
        }
    }
    p.setPen(QPen(QColor(170, 170, 200), 1, Qt::DashLine));
    p.drawRect(printable);

    // Bands with their name strips.
    QFont stripFont = font();
    stripFont.setPixelSize(11);
    double above = f.top;
    // Sorting by top lets `above` hold the previous band's bottom, so each strip knows the gap
    // above its band.
    QList<Drawn> byTop = m_bands;
    std::sort(byTop.begin(), byTop.end(), [](const Drawn& a, const Drawn& b) { return a.rect.top() < b.rect.top(); });
    for (const Drawn& b : std::as_const(byTop)) {
        const QRectF r(toViewport(b.rect.topLeft()), b.rect.size() * s);
        p.fillRect(r, bandTint(m_doc.node(b.path) ? m_doc.node(b.path)->className() : QString()));
        p.setPen(QPen(QColor(150, 170, 200), 1));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        const bool selected = m_doc.selection().contains(b.path);
        // The strip sits in the gap above the band; with no gap it lies over the band's top.
        const double gap = b.rect.top() - above;
        QRectF strip(r.left(), r.top() - StripMm * s, r.width(), StripMm * s);
        // Example: a band starting right at the top margin has a gap of 0, below 3.68 mm (80 % of
        // the strip), so its strip is laid over the band's top: at most 260 pixels wide, 8 to 16
        // pixels high and translucent.
        if (gap < StripMm * 0.8)
            strip = QRectF(r.left(), r.top(), std::min(r.width(), 260.0), std::min(16.0, std::max(8.0, r.height())));
        p.fillRect(strip, selected ? SelectionColor : QColor(205, 215, 235, gap < StripMm * 0.8 ? 170 : 255));
        p.setFont(stripFont);
        p.setPen(selected ? Qt::white : QColor(40, 50, 80));
        p.drawText(strip.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, b.caption);
        above = b.rect.bottom();
    }

    // Objects, drawn by the same painter as the printed page.
    p.save();
    // From here on the painter's units are paper millimetres, so PagePainter draws the items in
    // the same units it uses for printing.
    p.translate(origin());
    p.scale(s, s);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF visibleMm(toMm(QPointF(0, 0)), toMm(QPointF(viewport()->width(), viewport()->height())));
    for (const Drawn& o : std::as_const(m_objects)) {
        // Objects more than 1 mm away from the visible area are skipped.
        if (!o.rect.adjusted(-1, -1, 1, 1).intersects(visibleMm))
            continue;
        if (o.unsupported) {
            p.fillRect(o.rect, QColor(250, 250, 210));
            // A pen width of 0 is cosmetic in Qt: one pixel at any zoom.
            p.setPen(QPen(QColor(180, 160, 80), 0));
            p.drawRect(o.rect);
            continue;
        }
        PagePainter::paintItem(o.item, p);
        // A memo without a frame shows its box faintly, so that empty or white text can still be found.
        bool framed = false;
        for (const FrameLine& l : o.item.frame)
            framed |= l.visible;
        if (o.item.kind == DrawItem::Kind::Text && !framed) {
            p.setPen(QPen(QColor(190, 190, 190), 0, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(o.rect);
        }
    }
    // Restored before the margin tint and captions, which are drawn in viewport pixels so that the
    // 11-pixel font and the 1-pixel outlines do not scale.
    p.restore();
    // An object past the margins: its part outside them tinted red, and a red outline.
    for (const Drawn& o : std::as_const(m_objects)) {
        if (!o.pastMargin)
            continue;
        // Normalized so that lines, which may have zero width or height, still give a valid
        // rectangle.
        const QRectF r(toViewport(o.rect.normalized().topLeft()), o.rect.normalized().size() * s);
        QPainterPath whole, inside;
        whole.addRect(r.adjusted(-1, -1, 1, 1));
        inside.addRect(printable);
        // The path subtraction tints only the part of the object that lies outside the printable
        // area.
        p.fillPath(whole.subtracted(inside), QColor(220, 0, 0, 90));
        p.setPen(QPen(MarginColor, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
    }
    for (const Drawn& o : std::as_const(m_objects))
        if (o.unsupported) {
            const QRectF r(toViewport(o.rect.topLeft()), o.rect.size() * s);
            p.setFont(stripFont);
            p.setPen(QColor(120, 100, 40));
            p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextWordWrap, o.caption);
        }

    // Selection.
    const QList<NodePath>& selection = m_doc.selection();
    // Only objects get outlines and handles here; a selected band shows itself through its strip
    // colour.
    for (const Drawn& o : std::as_const(m_objects)) {
        if (!selection.contains(o.path))
            continue;
        const QRectF r(toViewport(o.rect.topLeft()), o.rect.size() * s);
        p.setPen(QPen(SelectionColor, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        for (int h = 0; h < 8; ++h)
            p.fillRect(handleRect(o.rect, h), selection.size() == 1 ? SelectionColor : QColor(120, 120, 120));
    }
    // The rubber band and the new object's rectangle are drawn in viewport pixels, from the press
    // point to the pointer.
    if (m_drag == Drag::Rubber || m_drag == Drag::Create) {
        p.setPen(QPen(SelectionColor, 1, Qt::DashLine));
        p.setBrush(QColor(0, 120, 215, 30));
        p.drawRect(QRectF(m_pressPos, m_currentPos).normalized());
    }
    m_lastPaintMs = timer.nsecsElapsed() / 1e6;
}

// Handles are numbered clockwise from the top-left corner: 0 top-left, 1 top middle, 2 top-right,
// 3 right middle, 4 bottom-right, 5 bottom middle, 6 bottom-left, 7 left middle. Each is a
// HandleSize square centred on its point.
QRectF DesignView::handleRect(const QRectF& mm, int handle) const {
    const QRectF r(toViewport(mm.topLeft()), mm.size() * pixelsPerMm());
    static const double xs[8] = {0, 0.5, 1, 1, 1, 0.5, 0, 0};
    static const double ys[8] = {0, 0, 0, 0.5, 1, 1, 1, 0.5};
    const QPointF c(r.left() + xs[handle] * r.width(), r.top() + ys[handle] * r.height());
    return QRectF(c.x() - HandleSize / 2.0, c.y() - HandleSize / 2.0, HandleSize, HandleSize);
}

int DesignView::hitHandle(const QPointF& pos) const {
    // With several objects or none selected, no handle can be dragged.
    if (m_doc.selection().size() != 1)
        return -1;
    for (const Drawn& o : m_objects)
        if (o.path == m_doc.selection().first())
            for (int h = 0; h < 8; ++h)
                if (handleRect(o.rect, h).adjusted(-2, -2, 2, 2).contains(pos))
                    return h;
    return -1;
}

// Returns the page child index of the first band whose bottom edge lies within 3 pixels of the
// pointer vertically, and within the band's width.
int DesignView::hitBandEdge(const QPointF& pos) const {
    for (const Drawn& b : m_bands) {
        const QPointF bottomLeft = toViewport(b.rect.bottomLeft());
        const double right = toViewport(b.rect.bottomRight()).x();
        if (std::fabs(pos.y() - bottomLeft.y()) <= 3 && pos.x() >= bottomLeft.x() && pos.x() <= right)
            return b.path.first();
    }
    return -1;
}

const DesignView::Drawn* DesignView::hitObject(const QPointF& pos) const {
    const QPointF mm = toMm(pos);
    // The 3-pixel slack is converted to millimetres so that it stays 3 pixels on screen at every
    // zoom.
    const double slack = 3 / pixelsPerMm(); // lines have no width to click on
    // The search runs from the end, so the topmost drawn object wins where objects overlap.
    for (int i = int(m_objects.size()) - 1; i >= 0; --i)
        if (m_objects.at(i).rect.normalized().adjusted(-slack, -slack, slack, slack).contains(mm))
            return &m_objects.at(i);
    return nullptr;
}

// Tests the strip's place above the band, StripMm high, in paper millimetres.
int DesignView::hitBandStrip(const QPointF& pos) const {
    const QPointF mm = toMm(pos);
    for (const Drawn& b : m_bands) {
        const QRectF strip(b.rect.left(), b.rect.top() - StripMm, b.rect.width(), StripMm);
        if (strip.contains(mm))
            return b.path.first();
    }
    return -1;
}

double DesignView::snapValue(double mm) const {
    // Example: with a 2.5 mm step, 7.4 mm divides to 2.96, which rounds to 3 and gives 7.5 mm.
    // With snapping off the value is returned unchanged.
    return m_snap ? std::round(mm / m_gridStep) * m_gridStep : mm;
}

QPointF DesignView::snap(const QPointF& mm) const {
    return QPointF(snapValue(mm.x()), snapValue(mm.y()));
}

// Touching is enough: an object is found if it overlaps the rectangle at all, not only if it lies
// wholly inside.
QList<NodePath> DesignView::objectsIn(const QRectF& mm) const {
    QList<NodePath> found;
    for (const Drawn& o : m_objects)
        if (mm.intersects(o.rect.normalized().adjusted(-0.01, -0.01, 0.01, 0.01)))
            found.append(o.path);
    return found;
}

void DesignView::mousePressEvent(QMouseEvent* event) {
    setFocus();
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPos = m_currentPos = event->position();
    m_pressMm = toMm(m_pressPos);
    m_dragStarted = false;
    // Shift or Ctrl makes the click add to or take from the selection instead of replacing it.
    m_additive = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    // Kept so that an additive rubber band adds to the selection as it was at the press.
    m_selectionAtPress = m_doc.selection();
    // A creation tool takes the press even over existing objects.
    if (m_tool != Tool::Select) {
        m_drag = Drag::Create;
        return;
    }
    // Handles and band edges are tried before objects, so a handle lying over another object still
    // resizes.
    if (!m_additive) {
        if (const int h = hitHandle(m_pressPos); h >= 0) {
            m_drag = Drag::Resize;
            m_handle = h;
            return;
        }
        if (const int b = hitBandEdge(m_pressPos); b >= 0) {
            m_drag = Drag::BandEdge;
            m_band = b;
            return;
        }
    }
    if (const Drawn* o = hitObject(m_pressPos)) {
        QList<NodePath> sel = m_doc.selection();
        if (m_additive) {
            if (sel.contains(o->path))
                sel.removeAll(o->path);
            else
                sel.append(o->path);
            m_doc.setSelection(sel);
            m_drag = Drag::None;
            return;
        }
        // Pressing an object that is already selected keeps the whole selection, so several
        // objects move together.
        if (!sel.contains(o->path))
            m_doc.setSelection({o->path});
        m_drag = Drag::Move;
        return;
    }
    // A band's name strip selects the band; a press on a band's body falls through to the rubber
    // band, and finishDrag picks the band there if the mouse never moves.
    if (const int b = hitBandStrip(m_pressPos); b >= 0) {
        m_doc.setSelection({{b}});
        m_drag = Drag::None;
        return;
    }
    m_drag = Drag::Rubber;
}

void DesignView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    // The pointer's paper position is reported on every move, whether dragging or not.
    emit cursorMoved(toMm(pos));
    if (m_drag == Drag::None || !(event->buttons() & Qt::LeftButton)) {
        if (m_tool == Tool::Select) {
            if (hitHandle(pos) >= 0) {
                // Indexed by handle number: corners get diagonal arrows, the middles of the edges
                // get straight ones.
                static const Qt::CursorShape shapes[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                                          Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                          Qt::SizeBDiagCursor, Qt::SizeHorCursor};
                viewport()->setCursor(shapes[hitHandle(pos)]);
            } else if (hitBandEdge(pos) >= 0) {
                viewport()->setCursor(Qt::SplitVCursor);
            } else {
                viewport()->setCursor(Qt::ArrowCursor);
            }
        }
        return;
    }
    m_currentPos = pos;
    // The pointer must travel 3 pixels (Manhattan distance) before a drag begins, so a plain click
    // never moves or resizes anything.
    if (!m_dragStarted && (pos - m_pressPos).manhattanLength() < 3)
        return;
    m_dragStarted = true;
    applyDrag(pos);
}

void DesignView::applyDrag(const QPointF& pos) {
    const QPointF mm = toMm(pos);
    switch (m_drag) {
    case Drag::Move:
    case Drag::Resize: {
        // The live edit begins with the first drag step; a press that never drags leaves the
        // document untouched.
        if (!m_doc.isLive())
            m_doc.beginLive();
        // Every step starts again from the page as it was when the drag began and applies the full
        // distance from the press, so steps do not accumulate.
        TemplateNode page = m_doc.liveStart();
        const QList<NodePath> sel = m_doc.selection();
        if (sel.isEmpty())
            return;
        if (m_drag == Drag::Move) {
            // The first object lands on the grid; the others keep their distance from it.
            const QRectF first = pageRectMm(page, sel.first());
            const QPointF parentOrigin = childOrigin(page, sel.first().mid(0, sel.first().size() - 1));
            const QPointF wanted = first.topLeft() - parentOrigin + (mm - m_pressMm);
            const QPointF delta = snap(wanted) - (first.topLeft() - parentOrigin);
            for (const NodePath& path : sel) {
                TemplateNode* n = DesignDocument::nodeIn(page, path);
                // Selected bands are skipped; only objects move.
                if (n && isObject(*n))
                    setRectMm(*n, rectMm(*n).translated(delta));
            }
        } else {
            TemplateNode* n = DesignDocument::nodeIn(page, sel.first());
            if (!n)
                return;
            QRectF r = rectMm(*n);
            const QPointF parentOrigin = childOrigin(page, sel.first().mid(0, sel.first().size() - 1));
            const QPointF at = snap(mm - parentOrigin);
            const int h = m_handle;
            // Left-side handles (0, 6, 7) move the left edge, never past the right one; the next
            // three checks do the same for the right, top and bottom edges. A size may shrink to
            // zero but never goes negative.
            if (h == 0 || h == 6 || h == 7)
                r.setLeft(std::min(at.x(), r.right()));
            if (h == 2 || h == 3 || h == 4)
                r.setRight(std::max(at.x(), r.left()));
            if (h == 0 || h == 1 || h == 2)
                r.setTop(std::min(at.y(), r.bottom()));
            if (h == 4 || h == 5 || h == 6)
                r.setBottom(std::max(at.y(), r.top()));
            setRectMm(*n, r);
        }
        m_doc.setLivePage(page);
        break;
    }
    case Drag::BandEdge: {
        if (!m_doc.isLive())
            m_doc.beginLive();
        TemplateNode page = m_doc.liveStart();
        const QRectF band = pageRectMm(page, {m_band});
        // The band's new height is the pointer's distance below the band's top, snapped and not
        // below zero; setBandHeight moves the bands below by the same amount.
        setBandHeight(page, m_band, std::max(0.0, snapValue(mm.y() - band.top())));
        m_doc.setLivePage(page);
        break;
    }
    case Drag::Rubber:
    case Drag::Create:
        viewport()->update();
        break;
    case Drag::None:
        break;
    }
}

void DesignView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    finishDrag(event->position());
}

void DesignView::finishDrag(const QPointF& pos) {
    // The mode is cleared first, so that any repaint or event caused by the calls below sees no
    // drag.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    switch (drag) {
    case Drag::Move:
        // Not live means the pointer never passed the drag threshold, so there is nothing to
        // close.
        if (m_doc.isLive()) {
            // Objects dragged into another band now belong to it.
            TemplateNode page = *m_doc.page();
            // Settled on the current live page; the paths can change when objects move into
            // another band, so the selection is replaced by the returned paths.
            const QList<NodePath> settled = settleIntoBands(page, m_doc.selection());
            m_doc.setLivePage(page);
            m_doc.setSelection(settled);
            m_doc.endLive(QStringLiteral("移动"));
        }
        break;
    case Drag::Resize:
        m_doc.endLive(QStringLiteral("改变大小"));
        break;
    case Drag::BandEdge:
        m_doc.endLive(QStringLiteral("改变带区高度"));
        break;
    case Drag::Rubber: {
        // A click without a drag: on a band's empty area it selects the band, elsewhere it clears
        // the selection; with Shift or Ctrl it leaves the selection alone.
        if (!m_dragStarted) {
            // A click on a band's empty area chooses the band; elsewhere it drops the selection.
            const TemplateNode* page = m_doc.page();
            const int b = page ? bandAt(*page, m_pressMm) : -1;
            if (!m_additive)
                m_doc.setSelection(b >= 0 ? QList<NodePath>{{b}} : QList<NodePath>{});
            break;
        }
        QList<NodePath> sel = m_additive ? m_selectionAtPress : QList<NodePath>{};
        // The rectangle runs from the press to the release in paper millimetres; objects already
        // in the list are not added twice.
        for (const NodePath& p : objectsIn(QRectF(m_pressMm, toMm(pos)).normalized()))
            if (!sel.contains(p))
                sel.append(p);
        m_doc.setSelection(sel);
        break;
    }
    case Drag::Create: {
        QRectF r = QRectF(snap(m_pressMm), snap(toMm(pos))).normalized();
        if (!m_dragStarted)
            r = QRectF(snap(m_pressMm), QSizeF());
        createObject(m_tool, r);
        // A creation tool is used once; the view goes back to Select and tells its owner.
        setTool(Tool::Select);
        emit toolFinished();
        break;
    }
    case Drag::None:
        break;
    }
    viewport()->update();
}

bool DesignView::createObject(Tool tool, const QRectF& mm) {
    QRectF r = mm.normalized();
    if (r.width() < 1 && r.height() < 1) {
        // A click places the object in a usual size.
        switch (tool) {
        case Tool::Memo: r.setSize(QSizeF(30, 6)); break;
        case Tool::Line: r.setSize(QSizeF(30, 0)); break;
        case Tool::Shape: r.setSize(QSizeF(20, 10)); break;
        case Tool::Picture: r.setSize(QSizeF(30, 30)); break;
        case Tool::Select: return false;
        }
    }
    QByteArray picture;
    if (tool == Tool::Picture) {
        // A picture needs its source callback to give bytes; with no callback or no bytes nothing
        // is inserted.
        if (!m_pictureSource)
            return false;
        picture = m_pictureSource();
        if (picture.isEmpty())
            return false;
    }
    const int pageChild = m_doc.pageChild();
    if (pageChild < 0)
        return false;
    const TemplateNode& current = *m_doc.page();
    // The band is chosen by the rectangle's top-left corner on the page before the change; -1 puts
    // the object directly on the page.
    const int band = bandAt(current, r.topLeft());
    NodePath added;
    bool ok = true;
    const bool changed = m_doc.changeReport(
        QStringLiteral("插入对象"),
        [&](ReportTemplate& report) {
            TemplateNode node;
            TemplateNode& page = report.root().children()[pageChild];
            // The rectangle becomes relative to the band's corner, or to the printable area's when
            // there is no band.
            const QRectF local = r.translated(-childOrigin(page, band >= 0 ? NodePath{band} : NodePath{}));
            switch (tool) {
            case Tool::Memo: node = makeMemo(report, local, QString()); break;
            case Tool::Line: node = makeLine(report, local); break;
            case Tool::Shape: node = makeShape(report, local); break;
            case Tool::Picture: ok = makePicture(report, local, picture, &node); break;
            case Tool::Select: return false;
            }
            // Returning false for bytes that are no image leaves the report unchanged, so
            // `changed` is false and the selection stays as it was.
            if (!ok)
                return false;
            TemplateNode& parent = band >= 0 ? page.children()[band] : page;
            parent.children().append(node);
            // The new node is its parent's last child, so it is drawn on top of the others.
            added = band >= 0 ? NodePath{band, int(parent.children().size()) - 1} : NodePath{int(parent.children().size()) - 1};
            return true;
        });
    if (changed)
        m_doc.setSelection({added});
    return changed;
}

bool DesignView::dropText(const QString& text, const QPointF& mm) {
    const int pageChild = m_doc.pageChild();
    if (pageChild < 0 || text.isEmpty())
        return false;
    const int band = bandAt(*m_doc.page(), mm);
    NodePath added;
    // The memo is as wide and high as its text needs in the font it prints in (the band's or the page's),
    // with its gaps; it stays inside the margins where the room is there.
    QFont font;
    QColor color;
    // Measured in the font the memo will print with: the band's, or the page's when the drop is
    // outside every band.
    effectiveFont(*m_doc.page(), band >= 0 ? NodePath{band} : NodePath{}, &font, &color);
    const QSizeF size = fittingBoxMm(text, font);
    const bool changed = m_doc.changeReport(QStringLiteral("插入字段"), [&](ReportTemplate& report) {
        TemplateNode& page = report.root().children()[pageChild];
        const QPointF origin = childOrigin(page, band >= 0 ? NodePath{band} : NodePath{});
        QPointF local = snap(mm - origin);
        const PageFrame frame = pageFrame(page);
        // `room` is the right margin's position in the parent's coordinates.
        const double room = frame.paper.width() - frame.right - origin.x();
        if (local.x() + size.width() > room)
            local.setX(std::max(frame.left - origin.x(), std::floor(room - size.width())));
        TemplateNode memo = makeMemo(report, QRectF(local, size), text);
        TemplateNode& parent = band >= 0 ? page.children()[band] : page;
        parent.children().append(memo);
        added = band >= 0 ? NodePath{band, int(parent.children().size()) - 1} : NodePath{int(parent.children().size()) - 1};
        return true;
    });
    if (changed)
        m_doc.setSelection({added});
    return changed;
}

bool DesignView::moveSelection(const QPointF& delta) {
    return reshapeSelection(QStringLiteral("移动"), [&delta](const QRectF& r) { return r.translated(delta); });
}

bool DesignView::resizeSelection(const QSizeF& delta) {
    // The top-left corner stays in place; width and height stop at zero.
    return reshapeSelection(QStringLiteral("改变大小"), [&delta](QRectF r) {
        r.setWidth(std::max(0.0, r.width() + delta.width()));
        r.setHeight(std::max(0.0, r.height() + delta.height()));
        return r;
    });
}

bool DesignView::reshapeSelection(const QString& step, const std::function<QRectF(const QRectF&)>& reshape) {
    // Nothing is changed, and false is returned, when no object is selected.
    const QList<NodePath> objects = m_doc.selectedObjects();
    if (objects.isEmpty())
        return false;
    // Every selected object is reshaped in one document change, so they move or grow together as a
    // single step.
    return m_doc.change(step, [&](TemplateNode& page) {
        for (const NodePath& p : objects)
            if (TemplateNode* n = DesignDocument::nodeIn(page, p))
                setRectMm(*n, reshape(rectMm(*n)));
        return true;
    });
}

void DesignView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (const Drawn* o = hitObject(event->position())) {
        const NodePath path = o->path;
        m_doc.setSelection({path});
        // Cancels the move that the first press of the double click may have set up.
        m_drag = Drag::None;
        emit editRequested(path);
    }
}

void DesignView::keyPressEvent(QKeyEvent* event) {
    // Example: with snapping on and a 1 mm grid, Shift with an arrow moves by 5 mm; with snapping
    // off the step is 0.5 mm or 2.5 mm. Key moves are not snapped, so objects keep their offsets
    // from the grid.
    const double step = (m_snap ? m_gridStep : 0.5) * (event->modifiers() & Qt::ShiftModifier ? 5 : 1);
    QPointF d;
    switch (event->key()) {
    case Qt::Key_Left: d = QPointF(-step, 0); break;
    case Qt::Key_Right: d = QPointF(step, 0); break;
    case Qt::Key_Up: d = QPointF(0, -step); break;
    case Qt::Key_Down: d = QPointF(0, step); break;
    default:
        // Other keys go to the scroll area, which handles scrolling.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Ctrl with an arrow changes the size instead of the place.
    if (event->modifiers() & Qt::ControlModifier)
        resizeSelection(QSizeF(d.x(), d.y()));
    else
        moveSelection(d);
    event->accept();
}

void DesignView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // One zoom step per wheel event, whatever the size of its delta.
        zoomBy(event->angleDelta().y() > 0 ? 1 : -1);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

// Only text is accepted; dropEvent turns it into a memo.
void DesignView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void DesignView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void DesignView::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasText())
        return;
    // The drop counts as accepted only when a memo was actually inserted.
    if (dropText(event->mimeData()->text(), toMm(event->position())))
        event->acceptProposedAction();
}

} // namespace reports::engine
