#pragma once

#include "EditMode.h"
#include "StoreResult.h"

#include <QString>

class Database;
class RecordSet;

// The account sets (R_Item): one per company and year, each holding that year's letters.
class AccountSets {
public:
    explicit AccountSets(Database& db);

    // A set needs its company's name, and a year that company has no other set for: the numbering starts at
    // the year, so a second set of the same year would issue the same numbers again. self is the set being
    // changed (0 for a new one).
    StoreResult check(int year, const QString& corpName, qint64 self);
    // Checks, then writes Year, YearText and CorpName through the list: a new set (Add) or the list's
    // current one (Modify).
    StoreResult save(RecordSet& items, EditMode mode, int year, const QString& corpName);

    // How many letters the set holds.
    StoreResult letterCount(qint64 itemId, qint64* count);
    // What to ask before a set goes with its letters, saying how many there are.
    static QString deleteQuestion(const QString& corpName, qint64 letters);
    // Deletes the list's current set and its letters in one transaction: both go, or neither. When the commit
    // fails after the list let go of the row, *listStale says the list must be read again.
    StoreResult remove(RecordSet& items, bool* listStale);

private:
    Database& m_db;
};
