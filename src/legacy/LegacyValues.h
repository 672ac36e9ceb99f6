#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// The values of an old Access file as they come off its pages, and what they become in our tables.
namespace LegacyValues {

// The column kinds of an Access table that the importer understands (the numbers the file stores).
enum SourceType {
    Bool = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    LongInteger = 0x04,
    Money = 0x05,
    Float = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Text = 0x0a,
    Memo = 0x0c,
    Numeric = 0x10,
};
bool isKnownSourceType(int type);
QString sourceTypeName(int type);

// The kind of one of our columns, from its declared type.
enum class TargetKind { Text, Long, Number, Date, YesNo };
TargetKind targetKindOf(const QString& declaredType);

// A value read from a page: null (invalid QVariant), qint64 for Bool/Byte/Integer/LongInteger, qint64 of
// ten-thousandths for Money, double for Float/Double/DateTime (days since 1899-12-30), QString for
// Text/Memo/Numeric (Numeric as exact decimal text).
struct SourceValue {
    int type = 0;
    QVariant value;
    // A memo whose pages do not hold what its header announces (a page damaged or lost): value is what
    // could be read, possibly empty. The importer brings the row in and names it.
    bool cut = false;
};

// Days since 1899-12-30 with the time as a fraction (negative days keep a positive time: -1.25 is
// 1899-12-29 06:00), read to the nearest second as Access shows it, so that a value a hair below midnight is
// that midnight. jetDateToText gives yyyy-MM-dd, for our date columns, which keep no time; jetDateTimeToText
// adds " hh:mm:ss" when the time is not midnight, for a text column. False for a value outside the years
// 100 to 9999 or not a number.
bool jetDateToText(double days, QString* text);
bool jetDateTimeToText(double days, QString* text);
// Ten-thousandths to the exact decimal, without trailing zeros: 12345678900 -> "1234567.89".
QString moneyToText(qint64 tenThousandths);
// Ten-thousandths to the double nearest to the exact decimal (12345678900 -> 1234567.89).
double moneyToDouble(qint64 tenThousandths);
// A Jet 4 text field: UTF-16LE, or the compressed form that starts FF FE. False when it does not decode.
bool decodeJet4Text(const QByteArray& raw, QString* text);
bool decodeJet4Text(const unsigned char* bytes, qsizetype size, QString* text);
// A Jet 4 Numeric(precision, scale): a sign byte and a 128-bit magnitude, to exact decimal text.
QString numericToText(const unsigned char* bytes17, int scale);

// Converts a value for a column of the given kind: null stays null, empty text stays empty (but an empty
// text becomes null in a Long, Number or Date, as the editor stores it). False with the reason (in Chinese,
// without table or row, which the caller adds) when the value does not fit the column.
bool convert(const SourceValue& in, TargetKind kind, QVariant* out, QString* why);

} // namespace LegacyValues
