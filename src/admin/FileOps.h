#pragma once

#include <QFileDevice>
#include <QString>
#include <QStringList>

// File work of backup, restore and compaction, done so that a name never shows a half-written file: new
// content is written under a temporary name, forced to the disk, and then put in place by one rename.
namespace FileOps {

// A name in folder that does not exist yet, starting with prefix.
QString temporaryName(const QString& folder, const QString& prefix, const QString& suffix = QStringLiteral(".tmp"));

// A temporary file of ours: created empty (readable by its owner only) under a name temporaryName gives, and
// marked as in use for as long as this object lives, so that removeLeftovers of another run leaves it alone.
// A process that is killed loses the mark with its open files. Whatever way the work ends, the file (and a
// journal beside it) is removed with this object, unless it has been renamed to where it belongs: one guard
// for every temporary file, so that no early return forgets one.
class TemporaryClaim {
public:
    TemporaryClaim() = default;
    ~TemporaryClaim();
    TemporaryClaim(const TemporaryClaim&) = delete;
    TemporaryClaim& operator=(const TemporaryClaim&) = delete;
    // False with *error when no file could be created in folder.
    bool claim(const QString& folder, const QString& prefix, QString* error);
    QString path() const { return m_path; }

private:
    QString m_path;
    int m_handle = -1;
};

// Removes what a killed run left in folder: files named prefix, letters and digits, ".tmp" (and their
// journals), each only when no running operation has it claimed. Anything else is never touched.
// With recursive set the folders below are looked at too; with minAgeSeconds only files unchanged that long
// go (for files that are not claimed while written).
void removeLeftovers(const QString& folder, const QString& prefix, bool recursive = false, int minAgeSeconds = 0);

// The same name as path, or the first of "name-2.ext", "name-3.ext" ... that does not exist yet: a copy kept
// under it never replaces an earlier one.
QString unusedName(const QString& path);

// Makes a rename or a new file in folder last through a power failure (the folder's entry is forced to disk).
bool syncFolder(const QString& folder);

// Readable and writable by the owner only.
bool restrictToOwner(const QString& path);

// Puts from in place of to in one step, replacing an existing to, and syncs the folder of to.
bool replaceFile(const QString& from, const QString& to, QString* error);

// Copies from into the new file to (readable by its owner only) and forces it to the disk; on failure to is
// removed.
bool copyFile(const QString& from, const QString& to, QString* error);
// The same into an empty file that already exists (a TemporaryClaim's); on failure it is left empty.
bool copyInto(const QString& from, const QString& to, QString* error);

// The same from a file that must be a regular file (never a pipe, a device or a folder), reading no more than
// it held when it was opened: a file that grows meanwhile is refused, so no outside file can make us write
// without end.
bool copyRegularInto(const QString& from, const QString& to, QString* error);

// Empty when folder's disk has needed bytes free; otherwise in words for the user, with the figures.
QString spaceProblem(const QString& folder, qint64 needed);
// why, or the full disk named when folder's disk has (next to) no room left: what a write that failed for
// want of room says in the engine's or the system's words, the clerk reads as 磁盘空间不足.
QString orDiskFull(const QString& why, const QString& folder);
// Why a write to file failed, in words for the user (a full disk by its name).
QString reasonOf(const QFileDevice& file, const QString& folder);

// Copies the folder source into target (created when missing), sub-folders included; files already there
// are replaced, others kept. Each file goes through a temporary name.
bool copyFolderMerged(const QString& source, const QString& target, QString* error);

// The reason an operating-system call failed, in words for the user.
QString describe(const QString& what, const QString& path, const QString& reason);

} // namespace FileOps
