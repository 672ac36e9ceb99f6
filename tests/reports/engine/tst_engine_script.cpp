/*
 * Exercises the report engine's script support in two ways: single statements run through
 * ScriptParser and ScriptInterpreter against a tiny host, and whole templates prepared by
 * ReportEngine whose handlers change memos, bands, pictures and variables. The helpers build a
 * template with report, band and memo, put a script into its root element with withScript, and
 * prepare it over a one-column dataset named D. They then collect the printed items by object
 * name. Most checks read warnings rather than errors, because script faults are expected to end
 * only the offending handler or pass while prepare still succeeds. Qt Test runs each private slot,
 * and each _data slot supplies its partner's rows.
 */
#include "TemplateText.h"
#include "reports/engine/MemoryDataset.h"
#include "reports/engine/ReportEngine.h"
#include "reports/engine/ScriptInterpreter.h"
#include "reports/engine/ScriptParser.h"
#include "reports/engine/ValueFormatter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace reports::engine;
using namespace templatetext;

namespace {

// Data a script reads outside itself: fields by their written name, nothing else.
class TableData : public ExpressionContext {
public:
    // The keys are the exact text a script writes inside angle brackets, quotes included, as
    // runMain's D."N" entry shows. A name not in the table reports NotFound, so the interpreter
    // handles it as an unknown name.
    QHash<QString, QVariant> values;
    // Writes value only on a hit. A miss is not an error here, so the error text is left
    // untouched.
    Lookup lookup(const QString& name, QVariant* value, QString*) override {
        const auto it = values.constFind(name);
        if (it == values.constEnd())
            return Lookup::NotFound;
        *value = it.value();
        return Lookup::Found;
    }
    // Every aggregate such as SUM fails with a fixed message, so no statement row can use one.
    bool aggregate(const ExpressionNode&, QVariant*, QString* error) override {
        *error = QStringLiteral("no aggregates here");
        return false;
    }
};

// Minimal ScriptHost: data comes from table, no object has properties or methods, and warnings are
// collected so the caller can inspect them.
class TableHost : public ScriptHost {
public:
    TableData table;
    QStringList warnings;
    ExpressionContext& data() override { return table; }
    // Property reads, property writes and method calls all report NotFound, so statement rows can
    // only use globals, fields and built-in functions.
    Lookup property(const QString&, const QString&, QVariant*, QString*) override { return Lookup::NotFound; }
    Lookup setProperty(const QString&, const QString&, const QVariant&, QString*) override {
        return Lookup::NotFound;
    }
    Lookup method(const QString&, const QString&, const QVariantList&, QString*) override {
        return Lookup::NotFound;
    }
    // Collects messages instead of printing them, so runMain can hand them back to the test.
    void warn(const QString& message) override { warnings.append(message); }
};

// Runs a main block and tells what it left in its variable r.
QString runMain(const QString& script, QStringList* warnings) {
    // The host lives only for this call. Its table always holds D."N" = 41, which the field rows
    // of statements_data rely on (41 + 1 = 42).
    TableHost host;
    host.table.values.insert(QStringLiteral("D.\"N\""), 41);
    // The parse result is not checked here; a row judges the run only by its warnings and by r.
    ScriptInterpreter interpreter(std::make_shared<ScriptProgram>(ScriptParser::parse(script)), host);
    // Runs the main begin ... end block; routines run only when that block calls them.
    interpreter.runMain();
    *warnings = host.warnings;
    QVariant r;
    // If r is missing, the result is the text <no r>, which no expected value in statements_data
    // equals, so the row fails visibly.
    if (!interpreter.variable(QStringLiteral("r"), &r))
        return QStringLiteral("<no r>");
    // ValueFormatter turns the result into text, so numbers compare as strings; for example, 7 / 2
    // compares as 3.5.
    return ValueFormatter::toText(r);
}

// Stores the script in the root element as a ScriptText.Text attribute, which is where the engine
// reads it from.
QByteArray withScript(QByteArray data, const QString& script) {
    // The root tag with its Version attribute is the anchor; the new attribute goes directly after
    // it, ahead of the root's other attributes.
    const QByteArray root = "<TfrxReport Version=\"6.0\"";
    // This is only a debug-build check. Without the anchor, the replace below finds nothing and
    // the template comes back with no script.
    Q_ASSERT(data.contains(root));
    QString lines = script;
    // Line ends become CR LF before escaping, so the attribute stores each one as a &#13;&#10;
    // pair.
    lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QString escaped = lines;
    // The ampersand must be escaped first. Escaped later, it would turn the references made for
    // quotes and angle brackets into text such as &#38;#34;.
    escaped.replace(QLatin1Char('&'), QLatin1String("&#38;"));
    escaped.replace(QLatin1Char('"'), QLatin1String("&#34;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&#60;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&#62;"));
    // CR and LF are written as character references because an XML parser turns literal line
    // breaks in an attribute value into spaces.
    escaped.replace(QLatin1Char('\r'), QLatin1String("&#13;"));
    escaped.replace(QLatin1Char('\n'), QLatin1String("&#10;"));
    // QByteArray::replace rewrites every occurrence, and a template has the root tag once. The
    // script is converted to UTF-8 to match the template's bytes.
    data.replace(root, root + " ScriptText.Text=\"" + escaped.toUtf8() + "\"");
    return data;
}

// Gathers every printed item of one object across all pages, in page order, as pointers into the
// given list. The pointers stay valid only while that list is alive and unchanged.
QList<const DrawItem*> itemsOf(const QList<PreparedPage>& pages, const QString& objectName) {
    QList<const DrawItem*> out;
    for (const PreparedPage& page : pages)
        for (const DrawItem& d : page.items)
            if (d.objectName == objectName)
                out.append(&d);
    return out;
}

// Keeps the same order as itemsOf. A memo hidden on some rows adds fewer entries, which is how the
// tests count hidden prints.
QStringList textsOf(const QList<PreparedPage>& pages, const QString& objectName) {
    QStringList out;
    for (const DrawItem* d : itemsOf(pages, objectName))
        out.append(d->plainText());
    return out;
}

// Wraps each value as a one-column row for MemoryDataset; for example, {5, 0, 7} becomes three
// rows of N.
QList<QVariantList> rowsOf(const QVariantList& values) {
    QList<QVariantList> rows;
    for (const QVariant& v : values)
        rows.append(QVariantList{v});
    return rows;
}

// One data band over D."N" with memos Value (printing the field) and Note, each with an OnBeforePrint
// handler when the script names it.
QByteArray rowsReport(const QString& script, const QString& extraBandObjects = QString()) {
    // Value prints the field through a bracket expression, while Note starts as the literal text
    // note, which shows whenever no handler changed it. Both OnBeforePrint attributes are written
    // whatever the script holds, so a script without ValueOnBeforePrint produces a missing-handler
    // warning. extraBandObjects is placed inside the same band.
    return withScript(
        report(band("TfrxMasterData", "MasterData1", 20, 8, "DataSetName=\"D\"",
                    memo("Value", 0, 0, 40, 8, "[D.\"N\"]", "OnBeforePrint=\"ValueOnBeforePrint\"") +
                        memo("Note", 50, 0, 60, 8, "note", "OnBeforePrint=\"NoteOnBeforePrint\"") +
                        extraBandObjects)),
        script);
}

// One record that answers every field: what is not given is the field's name.
class AnyFields : public ReportDataset {
public:
    // Keys must be upper case, because value upper-cases the requested name before the lookup.
    explicit AnyFields(QHash<QString, QVariant> values) : m_values(std::move(values)) {}
    // first and next together make exactly one record: first clears eof and the first next sets
    // it.
    void first() override { m_eof = false; }
    void next() override { m_eof = true; }
    // The dataset cannot move backward and never reports itself empty, so the engine always sees
    // its one record.
    bool prior() override { return false; }
    bool eof() const override { return m_eof; }
    bool isEmpty() const override { return false; }
    QStringList fieldNames() const override { return m_values.keys(); }
    // Claims to have every field, so no field name in a template is unresolved against this
    // dataset.
    bool hasField(const QString&) const override { return true; }
    // A field not in m_values answers with its own name as it was asked; for example,
    // value("City") returns "City".
    QVariant value(const QString& name) const override { return m_values.value(name.toUpper(), name); }

private:
    QHash<QString, QVariant> m_values;
    bool m_eof = false;
};

// Holds the result of one prepare call. When loading fails, ok stays false and only errors is
// filled. ms times prepare alone, not loading.
struct Run {
    bool ok = false;
    QList<PreparedPage> pages;
    QStringList errors, warnings;
    qint64 ms = 0;
};

// Each call uses a fresh engine and a dataset D with the single column N. Both die at return, so
// pages, errors and warnings are copied out first.
Run prepare(const QByteArray& data, const QVariantList& values) {
    Run run;
    ReportEngine engine;
    // If the template does not load, the result has ok false, no pages and the loader's errors.
    if (!engine.loadFromData(data)) {
        run.errors = engine.errors();
        return run;
    }
    MemoryDataset ds({"N"}, rowsOf(values));
    // setDataset receives the address of ds, which stays valid until this function returns, after
    // prepare has finished.
    engine.setDataset(QStringLiteral("D"), &ds);
    QElapsedTimer timer;
    timer.start();
    // ok reports only whether prepare succeeded. Warnings, including every script fault, are read
    // separately.
    run.ok = engine.prepare();
    run.ms = timer.elapsed();
    run.pages = engine.pages();
    run.errors = engine.errors();
    run.warnings = engine.warnings();
    return run;
}

// Faults of the script itself, in a routine or outside any.
QStringList scriptFaults(const Run& run) {
    // Keeps warnings that begin with the script prefix. Other warnings, such as refused pictures
    // or the not-found-in-script kind that delphiSampleRuns matches separately, are left out.
    QStringList out;
    for (const QString& w : run.warnings)
        if (w.startsWith(QStringLiteral("脚本")))
            out.append(w);
    return out;
}

// The shared Note handler replaces Note's text with the line number. Texts row 1, row 2, ...
// therefore prove the handler ran for every record.
const QString NoteHandler = QStringLiteral("procedure NoteOnBeforePrint(Sender: TfrxComponent);\n"
                                           "begin\n"
                                           "  Note.Text := 'row ' + IntToStr(<Line#>);\n"
                                           "end;\n");

} // namespace

// Qt Test case. Each slot that has a _data partner runs once per named row of that table.
class TestScript : public QObject {
    Q_OBJECT
private slots:
    void statements_data();
    void statements();
    void hidesAMemoWhenTheValueIsZero_data();
    void hidesAMemoWhenTheValueIsZero();
    void setsTextFromData();
    void pageDependentText();
    void propertiesOfObjectsAndBands();
    void afterDataSeesTheValueAndAfterPrintRuns();
    void variablesReachMemos();
    void castsParametersAndMemoCalls();
    void passesAndRunsStartFromTheTemplate();
    void pictureFileLink_data();
    void pictureFileLink();
    void unsupportedConstructs_data();
    void unsupportedConstructs();
    void faultsOutsideRoutines_data();
    void faultsOutsideRoutines();
    void otherScriptLanguagesAreNotRun();
    void hiddenMemosAddUpOnlyWhenAScriptMayShowThem();
    void startReportRunsAfterTheMainBlock();
    void missingHandlerIsOneWarning();
    void faultsOfTheDataEndOnlyThatPrint();
    void runaways_data();
    void runaways();
    void hostileScriptsEndWithAMessage_data();
    void hostileScriptsEndWithAMessage();
    void emptyScriptsChangeNothing();
    void delphiSampleRuns();
};

// The columns are the declarations placed before the main block, the main block's body, and the
// formatted value of r afterward. Rows reuse vars unless they add routines, constants or initial
// values.
void TestScript::statements_data() {
    QTest::addColumn<QString>("declarations");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");

    const QString vars = QStringLiteral("var r: Variant; i, n: Integer; s: String; d: Double; b: Boolean;\n");
    // Multiplication and div bind tighter than + and -: 2 + 12 - 3, with 10 div 3 truncated to 3,
    // gives 11.
    QTest::newRow("precedence") << vars << "r := 2 + 3 * 4 - 10 div 3"
                                << "11";
    // mod takes the sign of the dividend: -7 = -2 * 3 - 1.
    QTest::newRow("mod of a negative") << vars << "r := -7 mod 3"
                                       << "-1";
    QTest::newRow("real division") << vars << "r := 7 / 2"
                                   << "3.5";
    QTest::newRow("parentheses") << vars << "r := ((1 + 2) * (3 + 4))"
                                 << "21";
    QTest::newRow("quotes in strings") << vars << "r := 'It''s ' + 'ok'"
                                       << "It's ok";
    // #13#10 are CR and LF given by character code. A code written directly against a quoted
    // string joins it, so #65'C' is AC.
    QTest::newRow("character codes") << vars << "r := 'a' + #13#10 + 'b' + #65'C'"
                                     << "a\r\nbAC";
    // The line comment hides r := 2, the braces hide r := 3, and the (* *) pair spans a line break
    // over r := 4 and r := 5. Only r := 1 and r + 10 run.
    QTest::newRow("three comment kinds")
        << vars << "r := 1; // r := 2\n { r := 3 } (* r := 4;\n r := 5 *) r := r + 10"
        << "11";
    QTest::newRow("if else") << vars << "n := 5; if n > 3 then r := 'big' else r := 'small'"
                             << "big";
    // The else pairs with the nearest if: n = 1 passes n > 0, fails n > 5, and so takes 'b'
    // instead of keeping 'none'.
    QTest::newRow("else binds the inner if")
        << vars << "n := 1; r := 'none'; if n > 0 then if n > 5 then r := 'a' else r := 'b'"
        << "b";
    // 7 falls in the 2..8 range. A semicolon before else is accepted here, and the next row leaves
    // it out.
    QTest::newRow("case range") << vars
                                << "n := 7; case n of 1: r := 'one'; 2..8: r := 'some'; else r := 'many'; end"
                                << "some";
    QTest::newRow("case else") << vars
                               << "n := 20; case n of 1: r := 'one'; 2..8: r := 'some' else r := 'many' end"
                               << "many";
    // A case label can be a string, and several labels can share one branch.
    QTest::newRow("case of strings") << vars << "s := 'B'; case s of 'A': r := 1; 'B', 'C': r := 2; end"
                                     << "2";
    QTest::newRow("for to") << vars << "n := 0; for i := 1 to 10 do n := n + i; r := n"
                            << "55";
    QTest::newRow("for downto") << vars << "s := ''; for i := 3 downto 1 do s := s + IntToStr(i); r := s"
                                << "321";
    // A to loop whose start is above its end runs zero times.
    QTest::newRow("for over nothing") << vars << "n := 0; for i := 5 to 1 do n := n + 1; r := n"
                                      << "0";
    QTest::newRow("while") << vars << "n := 1; while n < 100 do n := n * 2; r := n"
                           << "128";
    // The body runs before the test: 3, 6, 9, 12, then it stops because 12 > 10.
    QTest::newRow("repeat") << vars << "n := 0; repeat n := n + 3; until n > 10; r := n"
                            << "12";
    // Even values of i skip through continue, including 8, and 9 breaks the loop, so the sum is 1
    // + 3 + 5 + 7 = 16.
    QTest::newRow("break and continue") << vars
                                        << "n := 0; for i := 1 to 10 do begin if i mod 2 = 0 then continue; "
                                           "if i > 7 then break; n := n + i; end; "
                                           "r := n"
                                        << "16";
    // exit leaves Sign after Result is set: -1 * 10 + 1 = -9.
    QTest::newRow("exit from a function")
        << vars +
               "function Sign(x: Integer): Integer;\nbegin\n if x < 0 then begin Result := -1; exit; end;\n"
               " Result := 1;\nend;\n"
        << "r := Sign(-5) * 10 + Sign(3)"
        << "-9";
    // Exit with an argument sets the result and returns in one step.
    QTest::newRow("exit with a value") << vars + "function Pick(x: Integer): String;\nbegin\n if x = 1 then "
                                                 "Exit('one');\n Result := 'other';\nend;\n"
                                       << "r := Pick(1) + Pick(2)"
                                       << "oneother";
    // Recursion depth 10 stays far below the call-depth limit that runaways checks.
    QTest::newRow("recursion")
        << vars + "function Fact(n: Integer): Integer;\nbegin\n if n <= 1 then Result := 1 "
                  "else Result := n * Fact(n - 1);\nend;\n"
        << "r := Fact(10)"
        << "3628800";
    // Assigning to the function's own name sets its result, just as Result does.
    QTest::newRow("result by the function's name")
        << vars + "function Twice(s: String): String;\nbegin\n  Twice := s + s;\nend;\n"
        << "r := Twice('ab')"
        << "abab";
    QTest::newRow("procedure changes a global")
        << vars + "procedure AddTo(k: Integer);\nbegin\n  n := n + k;\nend;\n"
        << "n := 1; AddTo(4); AddTo(5); r := n"
        << "10";
    // The local n in P hides the global, so the global keeps 1.
    QTest::newRow("a local hides the global")
        << vars + "procedure P;\nvar n: Integer;\nbegin\n  n := 99;\nend;\n"
        << "n := 1; P; r := n"
        << "1";
    // Identifiers and keywords match in any letter case.
    QTest::newRow("identifiers without case") << vars << "N := 3; If n = 3 Then R := N + n"
                                              << "6";
    // Copy counts from 1, so characters 2 to 4 of abcdef are bcd; then Length gives 5 and Pos
    // gives 3.
    QTest::newRow("text functions")
        << vars << "r := Copy('abcdef', 2, 3) + IntToStr(Length('hello')) + IntToStr(Pos('c', 'abc'))"
        << "bcd53";
    QTest::newRow("FormatFloat") << vars << "r := FormatFloat('#,##0.00', 1234.5)"
                                 << "1,234.50";
    QTest::newRow("UpperCase of Trim") << vars << "r := UpperCase(Trim('  ab '))"
                                       << "AB";
    QTest::newRow("IIF") << vars << "r := IIF(2 > 1, 'y', 'n')"
                         << "y";
    // Round(2.6) = 3 and Trunc(2.6) = 2, giving 5.
    QTest::newRow("Round and Trunc") << vars << "r := Round(2.6) + Trunc(2.6)"
                                     << "5";
    QTest::newRow("StrToInt") << vars << "r := StrToInt('41') + 1"
                              << "42";
    // Storing 2.7 in an Integer variable rounds it to 3 rather than truncating it to 2.
    QTest::newRow("an Integer rounds") << vars << "n := StrToFloat('2.7'); r := n"
                                       << "3";
    // The declared String type turns 12 into text, so + joins the strings into 123.
    QTest::newRow("a String holds text") << vars << "s := 12; r := s + '3'"
                                         << "123";
    QTest::newRow("Double keeps the fraction") << vars << "d := 1; d := d / 4; r := d"
                                               << "0.25";
    // 5 + 1 + 10 - 2 = 14.
    QTest::newRow("Inc and Dec") << vars << "n := 5; Inc(n); Inc(n, 10); Dec(n, 2); r := n"
                                 << "14";
    QTest::newRow("boolean logic") << vars << "b := (1 < 2) and not (3 < 2); r := IIF(b or False, 'T', 'F')"
                                   << "T";
    // A set evaluates to an integer mask, so two members give 3 and the empty set in the next row
    // gives 0.
    QTest::newRow("font style set") << vars << "r := [fsBold, fsItalic]"
                                    << "3";
    QTest::newRow("empty set") << vars << "r := []"
                               << "0";
    // Colour constants are plain integers, and the expected value is their sum, 16711935.
    QTest::newRow("colour constant") << vars << "r := clRed + clBlue" << QString::number(0x0000FF + 0xFF0000);
    QTest::newRow("constants") << vars + "const Rate = 3;\n"
                               << "r := Rate * 2"
                               << "6";
    // A global declared with = holds its value before the main block runs.
    QTest::newRow("initial value") << "var r: Variant; g: Integer = 7;\n"
                                   << "r := g"
                                   << "7";
    // Report.Variables can be written and read back within the same block.
    QTest::newRow("report variables")
        << vars << "Report.Variables['Total'] := 5; r := Report.Variables['Total'] + 1"
        << "6";
    QTest::newRow("field") << vars << "r := <D.\"N\"> + 1"
                           << "42";
    // The scanner must end the field at its closing > and read the next < as less-than; 41 < 50
    // gives low.
    QTest::newRow("field before a less-than") << vars << "if <D.\"N\"><50 then r := 'low' else r := 'high'"
                                              << "low";
    // Without blanks, n<i must not be taken as the start of a field reference.
    QTest::newRow("less-than without blanks")
        << vars << "n := 2; i := 5; if n<i then r := 'lt' else r := 'ge'"
        << "lt";
    // Strings compare character by character, so abc is less than abd.
    QTest::newRow("string comparison") << vars << "if 'abc' < 'abd' then r := 1 else r := 0"
                                       << "1";
}

// Any warning at all fails the row, so each row checks clean execution as well as its value.
void TestScript::statements() {
    QFETCH(QString, declarations);
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QStringList warnings;
    // The body is wrapped in begin and end. so that it forms the main block after the
    // declarations.
    const QString result =
        runMain(declarations + QStringLiteral("begin\n") + body + QStringLiteral("\nend."), &warnings);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    QCOMPARE(result, expected);
}

// Each body becomes ValueOnBeforePrint over the rows 5, 0 and 7. printed lists the Value texts
// expected in print order.
void TestScript::hidesAMemoWhenTheValueIsZero_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("printed");
    QTest::newRow("shown again for other values")
        << "  if <D.\"N\"> = 0 then Value.Visible := False else Value.Visible := True;"
        << QStringList{"5", "7"};
    // The Boolean comparison is assigned straight to Visible, so each row sets it afresh.
    QTest::newRow("as one assignment") << "  Value.Visible := <D.\"N\"> <> 0;" << QStringList{"5", "7"};
    // A change stays on the object for the prints after it, as templates written for the original expect.
    QTest::newRow("hidden for good") << "  if <D.\"N\"> = 0 then Value.Visible := False;" << QStringList{"5"};
    // Sender is the memo whose handler is running, here Value.
    QTest::newRow("through Sender") << "  Sender.Visible := <D.\"N\"> <> 0;" << QStringList{"5", "7"};
}

void TestScript::hidesAMemoWhenTheValueIsZero() {
    QFETCH(QString, body);
    QFETCH(QStringList, printed);
    // NoteHandler is included so that row 1 to row 3 prove all three bands printed, even where
    // Value was hidden.
    const QString script = QStringLiteral("procedure ValueOnBeforePrint(Sender: TfrxComponent);\nbegin\n") +
                           body + QStringLiteral("\nend;\n") + NoteHandler + QStringLiteral("begin\nend.");
    const Run run = prepare(rowsReport(script), {5, 0, 7});
    QVERIFY2(run.ok, qPrintable(run.errors.join('\n')));
    // No warnings at all are expected, because both handler names exist in the script.
    QVERIFY2(run.warnings.isEmpty(), qPrintable(run.warnings.join('\n')));
    QCOMPARE(textsOf(run.pages, "Value"), printed);
    QCOMPARE(textsOf(run.pages, "Note"), (QStringList{"row 1", "row 2", "row 3"}));
}

void TestScript::setsTextFromData() {
    // v is a String, so the field is converted to text. Assigning to MEMO replaces the memo's text
    // just as Text does, as the T_END check shows.
    const QString script = QStringLiteral("procedure ValueOnBeforePrint(Sender: TfrxComponent);\n"
                                          "var v: String;\n"
                                          "begin\n"
                                          "  v := <D.\"N\">;\n"
                                          "  Value.Text := 'N=' + v;\n"
                                          "  T_END.MEMO := <D.\"N\"> + ', ' + 'end';\n"
                                          "end;\n"
                                          "begin\nend.");
    // T_END is an extra memo in the same band, and its template text is replaced on every row.
    const Run run = prepare(rowsReport(script, memo("T_END", 120, 0, 50, 8, "template text")), {"a", "b"});
    QVERIFY2(run.ok, qPrintable(run.errors.join('\n')));
    // scriptFaults is checked instead of all warnings, so warnings from outside the script are
    // tolerated here.
    QVERIFY2(scriptFaults(run).isEmpty(), qPrintable(run.warnings.join('\n')));
    QCOMPARE(textsOf(run.pages, "Value"), (QStringList{"N=a", "N=b"}));
    QCOMPARE(textsOf(run.pages, "T_END"), (QStringList{"a, end", "b, end"}));
    // A text set by a script is a memo text: its brackets are expressions of the record printed.
    const QString expanding = QStringLiteral("begin\n  Note.Text := 'value [D.\"N\"]';\nend.");
    // The text is set once by the main block before any record prints, yet the two rows print x
    // and y.
    const Run second = prepare(rowsReport(expanding), {"x", "y"});
    QVERIFY2(second.ok, qPrintable(second.errors.join('\n')));
    QCOMPARE(textsOf(second.pages, "Note"), (QStringList{"value x", "value y"}));
}

void TestScript::pageDependentText() {
    // On page 1 the total comes from Engine.TotalPages while the script runs. Later pages leave
    // [TotalPages#] for the memo to expand.
    const QString script =
        QStringLiteral("procedure HeadOnBeforePrint(Sender: TfrxComponent);\n"
                       "begin\n"
                       "  if Engine.PageNo = 1 then Head.Text := 'first of ' + IntToStr(Engine.TotalPages)\n"
                       "  else Head.Text := 'page ' + IntToStr(Engine.PageNo) + ' of [TotalPages#]';\n"
                       "end;\n"
                       "begin\nend.");
    const QByteArray data =
        withScript(report(band("TfrxPageHeader", "PH", 0, 10, "",
                               memo("Head", 0, 0, 100, 10, "x", "OnBeforePrint=\"HeadOnBeforePrint\"")) +
                          band("TfrxMasterData", "MasterData1", 20, 100, "DataSetName=\"D\"",
                               memo("Value", 0, 0, 40, 8, "[D.\"N\"]"))),
                   script);
    // Five rows in 100 mm tall data bands give three pages with this template's page size.
    const Run run = prepare(data, {1, 2, 3, 4, 5});
    QVERIFY2(run.ok, qPrintable(run.errors.join('\n')));
    QCOMPARE(run.pages.size(), 3);
    QCOMPARE(textsOf(run.pages, "Head"), (QStringList{"first of 3", "page 2 of 3", "page 3 of 3"}));
}

void TestScript::propertiesOfObjectsAndBands() {
    // Negative rows take the red, bold, large, yellow, taller and shifted branch. Other rows take
    // the reset branch, which also undoes whatever an earlier row changed.
    const QString script =
        QStringLiteral("procedure ValueOnBeforePrint(Sender: TfrxComponent);\n"
                       "begin\n"
                       "  if <D.\"N\"> < 0 then begin\n"
                       "    Value.Font.Color := clRed; Value.Font.Style := [fsBold]; Value.Font.Size := 20;\n"
                       "    Value.Color := clYellow; Value.Height := Value.Height * 2; Value.Left := 96;\n"
                       "  end else begin\n"
                       "    Value.Font.Color := clBlack; Value.Font.Style := []; Value.Font.Size := 10;\n"
                       "    Value.Color := clNone; Value.Height := 30; Value.Left := 0;\n"
                       "  end;\n"
                       "  Note.Text := IntToStr(Value.Font.Style) + '/' + IntToStr(Value.Font.Color);\n"
                       "  Child1.Visible := <D.\"N\"> > 100;\n"
                       "end;\nbegin\nend.");
    QByteArray data = rowsReport(script);
    // A child band is inserted after the master data band and attached through the Child
    // attribute, so Child1 prints after a row only when visible.
    data.replace("</TfrxMasterData>",
                 "</TfrxMasterData>" +
                     band("TfrxChild", "Child1", 40, 5, "", memo("Extra", 0, 0, 40, 5, "extra")).toUtf8());
    data.replace("Name=\"MasterData1\"", "Name=\"MasterData1\" Child=\"Child1\"");
    // The rows -1, 1 and 500 cover the negative branch, the reset branch and the only row that
    // shows the child.
    const Run run = prepare(data, {-1, 1, 500});
    QVERIFY2(run.ok, qPrintable(run.errors.join('\n')));
    QVERIFY2(scriptFaults(run).isEmpty(), qPrintable(run.warnings.join('\n')));
    const auto values = itemsOf(run.pages, "Value");
    QCOMPARE(values.size(), 3);
    QCOMPARE(values[0]->textColor, QColor(255, 0, 0));
    QVERIFY(values[0]->font.bold());
    QCOMPARE(values[0]->font.pointSizeF(), 20.0);
    QCOMPARE(values[0]->fill, QColor(255, 255, 0));
    QVERIFY(std::abs(values[0]->rect.height() - 16.0) < 0.01); // 8 mm doubled
    // Left := 96 counts 96 units per inch, which is 25.4 mm, added to the 10 mm at which x = 0
    // lies on the page in this template.
    QVERIFY(std::abs(values[0]->rect.left() - (10 + 25.4)) < 0.01);
    QCOMPARE(values[1]->textColor, QColor(0, 0, 0));
    QVERIFY(!values[1]->font.bold());
    // clNone gives no fill, which shows up as an invalid QColor.
    QVERIFY(!values[1]->fill.isValid());
    // Height := 30 counts 96 units per inch, so 30 is about 7.94 mm.
    QVERIFY(std::abs(values[1]->rect.height() - 30 * 25.4 / 96) < 0.01);
    // Note reads Value's style and colour back as integers. For row -1, [fsBold] is 1 and clRed is
    // 255; for the other rows both are 0.
    QCOMPARE(textsOf(run.pages, "Note"), (QStringList{"1/255", "0/0", "0/0"}));
    // Only row 500 passes N > 100, so Extra prints once.
    QCOMPARE(textsOf(run.pages, "Extra"), QStringList{"extra"});
}

void TestScript::afterDataSeesTheValueAndAfterPrintRuns() {
    // printed is set to 0 by the main block and is raised only by Value's AfterPrint handler.
    const QString script = QStringLiteral("var printed: Integer;\n"
                                          "procedure ValueOnAfterData(Sender: TfrxComponent);\n"
                                          "begin\n"
                                          "  if Value.Text = '0' then Value.Text := '-';\n"
                                          "end;\n"
                                          "procedure ValueOnAfterPrint(Sender: TfrxComponent);\n"
                                          "begin\n"
                                          "  printed := printed + 1;\n"
                                          "end;\n"
                                          "procedure NoteOnBeforePrint(Sender: TfrxComponent);\n"
                                          "begin\n"
                                          "  Note.Text := 'before: ' + IntToStr(printed);\n"
                                          "end;\n"
                                          "begin\n  printed := 0;\nend.");
    QByteArray data = rowsReport(script);
    // Value's BeforePrint attribute is swapped for AfterData and AfterPrint, so the script needs
    // no ValueOnBeforePrint.
    data.replace("OnBeforePrint=\"ValueOnBeforePrint\"",
                 "OnAfterData=\"ValueOnAfterData\" OnAfterPrint=\"ValueOnAfterPrint\"");
    // Rows 3, 0, 4: AfterData sees the expanded text, so only the 0 row matches '0' at first.
    const Run run = prepare(data, {3, 0, 4});
    QVERIFY2(run.ok, qPrintable(run.errors.join('\n')));
    QVERIFY2(run.warnings.isEmpty(), qPrintable(run.warnings.join('\n')));
    // The second row's value became "-" and the text stays for the third row, whatever its value.
    QCOMPARE(textsOf(run.pages, "Value"), (QStringList{"3", "-", "-"}));
    // Note is built after Value within each band, before the band's AfterPrint handlers.
    QCOMPARE(textsOf(run.pages, "Note"), (QStringList{"before: 0", "before: 1", "before: 2"}));
}

void TestScript::variablesReachMemos() {
    const QString script = QStringLiteral("var total: Integer;\n"
                                          "procedure ValueOnBeforePrint(Sender: TfrxComponent);\n"
                                          "begin\n"
                                          "  total := total + <D.\"N\">;\n"
                                          "  Report.Variables['Shown'] := 'sum ' + IntToStr(total);\n"
                                          "end;\n"
                                          "begin\n  total := 100;\nend.");
    QByteArray data = rowsReport(script);
    // Note now reads a script global and a report variable through brackets. total starts at 100,
    // so rows 1, 2 and 3 give 101, 103 and 106.
    data.replace("Text=\"note\"", "Text=\"[total] [Shown]\"");
    const Run run = prepare(data, {1, 2, 3});
    QVERIFY2(run.ok, qPrintable(run.errors.join('\n')));
    QCOMPARE(textsOf(run.pages, "Note"), (QStringList{"101 sum 101", "103 sum 103", "106 sum 106"}));

    // A global with an initial value prints without any routine; the script reads the template's variables.
    const QByteArray globals = withScript(
        report(band("TfrxMasterData", "MasterData1", 20, 8, "DataSetName=\"D\"",
                    memo("Value", 0, 0, 40, 8, "[g]") + memo("Note", 50, 0, 60, 8, "[Copied]")),
               QString(),
               "<Variables><item Name=\" Firm\"/><item Name=\"Company\" Value=\"'ACME'\"/></Variables>"),
        "var g: Integer = 7;\nbegin\n  Report.Variables['Copied'] := <Company> + '/' + "
        "Report.Variables['Company'];\nend.");
    // One row is enough, because the main block runs before printing, so Copied is already set
    // when Note expands.
    const Run second = prepare(globals, {1});
    QVERIFY2(second.ok, qPrintable(second.errors.join('\n')));
    QVERIFY2(second.warnings.isEmpty(), qPrintable(second.warnings.join('\n')));
    QCOMPARE(textsOf(second.pages, "Value"), QStringList{"7"});
    // <Company> and Report.Variables['Company'] both return the evaluated value without its
    // quotes.
    QCOMPARE(textsOf(second.pages, "Note"), QStringList{"ACME/ACME"});
}

void TestScript::castsParametersAndMemoCalls() {
    // The handler's parameter may be named Obj and typed TfrxMemoView. The TfrxMemoView(...) casts
    // are accepted and act on the same objects.
    const QString script =
        QStringLiteral("function Twice(x: Integer): Integer;\n"
                       "begin\n  Result := x * 2;\nend;\n"
                       "procedure ValueOnBeforePrint(Obj: TfrxMemoView);\n"
                       "begin\n"
                       "  Obj.Visible := <D.\"N\"> <> 2;\n"
                       "  if <D.\"N\"> = 3 then TfrxMemoView(Obj).Font.Color := clRed;\n"
                       "end;\n"
                       "procedure NoteOnBeforePrint(Sender: TfrxComponent);\n"
                       "begin\n"
                       "  TfrxMemoView(Sender).Text := '[Twice(<D.\"N\">)] ' + TfrxMemoView(Value).Text;\n"
                       "end;\n"
                       "begin\nend.");
    const Run run = prepare(rowsReport(script), {1, 2, 3});
    QVERIFY2(run.ok, qPrintable(run.errors.join('\n')));
    QVERIFY2(run.warnings.isEmpty(), qPrintable(run.warnings.join('\n')));
    // Row 2 sets Visible to False and row 3 sets it back, so only 1 and 3 print.
    QCOMPARE(textsOf(run.pages, "Value"), (QStringList{"1", "3"}));
    QCOMPARE(itemsOf(run.pages, "Value").last()->textColor, QColor(255, 0, 0));
    // Value's text as written is its bracket, which the new text of Note prints for its own record.
    QCOMPARE(textsOf(run.pages, "Note"), (QStringList{"2 1", "4 2", "6 3"}));

    // A function called by a memo's text that rewrites that same text while it is being printed.
    const QString rewriting =
        QStringLiteral("function Touch(x: Integer): String;\n"
                       "begin\n"
                       "  Value.Text := 'was [Touch(' + IntToStr(x) + ')] ' + StringOfX(x);\n"
                       "  Result := IntToStr(x);\n"
                       "end;\n"
                       "function StringOfX(x: Integer): String;\n"
                       "begin\n  Result := 'x' + IntToStr(x);\nend;\n"
                       "begin\nend.");
    QByteArray data = rowsReport(rewriting);
    // memo() stores quotes as &#34;, so the search text is the escaped form of Value's bracket.
    data.replace("[D.&#34;N&#34;]", "[Touch(<D.&#34;N&#34;>)] [Touch(7)]");
    const Run again = prepare(data, {1, 2});
    QVERIFY2(again.ok, qPrintable(again.errors.join('\n')));
    // Row 1 finishes the expansion it started: Touch(1) gives 1 and Touch(7) gives 7, although
    // each call rewrote the text. Row 2 prints the rewritten text 'was [Touch(7)] x7', whose
    // bracket again gives 7.
    QCOMPARE(textsOf(again.pages, "Value"), (QStringList{"1 7", "was 7 x7"}));
}

void TestScript::passesAndRunsStartFromTheTemplate() {
    // Counting in a handler: the second pass (the header prints the page count) must count from the start
    // again, and a hidden memo is shown again when the next pass or run begins.
    const QString script = QStringLiteral("var n: Integer;\n"
                                          "procedure NoteOnBeforePrint(Sender: TfrxComponent);\n"
                                          "begin\n"
                                          "  n := n + 1;\n"
                                          "  Note.Text := IntToStr(n) + '/[TotalPages#]';\n"
                                          "  if n >= 2 then Value.Visible := False;\n"
                                          "end;\n"
                                          "begin\n  n := 0;\nend.");
    // n starts at 0 from the main block. The handler hides Value once n reaches 2, and only a
    // fresh start makes Value visible again.
    const QByteArray data = rowsReport(script);
    ReportEngine engine;
    QVERIFY(engine.loadFromData(data));
    MemoryDataset ds({"N"}, rowsOf({7, 8, 9}));
    engine.setDataset(QStringLiteral("D"), &ds);
    // The same engine prepares twice. Identical results show that state resets between whole runs,
    // not only between passes.
    for (int run = 0; run < 2; ++run) {
        QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
        // [TotalPages#] is 1 here, and n counts 1 to 3 within the final pass.
        QCOMPARE(textsOf(engine.pages(), "Note"), (QStringList{"1/1", "2/1", "3/1"}));
        // Note comes after Value in the band: the second row's Value prints before it is hidden.
        QCOMPARE(textsOf(engine.pages(), "Value"), (QStringList{"7", "8"}));
    }
}

void TestScript::pictureFileLink_data() {
    // link is the file name given by the second row, and loaded says whether its picture should
    // appear.
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("beside the template") << "logo.png" << true;
    QTest::newRow("in a subfolder, Windows separators") << "pics\\seal.png" << true;
    QTest::newRow("dot segments inside") << "./pics/seal.png" << true;
    QTest::newRow("parent folder") << "../outside.png" << false;
    QTest::newRow("parent hidden in the middle") << "pics/../../outside.png" << false;
    QTest::newRow("absolute") << "@OUTSIDE@" << false;
    QTest::newRow("drive letter") << "C:/Windows/logo.png" << false;
    // escape.png is a link inside the folder that points at outside.png, so its target lies
    // outside the folder.
    QTest::newRow("symlink leaving the folder") << "escape.png" << false;
    QTest::newRow("missing file") << "nothing.png" << false;
    // An existing directory is not a file and must not load.
    QTest::newRow("a folder, not a file") << "pics" << false;
}

void TestScript::pictureFileLink() {
    QFETCH(QString, link);
    QFETCH(bool, loaded);
    // The layout is tpl/logo.png, tpl/pics/seal.png, outside.png beside tpl, and tpl/escape.png
    // linking to outside.png.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath("tpl");
    QVERIFY(QDir().mkpath(folder + "/pics"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(folder + "/logo.png"));
    QVERIFY(image.save(folder + "/pics/seal.png"));
    QVERIFY(image.save(root.filePath("outside.png")));
    QVERIFY(QFile::link(root.filePath("outside.png"), folder + "/escape.png"));
    // The absolute case is built at run time from the temporary folder's real path.
    link.replace("@OUTSIDE@", root.filePath("outside.png"));

    // The row before links the logo, so that a refused link must not print the previous record's picture.
    for (const QString& statement : {QStringLiteral("Pic.FileLink := f;"),
                                     QStringLiteral("TfrxPictureView(Sender).Picture.LoadFromFile(f);")}) {
        // Setting FileLink and calling Picture.LoadFromFile on a cast Sender must give the same
        // result for every link.
        const QString script = QStringLiteral("procedure PicOnBeforePrint(Sender: TfrxComponent);\n"
                                              "var f: String;\n"
                                              "begin\n"
                                              "  f := <D.\"N\">;\n  ") +
                               statement + QStringLiteral("\nend;\nbegin\nend.");
        const QByteArray data = withScript(
            report(band("TfrxMasterData", "MasterData1", 20, 20, "DataSetName=\"D\"",
                        "<TfrxPictureView Name=\"Pic\" Left=\"0\" Top=\"0\" Width=\"40\" Height=\"40\" "
                        "OnBeforePrint=\"PicOnBeforePrint\"/>")),
            script);
        // The template is saved inside tpl, so relative links are judged against that folder.
        const QString path = folder + "/letter.fr3";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
        file.close();

        ReportEngine engine;
        QVERIFY2(engine.loadFromFile(path), qPrintable(engine.errors().join('\n')));
        // Row 1 always links logo.png, and row 2 links the case's path.
        MemoryDataset ds({"N"}, rowsOf({"logo.png", link}));
        engine.setDataset(QStringLiteral("D"), &ds);
        QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
        const auto pictures = itemsOf(engine.pages(), "Pic");
        QCOMPARE(pictures.size(), 2);
        QVERIFY(!pictures[0]->image.isNull());
        QCOMPARE(!pictures[1]->image.isNull(), loaded);
        const QStringList refusals = engine.warnings().filter("Pic");
        if (loaded) {
            // An accepted link leaves no warning at all.
            QVERIFY2(engine.warnings().isEmpty(), qPrintable(engine.warnings().join('\n')));
        } else {
            // A refusal is exactly one warning. It names Pic and says the file is not used.
            QCOMPARE(engine.warnings().size(), 1);
            QCOMPARE(refusals.size(), 1);
            QVERIFY2(refusals.first().contains("不使用文件"), qPrintable(refusals.first()));
        }
    }
}

// The columns are the one faulty statement and a word that the single warning must contain,
// compared without regard to case.
void TestScript::unsupportedConstructs_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("says");
    QTest::newRow("with") << "with Value do Visible := False;"
                          << "with";
    QTest::newRow("try") << "try n := 1; except end;"
                         << "try";
    QTest::newRow("raise") << "raise Exception.Create('x');"
                           << "raise";
    QTest::newRow("pointer") << "n := p^;"
                             << "指针";
    QTest::newRow("index") << "s := s[1];"
                           << "下标";
    QTest::newRow("in") << "if n in [1, 2] then n := 0;"
                        << "in";
    QTest::newRow("unknown procedure") << "ShowMessage('x');"
                                       << "ShowMessage";
    // The expected name is in upper case, and the check ignores case anyway.
    QTest::newRow("unknown function") << "n := DeleteFile('x');"
                                      << "DELETEFILE";
    QTest::newRow("unknown property") << "Value.Frame.Typ := 15;"
                                      << "frame.typ";
    QTest::newRow("unknown object") << "Nobody.Visible := False;"
                                    << "Nobody";
    QTest::newRow("unknown variable") << "undeclared := 1;"
                                      << "undeclared";
    QTest::newRow("unknown name read") << "n := Missing + 1;"
                                       << "Missing";
    QTest::newRow("unknown method") << "Value.Memo.Delete(0);"
                                    << "memo.delete";
}

// The statement sits after n := 1 and before Value.Text := 'changed' inside ValueOnBeforePrint,
// whose fault must not stop NoteHandler.
void TestScript::unsupportedConstructs() {
    QFETCH(QString, statement);
    QFETCH(QString, says);
    // The faulty statement is on line 9; Note's handler must go on working, and the report must finish.
    const QString script = QStringLiteral("var n: Integer; s: String;\n") + NoteHandler +
                           QStringLiteral("procedure ValueOnBeforePrint(Sender: TfrxComponent);\n"
                                          "begin\n"
                                          "  n := 1;\n") +
                           QStringLiteral("  ") + statement +
                           QStringLiteral("\n  Value.Text := 'changed';\nend;\nbegin\nend.");
    // Three rows run the faulty handler three times.
    const Run run = prepare(rowsReport(script), {1, 2, 3});
    QVERIFY2(run.ok, qPrintable(run.errors.join('\n')));
    QCOMPARE(textsOf(run.pages, "Note"), (QStringList{"row 1", "row 2", "row 3"}));
    // Nothing after the fault ran: the memo prints its own text.
    QCOMPARE(textsOf(run.pages, "Value"), (QStringList{"1", "2", "3"}));
    const QStringList script_warnings = scriptFaults(run);
    // Only one warning is expected in total, although the handler fails on each of the three rows.
    QCOMPARE(script_warnings.size(), 1);
    const QString w = script_warnings.first();
    QVERIFY2(w.contains("ValueOnBeforePrint"), qPrintable(w));
    QVERIFY2(w.contains("第 9 行"), qPrintable(w));
    QVERIFY2(w.contains(says, Qt::CaseInsensitive), qPrintable(w));
}

// Covers faults in declarations, in the lexer and in the main block. handlerRuns says whether
// Note's handler still applies, and every row here expects that it does.
void TestScript::faultsOutsideRoutines_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("says");
    QTest::addColumn<bool>("handlerRuns");
    QTest::newRow("uses") << "uses Classes, SysUtils;\n" + NoteHandler + "begin\nend."
                          << "第 1 行" << true;
    QTest::newRow("type with a class")
        << "type TFoo = class\n  procedure Bar;\nend;\n" + NoteHandler + "begin\nend."
        << "第 1 行" << true;
    QTest::newRow("unfinished comment") << NoteHandler + "begin\n{ never closed\nend."
                                        << "注释没有结束" << true;
    QTest::newRow("unfinished string") << NoteHandler + "begin\n  s := 'open;\nend."
                                       << "字符串没有结束" << true;
    QTest::newRow("global of an unknown type") << "var list: TStringList;\n" + NoteHandler + "begin\nend."
                                               << "TStringList" << true;
    // A routine is declared inside ValueOnBeforePrint, and the expected Value texts show that this
    // handler's body does not take effect.
    QTest::newRow("nested routine")
        << "procedure ValueOnBeforePrint(Sender: TfrxComponent);\nprocedure Inner;\nbegin\nend;\nbegin\n"
           "  Value.Text := 'x';\nend;\n" +
               NoteHandler + "begin\nend."
        << "嵌套" << true;
    // The with statement in the main block faults after n := 1 has run, and the warning names the
    // main block.
    QTest::newRow("fault in the main block")
        << "var n: Integer;\n" + NoteHandler + "begin\n  n := 1;\n  with n do;\nend."
        << "主程序" << true;
}

void TestScript::faultsOutsideRoutines() {
    QFETCH(QString, script);
    QFETCH(QString, says);
    QFETCH(bool, handlerRuns);
    // In every case Value prints its field, because no ValueOnBeforePrint takes effect.
    const Run run = prepare(rowsReport(script), {1, 2});
    QVERIFY2(run.ok, qPrintable(run.errors.join('\n')));
    const QStringList w = run.warnings.filter(says);
    // Exactly one warning carries the expected text.
    QVERIFY2(w.size() == 1, qPrintable(run.warnings.join('\n')));
    QCOMPARE(textsOf(run.pages, "Value"), (QStringList{"1", "2"}));
    const QStringList notes = handlerRuns ? QStringList{"row 1", "row 2"} : QStringList{"note", "note"};
    QCOMPARE(textsOf(run.pages, "Note"), notes);
}

void TestScript::otherScriptLanguagesAreNotRun() {
    QByteArray data = rowsReport(NoteHandler + "begin\nend.");
    // The script language is set by an attribute on the root element.
    data.replace("<TfrxReport ", "<TfrxReport ScriptLanguage=\"C++Script\" ");
    const Run run = prepare(data, {1, 2});
    QVERIFY2(run.ok, qPrintable(run.errors.join('\n')));
    // The only warning names the language. No handler runs, so Note prints its template text.
    QCOMPARE(run.warnings.size(), 1);
    QVERIFY2(run.warnings.first().contains("C++Script"), qPrintable(run.warnings.first()));
    QCOMPARE(textsOf(run.pages, "Note"), (QStringList{"note", "note"}));
    // With the language attribute changed to the one the engine runs, the same handler now sets
    // Note.
    data.replace("C++Script", "PascalScript");
    const Run pascal = prepare(data, {1, 2});
    QCOMPARE(textsOf(pascal.pages, "Note"), (QStringList{"row 1", "row 2"}));
}

void TestScript::faultsOfTheDataEndOnlyThatPrint() {
    // The 0 rows fault at the handler's fourth line, after Note.Text := '' has already cleared the
    // text.
    const QString script = QStringLiteral("procedure NoteOnBeforePrint(Sender: TfrxComponent);\n"
                                          "begin\n"
                                          "  Note.Text := '';\n"
                                          "  Note.Text := IntToStr(60 div <D.\"N\">);\n"
                                          "end;\n"
                                          "begin\nend.");
    // Rows 2, 0, 5, 0: 60 div 2 = 30 and 60 div 5 = 12. The zero rows leave Note empty, and the
    // test expects no Note item for them.
    const Run run = prepare(rowsReport(script), {2, 0, 5, 0});
    QVERIFY2(run.ok, qPrintable(run.errors.join('\n')));
    // A division by zero is this record's fault, not the script's: the handler runs again for the next one.
    QCOMPARE(textsOf(run.pages, "Note"), (QStringList{"30", "12"}));
    const QStringList w = scriptFaults(run);
    // Both zero rows fault, yet only one warning is expected.
    QCOMPARE(w.size(), 1);
    QVERIFY2(w.first().contains("NoteOnBeforePrint") && w.first().contains("第 4 行") &&
                 w.first().contains("除数为零"),
             qPrintable(w.first()));
}

void TestScript::hiddenMemosAddUpOnlyWhenAScriptMayShowThem() {
    // Builds master data over D plus a footer that holds the given hidden memo.
    auto footerReport = [](const QString& hidden) {
        return report(band("TfrxMasterData", "MasterData1", 20, 8, "DataSetName=\"D\"",
                           memo("Value", 0, 0, 40, 8, "[D.\"N\"]")) +
                      band("TfrxFooter", "Footer1", 40, 8, "", hidden));
    };
    // Without a script a hidden memo is never printed: a fault in its text is no fault of the report.
    const Run plain = prepare(
        footerReport(memo("Broken", 0, 0, 40, 8, "[SUM(<D.\"Missing\">, MasterData1)]", "Visible=\"False\"")),
        {1, 2});
    QVERIFY2(plain.ok, qPrintable(plain.errors.join('\n')));
    // The hidden memo produces no item, and the missing field inside its SUM raises no error.
    QVERIFY(itemsOf(plain.pages, "Broken").isEmpty());
    // A script may show it, and then it adds up like any other footer memo.
    const Run shown =
        prepare(withScript(footerReport(memo("Total", 0, 0, 40, 8, "[SUM(<D.\"N\">, MasterData1)]",
                                             "Visible=\"False\"")),
                           "begin\n  Total.Visible := True;\nend."),
                {1, 2, 4});
    QVERIFY2(shown.ok, qPrintable(shown.errors.join('\n')));
    // The main block shows Total, which then sums 1 + 2 + 4 = 7 over MasterData1.
    QCOMPARE(textsOf(shown.pages, "Total"), QStringList{"7"});
}

void TestScript::startReportRunsAfterTheMainBlock() {
    // started is 1 after the main block and becomes 1 * 10 + 2 = 12 when Starting runs at report
    // start.
    const QString script = QStringLiteral("var started: Integer;\n"
                                          "procedure Starting(Sender: TfrxComponent);\n"
                                          "begin\n  started := started * 10 + 2;\nend;\n"
                                          "begin\n  started := 1;\nend.");
    QByteArray data = withScript(report(band("TfrxMasterData", "MasterData1", 20, 8, "DataSetName=\"D\"",
                                             memo("Value", 0, 0, 40, 8, "[started] [TotalPages#]"))),
                                 script);
    // OnStartReport is attached on the root element and names the routine Starting.
    data.replace("<TfrxReport ", "<TfrxReport OnStartReport=\"Starting\" ");
    // Two passes, as the memo prints the page count: each starts again from the main block.
    const Run run = prepare(data, {1, 2});
    QVERIFY2(run.ok, qPrintable(run.errors.join('\n')));
    QVERIFY2(run.warnings.isEmpty(), qPrintable(run.warnings.join('\n')));
    // Both rows print 12 and a single page. A value of 122 would mean the handler ran a second
    // time without the main block first.
    QCOMPARE(textsOf(run.pages, "Value"), (QStringList{"12 1", "12 1"}));
    // The routine is renamed to one the script lacks, so there is one warning naming it and
    // started stays 1.
    data.replace("OnStartReport=\"Starting\"", "OnStartReport=\"Elsewhere\"");
    const Run missing = prepare(data, {1});
    QCOMPARE(missing.warnings.filter("Elsewhere").size(), 1);
    QCOMPARE(textsOf(missing.pages, "Value"), (QStringList{"1 1"}));
}

void TestScript::missingHandlerIsOneWarning() {
    // The script defines only NoteOnBeforePrint, while rowsReport also attaches
    // ValueOnBeforePrint.
    const Run run = prepare(rowsReport(NoteHandler + "begin\nend."), {1, 2, 3});
    QVERIFY2(run.ok, qPrintable(run.errors.join('\n')));
    const QStringList w = run.warnings.filter("ValueOnBeforePrint");
    // One warning for three rows: a missing handler is reported once, not on every print.
    QCOMPARE(w.size(), 1);
    QVERIFY2(w.first().contains("Value") && w.first().contains("找不到"), qPrintable(w.first()));
    QCOMPARE(textsOf(run.pages, "Note"), (QStringList{"row 1", "row 2", "row 3"}));
}

// Each body runs inside ValueOnBeforePrint, and says is the text that the single warning must
// contain.
void TestScript::runaways_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("says");
    QTest::newRow("while forever") << "while True do n := n + 1;"
                                   << "循环超过";
    QTest::newRow("repeat forever") << "repeat n := n + 1; until False;"
                                    << "循环超过";
    // A loop over two billion values must hit the loop limit instead of running its full count.
    QTest::newRow("for to a billion") << "for n := 1 to 2000000000 do s := '';"
                                      << "循环超过";
    QTest::newRow("recursive procedure") << "Again(1);"
                                         << "调用层次";
    QTest::newRow("recursive function in an expression") << "n := Deeper(1) + 1;"
                                                         << "调用层次";
    // Each loop stays within its own limit, but together they take 90000 * 90000 = 8.1 billion
    // steps, so only the step budget can stop them.
    QTest::newRow("nested loops within their limits")
        << "for n := 1 to 90000 do for i := 1 to 90000 do s := '';"
        << "步";
}

void TestScript::runaways() {
    QFETCH(QString, body);
    QFETCH(QString, says);
    // Again and Deeper recurse without end, one as a statement and the other inside an expression.
    const QString script =
        QStringLiteral("var n, i: Integer; s: String;\n"
                       "procedure Again(k: Integer);\nbegin\n  Again(k + 1);\nend;\n"
                       "function Deeper(k: Integer): Integer;\nbegin\n  Result := Deeper(k + 1);\nend;\n") +
        NoteHandler + QStringLiteral("procedure ValueOnBeforePrint(Sender: TfrxComponent);\nbegin\n  ") +
        body + QStringLiteral("\n  Value.Text := 'not reached';\nend;\nbegin\nend.");
    // Four rows: the runaway handler runs for each one unless the step budget has already ended
    // the pass.
    const Run run = prepare(rowsReport(script), {1, 2, 3, 4});
    QVERIFY2(run.ok, qPrintable(run.errors.join('\n')));
    // prepare must end within 20 seconds, which holds only if the limits cut the loops short.
    QVERIFY2(run.ms < 20000, qPrintable(QString::number(run.ms)));
    const QStringList w = run.warnings.filter(says);
    // Only one warning is expected, even though four rows call the handler.
    QVERIFY2(w.size() == 1, qPrintable(run.warnings.join('\n')));
    QVERIFY2(w.first().contains("ValueOnBeforePrint"), qPrintable(w.first()));
    // The statement after the runaway never runs, so Value keeps its field text.
    QCOMPARE(textsOf(run.pages, "Value"), (QStringList{"1", "2", "3", "4"}));
    // The step budget ends every script of the pass; the other limits end only the handler that ran away.
    const QStringList notes = says == QStringLiteral("步") ? QStringList{"note", "note", "note", "note"}
                                                           : QStringList{"row 1", "row 2", "row 3", "row 4"};
    QCOMPARE(textsOf(run.pages, "Note"), notes);
}

void TestScript::hostileScriptsEndWithAMessage_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("says");
    // A 5000-character identifier, used once as a variable name and once as a bare word.
    const QString longName = QString(5000, QLatin1Char('x'));
    QTest::newRow("a giant name") << NoteHandler + "begin\n  " + longName + " := 1;\nend."
                                  << "主程序";
    QTest::newRow("a giant unknown word") << longName + ";\n" + NoteHandler + "begin\nend."
                                          << "第 1 行";
    // 5000 nested begin blocks and 5000 parentheses must each end with a message about nesting
    // that is too deep.
    QTest::newRow("deep begin nesting") << NoteHandler + "begin\n" + QString("begin ").repeated(5000) +
                                               QString("end; ").repeated(5000) + "\nend."
                                        << "嵌套过深";
    QTest::newRow("deep parentheses")
        << "var r: Integer;\n" + NoteHandler + "begin\n r := " + QString(5000, '(') + "1" +
               QString(5000, ')') + ";\nend."
        << "嵌套过深";
    // Recursion at the call limit, each call deep in statements and parentheses: the stack must hold.
    QTest::newRow("deep everything at once")
        << "var r: Integer;\nfunction Deep(k: Integer): Integer;\nbegin\n" +
               QString("if True then ").repeated(95) + "Result := " + QString(190, '(') + "Deep(k + 1)" +
               QString(190, ')') + ";\nend;\n" + NoteHandler + "begin\n  r := Deep(1);\nend."
        << "调用层次";
    // Control characters and an accented letter stand where an identifier is expected, in the main
    // block.
    QTest::newRow("odd bytes") << NoteHandler + QString::fromUtf8("begin\n  \x01\x02\xc3\xa9 := 1;\nend.")
                               << "主程序";
    QTest::newRow("unbalanced ends") << "end; end; end.\n" + NoteHandler + "begin\nend."
                                     << "第 1 行";
}

void TestScript::hostileScriptsEndWithAMessage() {
    QFETCH(QString, script);
    QFETCH(QString, says);
    // Only ok, the expected message and Value's field text are required here; Note is not checked.
    const Run run = prepare(rowsReport(script), {1, 2});
    QVERIFY2(run.ok, qPrintable(run.errors.join('\n')));
    QVERIFY2(!run.warnings.filter(says).isEmpty(), qPrintable(run.warnings.join('\n')));
    // Every warning must stay under 400 characters, so a 5000-character name is never repeated in
    // full.
    for (const QString& w : run.warnings)
        QVERIFY2(w.size() < 400, qPrintable(w.left(500)));
    QCOMPARE(textsOf(run.pages, "Value"), (QStringList{"1", "2"}));
}

void TestScript::emptyScriptsChangeNothing() {
    // The reference template is the same band with no script at all.
    const QByteArray plain =
        report(band("TfrxMasterData", "MasterData1", 20, 8, "DataSetName=\"D\"",
                    memo("Value", 0, 0, 40, 8, "[D.\"N\"]") + memo("Note", 50, 0, 60, 8, "note")));
    const QString emptyHandlers =
        QStringLiteral("procedure ValueOnBeforePrint(Sender: TfrxComponent);\nbegin\nend;\n"
                       "procedure NoteOnBeforePrint(Sender: TfrxComponent);\n"
                       "var unused: String;\nbegin\n  // nothing\nend;\nbegin\nend.");
    QVariantList values;
    // 2000 rows, so each empty handler runs 2000 times.
    for (int i = 0; i < 2000; ++i)
        values.append(i);
    const Run reference = prepare(plain, values);
    QVERIFY(reference.ok);
    // Two variants are compared: a main block holding only blank CR LF lines, and empty handlers
    // with a local that nothing uses.
    for (const QByteArray& data : {withScript(plain, "begin\r\n\r\nend."), rowsReport(emptyHandlers)}) {
        const Run run = prepare(data, values);
        QVERIFY2(run.ok, qPrintable(run.errors.join('\n')));
        // Warnings must equal the reference's exactly, so an empty script adds none.
        QVERIFY2(run.warnings == reference.warnings, qPrintable(run.warnings.join('\n')));
        QCOMPARE(run.pages.size(), reference.pages.size());
        QCOMPARE(textsOf(run.pages, "Value"), textsOf(reference.pages, "Value"));
        QCOMPARE(textsOf(run.pages, "Note"), textsOf(reference.pages, "Note"));
    }
}

void TestScript::delphiSampleRuns() {
    ReportEngine engine;
    // SAMPLES_DIR is a macro defined outside this file and names the folder that holds the sample
    // template.
    const QString path =
        QStringLiteral(SAMPLES_DIR "/SLC-Delphi_AlgunsReatoriosFastReport_Delphi_PedidoProdVenda_Agrupa.fr3");
    QVERIFY2(engine.loadFromFile(path), qPrintable(engine.errors().join('\n')));
    // The sample's script assigns a picture FileLink, which the refusal check at the end depends
    // on.
    QVERIFY(engine.reportTemplate().root().value("ScriptText.Text").contains("PIC_LOGODAFIRMA.FILELINK"));
    // The company's row as the original program would give it, with a logo path from another machine.
    AnyFields company(
        {{"ICONE", "C:\\Sistema\\logo.bmp"}, {"ENDERECO", "Rua das Flores"}, {"NUMERO", "120"}});
    // The company dataset answers every field. Its ICONE value is a drive-letter path, which the
    // refusal at the end relates to.
    engine.setDataset(QStringLiteral("frxDBDS_empresa"), &company);
    // With this set, names that nothing resolves are reported as warnings, so the filter below can
    // inspect them.
    engine.setUnresolvedNamesAreWarnings(true);
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QVERIFY(engine.pageCount() >= 1);
    QStringList scriptWarnings;
    // Collects warnings that start with the script prefix or contain the not-found-in-script text.
    for (const QString& w : engine.warnings())
        if (w.startsWith(QStringLiteral("脚本")) || w.contains(QStringLiteral("在脚本中找不到")))
            scriptWarnings.append(w);
    QVERIFY2(scriptWarnings.isEmpty(), qPrintable(scriptWarnings.join('\n')));
    // The handler of Memo1 is not attached to any object; T_END's is, and leaves the text alone.
    const QStringList refused = engine.warnings().filter("PIC_LOGODAFIRMA");
    // Exactly one refusal is expected for the logo picture, and it gives the absolute-path reason.
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused.first().contains("绝对路径"), qPrintable(refused.first()));
}

QTEST_MAIN(TestScript)
#include "tst_engine_script.moc"
