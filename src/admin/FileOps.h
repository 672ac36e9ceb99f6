#pragma once

#include <QString>
#include <QStringList>

// File work of backup, restore and compaction, done so that a name never shows a half-written file: new
// content is written under a temporary name, forced to the disk, and then put in place by one rename.
namespace FileOps {

// A name in folder that does not exist yet, starting with prefix.
QString temporaryName(const QString& folder, const QString& prefix, const QString& suffix = QStringLiteral(".tmp"));

// A temporary file of ours: created empty (readable by its owner only) under a name temporaryName gives, and
// marked as in use for as long as this object lives, so that removeLeftovers of another run leaves it alone.
// A process that is killed loses the mark with its open files. The file itself is not removed here.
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
void removeLeftovers(const QString& folder, const QString& prefix);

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

// Copies the folder source into target (created when missing), sub-folders included; files already there
// are replaced, others kept. Each file goes through a temporary name.
bool copyFolderMerged(const QString& source, const QString& target, QString* error);

// The reason an operating-system call failed, in words for the user.
QString describe(const QString& what, const QString& path, const QString& reason);

} // namespace FileOps
