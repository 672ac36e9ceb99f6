#pragma once

#include <QString>

class Database;

// Copying the register between the encrypted file and a database server (migrate, and a server's backup as a
// file): every table of the program, row by row, in one transaction on the target, checked before it commits.
namespace EngineCopy {

// Copies all rows of the program's tables from source into target, replacing what target holds. Refused when
// target holds letters and replace is false. On the server the source is read in one repeatable-read snapshot.
// Before the target commits, the row count of every table and each account set's letter count and amount sum
// are compared, old against new; any difference rolls everything back. summary receives the counts.
bool copyAll(Database& source, Database& target, bool replace, QString* summary, QString* error);

// 备份 in server mode: one snapshot of the server written as an encrypted file of the single-seat backup format,
// with this seat's templates from reportFolder (when given) as a single-seat backup carries them (target is
// replaced only when the whole copy is made and checked).
bool backupServer(Database& server, const QByteArray& key, const QString& target, QString* error,
                  const QString& reportFolder = QString());

// 恢复 in server mode: the file's rows replace the server's in one transaction. Refused while other seats are
// connected (the refusal names them), and for a file a single seat would refuse (DatabaseBackup::checkRestoreFile).
// Before anything is replaced the server's rows are saved as a backup file at preRestoreCopy (or -2, -3 ... when
// that name is taken; *keptAs says which), as a single seat keeps the file it replaces; without that copy
// nothing is replaced. The templates the file carries are the caller's to bring back
// (DatabaseBackup::restoreTemplates), after the rows are in.
bool restoreServer(const QString& chosen, const QByteArray& key, Database& server, const QString& preRestoreCopy,
                   QString* keptAs, QString* error);

} // namespace EngineCopy
