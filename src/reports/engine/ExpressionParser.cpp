/*
 * Turns expression text into a tree of shared ExpressionNode values by recursive descent, with one
 * function per precedence level: or/xor, then and, then a single comparison, then + -, then * /
 * div mod, then prefix - + not, then primaries. A Parser keeps the text in one shared string that
 * every node points into for its source span. It also keeps a cursor and only the first error, and
 * it stops early by moving the cursor to the end. Two bounds guard the recursion: tree height,
 * checked when a node is built, and unary or parenthesis nesting, checked on the way down. The
 * static helpers then find aggregate calls in a finished tree.
 */
#include "ExpressionParser.h"

namespace reports::engine {

namespace {

class Parser {
public:
    explicit Parser(const QString& text)
        : m_shared(std::make_shared<const QString>(text)), m_text(*m_shared) {}

    // Parses the whole text as one or-expression. Anything left after it is reported with a
    // 12-character excerpt, such as the "< c" of "a < b < c", since the comparison level takes
    // only one operator. Any error yields null, even when a tree was built.
    ExpressionPtr run(QString* error) {
        ExpressionPtr node = orExpr();
        skipSpace();
        if (m_error.isEmpty() && m_pos < m_text.size())
            setError(QStringLiteral("意外的“%1”").arg(m_text.mid(m_pos, 12)));
        if (!m_error.isEmpty()) {
            *error = m_error;
            return nullptr;
        }
        return node;
    }

private:
    // Keeps only the first message, so errors that follow once the cursor has jumped to the end,
    // such as an incomplete expression, do not hide the cause.
    void setError(const QString& message) {
        if (m_error.isEmpty())
            m_error = message;
    }
    void skipSpace() {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }
    // Past the end this returns a null QChar, which fails every isDigit, isLetter and equality
    // test the callers make.
    QChar peek(int ahead = 0) const {
        return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar();
    }
    static bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
    static bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

    // A word operator at the cursor (and, or, not, div, mod, xor), matched whole and without case.
    bool word(const char* w) {
        skipSpace();
        const QLatin1String lw(w);
        if (m_text.mid(m_pos, lw.size()).compare(lw, Qt::CaseInsensitive) != 0)
            return false;
        // Whole-word test: "order" starts with "or", but its 'd' is an identifier character, so it
        // stays a name.
        if (m_pos + lw.size() < m_text.size() && isIdentChar(m_text.at(m_pos + lw.size())))
            return false;
        m_pos += lw.size();
        return true;
    }
    // Unlike word, there is no boundary check, so the order in which callers try symbols decides
    // between symbols that share a prefix.
    bool symbol(const char* s) {
        skipSpace();
        const QLatin1String ls(s);
        if (!QStringView(m_text).mid(m_pos).startsWith(ls))
            return false;
        m_pos += ls.size();
        return true;
    }

    // Builds an operator, call or reference node whose height is one more than its tallest
    // argument. For a+b*c the leaves are 1, b*c is 2 and the sum is 3. start is where the leftmost
    // operand began, so the recorded source spans the whole subexpression.
    ExpressionPtr make(ExpressionNode::Kind kind, const QString& text, std::vector<ExpressionPtr> args,
                       qsizetype start) {
        auto n = std::make_shared<ExpressionNode>();
        n->kind = kind;
        n->text = text;
        n->args = std::move(args);
        for (const ExpressionPtr& a : n->args)
            n->height = std::max(n->height, a->height + 1);
        // Evaluating recurses once per level, and a chain such as 1+1+1… is one level per term.
        if (n->height > ExpressionParser::MaxHeight) {
            setError(QStringLiteral("表达式嵌套过深（超过 %1 层）").arg(ExpressionParser::MaxHeight));
            // With the cursor at the end, every operator loop above finds nothing and the parse
            // unwinds at once.
            m_pos = m_text.size();
        }
        setSource(n.get(), start);
        return n;
    }
    // Called after the node's parts are consumed, so the length runs from start to the current
    // cursor; source() trims any trailing space this takes in.
    void setSource(ExpressionNode* n, qsizetype start) {
        n->parsedText = m_shared;
        n->sourceStart = start;
        n->sourceLength = m_pos - start;
    }

    // Left-associative: "a or b xor c" builds ((a or b) xor c), and each new node starts at the
    // first operand's start.
    ExpressionPtr orExpr() {
        skipSpace();
        const qsizetype start = m_pos;
        ExpressionPtr left = andExpr();
        for (;;) {
            QString op;
            if (word("or"))
                op = QStringLiteral("or");
            else if (word("xor"))
                op = QStringLiteral("xor");
            else
                return left;
            ExpressionPtr right = andExpr();
            left = make(ExpressionNode::Kind::Binary, op, {left, right}, start);
        }
    }
    // And binds tighter than or and looser than comparisons.
    ExpressionPtr andExpr() {
        skipSpace();
        const qsizetype start = m_pos;
        ExpressionPtr left = comparison();
        while (word("and")) {
            ExpressionPtr right = comparison();
            left = make(ExpressionNode::Kind::Binary, QStringLiteral("and"), {left, right}, start);
        }
        return left;
    }
    ExpressionPtr comparison() {
        skipSpace();
        const qsizetype start = m_pos;
        ExpressionPtr left = additive();
        // Two-character operators come first, since trying "<" before "<=" would take "<" and
        // leave "=b" to fail.
        static const char* ops[] = {"<>", "<=", ">=", "=", "<", ">"};
        // Returns after one operator instead of looping, so comparisons do not chain.
        for (const char* op : ops) {
            if (symbol(op)) {
                ExpressionPtr right = additive();
                return make(ExpressionNode::Kind::Binary, QLatin1String(op), {left, right}, start);
            }
        }
        return left;
    }
    // A chain such as 1+1+1 grows one level of height per term here, which is what MaxHeight
    // limits.
    ExpressionPtr additive() {
        skipSpace();
        const qsizetype start = m_pos;
        ExpressionPtr left = multiplicative();
        for (;;) {
            QString op;
            if (symbol("+"))
                op = QStringLiteral("+");
            else if (symbol("-"))
                op = QStringLiteral("-");
            else
                return left;
            ExpressionPtr right = multiplicative();
            left = make(ExpressionNode::Kind::Binary, op, {left, right}, start);
        }
    }
    // div and mod are words and need a non-identifier character after them, while * and / are
    // plain symbols.
    ExpressionPtr multiplicative() {
        skipSpace();
        const qsizetype start = m_pos;
        ExpressionPtr left = unary();
        for (;;) {
            QString op;
            if (symbol("*"))
                op = QStringLiteral("*");
            else if (symbol("/"))
                op = QStringLiteral("/");
            else if (word("div"))
                op = QStringLiteral("div");
            else if (word("mod"))
                op = QStringLiteral("mod");
            else
                return left;
            ExpressionPtr right = unary();
            left = make(ExpressionNode::Kind::Binary, op, {left, right}, start);
        }
    }
    // Every parenthesised group also passes through here on its way down, so m_depth counts
    // parentheses as well as prefix operators.
    ExpressionPtr unary() {
        skipSpace();
        const qsizetype start = m_pos;
        // Nesting deep enough to exhaust the stack is no expression anyone wrote.
        if (++m_depth > MaxNesting) {
            setError(QStringLiteral("表达式嵌套过深（超过 %1 层）").arg(MaxNesting));
            m_pos = m_text.size();
            return literal(QVariant(), start);
        }
        // Restores the depth on every return path below, the recursive ones included.
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{m_depth};
        if (symbol("-"))
            return make(ExpressionNode::Kind::Unary, QStringLiteral("-"), {unary()}, start);
        // A prefix plus adds no node, so +x parses as x.
        if (symbol("+"))
            return unary();
        // Not binds tighter than comparisons: "not a = b" is (not a) = b.
        if (word("not"))
            return make(ExpressionNode::Kind::Unary, QStringLiteral("not"), {unary()}, start);
        return primary();
    }

    ExpressionPtr literal(const QVariant& v, qsizetype start) {
        auto n = std::make_shared<ExpressionNode>();
        n->kind = ExpressionNode::Kind::Literal;
        n->value = v;
        setSource(n.get(), start);
        return n;
    }
    ExpressionPtr reference(const QString& name, qsizetype start) {
        return make(ExpressionNode::Kind::Reference, name, {}, start);
    }

    // Reads up to the closing character, stepping over double-quoted parts (field names may hold it).
    bool readDelimited(QChar close, QString* out) {
        // The cursor starts just after the opening character and ends just after the closing one.
        // Quotes toggle, so in <T."a>b"> the first > is stepped over and the name is T."a>b". On
        // false the cursor is at the end.
        const qsizetype begin = m_pos;
        bool quoted = false;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c == QLatin1Char('"'))
                quoted = !quoted;
            else if (!quoted && c == close) {
                *out = m_text.mid(begin, m_pos - begin);
                ++m_pos;
                return true;
            }
            ++m_pos;
        }
        return false;
    }

    // Dispatches on the first character. Every error path still returns a node, so callers never
    // get null; the failure is carried in m_error.
    ExpressionPtr primary() {
        skipSpace();
        const qsizetype start = m_pos;
        if (m_pos >= m_text.size()) {
            setError(QStringLiteral("表达式不完整"));
            return literal(QVariant(), start);
        }
        const QChar c = m_text.at(m_pos);
        if (c == QLatin1Char('(')) {
            ++m_pos;
            ExpressionPtr inner = orExpr();
            if (!symbol(")"))
                setError(QStringLiteral("缺少“)”"));
            // A parenthesised expression gets no node of its own, so its source span leaves out
            // the parentheses.
            return inner;
        }
        if (c == QLatin1Char('\'')) {
            QString s;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size()) {
                    setError(QStringLiteral("字符串没有结束"));
                    break;
                }
                const QChar ch = m_text.at(m_pos++);
                if (ch == QLatin1Char('\'')) {
                    // A doubled quote is a quote inside the string: 'it''s' yields it's.
                    if (peek() == QLatin1Char('\'')) {
                        s.append(ch);
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                s.append(ch);
            }
            // Pascal character codes right after a string: 'a'#13#10'b'.
            while (peek() == QLatin1Char('#') && peek(1).isDigit()) {
                // Each #n appends the character whose code is n. A quote right after it continues
                // the literal up to the next quote, and codes may follow again.
                ++m_pos;
                const qsizetype d = m_pos;
                while (peek().isDigit())
                    ++m_pos;
                s.append(QChar(m_text.mid(d, m_pos - d).toInt()));
                if (peek() == QLatin1Char('\'')) {
                    ++m_pos;
                    while (m_pos < m_text.size() && m_text.at(m_pos) != QLatin1Char('\''))
                        s.append(m_text.at(m_pos++));
                    ++m_pos;
                }
            }
            return literal(s, start);
        }
        // ".5" is a number, while a '.' with no digit after it is not.
        if (c.isDigit() || (c == QLatin1Char('.') && peek(1).isDigit())) {
            while (peek().isDigit())
                ++m_pos;
            bool isFloat = false;
            // A fraction needs a digit after the point, so in "1." the point is left unparsed.
            if (peek() == QLatin1Char('.') && peek(1).isDigit()) {
                isFloat = true;
                ++m_pos;
                while (peek().isDigit())
                    ++m_pos;
            }
            if ((peek() == QLatin1Char('e') || peek() == QLatin1Char('E')) &&
                (peek(1).isDigit() ||
                 ((peek(1) == QLatin1Char('-') || peek(1) == QLatin1Char('+')) && peek(2).isDigit()))) {
                isFloat = true;
                // Skips the e and then either the sign or the first exponent digit.
                m_pos += 2;
                while (peek().isDigit())
                    ++m_pos;
            }
            const QString digits = m_text.mid(start, m_pos - start);
            if (isFloat)
                return literal(digits.toDouble(), start);
            bool ok = false;
            const qlonglong v = digits.toLongLong(&ok);
            // Integers too large for qlonglong fall back to double: 99999999999999999999 becomes
            // 1e20.
            return ok ? literal(v, start) : literal(digits.toDouble(), start);
        }
        // $FF gives 255. The run takes any letters and digits, so $FG fails to convert and is
        // reported, leaving 0.
        if (c == QLatin1Char('$') && peek(1).isLetterOrNumber()) { // Pascal hexadecimal
            ++m_pos;
            const qsizetype d = m_pos;
            while (peek().isLetterOrNumber())
                ++m_pos;
            bool ok = false;
            const qlonglong v = m_text.mid(d, m_pos - d).toLongLong(&ok, 16);
            if (!ok)
                setError(QStringLiteral("“%1”不是数字").arg(m_text.mid(start, m_pos - start)));
            return literal(v, start);
        }
        if (c == QLatin1Char('<')) {
            ++m_pos;
            QString name;
            if (!readDelimited(QLatin1Char('>'), &name)) {
                setError(QStringLiteral("“<”之后缺少“>”"));
                return literal(QVariant(), start);
            }
            return reference(name.trimmed(), start);
        }
        if (c == QLatin1Char('{')) {
            QString name;
            ++m_pos;
            if (!readDelimited(QLatin1Char('}'), &name)) {
                setError(QStringLiteral("缺少“}”"));
                return literal(QVariant(), start);
            }
            // The braces stay in the reference text, which sets a macro apart from a bare name
            // with the same letters.
            return reference(QLatin1Char('{') + name + QLatin1Char('}'), start);
        }
        if (isIdentStart(c)) {
            while (isIdentChar(peek()))
                ++m_pos;
            // Alias.Name and Alias."Field", as group conditions and script-style texts write fields.
            while (peek() == QLatin1Char('.') && (peek(1) == QLatin1Char('"') || isIdentStart(peek(1)))) {
                // Each dot step takes either a quoted field, whose quotes stay in the name span,
                // or another identifier, so Orders."Unit Price" and Orders.Total each become one
                // reference.
                ++m_pos;
                if (peek() == QLatin1Char('"')) {
                    ++m_pos;
                    QString field;
                    if (!readDelimited(QLatin1Char('"'), &field))
                        setError(QStringLiteral("字段名没有结束"));
                } else {
                    while (isIdentChar(peek()))
                        ++m_pos;
                }
            }
            if (peek() == QLatin1Char('#')) // Page#, TotalPages#, Line#
                ++m_pos;
            // The name is the raw text span, with any quotes and trailing # included.
            const QString name = m_text.mid(start, m_pos - start);
            skipSpace();
            // A dotted name followed by ( is not a call. It stays a reference, and the ( is then
            // reported as unexpected.
            if (peek() == QLatin1Char('(') && !name.contains(QLatin1Char('.'))) {
                ++m_pos;
                std::vector<ExpressionPtr> args;
                skipSpace();
                if (peek() != QLatin1Char(')')) {
                    for (;;) {
                        args.push_back(orExpr());
                        // Stops collecting arguments after the first error, since the cursor may
                        // already be at the end.
                        if (!m_error.isEmpty())
                            break;
                        if (symbol(","))
                            continue;
                        break;
                    }
                }
                if (!symbol(")"))
                    setError(QStringLiteral("%1 的参数之后缺少“)”").arg(name));
                // The name is upper-cased, so SUM, Sum and sum all reach isAggregate as SUM.
                return make(ExpressionNode::Kind::Call, name.toUpper(), std::move(args), start);
            }
            // Calls are tested first, so True(…) is a call; otherwise True, False, Null and nil
            // are constants in any letter case.
            if (name.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                return literal(true, start);
            if (name.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                return literal(false, start);
            if (name.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0)
                return literal(QVariant(), start);
            return reference(name, start);
        }
        setError(QStringLiteral("意外的“%1”").arg(c));
        // Steps over the unknown character so that the cursor always moves.
        ++m_pos;
        return literal(QVariant(), start);
    }

    // Parenthesised and unary nesting, bounded before the parser's own recursion could exhaust the stack.
    static constexpr int MaxNesting = 200;

    // m_shared must be declared before m_text: members are initialised in declaration order, and
    // m_text refers into m_shared.
    std::shared_ptr<const QString> m_shared;
    const QString& m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
    QString m_error;
};

} // namespace

// Blank text and text longer than MaxLength are refused before any Parser is built. A fresh Parser
// per call keeps the cursor, depth and error from carrying over between texts.
ExpressionPtr ExpressionParser::parse(const QString& text, QString* error) {
    if (text.trimmed().isEmpty()) {
        *error = QStringLiteral("表达式为空");
        return nullptr;
    }
    if (text.size() > MaxLength) {
        *error = QStringLiteral("表达式过长（%1 个字符，上限 %2）").arg(text.size()).arg(MaxLength);
        return nullptr;
    }
    Parser p(text);
    return p.run(error);
}

// Expects the upper-cased name that a Call node holds.
bool ExpressionParser::isAggregate(const QString& upperName) {
    return upperName == QLatin1String("SUM") || upperName == QLatin1String("COUNT") ||
           upperName == QLatin1String("AVG") || upperName == QLatin1String("MIN") ||
           upperName == QLatin1String("MAX");
}

// Pre-order walk; null input adds nothing. The walk does not enter an aggregate's arguments, so
// SUM(x)+MAX(SUM(y)) yields SUM(x) and the MAX call only.
void ExpressionParser::collectAggregates(const ExpressionPtr& node, std::vector<ExpressionPtr>* out) {
    if (!node)
        return;
    if (node->kind == ExpressionNode::Kind::Call && isAggregate(node->text)) {
        out->push_back(node);
        return; // an aggregate inside an aggregate's argument is evaluated per row, not accumulated
    }
    for (const ExpressionPtr& a : node->args)
        collectAggregates(a, out);
}

} // namespace reports::engine
