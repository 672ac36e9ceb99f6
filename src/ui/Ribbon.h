#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;
class RibbonGroup;
class RibbonPage;

// The main window's command strip, in the manner of the office suites of around 2010: a row of page tabs over
// a light-blue band, each page a row of captioned groups of large buttons whose hint shows as a tooltip.
// It carries no commands itself: whoever builds it connects the buttons' clicked() signals and hands the
// menus to the drop-down buttons.
class Ribbon : public QWidget {
    Q_OBJECT
public:
    explicit Ribbon(QWidget* parent = nullptr);

    // Appends a page; the page widget takes `objectName`, its tab shows `caption`. Returns the page's index.
    // The first page added becomes the current one.
    int addPage(const QString& objectName, const QString& caption);
    // Appends a group to the right of the page's groups; nullptr when there is no such page.
    RibbonGroup* addGroup(int page, const QString& caption);
    // Appends a button to the group. A null icon takes a drawn tile with the caption's first character (see
    // RibbonIcons), so no button is ever without one. The hint becomes the tooltip as it stands; line breaks
    // in it are kept. Returns nullptr when `group` is nullptr.
    QToolButton* addButton(RibbonGroup* group, const QString& objectName, const QString& caption,
                           const QString& hint, const QIcon& icon = QIcon());
    // As addButton, for a button that has no command of its own: pressing it only drops down `menu`, which
    // stays owned by the caller.
    QToolButton* addMenuButton(RibbonGroup* group, const QString& objectName, const QString& caption,
                               const QString& hint, QMenu* menu, const QIcon& icon = QIcon());

    int pageCount() const;
    RibbonPage* page(int index) const;
    QString pageCaption(int index) const;
    // The index of the page with this object name, or -1.
    int pageIndex(const QString& objectName) const;
    QList<RibbonGroup*> groups(int page) const;
    // The button with this object name on any page, or nullptr.
    QToolButton* button(const QString& objectName) const;
    QTabBar* tabBar() const { return m_tabs; }

    // -1 while there are no pages.
    int currentPage() const { return m_current; }

public slots:
    // Ignores an index out of range; the same index again changes nothing and emits nothing.
    void setCurrentPage(int index);

signals:
    // Whenever currentPage() takes a new value: a tab click, the mouse wheel, setCurrentPage, the first page.
    void currentPageChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The wheel anywhere over the ribbon steps through the pages, as it does in the suite.
    void wheelEvent(QWheelEvent* event) override;
    // The tab row steps by the same rule, whatever the style would make the tab bar do with the wheel.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPage(int index);
    QToolButton* makeButton(RibbonGroup* group, const QString& objectName, const QString& caption,
                            const QString& hint, const QIcon& icon);

    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    int m_current = -1;
    int m_wheelRest = 0;
};
