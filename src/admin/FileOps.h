#pragma once

#include <QString>
#include <QStringList>

// File work of backup, restore and compaction, done so that a name never shows a half-written file: new
// content is written under a temporary name, forced to the disk, and then put in place by one rename.
namespace FileOps {

// A name in folder that does not exist yet, starting with prefix.
QString temporaryName(const QString& folder, const QString& prefix, const QString& suffix = QStringLiteral(".tmp"));

// Puts from in place of to in one step, replacing an existing to.
bool replaceFile(const QString& from, const QString& to, QString* error);

// Copies from into the new file to and forces it to the disk; on failure to is removed.
bool copyFile(const QString& from, const QString& to, QString* error);

// Gives the closed file from the new name to as well, without copying its bytes where the file system allows
// (a second link to the same file; *linked set), otherwise as copyFile does. Meant for a file that is about
// to be replaced by a rename and never written again under from: while both names exist they are one file.
bool keepAs(const QString& from, const QString& to, bool* linked, QString* error);

// Copies the folder source into target (created when missing), sub-folders included; files already there
// are replaced, others kept. Each file goes through a temporary name.
bool copyFolderMerged(const QString& source, const QString& target, QString* error);

// The reason an operating-system call failed, in words for the user.
QString describe(const QString& what, const QString& path, const QString& reason);

} // namespace FileOps
