#pragma once

#include <QHeaderView>

// The row indicator of a DataGrid: a fixed-width vertical header whose data-row cells the program draws
// itself. With numbers on, each cell shows the row's display position plus one (1 for the first row shown);
// without, the cell is drawn empty except for a small mark on the current row.
class RowNumberHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit RowNumberHeader(QWidget* parent = nullptr);

    void setShowNumbers(bool on);
    bool showNumbers() const { return m_numbers; }
    // The text drawn in the cell of a logical row: its display position plus one, or empty without numbers.
    QString cellText(int logicalIndex) const;

    // One indicator cell: fill with the brush, a one-pixel frame on the left (button highlight), right and
    // bottom (142,164,196) and no top edge, then the text in black centred in the rectangle shrunk by one
    // pixel on every side.
    static void paintCell(QPainter* painter, const QRect& rect, const QBrush& fill, const QColor& leftEdge,
                          const QString& text);
    static QColor edgeColor();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    bool m_numbers = true;
};
