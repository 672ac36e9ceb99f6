#include "BackgroundTask.h"

#include "ProgressWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace BackgroundTask {

namespace {

int g_running = 0;

// How often the window looks at the work's figures: often enough to move smoothly, rarely enough to cost nothing.
constexpr int kFollowMs = 50;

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
    if (widgets) {
        window = std::make_unique<ProgressWindow>(options.parent, options.title, options.text, options.cancellable);
        if (options.cancellable)
            QObject::connect(window.get(), &QProgressDialog::canceled, &loop, [&] {
                control.cancel();
                window->setLabelText(QStringLiteral("正在取消……"));
            });
        QObject::connect(&follow, &QTimer::timeout, &loop, [&] { window->follow(control); });
        appear.setSingleShot(true);
        QObject::connect(&appear, &QTimer::timeout, &loop, [&] {
            if (finished)
                return;
            window->follow(control);
            window->show();
            follow.start(kFollowMs);
            loop.exit(); // from now on the modal window keeps the clerk's input away from the rest
        });
    }

    worker->start();
    if (widgets)
        appear.start(qMax(0, options.showAfterMs));
    // Until the window is there, input is held back rather than handed to windows that must wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished)
        loop.exec();
    worker->wait();
    follow.stop();
    if (window)
        window->hide();
    window.reset();

    --g_running;
    if (thrown)
        std::rethrow_exception(thrown);
}

} // namespace BackgroundTask
