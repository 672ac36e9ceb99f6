// The manual: every window of the program has its page, and F1 opens it, over a modal dialog too.
#include "support/TestEnv.h"

#include "admin/SetPass.h"
#include "shell/Main.h"
#include "ui/HelpViewer.h"
#include "ui/Manual.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QToolButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

class TestManual : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void everyWindowHasItsPage();
    void pagesLinkOnlyToPagesThatExist();
    void pageOfAWindow();
    void f1InAModalDialogOpensItsPageOverIt();
    void f1ElsewhereGoesToTheContents();
    void helpButtonOpensTheManualBeforeAnyChm();

private:
    // Every window class of the program, read from its headers: what a new dialog adds without a page fails here.
    static QStringList windowClasses() {
        QStringList found;
        const QRegularExpression declaration(
            QStringLiteral("class\\s+(\\w+)\\s*(?:final\\s*)?:\\s*public\\s+(?:QDialog|QMainWindow)\\b"));
        QDirIterator it(QStringLiteral(SOURCE_ROOT "/src"), {QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (auto m = declaration.globalMatch(QString::fromUtf8(f.readAll())); m.hasNext();)
                found << m.next().captured(1);
        }
        found.sort();
        return found;
    }
    static HelpViewer* openViewer() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* viewer = qobject_cast<HelpViewer*>(w); viewer && viewer->isVisible())
                return viewer;
        return nullptr;
    }
};

void TestManual::cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<HelpViewer*>(w))
            delete w;
    Manual::install(QString());
}

void TestManual::everyWindowHasItsPage() {
    const QStringList classes = windowClasses();
    QVERIFY2(classes.contains(QStringLiteral("TFrmAddEditRef")) && classes.contains(QStringLiteral("TFrmMain")),
             qPrintable(classes.join(QLatin1Char(' '))));
    const Manual manual(QStringLiteral(MANUAL_DIR));
    for (const QString& name : classes) {
        const QString page = manual.pages().value(name);
        QVERIFY2(!page.isEmpty(), qPrintable(name + QStringLiteral(" has no page in the manual")));
        QVERIFY2(QFile::exists(QStringLiteral(MANUAL_DIR "/") + page), qPrintable(name + QStringLiteral(": ") + page));
    }
    // And no page is promised to a window that is gone (a class, or a window's object name in a .ui file).
    QStringList objectNames;
    QDirIterator ui(QStringLiteral(SOURCE_ROOT "/src"), {QStringLiteral("*.ui")}, QDir::Files, QDirIterator::Subdirectories);
    const QRegularExpression top(QStringLiteral("<widget class=\"\\w+\" name=\"(\\w+)\""));
    while (ui.hasNext()) {
        QFile f(ui.next());
        if (f.open(QIODevice::ReadOnly))
            objectNames << top.match(QString::fromUtf8(f.readAll())).captured(1);
    }
    for (auto it = manual.pages().cbegin(); it != manual.pages().cend(); ++it)
        QVERIFY2(classes.contains(it.key()) || objectNames.contains(it.key()),
                 qPrintable(it.key() + QStringLiteral(" is in the manual's table but no window is called so")));
}

void TestManual::pagesLinkOnlyToPagesThatExist() {
    // The build refuses a broken link in the source; the pages it wrote must hold to that too.
    const QDir dir(QStringLiteral(MANUAL_DIR));
    const QRegularExpression ref(QStringLiteral("(?:href|src)=\"([^\"#:]+)[^\"]*\""));
    const QStringList pages = dir.entryList({QStringLiteral("*.html")});
    QVERIFY(pages.contains(QStringLiteral("index.html")));
    for (const QString& page : pages) {
        QFile f(dir.filePath(page));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        QVERIFY2(!html.contains(QLatin1String(".md\"")), qPrintable(page));
        for (auto m = ref.globalMatch(html); m.hasNext();) {
            const QString target = m.next().captured(1);
            QVERIFY2(dir.exists(target), qPrintable(page + QStringLiteral(" -> ") + target));
        }
    }
}

void TestManual::pageOfAWindow() {
    TestEnv env;
    QVERIFY(env.ok());
    const Manual manual(QStringLiteral(MANUAL_DIR));
    TFrmSetPass dialog(env.ctx());
    QCOMPARE(manual.pageFor(&dialog), QStringLiteral("users.html"));
    // A box standing on the dialog (a message, a small question) takes the dialog's page.
    QWidget box(&dialog, Qt::Window);
    auto* field = new QLineEdit(&box);
    QCOMPARE(manual.pageFor(field), QStringLiteral("users.html"));
    // A plain window no one knows: the contents.
    QWidget stray;
    QCOMPARE(manual.pageFor(&stray), QStringLiteral("index.html"));
}

void TestManual::f1InAModalDialogOpensItsPageOverIt() {
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(Manual::install(QStringLiteral(MANUAL_DIR)));
    TFrmSetPass dialog(env.ctx());
    QString shown;
    bool modal = false;
    bool dialogStillOpen = false;
    QTimer::singleShot(0, &dialog, [&] {
        QWidget* focus = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
        QTest::keyClick(focus, Qt::Key_F1);
        if (HelpViewer* viewer = openViewer()) {
            shown = viewer->currentPage();
            modal = viewer->isModal();
            QTest::keyClick(viewer, Qt::Key_Escape);
            QApplication::processEvents();
        }
        dialogStillOpen = dialog.isVisible();
        dialog.reject();
    });
    dialog.exec();
    QCOMPARE(shown, QStringLiteral("users.html"));
    QVERIFY(modal);
    QVERIFY(dialogStillOpen);
    QVERIFY(!openViewer());
}

void TestManual::f1ElsewhereGoesToTheContents() {
    QVERIFY(Manual::install(QStringLiteral(MANUAL_DIR)));
    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F1);
    HelpViewer* viewer = openViewer();
    QVERIFY(viewer);
    QCOMPARE(viewer->currentPage(), QStringLiteral("index.html"));
    QVERIFY(!viewer->browser()->toPlainText().isEmpty());
    // The contents list leads to a page.
    QVERIFY(viewer->browser()->toPlainText().contains(QStringLiteral("开具介绍信")));
    viewer->showPage(QStringLiteral("letters.html"));
    QVERIFY(viewer->browser()->toPlainText().contains(QStringLiteral("介绍信号")));
    // No manual, no key: F1 does nothing once it is taken away.
    Manual::install(QString());
    viewer->close();
    QTest::keyClick(field, Qt::Key_F1);
    QVERIFY(!openViewer());
}

void TestManual::helpButtonOpensTheManualBeforeAnyChm() {
    TestEnv env;
    QVERIFY(env.ok());
    // A program folder with the manual and an old Help.chm: the manual is what opens, and no box.
    const QDir from(QStringLiteral(MANUAL_DIR));
    QDir().mkpath(env.folder() + QStringLiteral("/manual"));
    for (const QString& name : from.entryList(QDir::Files))
        QVERIFY(QFile::copy(from.filePath(name), env.folder() + QStringLiteral("/manual/") + name));
    QFile chm(env.folder() + QStringLiteral("/Help.chm"));
    QVERIFY(chm.open(QIODevice::WriteOnly));
    chm.close();
    TFrmMain main(env.ctx());
    QToolButton* help = main.findChild<QToolButton*>(QStringLiteral("bsSkinBtnHelp"));
    QVERIFY(help);
    help->click();
    HelpViewer* viewer = openViewer();
    QVERIFY(viewer);
    QCOMPARE(viewer->currentPage(), QStringLiteral("index.html"));
    QVERIFY(env.script.shown.isEmpty());
    QVERIFY(env.script.openedUrls.isEmpty());
    // The main window is not blocked by it: a second press shows the same window again.
    help->click();
    QCOMPARE(openViewer(), viewer);
}

QTEST_MAIN(TestManual)
#include "tst_manual.moc"
