#pragma once

#include "DrawItem.h"

#include <QList>
#include <QTextLayout>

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
    // Draws into a painter whose coordinates are millimetres of the page.
    void draw(QPainter& painter) const;

    // The memo's simple HTML (b, i, u, s, sub, sup, font color, br) to plain text plus format ranges.
    static QString parseHtml(const QString& html, QList<QTextLayout::FormatRange>* formats);
    static QString stripHtml(const QString& html);
    // The font at its size in hundredths of a millimetre.
    static QFont unitFont(const QFont& font);

private:
    void layout(double widthUnits);
    void drawUnderlines(QPainter& painter) const;
    static QString resolvedFamily(const QString& family);

    const DrawItem& m_item;
    QTextLayout m_layout;
    double m_textHeight = 0; // hundredths of a millimetre
    double m_boxWidth = 0;
    double m_boxHeight = 0;
};

} // namespace reports::engine
