#include "BackgroundTask.h"

#include "ProgressWindow.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace BackgroundTask {

namespace {

int g_running = 0;

// How often the window looks at the work's figures: often enough to move smoothly, rarely enough to cost nothing.
constexpr int kFollowMs = 50;

// Until a modal window stands in front (the progress window, or a question the work asks), the clerk's
// clicks and keys are dropped, as a modal window would drop them: windows that wait for the work must not
// start other work meanwhile.
class InputGuard : public QObject {
public:
    InputGuard() { qApp->installEventFilter(this); }
    ~InputGuard() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            return QApplication::activeModalWidget() == nullptr;
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};

} // namespace

bool isRunning() { return g_running > 0; }

void runWork(const Options& options, const std::function<void(WorkControl&)>& work) {
    QObject windowSide; // answers WorkControl::onWindowThread on this thread
    WorkControl control(&windowSide);
    control.setText(options.text);
    std::exception_ptr thrown;
    bool finished = false;

    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work(control);
        } catch (...) {
            thrown = std::current_exception();
        }
    }));
    worker->setObjectName(QStringLiteral("BackgroundTask"));
    // Emitted on the worker, delivered here through the loop.
    QObject::connect(worker.get(), &QThread::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });

    ++g_running;
    std::unique_ptr<ProgressWindow> window;
    QTimer follow;
    QTimer appear;
    const bool widgets = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    // The window the clerk was in: the progress window stands over it and hands the focus back to it.
    const QPointer<QWidget> before = widgets ? QApplication::activeWindow() : nullptr;
    if (widgets) {
        QObject::connect(&follow, &QTimer::timeout, &loop, [&] { window->follow(control); });
        appear.setSingleShot(true);
        // The window is made only when the work outlasts showAfterMs: quick work leaves no trace in the
        // window system (focus and activation stay where they were).
        QObject::connect(&appear, &QTimer::timeout, &loop, [&] {
            if (finished)
                return;
            window = std::make_unique<ProgressWindow>(options.parent ? options.parent : before.data(), options.title,
                                                      options.text, options.cancellable);
            if (options.cancellable)
                QObject::connect(window.get(), &QProgressDialog::canceled, &loop, [&] {
                    control.cancel();
                    window->setLabelText(QStringLiteral("正在取消……"));
                });
            window->follow(control);
            window->show();
            follow.start(kFollowMs);
        });
    }

    std::unique_ptr<InputGuard> guard;
    if (widgets)
        guard = std::make_unique<InputGuard>();
    worker->start();
    if (widgets)
        appear.start(qMax(0, options.showAfterMs));
    loop.exec();
    guard.reset();
    worker->wait();
    follow.stop();
    if (window) {
        window->hide();
        window.reset();
        if (before && QApplication::activeWindow() != before) {
            before->activateWindow();
            QCoreApplication::processEvents();
        }
    }

    --g_running;
    if (thrown)
        std::rethrow_exception(thrown);
}

} // namespace BackgroundTask
