/*
 * Reads the dates clerks type. partsOf matches either the eight-digit shape or the separated shape
 * and pulls out year, month and day. read hands these to QDate, which rejects days the calendar
 * lacks. check runs partsOf again to explain a rejection. inSetYear and outsideSetYearQuestion
 * support asking the clerk before a letter is saved into a set of another year.
 */
#include "LetterDates.h"

#include <QRegularExpression>

namespace LetterDates {

namespace {

struct Parts {
    int year = 0;
    int month = 0;
    int day = 0;
};

// Year, month and day as written, before the calendar is asked; nothing for a text of another shape.
std::optional<Parts> partsOf(const QString& typed) {
    const QString text = typed.trimmed();
    // The patterns are static, so each is compiled once.
    static const QRegularExpression digitsOnly(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    static const QRegularExpression separated(
        QStringLiteral("^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?$"));
    QRegularExpressionMatch m = digitsOnly.match(text);
    // Each separator is matched on its own, so mixed forms such as "2026年2-28日" are accepted.
    if (!m.hasMatch())
        m = separated.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // \d also takes other scripts' digits; only 0-9 make a date.
    for (QChar c : text)
        if (c.isDigit() && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return std::nullopt;
    return Parts{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
}

} // namespace

std::optional<QDate> read(const QString& typed) {
    const std::optional<Parts> p = partsOf(typed);
    if (!p)
        return std::nullopt;
    const QDate date(p->year, p->month, p->day);
    // The year comes from four digits and cannot be negative; this refuses 0000.
    if (!date.isValid() || p->year < 1)
        return std::nullopt;
    return date;
}

StoreResult check(const QString& what, const QString& typed) {
    if (read(typed))
        return StoreResult::done();
    const QString shown = typed.trimmed();
    const std::optional<Parts> p = partsOf(typed);
    QString why;
    // The reasons are tried in order: shape, month, year, day below 1, and otherwise a day past
    // the month's end. 20260230 reaches the last case: "2026年2月只有 28 天".
    if (!p)
        why = QStringLiteral("日期应写成年月日，如 20260228 或 2026-02-28");
    else if (p->month < 1 || p->month > 12)
        why = QStringLiteral("月份只能是 1 到 12");
    else if (p->year < 1)
        why = QStringLiteral("年份不能为 0");
    else if (p->day < 1)
        why = QStringLiteral("日只能从 1 日起");
    else
        why = QStringLiteral("%1年%2月只有 %3 天").arg(p->year).arg(p->month).arg(QDate(p->year, p->month, 1).daysInMonth());
    return StoreResult::refused(
        QStringLiteral("%1中输入的“%2”不是有效的日期（%3），请重新输入%1。").arg(what, shown, why));
}

bool inSetYear(const QDate& date, int setYear) {
    // An invalid date is never inside the set's year.
    return date.isValid() && date.year() == setYear;
}

QString outsideSetYearQuestion(const QDate& date, int setYear) {
    // The "\r\r" puts a blank line between the date notice and the question.
    return QStringLiteral("开具日期为 %1，不在当前帐套（%2年度）之内。\r\r这张介绍信将记入 %2年度帐套，并计入该帐套的统计。"
                          "确实要按这个日期保存吗？")
        .arg(date.toString(QStringLiteral("yyyy年MM月dd日")))
        .arg(setYear);
}

} // namespace LetterDates
