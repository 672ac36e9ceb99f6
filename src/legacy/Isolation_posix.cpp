// The platform part of the legacy reader's child: its memory cap, its private line to the parent, writes.
#include "Isolation.h"

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace Isolation {

void limitMemory(qint64 bytes) {
    struct rlimit mem{};
    mem.rlim_cur = mem.rlim_max = rlim_t(bytes);
    ::setrlimit(RLIMIT_AS, &mem);
}

int takeStandardOutput() {
    const int fd = ::dup(STDOUT_FILENO);
    if (fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return -1;
    return fd;
}

bool Channel::send(const QByteArray& line) {
    const char* p = line.constData();
    qsizetype left = line.size();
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

} // namespace Isolation
