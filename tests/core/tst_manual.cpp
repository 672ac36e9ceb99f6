// The manual: every window of the program has its page, and F1 opens it, over a modal dialog too.
#include "support/TestEnv.h"

#include "admin/SetPass.h"
#include "reports/ReportMacros.h"
#include "shell/Main.h"
#include "ui/HelpViewer.h"
#include "ui/Manual.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QToolButton>
#include <QRegularExpression>
#include <QSet>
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
    void everyMacroTheManualNamesIsOne();
    void picturesAreTheScreensOfThisBuild();
    void cliPageNamesEveryCommandAndOption();
    void helpOfACommandNamesIt_data();
    void helpOfACommandNamesIt();
    void glossaryNamesEveryScreenAndClass();

private:
    static QString readText(const QString& path) {
        QFile f(path);
        // An unreadable file yields an empty string rather than a failure, so callers see no lines
        // and no matches instead of stopping.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The command-line tool in a fresh program folder: what it writes to standard output and error.
    static QString runCli(const QString& folder, const QStringList& args, int* code = nullptr) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // The tool runs with the test's folder as its home and runtime directory, and on the
        // offscreen platform so no display is needed.
        e.insert(QStringLiteral("INTRO_LETTERS_HOME"), folder);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(CLI_PATH), args);
        // Waits up to sixty seconds; on a timeout the exit code and whatever output was collected
        // are taken as they stand.
        p.waitForFinished(60000);
        if (code)
            *code = p.exitCode();
        // Standard output comes first and standard error after it, so the order in which the two
        // streams were interleaved is not kept.
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }
    // The commands the tool lists when run alone: the first word of each row under its heading.
    static QStringList cliCommands(const QString& folder) {
        const QString usage = runCli(folder, {});
        QStringList commands;
        // A row is two spaces of indent, then a lowercase word that may hold hyphens; for example
        // "  export  write letters" gives "export".
        const QRegularExpression row(QStringLiteral("^  ([a-z][a-z-]*)\\b"));
        bool inTable = false;
        for (const QString& line : usage.split(QLatin1Char('\n'))) {
            // Rows count only after the heading line has been seen, so indented lines in any text
            // printed before the table are not taken as commands.
            if (line.startsWith(QStringLiteral("命令"))) {
                inTable = true;
            } else if (const auto m = row.match(line); inTable && m.hasMatch()) {
                commands << m.captured(1);
            }
        }
        return commands;
    }
    // The long options a command's --help lists, but --help itself.
    static QStringList cliOptions(const QString& folder, const QString& command) {
        const QString help = runCli(folder, {command, QStringLiteral("--help")});
        QStringList options;
        const QRegularExpression option(QStringLiteral("^\\s+(?:-\\S+,\\s*)*(--[a-z][a-z-]*)"));
        for (const QString& line : help.split(QLatin1Char('\n')))
            if (const auto m = option.match(line); m.hasMatch() && m.captured(1) != QLatin1String("--help"))
                options << m.captured(1);
        return options;
    }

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
        // Sorted, so a failure report lists the classes in a stable order.
        found.sort();
        return found;
    }
    static HelpViewer* openViewer() {
        // Returns the first visible HelpViewer among the top-level widgets; null means none is
        // showing, which the tests use to check that a viewer was closed or never opened.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* viewer = qobject_cast<HelpViewer*>(w); viewer && viewer->isVisible())
                return viewer;
        return nullptr;
    }
};

void TestManual::cleanup() {
    // Runs after every test function and deletes each HelpViewer, so the next test's openViewer()
    // cannot find one left over from an earlier test.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<HelpViewer*>(w))
            delete w;
    // Uninstalling with an empty path takes F1 away again, so a test that installs the manual
    // leaves no key behind for the next one.
    Manual::install(QString());
}

void TestManual::everyWindowHasItsPage() {
    const QStringList classes = windowClasses();
    // Guards the scan itself: if the header reading broke and found nothing, the loop below would
    // pass with no checks, so two known classes must be present; the message prints everything
    // found.
    QVERIFY2(classes.contains(QStringLiteral("TFrmAddEditRef")) && classes.contains(QStringLiteral("TFrmMain")),
             qPrintable(classes.join(QLatin1Char(' '))));
    const Manual manual(QStringLiteral(MANUAL_DIR));
    for (const QString& name : classes) {
        const QString page = manual.pages().value(name);
        QVERIFY2(!page.isEmpty(), qPrintable(name + QStringLiteral(" has no page in the manual")));
        // pages() maps a window name to a file name relative to the manual folder, so the file is
        // checked at that path.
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
    // The reverse check: each key in the manual's table must be a scanned class or a .ui top-level
    // object name.
    for (auto it = manual.pages().cbegin(); it != manual.pages().cend(); ++it)
        QVERIFY2(classes.contains(it.key()) || objectNames.contains(it.key()),
                 qPrintable(it.key() + QStringLiteral(" is in the manual's table but no window is called so")));
}

void TestManual::pagesLinkOnlyToPagesThatExist() {
    // The build refuses a broken link in the source; the pages it wrote must hold to that too.
    const QDir dir(QStringLiteral(MANUAL_DIR));
    // The capture stops at a quote or '#', so a fragment is dropped and only the file is checked;
    // href="letters.html#top" checks letters.html.
    const QRegularExpression ref(QStringLiteral("(?:href|src)=\"([^\"#:]+)[^\"]*\""));
    const QStringList pages = dir.entryList({QStringLiteral("*.html")});
    // index.html must exist, so an empty output folder cannot pass with no pages to check.
    QVERIFY(pages.contains(QStringLiteral("index.html")));
    for (const QString& page : pages) {
        QFile f(dir.filePath(page));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        // A link still ending in .md" would point at a source page the built manual does not hold.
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
    // pageFor() resolves a widget to its page; the password dialog maps to users.html.
    QCOMPARE(manual.pageFor(&dialog), QStringLiteral("users.html"));
    // A box standing on the dialog (a message, a small question) takes the dialog's page.
    QWidget box(&dialog, Qt::Window);
    // The field sits in a separate top-level window parented to the dialog, so pageFor() has to
    // walk past a window boundary to reach the dialog.
    auto* field = new QLineEdit(&box);
    QCOMPARE(manual.pageFor(field), QStringLiteral("users.html"));
    // A plain window no one knows: the contents.
    QWidget stray;
    // A parentless widget with no table entry falls back to the contents page.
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
        // The lambda is queued with a zero delay so it runs only once exec() below has started the
        // dialog's own event loop; exec() blocks, so anything written after it would run only
        // after the dialog had already closed.
        QWidget* focus = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
        // F1 goes to the focused child when there is one, because the key is expected to reach the
        // manual from wherever focus sits inside the dialog; with nothing focused the dialog
        // itself gets it.
        QTest::keyClick(focus, Qt::Key_F1);
        if (HelpViewer* viewer = openViewer()) {
            shown = viewer->currentPage();
            modal = viewer->isModal();
            // Escape closes the viewer; processEvents() lets the close finish before the dialog's
            // visibility is read.
            QTest::keyClick(viewer, Qt::Key_Escape);
            QApplication::processEvents();
        }
        dialogStillOpen = dialog.isVisible();
        // Rejecting the dialog ends exec(), so the checks after it can run.
        dialog.reject();
    });
    dialog.exec();
    QCOMPARE(shown, QStringLiteral("users.html"));
    QVERIFY(modal);
    QVERIFY(dialogStillOpen);
    // After Escape no visible viewer may remain.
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
    // With no known window behind the focus, F1 opens the contents page.
    QCOMPARE(viewer->currentPage(), QStringLiteral("index.html"));
    QVERIFY(!viewer->browser()->toPlainText().isEmpty());
    // The contents list leads to a page.
    QVERIFY(viewer->browser()->toPlainText().contains(QStringLiteral("开具介绍信")));
    // Moves to another page directly and checks that its text loads, so links out of the contents
    // lead somewhere readable.
    viewer->showPage(QStringLiteral("letters.html"));
    QVERIFY(viewer->browser()->toPlainText().contains(QStringLiteral("介绍信号")));
    // No manual, no key: F1 does nothing once it is taken away.
    Manual::install(QString());
    viewer->close();
    // After uninstalling and closing the viewer, F1 must open nothing, so openViewer() has to come
    // back null.
    QTest::keyClick(field, Qt::Key_F1);
    QVERIFY(!openViewer());
}

void TestManual::helpButtonOpensTheManualBeforeAnyChm() {
    TestEnv env;
    QVERIFY(env.ok());
    // A program folder with the manual and an old Help.chm: the manual is what opens, and no box.
    const QDir from(QStringLiteral(MANUAL_DIR));
    // Builds a program folder holding a copy of the built manual and an empty Help.chm beside it,
    // so both help sources are present when the main window's button is pressed.
    QDir().mkpath(env.folder() + QStringLiteral("/manual"));
    for (const QString& name : from.entryList(QDir::Files))
        QVERIFY(QFile::copy(from.filePath(name), env.folder() + QStringLiteral("/manual/") + name));
    QFile chm(env.folder() + QStringLiteral("/Help.chm"));
    QVERIFY(chm.open(QIODevice::WriteOnly));
    chm.close();
    TFrmMain main(env.ctx());
    QToolButton* help = main.findChild<QToolButton*>(QStringLiteral("bsSkinBtnHelp"));
    QVERIFY(help);
    // The test never enters an event loop here, so the viewer must already be showing when click()
    // returns, which means it opens without blocking.
    help->click();
    HelpViewer* viewer = openViewer();
    QVERIFY(viewer);
    QCOMPARE(viewer->currentPage(), QStringLiteral("index.html"));
    QVERIFY(env.script.shown.isEmpty());
    QVERIFY(env.script.openedUrls.isEmpty());
    // The main window is not blocked by it: a second press shows the same window again.
    help->click();
    // openViewer() returns the first visible viewer, so getting the same pointer back shows the
    // second press reused the open window rather than adding another.
    QCOMPARE(openViewer(), viewer);
}

void TestManual::everyMacroTheManualNamesIsOne() {
    // A clerk copies a macro from the manual into a template: it must be one the reports answer. A brace after
    // "$" is the shell's, not a macro.
    const QStringList known = ReportMacros::allMacros();
    // A macro is a braced word holding no whitespace, braces or backtick and not preceded by '$';
    // "{x}" counts, while "${HOME}" and a brace group containing a space do not.
    const QRegularExpression macro(QStringLiteral("(?<!\\$)\\{[^{}\\s`]+\\}"));
    QDirIterator pages(QStringLiteral(SOURCE_ROOT "/doc/manual"), {QStringLiteral("*.md")}, QDir::Files);
    int named = 0;
    while (pages.hasNext()) {
        const QString page = pages.next();
        for (auto m = macro.globalMatch(readText(page)); m.hasNext();) {
            const QString name = m.next().captured(0);
            QVERIFY2(known.contains(name), qPrintable(QFileInfo(page).fileName() + QStringLiteral(" names ") + name +
                                                      QStringLiteral(", which no report answers")));
            ++named;
        }
    }
    // Requires at least one hit, so a regex or folder change that matches nothing cannot pass
    // silently.
    QVERIFY2(named > 0, "the scan found no macro at all in the manual");
}

void TestManual::picturesAreTheScreensOfThisBuild() {
    // The manual keeps no pictures of its own: each is the screen this build drew, so none can be older than
    // the window it shows.
    QDirIterator kept(QStringLiteral(SOURCE_ROOT "/doc/manual"), {QStringLiteral("*.png"), QStringLiteral("*.jpg")},
                      QDir::Files, QDirIterator::Subdirectories);
    // On failure the message names the first picture found in the source folder.
    QVERIFY2(!kept.hasNext(), qPrintable(kept.hasNext() ? kept.next() : QString()));
    const QDir built(QStringLiteral(MANUAL_DIR "/images"));
    const QStringList pictures = built.entryList({QStringLiteral("*.png")}, QDir::Files);
    // One known picture must be present, so an empty images folder does not pass with nothing
    // compared.
    QVERIFY(pictures.contains(QStringLiteral("letter-new.png")));
    for (const QString& name : pictures) {
        QFile shown(built.filePath(name));
        QFile drawn(QStringLiteral(MANUAL_SCREENS "/") + name);
        QVERIFY2(shown.open(QIODevice::ReadOnly) && drawn.open(QIODevice::ReadOnly), qPrintable(name));
        // Each built picture is compared byte for byte with the screen of the same name in
        // MANUAL_SCREENS; any difference fails.
        QVERIFY2(shown.readAll() == drawn.readAll(), qPrintable(name + QStringLiteral(" is not this build's screen")));
    }
}

void TestManual::cliPageNamesEveryCommandAndOption() {
    // cli.md has a section "## `command` ..." for every command the tool lists, and that section names every
    // option the command's --help lists: an option added to the tool without a word in the manual fails here.
    TestEnv env;
    QVERIFY(env.ok());
    env.db().close();
    const QStringList commands = cliCommands(env.folder());
    QVERIFY2(commands.contains(QStringLiteral("export")) && commands.contains(QStringLiteral("migrate")),
             qPrintable(commands.join(QLatin1Char(' '))));
    QHash<QString, QString> sections;
    const QRegularExpression heading(QStringLiteral("^## `([a-z][a-z-]*)"));
    QString current;
    for (const QString& line : readText(QStringLiteral(SOURCE_ROOT "/doc/manual/cli.md")).split(QLatin1Char('\n'))) {
        // Every heading line resets the current section; only "## `name" headings open a new one,
        // so text under any other heading belongs to no command.
        if (line.startsWith(QStringLiteral("#"))) {
            const auto m = heading.match(line);
            current = m.hasMatch() ? m.captured(1) : QString();
        }
        if (!current.isEmpty())
            sections[current] += line + QLatin1Char('\n');
    }
    for (const QString& command : commands) {
        QVERIFY2(sections.contains(command), qPrintable(QStringLiteral("cli.md has no section for ") + command));
        const QStringList options = cliOptions(env.folder(), command);
        for (const QString& option : options) {
            // The lookahead stops a longer option from counting: "--out" is not found inside
            // "--output", because a lowercase letter follows it there.
            const QRegularExpression word(QRegularExpression::escape(option) + QStringLiteral("(?![a-z-])"));
            QVERIFY2(sections.value(command).contains(word),
                     qPrintable(QStringLiteral("cli.md does not say what %1 %2 does").arg(command, option)));
        }
    }
    // Guards the option parsing: if cliOptions() read nothing, every inner loop above would pass
    // with no checks, so render --help must yield at least one option.
    QVERIFY2(!cliOptions(env.folder(), QStringLiteral("render")).isEmpty(), "no option read from render --help");
}

void TestManual::helpOfACommandNamesIt_data() {
    QTest::addColumn<QString>("command");
    QTemporaryDir folder;
    // The rows come from running the tool alone in a temporary folder, which is removed when this
    // function returns; each command becomes one row named after itself.
    for (const QString& command : cliCommands(folder.path()))
        QTest::newRow(qPrintable(command)) << command;
}

void TestManual::helpOfACommandNamesIt() {
    QFETCH(QString, command);
    TestEnv env;
    QVERIFY(env.ok());
    env.db().close();
    int code = -1;
    const QString help = runCli(env.folder(), {command, QStringLiteral("--help")}, &code);
    QCOMPARE(code, 0);
    // Only the first line of the help output is checked.
    const QString first = help.section(QLatin1Char('\n'), 0, 0);
    // The usage line must hold "intro-letters-cli " and the command, followed by a space or at the
    // very end of the line, so "export" is not satisfied by "exports".
    QVERIFY2(first.contains(QStringLiteral("intro-letters-cli ") + command + QLatin1Char(' ')) ||
                 first.endsWith(QStringLiteral("intro-letters-cli ") + command),
             qPrintable(first));
}

void TestManual::glossaryNamesEveryScreenAndClass() {
    // Each folder's section of doc/glossary.md: the units (and classes) its rows name.
    QHash<QString, QSet<QString>> unitsIn, classesIn;
    // Takes backticked paths that start with src/, dropping one trailing slash; "`src/admin/`"
    // gives "src/admin".
    const QRegularExpression folderName(QStringLiteral("`(src/[^`]*[^/`])/?`"));
    QStringList folders;
    for (const QString& line : readText(QStringLiteral(SOURCE_ROOT "/doc/glossary.md")).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("#"))) {
            folders.clear();
            for (auto m = folderName.globalMatch(line); m.hasNext();)
                folders << m.next().captured(1);
            continue;
        }
        const QStringList cells = line.split(QLatin1Char('|'));
        // A table row "| a | b | c |" splits into five cells, the first empty, so fewer than four
        // means the line is no row; the header row and the --- separator are skipped, as is any
        // row before a heading names a folder.
        if (folders.isEmpty() || cells.size() < 4 || cells.at(1).trimmed() == QLatin1String("unit") ||
            cells.at(1).trimmed().startsWith(QLatin1String("---")))
            continue;
        // One cell may list several units separated by commas; each must exist as a .h or .cpp in
        // at least one of the heading's folders, and the classes in the third cell are credited to
        // each folder where it does.
        for (QString unit : cells.at(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            unit = unit.trimmed();
            bool there = false;
            for (const QString& folder : std::as_const(folders)) {
                const QString base = QStringLiteral(SOURCE_ROOT "/") + folder + QLatin1Char('/') + unit;
                if (QFile::exists(base + QStringLiteral(".h")) || QFile::exists(base + QStringLiteral(".cpp"))) {
                    unitsIn[folder].insert(unit);
                    for (const QString& c : cells.at(2).split(QLatin1Char(','), Qt::SkipEmptyParts))
                        classesIn[folder].insert(c.trimmed());
                    there = true;
                }
            }
            QVERIFY2(there, qPrintable(QStringLiteral("the glossary names %1 in %2, where it is not")
                                           .arg(unit, folders.join(QStringLiteral(", ")))));
        }
    }
    // Every screen and every class of the old program's T-names has its row, in its own folder.
    const QRegularExpression tClass(QStringLiteral("^\\s*class\\s+(T[A-Z]\\w*)\\b(?!\\s*;)"),
                                    QRegularExpression::MultilineOption);
    int checked = 0;
    QDirIterator it(QStringLiteral(SOURCE_ROOT "/src"), {QStringLiteral("*.h"), QStringLiteral("*.ui")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        // A path relative to the source root, such as "src/admin", which is the same form the
        // glossary headings give.
        const QString folder = QDir(QStringLiteral(SOURCE_ROOT)).relativeFilePath(file.absolutePath());
        const QString unit = file.completeBaseName();
        QStringList classes;
        if (file.suffix() == QLatin1String("h"))
            for (auto m = tClass.globalMatch(readText(file.filePath())); m.hasNext();)
                classes << m.next().captured(1);
        // Every .ui file needs a row; a header needs one only when it declares a T-class.
        if (file.suffix() == QLatin1String("ui") || !classes.isEmpty()) {
            QVERIFY2(unitsIn.value(folder).contains(unit),
                     qPrintable(QStringLiteral("doc/glossary.md has no row for %1 under %2").arg(unit, folder)));
            ++checked;
        }
        for (const QString& c : std::as_const(classes))
            QVERIFY2(classesIn.value(folder).contains(c),
                     qPrintable(QStringLiteral("doc/glossary.md does not name %1 under %2").arg(c, folder)));
    }
    // Requires more than twenty files to have been checked, so a scan that found almost nothing
    // cannot pass.
    QVERIFY2(checked > 20, "the scan found almost no screen or T-class in src/");
}

QTEST_MAIN(TestManual)
#include "tst_manual.moc"
