#pragma once

#include <QLockFile>
#include <QString>
#include <QStringList>
#include <memory>

class Prompt;

// One program at a time on one database: Data/Data.mdb.lock is held while the program (or a command of
// intro-letters-cli that replaces the database) runs. A lock left by a process that has died is taken over.
namespace ProgramLock {

// What the restore hands the program it starts: wait for the old one to let go instead of refusing.
inline QString restartArgument() { return QStringLiteral("--restarted"); }
constexpr int kRestartWaitMs = 10000;

QString lockPath(const QString& programFolder);

enum class Outcome { Acquired, HeldByOther, Unavailable };
// Tries for up to waitMs. Unavailable: the lock file cannot be made (no Data folder, a read-only medium);
// the returned lock is then not held, and whoever opens the database next reports the real problem.
std::unique_ptr<QLockFile> acquire(const QString& programFolder, int waitMs, Outcome* outcome);

// True while a live process holds the lock.
bool heldByOther(const QString& programFolder);

} // namespace ProgramLock

// For the program's start: takes the lock, waiting up to ten seconds when the program was started again by a
// restore (restartArgument() among arguments). When another copy of the program runs, tells the user and
// returns nullptr: the caller ends at once. Keep the returned object alive for the whole run.
std::unique_ptr<QLockFile> AcquireProgramLock(const QString& programFolder, const QStringList& arguments,
                                              Prompt& prompt);
