// The ribbon: structure in the order it was built, what each button carries, page changes and their signal,
// the drop-down buttons, the disabled and highlighted looks, and an icon for every command of the main
// window.
#include "ui/Ribbon.h"
#include "ui/RibbonButton.h"
#include "ui/RibbonGroup.h"
#include "ui/RibbonIcons.h"
#include "ui/RibbonPage.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>

namespace {

// The object names of every button of the main window's ribbon, page by page.
QString u(const char* text) {
    // Reads the literal's bytes as UTF-8, so the Chinese captions and hints compare equal to the
    // text the ribbon stores.
    return QString::fromUtf8(text);
}

// A ribbon of three pages built the way the main window builds its own.
struct Fixture {
    // Members are initialised in declaration order, so window exists before ribbon and menu use
    // window.get() as their parent. Those two are deleted along with the window.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    Ribbon* ribbon = new Ribbon(window.get());
    // One menu is shared by both print buttons on the first page.
    QMenu* menu = new QMenu(window.get());

    Fixture() {
        window->resize(800, 200);
        // Gives the shared menu one entry.
        menu->addAction(u("介绍信报表(一)"));

        // addPage returns the page index that addGroup takes; each group is returned for its
        // buttons.
        const int letters = ribbon->addPage(QStringLiteral("bsRibbonPageRAZ"), u("介绍信"));
        RibbonGroup* accounts = ribbon->addGroup(letters, u("帐套"));
        ribbon->addButton(accounts, QStringLiteral("bsSkinBtnRefItem"), u("介绍信帐套"),
                          u(" 新建、打开、删除介绍信项目帐套。"));
        RibbonGroup* print = ribbon->addGroup(letters, u("打印"));
        ribbon->addMenuButton(print, QStringLiteral("bsSkinMenuPrivew"), u("预览"),
                              u("介绍信各种报表格式打印预览"), menu);
        ribbon->addMenuButton(print, QStringLiteral("bsSkinMenuPrint"), u("打印"),
                              u("介绍信各种报表格式打印"), menu);
        RibbonGroup* edit = ribbon->addGroup(letters, u("介绍信操作"));
        ribbon->addButton(edit, QStringLiteral("bsSkinBtnAddRef"), u("新增"),
                          u("新开具一张介绍信、法人委托书。"));
        ribbon->addButton(edit, QStringLiteral("bsSkinBtnUPdate"), u("修改"),
                          u("修改一张介绍信、法人委托书的资料"));
        ribbon->addButton(edit, QStringLiteral("bsSkinBtnDeleteRef"), u("删除"),
                          u("删除一张介绍信、法人委托书。"));

        const int attorney = ribbon->addPage(QStringLiteral("bsRibbonPageWT"), u("法人委托"));
        RibbonGroup* find = ribbon->addGroup(attorney, u("查找"));
        ribbon->addButton(find, QStringLiteral("bsSkinBtnWTFind"), u("查找"), u("法人委托查找"));

        const int help = ribbon->addPage(QStringLiteral("bsRibbonPage2"), u("帮助"));
        RibbonGroup* about = ribbon->addGroup(help, u("帮助"));
        ribbon->addButton(about, QStringLiteral("bsSkinBtnAbout"), u("关于"), u("关于本软件"));
        // The ribbon is in no layout, so it is placed by hand: full window width, its own
        // preferred height.
        ribbon->setGeometry(0, 0, 800, ribbon->sizeHint().height());
        window->show();
        // The constructor cannot fail a test, so the result is kept here. Tests that send real
        // mouse clicks check it with QVERIFY before clicking.
        exposed = QTest::qWaitForWindowExposed(window.get());
    }
    // A default member initialiser runs before the constructor body, so the assignment above is
    // not overwritten even though this field is declared later.
    bool exposed = false;
};

QStringList captionsOf(const QList<RibbonGroup*>& groups) {
    QStringList result;
    for (const RibbonGroup* group : groups)
        result << group->caption();
    return result;
}

QStringList namesOf(const QList<QToolButton*>& buttons) {
    QStringList result;
    for (const QToolButton* button : buttons)
        result << button->objectName();
    return result;
}

// Returns the highest HSV saturation (0 to 255) in the area, counting only pixels with alpha above
// 128. White and grey give 0, so a coloured icon shows as a high value.
int maxSaturation(const QImage& image, const QRect& area) {
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 128)
                most = qMax(most, c.hsvSaturation());
        }
    return most;
}

// Returns the lowest HSV value in the area; it starts at 255, which is white, so dark caption text
// pulls it down.
int darkestValue(const QImage& image, const QRect& area) {
    int least = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 128)
                least = qMin(least, c.value());
        }
    return least;
}

// The button painted on its own over white, so that what it draws itself can be told from the background.
QImage render(QToolButton* button) {
    QImage image(button->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // With only DrawChildren, no window background is drawn, so the white fill stays wherever the
    // button paints nothing.
    button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class TestRibbon : public QObject {
    Q_OBJECT

private slots:
    void pagesGroupsAndButtonsKeepTheirOrder();
    void lookupsOfWhatIsNotThere();
    void buttonCarriesWhatItWasGiven_data();
    void buttonCarriesWhatItWasGiven();
    void givenIconIsKeptAndMissingOneIsSupplied();
    void everyButtonIsAsTallAndCaptionsFit();
    void pageChangeSignalsOnlyOnChange();
    void tabClickAndWheelTurnPages();
    void menuButtonOnlyDropsItsMenu();
    void plainButtonClicksAndHasNoMenu();
    void disabledButtonLooksAndActsDisabled();
    void highlightFollowsTheMouse_data();
    void highlightFollowsTheMouse();
    void missingThemeNameGetsADrawnIcon_data();
    void missingThemeNameGetsADrawnIcon();
};

void TestRibbon::pagesGroupsAndButtonsKeepTheirOrder() {
    Fixture f;
    Ribbon& r = *f.ribbon;

    QCOMPARE(r.pageCount(), 3);
    QCOMPARE(r.tabBar()->count(), 3);
    const QStringList pageNames = {QStringLiteral("bsRibbonPageRAZ"), QStringLiteral("bsRibbonPageWT"),
                                   QStringLiteral("bsRibbonPage2")};
    const QStringList pageCaptions = {u("介绍信"), u("法人委托"), u("帮助")};
    // For each index, the object name, caption, tab text and lookup by name all agree.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(r.page(i)->objectName(), pageNames[i]);
        QCOMPARE(r.pageCaption(i), pageCaptions[i]);
        QCOMPARE(r.tabBar()->tabText(i), pageCaptions[i]);
        QCOMPARE(r.pageIndex(pageNames[i]), i);
    }

    QCOMPARE(captionsOf(r.groups(0)), QStringList({u("帐套"), u("打印"), u("介绍信操作")}));
    QCOMPARE(captionsOf(r.groups(1)), QStringList({u("查找")}));
    QCOMPARE(captionsOf(r.groups(2)), QStringList({u("帮助")}));

    const QList<RibbonGroup*> letters = r.groups(0);
    QCOMPARE(namesOf(letters[0]->buttons()), QStringList({QStringLiteral("bsSkinBtnRefItem")}));
    QCOMPARE(namesOf(letters[1]->buttons()),
             QStringList({QStringLiteral("bsSkinMenuPrivew"), QStringLiteral("bsSkinMenuPrint")}));
    QCOMPARE(namesOf(letters[2]->buttons()),
             QStringList({QStringLiteral("bsSkinBtnAddRef"), QStringLiteral("bsSkinBtnUPdate"),
                          QStringLiteral("bsSkinBtnDeleteRef")}));

    // Left to right on screen as well, not only in the lists.
    QVERIFY(letters[0]->x() < letters[1]->x());
    QVERIFY(letters[1]->x() < letters[2]->x());
    const QList<QToolButton*> edit = letters[2]->buttons();
    QVERIFY(edit[0]->x() < edit[1]->x());
    QVERIFY(edit[1]->x() < edit[2]->x());

    // Found by name whichever page is showing, and sitting in the group it was added to.
    QCOMPARE(r.currentPage(), 0);
    QToolButton* about = r.button(QStringLiteral("bsSkinBtnAbout"));
    QVERIFY(about);
    QCOMPARE(about->parentWidget(), r.groups(2).at(0));
    // The button is a descendant of the window and carries its object name, so a plain findChild
    // reaches the same widget as the ribbon's lookup.
    QCOMPARE(f.window->findChild<QToolButton*>(QStringLiteral("bsSkinBtnWTFind")),
             r.button(QStringLiteral("bsSkinBtnWTFind")));
}

void TestRibbon::lookupsOfWhatIsNotThere() {
    Fixture f;
    Ribbon& r = *f.ribbon;
    // Page indices 3 and -1 are out of range, and a null group gives null instead of a button.
    // Lookups of missing names, and of an empty name, give null or empty results.
    QCOMPARE(r.addGroup(3, u("不在")), nullptr);
    QCOMPARE(r.addGroup(-1, u("不在")), nullptr);
    QCOMPARE(r.addButton(nullptr, QStringLiteral("bsNothing"), u("无"), QString()), nullptr);
    QCOMPARE(r.addMenuButton(nullptr, QStringLiteral("bsNothing"), u("无"), QString(), f.menu), nullptr);
    QCOMPARE(r.button(QStringLiteral("bsNothing")), nullptr);
    QCOMPARE(r.button(QString()), nullptr);
    QCOMPARE(r.pageIndex(QStringLiteral("bsRibbonPageSYStem")), -1);
    QCOMPARE(r.page(3), nullptr);
    QVERIFY(r.pageCaption(3).isEmpty());
    QVERIFY(r.groups(3).isEmpty());
}

void TestRibbon::buttonCarriesWhatItWasGiven_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("dropsMenu");

    // This name already exists in the fixture, so the lookup must return the button added last.
    QTest::newRow("plain") << "bsSkinBtnAddRef" << u("新增") << u("新开具一张介绍信、法人委托书。") << false;
    QTest::newRow("hint with a leading blank")
        << "bsSkinBtnRefItem" << u("介绍信帐套") << u(" 新建、打开、删除介绍信项目帐套。") << false;
    // The hint is kept exactly as given: a line, an empty line, a line.
    QTest::newRow("hint over three lines")
        << "bsSkinRefReportDesign" << u("报表设计")
        << u("介绍信报表设计、修改\n\n可以在此处新增、修改、删除报表格式。") << false;
    QTest::newRow("menu button") << "bsSkinMenuBtnWTPreview" << u("预览") << u("委托书报表格式打印预览")
                                 << true;
}

void TestRibbon::buttonCarriesWhatItWasGiven() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(bool, dropsMenu);

    Fixture f;
    // The new group goes on page 1, so the button sits on a page that is not showing.
    RibbonGroup* group = f.ribbon->addGroup(1, u("设计"));
    QToolButton* made = dropsMenu ? f.ribbon->addMenuButton(group, name, caption, hint, f.menu)
                                  : f.ribbon->addButton(group, name, caption, hint);
    QVERIFY(made);
    QCOMPARE(f.ribbon->button(name), made);
    QCOMPARE(made->objectName(), name);
    QCOMPARE(made->text(), caption);
    QCOMPARE(made->toolTip(), hint);
    QVERIFY(!made->icon().isNull());
    // Each button gets a 32 by 32 icon with its caption below it, whether or not the caller gave
    // an icon.
    QCOMPARE(made->iconSize(), QSize(32, 32));
    QCOMPARE(made->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(made->menu(), dropsMenu ? f.menu : nullptr);
    // Ribbon buttons stay out of the tab chain, so a click leaves the focus where the operator was working.
    QCOMPARE(made->focusPolicy(), Qt::NoFocus);
    // A new button is appended to the end of its group's list.
    QCOMPARE(group->buttons().constLast(), made);
}

void TestRibbon::givenIconIsKeptAndMissingOneIsSupplied() {
    Fixture f;
    RibbonGroup* group = f.ribbon->addGroup(2, u("其它"));

    // A solid red pixmap: if the centre pixel is still red, the given icon is used unchanged
    // rather than replaced by a drawn one.
    QPixmap red(32, 32);
    red.fill(Qt::red);
    QToolButton* own =
        f.ribbon->addButton(group, QStringLiteral("bsSkinBtnHelp"), u("帮助"), QString(), QIcon(red));
    QCOMPARE(own->icon().pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::red));

    // The ribbon knows no window's names: without an icon of its own a button gets a drawn picture.
    QToolButton* stranger =
        f.ribbon->addButton(group, QStringLiteral("bsSomethingNew"), u("新功能"), QString());
    QVERIFY(!stranger->icon().isNull());
    QVERIFY(!stranger->icon().pixmap(32, 32).isNull());
}

void TestRibbon::everyButtonIsAsTallAndCaptionsFit() {
    Fixture f;
    RibbonGroup* wide = f.ribbon->addGroup(2, u("一个说明很长很长的组"));
    QToolButton* narrow = f.ribbon->addButton(wide, QStringLiteral("bsNarrow"), u("关"), QString());
    QToolButton* long_ = f.ribbon->addButton(f.ribbon->groups(0).at(0), QStringLiteral("bsLong"),
                                             u("很长很长的按钮说明"), QString());
    // Page 2 is made current, and pending events are handled so its layout is settled before sizes
    // are read.
    f.ribbon->setCurrentPage(2);
    QApplication::processEvents();

    // The reference height comes from a plain button. Menu buttons, long captions and lone buttons
    // must hint the same height.
    const int height = f.ribbon->button(QStringLiteral("bsSkinBtnAddRef"))->height();
    for (const char* name : {"bsSkinMenuPrivew", "bsSkinBtnRefItem", "bsNarrow", "bsLong"})
        QCOMPARE(f.ribbon->button(QString::fromLatin1(name))->sizeHint().height(), height);

    const QFontMetrics fm(long_->font());
    QVERIFY(long_->sizeHint().width() >= fm.horizontalAdvance(long_->text()));
    QVERIFY(wide->width() >= QFontMetrics(wide->font()).horizontalAdvance(wide->caption()));
    // A lone button under a wide caption sits in the middle of its group, not at its left edge.
    const int slack = wide->width() - narrow->width();
    QVERIFY(narrow->x() > slack / 4);
}

void TestRibbon::pageChangeSignalsOnlyOnChange() {
    // A bare ribbon, never shown; with no pages, the current page is -1.
    Ribbon r;
    QSignalSpy spy(&r, &Ribbon::currentPageChanged);
    QCOMPARE(r.currentPage(), -1);

    // The first page becomes current as it is added, and says so; later pages do not move it.
    r.addPage(QStringLiteral("p0"), u("介绍信"));
    QCOMPARE(r.currentPage(), 0);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).toInt(), 0);
    r.addPage(QStringLiteral("p1"), u("法人委托"));
    r.addPage(QStringLiteral("p2"), u("数据"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(r.currentPage(), 0);

    r.setCurrentPage(2);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).toInt(), 2);
    QCOMPARE(r.currentPage(), 2);
    QCOMPARE(r.tabBar()->currentIndex(), 2);

    // Choosing the current page again, or an index out of range, sends no signal and leaves page 2
    // current.
    r.setCurrentPage(2);
    r.setCurrentPage(3);
    r.setCurrentPage(-1);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(r.currentPage(), 2);

    // Each real change sends one signal, in the order the changes were made.
    r.setCurrentPage(1);
    r.setCurrentPage(0);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    QCOMPARE(spy.at(1).at(0).toInt(), 0);
}

void TestRibbon::tabClickAndWheelTurnPages() {
    Fixture f;
    Ribbon& r = *f.ribbon;
    QVERIFY(f.exposed);
    QSignalSpy spy(&r, &Ribbon::currentPageChanged);

    // Clicking tab 2 shows only that page, so its buttons are visible and page 0's are hidden.
    QTest::mouseClick(r.tabBar(), Qt::LeftButton, {}, r.tabBar()->tabRect(2).center());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).toInt(), 2);
    QVERIFY(r.page(2)->isVisible());
    QVERIFY(!r.page(0)->isVisible());
    QVERIFY(r.button(QStringLiteral("bsSkinBtnAbout"))->isVisible());
    QVERIFY(!r.button(QStringLiteral("bsSkinBtnAddRef"))->isVisible());

    // Clicking the tab that is already current is no change.
    QTest::mouseClick(r.tabBar(), Qt::LeftButton, {}, r.tabBar()->tabRect(2).center());
    QCOMPARE(spy.count(), 0);

    // The wheel over the band turns one page per notch (up is back), a touchpad's small steps add up to a
    // notch, and it stops at either end.
    const QPointF at(r.width() / 2.0, r.height() - 10.0);
    // Sends a wheel event straight to the receiver, with a vertical angle delta where 120 is one
    // standard notch. The event must be accepted so it does not reach the parent.
    auto wheel = [&](int delta, QWidget* over = nullptr) {
        QWidget* receiver = over ? over : &r;
        QWheelEvent event(at, receiver->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(receiver, &event);
        QVERIFY(event.isAccepted());
    };
    wheel(120);
    QCOMPARE(r.currentPage(), 1);
    // 40 + 40 = 80, less than a notch, so the page stays; the third 40 brings the total to 120 and
    // turns back to page 0.
    wheel(40);
    wheel(40);
    QCOMPARE(r.currentPage(), 1);
    wheel(40);
    QCOMPARE(r.currentPage(), 0);
    // Page 0 is the first page, so scrolling further up changes nothing.
    wheel(120);
    QCOMPARE(r.currentPage(), 0);
    // Two notches down go from page 0 to page 2.
    wheel(-240);
    QCOMPARE(r.currentPage(), 2);
    wheel(-120);
    QCOMPARE(r.currentPage(), 2);
    // Over the tabs it is the same, touchpad steps included.
    wheel(60, r.tabBar());
    QCOMPARE(r.currentPage(), 2);
    wheel(60, r.tabBar());
    QCOMPARE(r.currentPage(), 1);
    // 4 = 2→1, 1→0, 0→2, 2→1. The two-notch step sends one signal, not two.
    QCOMPARE(spy.count(), 4);
}

void TestRibbon::menuButtonOnlyDropsItsMenu() {
    Fixture f;
    QVERIFY(f.exposed);
    QToolButton* preview = f.ribbon->button(QStringLiteral("bsSkinMenuPrivew"));
    // In InstantPopup mode, a click anywhere on the button drops the menu instead of clicking.
    QCOMPARE(preview->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(preview->menu(), f.menu);
    // Both print buttons of a page drop the same menu.
    QCOMPARE(f.ribbon->button(QStringLiteral("bsSkinMenuPrint"))->menu(), f.menu);

    QSignalSpy clicked(preview, &QToolButton::clicked);
    QWidget* shown = nullptr;
    // Queued before the click, this timer fires while the menu is up. It records the active popup
    // and closes the menu so the click returns.
    QTimer::singleShot(0, f.menu, [&] {
        shown = QApplication::activePopupWidget();
        f.menu->close();
    });
    QTest::mouseClick(preview, Qt::LeftButton);
    QCOMPARE(shown, f.menu);
    QCOMPARE(clicked.count(), 0);
    QVERIFY(!f.menu->isVisible());
}

void TestRibbon::plainButtonClicksAndHasNoMenu() {
    Fixture f;
    QVERIFY(f.exposed);
    QToolButton* add = f.ribbon->button(QStringLiteral("bsSkinBtnAddRef"));
    QCOMPARE(add->menu(), nullptr);
    QSignalSpy clicked(add, &QToolButton::clicked);
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    // No popup is open after a plain button is clicked.
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
}

void TestRibbon::disabledButtonLooksAndActsDisabled() {
    Fixture f;
    QVERIFY(f.exposed);
    QToolButton* accounts = f.ribbon->button(QStringLiteral("bsSkinBtnRefItem")); // a coloured folder
    const QImage enabled = render(accounts);

    accounts->setEnabled(false);
    const QImage disabled = render(accounts);
    QSignalSpy clicked(accounts, &QToolButton::clicked);
    QTest::mouseClick(accounts, Qt::LeftButton);
    QCOMPARE(clicked.count(), 0);

    // The picture loses its colour and the caption turns grey.
    const QRect picture((accounts->width() - 32) / 2, 3, 32, 32);
    const QRect caption(0, 3 + 32 + 3, accounts->width(), accounts->fontMetrics().height());
    // Enabled, the icon's saturation is above 100; disabled, it must fall below half of that. The
    // caption's darkest pixel goes from under 110 to over 120, so the text turns grey rather than
    // staying black.
    QVERIFY2(maxSaturation(enabled, picture) > 100, "the enabled icon should be coloured");
    QVERIFY(maxSaturation(disabled, picture) < maxSaturation(enabled, picture) / 2);
    QVERIFY(darkestValue(enabled, caption) < 110);
    QVERIFY(darkestValue(disabled, caption) > 120);

    // The drop-down buttons too: disabled, they drop nothing.
    QToolButton* print = f.ribbon->button(QStringLiteral("bsSkinMenuPrint"));
    print->setEnabled(false);
    bool dropped = false;
    // If the disabled button dropped the menu anyway, this flag would record it.
    connect(f.menu, &QMenu::aboutToShow, [&] { dropped = true; });
    // Closes the menu in case it did open, so the click cannot wait on it.
    QTimer::singleShot(0, f.menu, [&] { f.menu->close(); });
    QTest::mouseClick(print, Qt::LeftButton);
    QVERIFY(!dropped);
}

void TestRibbon::highlightFollowsTheMouse_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("underMouse");
    QTest::addColumn<bool>("highlighted");
    // A button is highlighted only when it is enabled and under the mouse.
    QTest::newRow("resting") << true << false << false;
    QTest::newRow("under the mouse") << true << true << true;
    QTest::newRow("disabled under the mouse") << false << true << false;
}

void TestRibbon::highlightFollowsTheMouse() {
    QFETCH(bool, enabled);
    QFETCH(bool, underMouse);
    QFETCH(bool, highlighted);

    Fixture f;
    QToolButton* add = f.ribbon->button(QStringLiteral("bsSkinBtnAddRef"));
    add->setEnabled(enabled);
    // The attribute is set directly instead of moving the mouse, so this test needs no exposed
    // window.
    add->setAttribute(Qt::WA_UnderMouse, underMouse);
    const QImage image = render(add);
    // Beside the picture, where only the button's own background can be.
    const QColor c = image.pixelColor(3, add->height() / 2);
    // Warm means red exceeds blue by more than 40. For example, (255, 200, 120) gives 135 and
    // counts as warm, while white gives 0 and does not.
    const bool warm = c.red() - c.blue() > 40;
    QCOMPARE(warm, highlighted);
}

void TestRibbon::missingThemeNameGetsADrawnIcon_data() {
    QTest::addColumn<QString>("iconName");
    QTest::addColumn<QString>("caption");
    QTest::newRow("unknown name, caption") << "no-such-icon-anywhere" << u("报表");
    QTest::newRow("unknown name, no caption") << "no-such-icon-anywhere" << QString();
    QTest::newRow("no name") << QString() << u("关于");
}

void TestRibbon::missingThemeNameGetsADrawnIcon() {
    QFETCH(QString, iconName);
    QFETCH(QString, caption);

    // An unknown name or an empty one still gets an icon, and its empty name shows it was drawn
    // rather than taken from the theme.
    const QIcon icon = RibbonIcons::themed(iconName, caption);
    QVERIFY(!icon.isNull());
    QVERIFY(icon.name().isEmpty());
    // Each size must come back at exactly that size.
    for (int size : {16, 32, 48}) {
        const QImage picture = icon.pixmap(size, size).toImage();
        QCOMPARE(picture.size(), QSize(size, size));
        // A blue tile with something white on it.
        const QColor middle = picture.pixelColor(size / 2, size / 5);
        QVERIFY(middle.blue() > middle.red());
        bool white = false;
        // The scan stops at the first pure white pixel.
        for (int y = 0; y < size && !white; ++y)
            for (int x = 0; x < size && !white; ++x)
                white = picture.pixelColor(x, y) == QColor(Qt::white);
        QVERIFY(white);
    }
}

QTEST_MAIN(TestRibbon)
#include "tst_ribbon.moc"
