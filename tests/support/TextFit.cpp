/*
 * Finds texts that a window or chart cannot show whole, and returns one line per fault. cutTexts
 * walks every descendant widget that is visible to the window. Each one gets the inside-parent
 * check, then at most one type check; the first matching cast in the chain decides which. Each
 * type check measures the needed room with the widget's own size hints or style rectangles, and
 * reports through fault(). cutChartTexts checks the axes first, then every text item in the
 * chart's scene: whether it is shortened, whether it lies outside the chart, and whether it
 * overlaps any text already seen.
 */
#include "TextFit.h"

#include <QAbstractAxis>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QChart>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>
#include <QTextDocument>

namespace TextFit {

namespace {

// The style options a part paints with are protected; their initialisers are reached through a member
// pointer taken in a derived class, which calls the part's own (const) function and changes nothing.
struct LineEditOption : QLineEdit {
    // Taking the address through the derived class gives access to the protected initStyleOption.
    // The resulting pointer is a QLineEdit member, so it can be called on e itself; ComboOption
    // does the same for QComboBox.
    static void of(const QLineEdit* e, QStyleOptionFrame* o) { (e->*(&LineEditOption::initStyleOption))(o); }
};
struct ComboOption : QComboBox {
    static void of(const QComboBox* c, QStyleOptionComboBox* o) { (c->*(&ComboOption::initStyleOption))(o); }
};

// Gives the class name, plus a space and the object name when one is set, e.g. "QLabel total"; an
// unnamed label gives just "QLabel".
QString name(const QObject* o) {
    const QString n = o->objectName();
    return QString::fromLatin1(o->metaObject()->className()) + (n.isEmpty() ? QString() : QLatin1Char(' ') + n);
}

// Example line: QPushButton save "Save": needs 84 px, has 70 px; callers append " (height)" or a
// row and column note.
QString fault(const QObject* o, const QString& text, int needs, int has) {
    return QStringLiteral("%1 \"%2\": needs %3 px, has %4 px").arg(name(o), text).arg(needs).arg(has);
}

void checkLabel(const QLabel* label, QStringList& faults) {
    // An empty label or one showing a pixmap has no text to measure.
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return;
    QString text = label->text();
    // Rich text is turned into plain text only for the message; the measure itself stays the
    // label's own.
    if (label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    }
    // A wrapping label needs more height, not more width: it needs heightForWidth at its present
    // width, and only the height is compared.
    if (label->wordWrap()) {
        const int needs = label->heightForWidth(label->width());
        if (needs > label->height())
            faults << fault(label, text, needs, label->height()) + QStringLiteral(" (height)");
        return;
    }
    // The label's own measure: text, margins, indent and frame.
    const QSize needs = label->minimumSizeHint();
    if (needs.width() > label->width())
        faults << fault(label, text, needs.width(), label->width());
    if (needs.height() > label->height())
        faults << fault(label, text, needs.height(), label->height()) + QStringLiteral(" (height)");
}

void checkButton(const QAbstractButton* button, QStringList& faults) {
    if (button->text().isEmpty())
        return;
    QString text = button->text();
    // Drops each '&' not followed by another '&': "&Save" becomes "Save", and "A&&B" becomes
    // "A&B".
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    int needs = 0;
    // Example: text 60 px and a 16 px icon need 60 + 4 + 16 + 4 = 84 px.
    if (qobject_cast<const QToolButton*>(button)) {
        // A tool button draws its text over its whole face, 2 pixels clear of its edge.
        needs = button->fontMetrics().horizontalAdvance(text) + 4 +
                (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
    } else {
        // Text, icon, indicator and the style's padding, as the style measures the button.
        needs = button->sizeHint().width();
    }
    if (needs > button->width())
        faults << fault(button, text, needs, button->width());
    // The height check asks for one line of the button's font.
    if (button->fontMetrics().height() > button->height())
        faults << fault(button, text, button->fontMetrics().height(), button->height()) + QStringLiteral(" (height)");
}

void checkGroupBox(const QGroupBox* box, QStringList& faults) {
    if (box->title().isEmpty())
        return;
    QSize needs = box->minimumSizeHint(); // without a layout: the title and the frame around it
    // With a layout, minimumSizeHint would include the children, so only the title width plus 16
    // px is asked for.
    if (box->layout())
        needs.setWidth(box->fontMetrics().horizontalAdvance(box->title()) + 16);
    if (needs.width() > box->width())
        faults << fault(box, box->title(), needs.width(), box->width());
}

void checkLineEdit(const QLineEdit* edit, QStringList& faults) {
    const QString text = edit->displayText();
    if (text.isEmpty())
        return;
    QStyleOptionFrame option;
    LineEditOption::of(edit, &option);
    const QRect contents =
        edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).marginsRemoved(edit->textMargins());
    // Example: a contents rectangle 100 px wide leaves 100 − 4 − 1 = 95 px for the text.
    const int has = contents.width() - 2 * 2 - 1; // the line edit's own margin on each side, and the cursor
    const int needs = edit->fontMetrics().horizontalAdvance(text);
    if (needs > has)
        faults << fault(edit, text, needs, has);
}

void checkCombo(const QComboBox* combo, QStringList& faults) {
    if (combo->isEditable() || combo->currentText().isEmpty())
        return; // an editable box shows its text in its line edit, which is checked as one
    QStyleOptionComboBox option;
    ComboOption::of(combo, &option);
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const int needs = combo->fontMetrics().horizontalAdvance(combo->currentText());
    if (needs > field.width())
        faults << fault(combo, combo->currentText(), needs, field.width());
}

void checkTable(const QTableView* view, QStringList& faults) {
    const QAbstractItemModel* model = view->model();
    const QHeaderView* header = view->horizontalHeader();
    if (!model)
        return;
    // Cells are measured with the view's font, captions with the header's font.
    const QFontMetrics cellMetrics(view->font());
    for (int column = 0; column < model->columnCount(); ++column) {
        if (view->isColumnHidden(column))
            continue;
        const int size = header->sectionSize(column);
        // A hidden header skips only the caption check; the cells below are still checked.
        if (!header->isHidden()) {
            const QString caption = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            QStyleOptionHeader option;
            option.initFrom(header);
            // The option carries the section's real width, so the label rectangle the style
            // returns is what is left of that section for the caption.
            option.rect = QRect(0, 0, size, header->height());
            option.section = column;
            option.text = caption;
            option.orientation = Qt::Horizontal;
            const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
            const int needs = QFontMetrics(header->font()).horizontalAdvance(caption);
            if (needs > label.width())
                faults << fault(header, caption, needs, label.width()) + QStringLiteral(" (column %1)").arg(column);
        }
        // The grid's cells keep 2 pixels clear on each side of their text.
        for (int row = 0; row < std::min(model->rowCount(), 500); ++row) {
            // Only the first 500 rows are read, so a long model does not make the check read every
            // row; later rows go unchecked.
            const QString text = model->index(row, column).data(Qt::DisplayRole).toString();
            // Example: a 40 px text needs 44 px and is a fault in a 43 px section.
            const int needs = cellMetrics.horizontalAdvance(text) + 4;
            if (!text.isEmpty() && needs > size)
                faults << fault(view, text, needs, size) + QStringLiteral(" (row %1, column %2)").arg(row).arg(column);
        }
    }
}

// A part partly outside its parent is cut off by it. Parts wholly outside are the window's deliberate
// hiding places (buttons uncovered only by a taller window), and what a scroll area scrolls is meant to.
void checkInsideParent(const QWidget* w, QStringList& faults) {
    const QWidget* parent = w->parentWidget();
    // Top-level windows and parentless widgets have no parent to be cut by.
    if (!parent || w->isWindow())
        return;
    // A child of a scroll area's viewport is what the area scrolls; it is skipped.
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()))
        if (area->viewport() == parent)
            return;
    const QRect g = w->geometry();
    // Only a widget partly outside its parent counts. In a 100×50 parent, a widget at (90,0 20×10)
    // is a fault, one at (120,0) lies wholly outside and passes.
    if (g.intersects(parent->rect()) && !parent->rect().contains(g))
        faults << QStringLiteral("%1 at (%2,%3 %4x%5) sticks out of %6 (%7x%8)")
                      .arg(name(w))
                      .arg(g.x())
                      .arg(g.y())
                      .arg(g.width())
                      .arg(g.height())
                      .arg(name(parent))
                      .arg(parent->width())
                      .arg(parent->height());
}

// The glyphs' own box, without the margin a text item keeps around its document.
QPolygonF inkOf(const QGraphicsItem* item) {
    QRectF box = item->boundingRect();
    if (const auto* text = dynamic_cast<const QGraphicsTextItem*>(item)) {
        const qreal margin = text->document()->documentMargin();
        // Example: a 100×30 box with a 4 px document margin shrinks to 92×22. mapToScene keeps a
        // rotated item's true outline.
        box = box.adjusted(margin, margin, -margin, -margin);
    }
    return item->mapToScene(box);
}

// Other items give an empty text, and cutChartTexts skips them.
QString textOf(const QGraphicsItem* item) {
    if (const auto* text = dynamic_cast<const QGraphicsTextItem*>(item))
        return text->toPlainText();
    if (const auto* text = dynamic_cast<const QGraphicsSimpleTextItem*>(item))
        return text->text();
    return {};
}

} // namespace

QStringList cutTexts(const QWidget* window) {
    QStringList faults;
    const QList<QWidget*> parts = window->findChildren<QWidget*>();
    for (const QWidget* w : parts) {
        // isVisibleTo also drops widgets hidden through a hidden ancestor, even before the window
        // itself is shown.
        if (!w->isVisibleTo(window))
            continue;
        checkInsideParent(w, faults);
        // QLabel is tried first; QAbstractButton covers push, tool, radio and check buttons.
        if (const auto* label = qobject_cast<const QLabel*>(w))
            checkLabel(label, faults);
        else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            checkButton(button, faults);
        else if (const auto* box = qobject_cast<const QGroupBox*>(w))
            checkGroupBox(box, faults);
        else if (const auto* edit = qobject_cast<const QLineEdit*>(w))
            checkLineEdit(edit, faults);
        else if (const auto* combo = qobject_cast<const QComboBox*>(w))
            checkCombo(combo, faults);
        else if (const auto* table = qobject_cast<const QTableView*>(w))
            checkTable(table, faults);
    }
    return faults;
}

QStringList cutChartTexts(const QChart* chart) {
    QStringList faults;
    // Axis truncation is reported even when the chart has no scene.
    for (const QAbstractAxis* axis : chart->axes())
        if (axis->isVisible() && axis->labelsVisible() && axis->labelsTruncated())
            faults << QStringLiteral("axis %1 shortens its labels").arg(name(axis));
    // Without a scene there are no items to measure, so the axis faults come back with one more
    // line.
    if (!chart->scene())
        return faults << QStringLiteral("chart is not shown");
    const QRectF area = chart->mapRectToScene(chart->rect());
    QList<std::pair<QString, QPolygonF>> shown;
    // items() lists every item of the scene, including any beside the chart's own.
    for (const QGraphicsItem* item : chart->scene()->items()) {
        const QString text = textOf(item);
        if (text.trimmed().isEmpty() || !item->isVisible())
            continue;
        const QPolygonF ink = inkOf(item);
        // Both three full stops and the single ellipsis character count as shortened.
        if (text.contains(QStringLiteral("...")) || text.contains(QChar(0x2026)))
            faults << QStringLiteral("\"%1\" is shortened").arg(text);
        if (!area.contains(ink.boundingRect()))
            faults << QStringLiteral("\"%1\" lies outside the chart").arg(text);
        QPainterPath path;
        path.addPolygon(ink);
        // Each new text is compared only with those before it, so every overlapping pair is
        // reported once, later text first.
        for (const auto& [other, otherInk] : shown) {
            QPainterPath otherPath;
            otherPath.addPolygon(otherInk);
            if (path.intersects(otherPath))
                faults << QStringLiteral("\"%1\" overlaps \"%2\"").arg(text, other);
        }
        shown.append({text, ink});
    }
    return faults;
}

} // namespace TextFit
