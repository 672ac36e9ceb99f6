#pragma once

#include "ReportRunner.h"

#include <QList>
#include <QString>

class Database;

// The template registers (R_Report for letters, W_Report for powers of attorney) and the files they name
// below the program folder's Report folder. Every change is a whole step or none: a row is written only when
// its file is in place, and a file this class created is taken away again when the row cannot be written.
// Failures come back as words for the user; nothing here shows anything.
class ReportRegister {
public:
    ReportRegister(Database& db, const QString& programFolder, ReportRunner::Register reg);

    static QString tableName(ReportRunner::Register reg);
    QString tableName() const { return tableName(m_register); }
    // <program folder>/Report and <program folder>/Backup/Report-deleted.
    QString reportFolder() const;
    QString deletedFolder() const;

    // Why a report name cannot be used, or empty when it can. Names become file names below Report, so
    // besides a blank name this refuses folder separators, "..", and the characters Windows keeps out of
    // file names, each with a message that says what to change.
    static QString checkName(const QString& name);
    // Why a new name cannot replace an old one; only a blank name is refused, as the file keeps its name.
    static QString checkRename(const QString& name);

    // "Report/<name>.fr3", with " (2)", " (3)" … before the extension when a file of that name exists or
    // either register already names it (a row whose file went missing must not take over a new one).
    // Names compare without case, as they do on Windows. The name must have passed checkName.
    QString uniqueReportPath(const QString& name) const;

    struct Added {
        int id = 0;
        QString reportPath; // as written into the register, relative to the program folder
    };
    // Adds a template. An empty sourceFile makes a blank template; a file inside Report is registered where
    // it lies; any other file is checked to be a template we can read and is copied into Report under the
    // report's name. The row gets the next ID (largest + 1) in one transaction with its insert.
    bool add(const QString& name, const QString& sourceFile, Added* added, QString* error);
    // Changes ReportName only; the file keeps its name.
    bool rename(int id, const QString& name, QString* error);
    // Removes the row and moves its file into Backup/Report-deleted (never erased). A file that another row of
    // either register still names, or that lies outside Report, stays where it is. movedTo receives the file's
    // new place, empty when it was not moved.
    bool remove(int id, QString* movedTo, QString* error);

    // The full path of the file a row names, empty when there is no such row.
    QString filePath(int id) const;
    QString reportName(int id) const;
    // How many rows of this register carry the name (compared exactly).
    int countNamed(const QString& name) const;

private:
    struct RegisteredFile {
        ReportRunner::Register reg;
        int id;
        QString reportPath;
    };
    // The rows of both registers: a file may be named from either.
    QList<RegisteredFile> registeredFiles() const;
    bool isInside(const QString& file, const QString& folder) const;
    bool pathInUse(const QString& reportPath, int exceptId) const;

    Database& m_db;
    QString m_programFolder;
    ReportRunner::Register m_register;
};
