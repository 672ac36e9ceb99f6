#pragma once

#include <QString>
#include <QStringList>

class Database;

// 压缩修复 on a database server: its VACUUM (ANALYZE), table by table. The server lets only a table's owner (or
// the database's owner, or a superuser) tidy a table and quietly skips the rest, so the tables this account may
// not tidy are found first and named, never counted as done.
namespace ServerTidy {

struct Outcome {
    QStringList tidied;  // tables the server tidied and analysed
    QStringList skipped; // tables this account may not tidy
    QStringList owners;  // who owns the skipped tables
    QString account;     // the account this seat logged in as
    QString server;      // the server's name, for the words

    // True when something was tidied and nothing skipped.
    bool complete() const { return skipped.isEmpty() && !tidied.isEmpty(); }
    // What was done and what was not, in words for the clerk (the headline included).
    QString describe() const;
};

// Tidies every table of the program's schema this account may tidy. False only when the server could not be
// asked or a VACUUM failed (*error); a table skipped for want of ownership is in the outcome, not an error.
bool run(Database& server, Outcome* outcome, QString* error);

} // namespace ServerTidy
