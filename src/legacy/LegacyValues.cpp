/*
 * Turns values read from an old Access file into what a column of the new database expects: Access
 * dates, currency, Jet 4 text and Numeric bytes become text or numbers. convert picks the rule
 * from the source type and the target column's kind, which targetKindOf derives from a declared
 * column type. sourceTypeName names source types in the Chinese messages that explain a refused
 * value. convert never writes its output when it refuses a value, and hands back a reason instead.
 */
#include "LegacyValues.h"

#include <QDate>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace LegacyValues {

// These are the source types convert has rules for; any other type reaches its closing refusal.
bool isKnownSourceType(int type) {
    switch (type) {
    case Bool: case Byte: case Integer: case LongInteger: case Money: case Float: case Double: case DateTime:
    case Text: case Memo: case Numeric:
        return true;
    default:
        return false;
    }
}

QString sourceTypeName(int type) {
    switch (type) {
    case Bool: return QStringLiteral("是/否");
    case Byte: return QStringLiteral("字节");
    case Integer: return QStringLiteral("整型");
    case LongInteger: return QStringLiteral("长整型");
    case Money: return QStringLiteral("货币");
    case Float: return QStringLiteral("单精度");
    case Double: return QStringLiteral("双精度");
    case DateTime: return QStringLiteral("日期/时间");
    case Text: return QStringLiteral("文本");
    case Memo: return QStringLiteral("备注");
    case Numeric: return QStringLiteral("小数");
    case 0x09: return QStringLiteral("二进制");
    case 0x0b: return QStringLiteral("OLE 对象");
    case 0x0f: return QStringLiteral("同步复制 ID");
    case 0x12: return QStringLiteral("多值/附件");
    // A type without a name is shown in hexadecimal padded to two digits, so a value below 16 gets
    // a leading zero.
    default: return QStringLiteral("未知类型 0x%1").arg(type, 2, 16, QLatin1Char('0'));
    }
}

// Only the start is compared for dates and yes/no, so DATETIME counts as a date, while INTEGER and
// REAL must match whole; BIGINT, DOUBLE or an empty type fall back to text.
TargetKind targetKindOf(const QString& declaredType) {
    const QString t = declaredType.trimmed().toUpper();
    if (t.startsWith(QLatin1String("DATE")))
        return TargetKind::Date;
    if (t.startsWith(QLatin1String("YESNO")))
        return TargetKind::YesNo;
    if (t == QLatin1String("INTEGER"))
        return TargetKind::Long;
    if (t == QLatin1String("REAL"))
        return TargetKind::Number;
    return TargetKind::Text;
}

namespace {

// Access keeps the days 100-01-01 .. 9999-12-31; a time is read to the second, as Access shows it.
bool splitJetDate(double days, QDate* date, int* seconds) {
    // These bounds reject values far outside the range before any date arithmetic; the year test
    // below makes the exact cut.
    if (!std::isfinite(days) || days <= -657435.0 || days >= 2958466.0)
        return false;
    const double whole = std::trunc(days);
    // The time of day is the fraction, positive on either side of the epoch (-1.25 is 1899-12-29 06:00).
    qint64 secs = std::llround(std::fabs(days - whole) * 86400.0);
    // Example: 1.5 has whole day 1 and 43200 seconds, giving 1899-12-31 12:00:00.
    qint64 day = qint64(whole);
    if (secs >= 86400) { // less than half a second before midnight is that midnight, the next day
        secs -= 86400;
        day += 1;
    }
    const QDate d = QDate(1899, 12, 30).addDays(day);
    if (!d.isValid() || d.year() < 100 || d.year() > 9999)
        return false;
    *date = d;
    *seconds = int(secs);
    return true;
}

// Written by hand: a format string is parsed again for every value, and there are many.
void appendDigits(char16_t*& out, int value, int digits) {
    // Fills the field from its right end, so a smaller value is padded with zeros (year 100
    // becomes 0100); callers pass years within 100..9999 and other fields within two digits.
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out += digits;
}

bool dateText(double days, bool withTime, QString* text) {
    QDate d;
    int secs = 0;
    if (!splitJetDate(days, &d, &secs))
        return false;
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);
    // Nineteen units hold the longest form, yyyy-MM-dd HH:mm:ss.
    char16_t buffer[19];
    char16_t* o = buffer;
    appendDigits(o, year, 4);
    *o++ = u'-';
    appendDigits(o, month, 2);
    *o++ = u'-';
    appendDigits(o, day, 2);
    // A value exactly at midnight gives the date alone, even when the time is asked for.
    if (withTime && secs != 0) {
        *o++ = u' ';
        appendDigits(o, secs / 3600, 2);
        *o++ = u':';
        appendDigits(o, secs / 60 % 60, 2);
        *o++ = u':';
        appendDigits(o, secs % 60, 2);
    }
    *text = QString(reinterpret_cast<const QChar*>(buffer), o - buffer);
    return true;
}

} // namespace

bool jetDateToText(double days, QString* text) { return dateText(days, false, text); }

bool jetDateTimeToText(double days, QString* text) { return dateText(days, true, text); }

// Currency is stored as ten-thousandths of a unit, and trailing zeros of the fraction are dropped:
// 15000 gives 1.5, 20000 gives 2, -12345 gives -1.2345.
QString moneyToText(qint64 v) {
    const bool negative = v < 0;
    // The magnitude of the lowest qint64 does not fit a qint64: work unsigned.
    const quint64 m = negative ? quint64(0) - quint64(v) : quint64(v);
    QString frac = QString::number(m % 10000).rightJustified(4, QLatin1Char('0'));
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    QString s = QString::number(m / 10000);
    if (!frac.isEmpty())
        s += QLatin1Char('.') + frac;
    if (negative && m != 0)
        s.prepend(QLatin1Char('-'));
    return s;
}

double moneyToDouble(qint64 v) {
    // Up to 2^53 both numbers are exact doubles and one division rounds once: the double nearest to the
    // decimal, the same one the decimal text would give. Beyond that, through the text.
    constexpr qint64 exact = qint64(1) << 53;
    if (v >= -exact && v <= exact)
        return double(v) / 10000.0;
    return moneyToText(v).toDouble();
}

bool decodeJet4Text(const QByteArray& raw, QString* text) {
    return decodeJet4Text(reinterpret_cast<const unsigned char*>(raw.constData()), raw.size(), text);
}

// Returns false, with text unchanged, for an odd-length uncompressed text, a compressed one cut
// inside a unit, or a lone surrogate.
bool decodeJet4Text(const unsigned char* b, qsizetype n, QString* text) {
    QString s;
    // The 0xff 0xfe mark at the start selects the compressed form; anything else must be plain
    // UTF-16.
    if (n >= 2 && b[0] == 0xff && b[1] == 0xfe) {
        // Compressed: single bytes (the low half of a UTF-16 unit whose high half is 0); a 0 byte where a
        // character would begin switches to whole UTF-16 units, and the next such 0 back.
        s.resize(n); // never more units than bytes
        char16_t* o = reinterpret_cast<char16_t*>(s.data());
        qsizetype k = 0;
        bool compressed = true;
        qsizetype i = 2;
        // Example: ff fe 41 42 00 2d 4e gives "AB" followed by the unit 0x4e2d.
        while (i < n) {
            if (b[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                o[k++] = char16_t(b[i]);
                ++i;
            } else {
                if (i + 1 >= n)
                    return false; // half a unit
                o[k++] = char16_t(b[i] | (b[i + 1] << 8));
                i += 2;
            }
        }
        s.truncate(k);
    } else {
        if (n % 2 != 0)
            return false;
        if (n > 0) {
            s.resize(n / 2);
            std::memcpy(s.data(), b, size_t(n)); // little-endian units, as the machine keeps them
        }
    }
    // Half of a surrogate pair on its own is no character.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    *text = s;
    return true;
}

// Reads 17 bytes from p: a sign byte whose top bit marks a negative value, then the 128-bit
// magnitude; scale is the count of decimal digits after the point.
QString numericToText(const unsigned char* p, int scale) {
    // Four little-endian 32-bit words, the most significant first.
    unsigned __int128 m = 0;
    for (int w = 0; w < 4; ++w) {
        const unsigned char* q = p + 1 + 4 * w;
        const quint32 word = quint32(q[0]) | (quint32(q[1]) << 8) | (quint32(q[2]) << 16) | (quint32(q[3]) << 24);
        m = (m << 32) | word;
    }
    QString digits;
    do {
        digits.prepend(QChar(char16_t(u'0' + int(m % 10))));
        m /= 10;
    } while (m != 0);
    if (scale > 0) {
        // Example: magnitude 5 with scale 3 pads to 0005 and becomes 0.005; 1500 with scale 2
        // becomes 15.00 and is trimmed to 15; with scale 0 nothing is trimmed, so 1500 stays 1500.
        if (digits.size() <= scale)
            digits = digits.rightJustified(scale + 1, QLatin1Char('0'));
        digits.insert(digits.size() - scale, QLatin1Char('.'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        if (digits.endsWith(QLatin1Char('.')))
            digits.chop(1);
    }
    // A negative zero is written as 0.
    if ((p[0] & 0x80) && digits != QLatin1String("0"))
        digits.prepend(QLatin1Char('-'));
    return digits;
}

namespace {

// The shortest text that reads back to the same double.
QString numberText(double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); }

// A single keeps its own shortest decimal (0.1f is 0.1, not the 0.10000000149011612 its double shows).
QString singleText(double d) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, float(d));
    return QString::fromLatin1(buffer, r.ptr - buffer);
}

// Access keeps the years 100 to 9999; the stored number is named as it is, not rounded to six digits.
QString dateRangeReason(double days) {
    if (!std::isfinite(days))
        return QStringLiteral("日期不是有效的数值");
    return QStringLiteral("日期数值 %1 超出 100 年至 9999 年的范围").arg(numberText(days));
}

// Text as typed in an old column: whole and decimal numbers, with an optional sign, blanks around.
bool parseNumber(const QString& text, double* d) {
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return false;
    bool ok = false;
    *d = t.toDouble(&ok);
    return ok && std::isfinite(*d);
}

bool parseDateText(const QString& text, QString* out) {
    // Year first, with -, /, . or 年 and 月 between the parts in any mix and an optional 日; anything
    // after a blank, such as a time, is ignored. 2020年3月5日 and 2020/3/5 10:00 both give
    // 2020-03-05, while 2021-02-30 is refused by QDate.
    static const QRegularExpression re(QStringLiteral("^(\\d{4})[-/.年](\\d{1,2})[-/.月](\\d{1,2})日?(\\s.*)?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return false;
    *out = d.toString(QStringLiteral("yyyy-MM-dd"));
    return true;
}

} // namespace

bool convert(const SourceValue& in, TargetKind kind, QVariant* out, QString* why) {
    const QVariant& v = in.value;
    // A missing or null value is always accepted as null, whatever the target column.
    if (!v.isValid() || v.isNull()) {
        *out = QVariant();
        return true;
    }
    auto fail = [&](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    // Text and Memo share the text rules below: blank text becomes null for every kind except
    // Text, which keeps it as it is.
    const bool isText = in.type == Text || in.type == Memo;
    switch (kind) {
    case TargetKind::Text:
        switch (in.type) {
        case Text: case Memo: case Numeric:
            if (v.typeId() == QMetaType::QString)
                *out = v; // shares the text
            else
                *out = v.toString();
            return true;
        case Bool: case Byte: case Integer: case LongInteger: *out = QString::number(v.toLongLong()); return true;
        case Money: *out = moneyToText(v.toLongLong()); return true;
        case Float: *out = singleText(v.toDouble()); return true;
        case Double: *out = numberText(v.toDouble()); return true;
        case DateTime: {
            QString t;
            if (!jetDateTimeToText(v.toDouble(), &t))
                return fail(dateRangeReason(v.toDouble()));
            *out = t;
            return true;
        }
        }
        // A source type without a rule here leaves the switch and gets the closing refusal naming
        // its type.
        break;
    case TargetKind::Long: {
        switch (in.type) {
        case Bool: case Byte: case Integer: case LongInteger:
            if (v.typeId() == QMetaType::LongLong)
                *out = v;
            else
                *out = v.toLongLong();
            return true;
        default: break;
        }
        double d = 0;
        // Only whole amounts go in: 30000 gives 3, while 12345 is refused as 1.2345 不是整数.
        if (in.type == Money) {
            const qint64 m = v.toLongLong();
            if (m % 10000 != 0)
                return fail(QStringLiteral("%1 不是整数").arg(moneyToText(m)));
            *out = m / 10000;
            return true;
        }
        if (isText && v.toString().trimmed().isEmpty()) {
            *out = QVariant();
            return true;
        }
        if (isText || in.type == Numeric) {
            if (!parseNumber(v.toString(), &d))
                return fail(QStringLiteral("“%1”不是整数").arg(v.toString()));
        } else if (in.type == Float || in.type == Double) {
            d = v.toDouble();
        } else {
            // Date/time values and unknown types reach the closing refusal.
            break;
        }
        // The value must be whole and within 9.0e15, below 2^53 where every whole number is an
        // exact double, so "12.0" gives 12 while "12.5" and 1e16 are refused.
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e15)
            return fail(QStringLiteral("%1 不是整数").arg(isText ? v.toString() : numberText(d)));
        *out = qint64(d);
        return true;
    }
    case TargetKind::Number: {
        switch (in.type) {
        case Bool: case Byte: case Integer: case LongInteger: *out = double(v.toLongLong()); return true;
        case Money: *out = moneyToDouble(v.toLongLong()); return true;
        case Float: case Double: {
            // A single goes through its shortest text, so 0.1f is stored as 0.1 rather than its
            // widened double.
            const double d = v.toDouble();
            if (!std::isfinite(d))
                return fail(QStringLiteral("不是有效的数值"));
            *out = in.type == Float ? singleText(d).toDouble() : d;
            return true;
        }
        default: break;
        }
        if (isText && v.toString().trimmed().isEmpty()) {
            *out = QVariant();
            return true;
        }
        if (isText || in.type == Numeric) {
            double d = 0;
            if (!parseNumber(v.toString(), &d))
                return fail(QStringLiteral("“%1”不是数值").arg(v.toString()));
            *out = d;
            return true;
        }
        // Date/time values and unknown types reach the closing refusal.
        break;
    }
    case TargetKind::Date: {
        QString t;
        // Only the date part is kept; a time of day in the stored value is dropped.
        if (in.type == DateTime) {
            if (!jetDateToText(v.toDouble(), &t))
                return fail(dateRangeReason(v.toDouble()));
            *out = t;
            return true;
        }
        if (isText) {
            if (v.toString().trimmed().isEmpty()) {
                *out = QVariant();
                return true;
            }
            if (!parseDateText(v.toString(), &t))
                return fail(QStringLiteral("“%1”不是日期").arg(v.toString()));
            *out = t;
            return true;
        }
        // Any other source type, Numeric and plain numbers included, is refused as a date.
        break;
    }
    case TargetKind::YesNo:
        switch (in.type) {
        // Any nonzero value counts as yes and is stored as 1, so -1 becomes 1.
        case Bool: case Byte: case Integer: case LongInteger: *out = qint64(v.toLongLong() != 0 ? 1 : 0); return true;
        default: break;
        }
        if (isText) {
            const QString t = v.toString().trimmed().toLower();
            if (t.isEmpty()) {
                *out = QVariant();
                return true;
            }
            // Compared after trimming and lowercasing, so TRUE and " 是 " both give 1; words such
            // as yes or no are refused.
            if (t == QLatin1String("1") || t == QLatin1String("-1") || t == QLatin1String("true") || t == QStringLiteral("是")) {
                *out = qint64(1);
                return true;
            }
            if (t == QLatin1String("0") || t == QLatin1String("false") || t == QStringLiteral("否")) {
                *out = qint64(0);
                return true;
            }
            return fail(QStringLiteral("“%1”不是“是/否”").arg(v.toString()));
        }
        // Float, Double, Money, Numeric and DateTime values are refused as yes/no.
        break;
    }
    // Ends every case that found no rule, with the source type's Chinese name in the reason.
    return fail(QStringLiteral("%1 类型的值不能存入此列").arg(sourceTypeName(in.type)));
}

} // namespace LegacyValues
