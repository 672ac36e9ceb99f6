#include "ChineseCapitals.h"

#include <QLocale>

#include <cmath>
#include <iterator>
#include <limits>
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

bool RoundToFen(double amount, qint64* fen) {
    // Beyond this the fen count no longer fits a 64-bit integer.
    if (!std::isfinite(amount) || std::fabs(amount) >= 9e16)
        return false;
    const double magnitude = std::fabs(amount);
    qint64 result = 0;
    if constexpr (std::numeric_limits<long double>::digits >= 60) {
        // A double has 53 significant bits and 100 needs 7, so the product is exact in x87 extended
        // precision and an exact half is a true half of a fen, not a rounding artefact of the product.
        const long double product = static_cast<long double>(magnitude) * 100.0L;
        long double whole = std::floor(product);
        const long double rest = product - whole;
        if (rest > 0.5L || (rest == 0.5L && std::fmod(whole, 2.0L) != 0))
            whole += 1;
        result = static_cast<qint64>(whole);
    } else {
        // Where long double is only a double (MSVC), carry the product as hi + lo, which is exact again.
        const double hi = magnitude * 100.0;
        const double lo = std::fma(magnitude, 100.0, -hi);
        double whole = std::floor(hi);
        const double rest = hi - whole;
        bool up = rest > 0.5;
        if (rest == 0.5)
            up = lo > 0 || (lo == 0 && std::fmod(whole, 2.0) != 0);
        if (up)
            whole += 1;
        result = static_cast<qint64>(whole);
    }
    *fen = amount < 0 ? -result : result;
    return true;
}

bool AmountToFen(double amount, qint64* fen, QString* error) {
    if (!std::isfinite(amount)) {
        setError(error, QStringLiteral("金额不是有效的数值，不能转换为中文大写金额。"));
        return false;
    }
    if (amount < 0) {
        setError(error, QStringLiteral("金额 %1 是负数，不能转换为中文大写金额。").arg(amountText(amount)));
        return false;
    }
    qint64 result = 0;
    if (amount >= 1e13 || !RoundToFen(amount, &result) || result > MaxCapitalFen) {
        setError(error, tooLargeMessage(amountText(amount)));
        return false;
    }
    *fen = result;
    return true;
}

QString FenToFigures(qint64 fen, QChar decimalPoint) {
    // Built from the count itself, so the figures can never round differently from the capitals beside them.
    const quint64 magnitude = fen < 0 ? 0 - quint64(fen) : quint64(fen);
    QString text = QString::number(magnitude / 100) + decimalPoint +
                   QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    if (fen < 0)
        text.prepend(QLatin1Char('-'));
    return text;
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
