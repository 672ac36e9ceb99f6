/*
 * Qt Test cases drive the report expression engine from text to printed result: a table-backed
 * context answers name lookups and aggregate calls, ExpressionEvaluator turns a whole expression
 * into a QVariant, and ValueFormatter::toText renders it for comparison. Further data-driven cases
 * check ValueFormatter::applyFormat, given a kind letter and a format string, and
 * MemoTextScanner::scan, which splits memo text into literal and expression segments. Each test
 * builds its own context from sampleContext, so rows share no state.
 */
#include "reports/engine/ExpressionEvaluator.h"
#include "reports/engine/ExpressionParser.h"
#include "reports/engine/MemoTextScanner.h"
#include "reports/engine/ValueFormatter.h"

#include <QtTest>

using namespace reports::engine;

namespace {

// Names answered from a table; "Failing" stands for a host whose answer raises a conversion error.
class TableContext : public ExpressionContext {
public:
    // Keys are the exact names the evaluator passes, brackets and braces included, as in "{工程名称}"
    // or Customers."Name".
    QHash<QString, QVariant> values;
    // Every requested name is appended in call order, so a test can check which names were asked
    // and how many times.
    QStringList asked;
    // Returned unchanged for any aggregate call, whatever its arguments.
    QVariant aggregateAnswer;
    // Source text of the most recent aggregate call, letting a test see exactly what the evaluator
    // handed over.
    QString lastAggregate;

    // The name is recorded before any check, so failed and unknown lookups appear in asked too.
    // "Failing" is tested before the table, so it fails even if a key of that name exists. A
    // missing key returns NotFound and leaves both *value and *error untouched.
    Lookup lookup(const QString& name, QVariant* value, QString* error) override {
        asked << name;
        if (name == QLatin1String("Failing")) {
            *error = QStringLiteral("cannot convert '' to a date");
            return Lookup::Failed;
        }
        const auto it = values.constFind(name);
        if (it == values.constEnd())
            return Lookup::NotFound;
        *value = it.value();
        return Lookup::Found;
    }
    // Always succeeds and never writes an error. The answer does not depend on the call, so tests
    // check the call's source text rather than a computed total.
    bool aggregate(const ExpressionNode& call, QVariant* value, QString*) override {
        lastAggregate = call.source();
        *value = aggregateAnswer;
        return true;
    }
};

// Qty is stored as text "3" so rows show text coerced to a number; Zero feeds the division and
// lazy IIF rows; Empty is a null QVariant. The aggregate answer 42 becomes "42.00" in
// aggregatesAreFound.
TableContext sampleContext() {
    TableContext c;
    c.values = {{"Qty", QStringLiteral("3")},
                {"Price", 2.5},
                {"Zero", 0},
                {"When", QDateTime(QDate(2011, 3, 25), QTime(14, 5))},
                {"Customers.\"Name\"", QStringLiteral("ACME")},
                {"{工程名称}", QStringLiteral("大桥")},
                {"Page#", 2},
                {"Empty", QVariant()}};
    c.aggregateAnswer = 42;
    return c;
}

// Encodes each segment as "E:" or "L:" plus its text, adding "#kind:format" only when formatKind
// is not null, and joins them with "|". For example, an expression <V> with kind n and format
// %2.2f becomes "E:<V>#n:%2.2f".
QString segmentsText(const QList<MemoSegment>& segs) {
    QStringList parts;
    for (const MemoSegment& s : segs) {
        QString p = (s.isExpression ? QStringLiteral("E:") : QStringLiteral("L:")) + s.text;
        if (!s.formatKind.isNull())
            p += QLatin1Char('#') + s.formatKind + QLatin1Char(':') + s.format;
        parts << p;
    }
    return parts.join(QLatin1Char('|'));
}

} // namespace

class TestExpressions : public QObject {
    Q_OBJECT
private slots:
    void evaluate_data();
    void evaluate();
    void errors_data();
    void errors();
    void wholeTextIsAskedBeforeParsing();
    void aggregatesAreFound();
    void formats_data();
    void formats();
    void scanner_data();
    void scanner();
};

// Each row pairs an expression with its text as printed by toText, where booleans print as "True"
// or "False". In the div and mod row, 7 div 2 is 3 and 7 mod 2 * 10 is 10, giving 13, which shows
// that both bind tighter than +.
void TestExpressions::evaluate_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");
    QTest::newRow("precedence") << "1 + 2 * 3"
                                << "7";
    QTest::newRow("parentheses") << "(1 + 2) * 3"
                                 << "9";
    QTest::newRow("division is real") << "7 / 2"
                                      << "3.5";
    QTest::newRow("div and mod") << "7 div 2 + 7 mod 2 * 10"
                                 << "13";
    QTest::newRow("unary minus on text number") << "-<Qty>"
                                                << "-3";
    QTest::newRow("concatenation") << "'a' + 'b'"
                                   << "ab";
    QTest::newRow("text and number join") << "'No. ' + 5"
                                          << "No. 5";
    QTest::newRow("numeric text adds") << "'1' + 2"
                                       << "3";
    QTest::newRow("null joins as empty") << "<Empty> + 'x'"
                                         << "x";
    // The text "3" times 2.5 gives 7.5, so a field holding numeric text multiplies like a number.
    QTest::newRow("fields multiply") << "<Qty> * <Price>"
                                     << "7.5";
    QTest::newRow("quote doubling") << "'it''s'"
                                    << "it's";
    QTest::newRow("IIF") << "IIF(<Qty> > 2, 'many', 'few')"
                         << "many";
    // The false branch divides by zero, which raises an error (see the division by zero row), so
    // "-" comes out only if that branch is never evaluated.
    QTest::newRow("IIF is lazy") << "IIF(<Zero> = 0, '-', 1 / <Zero>)"
                                 << "-";
    QTest::newRow("comparison text number") << "<Qty> = 3"
                                            << "True";
    QTest::newRow("comparison strings") << "'b' > 'a'"
                                        << "True";
    QTest::newRow("not") << "not (1 = 2)"
                         << "True";
    QTest::newRow("and without parentheses") << "1 > 0 and 2 > 1"
                                             << "True";
    QTest::newRow("or") << "(1 > 2) or ('x' <> 'x')"
                        << "False";
    QTest::newRow("FormatFloat") << "FormatFloat('#,##0.00', 1234567.891)"
                                 << "1,234,567.89";
    QTest::newRow("FormatFloat negative rounds to zero") << "FormatFloat('0.00', -0.004)"
                                                         << "0.00";
    // The same mm means month after yyyy but minutes after hh, giving 14:05.
    QTest::newRow("FormatDateTime minutes after hours") << "FormatDateTime('yyyy-mm-dd hh:mm', <When>)"
                                                        << "2011-03-25 14:05";
    QTest::newRow("FormatDateTime Chinese") << "FormatDateTime('yyyy年mm月dd日', <When>)"
                                            << "2011年03月25日";
    QTest::newRow("FormatDateTime upper case") << "formatdatetime('YYYY-MM-DD', <When>)"
                                               << "2011-03-25";
    QTest::newRow("Copy") << "Copy('abcdef', 2, 3)"
                          << "bcd";
    QTest::newRow("Copy past the end") << "Copy('abc', 3, 10)"
                                       << "c";
    QTest::newRow("Length counts characters") << "Length('中文ab')"
                                              << "4";
    QTest::newRow("Trim") << "'[' + Trim('  x ') + ']'"
                          << "[x]";
    QTest::newRow("UpperCase") << "UpperCase('abc')"
                               << "ABC";
    // Round(2.5) gives 2 and Round(3.5) gives 4, so the joined text is "24".
    QTest::newRow("Round halves to even") << "IntToStr(Round(2.5)) + IntToStr(Round(3.5))"
                                          << "24";
    QTest::newRow("IntToStr truncates") << "IntToStr(7.9)"
                                        << "7";
    // The exact binary sum of 0.1 and 0.2 prints with enough digits to read back the same double.
    QTest::newRow("FloatToStr shortest") << "FloatToStr(0.1 + 0.2)"
                                         << "0.30000000000000004";
    QTest::newRow("FloatToStr whole") << "FloatToStr(200.0)"
                                      << "200";
    QTest::newRow("DateToStr") << "DateToStr(<When>)"
                               << "2011-03-25";
    // Adding 7 to a date-time moves it by seven days, crossing the month end from 03-25 to 04-01.
    QTest::newRow("date plus days") << "DateToStr(<When> + 7)"
                                    << "2011-04-01";
    QTest::newRow("field in brackets") << "<Customers.\"Name\"> + '!'"
                                       << "ACME!";
    // A name outside angle brackets is still looked up, here the dotted field with its quotes kept
    // in the key.
    QTest::newRow("bare dotted field") << "Customers.\"Name\""
                                       << "ACME";
    QTest::newRow("macro in angle brackets") << "<{工程名称}> + '工程'"
                                             << "大桥工程";
    QTest::newRow("bare macro") << "{工程名称} + '工程'"
                                << "大桥工程";
    // The # is part of the name, so Page# finds the table value 2 and the sum is 3.
    QTest::newRow("system variable name") << "Page# + 1"
                                          << "3";
    QTest::newRow("case-insensitive words") << "7 DIV 2"
                                            << "3";
}

// evaluateText must succeed, and its error text is shown if it does not.
void TestExpressions::evaluate() {
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    TableContext ctx = sampleContext();
    ExpressionEvaluator ev(ctx);
    QVariant v;
    QString error;
    QVERIFY2(ev.evaluateText(expression, &v, &error), qPrintable(error));
    QCOMPARE(ValueFormatter::toText(v), expected);
}

// The message column is a substring matched against the reported error, not the whole text.
void TestExpressions::errors_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("message");
    QTest::newRow("division by zero") << "1 / <Zero>"
                                      << "除数为零";
    QTest::newRow("unknown name") << "<Missing> + 1"
                                  << "未知的名称“Missing”";
    QTest::newRow("unknown bare name") << "Missing + 1"
                                       << "未知的名称“Missing”";
    QTest::newRow("unknown function") << "Bogus(1)"
                                      << "未知的函数 BOGUS";
    QTest::newRow("incomplete") << "1 +"
                                << "不是有效的表达式";
    QTest::newRow("unbalanced") << "(1 + 2"
                                << "缺少“)”";
    QTest::newRow("unclosed string") << "'abc"
                                     << "没有结束";
    QTest::newRow("text times number") << "'abc' * 2"
                                       << "“abc”不是数字";
    QTest::newRow("wrong argument count") << "FormatFloat('0')"
                                          << "需要 2 个参数";
    QTest::newRow("not a date") << "FormatDateTime('yyyy', 'soon')"
                                << "“soon”不是日期";
    // The context's own error text must reach the caller unchanged.
    QTest::newRow("host failure passes through") << "<Failing>"
                                                 << "cannot convert '' to a date";
    // 100000 opening parentheses with none closed must report the nesting limit rather than the
    // missing ")".
    QTest::newRow("absurd nesting") << QString(100000, QLatin1Char('(')) + "1"
                                    << "嵌套过深";
}

// Only failure and the message substring are checked; the value after a failure is not examined.
void TestExpressions::errors() {
    QFETCH(QString, expression);
    QFETCH(QString, message);
    TableContext ctx = sampleContext();
    ExpressionEvaluator ev(ctx);
    QVariant v;
    QString error;
    QVERIFY(!ev.evaluateText(expression, &v, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

// A table key equal to the whole expression makes the evaluator return that answer instead of
// computing 3 + 1. The input carries surrounding spaces, so they are trimmed before this
// whole-text lookup.
void TestExpressions::wholeTextIsAskedBeforeParsing() {
    TableContext ctx = sampleContext();
    ctx.values.insert(QStringLiteral("<Qty> + 1"), QStringLiteral("answered whole"));
    ExpressionEvaluator ev(ctx);
    QVariant v;
    QString error;
    QVERIFY(ev.evaluateText(QStringLiteral(" <Qty> + 1 "), &v, &error));
    QCOMPARE(v.toString(), QStringLiteral("answered whole"));
    // A macro reaches the context with its braces, and only once when it answers.
    ctx.asked.clear();
    // asked was cleared just before, so the single entry shows the macro was asked once, braces
    // included.
    QVERIFY(ev.evaluateText(QStringLiteral("{工程名称}"), &v, &error));
    QCOMPARE(ctx.asked, QStringList{QStringLiteral("{工程名称}")});
}

// The context answers 42 for the SUM call, FormatFloat prints it as "42.00", and lastAggregate
// shows the call passed with its arguments verbatim.
void TestExpressions::aggregatesAreFound() {
    TableContext ctx = sampleContext();
    ExpressionEvaluator ev(ctx);
    QVariant v;
    QString error;
    QVERIFY(ev.evaluateText(QStringLiteral("'Total: ' + FormatFloat('0.00', SUM(<Qty> * <Price>, Band8))"),
                            &v, &error));
    QCOMPARE(v.toString(), QStringLiteral("Total: 42.00"));
    QCOMPARE(ctx.lastAggregate, QStringLiteral("SUM(<Qty> * <Price>, Band8)"));

    QString parseError;
    // Parsing needs no context; collectAggregates then gathers aggregate calls in left-to-right
    // order across the tree.
    const ExpressionPtr tree =
        ExpressionParser::parse(QStringLiteral("SUM(<a>, B1) / COUNT(B1) + MAX(<b>, B2)"), &parseError);
    QVERIFY(tree);
    std::vector<ExpressionPtr> found;
    ExpressionParser::collectAggregates(tree, &found);
    QStringList names;
    // The last argument is the band name in every call, including COUNT(B1), whose only argument
    // it is.
    for (const ExpressionPtr& n : found)
        names << n->text + QLatin1Char(':') + n->args.back()->text;
    QCOMPARE(names, QStringList({"SUM:B1", "COUNT:B1", "MAX:B2"}));
}

// Kind letters are n for numbers, d for dates, b for booleans and t for plain text, each with its
// own format syntax.
void TestExpressions::formats_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("%2.2f") << QVariant(1234.5) << "n"
                           << "%2.2f"
                           << "1234.50";
    QTest::newRow("%2.2n groups") << QVariant(1234.5) << "n"
                                  << "%2.2n"
                                  << "1,234.50";
    // -1234567.125 is stored exactly, so the half rounds to the even 2 and gives .12.
    QTest::newRow("%2.2m groups") << QVariant(-1234567.125) << "n"
                                  << "%2.2m"
                                  << "-1,234,567.12";
    QTest::newRow("%d") << QVariant(-5) << "n"
                        << "%d"
                        << "-5";
    // Width 5 pads the rounded "3.1" on the left with two spaces.
    QTest::newRow("%5.1f pads") << QVariant(3.14159) << "n"
                                << "%5.1f"
                                << "  3.1";
    QTest::newRow("printf with text around") << QVariant(12) << "n"
                                             << "共%d页"
                                             << "共12页";
    QTest::newRow("mask grouping") << QVariant(1234.5) << "n"
                                   << "#,##0.00"
                                   << "1,234.50";
    // Amounts round on the stored double, an exact half to even, as the capitals beside them do.
    QTest::newRow("mask exact half to even") << QVariant(0.125) << "n"
                                             << "#,##0.00"
                                             << "0.12";
    QTest::newRow("mask exact half up to even") << QVariant(0.375) << "n"
                                                << "#,##0.00"
                                                << "0.38";
    // 9.995 is stored slightly below the half, so it rounds down to 9.99 even though the decimal
    // text looks like a tie.
    QTest::newRow("mask stored below half") << QVariant(9.995) << "n"
                                            << "#,##0.00"
                                            << "9.99";
    QTest::newRow("mask stored above half") << QVariant(0.005) << "n"
                                            << "#,##0.00"
                                            << "0.01";
    QTest::newRow("printf exact half to even") << QVariant(2.5) << "n"
                                               << "%0.0f"
                                               << "2";
    QTest::newRow("mask optional digits") << QVariant(0.5) << "n"
                                          << "#.##"
                                          << ".5";
    QTest::newRow("mask leading zeros") << QVariant(7) << "n"
                                        << "000"
                                        << "007";
    // Sections split on ";" as positive, negative and zero; the negative section prints the
    // absolute value, here inside parentheses.
    QTest::newRow("mask negative section") << QVariant(-3) << "n"
                                           << "0.0;(0.0)"
                                           << "(3.0)";
    // Zero selects the third section, whose quoted text prints as a literal.
    QTest::newRow("mask zero section") << QVariant(0) << "n"
                                       << "0.0;-0.0;'zero'"
                                       << "zero";
    QTest::newRow("mask literal suffix") << QVariant(200) << "n"
                                         << "0.00元"
                                         << "200.00元";
    QTest::newRow("numeric text") << QVariant(QStringLiteral("12.5")) << "n"
                                  << "%2.2f"
                                  << "12.50";
    QTest::newRow("not a number prints as is") << QVariant(QStringLiteral("abc")) << "n"
                                               << "%2.2f"
                                               << "abc";
    QTest::newRow("null prints empty") << QVariant() << "n"
                                       << "%2.2f"
                                       << "";
    QTest::newRow("date") << QVariant(QDate(2011, 3, 25)) << "d"
                          << "yyyy-mm-dd"
                          << "2011-03-25";
    QTest::newRow("date text") << QVariant(QStringLiteral("2011-03-25")) << "d"
                               << "dd.mm.yy"
                               << "25.03.11";
    // A plain number is read as a day count with the fraction as time of day, so .5 prints as
    // 12:00; here nn means minutes.
    QTest::newRow("date day number") << QVariant(40627.5) << "d"
                                     << "yyyy-mm-dd hh:nn"
                                     << "2011-03-25 12:00";
    QTest::newRow("quoted literal in date") << QVariant(QDate(2011, 3, 5)) << "d"
                                            << "d 'of' m"
                                            << "5 of 3";
    // The false text comes before the comma and the true text after it; a numeric 0 counts as
    // false.
    QTest::newRow("boolean true") << QVariant(true) << "b"
                                  << "否,是"
                                  << "是";
    QTest::newRow("boolean zero") << QVariant(0) << "b"
                                  << "否,是"
                                  << "否";
    QTest::newRow("whole double") << QVariant(200.0) << "t"
                                  << ""
                                  << "200";
    QTest::newRow("fraction") << QVariant(12.5) << "t"
                              << ""
                              << "12.5";
    // 1e17 prints as all its digits rather than in exponent form.
    QTest::newRow("large number not in exponent form") << QVariant(1e17) << "t"
                                                       << ""
                                                       << "100000000000000000";
}

// The kind string is passed as its first character only.
void TestExpressions::formats() {
    QFETCH(QVariant, value);
    QFETCH(QString, kind);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(ValueFormatter::applyFormat(value, kind.at(0), format), expected);
}

// The delimiters column holds the opening and closing marks separated by a comma. In the format
// rows, " #" inside an expression starts an inline format whose first letter is the kind.
void TestExpressions::scanner_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delimiters");
    QTest::addColumn<QString>("expected");
    QTest::newRow("literal and aggregate") << "Total: [Sum(<a>, B)]"
                                           << "[,]"
                                           << "L:Total: |E:Sum(<a>, B)";
    // Quotes inside an expression hide the brackets they contain from matching, while apostrophes
    // in literal text are ignored, as the o'clock row shows.
    QTest::newRow("quotes suspend brackets") << "[IIF(<a>=1,']','[')]x"
                                             << "[,]"
                                             << "E:IIF(<a>=1,']','[')|L:x";
    // Inner brackets are counted, so the segment closes only at the matching outer "]".
    QTest::newRow("nested brackets") << "[a[b]c]"
                                     << "[,]"
                                     << "E:a[b]c";
    QTest::newRow("page numbers") << "[Page#] / [TotalPages#]"
                                  << "[,]"
                                  << "E:Page#|L: / |E:TotalPages#";
    QTest::newRow("inline numeric format") << "[<V> #n%2.2f]"
                                           << "[,]"
                                           << "E:<V>#n:%2.2f";
    QTest::newRow("inline date format") << "[Date #dyyyy-mm-dd]"
                                        << "[,]"
                                        << "E:Date#d:yyyy-mm-dd";
    // An opening mark that is never closed leaves the whole text as one literal segment.
    QTest::newRow("never closed") << "open [ never"
                                  << "[,]"
                                  << "L:open [ never";
    QTest::newRow("apostrophes in literal text") << "it's [x] o'clock"
                                                 << "[,]"
                                                 << "L:it's |E:x|L: o'clock";
    QTest::newRow("other delimiters") << "a <%x%> [y]"
                                      << "<%,%>"
                                      << "L:a |E:x|L: [y]";
    QTest::newRow("macro") << "工程：[{工程名称}]"
                           << "[,]"
                           << "L:工程：|E:{工程名称}";
    QTest::newRow("field with quotes") << "[A.\"F]\"]"
                                       << "[,]"
                                       << "E:A.\"F]\"";
}

// The scanned segments are flattened by segmentsText so each row compares a single string.
void TestExpressions::scanner() {
    QFETCH(QString, text);
    QFETCH(QString, delimiters);
    QFETCH(QString, expected);
    QCOMPARE(segmentsText(MemoTextScanner::scan(text, delimiters)), expected);
}

// Runs the tests without a GUI application; the moc include is required because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestExpressions)
#include "tst_engine_expressions.moc"
