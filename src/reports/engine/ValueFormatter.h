#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace reports::engine {

// Conversions between the values expressions produce and the text a report prints: the default text of a
// value, number and date conversions, and the three format dialects templates use (printf-like "%2.2f",
// FormatFloat masks "#,##0.00", FormatDateTime patterns "yyyy-mm-dd hh:nn").
class ValueFormatter {
public:
    // Dates print in the system's short date form unless a format says otherwise.
    static QString toText(const QVariant& value);
    // Shortest text that reads back as the same double, without a trailing ".0" and never in exponent form.
    static QString numberText(double value);

    static bool isNumeric(const QVariant& value);
    static bool isTemporal(const QVariant& value);
    // Null and empty text count as 0; other text must be a number ('.' or ',' as decimal separator).
    static bool toNumber(const QVariant& value, double* out);
    // QDate/QDateTime, day numbers (days since 1899-12-30) and text in the usual date forms.
    static bool toDateTime(const QVariant& value, QDateTime* out);
    static QDateTime fromDayNumber(double days);
    static double toDayNumber(const QDateTime& dt);

    static QString formatFloat(const QString& mask, double value);
    // Returns false for a format that is not a printf-like number format.
    static bool formatPrintf(const QString& format, double value, QString* out);
    static QString formatDateTime(const QString& pattern, const QDateTime& value);

    // kind: 'n' numeric, 'd' date/time, 'b' boolean, anything else text. A value that does not convert to
    // the kind prints as its own text; null and empty text print empty whatever the kind.
    static QString applyFormat(const QVariant& value, QChar kind, const QString& format);
    static QChar kindFromName(const QString& displayFormatKind);
};

} // namespace reports::engine
