#pragma once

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
