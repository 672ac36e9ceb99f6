#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// Amounts and dates written in Chinese numerals, as financial documents and letters print them:
// 1234.56 yuan -> 壹仟贰佰叁拾肆元伍角陆分, 25 March 2011 -> 二○一一年三月二十五日.

// The largest amount the fifteen places (万亿 down to 分) can hold, in fen.
inline constexpr qint64 MaxCapitalFen = 999'999'999'999'999;

// An amount in yuan, rounded to whole fen (see RoundToFen). 0 gives an empty text. A negative amount, one of
// 10 000 000 000 000 yuan or more, and a value that is not a finite number are refused: false, out left
// empty, error set to a message fit for a report's error list.
bool AmountToCapitals(double amount, QString* out, QString* error = nullptr);

// The same for an amount already counted in whole fen.
bool FenToCapitals(qint64 fen, QString* out, QString* error = nullptr);

// The one rounding of an amount to fen that everything printing an amount shares: the stored double times
// 100, reckoned exactly, to the nearest whole fen, an exact half to the even fen. The binary value counts,
// not the decimal it was typed as: 0.125 -> 12 fen, 0.135 -> 14, 2.675 -> 267 (2.675 is stored a little
// below it). Negative amounts round their magnitude. False (fen untouched) for a value that is not finite
// or whose fen count would not fit.
bool RoundToFen(double amount, qint64* fen);

// The fen count that AmountToCapitals converts. False (fen untouched) for the amounts it refuses.
bool AmountToFen(double amount, qint64* fen, QString* error = nullptr);

// A fen count in figures with exactly two decimals and no grouping: 123450 -> "1234.50", -5 -> "-0.05".
QString FenToFigures(qint64 fen, QChar decimalPoint = QLatin1Char('.'));

// Every stage of the conversion of a fen count within 0..MaxCapitalFen: [0] the digit/unit pairs of all
// places, [1..13] the text after each of the 13 zero rules, [14] after the 零角 rule, [15] the result.
// Empty for a count outside that range. Kept apart so that each rule can be checked on its own.
QStringList CapitalStages(qint64 fen);

// A date in Chinese numerals: every digit of the year, then month and day with 十 (二○一○年十月十日).
// The time of day plays no part; an invalid date gives an empty text.
QString DateToCapitals(const QDate& date);
