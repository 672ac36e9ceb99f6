#pragma once

#include "db/OnlineBackup.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

class AppContext;
class Database;

// Backup, restore and compaction of the database file, without any window: the dialogs, the main window and
// intro-letters-cli all go through here. Every routine returns false with the reason in *error, in words for
// the user, and leaves the files as they were.
namespace DatabaseBackup {

QString backupFolder(const QString& programFolder);
// Backup/数据备份yyyy-MM-dd.bak below the program folder.
QString proposedBackupPath(const QString& programFolder, const QDate& day);
QString autoBackupPath(const QString& programFolder); // Backup/系统自动备份.bak
// Backup/恢复前自动备份yyyyMMdd-HHmmss.bak
QString preRestorePath(const QString& programFolder, const QDateTime& when);

// Copies the database at dbPath to target with the same key: an online copy into a temporary file beside
// target (readable by its owner only), with the files of reportFolder (when given) in a table of its own,
// checked (the key opens it, the engine's integrity check passes), then renamed onto target. target is never
// a half-written file, and an earlier file of that name stays until the checked copy replaces it. A target
// that is the live database (by any spelling, link or hard link) or one of the engine's files beside it is
// refused. What a killed backup left in target's folder is removed first.
bool backupTo(const QString& dbPath, const QByteArray& key, const QString& target,
              const OnlineBackup::Progress& progress, QString* error, const QString& reportFolder = QString());

// A template name a backup may carry: relative, with "/" between parts, none empty, "." or "..", no "\\",
// ":" or control character.
bool isSafeTemplateName(const QString& relative);

// Puts the files of reportFolder into the backup file at path, in the table backupTo keeps them in (names
// checked, sizes and count bounded). For a backup made another way (a server's snapshot).
bool storeTemplates(const QString& path, const QByteArray& key, const QString& reportFolder, QString* error);

// Writes the templates the backup file at path carries into reportFolder, replacing files of the same names;
// the backup file is only read. False (and *error) only when the file cannot be read; *note then stays empty
// and otherwise says, in words for the user, what was refused or could not be written. *written counts the
// files written.
bool restoreTemplates(const QString& path, const QByteArray& key, const QString& reportFolder, int* written,
                      QString* note, QString* error);

// How many templates the backup file at path carries (0 for a backup without them, or a file that is none).
int templateCount(const QString& path, const QByteArray& key);

// Copies the program folder's Report folder into Backup/Report, merged over an earlier copy. A program
// folder without Report is nothing to copy (true, *missing set).
bool copyReports(const QString& programFolder, bool* missing, QString* error);

// The tables every database of this program has.
QStringList requiredTables();

// A file that may replace the database: the key opens it, the integrity check passes, it holds the program's
// tables, and its schema version is not newer than this program's.
bool checkRestoreFile(const QString& path, const QByteArray& key, QString* reason);

struct RestoreOptions {
    QString reportFolder;        // where templates are brought back to
    bool bringTemplates = false; // the operator's choice; by default today's templates stay
};
struct RestoreOutcome {
    QString keptAs;             // the copy of the database it replaced
    int templatesRestored = 0;
    QString note;               // what went wrong with the templates, in words for the user
};

// Replaces the database at dbPath by the file chosen: copied to Data.mdb.new (an older schema version brought
// up to this program's) and checked there (checkRestoreFile); the templates it carries are taken out of it.
// Then connection (when given and open) is closed, a journal left by a crash is rolled back, the current
// database is copied to a file of its own named preRestoreCopy (or preRestoreCopy-2 ... when that exists), and
// Data.mdb.new is renamed over the database. Templates go into options.reportFolder only when asked for. On
// any failure the old database stays (the connection is opened again on it) and nothing new is left behind
// except a finished copy of the old database. On success the connection stays closed: the program restarts.
// What a killed restore left (Data.mdb.new, the copy it was making) is removed first.
bool restoreFrom(const QString& chosen, const QString& dbPath, const QByteArray& key, const QString& preRestoreCopy,
                 Database* connection, QString* error, const RestoreOptions& options = {},
                 RestoreOutcome* outcome = nullptr);

// Called with the name of each point a restore reaches ("checked", "kept", "replaced"), so that a test can
// end the process there as a power failure or kill -9 would. Nothing is called without it.
void setStepObserver(std::function<void(const QString& step)> observer);

// Makes the files that hold the key or the data readable by their owner only: RAZConfig.ini, the database
// and every backup in the Backup folder (copies made by older versions included).
void protectFiles(const QString& programFolder);

// Rolls back what a save killed midway left in the journal beside the database; true when none is left.
bool recoverAfterCrash(const QString& dbPath, const QByteArray& key);

// What compaction did.
enum class CompactResult { Compacted, Repaired, Declined, Failed };

// Shown to whoever must agree before a rescued copy replaces a damaged database.
struct RepairReport {
    QString damage;           // what the engine's check found, in words for the operator
    QString details;          // the check's own lines, for whoever looks closer
    OnlineBackup::Salvage rows; // what could be read
    QString describe() const; // in words for the operator: per table the rows before and after
};
using ConfirmRepair = std::function<bool(const RepairReport&)>;

// Rewrites the database at dbPath compacted: a fresh copy into a temporary file in its folder with the same key,
// checked (integrity, the same tables with the same row counts as the source) and renamed over the database.
// A damaged database is rescued instead: its readable rows go into a fresh database (those the engine cannot
// reach are read from the file's pages), the damaged file is kept in backupDir and the rescued one takes its
// place; when some table may have come back with fewer rows, only after confirm agrees to the report. Without
// confirm a damaged database fails. The connection to dbPath must be closed by the caller. No temporary file survives.
CompactResult compact(const QString& dbPath, const QByteArray& key, const QString& backupDir,
                      const ConfirmRepair& confirm, QString* error);

} // namespace DatabaseBackup

// The shared routine of the compaction command: true when the compacted file has replaced the database.
bool CompactAccess(const QString& dbPath, const QByteArray& key);
