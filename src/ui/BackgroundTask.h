#pragma once

#include "WorkControl.h"

#include <QString>
#include <functional>
#include <optional>
#include <type_traits>

class QWidget;

// Long work (copies of the database, checks, imports, big exports) runs on a worker thread while the window's
// thread goes on painting and answering timers. run() returns only when the work has ended, with the work's
// own result, on the thread that called it; so a command reads as straight-line code and a test calling a
// handler finds the work done when the handler returns.
//
// Rules for the work: it never touches an object of the window's thread, a widget, Prompt or the window's
// database connection (a connection belongs to its thread: open a second one, see
// SecondConnection::open); questions to the clerk go through WorkControl::onWindowThread. A failure comes back
// as the work's result value; an exception thrown by the work is carried over and thrown again by run().
//
// While it runs, the clerk's clicks and keys reach no other window: at first they are dropped, and once the
// progress window has appeared (after showAfterMs) it is modal. 取消 is offered only where the work can stop
// with everything as it was.
namespace BackgroundTask {

struct Options {
    QWidget* parent = nullptr;
    QString title = QStringLiteral("提示");
    QString text;             // what the progress window says while the work has said nothing else
    bool cancellable = false;
    int showAfterMs = 400;    // quick work finishes without a window flashing up
};

// The untyped core of run().
void runWork(const Options& options, const std::function<void(WorkControl&)>& work);

// True while some run() is under way on this program's window thread: whoever would change what the work
// reads (the letter list's reload after a colleague's save) waits for it to end.
bool isRunning();

template <class Work>
auto run(const Options& options, Work&& work) -> std::invoke_result_t<Work&, WorkControl&> {
    using Result = std::invoke_result_t<Work&, WorkControl&>;
    if constexpr (std::is_void_v<Result>) {
        runWork(options, [&](WorkControl& control) { work(control); });
    } else {
        std::optional<Result> result;
        runWork(options, [&](WorkControl& control) { result.emplace(work(control)); });
        return std::move(*result);
    }
}

} // namespace BackgroundTask
