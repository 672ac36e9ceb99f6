/*
 * Takes the lock file next to the database through QLockFile and sorts a failure into one of two
 * cases: a live process holds the lock, or the lock file cannot be made. heldByOther only probes,
 * and AcquireProgramLock turns a lock held elsewhere into a message and nullptr.
 */
#include "ProgramLock.h"

#include "core/ProgramFolder.h"
#include "ui/Prompt.h"

#include <QDir>
#include <QFileInfo>

namespace ProgramLock {

QString lockPath(const QString& programFolder) {
    return ProgramFolder::databasePath(programFolder) + QStringLiteral(".lock");
}

std::unique_ptr<QLockFile> acquire(const QString& programFolder, int waitMs, Outcome* outcome) {
    auto lock = std::make_unique<QLockFile>(lockPath(programFolder));
    // The program runs for hours: only a dead holder makes a lock stale, never its age.
    lock->setStaleLockTime(0);
    if (lock->tryLock(waitMs)) {
        *outcome = Outcome::Acquired;
        return lock;
    }
    *outcome = lock->error() == QLockFile::LockFailedError ? Outcome::HeldByOther : Outcome::Unavailable;
    if (*outcome == Outcome::Unavailable)
        qWarning("No lock on %s: the folder cannot hold it", qPrintable(QDir::toNativeSeparators(lockPath(programFolder))));
    return lock;
}

bool heldByOther(const QString& programFolder) {
    Outcome outcome;
    // A probe takes a free lock for a moment, and the unique_ptr releases it on return.
    const auto lock = acquire(programFolder, 0, &outcome);
    return outcome == Outcome::HeldByOther;
}

} // namespace ProgramLock

std::unique_ptr<QLockFile> AcquireProgramLock(const QString& programFolder, const QStringList& arguments,
                                              Prompt& prompt) {
    const int wait = arguments.contains(ProgramLock::restartArgument()) ? ProgramLock::kRestartWaitMs : 0;
    ProgramLock::Outcome outcome;
    auto lock = ProgramLock::acquire(programFolder, wait, &outcome);
    // Both Acquired and Unavailable let the program start. Only HeldByOther stops it, so an
    // unusable folder is left for the database open to report.
    if (outcome != ProgramLock::Outcome::HeldByOther)
        return lock;
    prompt.show({QStringLiteral("提示"),
                 QStringLiteral("栎川介绍信管理系统已经在运行，不能同时运行两个。\n\n请切换到已经打开的程序窗口。"),
                 Prompt::Information, Prompt::Ok, Prompt::Ok, nullptr});
    return nullptr;
}
