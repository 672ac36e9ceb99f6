/*
 * Checks that yuan amounts are written in Chinese capital numerals and dates in Chinese numerals.
 * AmountToFen turns a double into a whole fen count, rounding the stored binary value half to
 * even. It refuses negatives, non-finite values and anything from 1e13 yuan up. The capitals text
 * is then built from that fen count. CapitalStages exposes the 16 strings on the way there, and
 * its last one equals the text AmountToCapitals returns. RoundToFen and FenToFigures do the same
 * rounding without the capitals limit and write plain digits.
 */
#include "reports/ChineseCapitals.h"

#include <QTest>

#include <cmath>
#include <limits>

class TestChineseCapitals : public QObject {
    Q_OBJECT
private slots:
    void amounts_data();
    void amounts();
    void trace_data();
    void trace();
    void halfFen_data();
    void halfFen();
    void figures_data();
    void figures();
    void refused_data();
    void refused();
    void fenCountsOutsideThePlaces();
    void failureClearsEarlierText();
    void dates_data();
    void dates();
    void dateZeroIsTheWhiteCircle();
    void invalidDateGivesEmptyText();
};

// afterPlaces is stage 0: every digit with its unit, from the highest non-zero place down to fen.
// For 101 that is 壹佰零拾壹元零角零分. The rules then collapse the zeros, giving 壹佰零壹元整.
void TestChineseCapitals::amounts_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("afterPlaces");
    QTest::addColumn<QString>("result");

    // clang-format off
    QTest::newRow("0") << 0.0 << "零分" << "";
    QTest::newRow("0.05") << 0.05 << "伍分" << "伍分";
    QTest::newRow("0.50") << 0.50 << "伍角零分" << "伍角";
    // In these rows 整 follows only amounts whose jiao and fen are both zero; 10.50 and 0.50 end at
    // the jiao.
    QTest::newRow("1") << 1.0 << "壹元零角零分" << "壹元整";
    QTest::newRow("10.50") << 10.50 << "壹拾零元伍角零分" << "壹拾元伍角";
    QTest::newRow("100") << 100.0 << "壹佰零拾零元零角零分" << "壹佰元整";
    QTest::newRow("101") << 101.0 << "壹佰零拾壹元零角零分" << "壹佰零壹元整";
    QTest::newRow("1 001.01") << 1001.01 << "壹仟零佰零拾壹元零角壹分" << "壹仟零壹元零壹分";
    QTest::newRow("1 234.56") << 1234.56 << "壹仟贰佰叁拾肆元伍角陆分" << "壹仟贰佰叁拾肆元伍角陆分";
    QTest::newRow("3 050.07") << 3050.07 << "叁仟零佰伍拾零元零角柒分" << "叁仟零伍拾元零柒分";
    // All the zeros between 万 and 元 vanish. A zero jiao in front of a non-zero fen becomes a
    // single 零.
    QTest::newRow("20 000.04") << 20000.04 << "贰万零仟零佰零拾零元零角肆分" << "贰万元零肆分";
    QTest::newRow("100 100") << 100100.0 << "壹拾零万零仟壹佰零拾零元零角零分" << "壹拾万零壹佰元整";
    QTest::newRow("100 000 000 (trace)") << 100000000.0 << "壹亿零仟零佰零拾零万零仟零佰零拾零元零角零分"
                                         << "壹亿元整";
    QTest::newRow("100 010 000") << 100010000.0 << "壹亿零仟零佰零拾壹万零仟零佰零拾零元零角零分"
                                 << "壹亿零壹万元整";
    QTest::newRow("120 000 000") << 120000000.0 << "壹亿贰仟零佰零拾零万零仟零佰零拾零元零角零分"
                                 << "壹亿贰仟万元整";
    QTest::newRow("1 000 000 000 000")
        << 1e12 << "壹万零仟零佰零拾零亿零仟零佰零拾零万零仟零佰零拾零元零角零分" << "壹万亿元整";
    // This is the largest amount written. Its fen count, 999,999,999,999,999, is MaxCapitalFen.
    QTest::newRow("9 999 999 999 999.99 (largest)")
        << 9999999999999.99 << "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"
        << "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分";
    // Beyond the tables: a non-zero jiao with zero fen keeps no 整; zeros inside every group.
    QTest::newRow("2 000 000.30") << 2000000.30 << "贰佰零拾零万零仟零佰零拾零元叁角零分" << "贰佰万元叁角";
    QTest::newRow("10 000 000 000.01") << 10000000000.01
                                       << "壹佰零拾零亿零仟零佰零拾零万零仟零佰零拾零元零角壹分"
                                       << "壹佰亿元零壹分";
    // clang-format on
}

void TestChineseCapitals::amounts() {
    QFETCH(double, amount);
    QFETCH(QString, afterPlaces);
    QFETCH(QString, result);

    // out starts as "stale" to prove that success overwrites it. On success error must stay empty.
    QString out = QStringLiteral("stale");
    QString error;
    QVERIFY2(AmountToCapitals(amount, &out, &error), qPrintable(error));
    QCOMPARE(out, result);
    QVERIFY(error.isEmpty());

    // -1 cannot be a valid count, so a pass proves AmountToFen wrote fen.
    qint64 fen = -1;
    QVERIFY(AmountToFen(amount, &fen));
    const QStringList stages = CapitalStages(fen);
    QCOMPARE(stages.size(), 16);
    QCOMPARE(stages.first(), afterPlaces);
    QCOMPARE(stages.last(), result);
}

// 壹亿 yuan, stage by stage: rows that leave the text alone repeat the row before.
void TestChineseCapitals::trace_data() {
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("text");

    const QString placed = QStringLiteral("壹亿零仟零佰零拾零万零仟零佰零拾零元零角零分");
    // In order, the early rules drop the 零 before 元, then shrink 零拾, 零佰 and 零仟 to 零. Later, 亿万
    // becomes 亿 and 零元 becomes 元. Step 6 turns 零角 into 整, and step 7 drops the 零分 left behind.
    const QString r0 = QStringLiteral("壹亿零仟零佰零拾零万零仟零佰零拾元零角零分");
    const QString r1 = QStringLiteral("壹亿零仟零佰零零万零仟零佰零元零角零分");
    const QString r2 = QStringLiteral("壹亿零仟零零零万零仟零零元零角零分");
    const QString r3 = QStringLiteral("壹亿零零零零万零零零元零角零分");
    const QString r4 = QStringLiteral("壹亿零零零万零零零元零角零分");
    const QString r7 = QStringLiteral("壹亿零万零元零角零分");
    const QString r9 = QStringLiteral("壹亿万零元零角零分");
    const QString r11 = QStringLiteral("壹亿零元零角零分");
    const QString r12 = QStringLiteral("壹亿元零角零分");
    const QString step6 = QStringLiteral("壹亿元整零分");
    const QString step7 = QStringLiteral("壹亿元整");
    // Where a rule finds nothing to change for this amount, its row repeats the one before, as r4,
    // r7 and r9 do.
    const QString expected[16] = {placed, r0, r1, r2, r3, r4, r4, r4, r7, r7, r9, r9, r11, r12, step6, step7};
    for (int i = 0; i < 16; ++i) {
        const QString name = i == 0    ? QStringLiteral("places")
                             : i <= 13 ? QStringLiteral("rule %1").arg(i - 1)
                                       : QStringLiteral("step %1").arg(i - 8);
        QTest::newRow(qPrintable(name)) << i << expected[i];
    }
}

void TestChineseCapitals::trace() {
    QFETCH(int, stage);
    QFETCH(QString, text);
    // 100,000,000 yuan is 10,000,000,000 fen. That is past the int range, so the multiplication is
    // done in qint64.
    const QStringList stages = CapitalStages(qint64(100000000) * 100);
    QCOMPARE(stages.size(), 16);
    QCOMPARE(stages.at(stage), text);
}

void TestChineseCapitals::halfFen_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<qint64>("fen");
    QTest::addColumn<QString>("result");

    // clang-format off
    // The binary value is rounded, not the decimal it was typed as: an exact half only where the double is
    // one (0.125); 0.135 and 0.005 are stored a little above their half, 0.015, 2.675, 1.005 and 9.995 a
    // little below.
    QTest::newRow("0.125 exact half down to even") << 0.125 << qint64(12) << "壹角贰分";
    QTest::newRow("0.375 exact half up to even") << 0.375 << qint64(38) << "叁角捌分";
    QTest::newRow("0.135 stored above half") << 0.135 << qint64(14) << "壹角肆分";
    QTest::newRow("0.165 stored above half") << 0.165 << qint64(17) << "壹角柒分";
    QTest::newRow("0.005 stored above half") << 0.005 << qint64(1) << "壹分";
    QTest::newRow("0.015 stored below half") << 0.015 << qint64(1) << "壹分";
    QTest::newRow("2.675 stored below half") << 2.675 << qint64(267) << "贰元陆角柒分";
    QTest::newRow("1.005 stored below half") << 1.005 << qint64(100) << "壹元整";
    QTest::newRow("0.1251 above half") << 0.1251 << qint64(13) << "壹角叁分";
    QTest::newRow("0.1249 below half") << 0.1249 << qint64(12) << "壹角贰分";
    QTest::newRow("0.0049 below half of a fen") << 0.0049 << qint64(0) << "";
    QTest::newRow("0.0000001") << 1e-7 << qint64(0) << "";
    QTest::newRow("9.995 stored below half") << 9.995 << qint64(999) << "玖元玖角玖分";
    // 9.9951 is 999.51 fen. It rounds up to 1000 fen and carries into 壹拾元整.
    QTest::newRow("9.9951 carries into yuan") << 9.9951 << qint64(1000) << "壹拾元整";
    QTest::newRow("large exact half to even") << 12345678.125 << qint64(1234567812) << "壹仟贰佰叁拾肆万伍仟陆佰柒拾捌元壹角贰分";
    QTest::newRow("large exact half up to even") << 12345678.375 << qint64(1234567838) << "壹仟贰佰叁拾肆万伍仟陆佰柒拾捌元叁角捌分";
    // This is 999,999,999,999,999.4 fen and rounds down to the limit. 9999999999999.996 in
    // refused_data rounds up past it instead.
    QTest::newRow("just below the limit rounds down")
        << 9999999999999.994 << qint64(999999999999999) << "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分";
    // Negative zero is accepted as zero, while -0.001 is refused even though it too rounds to
    // zero.
    QTest::newRow("negative zero") << -0.0 << qint64(0) << "";
    // clang-format on
}

void TestChineseCapitals::halfFen() {
    QFETCH(double, amount);
    QFETCH(qint64, fen);
    QFETCH(QString, result);

    qint64 got = -1;
    QVERIFY(AmountToFen(amount, &got));
    QCOMPARE(got, fen);
    QString out;
    QVERIFY(AmountToCapitals(amount, &out));
    QCOMPARE(out, result);
}

// RoundToFen takes negatives and amounts beyond the capitals limit. FenToFigures writes the count
// with two decimals after the given separator.
void TestChineseCapitals::figures_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("decimalPoint");
    QTest::addColumn<QString>("figures");

    QTest::newRow("whole yuan") << 200.0 << "." << "200.00";
    QTest::newRow("exact half to even") << 1234567.125 << "." << "1234567.12";
    QTest::newRow("stored below half") << 2.675 << "." << "2.67";
    QTest::newRow("less than a yuan") << 0.05 << "." << "0.05";
    // -2.675 is stored a little below its half, so the magnitude rounds to 267 fen and prints as
    // -2.67.
    QTest::newRow("negative rounds its magnitude") << -2.675 << "." << "-2.67";
    QTest::newRow("negative fen") << -0.05 << "." << "-0.05";
    QTest::newRow("comma as decimal point") << 1234.5 << "," << "1234,50";
    QTest::newRow("beyond the capitals") << 123456789012345.67 << "." << "123456789012345.67";
}

// The figures are written from the same fen count RoundToFen gives, sign included.
void TestChineseCapitals::figures() {
    QFETCH(double, amount);
    QFETCH(QString, decimalPoint);
    QFETCH(QString, figures);

    qint64 fen = 0;
    QVERIFY(RoundToFen(amount, &fen));
    QCOMPARE(FenToFigures(fen, decimalPoint.at(0)), figures);
}

// mentions is the piece the error must hold: the amount itself, or a word for too large, negative
// or not a valid number. Every error must also mention capitals, 大写.
void TestChineseCapitals::refused_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("mentions");

    // clang-format off
    QTest::newRow("at the limit") << 1e13 << "10000000000000";
    QTest::newRow("rounds up to the limit") << 9999999999999.996 << "超出";
    QTest::newRow("far beyond") << 1e20 << "超出";
    QTest::newRow("negative") << -1.0 << "-1";
    QTest::newRow("negative fen") << -0.01 << "负数";
    QTest::newRow("negative, rounds to zero") << -0.001 << "负数";
    QTest::newRow("negative beyond the limit") << -1e14 << "负数";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "不是有效";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "不是有效";
    // clang-format on
}

void TestChineseCapitals::refused() {
    QFETCH(double, amount);
    QFETCH(QString, mentions);

    QString out;
    QString error;
    // On failure out is cleared, and fen keeps its earlier 42.
    QVERIFY(!AmountToCapitals(amount, &out, &error));
    QVERIFY(out.isEmpty());
    QVERIFY2(error.contains(mentions), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("大写")), qPrintable(error));

    qint64 fen = 42;
    QVERIFY(!AmountToFen(amount, &fen));
    QCOMPARE(fen, qint64(42));
    // Only what no 64-bit fen count can hold is beyond plain rounding.
    QCOMPARE(RoundToFen(amount, &fen), std::isfinite(amount) && std::fabs(amount) < 1e16);
}

// Past MaxCapitalFen the error writes the count as yuan with two decimals, and -5 fen becomes
// -0.05. For any count outside 0 to MaxCapitalFen, CapitalStages returns an empty list.
void TestChineseCapitals::fenCountsOutsideThePlaces() {
    QString out;
    QString error;
    QVERIFY(FenToCapitals(MaxCapitalFen, &out, &error));
    QVERIFY(out.startsWith(QStringLiteral("玖万")));

    QVERIFY(!FenToCapitals(MaxCapitalFen + 1, &out, &error));
    QVERIFY(out.isEmpty());
    QVERIFY2(error.contains(QStringLiteral("10000000000000.00")), qPrintable(error));

    // error is cleared so that the check below sees only the new message.
    error.clear();
    QVERIFY(!FenToCapitals(-5, &out, &error));
    QVERIFY2(error.contains(QStringLiteral("-0.05")), qPrintable(error));

    QVERIFY(CapitalStages(-1).isEmpty());
    QVERIFY(CapitalStages(MaxCapitalFen + 1).isEmpty());
}

void TestChineseCapitals::failureClearsEarlierText() {
    QString out;
    QVERIFY(AmountToCapitals(1, &out));
    QCOMPARE(out, QStringLiteral("壹元整"));
    // The failed call must empty out rather than leave 壹元整 behind.
    QVERIFY(!AmountToCapitals(-1, &out));
    QVERIFY(out.isEmpty());
}

// Each digit of the year is written on its own, with ○ for zero; a year under 1000 gets a leading
// ○. Months and days are written as counted numbers: 10 is 十, 11 is 十一, 20 is 二十 and 31 is 三十一.
void TestChineseCapitals::dates_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("result");

    // clang-format off
    QTest::newRow("2011-03-25") << QDate(2011, 3, 25) << "二○一一年三月二十五日";
    QTest::newRow("2010-10-10") << QDate(2010, 10, 10) << "二○一○年十月十日";
    QTest::newRow("2010-11-01") << QDate(2010, 11, 1) << "二○一○年十一月一日";
    QTest::newRow("2009-12-20") << QDate(2009, 12, 20) << "二○○九年十二月二十日";
    QTest::newRow("2010-01-31") << QDate(2010, 1, 31) << "二○一○年一月三十一日";
    QTest::newRow("2000-02-19") << QDate(2000, 2, 19) << "二○○○年二月十九日";
    QTest::newRow("day 11") << QDate(2012, 5, 11) << "二○一二年五月十一日";
    QTest::newRow("day 30") << QDate(2013, 4, 30) << "二○一三年四月三十日";
    QTest::newRow("month 11 day 29") << QDate(2021, 11, 29) << "二○二一年十一月二十九日";
    QTest::newRow("month 12 day 9") << QDate(1998, 12, 9) << "一九九八年十二月九日";
    QTest::newRow("year 2000 new year") << QDate(2000, 1, 1) << "二○○○年一月一日";
    QTest::newRow("year 987") << QDate(987, 6, 6) << "○九八七年六月六日";
    // clang-format on
}

void TestChineseCapitals::dates() {
    QFETCH(QDate, date);
    QFETCH(QString, result);
    QCOMPARE(DateToCapitals(date), result);
}

// Only the year 2000 holds zeros, since 10 is written 十, so exactly three circles appear, and none
// is 〇 or 零.
void TestChineseCapitals::dateZeroIsTheWhiteCircle() {
    const QString text = DateToCapitals(QDate(2000, 10, 10));
    QCOMPARE(text.count(QChar(0x25CB)), 3);
    QVERIFY(!text.contains(QChar(0x3007)));
    QVERIFY(!text.contains(QStringLiteral("零")));
}

// Both a null QDate and 30 February give empty text.
void TestChineseCapitals::invalidDateGivesEmptyText() {
    QVERIFY(DateToCapitals(QDate()).isEmpty());
    QVERIFY(DateToCapitals(QDate(2011, 2, 30)).isEmpty());
}

QTEST_GUILESS_MAIN(TestChineseCapitals)
#include "tst_chinesecapitals.moc"
