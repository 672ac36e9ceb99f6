#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Runs work that reads a file we did not make (libmdb trusts every byte of it) in a child process, so that a
// crash or an endless loop there ends the child and never the program. The child speaks in lines through a
// pipe; the parent hears each line, may stop the child, and kills it when it falls silent for too long.
namespace Isolation {

class Channel {
public:
    explicit Channel(int fd) : m_fd(fd) {}
    bool send(const QString& line); // one line, without its newline
private:
    int m_fd;
};

enum class Outcome { Finished, Failed, Crashed, Stalled, Stopped };

struct Result {
    Outcome outcome = Outcome::Failed;
    int exitCode = -1;
    QString describe() const; // in Chinese, for the one who reads why it stopped
};

// work runs in the child and returns its exit code (0 for success). onLine runs in the parent for each line;
// returning false stops the child. idle runs in the parent about ten times a second (a progress dialog
// keeps its events going there); returning false stops the child too. silenceMs: how long the child may say nothing before it is killed.
Result run(const std::function<int(Channel&)>& work, const std::function<bool(const QString&)>& onLine,
           const std::function<bool()>& idle, int silenceMs);

} // namespace Isolation
