/*
 * Turns field values into display text: plain text for any QVariant, plus the numeric, date/time
 * and boolean formats a template attaches to a value. applyFormat is the entry point. It picks a
 * branch by kind ('n', 'd', 'b', otherwise text) and converts with toNumber or toDateTime. Numbers
 * then go to formatFloat (Delphi-style masks) or formatPrintf (one % directive), and dates go to
 * formatDateTime. Dates and numbers meet in a day count from 1899-12-30, so a number can be shown
 * as a date and a date can be summed as a number. Both number paths round through fixedDigits.
 */
#include "ValueFormatter.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace reports::engine {

namespace {

// Day 0 of the day count: 1.5 is 1899-12-31 12:00, and 2 is 1900-01-01.
const QDateTime DayZero(QDate(1899, 12, 30), QTime(0, 0));

// Inserts a comma before each group of three, counted from the right: "1234567" gives "1,234,567".
// It expects digits only, with no sign.
QString groupThousands(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out.append(QLatin1Char(','));
        out.append(digits.at(i));
    }
    return out;
}

// Fixed-point text of |value| with `decimals` decimals, split into integer and fraction digits. Rounded on
// the exact binary value, an exact half to the even digit: the host writes amounts in capitals by the same
// rule, so a "#,##0.00" amount and its capitals beside it always agree (0.125 -> 0.12, not 0.13).
void fixedDigits(double value, int decimals, QString* intPart, QString* fracPart) {
    char buffer[400]; // the largest double has 309 integer digits
    // The sign is dropped here; each caller adds its own minus or bracket. Decimals are held to
    // 0–15, and if to_chars reports an error, QString::number supplies the digits instead.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed,
                                       std::clamp(decimals, 0, 15));
    const QString s = written.ec == std::errc() ? QString::fromLatin1(buffer, written.ptr - buffer)
                                                : QString::number(std::fabs(value), 'f', std::clamp(decimals, 0, 15));
    // With zero decimals there is no '.', so the whole string is the integer part and the fraction
    // is empty.
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    *intPart = dot < 0 ? s : s.left(dot);
    *fracPart = dot < 0 ? QString() : s.mid(dot + 1);
}

// One section of a FormatFloat mask: literal text before the first placeholder, the number, literal text
// after. As in Delphi, every unquoted ',' asks for grouped thousands wherever it stands (",0.00", "#,##0",
// "0,") and is itself never printed; only the first '.' is the decimal point.
bool formatSection(const QString& section, double value, QString* prefix, QString* number, QString* suffix,
                   bool* isZero) {
    // intZeros counts '0's before the point ('#' there adds no digit); fracZeros and fracHashes
    // count those after it. literal moves from prefix to suffix at the first placeholder, so text
    // between placeholders, as in "0x0", also ends up in the suffix.
    int intZeros = 0, fracZeros = 0, fracHashes = 0;
    bool thousands = false, seenDot = false, seenDigit = false;
    QString* literal = prefix;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        // A quote runs to its matching quote, or to the end of the section when unmatched. Its
        // text is copied without the quotes, and nothing inside it counts as a placeholder.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = section.indexOf(c, i + 1);
            const QString text = section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1);
            literal->append(text);
            i = end < 0 ? section.size() : end;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            seenDigit = true;
            literal = suffix;
            if (seenDot)
                (c == QLatin1Char('0') ? fracZeros : fracHashes)++;
            else if (c == QLatin1Char('0'))
                ++intZeros;
            continue;
        }
        // A '.' is the decimal point only after a placeholder or right before '0', '#' or ','.
        // Otherwise, as in ".x", it stays literal text.
        if (c == QLatin1Char('.') && !seenDot &&
            (seenDigit || (i + 1 < section.size() &&
                           (section.at(i + 1) == QLatin1Char('0') || section.at(i + 1) == QLatin1Char('#') ||
                            section.at(i + 1) == QLatin1Char(','))))) {
            seenDot = true;
            seenDigit = true;
            literal = suffix;
            continue;
        }
        if (c == QLatin1Char(',')) {
            thousands = true;
            continue;
        }
        literal->append(c);
    }
    // With no placeholder, prefix holds the whole literal text for the caller to print.
    if (!seenDigit)
        return false;

    // All fraction placeholders give the rounding; trailing zeros are then chopped down to the
    // count of '0's. Under "0.0#", 1.5 gives "1.50" and then "1.5", while 1 gives "1.00" and then
    // "1.0".
    const int decimals = std::min(fracZeros + fracHashes, 15);
    QString intPart, fracPart;
    fixedDigits(value, decimals, &intPart, &fracPart);
    while (fracPart.size() > fracZeros && fracPart.endsWith(QLatin1Char('0')))
        fracPart.chop(1);
    auto allZero = [](const QString& digits) { return digits.count(QLatin1Char('0')) == digits.size(); };
    *isZero = allZero(intPart) && allZero(fracPart);
    // With no '0' before the point, a zero integer part vanishes: "#.00" prints 0.5 as ".50".
    if (intPart == QLatin1String("0") && intZeros == 0)
        intPart.clear();
    // A mask of a thousand zeros is no reason to build a thousand-digit number.
    while (intPart.size() < std::min(intZeros, 400))
        intPart.prepend(QLatin1Char('0'));
    // Grouping runs after the zero padding, so commas fall among the padding too: "#,000000"
    // prints 42 as "000,042".
    if (thousands)
        intPart = groupThousands(intPart);
    *number = intPart;
    if (!fracPart.isEmpty())
        *number += QLatin1Char('.') + fracPart;
    return true;
}

// An amount in the program's locale's currency form: its symbol and its way of showing a negative amount
// ("¥1,234.50", "-¥1,234.50" in Chinese). The digits stay those of the rounding above, so an amount agrees
// with its capitals; only the frame around them comes from the locale.
QString inCurrency(const QString& digits, bool negative) {
    // Formats 1 or -1 as currency in the default locale and puts the digits where that "1" stood.
    // The locale thus decides the symbol's side and the form of the minus, while the digits stay
    // the caller's. Without a symbol, or if the "1" cannot be found, a plain minus is used.
    const QLocale locale;
    const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
    const QString frame = locale.toCurrencyString(negative ? -1 : 1, symbol);
    const QString one = locale.toString(1);
    const qsizetype at = frame.indexOf(one);
    if (symbol.isEmpty() || at < 0)
        return negative ? QLatin1Char('-') + digits : digits;
    return frame.left(at) + digits + frame.mid(at + one.size());
}

} // namespace

// Shortest digits that read back to the same double, always in fixed notation: 0.1 gives "0.1" and
// 1e20 gives 21 digits. Negative zero prints as "0".
QString ValueFormatter::numberText(double value) {
    if (std::isnan(value) || std::isinf(value))
        return QString::number(value);
    QString s = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QString ValueFormatter::toText(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A date-time at exactly midnight prints as a date only, so a date stored as a date-time
        // does not gain " 00:00:00".
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QByteArray:
        return QString(); // binary fields (pictures) have no text
    default:
        return value.isNull() ? QString() : value.toString();
    }
}

bool ValueFormatter::isNumeric(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool ValueFormatter::isTemporal(const QVariant& value) {
    const int t = value.typeId();
    return t == QMetaType::QDate || t == QMetaType::QDateTime || t == QMetaType::QTime;
}

// Null and invalid values count as 0 and succeed, and so does blank text; only non-blank text that
// is not a number fails.
bool ValueFormatter::toNumber(const QVariant& value, double* out) {
    if (value.isNull() || !value.isValid()) {
        *out = 0;
        return true;
    }
    if (isNumeric(value)) {
        *out = value.toDouble();
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        *out = value.toBool() ? 1 : 0;
        return true;
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        QDateTime dt;
        // A date becomes its day count from 1899-12-30: 1900-01-01 gives 2.
        toDateTime(value, &dt);
        *out = toDayNumber(dt);
        return true;
    }
    default:
        break;
    }
    QString text = value.toString().trimmed();
    if (text.isEmpty()) {
        *out = 0;
        return true;
    }
    bool ok = false;
    *out = text.toDouble(&ok);
    // A single ',' with no '.' is read as a decimal comma: "3,5" gives 3.5, and "1,234" gives
    // 1.234. "1,234,567" still fails.
    if (!ok && text.count(QLatin1Char(',')) == 1 && !text.contains(QLatin1Char('.'))) {
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        *out = text.toDouble(&ok);
    }
    return ok;
}

QDateTime ValueFormatter::fromDayNumber(double days) {
    // Rounded to whole milliseconds before adding, so 0.25 is exactly 06:00.
    const qint64 ms = qint64(std::llround(days * 86400000.0));
    return DayZero.addMSecs(ms);
}

double ValueFormatter::toDayNumber(const QDateTime& dt) {
    return double(DayZero.msecsTo(dt)) / 86400000.0;
}

bool ValueFormatter::toDateTime(const QVariant& value, QDateTime* out) {
    switch (value.typeId()) {
    case QMetaType::QDate:
        *out = QDateTime(value.toDate(), QTime(0, 0));
        return value.toDate().isValid();
    case QMetaType::QDateTime:
        *out = value.toDateTime();
        return out->isValid();
    // A time alone lands on day zero, so its day number is just the fraction of a day.
    case QMetaType::QTime:
        *out = QDateTime(DayZero.date(), value.toTime());
        return true;
    default:
        break;
    }
    if (isNumeric(value)) {
        *out = fromDayNumber(value.toDouble());
        return true;
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return false;
    // Tried in this order, and the first form that gives a valid date-time wins.
    static const char* forms[] = {"yyyy-MM-dd",
                                  "yyyy-MM-dd hh:mm:ss",
                                  "yyyy-MM-dd hh:mm",
                                  "yyyy-MM-ddThh:mm:ss",
                                  "yyyy/M/d",
                                  "yyyy/M/d h:mm:ss",
                                  "yyyy-M-d",
                                  "yyyy.M.d",
                                  "yyyy-MM-dd hh:mm:ss.zzz"};
    for (const char* f : forms) {
        const QDateTime dt = QDateTime::fromString(text, QLatin1String(f));
        if (dt.isValid()) {
            *out = dt;
            return true;
        }
    }
    // A bare time is tried last and also lands on day zero.
    const QTime t = QTime::fromString(text, QStringLiteral("h:mm:ss"));
    if (t.isValid()) {
        *out = QDateTime(DayZero.date(), t);
        return true;
    }
    return false;
}

QString ValueFormatter::formatFloat(const QString& mask, double value) {
    if (mask.isEmpty())
        return numberText(value);
    // Sections: positive;negative;zero.
    QStringList sections;
    {
        // Splits on ';' outside quotes. The quotes stay in the section text so that formatSection
        // still treats their content as literal.
        QString cur;
        QChar quote;
        for (const QChar c : mask) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                cur.append(c);
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
                cur.append(c);
            } else if (c == QLatin1Char(';')) {
                sections.append(cur);
                cur.clear();
            } else {
                cur.append(c);
            }
        }
        sections.append(cur);
    }
    // The section is picked by the sign; an empty negative section means the positive one with a minus.
    // A value that rounds to zero in its section prints with the zero section, or else the positive one
    // without a sign: "0;(0)" never shows "(0)".
    const bool useNegative = value < 0 && sections.size() > 1 && !sections.at(1).isEmpty();
    const QString section = useNegative ? sections.at(1) : sections.value(0);
    QString number, prefix, suffix;
    bool isZero = false;
    // The negative section gets the signed value, but fixedDigits drops the sign, so "0;(0)"
    // prints -5 as "(5)".
    if (!formatSection(section, value, &prefix, &number, &suffix, &isZero))
        return prefix; // a mask without placeholders prints its literal text
    if (isZero) {
        // The zero section is run as a mask of its own with 0.0, so a literal zero section such as
        // "nil" prints as written.
        if (sections.size() > 2 && !sections.at(2).isEmpty())
            return formatFloat(sections.at(2), 0.0);
        if (useNegative)
            return formatFloat(sections.value(0), 0.0);
        // Zero in the positive section prints with no minus: -0.001 under "0.00" gives "0.00".
        return prefix + number + suffix;
    }
    if (value < 0 && !useNegative)
        number.prepend(QLatin1Char('-'));
    return prefix + number + suffix;
}

// Only the first '%' is read, as an optional '-', a width, an optional ".precision" and one type
// letter in either case; the text around it stays. It returns false when there is no '%' or the
// type is missing or unknown.
bool ValueFormatter::formatPrintf(const QString& format, double value, QString* out) {
    const qsizetype pc = format.indexOf(QLatin1Char('%'));
    if (pc < 0)
        return false;
    qsizetype i = pc + 1;
    bool leftAlign = false;
    if (i < format.size() && format.at(i) == QLatin1Char('-')) {
        leftAlign = true;
        ++i;
    }
    int width = 0;
    while (i < format.size() && format.at(i).isDigit())
        width = width * 10 + format.at(i++).digitValue();
    int precision = -1;
    if (i < format.size() && format.at(i) == QLatin1Char('.')) {
        ++i;
        precision = 0;
        while (i < format.size() && format.at(i).isDigit())
            precision = precision * 10 + format.at(i++).digitValue();
    }
    if (i >= format.size())
        return false;
    const QChar type = format.at(i).toLower();
    QString body;
    QString intPart, fracPart;
    switch (type.unicode()) {
    case 'd': {
        // Truncates toward zero and pads with zeros to the precision: "%.5d" of -42.9 gives
        // "-00042".
        body = QString::number(qint64(std::trunc(std::fabs(value))));
        while (precision > 0 && body.size() < precision)
            body.prepend(QLatin1Char('0'));
        break;
    }
    case 'f':
    case 'n':
    case 'm': {
        // %m is the money form: grouped like %n, with the currency sign where the program's locale puts it.
        const int decimals = precision < 0 ? 2 : precision;
        fixedDigits(value, decimals, &intPart, &fracPart);
        if (type != QLatin1Char('f'))
            intPart = groupThousands(intPart);
        body = fracPart.isEmpty() ? intPart : intPart + QLatin1Char('.') + fracPart;
        break;
    }
    case 'e':
        body = QString::number(std::fabs(value), 'e', precision < 0 ? 15 : precision);
        break;
    case 'g':
        body = QString::number(std::fabs(value), 'g', precision < 0 ? 15 : std::max(precision, 1));
        break;
    case 's':
        body = numberText(std::fabs(value));
        break;
    case 'x':
        // QString::number already writes the minus of a negative hex value, so 'x' is left out of
        // the minus test below.
        body = QString::number(qint64(std::trunc(value)), 16).toUpper();
        break;
    default:
        return false;
    }
    // The minus is added only when some digit is non-zero, so -0.001 under "%.2f" prints "0.00",
    // not "-0.00".
    const bool negative =
        value < 0 && type != QLatin1Char('x') && body.contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (type == QLatin1Char('m'))
        body = inCurrency(body, negative);
    else if (negative)
        body.prepend(QLatin1Char('-'));
    // Width pads with spaces on the left, or on the right with '-'; a longer body is never cut.
    if (body.size() < width)
        body = leftAlign ? body.leftJustified(width) : body.rightJustified(width);
    *out = format.left(pc) + body + format.mid(i + 1);
    return true;
}

// Reads the pattern left to right. Each letter run is counted without case, and its length picks
// the form. Quoted text is copied as it stands, "am/pm" prints the half of the day, and other
// characters print as written.
QString ValueFormatter::formatDateTime(const QString& pattern, const QDateTime& value) {
    if (pattern.isEmpty())
        return toText(value);
    const QDate d = value.date();
    const QTime t = value.time();
    const QLocale locale;
    QString out;
    // Set after an 'h' run and kept through separators, so "hh:mm" prints minutes while "yyyy-mm"
    // prints the month.
    bool afterHour = false;
    auto count = [&](qsizetype i, QChar c) {
        qsizetype n = 0;
        while (i + n < pattern.size() && pattern.at(i + n).toLower() == c)
            ++n;
        return n;
    };
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        const QChar lc = c.toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = pattern.indexOf(c, i + 1);
            out += pattern.mid(i + 1, (end < 0 ? pattern.size() : end) - i - 1);
            i = end < 0 ? pattern.size() : end + 1;
            continue;
        }
        if (pattern.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        const qsizetype n = count(i, lc);
        switch (lc.unicode()) {
        case 'y':
            out +=
                n <= 2 ? two(d.year() % 100) : QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
            afterHour = false;
            break;
        case 'm':
            if (afterHour && n <= 2) {
                out += n == 2 ? two(t.minute()) : QString::number(t.minute());
            } else if (n >= 4) {
                out += locale.monthName(d.month(), QLocale::LongFormat);
            } else if (n == 3) {
                out += locale.monthName(d.month(), QLocale::ShortFormat);
            } else {
                out += n == 2 ? two(d.month()) : QString::number(d.month());
            }
            afterHour = false;
            break;
        case 'd':
            // Five or more 'd' print the ISO date. Four print the long weekday name and three the
            // short one, both in the default locale.
            if (n >= 5)
                out += d.toString(QStringLiteral("yyyy-MM-dd"));
            else if (n == 4)
                out += locale.dayName(d.dayOfWeek(), QLocale::LongFormat);
            else if (n == 3)
                out += locale.dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else
                out += n == 2 ? two(d.day()) : QString::number(d.day());
            afterHour = false;
            break;
        case 'h':
            out += n >= 2 ? two(t.hour()) : QString::number(t.hour());
            afterHour = true;
            break;
        case 'n':
            out += n >= 2 ? two(t.minute()) : QString::number(t.minute());
            afterHour = false;
            break;
        case 's':
            out += n >= 2 ? two(t.second()) : QString::number(t.second());
            afterHour = false;
            break;
        case 'z':
            // Three or more 'z' pad the milliseconds to three digits; a shorter run prints them
            // unpadded.
            out += n >= 3 ? QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'))
                          : QString::number(t.msec());
            break;
        case 'c':
            out += toText(value);
            break;
        default:
            out += pattern.mid(i, n);
            break;
        }
        // count always returns at least 1, because the character matches its own lower case, so
        // the loop always advances.
        i += n;
    }
    return out;
}

// Accepts the name in any case, or its number as text; anything else, "0" included, is text ('t').
QChar ValueFormatter::kindFromName(const QString& name) {
    if (name.compare(QLatin1String("fkNumeric"), Qt::CaseInsensitive) == 0 || name == QLatin1String("1"))
        return QLatin1Char('n');
    if (name.compare(QLatin1String("fkDateTime"), Qt::CaseInsensitive) == 0 || name == QLatin1String("2"))
        return QLatin1Char('d');
    if (name.compare(QLatin1String("fkBoolean"), Qt::CaseInsensitive) == 0 || name == QLatin1String("3"))
        return QLatin1Char('b');
    return QLatin1Char('t');
}

QString ValueFormatter::applyFormat(const QVariant& value, QChar kind, const QString& format) {
    // Null values and empty strings print empty under every kind, before any format is tried.
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
        return QString();
    switch (kind.toLower().unicode()) {
    case 'n': {
        double v = 0;
        if (!toNumber(value, &v))
            return toText(value);
        QString out;
        // A '%' anywhere selects the printf form, otherwise the mask form; a printf format that
        // cannot be parsed falls back to plain text.
        if (format.contains(QLatin1Char('%')))
            return formatPrintf(format, v, &out) ? out : toText(value);
        return formatFloat(format, v);
    }
    case 'd': {
        QDateTime dt;
        if (!toDateTime(value, &dt))
            return toText(value);
        return formatDateTime(format, dt);
    }
    case 'b': {
        // The format is "false word,true word": "No,Yes" prints true as "Yes". With fewer than two
        // words, True or False is printed.
        const QStringList words = format.split(QLatin1Char(','));
        bool truth = false;
        if (value.typeId() == QMetaType::Bool) {
            truth = value.toBool();
        } else {
            double v = 0;
            const QString text = value.toString().trimmed();
            // A non-bool value is true when its text is "True" in any case or it converts to a
            // non-zero number; "False" and blank text are false.
            truth = text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
                    (toNumber(value, &v) && v != 0);
        }
        if (words.size() < 2)
            return truth ? QStringLiteral("True") : QStringLiteral("False");
        return truth ? words.at(1) : words.at(0);
    }
    default:
        return toText(value);
    }
}

} // namespace reports::engine
