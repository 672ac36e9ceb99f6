#include "IntroducedCount.h"

namespace IntroducedCount {

namespace {

constexpr int Most = 999;

int digitOf(QChar c) {
    static const QString digits[] = {QStringLiteral("0０零〇"), QStringLiteral("1１一壹"), QStringLiteral("2２二贰两"),
                                     QStringLiteral("3３三叁"), QStringLiteral("4４四肆"), QStringLiteral("5５五伍"),
                                     QStringLiteral("6６六陆"), QStringLiteral("7７七柒"), QStringLiteral("8８八捌"),
                                     QStringLiteral("9９九玖")};
    for (int d = 0; d < 10; ++d)
        if (digits[d].contains(c))
            return d;
    return -1;
}

bool isFigure(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QChar(0xFF10) && c <= QChar(0xFF19));
}

int unitOf(QChar c) {
    if (c == QChar(u'十') || c == QChar(u'拾'))
        return 10;
    if (c == QChar(u'百') || c == QChar(u'佰'))
        return 100;
    return 0;
}

// 12, ０１２: figures only.
std::optional<int> figures(const QString& text) {
    int value = 0;
    for (QChar c : text) {
        if (!isFigure(c))
            return std::nullopt;
        value = value * 10 + digitOf(c);
        if (value > Most)
            return std::nullopt;
    }
    return value;
}

// 贰, 十二, 拾贰, 二十, 一百零五, 一百一十: digits joined by 十/百 from the largest down, 零 for a skipped place.
std::optional<int> numerals(const QString& text) {
    int total = 0;
    int pending = -1;  // a digit not yet given its place
    int lastUnit = 1000;
    bool zero = false; // 零 stood since the last unit
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isFigure(c))
            return std::nullopt;
        if (const int unit = unitOf(c)) {
            if (unit >= lastUnit || zero)
                return std::nullopt;
            int times = pending;
            if (times < 0) {
                // 十二: a leading 十 is one ten; 百 always needs its digit.
                if (unit != 10 || i != 0)
                    return std::nullopt;
                times = 1;
            }
            if (times == 0)
                return std::nullopt;
            total += times * unit;
            pending = -1;
            lastUnit = unit;
            continue;
        }
        const int d = digitOf(c);
        if (d < 0 || pending >= 0)
            return std::nullopt;
        if (d == 0) {
            // 零 only between 百 and a last digit (一百零五).
            if (lastUnit != 100 || zero)
                return std::nullopt;
            zero = true;
            continue;
        }
        pending = d;
    }
    if (zero && pending < 0)
        return std::nullopt;
    if (pending > 0) {
        // After 百 without 零 the digit stands for tens (一百五 is 150), as it is said.
        total += pending * (lastUnit == 100 && !zero ? 10 : 1);
    }
    return total;
}

} // namespace

std::optional<int> read(const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    std::optional<int> value = isFigure(text.front()) ? figures(text) : numerals(text);
    if (!value || *value < 1 || *value > Most)
        return std::nullopt;
    return value;
}

StoreResult check(const QString& typed) {
    if (typed.trimmed().isEmpty() || read(typed))
        return StoreResult::done();
    return StoreResult::refused(QStringLiteral("“兹介绍人数”只能填写人数（1 到 %1 人），如“贰”或“2”；“%2”不是人数，"
                                               "请改正后再保存。")
                                    .arg(Most)
                                    .arg(typed.trimmed()));
}

} // namespace IntroducedCount
