/*
 * Runs a child program with its input written once to standard input, then polls it about every
 * 100 ms, splitting its standard output into lines for a callback and discarding standard error.
 * The loop ends when the child exits, when a callback asks to stop, or when no output arrives for
 * silenceMs. Stopped and stalled children are killed and waited for. Result::describe gives the
 * Chinese text for each outcome.
 */
#include "Isolation.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

namespace Isolation {

QString Result::describe() const {
    switch (outcome) {
    case Outcome::Finished: return QStringLiteral("完成");
    case Outcome::Failed: return QStringLiteral("读取失败");
    case Outcome::Crashed: return QStringLiteral("读取旧数据库时读取程序异常终止，文件可能已损坏");
    case Outcome::Stalled: return QStringLiteral("读取旧数据库长时间没有进展，已停止，文件可能已损坏");
    case Outcome::Stopped: return QStringLiteral("已取消");
    case Outcome::NotStarted: return QStringLiteral("无法启动读取程序，请重新安装本软件");
    }
    return {};
}

Result run(const Child& child, const std::function<bool(const QByteArray&)>& onLine, const std::function<bool()>& idle,
           int silenceMs) {
    Result result;
    // A missing or non-executable program is reported as NotStarted without trying to launch it.
    if (!QFileInfo(child.program).isExecutable()) {
        result.outcome = Outcome::NotStarted;
        return result;
    }
    QProcess process;
    process.setProgram(child.program);
    process.setArguments(child.arguments);
    process.start(QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (!process.waitForStarted(30000)) {
        result.outcome = Outcome::NotStarted;
        return result;
    }
    process.write(child.input);
    process.closeWriteChannel();
    QElapsedTimer quiet;
    quiet.start();
    bool stopped = false, stalled = false;
    QByteArray pending;
    for (;;) {
        // Taken before the wait, so the pass after the child exits still collects its last output
        // before the loop ends.
        const bool running = process.state() != QProcess::NotRunning;
        if (running)
            process.waitForReadyRead(100);
        process.readAllStandardError(); // the libraries' own words; read so that the pipe never fills
        const QByteArray bytes = process.readAllStandardOutput();
        if (!bytes.isEmpty()) {
            quiet.restart();
            pending += bytes;
            qsizetype start = 0, nl;
            // Each complete line goes to onLine without its newline. A trailing fragment stays in
            // pending for the next chunk, and once onLine returns false no further lines are
            // handed over.
            while (!stopped && (nl = pending.indexOf('\n', start)) >= 0) {
                stopped = !onLine(pending.mid(start, nl - start));
                start = nl + 1;
            }
            pending.remove(0, start);
        }
        if (stopped || !running)
            break;
        if (idle && !idle()) {
            stopped = true;
            break;
        }
        // Only standard output restarts the timer: with silenceMs 30000, 30 s without a byte on it
        // counts as a stall.
        if (quiet.elapsed() > silenceMs) {
            stalled = true;
            break;
        }
    }
    if (stopped || stalled) {
        process.kill();
        process.waitForFinished(-1);
        result.outcome = stopped ? Outcome::Stopped : Outcome::Stalled;
        return result;
    }
    process.waitForFinished(-1);
    if (process.exitStatus() == QProcess::CrashExit) {
        result.outcome = Outcome::Crashed;
        return result;
    }
    result.exitCode = process.exitCode();
    result.outcome = result.exitCode == 0 ? Outcome::Finished : Outcome::Failed;
    return result;
}

} // namespace Isolation
