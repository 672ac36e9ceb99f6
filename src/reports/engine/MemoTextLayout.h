#pragma once

#include "DrawItem.h"

#include <QList>
#include <QTextLayout>
#include <memory>
#include <vector>

class QPainter;

namespace reports::engine {

// Lays out a memo's text exactly one way for both measuring (how tall a stretching memo must be) and
// drawing, so that what the layout reserved is what the painter fills. Works in hundredths of a millimetre
// with fonts sized in the same unit, which makes the result independent of the device's resolution.
class MemoTextLayout {
public:
    explicit MemoTextLayout(const DrawItem& item);

    // Height the text needs at the item's width, gaps included, in millimetres.
    double requiredHeight() const;
    // Splits the text where the lines that fit in `heightMm` (both gaps included) end: the first part and the
    // rest, with line breaks as "\n". False when the text cannot be split there (HTML, rotated text, or not
    // even one line fits).
    bool split(double heightMm, QString* head, QString* tail) const;
    // The same from line `first` on, for a memo that runs over many pages: laid out once, cut page by page.
    // *next is the first line that did not fit.
    bool splitFrom(int first, double heightMm, int* next, QString* head) const;
    // The text from line `first` on, and the height those lines need, gaps included, in millimetres.
    QString textFrom(int first) const;
    double requiredHeightFrom(int first) const;
    // Draws into a painter whose coordinates are millimetres of the page.
    void draw(QPainter& painter) const;

    // The memo's simple HTML (b, i, u, s, sub, sup, font color, br) to plain text plus format ranges.
    static QString parseHtml(const QString& html, QList<QTextLayout::FormatRange>* formats);
    static QString stripHtml(const QString& html);
    // The font at its size in hundredths of a millimetre.
    static QFont unitFont(const QFont& font);

    // The box as the text sees it, in the text's own direction: width along its lines, height across them.
    static QSizeF textBox(const QSizeF& box, int rotation);

    // Whether the text is cut off where the painter clips it to `box` (the item's rectangle, millimetres):
    // wider than the box without word wrap, or more lines than its height holds.
    bool overflows(const QRectF& box) const;

private:
    // Qt lays out one paragraph in time that grows faster than its length (a line without a break point is
    // searched to its end for one), so the text is laid out in blocks of a few thousand characters, cut
    // between paragraphs where it can be. Lines carry their place in the whole text and on the whole memo.
    struct Block {
        std::unique_ptr<QTextLayout> layout;
        int offset = 0; // of its first character in m_text
        double top = 0, bottom = 0;
    };
    struct Line {
        int block = 0;
        int index = 0; // within its block
        int textStart = 0;
        double y = 0, height = 0, naturalWidth = 0;
    };
    static constexpr int BlockSize = 4096;
    static constexpr double WrapSlack =
        25.4 / 96.0 * 100; // one pixel at 96 dpi, in hundredths of a millimetre

    void layout(double widthUnits);
    void drawUnderlines(QPainter& painter) const;
    void drawSyntheticBold(QPainter& painter, const Block& block, const QPointF& origin) const;
    static bool hasBoldFace(const QString& family);
    QString textBetween(int fromLine, int toLine) const;
    static QString resolvedFamily(const QString& family);

    const DrawItem& m_item;
    QString m_text; // with line breaks as QChar::LineSeparator
    QFont m_font;
    std::vector<Block> m_blocks;
    std::vector<Line> m_lines;
    double m_textHeight = 0; // hundredths of a millimetre
    double m_boxWidth = 0;
    double m_boxHeight = 0;
    double m_lineWidth = 0;
};

// Measures a memo whose text stays on one line without laying it out: the line is as tall as the memo's face
// makes any line of text all in that face, and the text's width comes from the face's metrics, kept per text.
// Answers only where the result is certainly the full layout's; everything else is left to MemoTextLayout.
class MemoMeasurer {
public:
    MemoMeasurer();
    ~MemoMeasurer();
    MemoMeasurer(const MemoMeasurer&) = delete;
    MemoMeasurer& operator=(const MemoMeasurer&) = delete;

    // requiredHeight() and overflows(item.rect) of MemoTextLayout(item), when the text is one line that
    // fits its width with room to spare. False: lay it out.
    bool measure(const DrawItem& item, double* heightMm, bool* overflows);

private:
    struct Face;
    Face* face(const QFont& font);
    std::vector<std::unique_ptr<Face>> m_faces;
};

} // namespace reports::engine
