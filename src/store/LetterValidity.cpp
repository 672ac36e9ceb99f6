/*
 * Checks a letter's validity period: the day count must lie between 0 and MaxDays, and the end
 * date must be exactly that many days after the start date. A refusal names DateEnd.
 */
#include "LetterValidity.h"

namespace LetterValidity {

StoreResult check(const QDate& start, const QDate& end, int days) {
    const QString bounds = QStringLiteral("有效期(天)必须在 0 到 %1 天（十年）之间").arg(MaxDays);
    const QString field = QStringLiteral("DateEnd");
    if (days < 0 || days > MaxDays)
        return StoreResult::refused(
            QStringLiteral("“有效期(天)”为 %1 天，%2，请改正后再保存。").arg(days).arg(bounds), field);
    // Invalid dates are refused before daysTo is compared; for example, a start of 1 March and an
    // end of 11 March pass only with days equal to 10.
    if (!start.isValid() || !end.isValid() || end < start || start.daysTo(end) != days)
        return StoreResult::refused(
            QStringLiteral("作废日期（%1）与开具日期（%2）加有效期 %3 天不符，%4，请重新输入有效期后再保存。")
                .arg(end.toString(QStringLiteral("yyyy年MM月dd日")), start.toString(QStringLiteral("yyyy年MM月dd日")))
                .arg(days)
                .arg(bounds),
            field);
    return StoreResult::done();
}

} // namespace LetterValidity
