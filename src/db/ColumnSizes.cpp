#include "ColumnSizes.h"

#include <QHash>

namespace ColumnSizes {

namespace {

// The columns smaller than an Access Text column: short codes, a sex, an age and identity-card numbers
// (18 characters now, 15 on old cards, room left for a foreign passport number).
const QHash<QString, int>& smaller() {
    static const QHash<QString, int> table = {
        {QStringLiteral("r_reflist.intusercount"), 10}, {QStringLiteral("r_reflist.a_sex"), 10},
        {QStringLiteral("r_reflist.a_age"), 10},        {QStringLiteral("r_reflist.a_cardcode"), 30},
        {QStringLiteral("e_client.sex"), 10},           {QStringLiteral("e_client.age"), 10},
        {QStringLiteral("e_client.cardid"), 30},
    };
    return table;
}

} // namespace

int maxChars(const QString& table, const QString& column, FieldKind kind) {
    if (kind != FieldKind::Text)
        return 0;
    return smaller().value((table + QLatin1Char('.') + column).toLower(), AccessText);
}

} // namespace ColumnSizes
