#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// Runs work that reads a file we did not make (libmdb trusts every byte of it) in a process of its own, so
// that a crash or an endless loop there ends that process and never the program. The parent starts a fresh
// program (never a copy of itself: a copy of a running window's process would inherit locks held by its other
// threads), hands it its input on standard input and hears it line by line on standard output; it may stop
// the child and kills it when it falls silent for too long. The child's standard error is read and dropped.
namespace Isolation {

enum class Outcome { Finished, Failed, Crashed, Stalled, Stopped, NotStarted };

struct Result {
    Outcome outcome = Outcome::Failed;
    int exitCode = -1;
    QString describe() const; // in Chinese, for the one who reads why it stopped
};

struct Child {
    QString program;
    QStringList arguments;
    QByteArray input; // written to its standard input, which is then closed
};

// onLine runs for each line (without its newline); returning false stops the child. idle runs about ten
// times a second (a progress dialog keeps its events going there); returning false stops the child too.
// silenceMs: how long the child may say nothing before it is killed.
Result run(const Child& child, const std::function<bool(const QByteArray&)>& onLine, const std::function<bool()>& idle,
           int silenceMs);

// In the child, first thing: caps its address space, so that a damaged file cannot make it eat the machine.
void limitMemory(qint64 bytes);
// In the child: a private descriptor for the lines to the parent, with standard output sent to standard
// error from here on, so that nothing a library prints can be taken for a line of ours. -1 when it fails.
int takeStandardOutput();

// Writes lines to the parent.
class Channel {
public:
    explicit Channel(int fd) : m_fd(fd) {}
    bool send(const QByteArray& line); // the whole line, newline included
private:
    int m_fd;
};

} // namespace Isolation
