// The conversions of an old Access file's values into our columns, each kind in a table of cases with the
// exact text or number it must become.
#include "legacy/LegacyValues.h"

#include <QTest>
#include <limits>

using LegacyValues::SourceValue;
using LegacyValues::TargetKind;

// Registers TargetKind with the meta-type system so it can be a QTest data column and be carried
// through QFETCH.
Q_DECLARE_METATYPE(TargetKind)

namespace {

// A converted value as one exact text: its kind and, for a number, the shortest decimal that gives back
// exactly that double, so that two values print alike only when they are the same.
QString shown(const QVariant& v) {
    // An invalid QVariant is the null a conversion gives; a valid QVariant holding a null QString
    // is not caught here and prints as "text:", which is how the empty-text rows tell an empty
    // string from NULL.
    if (!v.isValid())
        return QStringLiteral("null");
    switch (v.typeId()) {
    case QMetaType::LongLong: return QStringLiteral("int:") + QString::number(v.toLongLong());
    // FloatingPointShortest prints the fewest digits that parse back to the same double, so 0.0001
    // shows as 1e-04 and the largest currency as 922337203685477.6, never a rounded neighbour.
    case QMetaType::Double: return QStringLiteral("real:") + QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QString: return QStringLiteral("text:") + v.toString();
    // Any other QVariant type gets its type name in the text, so a conversion that returns an
    // unexpected type fails the comparison visibly instead of matching by its string form.
    default: return QStringLiteral("other:") + QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString();
    }
}

// Builds a byte string from small integers; char(x) keeps the low eight bits, so values 0x80 to
// 0xff become the matching bytes.
QByteArray bytes(std::initializer_list<int> list) {
    QByteArray b;
    for (int x : list)
        b.append(char(x));
    return b;
}

// The two ends of the signed 64-bit count of ten-thousandths, used for the widest amounts in both
// the conversion and the text tests.
constexpr qint64 kMaxMoney = std::numeric_limits<qint64>::max();
constexpr qint64 kMinMoney = std::numeric_limits<qint64>::min();

} // namespace

// Table-driven tests of the value conversions: each *_data slot fills rows and the slot of the
// same name runs once per row with QFETCH.
class TestLegacyValues : public QObject {
    Q_OBJECT

private slots:
    // Every kind the old file stores, into every kind of our columns it can go to. expected is "null",
    // "int:N", "real:N", "text:T", or "fail:" and the reason word for word.
    void convert_data() {
        // The source type goes in as a plain int, so the rows can pass the LegacyValues type
        // constants with int(...).
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<TargetKind>("kind");
        QTest::addColumn<QString>("expected");
        using namespace LegacyValues;
        // An identity helper; the short names below stand for the five target kinds used across
        // the rows.
        const auto K = [](TargetKind k) { return k; };
        const TargetKind text = K(TargetKind::Text), lng = K(TargetKind::Long), num = K(TargetKind::Number),
                         date = K(TargetKind::Date), yesno = K(TargetKind::YesNo);

        // Jet dates: days since 1899-12-30; our date columns keep no time, a text column keeps it.
        QTest::newRow("date: the epoch") << int(DateTime) << QVariant(0.0) << date << "text:1899-12-30";
        // 38753 whole days after 1899-12-30 lands on 2006-02-05.
        QTest::newRow("date: whole day") << int(DateTime) << QVariant(38753.0) << date << "text:2006-02-05";
        QTest::newRow("date: time dropped in a date column") << int(DateTime) << QVariant(38753.75) << date << "text:2006-02-05";
        QTest::newRow("date: time kept in a text column") << int(DateTime) << QVariant(38753.75) << text << "text:2006-02-05 18:00:00";
        QTest::newRow("date: midnight adds no time in a text column") << int(DateTime) << QVariant(38753.0) << text << "text:2006-02-05";
        QTest::newRow("date: negative whole day") << int(DateTime) << QVariant(-1.0) << date << "text:1899-12-29";
        // The day comes from the whole part taken toward zero and the time from the fraction taken
        // as positive: -1.25 is day -1 (1899-12-29) plus 0.25 of a day, 06:00:00.
        QTest::newRow("date: negative day, time positive") << int(DateTime) << QVariant(-1.25) << text << "text:1899-12-29 06:00:00";
        // -0.5 has whole part zero, so it stays on the epoch day at 12:00:00 rather than falling
        // back to the day before.
        QTest::newRow("date: before the epoch within its day") << int(DateTime) << QVariant(-0.5) << text << "text:1899-12-30 12:00:00";
        QTest::newRow("date: last second of a day stays") << int(DateTime) << QVariant(38753.0 + 86399.0 / 86400.0) << text << "text:2006-02-05 23:59:59";
        QTest::newRow("date: last second of a day, date column") << int(DateTime) << QVariant(38753.0 + 86399.0 / 86400.0) << date << "text:2006-02-05";
        // The fraction 0.999994 is about 86399.48 seconds, which rounds to 86399, 23:59:59, so the
        // day does not move.
        QTest::newRow("date: under half a second short of 23:59:59.5 stays") << int(DateTime) << QVariant(38753.999994) << date << "text:2006-02-05";
        // Times are rounded to the whole second before the day is taken: 86400 minus a hair rounds
        // to 86400, which carries into the next day.
        QTest::newRow("date: a hair below midnight is the next day") << int(DateTime) << QVariant(38754.0 - 1e-9) << date << "text:2006-02-06";
        QTest::newRow("date: a hair below midnight, text column") << int(DateTime) << QVariant(38754.0 - 1e-9) << text << "text:2006-02-06";
        QTest::newRow("date: negative, last second stays") << int(DateTime) << QVariant(-1.0 - 86399.0 / 86400.0) << text << "text:1899-12-29 23:59:59";
        // -2 + 1e-9 has whole part -1 and a fraction just under one day, which rounds to 24:00 on
        // 1899-12-29 and so becomes 1899-12-30.
        QTest::newRow("date: negative, a hair below midnight") << int(DateTime) << QVariant(-2.0 + 1e-9) << date << "text:1899-12-30";
        QTest::newRow("date: first day Access keeps") << int(DateTime) << QVariant(-657434.0) << date << "text:0100-01-01";
        QTest::newRow("date: last day Access keeps") << int(DateTime) << QVariant(2958465.5) << text << "text:9999-12-31 12:00:00";
        // The failure text quotes the serial in shortest form, so the reason string must match
        // character for character.
        QTest::newRow("date: before the year 100") << int(DateTime) << QVariant(-657435.0) << date << "fail:日期数值 -657435 超出 100 年至 9999 年的范围";
        // Below the limit as stored, but the rounding to the second carries it into the year
        // 10000, so the range check has to come after the rounding.
        QTest::newRow("date: past 9999 by rounding") << int(DateTime) << QVariant(2958466.0 - 1e-9) << date << "fail:日期数值 2958465.999999999 超出 100 年至 9999 年的范围";
        QTest::newRow("date: not a number") << int(DateTime) << QVariant(std::numeric_limits<double>::quiet_NaN()) << date << "fail:日期不是有效的数值";
        // Text typed as a date is parsed and written back in the fixed year-month-day form with
        // zero-padded month and day.
        QTest::newRow("date: typed as text") << int(Text) << QVariant(QStringLiteral("2006-2-5")) << date << "text:2006-02-05";
        QTest::newRow("date: typed in Chinese") << int(Text) << QVariant(QStringLiteral("2006年2月5日")) << date << "text:2006-02-05";
        QTest::newRow("date: typed, no such day") << int(Text) << QVariant(QStringLiteral("2006-02-30")) << date << "fail:“2006-02-30”不是日期";
        // A null QString typed into a date column gives NULL, not a failure.
        QTest::newRow("date: empty text is no date") << int(Text) << QVariant(QString()) << date << "null";

        // Currency: ten-thousandths, exact to the fen and below it.
        QTest::newRow("money: to the fen, number") << int(Money) << QVariant(qint64(12345678900)) << num << "real:1234567.89";
        QTest::newRow("money: to the fen, text") << int(Money) << QVariant(qint64(12345678900)) << text << "text:1234567.89";
        QTest::newRow("money: half a fen, number") << int(Money) << QVariant(qint64(50)) << num << "real:0.005";
        QTest::newRow("money: half a fen, text") << int(Money) << QVariant(qint64(50)) << text << "text:0.005";
        QTest::newRow("money: one ten-thousandth") << int(Money) << QVariant(qint64(1)) << num << "real:1e-04";
        QTest::newRow("money: zero") << int(Money) << QVariant(qint64(0)) << num << "real:0";
        QTest::newRow("money: negative, number") << int(Money) << QVariant(qint64(-12345)) << num << "real:-1.2345";
        QTest::newRow("money: negative, text") << int(Money) << QVariant(qint64(-50)) << text << "text:-0.005";
        QTest::newRow("money: a large amount") << int(Money) << QVariant(qint64(99999999999999)) << num << "real:9999999999.9999";
        // 2^53 = 9007199254740992 ten-thousandths is 900719925474.0992, the last count every step
        // below which a double still holds exactly.
        QTest::newRow("money: last exact double") << int(Money) << QVariant(qint64(1) << 53) << num << "real:900719925474.0992";
        // 2^53 + 7 has no exact double; the expected value is the double nearest the exact decimal
        // 900719925474.0999.
        QTest::newRow("money: past the exact doubles") << int(Money) << QVariant((qint64(1) << 53) + 7) << num << "real:900719925474.0999";
        QTest::newRow("money: largest, text") << int(Money) << QVariant(kMaxMoney) << text << "text:922337203685477.5807";
        QTest::newRow("money: largest, number") << int(Money) << QVariant(kMaxMoney) << num << "real:922337203685477.6";
        QTest::newRow("money: lowest, text") << int(Money) << QVariant(kMinMoney) << text << "text:-922337203685477.5808";
        QTest::newRow("money: lowest, number") << int(Money) << QVariant(kMinMoney) << num << "real:-922337203685477.6";
        QTest::newRow("money: whole yuan to a whole number") << int(Money) << QVariant(qint64(-30000)) << lng << "int:-3";
        // 15000 ten-thousandths is 1.5, which a whole-number column refuses rather than rounds.
        QTest::newRow("money: fraction refused as a whole number") << int(Money) << QVariant(qint64(15000)) << lng << "fail:1.5 不是整数";

        // Double and single.
        QTest::newRow("double: number") << int(Double) << QVariant(1234567.89) << num << "real:1234567.89";
        QTest::newRow("double: text") << int(Double) << QVariant(0.1) << text << "text:0.1";
        QTest::newRow("double: negative") << int(Double) << QVariant(-2.5e-7) << num << "real:-2.5e-07";
        QTest::newRow("double: whole, to a whole number") << int(Double) << QVariant(3.0) << lng << "int:3";
        QTest::newRow("double: fraction refused as a whole number") << int(Double) << QVariant(3.5) << lng << "fail:3.5 不是整数";
        QTest::newRow("double: not a number") << int(Double) << QVariant(std::numeric_limits<double>::quiet_NaN()) << num << "fail:不是有效的数值";
        QTest::newRow("double: infinite") << int(Double) << QVariant(std::numeric_limits<double>::infinity()) << num << "fail:不是有效的数值";
        // The single is widened to double before conversion, yet the result is the single's own
        // shortest decimal 0.1, not the widened double's longer expansion.
        QTest::newRow("single: its own decimal, number") << int(Float) << QVariant(double(0.1f)) << num << "real:0.1";
        QTest::newRow("single: its own decimal, text") << int(Float) << QVariant(double(0.1f)) << text << "text:0.1";
        QTest::newRow("single: exact value") << int(Float) << QVariant(double(1234.5f)) << num << "real:1234.5";

        // Yes/No (the reader gives 0 or 1; Access's True is -1 where a number holds it).
        QTest::newRow("yes/no: yes") << int(Bool) << QVariant(qint64(1)) << yesno << "int:1";
        QTest::newRow("yes/no: no") << int(Bool) << QVariant(qint64(0)) << yesno << "int:0";
        QTest::newRow("yes/no: Access true") << int(Integer) << QVariant(qint64(-1)) << yesno << "int:1";
        QTest::newRow("yes/no: any other number is yes") << int(Byte) << QVariant(qint64(2)) << yesno << "int:1";
        QTest::newRow("yes/no: into a whole-number column") << int(Bool) << QVariant(qint64(1)) << lng << "int:1";
        QTest::newRow("yes/no: typed 是") << int(Text) << QVariant(QStringLiteral("是")) << yesno << "int:1";
        // Typed answers are trimmed before matching, so the blanks around the word do not matter.
        QTest::newRow("yes/no: typed 否") << int(Text) << QVariant(QStringLiteral(" 否 ")) << yesno << "int:0";
        QTest::newRow("yes/no: typed true") << int(Text) << QVariant(QStringLiteral("True")) << yesno << "int:1";
        QTest::newRow("yes/no: typed nonsense") << int(Text) << QVariant(QStringLiteral("也许")) << yesno << "fail:“也许”不是“是/否”";
        // A currency is refused for a yes/no column outright, and the reason names the source
        // type.
        QTest::newRow("yes/no: a currency is no answer") << int(Money) << QVariant(qint64(10000)) << yesno << "fail:货币 类型的值不能存入此列";

        // Long and Integer.
        QTest::newRow("long: largest") << int(LongInteger) << QVariant(qint64(2147483647)) << lng << "int:2147483647";
        QTest::newRow("long: lowest") << int(LongInteger) << QVariant(qint64(-2147483648LL)) << lng << "int:-2147483648";
        QTest::newRow("integer: lowest") << int(Integer) << QVariant(qint64(-32768)) << lng << "int:-32768";
        QTest::newRow("byte: largest") << int(Byte) << QVariant(qint64(255)) << lng << "int:255";
        QTest::newRow("long: into a number column") << int(LongInteger) << QVariant(qint64(-7)) << num << "real:-7";
        QTest::newRow("long: into a text column") << int(LongInteger) << QVariant(qint64(20010001)) << text << "text:20010001";
        QTest::newRow("long: typed with blanks") << int(Text) << QVariant(QStringLiteral(" 42 ")) << lng << "int:42";
        QTest::newRow("long: typed 4.0") << int(Text) << QVariant(QStringLiteral("4.0")) << lng << "int:4";
        QTest::newRow("long: typed 4.5") << int(Text) << QVariant(QStringLiteral("4.5")) << lng << "fail:4.5 不是整数";
        QTest::newRow("long: typed words") << int(Text) << QVariant(QStringLiteral("三")) << lng << "fail:“三”不是整数";
        // Decimal values reach the converter as text and are parsed for a number column but copied
        // unchanged into a text column.
        QTest::newRow("decimal: into a number column") << int(Numeric) << QVariant(QStringLiteral("12.5")) << num << "real:12.5";
        QTest::newRow("decimal: into a text column") << int(Numeric) << QVariant(QStringLiteral("-0.005")) << text << "text:-0.005";

        // Memo and Text: as they are, blanks, line breaks and leading zeros included.
        QTest::newRow("text: as it is") << int(Text) << QVariant(QStringLiteral("第1号工程 Bridge")) << text << "text:第1号工程 Bridge";
        QTest::newRow("text: blanks kept") << int(Text) << QVariant(QStringLiteral("  张三  ")) << text << "text:  张三  ";
        QTest::newRow("text: leading zero kept") << int(Text) << QVariant(QStringLiteral("0123")) << text << "text:0123";
        QTest::newRow("memo: lines kept") << int(Memo) << QVariant(QStringLiteral("一行\r\n二行")) << text << "text:一行\r\n二行";
        // Into a text column an empty string, null QString included, stays an empty string, while
        // into a number or whole-number column blank text becomes NULL.
        QTest::newRow("text: empty stays empty") << int(Text) << QVariant(QString()) << text << "text:";
        QTest::newRow("memo: empty stays empty") << int(Memo) << QVariant(QStringLiteral("")) << text << "text:";
        // Text of blanks only counts as empty for a number column, so it gives NULL rather than a
        // failure.
        QTest::newRow("text: empty is no number") << int(Text) << QVariant(QStringLiteral("  ")) << num << "null";
        QTest::newRow("text: empty is no whole number") << int(Text) << QVariant(QString()) << lng << "null";

        // NULL stays NULL, whatever the kinds.
        QTest::newRow("null: text") << int(Text) << QVariant() << text << "null";
        QTest::newRow("null: memo") << int(Memo) << QVariant() << text << "null";
        QTest::newRow("null: money") << int(Money) << QVariant() << num << "null";
        QTest::newRow("null: double") << int(Double) << QVariant() << num << "null";
        QTest::newRow("null: date") << int(DateTime) << QVariant() << date << "null";
        QTest::newRow("null: long") << int(LongInteger) << QVariant() << lng << "null";
        QTest::newRow("null: text to yes/no") << int(Text) << QVariant() << yesno << "null";
    }

    void convert() {
        QFETCH(int, type);
        QFETCH(QVariant, value);
        QFETCH(TargetKind, kind);
        QFETCH(QString, expected);
        // The output starts as a marker value, so a conversion that reports success without
        // writing a result shows as "text:untouched" and fails the row.
        QVariant out = QStringLiteral("untouched");
        QString why;
        // On failure only the reason is compared; the output is not looked at.
        const bool ok = LegacyValues::convert(SourceValue{type, value}, kind, &out, &why);
        QCOMPARE(ok ? shown(out) : QStringLiteral("fail:") + why, expected);
    }

    void decodeJet4Text_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected");
        // A UTF-16 sample whose expected decoding holds a character outside Latin-1.
        QTest::newRow("UTF-16") << bytes({0x41, 0, 0x2d, 0x4e}) << true << QStringLiteral("A中");
        QTest::newRow("empty") << QByteArray() << true << QString();
        QTest::newRow("compressed") << bytes({0xff, 0xfe, 0x41, 0x42}) << true << QStringLiteral("AB");
        QTest::newRow("compressed, then whole units, then back") << bytes({0xff, 0xfe, 0x41, 0, 0x2d, 0x4e, 0, 0x42}) << true << QStringLiteral("A中B");
        // A buffer with nothing after its leading mark decodes to an empty string and succeeds.
        QTest::newRow("compressed, nothing after the mark") << bytes({0xff, 0xfe}) << true << QString();
        QTest::newRow("a pair of surrogates") << bytes({0x3d, 0xd8, 0x00, 0xde}) << true << QString::fromUtf16(u"\U0001F600");
        QTest::newRow("odd length") << bytes({0x41, 0, 0x42}) << false << QString();
        QTest::newRow("compressed, half a unit") << bytes({0xff, 0xfe, 0, 0x2d}) << false << QString();
        QTest::newRow("high surrogate alone") << bytes({0x3d, 0xd8, 0x41, 0}) << false << QString();
        QTest::newRow("low surrogate alone") << bytes({0x00, 0xde}) << false << QString();
    }

    // On a bad buffer decodeJet4Text must return false and leave the output string as it was,
    // which the marker value checks.
    void decodeJet4Text() {
        QFETCH(QByteArray, raw);
        QFETCH(bool, ok);
        QFETCH(QString, expected);
        QString text = QStringLiteral("untouched");
        QCOMPARE(LegacyValues::decodeJet4Text(raw, &text), ok);
        QCOMPARE(text, ok ? expected : QStringLiteral("untouched"));
    }

    void moneyToText_data() {
        QTest::addColumn<qint64>("tenThousandths");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("number");
        // Each row gives the exact decimal text and the shortest decimal of the double for the
        // same count; they differ only where a double cannot hold every digit, as at the two ends.
        QTest::newRow("to the fen") << qint64(12345678900) << "1234567.89" << "1234567.89";
        QTest::newRow("below the fen") << qint64(50) << "0.005" << "0.005";
        QTest::newRow("whole") << qint64(2000000) << "200" << "200";
        // -1 ten-thousandth prints as -0.0001 in text but as -1e-04 in shortest double form.
        QTest::newRow("negative") << qint64(-1) << "-0.0001" << "-1e-04";
        QTest::newRow("largest") << kMaxMoney << "922337203685477.5807" << "922337203685477.6";
        QTest::newRow("lowest") << kMinMoney << "-922337203685477.5808" << "-922337203685477.6";
    }

    void moneyToText() {
        QFETCH(qint64, tenThousandths);
        QFETCH(QString, text);
        QFETCH(QString, number);
        // Both helpers are checked on the same count so the text and the double stay consistent
        // with each other.
        QCOMPARE(LegacyValues::moneyToText(tenThousandths), text);
        const double d = LegacyValues::moneyToDouble(tenThousandths);
        QCOMPARE(QString::number(d, 'g', QLocale::FloatingPointShortest), number);
        // The double is the one the exact decimal names.
        QVERIFY(d == text.toDouble());
    }

    // Every amount up to the exact doubles: the quick division and the decimal text name the same double.
    void moneyToDoubleMatchesTheDecimal() {
        // A fixed seed, so every run draws the same 200000 amounts and a failure repeats with the
        // same count.
        quint64 x = 0x9e3779b97f4a7c15ULL;
        for (int i = 0; i < 200000; ++i) {
            // Three shift-and-xor steps scramble the 64-bit state into the next pseudo-random
            // value.
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            // Taking x modulo 2^54 and subtracting 2^53 spreads the counts over [-2^53, 2^53), the
            // range where each count is an exact double.
            const qint64 m = qint64(x % (quint64(1) << 54)) - (qint64(1) << 53);
            const double d = LegacyValues::moneyToDouble(m);
            // The failure message prints the double with 17 significant digits, enough to show
            // which neighbour it landed on.
            if (d != LegacyValues::moneyToText(m).toDouble())
                QFAIL(qPrintable(QStringLiteral("%1: %2").arg(m).arg(d, 0, 'g', 17)));
        }
    }

    void numericToText_data() {
        QTest::addColumn<bool>("negative");
        QTest::addColumn<quint64>("magnitude");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("to the fen") << false << quint64(123456789) << 2 << "1234567.89";
        QTest::newRow("below the fen") << false << quint64(50) << 4 << "0.005";
        QTest::newRow("negative") << true << quint64(125) << 1 << "-12.5";
        // A negative sign with a zero magnitude prints as plain 0, with no minus.
        QTest::newRow("negative zero") << true << quint64(0) << 4 << "0";
        QTest::newRow("whole") << false << quint64(4200) << 2 << "42";
        // With scale 0 the full unsigned 64-bit magnitude prints as an integer with no decimal
        // point.
        QTest::newRow("no scale") << false << quint64(18446744073709551615ULL) << 0 << "18446744073709551615";
    }

    void numericToText() {
        QFETCH(bool, negative);
        QFETCH(quint64, magnitude);
        QFETCH(int, scale);
        QFETCH(QString, expected);
        // A sign byte, then four little-endian 32-bit words, the most significant first.
        unsigned char b[17] = {};
        b[0] = negative ? 0x80 : 0;
        // The high 32 bits of the magnitude go into the third word and the low 32 bits into the
        // fourth, the least significant place.
        const quint32 words[4] = {0, 0, quint32(magnitude >> 32), quint32(magnitude)};
        for (int w = 0; w < 4; ++w)
            for (int i = 0; i < 4; ++i)
                b[1 + 4 * w + i] = (words[w] >> (8 * i)) & 0xff;
        // The scale counts decimal places: magnitude 123456789 at scale 2 is 1234567.89, and 4200
        // at scale 2 is 42 with its trailing zeros dropped.
        QCOMPARE(LegacyValues::numericToText(b, scale), expected);
    }
};

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestLegacyValues)
#include "tst_legacyvalues.moc"
