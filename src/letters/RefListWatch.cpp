/*
 * Polls the server's change notices on a timer and accumulates them in m_pending. When no dialog,
 * popup or background task is active, it either closes the open account set (if that set was
 * deleted elsewhere) or reloads the letter list while keeping the row.
 */
#include "letters/RefListWatch.h"

#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/MainHost.h"
#include "db/Database.h"
#include "letters/RefItem.h"
#include "ui/BackgroundTask.h"
#include "ui/Prompt.h"

#include <QApplication>
#include <QTimer>

RefListWatch::RefListWatch(AppContext& ctx, MainHost& host, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_host(host) {}

// With the file engine no timer is ever made. Calling start() again reuses the timer with the new
// interval.
void RefListWatch::start(int intervalMs) {
    if (!m_ctx.connection().isServer())
        return;
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &RefListWatch::check);
    }
    m_timer->start(intervalMs);
}

bool RefListWatch::check() {
    Database& db = m_ctx.connection();
    // Notices are taken on every tick, even when acting on them is put off, so they pile up in
    // m_pending until a later tick can handle them.
    for (const QString& table : db.takeChanges())
        m_pending.insert(table.toLower());
    // m_busy stops a tick that fires while the watch's own message is open from acting a second
    // time.
    if (m_pending.isEmpty() || m_busy)
        return false;
    // Long work may be reading the list on a worker: the list stays as it is until the work has ended.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || BackgroundTask::isRunning())
        return false;
    // With no set open there is no list to update, so the pending notices are dropped.
    if (m_ctx.CurrentItemID == 0) {
        m_pending.clear();
        return false;
    }
    const bool setsChanged = m_pending.contains(QStringLiteral("r_item"));
    const bool lettersChanged = m_pending.contains(QStringLiteral("r_reflist"));
    if (!setsChanged && !lettersChanged) {
        m_pending.clear();
        return false;
    }
    if (setsChanged) {
        bool ok = false;
        const qint64 count = db.scalar(QStringLiteral("Select Count(*) From R_Item Where ItemID=?"),
                                       {m_ctx.CurrentItemID}, nullptr, &ok)
                                 .toLongLong();
        // Returning before m_pending is cleared keeps the notices for the next tick.
        if (!ok)
            return false; // the server is away: the notices keep until it answers again
        if (count == 0) {
            m_pending.clear();
            CloseOpenSet(m_ctx, m_host);
            m_busy = true;
            m_ctx.prompt.information(QStringLiteral("当前账套已被其他用户删除，介绍信列表已关闭。"));
            m_busy = false;
            return true;
        }
    }
    m_pending.clear();
    if (lettersChanged)
        m_host.RefListQuery().ReloadKeepingRow();
    // True only after a reload. A change to R_Item that left the open set in place returns false.
    return lettersChanged;
}
