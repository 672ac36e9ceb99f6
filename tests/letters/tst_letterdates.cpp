// The letter's date rule without widgets: which typed texts are calendar dates, what a clerk is told about one
// that is not, and which letters belong to their account set's year.
#include "store/LetterDates.h"

#include <QTest>

class TestLetterDates : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void refusals_data();
    void refusals();
    void setYear();
};

// Each row pairs a typed text with the date it must read as, and an invalid QDate means the text
// must be refused. The rows cover the separators, the Chinese year, month and day marks, blanks
// around the text, the Gregorian leap rule, out-of-range parts and wrong digit counts.
void TestLetterDates::read_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date"); // invalid: no date
    QTest::newRow("digits") << "20260228" << QDate(2026, 2, 28);
    QTest::newRow("dashes") << "2026-02-28" << QDate(2026, 2, 28);
    QTest::newRow("short dashes") << "2026-2-8" << QDate(2026, 2, 8);
    QTest::newRow("slashes") << "2026/02/28" << QDate(2026, 2, 28);
    QTest::newRow("dots") << "2026.2.28" << QDate(2026, 2, 28);
    QTest::newRow("chinese") << "2026年2月28日" << QDate(2026, 2, 28);
    QTest::newRow("chinese without 日") << "2026年02月28" << QDate(2026, 2, 28);
    QTest::newRow("blanks around") << "  20260228 " << QDate(2026, 2, 28);
    QTest::newRow("leap day") << "20240229" << QDate(2024, 2, 29);
    // Divisible by 400, so 2000 has 29 February. The next row's 1900 is divisible by 100 but not
    // by 400, so it has none.
    QTest::newRow("leap day of a century") << "20000229" << QDate(2000, 2, 29);
    QTest::newRow("no leap day") << "20260229" << QDate();
    QTest::newRow("no leap day of a century") << "19000229" << QDate();
    QTest::newRow("30 February") << "20260230" << QDate();
    QTest::newRow("31 April") << "2026-04-31" << QDate();
    QTest::newRow("month 13") << "20261301" << QDate();
    QTest::newRow("month 0") << "20260001" << QDate();
    QTest::newRow("day 0") << "20260100" << QDate();
    QTest::newRow("year 0") << "00000101" << QDate();
    // Without separators only exactly eight digits make a date, so the eleven digits here, the
    // seven and the nine below are all refused.
    QTest::newRow("phone number") << "13800000000" << QDate();
    QTest::newRow("seven digits") << "2026021" << QDate();
    QTest::newRow("nine digits") << "202602281" << QDate();
    QTest::newRow("empty") << "" << QDate();
    QTest::newRow("words") << "明天" << QDate();
    // Full-width digits are refused, so only ASCII digits count as digits.
    QTest::newRow("full-width digits") << "２０２６０２２８" << QDate();
    QTest::newRow("trailing text") << "2026-02-28x" << QDate();
}

// Both entry points run on the same row, so read and check must agree on which texts are dates:
// check is ok exactly when read gives a value.
void TestLetterDates::read() {
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    const std::optional<QDate> got = LetterDates::read(typed);
    QCOMPARE(got.has_value(), date.isValid());
    if (got)
        QCOMPARE(*got, date);
    QCOMPARE(LetterDates::check(QStringLiteral("开具日期"), typed).ok(), date.isValid());
}

// Each message quotes the text exactly as typed, unpadded as in "2026-4-31". It names the field
// both at its start and in its closing request. The reason in brackets picks the fault: the day
// count of that month (2026 is no leap year, so February has 28), the month range, days starting
// at 1, or the expected shape when the text is no date form at all.
void TestLetterDates::refusals_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("30 February") << "20260230"
                                 << "开具日期中输入的“20260230”不是有效的日期（2026年2月只有 28 天），请重新输入开具日期。";
    QTest::newRow("31 April") << "2026-4-31"
                              << "开具日期中输入的“2026-4-31”不是有效的日期（2026年4月只有 30 天），请重新输入开具日期。";
    QTest::newRow("month 13") << "20261301"
                              << "开具日期中输入的“20261301”不是有效的日期（月份只能是 1 到 12），请重新输入开具日期。";
    QTest::newRow("day 0") << "20260300"
                           << "开具日期中输入的“20260300”不是有效的日期（日只能从 1 日起），请重新输入开具日期。";
    QTest::newRow("phone number")
        << "13800000000"
        << "开具日期中输入的“13800000000”不是有效的日期（日期应写成年月日，如 20260228 或 2026-02-28），请重新输入开具日期。";
}

void TestLetterDates::refusals() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    const StoreResult r = LetterDates::check(QStringLiteral("开具日期"), typed);
    QVERIFY(!r.ok());
    QCOMPARE(r.reason(), message);
}

// inSetYear holds from 1 January to 31 December of the set's year, both ends included, and is
// false for an invalid date.
void TestLetterDates::setYear() {
    QVERIFY(LetterDates::inSetYear(QDate(2026, 1, 1), 2026));
    QVERIFY(LetterDates::inSetYear(QDate(2026, 12, 31), 2026));
    QVERIFY(!LetterDates::inSetYear(QDate(2025, 12, 30), 2026));
    QVERIFY(!LetterDates::inSetYear(QDate(2027, 1, 1), 2026));
    QVERIFY(!LetterDates::inSetYear(QDate(), 2026));
    const QString q = LetterDates::outsideSetYearQuestion(QDate(2025, 12, 30), 2026);
    // The question must name the date in year, month and day form and the set's year followed by
    // 年度. QVERIFY2 prints the whole question when it does not.
    QVERIFY2(q.contains(QStringLiteral("2025年12月30日")) && q.contains(QStringLiteral("2026年度")), qPrintable(q));
}

QTEST_GUILESS_MAIN(TestLetterDates)
#include "tst_letterdates.moc"
