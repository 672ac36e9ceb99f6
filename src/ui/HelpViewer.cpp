/*
 * A separate window that reads HTML pages from one folder, with a contents list on the left built
 * from contents.txt and a text browser on the right. The home button and the list both request
 * pages through showPage, which turns a page name into a file URL in the folder. Every page change
 * in the browser, including link clicks and history steps, comes back through followSource, which
 * retitles the window and selects the matching list row. Back and forward follow the browser's
 * history and are enabled only by its availability signals; Esc closes the window.
 */
#include "HelpViewer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QSplitter>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// Qt::Window makes this a window of its own even when a parent is given, so it is not drawn inside
// the parent.
HelpViewer::HelpViewer(const QString& folder, QWidget* parent) : QWidget(parent, Qt::Window), m_folder(folder) {
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("帮助 - 栎川介绍信管理系统"));
    resize(960, 680);

    auto* bar = new QHBoxLayout;
    auto button = [&](const QString& name, const QString& text, const QString& icon, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setIcon(QIcon::fromTheme(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        bar->addWidget(b);
        return b;
    };
    QToolButton* home = button(QStringLiteral("BtnHome"), QStringLiteral("目录"), QStringLiteral("go-home"),
                               QStringLiteral("回到手册目录"));
    m_back = button(QStringLiteral("BtnBack"), QStringLiteral("后退"), QStringLiteral("go-previous"),
                    QStringLiteral("回到上一页 (Alt+←)"));
    m_forward = button(QStringLiteral("BtnForward"), QStringLiteral("前进"), QStringLiteral("go-next"),
                       QStringLiteral("前进到下一页 (Alt+→)"));
    bar->addStretch();

    auto* split = new QSplitter(this);
    m_contents = new QListWidget(split);
    m_contents->setObjectName(QStringLiteral("ListContents"));
    m_browser = new QTextBrowser(split);
    m_browser->setObjectName(QStringLiteral("BrowserPage"));
    // Links to outside addresses are not handed to the desktop, and the search path lets relative
    // names in the pages resolve against the manual's folder.
    m_browser->setOpenExternalLinks(false);
    m_browser->setSearchPaths({folder});
    split->setStretchFactor(1, 1);
    split->setSizes({220, 740});

    QFile contents(QDir(folder).filePath(QStringLiteral("contents.txt")));
    if (contents.open(QIODevice::ReadOnly)) {
        // Each non-empty line is file, tab, title; a line without a tab shows the file name as its
        // title, so "letters.html" alone is listed as letters.html. A missing or unreadable
        // contents.txt leaves the list empty.
        for (const QString& line : QString::fromUtf8(contents.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(QLatin1Char('\t'));
            auto* item = new QListWidgetItem(parts.value(1, parts.value(0)), m_contents);
            item->setData(Qt::UserRole, parts.value(0));
        }
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(split, 1);

    connect(home, &QToolButton::clicked, this, [this] { showPage(QStringLiteral("index.html")); });
    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpViewer::followSource);
    connect(m_contents, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { showPage(item->data(Qt::UserRole).toString()); });
    connect(m_contents, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showPage(item->data(Qt::UserRole).toString()); });
    // Both buttons start disabled until the browser reports history to step through.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
}

void HelpViewer::showPage(const QString& page) {
    // "letters.html#add" splits into the file "letters.html" and the anchor "add"; an empty or
    // absent file falls back to index.html, and the anchor is still set on it.
    QString file = page.section(QLatin1Char('#'), 0, 0);
    if (file.isEmpty() || !QFileInfo::exists(QDir(m_folder).filePath(file)))
        file = QStringLiteral("index.html");
    QUrl url = QUrl::fromLocalFile(QDir(m_folder).filePath(file));
    if (const QString anchor = page.section(QLatin1Char('#'), 1); !anchor.isEmpty())
        url.setFragment(anchor);
    m_browser->setSource(url);
}

// Only the file name is returned, with folder and fragment dropped, so it compares directly with
// the names stored in the contents list.
QString HelpViewer::currentPage() const { return QFileInfo(m_browser->source().toLocalFile()).fileName(); }

void HelpViewer::followSource() {
    const QString page = currentPage();
    setWindowTitle(m_browser->documentTitle().isEmpty()
                       ? QStringLiteral("帮助 - 栎川介绍信管理系统")
                       : m_browser->documentTitle() + QStringLiteral(" - 帮助"));
    for (int i = 0; i < m_contents->count(); ++i) {
        if (m_contents->item(i)->data(Qt::UserRole).toString() == page) {
            // The list's signals are held while its row is set; when no entry matches the page,
            // the previous selection stays.
            const QSignalBlocker block(m_contents);
            m_contents->setCurrentRow(i);
            return;
        }
    }
}

void HelpViewer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
