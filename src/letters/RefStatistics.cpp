#include "RefStatistics.h"

#include "core/ADOClass.h"
#include "db/RecordSet.h"

#include <QHash>

namespace {

// A stored date is yyyy-MM-dd text; anything else names no month.
const char* const kMonthOf = "CAST(substr(DateStart,6,2) AS INTEGER)";
const char* const kHasDate = "DateStart GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'";
// A voided letter was never issued: it is neither counted nor paid. NULL is a letter never voided.
const char* const kIssued = "coalesce(BlankOut,0)<>1";
// Only stored numbers add up; a text that never became a number counts 0.
const char* const kAmount = "CASE WHEN typeof(CountCost) IN ('integer','real') THEN CountCost ELSE 0 END";

bool byMonth(TADOClass& query, int itemId, const QString& measure, QList<ChartPoint>* points) {
    QList<double> months(12, 0.0);
    const QString sql =
        QStringLiteral("Select %1 AS M, %2 AS V From R_RefList Where ItemID=? and %3 and %4 Group By M")
            .arg(QLatin1String(kMonthOf), measure, QLatin1String(kHasDate), QLatin1String(kIssued));
    if (!query.Search(sql, {itemId}))
        return false;
    RecordSet& rows = query.Query();
    for (bool more = rows.first(); more; more = rows.next()) {
        const qint64 m = rows.fieldByName(QStringLiteral("M")).asInteger();
        if (m >= 1 && m <= 12)
            months[int(m) - 1] = rows.fieldByName(QStringLiteral("V")).asFloat();
    }
    for (int m = 1; m <= 12; ++m)
        points->append({QString::number(m) + QStringLiteral("月"), months.at(m - 1)});
    return true;
}

bool byTransactor(TADOClass& query, int itemId, QList<ChartPoint>* points) {
    // Grouped as stored first, so that only the few names meet the Chinese collation.
    const QString sql = QStringLiteral("Select Transactor AS T, total(%1) AS V From R_RefList Where ItemID=? and %2 "
                                       "Group By Transactor Order BY Transactor COLLATE PINYIN")
                            .arg(QLatin1String(kAmount), QLatin1String(kIssued));
    if (!query.Search(sql, {itemId}))
        return false;
    RecordSet& rows = query.Query();
    QHash<QString, int> index; // folded name -> point
    for (bool more = rows.first(); more; more = rows.next()) {
        const QString name = rows.fieldByName(QStringLiteral("T")).asString();
        const double amount = rows.fieldByName(QStringLiteral("V")).asFloat();
        const QString key = name.toCaseFolded();
        auto it = index.find(key);
        if (it == index.end()) {
            index.insert(key, int(points->size()));
            points->append({name, amount});
        } else {
            (*points)[*it].value += amount;
        }
    }
    return true;
}

} // namespace

namespace RefStatistics {

bool build(TADOClass& query, int itemId, RefStatistic statistic, QList<ChartPoint>* points) {
    points->clear();
    switch (statistic) {
    case RefStatistic::CountPerMonth:
        return byMonth(query, itemId, QStringLiteral("count(*)"), points);
    case RefStatistic::FeesPerMonth:
        return byMonth(query, itemId, QStringLiteral("total(%1)").arg(QLatin1String(kAmount)), points);
    case RefStatistic::FeesPerTransactor:
        return byTransactor(query, itemId, points);
    }
    return false;
}

QString valueFormat(RefStatistic statistic) {
    return statistic == RefStatistic::CountPerMonth ? QStringLiteral("#,##0.###份") : QStringLiteral("#,##0.###元");
}

} // namespace RefStatistics
