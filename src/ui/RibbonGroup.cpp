/*
 * Lays out a group's buttons in a row between two stretches. The bottom margin is kept free for
 * the caption band and the right margin for the separator, and paintEvent draws both of them
 * itself. The size hints widen to the caption when it is wider than the buttons. A font change
 * recomputes the margins, because the caption band's height follows the font.
 */
#include "RibbonGroup.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>

namespace {

constexpr int kSide = 3;
constexpr int kTop = 2;
constexpr int kSeparator = 2; // the dark line and its light companion
constexpr int kCaptionPad = 12;

const QColor kCaption(0x3e, 0x5c, 0x86);

} // namespace

RibbonGroup::RibbonGroup(const QString& caption, QWidget* parent)
    : QWidget(parent), m_caption(caption), m_row(new QHBoxLayout(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setAccessibleName(caption);
    m_row->setSpacing(1);
    // The stretches on both sides centre the buttons when the caption is the wider of the two.
    m_row->addStretch(1);
    // Buttons go between the two stretches, which addButton relies on.
    m_row->addStretch(1);
    updateMargins();
}

QList<QToolButton*> RibbonGroup::buttons() const {
    QList<QToolButton*> result;
    // The stretches are spacer items with no widget, so the cast skips them.
    for (int i = 0; i < m_row->count(); ++i) {
        if (auto* button = qobject_cast<QToolButton*>(m_row->itemAt(i)->widget()))
            result.append(button);
    }
    return result;
}

void RibbonGroup::addButton(QToolButton* button) {
    // Inserting before the last item, the trailing stretch, keeps the buttons in the order they
    // were added. For example, a row of stretch, A, B, stretch has count 4, so a third button goes
    // in at index 3.
    m_row->insertWidget(m_row->count() - 1, button, 0, Qt::AlignTop);
}

int RibbonGroup::captionBandHeight() const {
    // One line of the font plus 3 pixels of air.
    return fontMetrics().height() + 3;
}

int RibbonGroup::captionWidth() const {
    // For example, a caption 40 pixels wide needs 40 + 24 + 2 = 66 pixels.
    return fontMetrics().horizontalAdvance(m_caption) + 2 * kCaptionPad + kSeparator;
}

void RibbonGroup::updateMargins() {
    m_row->setContentsMargins(kSide, kTop, kSide + kSeparator, captionBandHeight());
}

QSize RibbonGroup::sizeHint() const {
    QSize size = QWidget::sizeHint();
    // The layout's width, or the caption's width when the caption is wider.
    size.setWidth(qMax(size.width(), captionWidth()));
    return size;
}

QSize RibbonGroup::minimumSizeHint() const {
    QSize size = QWidget::minimumSizeHint();
    size.setWidth(qMax(size.width(), captionWidth()));
    return size;
}

void RibbonGroup::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The caption band, and with it the bottom margin, depends on the font's height.
        updateMargins();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void RibbonGroup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int band = captionBandHeight();
    // The caption is centred over the group minus the separator, in the band at the bottom.
    const QRect captionRect(0, height() - band, width() - kSeparator, band - 1);
    p.setPen(kCaption);
    p.setFont(font());
    p.drawText(captionRect, Qt::AlignHCenter | Qt::AlignVCenter, m_caption);

    // The separator fades out at both ends, as the suite draws it.
    const int x = width() - kSeparator;
    // The separator stops 3 pixels short of the top and bottom before its fades.
    const QPointF top(x, 3), bottom(x, height() - 3);
    QLinearGradient dark(top, bottom);
    dark.setColorAt(0.0, QColor(0xa7, 0xbe, 0xdb, 0));
    dark.setColorAt(0.25, QColor(0xa7, 0xbe, 0xdb));
    dark.setColorAt(0.85, QColor(0xa7, 0xbe, 0xdb));
    dark.setColorAt(1.0, QColor(0xa7, 0xbe, 0xdb, 0));
    QLinearGradient light(top, bottom);
    light.setColorAt(0.0, QColor(255, 255, 255, 0));
    light.setColorAt(0.25, QColor(255, 255, 255, 180));
    light.setColorAt(0.85, QColor(255, 255, 255, 180));
    light.setColorAt(1.0, QColor(255, 255, 255, 0));
    // A one-pixel dark column with a light column to its right.
    p.fillRect(QRect(x, 3, 1, height() - 6), dark);
    p.fillRect(QRect(x + 1, 3, 1, height() - 6), light);
}
