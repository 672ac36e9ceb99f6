#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

namespace reports::engine {

class ReportEngine;

// The pages of a prepared report one below the other on a grey desk, at a zoom given in screen pixels per
// millimetre. Only the pages in view are painted, so long reports scroll smoothly.
class PreviewPagesView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPagesView(const ReportEngine& report, QWidget* parent = nullptr);

    void setPixelsPerMm(double pixelsPerMm);
    double pixelsPerMm() const { return m_pixelsPerMm; }
    // Where page `index` lies in this widget's coordinates.
    QRect pageRect(int index) const;
    // The page under the given y coordinate, or the nearest one.
    int pageAt(int y) const;
    // A found text: its page and its rectangle in millimetres; index -1 clears it.
    void setHighlight(int page, const QRectF& rectMm);
    int highlightPage() const { return m_highlightPage; }
    void relayout();

    QSize sizeHint() const override;

signals:
    void zoomRequested(int steps); // Ctrl+wheel: positive zooms in

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    const ReportEngine& m_report;
    double m_pixelsPerMm = 96.0 / 25.4;
    QList<QRect> m_pageRects;
    int m_highlightPage = -1;
    QRectF m_highlight;
};

} // namespace reports::engine
