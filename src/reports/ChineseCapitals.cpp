#include "ChineseCapitals.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// Characters 0-9: the capital digits; 10-11: fillers never used; 12-26: the units of the fifteen places, from
// 万 (10^12 yuan) down to 分. Place p (1-based) takes its unit at index 11 + p.
constexpr char16_t CapitalDigits[] = u"零壹贰叁肆伍陆柒捌玖--万仟佰拾亿仟佰拾万仟佰拾元角分";
static_assert(std::size(CapitalDigits) == 27 + 1);

constexpr int ZeroRuleCount = 13;

// Patterns 0-12, then their replacements 13-25. Rules 9-12 repeat 4-6 and 0 on purpose: they catch the zeros
// that 零零零 and 零零 have just merged in front of 万, 亿 and 元.
// clang-format off
constexpr std::u16string_view CapitalZeroRules[2 * ZeroRuleCount] = {
    u"零元", u"零拾", u"零佰", u"零仟", u"零万", u"零亿", u"亿万",
    u"零零零", u"零零", u"零万", u"零亿", u"亿万", u"零元",
    u"元", u"零", u"零", u"零", u"万", u"亿", u"亿",
    u"零", u"零", u"万", u"亿", u"亿", u"元",
};
// clang-format on

// The zero is the white circle U+25CB, as these dates have always been printed, not the ideograph U+3007.
constexpr char16_t DateDigits[] = u"○一二三四五六七八九";
static_assert(std::size(DateDigits) == 10 + 1);

constexpr int PlaceCount = 15;

// Every occurrence, left to right without overlap; inserted text is not searched again.
void replaceAll(QString& text, std::u16string_view pattern, std::u16string_view replacement) {
    text.replace(reinterpret_cast<const QChar*>(pattern.data()), qsizetype(pattern.size()),
                 reinterpret_cast<const QChar*>(replacement.data()), qsizetype(replacement.size()));
}

QString amountText(double amount) {
    return QString::number(amount, 'f', QLocale::FloatingPointShortest);
}

void setError(QString* error, const QString& message) {
    if (error)
        *error = message;
}

QString tooLargeMessage(const QString& amount) {
    return QStringLiteral(
               "金额 %1 超出了大写金额能写出的范围（最大 9999999999999.99 元），不能转换为中文大写金额。")
        .arg(amount);
}

// Each stage of the conversion; the caller has checked 0 <= fen <= MaxCapitalFen.
QStringList stagesOf(qint64 fen) {
    QStringList stages;
    stages.reserve(2 + ZeroRuleCount + 1);

    // Right-aligned in fifteen places; a leading blank is a place the amount does not reach.
    const QString field = QStringLiteral("%1").arg(fen, PlaceCount);
    QString text;
    for (int place = 1; place <= PlaceCount; ++place) {
        const QChar c = field.at(place - 1);
        if (c == QLatin1Char(' '))
            continue;
        text += QChar(CapitalDigits[c.digitValue()]);
        text += QChar(CapitalDigits[11 + place]);
    }
    stages << text;

    for (int k = 0; k < ZeroRuleCount; ++k) {
        replaceAll(text, CapitalZeroRules[k], CapitalZeroRules[ZeroRuleCount + k]);
        stages << text;
    }

    // A trailing 零分 means no fen: a zero jiao before it closes whole yuan (整); otherwise it is a zero
    // standing between yuan and fen.
    if (text.contains(QStringLiteral("零分")))
        text.replace(QStringLiteral("零角"), QStringLiteral("整"));
    else
        text.replace(QStringLiteral("零角"), QStringLiteral("零"));
    stages << text;

    text.remove(QStringLiteral("零分"));
    stages << text;
    return stages;
}

} // namespace

bool AmountToFen(double amount, qint64* fen, QString* error) {
    if (!std::isfinite(amount)) {
        setError(error, QStringLiteral("金额不是有效的数值，不能转换为中文大写金额。"));
        return false;
    }
    if (amount < 0) {
        setError(error, QStringLiteral("金额 %1 是负数，不能转换为中文大写金额。").arg(amountText(amount)));
        return false;
    }
    if (amount >= 1e13) {
        setError(error, tooLargeMessage(amountText(amount)));
        return false;
    }

    // Round on the decimal the amount was typed as (its shortest round-trip text), not on the binary value:
    // 2.675 is a little less than 2.675 in binary, yet 267.5 fen is what the user meant.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::scientific);
    const std::string_view text(buffer, std::size_t(written.ptr - buffer));
    const std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c >= '0' && c <= '9')
            digits += c;
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+')
        exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    // value = digits * 10^(exponent - (n - 1)), so fen = digits * 10^shift.
    const int n = int(digits.size());
    const int shift = exponent - (n - 1) + 2;
    qint64 result = 0;
    if (shift >= 0) {
        for (char c : digits)
            result = result * 10 + (c - '0');
        for (int i = 0; i < shift; ++i)
            result *= 10;
    } else {
        const int kept = n + shift; // digits before the decimal point of the fen count
        for (int i = 0; i < kept; ++i)
            result = result * 10 + (digits[std::size_t(i)] - '0');
        // kept < 0 means at least one zero follows the point before the first digit: less than a half.
        if (kept >= 0) {
            const std::string_view dropped = std::string_view(digits).substr(std::size_t(kept));
            const char first = dropped.front();
            const bool beyondHalf = dropped.find_first_not_of('0', 1) != std::string_view::npos;
            if (first > '5' || (first == '5' && (beyondHalf || result % 2 != 0)))
                ++result;
        }
    }
    if (result > MaxCapitalFen) {
        setError(error, tooLargeMessage(amountText(amount)));
        return false;
    }
    *fen = result;
    return true;
}

bool FenToCapitals(qint64 fen, QString* out, QString* error) {
    if (out)
        out->clear();
    if (fen < 0) {
        setError(error, QStringLiteral("金额 %1 是负数，不能转换为中文大写金额。")
                            .arg(QString::number(double(fen) / 100, 'f', 2)));
        return false;
    }
    if (fen > MaxCapitalFen) {
        setError(error, tooLargeMessage(QString::number(fen / 100) + QLatin1Char('.') +
                                        QStringLiteral("%1").arg(fen % 100, 2, 10, QLatin1Char('0'))));
        return false;
    }
    if (out)
        *out = stagesOf(fen).constLast();
    return true;
}

bool AmountToCapitals(double amount, QString* out, QString* error) {
    if (out)
        out->clear();
    qint64 fen = 0;
    if (!AmountToFen(amount, &fen, error))
        return false;
    return FenToCapitals(fen, out, error);
}

QStringList CapitalStages(qint64 fen) {
    if (fen < 0 || fen > MaxCapitalFen)
        return {};
    return stagesOf(fen);
}

QString DateToCapitals(const QDate& date) {
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return {};
    auto numeral = [](QChar digit) { return QChar(DateDigits[digit.digitValue()]); };

    QString result;
    for (QChar c : QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')))
        result += numeral(c);
    result += QStringLiteral("年");

    const QString month = QString::number(date.month());
    if (month.size() == 1) {
        result += numeral(month.at(0));
    } else {
        result += QStringLiteral("十");
        if (month.at(1) != QLatin1Char('0'))
            result += numeral(month.at(1));
    }
    result += QStringLiteral("月");

    // 十一 rather than 一十一: a leading 1 of the day is not written.
    const QString day = QString::number(date.day());
    if (day.size() == 1) {
        result += numeral(day.at(0));
    } else {
        if (day.at(0) > QLatin1Char('1'))
            result += numeral(day.at(0));
        result += QStringLiteral("十");
        if (day.at(1) != QLatin1Char('0'))
            result += numeral(day.at(1));
    }
    result += QStringLiteral("日");
    return result;
}
