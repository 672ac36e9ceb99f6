/*
 * Writes a double through a picture. The first and last '#' or '0' bound the number, the
 * characters between them give the place counts, the point and the grouping, and the text outside
 * them is kept. The value is cut to 15 significant digits, rounded on its digit strings to the
 * fraction places, then padded or trimmed to the required places.
 */
#include "FloatFormat.h"

#include <cmath>

namespace {

bool isPlace(QChar c) {
    return c == QLatin1Char('#') || c == QLatin1Char('0');
}

// Adds one unit in the last place of a string of decimal digits; true when it carries out of the front.
bool incrementDigits(QString& digits) {
    // Each trailing '9' turns to '0' and carries: "0999" becomes "1000" and returns false, while
    // "999" becomes "000" and returns true.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            return false;
        }
    }
    return true;
}

} // namespace

QString FloatFormat::format(const QString& pattern, double value) {
    qsizetype start = -1;
    qsizetype end = -1;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (isPlace(pattern[i])) {
            if (start < 0)
                start = i;
            end = i;
        }
    }
    if (start < 0)
        return pattern;
    // Infinity and NaN replace the number part as QString::number writes them, with none of the
    // picture's places applied.
    if (!std::isfinite(value))
        return pattern.left(start) + QString::number(value) + pattern.mid(end + 1);

    // The picture: places before and after the point, and how many of them must be filled.
    int intPlaces = 0, minInt = 0, fracPlaces = 0, minFrac = 0;
    bool inFraction = false, grouping = false;
    for (qsizetype i = start; i <= end; ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('.')) {
            inFraction = true;
        } else if (c == QLatin1Char(',')) {
            grouping = grouping || !inFraction;
        } else if (isPlace(c)) {
            if (inFraction) {
                ++fracPlaces;
                if (c == QLatin1Char('0'))
                    minFrac = fracPlaces;
            } else {
                ++intPlaces;
                if (c == QLatin1Char('0') && minInt == 0)
                    minInt = -intPlaces; // counted back from the point once the place count is known
            }
        }
    }
    // Required integer places run from the first '0' to the point. In "#,##0.00" the '0' is the
    // third of three places, kept as -3, so 3 - 3 + 1 = 1 place must be filled, and "000" gives 3.
    minInt = minInt < 0 ? intPlaces + minInt + 1 : 0;

    // Decimal digits of the magnitude, cut to 15 significant digits: "d.dddddddddddddde+XX".
    QString intDigits, fracDigits;
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) {
        intDigits = QStringLiteral("0");
    } else {
        // 14 digits after the exponent form's point make 15 significant digits: 2.005 becomes
        // "2.00500000000000e+00", with mantissa "200500000000000" and exponent 0.
        const QString e = QString::number(magnitude, 'e', 14);
        const qsizetype ePos = e.indexOf(QLatin1Char('e'));
        const QString mantissa = e.left(1) + e.mid(2, ePos - 2);
        const int exponent = e.mid(ePos + 1).toInt();
        if (exponent >= 0) {
            intDigits = mantissa.left(exponent + 1);
            while (intDigits.size() < exponent + 1)
                intDigits += QLatin1Char('0');
            fracDigits = mantissa.mid(exponent + 1);
        } else {
            intDigits = QStringLiteral("0");
            fracDigits = QString(-exponent - 1, QLatin1Char('0')) + mantissa;
        }
    }

    if (fracDigits.size() > fracPlaces) {
        const bool up = fracDigits[fracPlaces] >= QLatin1Char('5');
        fracDigits.truncate(fracPlaces);
        if (up) {
            QString all = intDigits + fracDigits;
            // Integer and fraction digits are stepped together so a carry can cross the point.
            // 9.995 with two places gives "999", which carries out to "000", takes a leading '1'
            // and splits into "10" and "00".
            if (incrementDigits(all))
                all.prepend(QLatin1Char('1'));
            intDigits = all.left(all.size() - fracDigits.size());
            fracDigits = all.right(fracDigits.size());
        }
    }
    while (fracDigits.size() > minFrac && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    while (fracDigits.size() < minFrac)
        fracDigits += QLatin1Char('0');
    const int keepInt = std::max(1, minInt);
    while (intDigits.size() > keepInt && intDigits.startsWith(QLatin1Char('0')))
        intDigits.remove(0, 1);
    while (intDigits.size() < keepInt)
        intDigits.prepend(QLatin1Char('0'));

    // Checked before grouping and the sign, so -0.001 through "0.00" rounds to "0.00" and is
    // written without a minus.
    bool zero = true;
    for (QChar c : intDigits + fracDigits)
        zero = zero && c == QLatin1Char('0');

    if (grouping) {
        // Commas go every three digits from the right and never before the first: "1234567" gets
        // them at 4 and then at 1, giving "1,234,567".
        for (qsizetype i = intDigits.size() - 3; i > 0; i -= 3)
            intDigits.insert(i, QLatin1Char(','));
    }
    QString number = intDigits;
    if (!fracDigits.isEmpty())
        number += QLatin1Char('.') + fracDigits;
    if (value < 0 && !zero)
        number.prepend(QLatin1Char('-'));
    return pattern.left(start) + number + pattern.mid(end + 1);
}
