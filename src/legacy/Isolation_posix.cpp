// The one platform file of the legacy reader: a child process by fork, a pipe and a kill.
#include "Isolation.h"

#include <QElapsedTimer>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Isolation {

bool Channel::send(const QString& line) {
    QByteArray bytes = line.toUtf8();
    bytes.replace('\n', ' ');
    bytes.append('\n');
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

QString Result::describe() const {
    switch (outcome) {
    case Outcome::Finished: return QStringLiteral("完成");
    case Outcome::Failed: return QStringLiteral("读取失败");
    case Outcome::Crashed: return QStringLiteral("读取旧数据库时读取程序异常终止，文件可能已损坏");
    case Outcome::Stalled: return QStringLiteral("读取旧数据库长时间没有进展，已停止，文件可能已损坏");
    case Outcome::Stopped: return QStringLiteral("已取消");
    }
    return {};
}

Result run(const std::function<int(Channel&)>& work, const std::function<bool(const QString&)>& onLine,
           const std::function<bool()>& idle, int silenceMs) {
    Result result;
    int fds[2];
    if (::pipe(fds) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // A damaged file must not make the child eat the machine either.
        struct rlimit mem{};
        mem.rlim_cur = mem.rlim_max = rlim_t(1024) * 1024 * 1024;
        ::setrlimit(RLIMIT_AS, &mem);
        Channel channel(fds[1]);
        int code = 1;
        try {
            code = work(channel);
        } catch (...) {
            code = 1;
        }
        ::close(fds[1]);
        ::_exit(code); // no atexit handlers, no destructors of the parent's objects
    }
    ::close(fds[1]);
    QByteArray pending;
    QElapsedTimer quiet;
    quiet.start();
    bool stopped = false, stalled = false;
    char buf[65536];
    for (;;) {
        pollfd pfd{fds[0], POLLIN, 0};
        const int ready = ::poll(&pfd, 1, 100);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0) {
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // the child closed its end: it has finished or died
            quiet.restart();
            pending.append(buf, n);
            qsizetype nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pending.constData(), nl);
                pending.remove(0, nl + 1);
                if (!onLine(line)) {
                    stopped = true;
                    break;
                }
            }
            if (stopped)
                break;
        }
        if (idle && !idle()) {
            stopped = true;
            break;
        }
        if (quiet.elapsed() > silenceMs) {
            stalled = true;
            break;
        }
    }
    ::close(fds[0]);
    if (stopped || stalled)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (stopped)
        result.outcome = Outcome::Stopped;
    else if (stalled)
        result.outcome = Outcome::Stalled;
    else if (WIFSIGNALED(status))
        result.outcome = Outcome::Crashed;
    else {
        result.exitCode = WEXITSTATUS(status);
        result.outcome = result.exitCode == 0 ? Outcome::Finished : Outcome::Failed;
    }
    return result;
}

} // namespace Isolation
