/*
 * Validates a letter's fee amounts on the text as typed. PlainAmount splits a trimmed text into
 * whole digits and fraction digits, with no floating point involved. check puts each amount
 * through the sign, shape, size and fen tests in turn, then checks the exact sum of the two fees.
 * runningValue and totalText instead go through double, for the live total the editor shows.
 */
#include "LetterAmounts.h"

#include <QList>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// An amount kept as its digits.
struct PlainAmount {
    QString whole;    // without leading zeros; empty for 0
    QString fraction; // the digits after the point, as typed

    static constexpr int LimitDigits = 13;

    static std::optional<PlainAmount> read(const QString& typed) {
        // Accepts "12", "12.", "12.50" and ".5"; rejects "-1", "1e3" and "1,000".
        static const QRegularExpression plain(QStringLiteral("^(?:([0-9]+)(?:\\.([0-9]*))?|\\.([0-9]+))$"));
        const QString t = typed.trimmed();
        // An empty text reads as zero (both parts empty), so a blank fee passes and adds nothing
        // to the sum.
        if (t.isEmpty())
            return PlainAmount{};
        const QRegularExpressionMatch m = plain.match(t);
        if (!m.hasMatch())
            return std::nullopt;
        PlainAmount a;
        a.whole = m.captured(1);
        // Leading zeros are stripped, so "00012" counts as 2 digits for the limit and "0" leaves
        // whole empty.
        while (a.whole.startsWith(QLatin1Char('0')))
            a.whole.remove(0, 1);
        a.fraction = m.captured(2) + m.captured(3); // one of the two is empty
        return a;
    }

    // At most 13 whole digits: 9999999999999 passes, while 10000000000000 (14 digits) does not.
    bool belowLimit() const { return whole.size() <= LimitDigits; }

    // Money is kept to the fen: a third decimal that is not 0 names an amount no one can pay.
    bool wholeFen() const {
        // Digits from the third decimal on must be 0: "12.500" passes, "12.501" fails.
        for (qsizetype i = 2; i < fraction.size(); ++i)
            if (fraction.at(i) != QLatin1Char('0'))
                return false;
        return true;
    }

    // Exact: the whole parts add up with the carry of the fractions.
    static bool sumBelowLimit(const PlainAmount& a, const PlainAmount& b) {
        if (!a.belowLimit() || !b.belowLimit())
            return false;
        const qsizetype places = std::max(a.fraction.size(), b.fraction.size());
        int carry = 0;
        // Adds the fractions right to left, keeping only the carry: "0.6" + "0.5" gives 6+5 = 11
        // and a carry of 1 into the whole part.
        for (qsizetype i = places - 1; i >= 0; --i) {
            const int da = i < a.fraction.size() ? a.fraction.at(i).digitValue() : 0;
            const int db = i < b.fraction.size() ? b.fraction.at(i).digitValue() : 0;
            carry = (da + db + carry) / 10;
        }
        // Both whole parts have at most 13 digits, so toLongLong cannot overflow; an empty whole
        // reads as 0. Example: 9999999999999.5 + 0.5 totals 10^13 and is refused.
        const qint64 total = a.whole.toLongLong() + b.whole.toLongLong() + carry;
        return total < 10'000'000'000'000LL;
    }
};

const QString LimitText = QStringLiteral("10000000000000（十万亿）");

} // namespace

namespace LetterAmounts {

StoreResult check(const QList<Amount>& amounts, const QString& signUpText, const QString& otherText) {
    for (const Amount& a : amounts) {
        const QString& text = a.text;
        const std::optional<PlainAmount> amount = PlainAmount::read(text);
        // "-5" fails to read but "5" reads, so the refusal can say the amount is negative instead
        // of malformed.
        if (!amount && text.trimmed().startsWith(QLatin1Char('-')) && PlainAmount::read(text.trimmed().mid(1)))
            return StoreResult::refused(
                QStringLiteral("“%1”不能是负数（“%2”），请改为正确的金额后再保存。").arg(a.caption, text.trimmed()),
                a.column);
        if (!amount)
            return StoreResult::refused(
                QStringLiteral("“%1”中的“%2”不是有效的金额，金额只能由数字和一个小数点组成，请改正后再保存。")
                    .arg(a.caption, text),
                a.column);
        if (!amount->belowLimit())
            return StoreResult::refused(QStringLiteral("“%1”中的“%2”太大，金额必须小于%3元，请改正后再保存。")
                                            .arg(a.caption, text.trimmed(), LimitText),
                                        a.column);
        if (!amount->wholeFen())
            return StoreResult::refused(
                QStringLiteral("“%1”中的“%2”超过两位小数，金额只能精确到分（如 12.50），请改正后再保存。")
                    .arg(a.caption, text.trimmed()),
                a.column);
    }
    const std::optional<PlainAmount> signUp = PlainAmount::read(signUpText);
    const std::optional<PlainAmount> other = PlainAmount::read(otherText);
    if (!signUp || !other)
        return StoreResult::refused(QStringLiteral("报名费用或其它费用不是有效的金额，请改正后再保存。"),
                                    !signUp ? QStringLiteral("SignUpCost") : QStringLiteral("ElseCost"));
    if (!PlainAmount::sumBelowLimit(*signUp, *other))
        return StoreResult::refused(
            QStringLiteral("“金额合计(元)”（“报名费用(元)”加“其它费用(元)”）必须小于%1元，请改正后再保存。")
                .arg(LimitText),
            other->whole.size() > signUp->whole.size() ? QStringLiteral("ElseCost") : QStringLiteral("SignUpCost"));
    return StoreResult::done();
}

double runningValue(const QString& text) {
    bool ok = false;
    // The C locale reads '.' as the decimal point whatever the user's locale. Unparsable or
    // non-finite text counts as 0, so "abc" adds nothing.
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QString totalText(const QString& signUpText, const QString& otherText) {
    // Example: "12.5" and "3" give "15.50".
    return QString::number(runningValue(signUpText) + runningValue(otherText), 'f', 2);
}

} // namespace LetterAmounts
