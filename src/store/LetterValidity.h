#pragma once

#include "StoreResult.h"

#include <QDate>

// How long a letter or power of attorney holds: from its date of issue for 0 days (that day only) up to ten
// years, and the end date is the start plus the days, as the paper prints both.
namespace LetterValidity {

constexpr int MaxDays = 3650;

// Done, or why the period cannot be saved (the refusal's field is DateEnd).
StoreResult check(const QDate& start, const QDate& end, int days);

} // namespace LetterValidity
