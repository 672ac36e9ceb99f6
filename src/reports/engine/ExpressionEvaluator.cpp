#include "ExpressionEvaluator.h"

#include "ExpressionParser.h"
#include "TextExcerpt.h"
#include "ValueFormatter.h"

#include <cmath>

namespace reports::engine {

namespace {

constexpr int MaxDepth = 64;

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

bool isText(const QVariant& v) {
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar;
}

// Whole numbers stay integers so that 2*3 prints "6" and IntToStr accepts it.
QVariant numberValue(double v) {
    if (std::fabs(v) < 9e15 && v == std::trunc(v))
        return QVariant(qlonglong(v));
    return QVariant(v);
}

bool number(const QVariant& v, double* out, QString* error) {
    if (ValueFormatter::toNumber(v, out))
        return true;
    *error = QStringLiteral("“%1”不是数字").arg(ValueFormatter::toText(v));
    return false;
}

} // namespace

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
        m_parseErrors.insert(text, *error);
        return nullptr;
    }
    m_cache.insert(text, node);
    return node;
}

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
    --m_depth;
    return ok;
}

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
        case ExpressionContext::Lookup::NotFound:
            *error = UnknownNamePrefix + QStringLiteral("“%1”").arg(node->text);
            return false;
        }
        return false;
    case ExpressionNode::Kind::Unary: {
        QVariant v;
        if (!evaluate(node->args.at(0), &v, error))
            return false;
        if (node->text == QLatin1String("not")) {
            if (isIntegral(v))
                *out = QVariant(~v.toLongLong());
            else
                *out = !truth(v);
            return true;
        }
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
        if (!evaluate(node->args.at(1), &b, error))
            return false;
        return binary(node->text, a, b, out, error);
    }
    case ExpressionNode::Kind::Call:
        return call(*node, out, error);
    }
    return false;
}

bool ExpressionEvaluator::binary(const QString& op, const QVariant& a, const QVariant& b, QVariant* out,
                                 QString* error) {
    if (op == QLatin1String("and") || op == QLatin1String("or") || op == QLatin1String("xor")) {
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
            const bool numeric =
                !(isText(a) && isText(b)) && !(isText(a) && a.toString().trimmed().isEmpty()) &&
                !(isText(b) && b.toString().trimmed().isEmpty()) && !a.isNull() && !b.isNull() &&
                ValueFormatter::toNumber(a, &x) && ValueFormatter::toNumber(b, &y);
            if (!numeric) {
                const QString left = ValueFormatter::toText(a);
                const QString right = ValueFormatter::toText(b);
                // Checked before the join is made: a text doubled in a loop would otherwise take all memory.
                if (m_textLimit >= 0 && qint64(left.size()) + right.size() > m_textLimit) {
                    *error = TextLimitPrefix + QStringLiteral("（超过 %1 个字符）").arg(m_textLimit);
                    return false;
                }
                *out = left + right;
                return true;
            }
            *out = numberValue(x + y);
            return true;
        }
        QDateTime dt;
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
        if (y == 0) {
            *error = QStringLiteral("除数为零");
            return false;
        }
        *out = x / y;
    } else if (op == QLatin1String("div") || op == QLatin1String("mod")) {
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

bool ExpressionEvaluator::call(const ExpressionNode& node, QVariant* out, QString* error) {
    const QString& name = node.text;
    const auto argc = node.args.size();
    auto wrongCount = [&](const char* expected) {
        *error =
            QStringLiteral("%1 需要 %2 个参数，而不是 %3 个").arg(name, QLatin1String(expected)).arg(argc);
        return false;
    };

    if (ExpressionParser::isAggregate(name))
        return m_context.aggregate(node, out, error);

    if (name == QLatin1String("IIF")) {
        if (argc != 3)
            return wrongCount("3");
        QVariant c;
        if (!evaluate(node.args[0], &c, error))
            return false;
        return evaluate(node.args[truth(c) ? 1 : 2], out, error);
    }

    std::vector<QVariant> v(argc);
    for (size_t i = 0; i < argc; ++i)
        if (!evaluate(node.args[i], &v[i], error))
            return false;
    auto num = [&](size_t i, double* d) { return number(v[i], d, error); };
    auto date = [&](size_t i, QDateTime* dt) {
        if (ValueFormatter::toDateTime(v[i], dt))
            return true;
        *error = QStringLiteral("“%1”不是日期").arg(ValueFormatter::toText(v[i]));
        return false;
    };
    auto text = [&](size_t i) { return ValueFormatter::toText(v[i]); };
    // A missing date (an empty field) formats to nothing rather than failing the report.
    auto noDate = [&](size_t i) {
        return v[i].isNull() || (isText(v[i]) && v[i].toString().trimmed().isEmpty());
    };

    if (name == QLatin1String("FORMATFLOAT")) {
        if (argc != 2)
            return wrongCount("2");
        double d = 0;
        if (!num(1, &d))
            return false;
        *out = ValueFormatter::formatFloat(text(0), d);
        return true;
    }
    if (name == QLatin1String("FORMATDATETIME")) {
        if (argc != 2)
            return wrongCount("2");
        QDateTime dt;
        if (noDate(1)) {
            *out = QString();
            return true;
        }
        if (!date(1, &dt))
            return false;
        *out = ValueFormatter::formatDateTime(text(0), dt);
        return true;
    }
    if (name == QLatin1String("COPY")) {
        if (argc != 3)
            return wrongCount("3");
        double from = 0, count = 0;
        if (!num(1, &from) || !num(2, &count))
            return false;
        const QString s = text(0);
        const qsizetype start = std::max<qsizetype>(qsizetype(from), 1) - 1;
        *out = count <= 0 ? QString() : s.mid(start, qsizetype(count));
        return true;
    }
    if (name == QLatin1String("LENGTH")) {
        if (argc != 1)
            return wrongCount("1");
        *out = qlonglong(text(0).size());
        return true;
    }
    if (name == QLatin1String("TRIM") || name == QLatin1String("TRIMLEFT") ||
        name == QLatin1String("TRIMRIGHT") || name == QLatin1String("UPPERCASE") ||
        name == QLatin1String("LOWERCASE")) {
        if (argc != 1)
            return wrongCount("1");
        QString s = text(0);
        if (name == QLatin1String("TRIM"))
            s = s.trimmed();
        else if (name == QLatin1String("TRIMLEFT"))
            s.remove(0,
                     std::find_if(s.cbegin(), s.cend(), [](QChar c) { return !c.isSpace(); }) - s.cbegin());
        else if (name == QLatin1String("TRIMRIGHT"))
            s.truncate(std::find_if(s.crbegin(), s.crend(), [](QChar c) { return !c.isSpace(); }).base() -
                       s.cbegin());
        else if (name == QLatin1String("UPPERCASE"))
            s = s.toUpper();
        else
            s = s.toLower();
        *out = s;
        return true;
    }
    if (name == QLatin1String("INTTOSTR") || name == QLatin1String("FLOATTOSTR")) {
        if (argc != 1)
            return wrongCount("1");
        double d = 0;
        if (!num(0, &d))
            return false;
        *out = name == QLatin1String("INTTOSTR") ? QString::number(qlonglong(std::trunc(d)))
                                                 : ValueFormatter::numberText(d);
        return true;
    }
    if (name == QLatin1String("STRTOINT") || name == QLatin1String("STRTOFLOAT")) {
        if (argc != 1)
            return wrongCount("1");
        double d = 0;
        if (!num(0, &d))
            return false;
        *out = name == QLatin1String("STRTOINT") ? QVariant(qlonglong(std::trunc(d))) : QVariant(d);
        return true;
    }
    if (name == QLatin1String("DATETOSTR") || name == QLatin1String("TIMETOSTR") ||
        name == QLatin1String("DATETIMETOSTR")) {
        if (argc != 1)
            return wrongCount("1");
        QDateTime dt;
        if (noDate(0)) {
            *out = QString();
            return true;
        }
        if (!date(0, &dt))
            return false;
        if (name == QLatin1String("DATETOSTR"))
            *out = ValueFormatter::toText(dt.date());
        else if (name == QLatin1String("TIMETOSTR"))
            *out = ValueFormatter::toText(dt.time());
        else
            *out = dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return true;
    }
    if (name == QLatin1String("STRTODATE")) {
        if (argc != 1)
            return wrongCount("1");
        QDateTime dt;
        if (!date(0, &dt))
            return false;
        *out = dt.date();
        return true;
    }
    if (name == QLatin1String("ROUND") || name == QLatin1String("TRUNC") || name == QLatin1String("INT") ||
        name == QLatin1String("FRAC") || name == QLatin1String("ABS")) {
        if (argc != 1)
            return wrongCount("1");
        double d = 0;
        if (!num(0, &d))
            return false;
        if (name == QLatin1String("ROUND"))
            *out = qlonglong(std::nearbyint(d)); // halves to even, as Pascal rounds
        else if (name == QLatin1String("TRUNC"))
            *out = qlonglong(std::trunc(d));
        else if (name == QLatin1String("INT"))
            *out = std::trunc(d);
        else if (name == QLatin1String("FRAC"))
            *out = d - std::trunc(d);
        else
            *out = isIntegral(v[0]) ? QVariant(std::llabs(v[0].toLongLong())) : QVariant(std::fabs(d));
        return true;
    }
    if (name == QLatin1String("POS")) {
        if (argc != 2)
            return wrongCount("2");
        *out = qlonglong(text(1).indexOf(text(0)) + 1);
        return true;
    }
    if (name == QLatin1String("NOW") || name == QLatin1String("DATE") || name == QLatin1String("TIME")) {
        if (argc != 0)
            return wrongCount("0");
        const QDateTime now = QDateTime::currentDateTime();
        *out = name == QLatin1String("NOW")    ? QVariant(now)
               : name == QLatin1String("DATE") ? QVariant(now.date())
                                               : QVariant(now.time());
        return true;
    }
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
