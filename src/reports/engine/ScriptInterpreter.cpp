/*
 * Runs a parsed script program for a report host: reset seeds the global variables, runMain,
 * runHandler and callFromReport start a routine, invoke pushes a frame and exec walks its
 * statements. The embedded expression evaluator calls back into lookup and function, so names
 * resolve through frames, globals, constants, script routines and finally the host's data. The
 * first fault of a run is recorded and makes every later eval, exec and invoke return at once;
 * finish then turns it into a host warning and may disable the routine. The step count and
 * disabled set last until the next reset.
 */
#include "ScriptInterpreter.h"

#include "TextExcerpt.h"
#include "ValueFormatter.h"

#include <QDateTime>
#include <cmath>

namespace reports::engine {

namespace {

// The Delphi colour and font style constants templates use, as the numbers the properties hold.
const QHash<QString, qlonglong>& constants() {
    // Keys are lowercase; lookup lowercases the written name before searching here.
    static const QHash<QString, qlonglong> values = {{"clblack", 0x000000},
                                                     {"clmaroon", 0x000080},
                                                     {"clgreen", 0x008000},
                                                     {"clolive", 0x008080},
                                                     {"clnavy", 0x800000},
                                                     {"clpurple", 0x800080},
                                                     {"clteal", 0x808000},
                                                     {"clgray", 0x808080},
                                                     {"clgrey", 0x808080},
                                                     {"clsilver", 0xC0C0C0},
                                                     {"clred", 0x0000FF},
                                                     {"cllime", 0x00FF00},
                                                     {"clyellow", 0x00FFFF},
                                                     {"clblue", 0xFF0000},
                                                     {"clfuchsia", 0xFF00FF},
                                                     {"claqua", 0xFFFF00},
                                                     {"clwhite", 0xFFFFFF},
                                                     {"clnone", 0x1FFFFFFF},
                                                     {"clmoneygreen", 0xC0DCC0},
                                                     {"clskyblue", 0xF0CAA6},
                                                     {"clcream", 0xF0FBFF},
                                                     {"clmedgray", 0xA4A0A0},
                                                     {"clwindow", qlonglong(0xFF000005)},
                                                     {"clbtnface", qlonglong(0xFF00000F)},
                                                     {"clwindowtext", qlonglong(0xFF000008)},
                                                     {"fsbold", 1},
                                                     {"fsitalic", 2},
                                                     {"fsunderline", 4},
                                                     {"fsstrikeout", 8}};
    return values;
}

} // namespace

// The evaluator gets this object as its context, so expressions resolve names through lookup and
// function below; reset runs here so globals exist before any handler.
ScriptInterpreter::ScriptInterpreter(std::shared_ptr<const ScriptProgram> program, ScriptHost& host)
    : m_program(std::move(program)), m_host(host), m_evaluator(*this) {
    reset();
}

// Types without a case here, such as Object and Variant, start as an invalid QVariant.
QVariant ScriptInterpreter::defaultValue(ScriptType type) {
    switch (type) {
    case ScriptType::String:
        return QString();
    case ScriptType::Integer:
        return qlonglong(0);
    case ScriptType::Float:
        return 0.0;
    case ScriptType::Boolean:
        return false;
    case ScriptType::DateTime:
        return ValueFormatter::fromDayNumber(0);
    default:
        return QVariant();
    }
}

// Null or invalid input converts to 0 for numbers. Integer rounds, so "12.6" becomes 13. The
// 9.2e18 bound keeps llround within qlonglong, and the negated test also rejects NaN.
bool ScriptInterpreter::convert(const QVariant& in, ScriptType type, QVariant* out, QString* error) {
    switch (type) {
    case ScriptType::String:
        *out = ValueFormatter::toText(in);
        return true;
    case ScriptType::Integer:
    case ScriptType::Float: {
        double d = 0;
        if (!in.isNull() && in.isValid() && !ValueFormatter::toNumber(in, &d)) {
            *error = QStringLiteral("“%1”不是数字").arg(excerpt(ValueFormatter::toText(in), 60));
            return false;
        }
        if (type == ScriptType::Float) {
            *out = d;
            return true;
        }
        if (!(std::fabs(d) < 9.2e18)) {
            *error = QStringLiteral("%1 超出整数范围").arg(ValueFormatter::toText(in));
            return false;
        }
        *out = qlonglong(std::llround(d));
        return true;
    }
    case ScriptType::Boolean:
        *out = ExpressionEvaluator::truth(in);
        return true;
    // A value already holding a date is kept; a number is read as a day number; anything else is
    // parsed as date text.
    case ScriptType::DateTime: {
        QDateTime dt;
        double d = 0;
        if (ValueFormatter::isTemporal(in) && ValueFormatter::toDateTime(in, &dt))
            *out = in;
        else if (ValueFormatter::toNumber(in, &d))
            *out = ValueFormatter::fromDayNumber(d);
        else if (ValueFormatter::toDateTime(in, &dt))
            *out = dt;
        else {
            *error = QStringLiteral("“%1”不是日期").arg(excerpt(ValueFormatter::toText(in), 60));
            return false;
        }
        return true;
    }
    default:
        *out = in;
        return true;
    }
}

// Clears the step count, exhaustion flag and disabled routines, so a routine disabled by a fault
// runs again only after a reset.
void ScriptInterpreter::reset() {
    m_globals.clear();
    m_globalTypes.clear();
    m_reportVariables.clear();
    m_disabled.clear();
    m_steps = 0;
    m_exhausted = false;
    m_frames.clear();
    // All globals get their defaults first, so an initializer that names a later global reads that
    // default instead of failing as unknown.
    for (const ScriptVariable& v : m_program->globals) {
        m_globals.insert(v.name, defaultValue(v.type));
        m_globalTypes.insert(v.name, v.type);
    }
    // Initial values may use constants and earlier globals; a fault leaves the type's default.
    for (const ScriptVariable& v : m_program->globals) {
        if (!v.init)
            continue;
        QVariant value;
        QString error;
        // No frame is active here, so initializers see only globals and constants.
        if (m_evaluator.evaluate(v.init, &value, &error) && convert(value, v.type, &value, &error))
            m_globals.insert(v.name, value);
        else
            m_host.warn(
                QStringLiteral("脚本变量 %1 的初始值有误：%2").arg(excerpt(v.name, 80), excerpt(error, 200)));
    }
}

bool ScriptInterpreter::hasRoutine(const QString& name) const {
    return m_program->routines.contains(name.toLower());
}

// Values set through Report.Variables shadow a global of the same name.
bool ScriptInterpreter::variable(const QString& name, QVariant* value) const {
    if (m_reportVariables.isEmpty() && m_globals.isEmpty())
        return false;
    const QString key = name.toLower();
    auto it = m_reportVariables.constFind(key);
    if (it != m_reportVariables.constEnd()) {
        *value = it.value();
        return true;
    }
    it = m_globals.constFind(key);
    if (it != m_globals.constEnd()) {
        *value = it.value();
        return true;
    }
    return false;
}

void ScriptInterpreter::runMain() {
    if (m_program->main)
        runHandler(QString(), QString());
}

// Whether a routine may run now; tells once why it may not.
bool ScriptInterpreter::start(const ScriptRoutine& r, const QString& sender) {
    // A routine refused here returns false silently; only the first refusal of a broken routine
    // produces a warning.
    const QString key = r.name.toLower();
    if (m_exhausted || m_disabled.contains(key))
        return false;
    if (!r.error.isEmpty() || !r.body) {
        m_disabled.insert(key);
        m_host.warn(QStringLiteral("脚本过程 %1 第 %2 行：%3。该过程不运行，报表照常生成。")
                        .arg(excerpt(r.name, 80))
                        .arg(r.errorLine)
                        .arg(excerpt(r.error, 200)));
        return false;
    }
    // Clears the previous run's fault so this run starts clean; the sender is what Sender and
    // objectName resolve to.
    m_sender = sender;
    m_fault = Fault::None;
    m_faultMessage.clear();
    m_faultLine = 0;
    return true;
}

// Runtime faults only warn, so that routine runs again on its next call; Unsupported and Limit
// faults disable it. Once the step limit is exhausted, the short ending is used because the limit
// message already says scripts stop.
void ScriptInterpreter::finish(const ScriptRoutine& r) {
    m_frames.clear();
    if (m_fault == Fault::None)
        return;
    const QString where = QStringLiteral("脚本过程 %1 第 %2 行：%3")
                              .arg(excerpt(r.name, 80))
                              .arg(m_faultLine)
                              .arg(m_faultMessage);
    switch (m_fault) {
    case Fault::Unsupported:
        m_disabled.insert(r.name.toLower());
        m_host.warn(where + QStringLiteral("。该过程不再运行，报表照常生成。"));
        break;
    case Fault::Limit:
        m_disabled.insert(r.name.toLower());
        m_host.warn(where +
                    (m_exhausted ? QStringLiteral("。") : QStringLiteral("，过程已中止，不再运行。")));
        break;
    default:
        m_host.warn(where + QStringLiteral("，过程已中止。"));
        break;
    }
}

bool ScriptInterpreter::runHandler(const QString& name, const QString& sender) {
    const std::shared_ptr<const ScriptRoutine> routine =
        name.isEmpty() ? m_program->main : m_program->routines.value(name.toLower());
    if (!routine || !start(*routine, sender))
        return false;
    QVariant ignored;
    // The sender is passed only when the routine declares parameters; a routine with two or more
    // fails invoke's count check.
    const bool ok = invoke(*routine, routine->params.empty() ? QVariantList() : QVariantList{sender},
                           routine->line, &ignored);
    finish(*routine);
    return ok;
}

ExpressionContext::Lookup ScriptInterpreter::callFromReport(const ExpressionNode& call, QVariant* value,
                                                            QString* error) {
    const auto routine = m_program->routines.value(call.text.toLower());
    if (!routine)
        return Lookup::NotFound;
    if (!m_frames.empty()) // asked while a routine runs, through a report variable: a call like any other
        return function(call, value, error);
    *value = QVariant();
    // A fault is told as a warning naming the function; the memo prints empty and the report goes on.
    if (!start(*routine, QString()))
        return Lookup::Found;
    // Arguments go through eval, so a failing argument records a fault and the test below skips
    // the call.
    QVariantList args;
    for (const ExpressionPtr& a : call.args) {
        QVariant v;
        if (!eval(a, routine->line, &v))
            break;
        args.append(v);
    }
    if (m_fault == Fault::None && !invoke(*routine, args, routine->line, value))
        *value = QVariant();
    finish(*routine);
    return Lookup::Found;
}

// Only the first fault is kept; later calls leave its line and message. Always returns Abort so
// callers can return it directly.
ScriptInterpreter::Flow ScriptInterpreter::fail(int line, const QString& message, Fault fault) {
    if (m_fault == Fault::None) {
        m_fault = fault;
        m_faultLine = line;
        m_faultMessage = excerpt(message, 200);
    }
    return Flow::Abort;
}

// Checks run in order: earlier fault, unparsed body, call depth, argument count, then each
// argument's conversion to its declared type.
bool ScriptInterpreter::invoke(const ScriptRoutine& r, const QVariantList& args, int line, QVariant* result) {
    if (m_fault != Fault::None)
        return false;
    if (!r.error.isEmpty() || !r.body) {
        fail(line,
             QStringLiteral("调用的 %1 不能运行（第 %2 行：%3）").arg(r.name).arg(r.errorLine).arg(r.error),
             Fault::Unsupported);
        return false;
    }
    // Depth is the number of frames on the stack, so runaway recursion stops at MaxCallDepth.
    if (int(m_frames.size()) >= MaxCallDepth) {
        fail(line, QStringLiteral("调用层次超过 %1 层（%2 调用自身不止）").arg(MaxCallDepth).arg(r.name),
             Fault::Limit);
        return false;
    }
    if (args.size() != qsizetype(r.params.size())) {
        fail(line,
             QStringLiteral("%1 需要 %2 个参数，而不是 %3 个")
                 .arg(r.name)
                 .arg(r.params.size())
                 .arg(args.size()),
             Fault::Runtime);
        return false;
    }
    Frame frame;
    frame.routine = &r;
    for (size_t i = 0; i < r.params.size(); ++i) {
        QVariant v;
        QString error;
        if (!convert(args.at(qsizetype(i)), r.params[i].type, &v, &error)) {
            fail(line, QStringLiteral("%1 的参数 %2：%3").arg(r.name, r.params[i].name, error),
                 Fault::Runtime);
            return false;
        }
        frame.values.insert(r.params[i].name, v);
        frame.types.insert(r.params[i].name, r.params[i].type);
    }
    for (const ScriptVariable& v : r.locals) {
        frame.values.insert(v.name, defaultValue(v.type));
        frame.types.insert(v.name, v.type);
    }
    // A function gets a "result" slot of its declared type; a procedure has none, so the result
    // read below is an invalid QVariant.
    if (r.isFunction) {
        frame.values.insert(QStringLiteral("result"), defaultValue(r.result));
        frame.types.insert(QStringLiteral("result"), r.result);
    }
    // The frame is pushed before local initializers run, so they can read the parameters.
    m_frames.push_back(std::move(frame));
    bool ok = true;
    for (const ScriptVariable& v : r.locals) {
        if (!v.init)
            continue;
        QVariant value;
        if (!eval(v.init, r.line, &value)) {
            ok = false;
            break;
        }
        m_frames.back().values.insert(v.name, value);
    }
    if (ok)
        ok = exec(*r.body) != Flow::Abort;
    if (ok)
        *result = m_frames.back().values.value(QStringLiteral("result"));
    // The frame is popped on every path after the push, so the stack depth matches the nesting of
    // live calls.
    m_frames.pop_back();
    return ok;
}

// m_lastLine lets lookup and function give a nested routine call the line of the statement being
// evaluated.
bool ScriptInterpreter::eval(const ExpressionPtr& e, int line, QVariant* out) {
    if (m_fault != Fault::None)
        return false;
    QString error;
    m_unknown = false;
    m_lastLine = line;
    if (m_evaluator.evaluate(e, out, &error))
        return true;
    if (m_fault == Fault::None) {
        // Unknown names or functions count as Unsupported, which disables the routine, rather than
        // as an ordinary runtime fault.
        const bool unknown = m_unknown || error.startsWith(ExpressionEvaluator::UnknownNamePrefix) ||
                             error.startsWith(ExpressionEvaluator::UnknownFunctionPrefix);
        // A fault recorded during evaluation, for instance by a routine called from the
        // expression, is kept instead of this message.
        fail(line, error, unknown ? Fault::Unsupported : Fault::Runtime);
    }
    return false;
}

// The counter belongs to one execution of one loop statement; each nested loop restarts its own
// count.
bool ScriptInterpreter::iterate(qint64* count, int line) {
    if (++*count > MaxLoopIterations) {
        fail(line, QStringLiteral("循环超过 %1 次").arg(MaxLoopIterations), Fault::Limit);
        return false;
    }
    return true;
}

// Any flow other than Normal ends the block and passes up to the enclosing loop or routine.
ScriptInterpreter::Flow ScriptInterpreter::execBody(const std::vector<ScriptStatementPtr>& body) {
    for (const ScriptStatementPtr& s : body) {
        const Flow f = exec(*s);
        if (f != Flow::Normal)
            return f;
    }
    return Flow::Normal;
}

ScriptInterpreter::Flow ScriptInterpreter::exec(const ScriptStatement& s) {
    if (m_fault != Fault::None)
        return Flow::Abort;
    // Steps are counted across all routines since the last reset; once exceeded, m_exhausted makes
    // start refuse every routine.
    if (++m_steps > MaxSteps) {
        m_exhausted = true;
        return fail(s.line, QStringLiteral("脚本运行超过 %1 步，本次生成不再运行脚本").arg(MaxSteps),
                    Fault::Limit);
    }
    using K = ScriptStatement::Kind;
    switch (s.kind) {
    case K::Empty:
        return Flow::Normal;
    case K::Block:
        return execBody(s.body);
    case K::Assign:
        return assign(s);
    case K::Call:
        return call(s);
    // body[0] is the then-part and body[1], when present, the else-part.
    case K::If: {
        QVariant c;
        if (!eval(s.value, s.line, &c))
            return Flow::Abort;
        if (ExpressionEvaluator::truth(c))
            return exec(*s.body.at(0));
        return s.body.size() > 1 ? exec(*s.body.at(1)) : Flow::Normal;
    }
    case K::While:
    // While tests before each pass; Repeat runs its body first and stops once its condition is
    // true. Continue simply falls through to the next test.
    case K::Repeat: {
        qint64 count = 0;
        for (;;) {
            QVariant c;
            if (s.kind == K::While) {
                if (!eval(s.value, s.line, &c))
                    return Flow::Abort;
                if (!ExpressionEvaluator::truth(c))
                    return Flow::Normal;
            }
            if (!iterate(&count, s.line))
                return Flow::Abort;
            const Flow f = s.kind == K::While ? exec(*s.body.at(0)) : execBody(s.body);
            if (f == Flow::Break)
                return Flow::Normal;
            if (f == Flow::Exit || f == Flow::Abort)
                return f;
            if (s.kind == K::Repeat) {
                if (!eval(s.value, s.line, &c))
                    return Flow::Abort;
                if (ExpressionEvaluator::truth(c))
                    return Flow::Normal;
            }
        }
    }
    case K::For:
        return loopFor(s);
    case K::Case: {
        QVariant v;
        if (!eval(s.value, s.line, &v))
            return Flow::Abort;
        // Branches and labels are tried in order and the first hit runs; a range like 1..10 is
        // inclusive, so 7 hits. Non-numbers compare as text, so "b" hits 'a'..'c'.
        for (const ScriptCaseBranch& b : s.branches) {
            for (const auto& label : b.labels) {
                QVariant low, high;
                if (!eval(label.first, s.line, &low))
                    return Flow::Abort;
                // Numbers compare as numbers, so that a field's '5' matches the label 5 as in a memo.
                bool hit = false;
                if (label.second) {
                    if (!eval(label.second, s.line, &high))
                        return Flow::Abort;
                    double x = 0, lo = 0, hi = 0;
                    if (ValueFormatter::toNumber(v, &x) && ValueFormatter::toNumber(low, &lo) &&
                        ValueFormatter::toNumber(high, &hi))
                        hit = x >= lo && x <= hi;
                    else {
                        const QString t = ValueFormatter::toText(v);
                        hit = t >= ValueFormatter::toText(low) && t <= ValueFormatter::toText(high);
                    }
                } else {
                    double x = 0, y = 0;
                    if (ValueFormatter::toNumber(v, &x) && ValueFormatter::toNumber(low, &y))
                        hit = x == y;
                    else
                        hit = ValueFormatter::toText(v) == ValueFormatter::toText(low);
                }
                if (hit)
                    return exec(*b.body);
            }
        }
        // No label matched: the else statements, possibly none, run.
        return execBody(s.body);
    }
    case K::Exit:
        if (s.value) {
            QVariant v;
            if (!eval(s.value, s.line, &v))
                return Flow::Abort;
            // In a function the value is converted to the result type and stored; in a procedure
            // it is evaluated and discarded.
            if (!m_frames.empty() && m_frames.back().routine->isFunction) {
                QString error;
                if (!convert(v, m_frames.back().routine->result, &v, &error))
                    return fail(s.line, error, Fault::Runtime);
                m_frames.back().values.insert(QStringLiteral("result"), v);
            }
        }
        return Flow::Exit;
    case K::Break:
        return Flow::Break;
    case K::Continue:
        return Flow::Continue;
    }
    return Flow::Normal;
}

// Bounds are truncated: "for i := 1.9 to 3.2" runs with i = 1, 2, 3. When the start is already
// past the end, the body never runs and the variable keeps its value.
ScriptInterpreter::Flow ScriptInterpreter::loopFor(const ScriptStatement& s) {
    QVariant from, to;
    if (!eval(s.value, s.line, &from) || !eval(s.limit, s.line, &to))
        return Flow::Abort;
    double a = 0, b = 0;
    if (!ValueFormatter::toNumber(from, &a) || !ValueFormatter::toNumber(to, &b))
        return fail(s.line, QStringLiteral("for 循环的边界不是数字"), Fault::Runtime);
    const QString var = s.name.toLower();
    // Counted in the loop, not from its bounds, so that "for i := 1 to 1e18" ends at the limit like any
    // other.
    qint64 count = 0;
    for (double i = std::trunc(a); s.downTo ? i >= std::trunc(b) : i <= std::trunc(b);
         i += s.downTo ? -1 : 1) {
        if (!iterate(&count, s.line))
            return Flow::Abort;
        bool known = false;
        // The value goes through setVariable, so it is converted to the variable's declared type.
        if (!setVariable(var, qlonglong(i), s.line, &known))
            return Flow::Abort;
        if (!known)
            return fail(s.line, QStringLiteral("循环变量 %1 没有声明").arg(s.name), Fault::Unsupported);
        const Flow f = exec(*s.body.at(0));
        if (f == Flow::Break)
            break;
        if (f == Flow::Exit || f == Flow::Abort)
            return f;
    }
    return Flow::Normal;
}

// Only the innermost frame is searched, so a caller's locals are invisible to the routine it
// calls; globals come next.
bool ScriptInterpreter::readVariable(const QString& key, QVariant* value) const {
    if (!m_frames.empty()) {
        const Frame& f = m_frames.back();
        auto it = f.values.constFind(key);
        if (it != f.values.constEnd()) {
            *value = it.value();
            return true;
        }
    }
    auto it = m_globals.constFind(key);
    if (it != m_globals.constEnd()) {
        *value = it.value();
        return true;
    }
    return false;
}

// An unknown name returns true with known left false, so each caller chooses its own fault. Inside
// a function, "Sum := 3" in a function Sum stores 3 as its result.
bool ScriptInterpreter::setVariable(const QString& key, const QVariant& value, int line, bool* known) {
    *known = false;
    QHash<QString, QVariant>* values = nullptr;
    ScriptType type = ScriptType::Variant;
    QString name = key;
    if (!m_frames.empty()) {
        Frame& f = m_frames.back();
        // Assigning to the function's own name sets its result.
        if (f.routine->isFunction && key == f.routine->name.toLower())
            name = QStringLiteral("result");
        if (f.values.contains(name)) {
            values = &f.values;
            type = f.types.value(name);
        }
    }
    if (!values && m_globals.contains(key)) {
        values = &m_globals;
        type = m_globalTypes.value(key);
        name = key;
    }
    if (!values)
        return true;
    *known = true;
    QVariant v;
    QString error;
    // The value is converted to the declared type; Variant keeps it unchanged.
    if (!convert(value, type, &v, &error)) {
        fail(line, QStringLiteral("%1：%2").arg(key, error), Fault::Runtime);
        return false;
    }
    values->insert(name, v);
    return true;
}

// Sender, or a variable holding an object (a handler's parameter named otherwise), stands for that object.
QString ScriptInterpreter::objectName(const QString& written) const {
    if (written.compare(QLatin1String("Sender"), Qt::CaseInsensitive) == 0)
        return m_sender;
    const QString key = written.toLower();
    // An Object-typed variable holds the object's name as text, which is returned in its place.
    if (!m_frames.empty() && m_frames.back().types.value(key) == ScriptType::Object)
        return m_frames.back().values.value(key).toString();
    if (m_globalTypes.value(key) == ScriptType::Object)
        return m_globals.value(key).toString();
    return written;
}

ScriptInterpreter::Flow ScriptInterpreter::assign(const ScriptStatement& s) {
    QVariant value;
    if (!eval(s.value, s.line, &value))
        return Flow::Abort;
    // Report.Variables['x'] := v stores under the lowercased name, where variable() and the
    // _REPORTVARIABLE_ read find it.
    if (s.index) {
        QVariant name;
        if (!eval(s.index, s.line, &name))
            return Flow::Abort;
        m_reportVariables.insert(ValueFormatter::toText(name).toLower(), value);
        return Flow::Normal;
    }
    // Only the first dot splits: the part before names the object, and the lowercased rest goes to
    // the host as the property.
    const qsizetype dot = s.name.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        bool known = false;
        if (!setVariable(s.name.toLower(), value, s.line, &known))
            return Flow::Abort;
        if (!known)
            return fail(s.line, QStringLiteral("未知的变量 %1").arg(s.name), Fault::Unsupported);
        return Flow::Normal;
    }
    const QString object = objectName(s.name.left(dot));
    QString error;
    const Lookup answer = m_host.setProperty(object, s.name.mid(dot + 1).toLower(), value, &error);
    return hostAnswer(answer, error, s.line, s.name.left(dot));
}

ScriptInterpreter::Flow ScriptInterpreter::hostAnswer(Lookup answer, const QString& error, int line,
                                                      const QString& object) {
    switch (answer) {
    case Lookup::Found:
        return Flow::Normal;
    case Lookup::Failed:
        // An error starting with the same prefix as this file's unknown-name messages counts as
        // Unsupported.
        return fail(line, error, error.startsWith(QLatin1String("未知")) ? Fault::Unsupported : Fault::Runtime);
    case Lookup::NotFound:
        break;
    }
    // NotFound means the host has no such object, which disables the routine like any unknown
    // name.
    return fail(line, QStringLiteral("未知的对象 %1").arg(object), Fault::Unsupported);
}

ScriptInterpreter::Flow ScriptInterpreter::call(const ScriptStatement& s) {
    const QString lower = s.name.toLower();
    // Inc and Dec are handled here because they need the variable itself, not its value: Inc(i, 2)
    // with i = 3 stores 5.
    if (lower == QLatin1String("inc") || lower == QLatin1String("dec")) {
        const ExpressionPtr target = s.args.empty() ? nullptr : s.args.front();
        if (!target || s.args.size() > 2 || target->kind != ExpressionNode::Kind::Reference)
            return fail(s.line, QStringLiteral("%1 需要一个变量").arg(s.name), Fault::Runtime);
        QVariant current, step = qlonglong(1);
        const QString key = target->text.toLower();
        if (!readVariable(key, &current))
            return fail(s.line, QStringLiteral("未知的变量 %1").arg(target->text), Fault::Unsupported);
        if (s.args.size() == 2 && !eval(s.args.back(), s.line, &step))
            return Flow::Abort;
        double a = 0, b = 0;
        if (!ValueFormatter::toNumber(current, &a) || !ValueFormatter::toNumber(step, &b))
            return fail(s.line, QStringLiteral("%1 的参数不是数字").arg(s.name), Fault::Runtime);
        bool known = false;
        const double r = lower == QLatin1String("inc") ? a + b : a - b;
        // A whole result stays an integer, so Inc(x, 0.5) with x = 1 stores 1.5 while 1 + 1 stores
        // 2. The 9e15 bound keeps integers where doubles are exact.
        const QVariant result =
            r == std::trunc(r) && std::fabs(r) < 9e15 ? QVariant(qlonglong(r)) : QVariant(r);
        return setVariable(key, result, s.line, &known) ? Flow::Normal : Flow::Abort;
    }
    // All arguments are evaluated before dispatch; a plain name calls a script routine and a
    // dotted one a host method.
    QVariantList args;
    for (const ExpressionPtr& a : s.args) {
        QVariant v;
        if (!eval(a, s.line, &v))
            return Flow::Abort;
        args.append(v);
    }
    const qsizetype dot = s.name.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        const auto routine = m_program->routines.value(lower);
        if (!routine)
            return fail(s.line, QStringLiteral("未知的过程 %1").arg(s.name), Fault::Unsupported);
        QVariant ignored;
        return invoke(*routine, args, s.line, &ignored) ? Flow::Normal : Flow::Abort;
    }
    QString error;
    const Lookup answer = m_host.method(objectName(s.name.left(dot)), s.name.mid(dot + 1).toLower(), args, &error);
    return hostAnswer(answer, error, s.line, s.name.left(dot));
}

// -------------------------------------------------------------------------------------------- expressions

ExpressionContext::Lookup ScriptInterpreter::lookup(const QString& name, QVariant* value, QString* error) {
    // Names containing a double quote or starting with a brace skip script resolution and go
    // straight to the host's data.
    if (name.contains(QLatin1Char('"')) || name.startsWith(QLatin1Char('{')))
        return m_host.data().lookup(name, value, error);
    const QString lower = name.toLower();
    const qsizetype dot = lower.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        if (readVariable(lower, value))
            return Lookup::Found;
        // Program constants are evaluated on each lookup.
        if (const auto c = m_program->constants.constFind(lower); c != m_program->constants.constEnd())
            return m_evaluator.evaluate(c.value(), value, error) ? Lookup::Found : Lookup::Failed;
        if (const auto c = constants().constFind(lower); c != constants().constEnd()) {
            *value = c.value();
            return Lookup::Found;
        }
        if (lower == QLatin1String("sender")) {
            *value = m_sender;
            return Lookup::Found;
        }
        if (lower == QLatin1String("now")) {
            *value = QDateTime::currentDateTime();
            return Lookup::Found;
        }
        // A parameterless routine named bare in an expression is called, using the line of the
        // statement being evaluated.
        if (const auto r = m_program->routines.value(lower); r && r->params.empty()) {
            if (invoke(*r, {}, m_lastLine, value))
                return Lookup::Found;
            *error = m_faultMessage;
            return Lookup::Failed;
        }
        return m_host.data().lookup(name, value, error);
    }
    const QString head = lower.left(dot);
    const QString rest = lower.mid(dot + 1);
    // Engine properties map onto data names; any other Engine property is unknown and disables the
    // routine.
    if (head == QLatin1String("engine")) {
        static const QHash<QString, QString> names = {
            {"pageno", "Page"}, {"totalpages", "TotalPages"}, {"curline", "Line#"}, {"line", "Line#"}};
        const auto it = names.constFind(rest);
        if (it == names.constEnd()) {
            m_unknown = true;
            *error = QStringLiteral("未知的属性 Engine.%1").arg(name.mid(dot + 1));
            return Lookup::Failed;
        }
        return m_host.data().lookup(it.value(), value, error);
    }
    const Lookup found = m_host.property(objectName(name.left(dot)), rest, value, error);
    if (found == Lookup::Failed && error->startsWith(QLatin1String("未知")))
        m_unknown = true;
    // When the host knows no such object, the whole dotted name is tried as data.
    if (found != Lookup::NotFound)
        return found;
    return m_host.data().lookup(name, value, error);
}

bool ScriptInterpreter::aggregate(const ExpressionNode& call, QVariant* value, QString* error) {
    return m_host.data().aggregate(call, value, error);
}

ExpressionContext::Lookup ScriptInterpreter::function(const ExpressionNode& node, QVariant* value,
                                                      QString* error) {
    // The exact-case marker handles a Report.Variables read: a value the script set comes first,
    // then the host's data, and a name neither knows fails instead of returning NotFound.
    if (node.text == QLatin1String("_REPORTVARIABLE_")) {
        QVariant name;
        if (node.args.size() != 1 || !m_evaluator.evaluate(node.args.front(), &name, error)) {
            if (error->isEmpty())
                *error = QStringLiteral("Report.Variables 需要一个变量名");
            return Lookup::Failed;
        }
        const QString key = ValueFormatter::toText(name);
        if (const auto it = m_reportVariables.constFind(key.toLower()); it != m_reportVariables.constEnd()) {
            *value = it.value();
            return Lookup::Found;
        }
        switch (m_host.data().lookup(key, value, error)) {
        case Lookup::Found:
            return Lookup::Found;
        case Lookup::Failed:
            return Lookup::Failed;
        case Lookup::NotFound:
            *error = QStringLiteral("报表变量“%1”不存在").arg(excerpt(key, 60));
            return Lookup::Failed;
        }
    }
    const auto routine = m_program->routines.value(node.text.toLower());
    // Not a script routine: NotFound leaves the name to the evaluator.
    if (!routine)
        return Lookup::NotFound;
    QVariantList args;
    for (const ExpressionPtr& a : node.args) {
        QVariant v;
        if (!m_evaluator.evaluate(a, &v, error))
            return Lookup::Failed;
        args.append(v);
    }
    if (invoke(*routine, args, m_lastLine, value))
        return Lookup::Found;
    *error = m_faultMessage;
    return Lookup::Failed;
}

} // namespace reports::engine
