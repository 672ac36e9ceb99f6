#pragma once

#include "StoreResult.h"

#include <QDate>
#include <QString>
#include <optional>

// The dates of a letter as the office writes them. A date is read from the shapes clerks type (20260228,
// 2026-2-28, 2026/02/28, 2026.2.28, 2026年2月28日, with blanks around) and only when it names a day of the
// calendar: 20260230 is no date, not the 3rd of February or the 2nd of March. A letter belongs to the account
// set of its year; a letter dated in another year is saved there only when the clerk says so.
namespace LetterDates {

std::optional<QDate> read(const QString& typed);

// Done for a calendar date; otherwise why not, naming `what` (e.g. 开具日期) and the text as typed.
StoreResult check(const QString& what, const QString& typed);

bool inSetYear(const QDate& date, int setYear);

// The question put before a letter dated outside its set's year is saved into that set.
QString outsideSetYearQuestion(const QDate& date, int setYear);

} // namespace LetterDates
