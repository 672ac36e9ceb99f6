#pragma once

#include "StoreResult.h"

#include <QString>

// The fees of a letter as the office accepts them: plain decimal digits with at most one point, no sign, no
// exponent, to the fen, each below ten trillion yuan (10^13) and the two fees' total too. The amounts are
// checked on what was typed, never on a rounded double.
namespace LetterAmounts {

// The columns a letter keeps its amounts in, with their captions on the editor.
struct Amount {
    QString column;
    QString caption;
    QString text;
};

// The first amount that cannot be stored, named in the refusal (its column is the refusal's field), or done.
// The fees' total is the two fees' own sum, whatever the total field last showed: signUp and other are the
// texts of 报名费用 and 其它费用.
StoreResult check(const QList<Amount>& amounts, const QString& signUpText, const QString& otherText);

// A fee as the running total reads it while the clerk types: a decimal number, or 0 for anything else.
double runningValue(const QString& text);

// The total the editor shows and stores beside the fees, to the fen.
QString totalText(const QString& signUpText, const QString& otherText);

} // namespace LetterAmounts
