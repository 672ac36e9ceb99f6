#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class AppContext;
class MainHost;
class QTimer;

// With the register on a server, other clerks change it too. The watch takes the server's notices of changed
// tables and brings the open letter list up to date on the clerk's screen, back on the row the clerk was on;
// when the open account set itself was deleted elsewhere, the list closes with a message. While a dialog is
// open (an editor above all, which works on the list's current row) the notices wait until the clerk is back
// at the main window. With the file engine there are no other clerks and the watch never starts.
class RefListWatch : public QObject {
    Q_OBJECT
public:
    RefListWatch(AppContext& ctx, MainHost& host, QObject* parent = nullptr);

    // Looks for notices every intervalMs milliseconds; does nothing unless the database is on a server.
    void start(int intervalMs = 1500);
    // Takes the notices that came in and acts on them. True when the list was reloaded or closed.
    bool check();

private:
    AppContext& m_ctx;
    MainHost& m_host;
    QTimer* m_timer = nullptr;
    QSet<QString> m_pending; // lower-case names of the tables changed since the list was last brought up to date
    bool m_busy = false;     // a message box of the watch's own is open
};
