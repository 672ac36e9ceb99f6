#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

class Database;

// What the benchmarks share: letters to measure with, and the median of a round's timings.

// Appends count letters to account set itemId, every column of R_RefList filled with texts of realistic
// length; every tenth letter blanked out, every seventh without amounts, every third won.
bool fillLetters(Database& db, int itemId, int count, QString* error);

// One account set (ItemID 1, 2010) of count such letters, in one transaction. False, with the reason on
// standard error, when it could not be made.
bool fillAccountSet(Database& db, int count);

double median(std::vector<double> values);

// The sqlcipher shell on file, keyed as the program keys it (the key is a passphrase, given to sqlite3_key as
// it is). The key and the statement go in on standard input, so the key never shows in a process list; with
// discard the shell's output goes to /dev/null. Returns the shell's standard output, or a null array when it
// did not run cleanly; *ms (when given) is its wall time.
QByteArray runSqlcipherTool(const QString& file, const QByteArray& key, const QByteArray& sql, bool discard,
                            double* ms);
