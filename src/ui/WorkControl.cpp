#include "WorkControl.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

void WorkControl::setText(const QString& text) {
    const QMutexLocker lock(&m_textLock);
    m_text = text;
    m_textChanged = true;
}

QString WorkControl::takeText() {
    const QMutexLocker lock(&m_textLock);
    if (!m_textChanged)
        return {};
    m_textChanged = false;
    return m_text.isNull() ? QStringLiteral("") : m_text;
}

void WorkControl::onWindowThread(const std::function<void()>& fn) {
    if (QThread::currentThread() == m_window->thread()) {
        fn();
        return;
    }
    // The window's thread is in the helper's waiting loop, never blocked on this worker, so the call is answered.
    QMetaObject::invokeMethod(m_window, fn, Qt::BlockingQueuedConnection);
}
