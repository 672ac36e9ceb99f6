#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class HelpViewer;
class QWidget;

// The program's manual and its F1 key. The manual is a folder of HTML pages with dialogs.txt, which names the
// page of each window ("TFrmAddEditRef<tab>letters.html"). F1 anywhere in a window opens that window's page: the
// window is known by its class, or a base class of it, or its object name; a window the table does not know
// (a message box) takes the page of the window it stands on, and the contents page is the last resort.
class Manual : public QObject {
    Q_OBJECT
public:
    // Puts the manual of folder in place for the application: F1 works in every window from now on. With an
    // empty folder (no manual found) nothing is installed.
    static Manual* install(const QString& folder);
    // The installed manual, or nullptr.
    static Manual* instance();

    explicit Manual(const QString& folder, QObject* parent = nullptr);
    QString folder() const { return m_folder; }
    // The page that F1 in window (or any widget in it) opens.
    QString pageFor(const QWidget* widget) const;
    // The table as read: window name to page.
    const QHash<QString, QString>& pages() const { return m_pages; }
    // Shows page (index.html when empty) over parent's window, which the manual window must not hide behind a
    // modal dialog: over a modal dialog it is modal itself, and closing it goes back there.
    HelpViewer* open(const QString& page, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_folder;
    QHash<QString, QString> m_pages;
    QPointer<HelpViewer> m_shared; // the one beside the main window, reused
};
