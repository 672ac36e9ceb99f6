/*
 * Evaluates report expressions against an ExpressionContext. evaluateText first offers the whole
 * trimmed text to the context as a name; only when the context does not know it is the text
 * parsed, with both trees and parse errors cached by text, and then walked. evaluate dispatches on
 * node kind, sending operators to binary and calls to call, which routes aggregates and unknown
 * functions back to the context and runs built-ins from a static table. Integers stay integers
 * where both operands are integral or a result is whole, and dates meet numbers as day counts.
 * Every failure returns false with a message in *error, and a depth counter on evaluateText stops
 * names that lead back to themselves.
 */
#include "ExpressionEvaluator.h"

#include "ExpressionParser.h"
#include "TextExcerpt.h"
#include "ValueFormatter.h"

#include <cmath>

namespace reports::engine {

namespace {

// The check runs before m_depth rises, so the call that finds m_depth above this fails, and each
// enclosing level unwinds with its error.
constexpr int MaxDepth = 64;

// Only integer metatypes count; Bool and floating types do not, so not, and, or and xor take their
// bitwise forms only for these.
bool isIntegral(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// QChar counts as text too, so a single character takes the text paths of + and truth.
bool isText(const QVariant& v) {
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar;
}

// Whole numbers stay integers so that 2*3 prints "6" and IntToStr accepts it.
QVariant numberValue(double v) {
    // Below 9e15 a double holds every integer exactly, so a whole value converts without loss: 6.0
    // becomes 6, while 2.5 and 1e20 stay double.
    if (std::fabs(v) < 9e15 && v == std::trunc(v))
        return QVariant(qlonglong(v));
    return QVariant(v);
}

// The shared failure path for arithmetic and built-in arguments; the message shows the offending
// value as text.
bool number(const QVariant& v, double* out, QString* error) {
    if (ValueFormatter::toNumber(v, out))
        return true;
    *error = QStringLiteral("“%1”不是数字").arg(ValueFormatter::toText(v));
    return false;
}

} // namespace

// Text is true for True in any case, or when it parses to a nonzero number, so '0', '0.0' and
// 'abc' are false; other values are true only when they convert to a nonzero number.
bool ExpressionEvaluator::truth(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isText(v)) {
        const QString t = v.toString().trimmed();
        return t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
               (t != QLatin1String("0") && t.toDouble() != 0);
    }
    double d = 0;
    return ValueFormatter::toNumber(v, &d) && d != 0;
}

// Keys are the exact text, so an identical expression repeated on every record is parsed once, and
// a cached failure is repeated without reparsing.
ExpressionPtr ExpressionEvaluator::parse(const QString& text, QString* error) {
    const auto it = m_cache.constFind(text);
    if (it != m_cache.constEnd())
        return it.value();
    const auto bad = m_parseErrors.constFind(text);
    if (bad != m_parseErrors.constEnd()) {
        *error = bad.value();
        return nullptr;
    }
    QString message;
    ExpressionPtr node = ExpressionParser::parse(text, &message);
    if (!node) {
        *error = QStringLiteral("“%1”不是有效的表达式：%2").arg(excerpt(text), message);
        // Failures are cached too, so a bad expression in a band printed for every record produces
        // the same message without another parse.
        m_parseErrors.insert(text, *error);
        return nullptr;
    }
    m_cache.insert(text, node);
    return node;
}

// The whole trimmed text goes to the context first, so a plain field or variable name is answered
// without parsing; only NotFound falls through to the parser.
bool ExpressionEvaluator::evaluateText(const QString& raw, QVariant* out, QString* error) {
    const QString text = raw.trimmed();
    if (m_depth > MaxDepth) {
        *error = QStringLiteral("“%1”引用了自身").arg(excerpt(text));
        return false;
    }
    ++m_depth;
    bool ok = true;
    switch (m_context.lookup(text, out, error)) {
    case ExpressionContext::Lookup::Found:
        break;
    case ExpressionContext::Lookup::Failed:
        ok = false;
        break;
    case ExpressionContext::Lookup::NotFound: {
        const ExpressionPtr node = parse(text, error);
        ok = node && evaluate(node, out, error);
        break;
    }
    }
    // Reached on every path out of the switch, so a failed lookup or parse does not leave the
    // counter raised for the next expression.
    --m_depth;
    return ok;
}

// Recursive walk; each case either sets *out and returns true, or leaves a message in *error and
// returns false.
bool ExpressionEvaluator::evaluate(const ExpressionPtr& node, QVariant* out, QString* error) {
    switch (node->kind) {
    case ExpressionNode::Kind::Literal:
        *out = node->value;
        return true;
    case ExpressionNode::Kind::Reference:
        switch (m_context.lookup(node->text, out, error)) {
        case ExpressionContext::Lookup::Found:
            return true;
        case ExpressionContext::Lookup::Failed:
            return false;
        // Inside a parsed expression an unknown name is an error, unlike evaluateText, where an
        // unknown whole text is then parsed.
        case ExpressionContext::Lookup::NotFound:
            *error = UnknownNamePrefix + QStringLiteral("“%1”").arg(node->text);
            return false;
        }
        return false;
    case ExpressionNode::Kind::Unary: {
        QVariant v;
        if (!evaluate(node->args.at(0), &v, error))
            return false;
        // For integers not is bitwise, so not 0 gives -1 and not 5 gives -6; for any other value
        // it negates truth.
        if (node->text == QLatin1String("not")) {
            if (isIntegral(v))
                *out = QVariant(~v.toLongLong());
            else
                *out = !truth(v);
            return true;
        }
        // Every unary operator other than not negates: integers as qlonglong, anything else as
        // double, so negating the text '3' gives -3.0.
        double d = 0;
        if (!number(v, &d, error))
            return false;
        *out = isIntegral(v) ? QVariant(-v.toLongLong()) : QVariant(-d);
        return true;
    }
    case ExpressionNode::Kind::Binary: {
        QVariant a, b;
        if (!evaluate(node->args.at(0), &a, error))
            return false;
        // Short-circuit, so that "(<n> <> 0) and (<x> / <n> > 1)" does not divide by zero.
        if (node->text == QLatin1String("and") && a.typeId() == QMetaType::Bool && !a.toBool()) {
            *out = false;
            return true;
        }
        if (node->text == QLatin1String("or") && a.typeId() == QMetaType::Bool && a.toBool()) {
            *out = true;
            return true;
        }
        // A left side that is not Bool is never short-circuited, because integer and and or are
        // bitwise and need the right value.
        if (!evaluate(node->args.at(1), &b, error))
            return false;
        return binary(node->text, a, b, out, error);
    }
    case ExpressionNode::Kind::Call:
        return call(*node, out, error);
    }
    return false;
}

// The order of tests matters: logical operators first, then comparisons, then + with its text and
// date rules, then date minus, then plain arithmetic.
bool ExpressionEvaluator::binary(const QString& op, const QVariant& a, const QVariant& b, QVariant* out,
                                 QString* error) {
    if (op == QLatin1String("and") || op == QLatin1String("or") || op == QLatin1String("xor")) {
        // Two integers combine bitwise: 6 and 3 gives 2, 6 or 3 gives 7, 6 xor 3 gives 5; any
        // other mix uses truth, so 'True' and 1 is true.
        if (isIntegral(a) && isIntegral(b)) {
            const qlonglong x = a.toLongLong(), y = b.toLongLong();
            *out = op == QLatin1String("and") ? (x & y) : op == QLatin1String("or") ? (x | y) : (x ^ y);
            return true;
        }
        const bool x = truth(a), y = truth(b);
        *out = op == QLatin1String("and") ? (x && y) : op == QLatin1String("or") ? (x || y) : (x != y);
        return true;
    }

    const bool comparison = op == QLatin1String("=") || op == QLatin1String("<>") ||
                            op == QLatin1String("<") || op == QLatin1String(">") ||
                            op == QLatin1String("<=") || op == QLatin1String(">=");
    if (comparison) {
        int cmp = 0;
        double x = 0, y = 0;
        QDateTime dx, dy;
        // Dates compare as dates only when both sides are temporal. Otherwise they compare as
        // numbers when either side is numeric or Bool and both convert, so 9 < '10' holds when the
        // text converts. Everything else compares as text by character codes, where '9' > '10'.
        if (ValueFormatter::isTemporal(a) && ValueFormatter::isTemporal(b) &&
            ValueFormatter::toDateTime(a, &dx) && ValueFormatter::toDateTime(b, &dy)) {
            cmp = dx < dy ? -1 : dx > dy ? 1 : 0;
        } else if ((ValueFormatter::isNumeric(a) || ValueFormatter::isNumeric(b) ||
                    a.typeId() == QMetaType::Bool || b.typeId() == QMetaType::Bool) &&
                   ValueFormatter::toNumber(a, &x) && ValueFormatter::toNumber(b, &y)) {
            cmp = x < y ? -1 : x > y ? 1 : 0;
        } else {
            cmp = ValueFormatter::toText(a).compare(ValueFormatter::toText(b));
            cmp = cmp < 0 ? -1 : cmp > 0 ? 1 : 0;
        }
        if (op == QLatin1String("="))
            *out = cmp == 0;
        else if (op == QLatin1String("<>"))
            *out = cmp != 0;
        else if (op == QLatin1String("<"))
            *out = cmp < 0;
        else if (op == QLatin1String(">"))
            *out = cmp > 0;
        else if (op == QLatin1String("<="))
            *out = cmp <= 0;
        else
            *out = cmp >= 0;
        return true;
    }

    if (op == QLatin1String("+")) {
        // Text joins text. Text meeting a number adds when the text is a number and joins otherwise, so that
        // both "'No. ' + <n>" and "<qty as text> + 1" print what their authors meant.
        double x = 0, y = 0;
        if (isText(a) || isText(b)) {
            // Adds only when exactly one side is text, neither side is blank text or null, and
            // both convert. So 'No. ' + 5 joins, '3' + 1 gives the integer 4, and '3' + '1' joins
            // to '31'.
            const bool numeric =
                !(isText(a) && isText(b)) && !(isText(a) && a.toString().trimmed().isEmpty()) &&
                !(isText(b) && b.toString().trimmed().isEmpty()) && !a.isNull() && !b.isNull() &&
                ValueFormatter::toNumber(a, &x) && ValueFormatter::toNumber(b, &y);
            if (!numeric) {
                *out = ValueFormatter::toText(a) + ValueFormatter::toText(b);
                return true;
            }
            *out = numberValue(x + y);
            return true;
        }
        QDateTime dt;
        // Only a temporal left side moves by days, through the day-number form, so a fraction
        // shifts the time of day, and a QDate stays a QDate. A number plus a date goes on to the
        // numeric path below.
        if (ValueFormatter::isTemporal(a) && !ValueFormatter::isTemporal(b) &&
            ValueFormatter::toDateTime(a, &dt)) {
            if (!number(b, &y, error))
                return false;
            const QDateTime r = ValueFormatter::fromDayNumber(ValueFormatter::toDayNumber(dt) + y);
            *out = a.typeId() == QMetaType::QDate ? QVariant(r.date()) : QVariant(r);
            return true;
        }
        if (!number(a, &x, error) || !number(b, &y, error))
            return false;
        *out =
            (isIntegral(a) && isIntegral(b)) ? QVariant(a.toLongLong() + b.toLongLong()) : numberValue(x + y);
        return true;
    }

    double x = 0, y = 0;
    QDateTime dt;
    // Date minus date gives the difference in days, an integer when whole; date minus number moves
    // back that many days, keeping a QDate a QDate.
    if (op == QLatin1String("-") && ValueFormatter::isTemporal(a) && ValueFormatter::toDateTime(a, &dt)) {
        QDateTime dt2;
        if (ValueFormatter::isTemporal(b) && ValueFormatter::toDateTime(b, &dt2)) {
            *out = numberValue(ValueFormatter::toDayNumber(dt) - ValueFormatter::toDayNumber(dt2));
            return true;
        }
        if (!number(b, &y, error))
            return false;
        const QDateTime r = ValueFormatter::fromDayNumber(ValueFormatter::toDayNumber(dt) - y);
        *out = a.typeId() == QMetaType::QDate ? QVariant(r.date()) : QVariant(r);
        return true;
    }
    if (!number(a, &x, error) || !number(b, &y, error))
        return false;
    const bool ints = isIntegral(a) && isIntegral(b);
    if (op == QLatin1String("-")) {
        *out = ints ? QVariant(a.toLongLong() - b.toLongLong()) : numberValue(x - y);
    } else if (op == QLatin1String("*")) {
        *out = ints ? QVariant(a.toLongLong() * b.toLongLong()) : numberValue(x * y);
    } else if (op == QLatin1String("/")) {
        // Division always yields a double, even 6 / 3 gives 2.0, and a zero divisor fails instead
        // of producing infinity.
        if (y == 0) {
            *error = QStringLiteral("除数为零");
            return false;
        }
        *out = x / y;
    } else if (op == QLatin1String("div") || op == QLatin1String("mod")) {
        // Both sides are truncated toward zero first, so 7.9 div 2.5 is 7 div 2 = 3, -7 mod 2 is
        // -1 as in C++, and a divisor such as 0.5 counts as zero.
        const qlonglong xi = qlonglong(std::trunc(x)), yi = qlonglong(std::trunc(y));
        if (yi == 0) {
            *error = QStringLiteral("除数为零");
            return false;
        }
        *out = op == QLatin1String("div") ? QVariant(xi / yi) : QVariant(xi % yi);
    } else {
        *error = QStringLiteral("未知的运算符 %1").arg(op);
        return false;
    }
    return true;
}

namespace {

// The evaluated arguments of one call, with the conversions every built-in function shares. A failed
// conversion leaves its message in *error.
struct CallArgs {
    // A reference to the caller's vector, so a CallArgs must not outlive the call() that built it.
    const std::vector<QVariant>& v;
    QString* error;

    bool num(size_t i, double* d) const { return number(v[i], d, error); }
    bool date(size_t i, QDateTime* dt) const {
        if (ValueFormatter::toDateTime(v[i], dt))
            return true;
        *error = QStringLiteral("“%1”不是日期").arg(ValueFormatter::toText(v[i]));
        return false;
    }
    QString text(size_t i) const { return ValueFormatter::toText(v[i]); }
    // A missing date (an empty field) formats to nothing rather than failing the report.
    bool noDate(size_t i) const {
        // Null or blank text counts as missing; any other value must convert to a date or the call
        // fails.
        return v[i].isNull() || (isText(v[i]) && v[i].toString().trimmed().isEmpty());
    }
};

using Builtin = bool (*)(const CallArgs& a, QVariant* out);

// arity is the exact count call() checks before evaluating any argument; run receives the
// arguments already evaluated.
struct BuiltinFunction {
    int arity;
    Builtin run;
};

bool oneNumber(const CallArgs& a, double* d) { return a.num(0, d); }

// A date argument that may be empty: *dt is valid when true is returned and *empty is false.
bool optionalDate(const CallArgs& a, size_t i, QDateTime* dt, bool* empty) {
    *empty = a.noDate(i);
    // Short-circuits, so an empty value never reaches date() and cannot set *error.
    return *empty || a.date(i, dt);
}

// Shared by the ...TOSTR date functions: an empty argument yields an empty string, and any other
// must be a date, which format turns into text.
bool dateText(const CallArgs& a, QVariant* out, QString (*format)(const QDateTime&)) {
    QDateTime dt;
    bool empty = false;
    if (!optionalDate(a, 0, &dt, &empty))
        return false;
    *out = empty ? QString() : format(dt);
    return true;
}

// Converts argument 0 to a number, failing with number()'s message, then stores what convert
// returns.
template <typename F>
bool numberTo(const CallArgs& a, QVariant* out, F convert) {
    double d = 0;
    if (!oneNumber(a, &d))
        return false;
    *out = convert(d);
    return true;
}

// Text functions cannot fail, since every value converts to text.
template <typename F>
bool textTo(const CallArgs& a, QVariant* out, F convert) {
    *out = convert(a.text(0));
    return true;
}

// part 0 gives date and time, 1 the date, 2 the time, each read from the local clock when the
// function runs.
QVariant nowAs(int part) {
    const QDateTime now = QDateTime::currentDateTime();
    return part == 0 ? QVariant(now) : part == 1 ? QVariant(now.date()) : QVariant(now.time());
}

// The functions a template may call, by upper-case name, with the number of arguments each takes.
const QHash<QString, BuiltinFunction>& builtins() {
    // Built once on first use and shared by every evaluator.
    static const QHash<QString, BuiltinFunction> table = {
        {QStringLiteral("FORMATFLOAT"), {2, [](const CallArgs& a, QVariant* out) {
             double d = 0;
             if (!a.num(1, &d))
                 return false;
             *out = ValueFormatter::formatFloat(a.text(0), d);
             return true;
         }}},
        {QStringLiteral("FORMATDATETIME"), {2, [](const CallArgs& a, QVariant* out) {
             QDateTime dt;
             bool empty = false;
             if (!optionalDate(a, 1, &dt, &empty))
                 return false;
             *out = empty ? QString() : ValueFormatter::formatDateTime(a.text(0), dt);
             return true;
         }}},
        {QStringLiteral("COPY"), {3, [](const CallArgs& a, QVariant* out) {
             double from = 0, count = 0;
             if (!a.num(1, &from) || !a.num(2, &count))
                 return false;
             // Positions are 1-based. A start below 1 is clamped to the first character, and a
             // count of zero or less gives empty text, so Copy('abcdef', 0, 2) is 'ab' and
             // Copy('abcdef', 5, 9) is 'ef'.
             const qsizetype start = std::max<qsizetype>(qsizetype(from), 1) - 1;
             *out = count <= 0 ? QString() : a.text(0).mid(start, qsizetype(count));
             return true;
         }}},
        {QStringLiteral("LENGTH"), {1, [](const CallArgs& a, QVariant* out) {
             return textTo(a, out, [](const QString& s) { return QVariant(qlonglong(s.size())); });
         }}},
        {QStringLiteral("TRIM"), {1, [](const CallArgs& a, QVariant* out) {
             return textTo(a, out, [](const QString& s) { return QVariant(s.trimmed()); });
         }}},
        {QStringLiteral("TRIMLEFT"), {1, [](const CallArgs& a, QVariant* out) {
             return textTo(a, out, [](QString s) {
                 // find_if returns the first non-space character, or the end for all-space text,
                 // which then becomes empty.
                 s.remove(0, std::find_if(s.cbegin(), s.cend(), [](QChar c) { return !c.isSpace(); }) - s.cbegin());
                 return QVariant(s);
             });
         }}},
        {QStringLiteral("TRIMRIGHT"), {1, [](const CallArgs& a, QVariant* out) {
             return textTo(a, out, [](QString s) {
                 // base() of the reverse iterator points just past the last non-space character,
                 // so truncating there drops trailing whitespace; for all-space text it is the
                 // start.
                 s.truncate(std::find_if(s.crbegin(), s.crend(), [](QChar c) { return !c.isSpace(); }).base() -
                            s.cbegin());
                 return QVariant(s);
             });
         }}},
        {QStringLiteral("UPPERCASE"), {1, [](const CallArgs& a, QVariant* out) {
             return textTo(a, out, [](const QString& s) { return QVariant(s.toUpper()); });
         }}},
        {QStringLiteral("LOWERCASE"), {1, [](const CallArgs& a, QVariant* out) {
             return textTo(a, out, [](const QString& s) { return QVariant(s.toLower()); });
         }}},
        {QStringLiteral("INTTOSTR"), {1, [](const CallArgs& a, QVariant* out) {
             // Truncates toward zero, so -2.7 gives '-2'; text digits are accepted because the
             // argument only has to convert to a number.
             return numberTo(a, out, [](double d) { return QVariant(QString::number(qlonglong(std::trunc(d)))); });
         }}},
        {QStringLiteral("FLOATTOSTR"), {1, [](const CallArgs& a, QVariant* out) {
             return numberTo(a, out, [](double d) { return QVariant(ValueFormatter::numberText(d)); });
         }}},
        {QStringLiteral("STRTOINT"), {1, [](const CallArgs& a, QVariant* out) {
             return numberTo(a, out, [](double d) { return QVariant(qlonglong(std::trunc(d))); });
         }}},
        {QStringLiteral("STRTOFLOAT"), {1, [](const CallArgs& a, QVariant* out) {
             return numberTo(a, out, [](double d) { return QVariant(d); });
         }}},
        {QStringLiteral("DATETOSTR"), {1, [](const CallArgs& a, QVariant* out) {
             return dateText(a, out, [](const QDateTime& dt) { return ValueFormatter::toText(dt.date()); });
         }}},
        {QStringLiteral("TIMETOSTR"), {1, [](const CallArgs& a, QVariant* out) {
             return dateText(a, out, [](const QDateTime& dt) { return ValueFormatter::toText(dt.time()); });
         }}},
        {QStringLiteral("DATETIMETOSTR"), {1, [](const CallArgs& a, QVariant* out) {
             return dateText(a, out,
                             [](const QDateTime& dt) { return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); });
         }}},
        {QStringLiteral("STRTODATE"), {1, [](const CallArgs& a, QVariant* out) {
             QDateTime dt;
             if (!a.date(0, &dt))
                 return false;
             *out = dt.date();
             return true;
         }}},
        // Halves to even, as Pascal rounds.
        {QStringLiteral("ROUND"), {1, [](const CallArgs& a, QVariant* out) {
             // With the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
             return numberTo(a, out, [](double d) { return QVariant(qlonglong(std::nearbyint(d))); });
         }}},
        {QStringLiteral("TRUNC"), {1, [](const CallArgs& a, QVariant* out) {
             return numberTo(a, out, [](double d) { return QVariant(qlonglong(std::trunc(d))); });
         }}},
        {QStringLiteral("INT"), {1, [](const CallArgs& a, QVariant* out) {
             // Unlike TRUNC, the result stays a double: Int(2.7) is 2.0, while Trunc(2.7) is the
             // integer 2.
             return numberTo(a, out, [](double d) { return QVariant(std::trunc(d)); });
         }}},
        {QStringLiteral("FRAC"), {1, [](const CallArgs& a, QVariant* out) {
             // Keeps the sign: Frac(-2.75) is -0.75.
             return numberTo(a, out, [](double d) { return QVariant(d - std::trunc(d)); });
         }}},
        // An integer stays an integer.
        {QStringLiteral("ABS"), {1, [](const CallArgs& a, QVariant* out) {
             double d = 0;
             if (!oneNumber(a, &d))
                 return false;
             *out = isIntegral(a.v[0]) ? QVariant(std::llabs(a.v[0].toLongLong())) : QVariant(std::fabs(d));
             return true;
         }}},
        {QStringLiteral("POS"), {2, [](const CallArgs& a, QVariant* out) {
             *out = qlonglong(a.text(1).indexOf(a.text(0)) + 1);
             return true;
         }}},
        {QStringLiteral("NOW"), {0, [](const CallArgs&, QVariant* out) { *out = nowAs(0); return true; }}},
        {QStringLiteral("DATE"), {0, [](const CallArgs&, QVariant* out) { *out = nowAs(1); return true; }}},
        {QStringLiteral("TIME"), {0, [](const CallArgs&, QVariant* out) { *out = nowAs(2); return true; }}},
    };
    return table;
}

} // namespace

// Dispatch order: aggregates go to the context, IIF chooses a branch lazily, then the built-in
// table, then the context's own functions. The table lookup is exact, so only an upper-case name
// matches a key.
bool ExpressionEvaluator::call(const ExpressionNode& node, QVariant* out, QString* error) {
    const QString& name = node.text;
    const auto argc = node.args.size();
    auto wrongCount = [&](int expected) {
        *error = QStringLiteral("%1 需要 %2 个参数，而不是 %3 个").arg(name).arg(expected).arg(argc);
        return false;
    };

    // The context receives the node itself, not evaluated arguments, and answers from what the
    // band has accumulated.
    if (ExpressionParser::isAggregate(name))
        return m_context.aggregate(node, out, error);

    // IIF evaluates only the branch it takes, so a branch that would fail on this record does not.
    if (name == QLatin1String("IIF")) {
        if (argc != 3)
            return wrongCount(3);
        QVariant c;
        if (!evaluate(node.args[0], &c, error))
            return false;
        // Only the chosen branch is evaluated, so Iif(n <> 0, x / n, 0) does not fail when n is
        // zero.
        return evaluate(node.args[truth(c) ? 1 : 2], out, error);
    }

    const auto builtin = builtins().constFind(name);
    if (builtin != builtins().constEnd()) {
        // The count is checked before any argument is evaluated, so a wrong count is reported
        // instead of an argument error.
        if (argc != size_t(builtin->arity))
            return wrongCount(builtin->arity);
        // Arguments are evaluated eagerly, left to right; the first failure ends the call with
        // that argument's message.
        std::vector<QVariant> v(argc);
        for (size_t i = 0; i < argc; ++i)
            if (!evaluate(node.args[i], &v[i], error))
                return false;
        return builtin->run(CallArgs{v, error}, out);
    }

    // Names that are neither aggregates nor built-ins, such as functions a template's script
    // declares, go to the context last.
    switch (m_context.function(node, out, error)) {
    case ExpressionContext::Lookup::Found:
        return true;
    case ExpressionContext::Lookup::Failed:
        return false;
    case ExpressionContext::Lookup::NotFound:
        break;
    }
    *error = UnknownFunctionPrefix + QStringLiteral(" %1").arg(name);
    return false;
}

} // namespace reports::engine
