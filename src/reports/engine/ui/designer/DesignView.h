#pragma once

#include "DesignDocument.h"

#include "reports/engine/DrawItem.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <functional>

namespace reports::engine {

class DesignRuler;

// The page being designed, drawn at a zoom with rulers in millimetres, its margins, a grid and the bands
// with their name strips. Objects are chosen by click or rubber band (Shift/Ctrl add and remove), moved and
// resized with the mouse or the arrow keys, a band made taller or shorter by its lower edge, and new
// objects drawn with the tool of the moment. Fields and variables dropped on the page become memos.
class DesignView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Tool { Select, Memo, Line, Shape, Picture };

    explicit DesignView(DesignDocument& doc, QWidget* parent = nullptr);
    ~DesignView() override;

    // Zoom in percent of real size; fit shows the whole page width.
    double zoom() const { return m_zoom; }
    void setZoom(double percent);
    void zoomFit();
    void zoomBy(int steps);
    double pixelsPerMm() const;

    bool gridVisible() const { return m_grid; }
    void setGridVisible(bool on);
    bool snapToGrid() const { return m_snap; }
    void setSnapToGrid(bool on) { m_snap = on; }
    double gridStep() const { return m_gridStep; }
    void setGridStep(double mm);

    Tool tool() const { return m_tool; }
    void setTool(Tool tool);
    // The picture tool asks for the image file's bytes (the host's file chooser); empty: nothing is placed.
    void setPictureSource(std::function<QByteArray()> source) { m_pictureSource = std::move(source); }

    // Viewport pixels and millimetres on the paper.
    QPointF toMm(const QPointF& viewport) const;
    QPointF toViewport(const QPointF& mm) const;
    // The paper's extent as drawn (a page whose bands run below the paper grows with them).
    QSizeF canvasMm() const;

    // One undo step each: the selected objects moved or resized by a distance in millimetres.
    bool moveSelection(const QPointF& deltaMm);
    bool resizeSelection(const QSizeF& deltaMm);
    // A memo with text at a point on the paper, in the band there (or on the page), selected.
    bool dropText(const QString& text, const QPointF& mm);
    // Whether the object at path reaches past the page's margins (drawn with a red outline and tint).
    bool pastMargin(const NodePath& path) const;
    // The box a memo needs for one line of text in a font, gaps included, in whole millimetres.
    static QSizeF fittingBoxMm(const QString& text, const QFont& font);
    // Draws a new object of the present tool over a rectangle on the paper, as a mouse drag would.
    bool createObject(Tool tool, const QRectF& mm);

    // The time the last full paint took, in milliseconds (for the bench).
    double lastPaintMs() const { return m_lastPaintMs; }

signals:
    void cursorMoved(const QPointF& mm);
    void toolFinished();
    // A double-click on a memo: the host opens the text editor.
    void editRequested(const NodePath& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // One undo step named step that gives every selected object the rectangle reshape makes of its own.
    bool reshapeSelection(const QString& step, const std::function<QRectF(const QRectF&)>& reshape);
    friend class DesignRuler;
    struct Drawn {
        NodePath path;
        QRectF rect; // on the paper, millimetres
        DrawItem item;
        bool unsupported = false;
        bool isBand = false;
        bool pastMargin = false; // reaches outside the page's margins
        QString caption;
    };
    enum class Drag { None, Move, Resize, BandEdge, Rubber, Create };

    void rebuild();
    void updateScrollBars();
    QPointF origin() const; // the paper's top-left corner in viewport pixels
    int hitHandle(const QPointF& pos) const;
    int hitBandEdge(const QPointF& pos) const;
    const Drawn* hitObject(const QPointF& pos) const;
    int hitBandStrip(const QPointF& pos) const;
    QPointF snap(const QPointF& mm) const;
    double snapValue(double mm) const;
    QList<NodePath> objectsIn(const QRectF& mm) const;
    void applyDrag(const QPointF& pos);
    void finishDrag(const QPointF& pos);
    QRectF handleRect(const QRectF& objectMm, int handle) const;
    QImage pictureFor(const QString& hex);

    DesignDocument& m_doc;
    DesignRuler* m_top;
    DesignRuler* m_left;
    QList<Drawn> m_bands;
    QList<Drawn> m_objects;
    QHash<QString, QImage> m_pictures; // decoded Picture.PropData, by its text
    double m_zoom = 100;
    bool m_grid = true;
    bool m_snap = true;
    double m_gridStep = 1;
    Tool m_tool = Tool::Select;
    std::function<QByteArray()> m_pictureSource;

    Drag m_drag = Drag::None;
    QPointF m_pressPos;
    QPointF m_pressMm;
    QPointF m_currentPos;
    int m_handle = -1;
    int m_band = -1;
    bool m_dragStarted = false;
    bool m_additive = false;
    QList<NodePath> m_selectionAtPress;
    double m_lastPaintMs = 0;
};

} // namespace reports::engine
