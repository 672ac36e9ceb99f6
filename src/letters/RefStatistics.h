#pragma once

#include <QList>
#include <QString>

class TADOClass;

// The three statistics of the chart analysis over one account set, as points ready for a chart.
enum class RefStatistic { CountPerMonth = 0, FeesPerMonth = 1, FeesPerTransactor = 2 };

struct ChartPoint {
    QString label;
    double value = 0;
};

namespace RefStatistics {

// The points of one statistic, in chart order: the twelve months 1月 to 12月 (months of DateStart in any
// year; a letter without a date counts in no month), or one point per transactor in the order of first
// appearance over the letters ordered by transactor in Chinese order, names compared without case and empty
// names gathered under one empty label. Only issued letters count: a blanked-out (voided) letter counts in no
// point, a restored one counts again. Amounts are added
// as numbers; text that is not a number counts 0. False when a query failed (the query helper has told).
bool build(TADOClass& query, int itemId, RefStatistic statistic, QList<ChartPoint>* points);

// "#,##0.###份" for counts, "#,##0.###元" for fees.
QString valueFormat(RefStatistic statistic);

} // namespace RefStatistics
