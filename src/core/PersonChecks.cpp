/*
 * Checks an agent's ID number and age. A failed check never refuses the save: every problem found
 * goes into one Yes/No question, and only No stops the save.
 */
#include "PersonChecks.h"

#include "ui/Prompt.h"

#include <QStringList>

bool IsIdCardNumber(const QString& text) {
    const QString id = text.trimmed();
    const auto digitsOnly = [&id](qsizetype count) {
        for (qsizetype i = 0; i < count; ++i)
            if (id.at(i) < QLatin1Char('0') || id.at(i) > QLatin1Char('9'))
                return false;
        return true;
    };
    // An old 15-digit number only needs all its characters to be digits. It has no check digit to
    // test.
    if (id.size() == 15)
        return digitsOnly(15);
    if (id.size() != 18 || !digitsOnly(17))
        return false;
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    // Each of the first 17 digits is multiplied by its weight and the products are summed. The
    // checks above ensure every character here is a digit, so digitValue never returns -1.
    for (int i = 0; i < 17; ++i)
        sum += id.at(i).digitValue() * weights[i];
    static const char checks[] = "10X98765432";
    // sum % 11 is always 0 to 10, so it always falls inside the 11 characters of the table.
    // toUpper lets a lowercase "x" pass too.
    return id.at(17).toUpper() == QLatin1Char(checks[sum % 11]);
}

bool AcceptPersonData(Prompt& prompt, QWidget* parent, const QString& idNumber, const QString& age) {
    QStringList problems;
    if (!idNumber.trimmed().isEmpty() && !IsIdCardNumber(idNumber))
        problems << QStringLiteral("身份证号码“%1”不是正确的18位号码（末位校验码不符或位数不对），也不是15位的旧号码。")
                        .arg(idNumber.trimmed());
    bool whole = false;
    const QString years = age.trimmed();
    if (!years.isEmpty()) {
        // toUInt fails on letters, a minus sign or a value too large for unsigned int, so "约40"
        // and "-3" are both warned about.
        years.toUInt(&whole);
        // A leading "+" is tested apart because toUInt alone would not fail on it.
        if (!whole || years.startsWith(QLatin1Char('+')))
            problems << QStringLiteral("年龄“%1”不是数字。").arg(years);
    }
    if (problems.isEmpty())
        return true;
    // Each problem takes its own line, and a blank line comes before the question.
    return prompt.askYesNoDefaultNo(problems.join(QChar(13)) + QChar(13) + QChar(13) +
                                        QStringLiteral("是否仍然保存？选“否”可以返回修改。"),
                                    QStringLiteral("提示"), parent);
}
