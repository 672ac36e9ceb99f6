#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

// The worker's side of a piece of long work: where it says how far it has come, where it learns that the
// clerk pressed 取消, and how it asks the window's thread something (a question to the clerk) and waits for the
// answer. Everything here may be called from the worker; the window reads it on its own thread.
class WorkControl {
public:
    explicit WorkControl(QObject* windowThreadObject) : m_window(windowThreadObject) {}
    WorkControl(const WorkControl&) = delete;
    WorkControl& operator=(const WorkControl&) = delete;

    // True once 取消 was pressed; the work stops at its next safe point and says so in its result.
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }

    // How far the work has come; total <= 0 means the end is not known. Cheap enough to call per row: the
    // window looks at the latest figures a few times a second, never at every call.
    void setProgress(qint64 done, qint64 total) {
        m_done.store(done, std::memory_order_relaxed);
        m_total.store(total, std::memory_order_relaxed);
    }
    void setText(const QString& text);

    // Runs fn on the window's thread and returns when it has run (a question to the clerk in the middle of the
    // work). From the window's own thread it simply runs.
    void onWindowThread(const std::function<void()>& fn);

    // The window's view.
    qint64 done() const { return m_done.load(std::memory_order_relaxed); }
    qint64 total() const { return m_total.load(std::memory_order_relaxed); }
    // The text set since the last call, or a null string when it has not changed.
    QString takeText();

private:
    QObject* m_window;
    std::atomic<bool> m_cancelled{false};
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    QMutex m_textLock;
    QString m_text;
    bool m_textChanged = false;
};
