/*
 * Reads dialogs.txt into a table from window name to page. Once installed as an application event
 * filter, it turns a plain F1 press in any widget into a page lookup through pageFor and a viewer
 * through open. The installed manual is the application's direct child named "Manual", and install
 * deletes any earlier one first. Outside modal dialogs one viewer is shared; over a modal dialog
 * each F1 makes a new modal one.
 */
#include "Manual.h"

#include "HelpViewer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QWidget>

Manual::Manual(const QString& folder, QObject* parent) : QObject(parent), m_folder(folder) {
    setObjectName(QStringLiteral("Manual"));
    QFile table(QDir(folder).filePath(QStringLiteral("dialogs.txt")));
    if (table.open(QIODevice::ReadOnly)) {
        // Only lines with exactly two tab-separated parts count. Trimming drops spaces and a
        // trailing carriage return, and a repeated window name keeps the later page.
        for (const QString& line : QString::fromUtf8(table.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(QLatin1Char('\t'));
            if (parts.size() == 2)
                m_pages.insert(parts[0].trimmed(), parts[1].trimmed());
        }
    }
}

Manual* Manual::instance() {
    return qApp ? qApp->findChild<Manual*>(QStringLiteral("Manual"), Qt::FindDirectChildrenOnly) : nullptr;
}

Manual* Manual::install(const QString& folder) {
    if (!qApp)
        return nullptr;
    delete instance();
    if (folder.isEmpty())
        return nullptr;
    auto* manual = new Manual(folder, qApp);
    qApp->installEventFilter(manual);
    return manual;
}

QString Manual::pageFor(const QWidget* widget) const {
    // The walk goes from the widget's window to its parent's window and on up, trying the class
    // chain before the object name in each. A message box over a TFrmAddEditRef finds nothing for
    // its own classes or its empty name, then takes letters.html from the window below.
    for (const QWidget* window = widget ? widget->window() : nullptr; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        for (const QMetaObject* meta = window->metaObject(); meta; meta = meta->superClass()) {
            const auto found = m_pages.constFind(QString::fromLatin1(meta->className()));
            if (found != m_pages.constEnd())
                return *found;
        }
        const auto named = m_pages.constFind(window->objectName());
        if (!window->objectName().isEmpty() && named != m_pages.constEnd())
            return *named;
    }
    return QStringLiteral("index.html");
}

HelpViewer* Manual::open(const QString& page, QWidget* parent) {
    QWidget* over = parent ? parent->window() : nullptr;
    HelpViewer* viewer = nullptr;
    if (QApplication::activeModalWidget()) {
        // Over a modal dialog the manual is modal too, or the dialog would keep every click from it.
        viewer = new HelpViewer(m_folder, QApplication::activeModalWidget());
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->setWindowModality(Qt::ApplicationModal);
    } else {
        // m_shared is a QPointer, so once closing deletes the viewer it reads null and a new one
        // is made; until then the viewer keeps the parent it was first made over.
        if (!m_shared) {
            m_shared = new HelpViewer(m_folder, over);
            m_shared->setAttribute(Qt::WA_DeleteOnClose);
        }
        viewer = m_shared;
    }
    viewer->showPage(page.isEmpty() ? QStringLiteral("index.html") : page);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}

bool Manual::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only an unmodified, non-repeating F1 counts, and never inside a viewer, so F1 there
        // reaches the viewer; a handled press is consumed, so the widget never sees it.
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && widget && !key->isAutoRepeat() &&
            !qobject_cast<HelpViewer*>(widget->window())) {
            open(pageFor(widget), widget);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
