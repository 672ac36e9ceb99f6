/*
 * Builds the ribbon: a tab bar above a stacked widget of RibbonPages, whose indices match because
 * both only ever append. The tab bar's currentChanged drives showPage, the one place m_current
 * changes and currentPageChanged is emitted, so a click, the wheel and setCurrentPage all take
 * that same path. Pages, groups and buttons are made with addPage, addGroup and addButton, in that
 * order. paintEvent draws the gradients itself and leaves a gap in the band's top edge under the
 * selected tab.
 */
#include "Ribbon.h"

#include "RibbonButton.h"
#include "RibbonGroup.h"
#include "RibbonIcons.h"
#include "RibbonPage.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The selected tab ends in the colour the band starts with, so that tab and page read as one sheet.
const QColor kBandTop(0xe4, 0xee, 0xf9);
const QColor kBandMiddle(0xdb, 0xe7, 0xf6);
const QColor kBandBottom(0xc5, 0xd8, 0xef);
const QColor kTabRowTop(0xe3, 0xed, 0xf8);
const QColor kTabRowBottom(0xc9, 0xdb, 0xf0);
const QColor kEdge(0x8d, 0xb2, 0xe3);

// paintEvent moves both ends of the band's edge in by this much, so they meet the selected tab's
// side borders.
constexpr int kTabMargin = 1; // left and right, as in the style sheet below

// Unselected tabs are transparent so that paintEvent's tab-row gradient shows through.
const char* const kTabSheet = R"(
QTabBar { background: transparent; }
QTabBar::tab {
    color: #1e395b;
    background: transparent;
    border: 1px solid transparent;
    border-bottom: none;
    border-top-left-radius: 3px;
    border-top-right-radius: 3px;
    padding: 3px 14px 4px 14px;
    margin: 3px 1px 0px 1px;
}
QTabBar::tab:selected {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #e4eef9);
    border-color: #8db2e3;
}
QTabBar::tab:hover:!selected {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(255,255,255,170), stop:1 rgba(255,255,255,70));
    border-color: #b3cbe9;
}
)";

} // namespace

Ribbon::Ribbon(QWidget* parent)
    : QWidget(parent), m_tabs(new QTabBar(this)), m_pages(new QStackedWidget(this)) {
    // The icon theme is chosen before any button asks for a themed icon. installTheme searches
    // only on its first call.
    RibbonIcons::installTheme();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_tabs->setObjectName(QStringLiteral("ribbonTabs"));
    // No base line under the tabs: paintEvent draws the band's edge itself.
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setElideMode(Qt::ElideNone);
    // Clicking a tab never takes focus away from the widget that had it.
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_tabs->setStyleSheet(QString::fromUtf8(kTabSheet));
    m_pages->setObjectName(QStringLiteral("ribbonPages"));
    m_pages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(4, 0, 4, 0);
    tabRow->setSpacing(0);
    tabRow->addWidget(m_tabs);
    // The stretch keeps the tabs packed to the left instead of spread across the width.
    tabRow->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(tabRow);
    column->addWidget(m_pages);

    // Every page change arrives here, including the first addTab, which makes tab 0 current.
    connect(m_tabs, &QTabBar::currentChanged, this, &Ribbon::showPage);
    // Wheel events over the tab bar are caught in eventFilter before the tab bar can act on them.
    m_tabs->installEventFilter(this);
}

int Ribbon::addPage(const QString& objectName, const QString& caption) {
    auto* page = new RibbonPage(caption);
    page->setObjectName(objectName);
    // Both the stack and the tab bar only ever append, so the stack's index is also the tab's
    // index.
    const int index = m_pages->addWidget(page);
    // The page must exist before its tab: the first tab becomes current at once and shows it.
    m_tabs->addTab(caption);
    return index;
}

RibbonGroup* Ribbon::addGroup(int pageIndex, const QString& caption) {
    RibbonPage* target = page(pageIndex);
    return target ? target->addGroup(caption) : nullptr;
}

QToolButton* Ribbon::makeButton(RibbonGroup* group, const QString& objectName, const QString& caption,
                                const QString& hint, const QIcon& icon) {
    if (!group)
        return nullptr;
    auto* button = new RibbonButton(group);
    button->setObjectName(objectName);
    button->setText(caption);
    button->setToolTip(hint);
    // A null icon is replaced, so every button has a picture.
    button->setIcon(icon.isNull() ? RibbonIcons::fallback(caption) : icon);
    group->addButton(button);
    return button;
}

QToolButton* Ribbon::addButton(RibbonGroup* group, const QString& objectName, const QString& caption,
                               const QString& hint, const QIcon& icon) {
    return makeButton(group, objectName, caption, hint, icon);
}

QToolButton* Ribbon::addMenuButton(RibbonGroup* group, const QString& objectName, const QString& caption,
                                   const QString& hint, QMenu* menu, const QIcon& icon) {
    QToolButton* button = makeButton(group, objectName, caption, hint, icon);
    if (button) {
        button->setMenu(menu);
        // The whole button opens the menu, with no separate arrow area.
        button->setPopupMode(QToolButton::InstantPopup);
    }
    return button;
}

int Ribbon::pageCount() const {
    return m_pages->count();
}

RibbonPage* Ribbon::page(int index) const {
    // An index out of range gives nullptr, because the stack then has no widget to cast.
    return qobject_cast<RibbonPage*>(m_pages->widget(index));
}

QString Ribbon::pageCaption(int index) const {
    const RibbonPage* target = page(index);
    return target ? target->caption() : QString();
}

int Ribbon::pageIndex(const QString& objectName) const {
    for (int i = 0; i < m_pages->count(); ++i) {
        // The first exact, case-sensitive match wins.
        if (m_pages->widget(i)->objectName() == objectName)
            return i;
    }
    return -1;
}

QList<RibbonGroup*> Ribbon::groups(int pageIndex) const {
    const RibbonPage* target = page(pageIndex);
    return target ? target->groups() : QList<RibbonGroup*>();
}

QToolButton* Ribbon::button(const QString& objectName) const {
    // An empty name would match the first child of any name, so it returns nullptr instead.
    return objectName.isEmpty() ? nullptr : m_pages->findChild<QToolButton*>(objectName);
}

void Ribbon::setCurrentPage(int index) {
    // Goes through the tab bar, whose currentChanged reaches showPage, so the tab and the page can
    // never disagree.
    if (index < 0 || index >= pageCount() || index == m_current)
        return;
    m_tabs->setCurrentIndex(index);
}

void Ribbon::showPage(int index) {
    if (index < 0 || index >= m_pages->count())
        return;
    m_pages->setCurrentIndex(index);
    update(); // the gap in the band's top edge moves with the selected tab
    // The same index again repaints but emits nothing.
    if (index == m_current)
        return;
    m_current = index;
    emit currentPageChanged(index);
}

void Ribbon::wheelEvent(QWheelEvent* event) {
    // Touchpads send many small steps: a page turns only for each whole notch of the wheel.
    m_wheelRest += event->angleDelta().y();
    const int notches = m_wheelRest / QWheelEvent::DefaultDeltasPerStep;
    m_wheelRest -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0 && pageCount() > 0)
        setCurrentPage(qBound(0, m_current - notches, pageCount() - 1));
    // Accepted, so the wheel step does not also reach a parent widget.
    event->accept();
}

bool Ribbon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tabs && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        // Returning true keeps the tab bar from handling the wheel itself.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Ribbon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The band begins at the top of the stack; everything above it is the tab row.
    const int bandTop = m_pages->geometry().top();

    QLinearGradient tabRow(0, 0, 0, bandTop);
    tabRow.setColorAt(0.0, kTabRowTop);
    tabRow.setColorAt(1.0, kTabRowBottom);
    p.fillRect(QRect(0, 0, width(), bandTop), tabRow);

    const QRect band(0, bandTop, width(), height() - bandTop);
    QLinearGradient fill(band.topLeft(), band.bottomLeft());
    fill.setColorAt(0.0, kBandTop);
    fill.setColorAt(0.2, kBandMiddle);
    fill.setColorAt(1.0, kBandBottom);
    p.fillRect(band, fill);

    // A white highlight line, one pixel below the band's edge.
    p.setPen(QColor(255, 255, 255, 150));
    p.drawLine(1, bandTop + 1, width() - 2, bandTop + 1);
    p.setPen(kEdge);
    const int current = m_tabs->currentIndex();
    if (current >= 0) {
        // tabRect is in tab-bar coordinates. mapTo shifts it into the ribbon's coordinates, which
        // includes the tab row's left margin.
        const QRect tab = m_tabs->tabRect(current).translated(m_tabs->mapTo(this, QPoint(0, 0)));
        // The edge stops at the selected tab's left border and starts again at its right border,
        // leaving the gap that joins the tab to the page.
        p.drawLine(0, bandTop, tab.left() + kTabMargin, bandTop);
        p.drawLine(tab.right() - kTabMargin, bandTop, width() - 1, bandTop);
    } else {
        p.drawLine(0, bandTop, width() - 1, bandTop);
    }
    // The bottom edge, drawn across the whole width.
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
}
