#pragma once

#include <QList>
#include <QString>

class Database;

// Which account set a command's --account means. A clerk knows a set by its year and company, as the status
// bar shows it ("2026年 - 某某公司"); the ItemID is the database's own number, which only check lists. So
// --account takes any of:
//   2026              the set of that year, when only one set has it (an ItemID of that value counts too)
//   2026/公司名称      the set of that year and company (the name as the set holds it, blanks around ignored)
//   ID:3              the set with ItemID 3 (a bare 3 also finds it when no set has the year 3)
// A text that fits several sets, or none, is refused with the sets it could mean (or all sets) listed.
namespace AccountChoice {

struct AccountSet {
    int itemId = 0;
    int year = 0;
    QString company;
};

// Every account set of the database, by year, then company, then ItemID. False with *error on a failure.
bool load(Database& db, QList<AccountSet>* sets, QString* error);

// One line that names a set the way the command line takes it: "ID:3  2026年 - 某某公司".
QString describe(const AccountSet& set);

// The lines check prints: a heading, then every set as describe() writes it.
QString listing(const QList<AccountSet>& sets);

// The set text names among sets; false with *error (Chinese, listing the candidates) when none or several fit.
bool choose(const QList<AccountSet>& sets, const QString& text, AccountSet* chosen, QString* error);

// load, then choose: what a command does with the value of its --account.
bool find(Database& db, const QString& text, AccountSet* chosen, QString* error);

} // namespace AccountChoice
