#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

// Brings an office's old program folder (Data/Data.mdb in Access format, Report/, RAZConfig.ini in the Chinese
// ANSI code page) or a lone old .mdb into this program's folder. The new database is built beside the current
// one, checked against the old file, and only then renamed into place; the old file is kept byte for byte in
// Backup/. The start-up question and intro-letters-cli import both come here.
namespace LegacyImport {

struct Source {
    QString mdb;        // the old database file
    QString reportDir;  // its Report folder, or empty
    QString iniPath;    // its RAZConfig.ini, or empty
};
// A folder (its Data/Data.mdb, Report/, RAZConfig.ini; Data.mdb beside them also counts) or a .mdb file.
bool locate(const QString& folderOrMdb, Source* source, QString* error);

struct Options {
    QString programFolder;
    QByteArray key;           // of the new database
    QString defaultPassword;  // for the seeded administrator, when the old file has no users table
    bool dryRun = false;
    bool replace = false;     // a target that holds letters may be replaced
    // Called before a database of this program is replaced: keeps a checked copy (as restore does).
    std::function<bool(const QString& current, QString* error)> keepCurrent;
    QDate today = QDate::currentDate();
    // The program that reads the old file in a process of its own (empty: readerProgram()).
    QString readerProgram;
};

struct Progress {
    // A table begins (done 0) or moves on; return false to cancel.
    std::function<bool(const QString& table, qint64 done, qint64 total)> onRows;
    std::function<bool()> idle; // about ten times a second while the old file is read; false cancels
};

struct Summary {
    int accountSets = 0, letters = 0, attorneys = 0, users = 0, staff = 0, clients = 0, templates = 0;
    int templateFiles = 0;
    QStringList leftBehind; // what did not come in, with the reason
    QStringList notes;      // what else the office should know
    QStringList cut;        // rows brought in with a long text that could not be read whole
    QString keptOriginal;   // Backup/旧版数据库yyyy-MM-dd.mdb
    QString keptCurrent;    // the replaced database's copy, when there was one
    QString describe(bool dryRun) const; // in Chinese, several lines
};

enum class Result { Done, Refused, Failed, Cancelled };

Result run(const Source& source, const Options& options, const Progress& progress, Summary* summary, QString* error);

// The command-line tool beside the running program: it holds the reader's hidden command.
QString readerProgram();
// The reader's side, run by that hidden command: reads the request on standard input, fills the new
// database from the old file and reports on standard output. Returns the exit code.
int readerMain();

// Backup/旧版数据库yyyy-MM-dd.mdb, or with -2, -3 ... when that name is taken.
QString originalCopyPath(const QString& programFolder, const QDate& day);
// An old RAZConfig.ini as text: by its byte-order mark (UTF-8, UTF-16), else UTF-8 when it decodes as
// such, else GB18030 (what the old program wrote). readable stays false when none of them fits.
struct OldSettings {
    bool readable = false;
    QString encoding; // "UTF-8" for a file that needs no conversion
    QString text;
};
bool readOldSettings(const QString& path, OldSettings* out);
// Merges an old RAZConfig.ini's text into the new file: keys the new file has keep their values, except the
// office's own choices of the old program (the automatic backup, System/BakData), which win.
bool mergeSettings(const QString& oldText, const QString& newIni, QStringList* merged, QString* error);

} // namespace LegacyImport
