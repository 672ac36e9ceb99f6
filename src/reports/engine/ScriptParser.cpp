/*
 * Turns script text into a ScriptProgram in two passes: a Lexer cuts the text into tokens, turning
 * each lexing fault into a Bad token, and a Parser walks those tokens at the top level, reading
 * routines, the main block and var/const sections. Before parsing a routine or block, the Parser
 * finds where it ends by counting begin/end words. m_limit then fences reads to that range, so a
 * ParseError thrown inside marks only that routine and reading resumes after it. Statements become
 * ScriptStatement trees, while each expression's tokens are rewritten into text and handed to
 * ExpressionParser. Faults that no named routine can carry are collected in program.problems.
 */
#include "ScriptParser.h"

#include "ExpressionParser.h"
#include "TextExcerpt.h"

#include <QSet>

namespace reports::engine {

// True only when nothing was declared, no problem was recorded, and the main block is either
// absent or parsed without error to an empty begin…end. A main whose parse failed has its body
// reset and an error set, so it counts as not empty.
bool ScriptProgram::isEmpty() const {
    if (!routines.isEmpty() || !problems.isEmpty() || !globals.empty())
        return false;
    if (!main)
        return true;
    return main->error.isEmpty() && main->body && main->body->body.empty();
}

namespace {

// One lexical unit; line is the 1-based line on which the token starts.
struct Token {
    enum class Kind { End, Ident, Number, String, Field, Symbol, Bad };
    Kind kind = Kind::End;
    QString text; // identifier or symbol as written, a string's value, a field's name, a fault's message
    int line = 0;
};

// QChar::isLetter accepts any Unicode letter, so identifiers may contain non-ASCII letters as well
// as underscores.
bool isIdentStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
bool isIdentChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Keeps a reference to the text rather than a copy, so the string must outlive the lexer;
// ScriptParser::parse passes its own argument, which lives through run().
class Lexer {
public:
    explicit Lexer(const QString& text) : m_text(text) {}

    // A fault becomes a token of its own: the routine holding it is refused, the others are read on.
    // Only a comment that does not end takes the rest of the script with it.
    std::vector<Token> run() {
        std::vector<Token> out;
        for (;;) {
            Token t = next();
            out.push_back(t);
            // Stops after End, or after the Bad token of an unterminated comment (m_stopped),
            // because skipBlanks has then consumed the rest of the text.
            if (t.kind == Token::Kind::End || m_stopped)
                break;
        }
        // Makes the vector always end with an End token, which Parser::peek relies on when it
        // clamps an index to the last token; that End reuses the last token's line.
        if (out.back().kind != Token::Kind::End)
            out.push_back(Token{Token::Kind::End, QString(), out.back().line});
        return out;
    }

private:
    // Past the end this returns a null QChar, so lookahead tests never index out of range; a null
    // QChar is no letter, digit, quote or symbol the lexer tests for.
    QChar peek(qsizetype ahead = 0) const {
        return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar();
    }
    // The only place m_line advances; code that moves m_pos directly must never pass over a
    // newline, or every later token's line is off.
    void step() {
        if (m_text.at(m_pos) == QLatin1Char('\n'))
            ++m_line;
        ++m_pos;
    }
    Token bad(int line, const QString& message) { return Token{Token::Kind::Bad, message, line}; }

    // Skips blanks and the three kinds of comment; false when a comment does not end.
    bool skipBlanks(int* openedAt) {
        for (;;) {
            while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
                step();
            // A // comment runs up to the newline, which it leaves in place for the whitespace
            // loop to step over and count.
            if (peek() == QLatin1Char('/') && peek(1) == QLatin1Char('/')) {
                while (m_pos < m_text.size() && m_text.at(m_pos) != QLatin1Char('\n'))
                    ++m_pos;
                continue;
            }
            if (peek() == QLatin1Char('{') || (peek() == QLatin1Char('(') && peek(1) == QLatin1Char('*'))) {
                // openedAt records the line where the comment began, for the error message. Braces
                // do not nest: the first '}' ends a {…} comment, and only "*)" ends a (*…*)
                // comment. The body is walked with step() so that multi-line comments keep line
                // numbers right.
                const bool brace = peek() == QLatin1Char('{');
                *openedAt = m_line;
                m_pos += brace ? 1 : 2;
                for (;;) {
                    // Running out of text inside a comment returns false; next() then makes a Bad
                    // token and stops the lexer.
                    if (m_pos >= m_text.size())
                        return false;
                    if (brace && peek() == QLatin1Char('}')) {
                        ++m_pos;
                        break;
                    }
                    if (!brace && peek() == QLatin1Char('*') && peek(1) == QLatin1Char(')')) {
                        m_pos += 2;
                        break;
                    }
                    step();
                }
                continue;
            }
            return true;
        }
    }

    // <Alias."Field">, <Variable>, <Page#>: a name in angle brackets on one line, without blanks outside
    // quotes, so that "a<b" and "x <> y" stay comparisons.
    bool fieldAt(QString* name) {
        // m_pos is on '<', so peek(1) is the first character of the name. In "x <> y" that
        // character is '>', and in "a < b" it is a blank, so neither becomes a field.
        if (!isIdentStart(peek(1)))
            return false;
        qsizetype i = m_pos + 1;
        bool quoted = false;
        for (; i < m_text.size(); ++i) {
            const QChar c = m_text.at(i);
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                return false;
            // Double quotes toggle a span in which anything but a line break is allowed, including
            // blanks and '>', as in <D."Unit Price">.
            if (c == QLatin1Char('"')) {
                quoted = !quoted;
                continue;
            }
            if (quoted)
                continue;
            if (c == QLatin1Char('>'))
                break;
            if (!isIdentChar(c) && c != QLatin1Char('.') && c != QLatin1Char('#'))
                return false;
        }
        // With no closing '>' before the end of the text, this is not a field, and next() goes on
        // to read '<' as a symbol.
        if (i >= m_text.size())
            return false;
        *name = m_text.mid(m_pos + 1, i - m_pos - 1);
        m_pos = i + 1;
        return true;
    }

    Token next() {
        int openedAt = m_line;
        if (!skipBlanks(&openedAt)) {
            m_stopped = true;
            return bad(openedAt, QStringLiteral("注释没有结束"));
        }
        Token t;
        t.line = m_line;
        // At the end of the text, t keeps its default kind End and takes the current line.
        if (m_pos >= m_text.size())
            return t;
        const QChar c = peek();
        const qsizetype start = m_pos;
        if (isIdentStart(c)) {
            while (isIdentChar(peek()))
                ++m_pos;
            t.kind = Token::Kind::Ident;
            t.text = m_text.mid(start, m_pos - start);
            return t;
        }
        // A number is either decimal digits with an optional fraction and exponent, or '$'
        // followed by letters and digits. The text is kept as written.
        if (c.isDigit() || (c == QLatin1Char('$') && peek(1).isLetterOrNumber())) {
            ++m_pos;
            if (c == QLatin1Char('$')) {
                while (peek().isLetterOrNumber())
                    ++m_pos;
            } else {
                while (peek().isDigit())
                    ++m_pos;
                // A fraction needs a digit after the '.', so "1..5" lexes as 1, "..", 5 for case
                // ranges.
                if (peek() == QLatin1Char('.') && peek(1).isDigit()) {
                    ++m_pos;
                    while (peek().isDigit())
                        ++m_pos;
                }
                // An exponent is taken only when a digit follows the 'e' or its sign; in "2e" the
                // 'e' is left to start an identifier. m_pos += 2 skips the 'e' together with the
                // sign or the first digit.
                if ((peek() == QLatin1Char('e') || peek() == QLatin1Char('E')) &&
                    (peek(1).isDigit() ||
                     ((peek(1) == QLatin1Char('-') || peek(1) == QLatin1Char('+')) && peek(2).isDigit()))) {
                    m_pos += 2;
                    while (peek().isDigit())
                        ++m_pos;
                }
            }
            t.kind = Token::Kind::Number;
            t.text = m_text.mid(start, m_pos - start);
            return t;
        }
        // '#' starts a string only when a digit or '$' follows it; otherwise it falls through to
        // the symbol checks.
        if (c == QLatin1Char('\'') ||
            (c == QLatin1Char('#') && (peek(1).isDigit() || peek(1) == QLatin1Char('$')))) {
            // 'text', 'it''s', #13#10 and any run of them: one string.
            t.kind = Token::Kind::String;
            // Joins adjacent quoted pieces and #-codes into one String token whose text is the
            // decoded value; 'it''s' gives it's.
            for (;;) {
                if (peek() == QLatin1Char('\'')) {
                    ++m_pos;
                    for (;;) {
                        // A quoted piece cannot span lines. A missing closing quote yields a Bad
                        // token at the string's line, and lexing goes on from the line break.
                        if (m_pos >= m_text.size() || peek() == QLatin1Char('\n') ||
                            peek() == QLatin1Char('\r'))
                            return bad(t.line, QStringLiteral("字符串没有结束"));
                        const QChar ch = m_text.at(m_pos++);
                        if (ch == QLatin1Char('\'')) {
                            // A doubled quote inside a quoted piece stands for one quote character
                            // and does not end the piece.
                            if (peek() == QLatin1Char('\'')) {
                                t.text.append(ch);
                                ++m_pos;
                                continue;
                            }
                            break;
                        }
                        t.text.append(ch);
                    }
                } else if (peek() == QLatin1Char('#') && (peek(1).isDigit() || peek(1) == QLatin1Char('$'))) {
                    ++m_pos;
                    const bool hex = peek() == QLatin1Char('$');
                    if (hex)
                        ++m_pos;
                    const qsizetype d = m_pos;
                    // Hex codes consume any letters, so a non-hex letter makes toUInt fail. A code
                    // above 0xFFFF is refused too, because one QChar holds a single UTF-16 unit.
                    while (hex ? peek().isLetterOrNumber() : peek().isDigit())
                        ++m_pos;
                    bool ok = false;
                    const uint code = m_text.mid(d, m_pos - d).toUInt(&ok, hex ? 16 : 10);
                    if (!ok || code > 0xFFFF)
                        return bad(t.line, QStringLiteral("字符代码“%1”无效").arg(m_text.mid(start, 12)));
                    t.text.append(QChar(char16_t(code)));
                } else {
                    // Anything else ends the run, leaving m_pos on that character for the next
                    // token.
                    break;
                }
            }
            return t;
        }
        // A '<' that does not start a field falls through to the two-character and
        // single-character symbols.
        if (c == QLatin1Char('<')) {
            QString name;
            if (fieldAt(&name)) {
                t.kind = Token::Kind::Field;
                t.text = name;
                return t;
            }
        }
        // Two-character symbols are tried first, so that ":=" is not read as ":" followed by "=".
        static const char* pairs[] = {":=", "<>", "<=", ">=", ".."};
        for (const char* p : pairs)
            if (QStringView(m_text).mid(m_pos).startsWith(QLatin1String(p))) {
                m_pos += 2;
                t.kind = Token::Kind::Symbol;
                t.text = QLatin1String(p);
                return t;
            }
        // '{' never reaches this point because it opens a comment; a '}', '"' or any other
        // character outside this set ends up as a Bad token below.
        if (QStringLiteral("+-*/=<>()[];:,.^@").contains(c)) {
            ++m_pos;
            t.kind = Token::Kind::Symbol;
            t.text = c;
            return t;
        }
        // An unknown character is consumed and reported as a Bad token, with non-printable
        // characters shown as \x and their hex code. Lexing continues after it.
        ++m_pos;
        return bad(t.line,
                   QStringLiteral("意外的字符“%1”")
                       .arg(c.isPrint() ? QString(c)
                                        : QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))));
    }

    const QString& m_text;
    qsizetype m_pos = 0;
    // Line numbers are 1-based.
    int m_line = 1;
    bool m_stopped = false;
};

// Thrown from anywhere in the recursive descent and caught in Parser::run, at the level of a
// routine, the main block or a section.
struct ParseError {
    int line;
    QString message;
};

// Compares case-insensitively, as Pascal keywords are read. Only Ident tokens match, so a string
// 'end' never counts as the word.
bool isWord(const Token& t, const char* word) {
    return t.kind == Token::Kind::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isSymbol(const Token& t, const char* s) {
    return t.kind == Token::Kind::Symbol && t.text == QLatin1String(s);
}

// Words that end an expression or begin something else.
bool endsExpression(const Token& t) {
    static const QSet<QString> words = {"then", "do",    "of",    "to",  "downto", "else",
                                        "end",  "until", "begin", "var", "const"};
    // A Bad token counts as the end of an expression at bracket depth zero, so collection stops at
    // a lexing fault and fail() then reports that token's own message.
    if (t.kind == Token::Kind::End || t.kind == Token::Kind::Bad)
        return true;
    if (t.kind == Token::Kind::Ident)
        return words.contains(t.text.toLower());
    return isSymbol(t, ";") || isSymbol(t, ":=") || isSymbol(t, ":") || isSymbol(t, "..");
}

// Re-quotes a string token's value in Pascal form, doubling inner quotes, so the text handed to
// the expression parser and the messages show it as written: it's becomes 'it''s'.
QString quoted(const QString& s) {
    QString out = s;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Works on the flat token vector by index: m_pos is the cursor, and m_limit, when it is not -1,
// makes every index at or past it read as End.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    ScriptProgram run() {
        ScriptProgram program;
        while (peek().kind != Token::Kind::End) {
            const Token& t = peek();
            // A Bad token at the top level is recorded as a problem and skipped on its own.
            if (t.kind == Token::Kind::Bad) {
                program.problems.append({t.line, t.text});
                advance();
                continue;
            }
            if (isWord(t, "procedure") || isWord(t, "function")) {
                // The routine's end is counted before parsing, so that after a ParseError the
                // cursor still lands after the routine and the routines that follow are read.
                const qsizetype start = m_pos;
                const qsizetype end = routineEnd(start);
                auto routine = std::make_shared<ScriptRoutine>();
                routine->line = t.line;
                try {
                    parseRoutine(routine.get(), end);
                } catch (const ParseError& e) {
                    routine->error = e.message;
                    routine->errorLine = e.line;
                    routine->body.reset();
                    // A failed routine keeps its name, error and errorLine but no body. Only a
                    // fault that comes before the name is read goes to problems, because no
                    // routine entry can carry it.
                    if (routine->name.isEmpty())
                        program.problems.append({e.line, e.message});
                }
                // Routines are keyed by their lowercased name. The first routine with a given name
                // is kept, and a later one with the same name is dropped without any problem being
                // recorded.
                if (!routine->name.isEmpty() && !program.routines.contains(routine->name.toLower()))
                    program.routines.insert(routine->name.toLower(), routine);
                // The cursor is set to the counted end, wherever parsing actually stopped inside
                // the routine.
                m_pos = end;
                continue;
            }
            if (isWord(t, "begin")) {
                const qsizetype end = blockEnd(m_pos);
                auto main = std::make_shared<ScriptRoutine>();
                main->name = QStringLiteral("主程序");
                main->line = t.line;
                try {
                    // Fences reads to the block that blockEnd counted, so compound() sees the end
                    // of the fence as the end of the script.
                    m_limit = end;
                    main->body = compound();
                    if (peek().kind != Token::Kind::End && !isSymbol(peek(), "."))
                        fail(QStringLiteral("主程序之后应为“.”"));
                } catch (const ParseError& e) {
                    main->error = e.message;
                    main->errorLine = e.line;
                    main->body.reset();
                }
                m_limit = -1;
                program.main = main;
                break; // what follows "end." is not read, as a compiler would not
            }
            // A var or const section runs from the word after it up to the next top-level section
            // word, as sectionEnd finds it.
            if (isWord(t, "var") || isWord(t, "const")) {
                const qsizetype end = sectionEnd(m_pos + 1);
                try {
                    m_limit = end;
                    if (isWord(t, "var")) {
                        advance();
                        varSection(&program.globals);
                    } else {
                        advance();
                        constSection(&program.constants);
                    }
                } catch (const ParseError& e) {
                    // A fault records one problem. Declarations completed before the fault have
                    // already been pushed into program.globals, so they stay.
                    program.problems.append({e.line, e.message});
                }
                m_limit = -1;
                m_pos = end;
                continue;
            }
            // A program header is skipped through its ';'.
            if (isWord(t, "program")) {
                while (peek().kind != Token::Kind::End && !isSymbol(peek(), ";"))
                    advance();
                advance();
                continue;
            }
            // uses, type (classes, records) and everything else the subset leaves out.
            program.problems.append(
                {t.line, QStringLiteral("不支持“%1”")
                             .arg(t.kind == Token::Kind::Ident || t.kind == Token::Kind::Symbol
                                      ? excerpt(t.text, 40)
                                      : QStringLiteral("…"))});
            // Skips an unsupported top-level word and what follows it, up to the next section
            // word. sectionEnd steps over record and class bodies, so a procedure declared inside
            // a class is not read as a routine.
            m_pos = sectionEnd(m_pos + 1);
        }
        return program;
    }

private:
    // With a fence set, any index at or past m_limit reads as a shared static End token. Without
    // one, indexes clamp to the last token, which Lexer::run makes End.
    const Token& peek(qsizetype ahead = 0) const {
        const qsizetype i = m_pos + ahead;
        const qsizetype last = m_limit >= 0 ? m_limit : qsizetype(m_tokens.size()) - 1;
        static const Token end;
        if (i >= last && m_limit >= 0)
            return end;
        return m_tokens[size_t(std::min(i, qsizetype(m_tokens.size()) - 1))];
    }
    // Never moves past an End token, so loops that keep calling advance() always stop.
    const Token& advance() {
        const Token& t = peek();
        if (t.kind != Token::Kind::End)
            ++m_pos;
        return t;
    }
    int line() const {
        if (const int at = peek().line)
            return at;
        return m_pos > 0 ? m_tokens[size_t(std::min(m_pos, qsizetype(m_tokens.size())) - 1)].line : 1;
    }
    // When the next token is Bad, its own message and line are thrown instead, so a lexing fault
    // is reported rather than the syntax error it causes.
    [[noreturn]] void fail(const QString& message) const {
        if (peek().kind == Token::Kind::Bad)
            throw ParseError{peek().line, peek().text};
        throw ParseError{line(), message};
    }
    // Renders a token for messages, with strings re-quoted and fields in angle brackets, each cut
    // to 40 characters by excerpt.
    QString shown(const Token& t) const {
        switch (t.kind) {
        case Token::Kind::End:
            return QStringLiteral("结尾");
        case Token::Kind::String:
            return excerpt(quoted(t.text), 40);
        case Token::Kind::Field:
            return excerpt(QLatin1Char('<') + t.text + QLatin1Char('>'), 40);
        default:
            return excerpt(t.text, 40);
        }
    }
    void expectSymbol(const char* s) {
        if (!isSymbol(peek(), s))
            fail(QStringLiteral("应为“%1”，却是“%2”").arg(QLatin1String(s), shown(peek())));
        advance();
    }
    void expectWord(const char* w) {
        if (!isWord(peek(), w))
            fail(QStringLiteral("应为“%1”，却是“%2”").arg(QLatin1String(w), shown(peek())));
        advance();
    }
    QString identifier() {
        if (peek().kind != Token::Kind::Ident)
            fail(QStringLiteral("应为名称，却是“%1”").arg(shown(peek())));
        return advance().text;
    }

    // These are the words whose construct closes with its own "end", which blockEnd counts.
    static bool opensBlock(const Token& t) {
        return isWord(t, "begin") || isWord(t, "case") || isWord(t, "try") || isWord(t, "asm") ||
               isWord(t, "record") || isWord(t, "class");
    }
    // Where the block opened at `start` ends (after its "end"), counted without parsing so that a fault
    // inside it does not lose the routines after it.
    qsizetype blockEnd(qsizetype start) const {
        int depth = 0;
        for (qsizetype i = start; i < qsizetype(m_tokens.size()); ++i) {
            const Token& t = m_tokens[size_t(i)];
            // In an unbalanced block, the index of the End token itself is returned rather than
            // one past it.
            if (t.kind == Token::Kind::End)
                return i;
            if (opensBlock(t))
                ++depth;
            else if (isWord(t, "end") && --depth <= 0)
                return i + 1;
        }
        return qsizetype(m_tokens.size()) - 1;
    }
    // A routine's own body is the block after the bodies of any routines declared inside it.
    qsizetype routineEnd(qsizetype start) const {
        // pending counts routine headers whose bodies are still due, and each begin…end block pays
        // one off. For procedure A; procedure B; begin end; begin end; it goes 1, 2, 1, 0 and
        // returns after the second body's ';', so a nested routine stays inside the outer
        // routine's range.
        int pending = 1;
        for (qsizetype i = start + 1; i < qsizetype(m_tokens.size()); ++i) {
            const Token& t = m_tokens[size_t(i)];
            if (t.kind == Token::Kind::End)
                return i;
            if (isWord(t, "procedure") || isWord(t, "function"))
                ++pending;
            if (isWord(t, "begin")) {
                qsizetype end = blockEnd(i);
                // The ';' after a body's end belongs to that routine.
                if (end < qsizetype(m_tokens.size()) && isSymbol(m_tokens[size_t(end)], ";"))
                    ++end;
                if (--pending <= 0)
                    return end;
                // Scanning resumes at the block's end, because the loop's ++i follows.
                i = end - 1;
            }
        }
        return qsizetype(m_tokens.size()) - 1;
    }
    // The end of a section at the top level: the next word that starts another one.
    qsizetype sectionEnd(qsizetype start) const {
        for (qsizetype i = start; i < qsizetype(m_tokens.size()); ++i) {
            const Token& t = m_tokens[size_t(i)];
            if (t.kind == Token::Kind::End || t.kind == Token::Kind::Bad || isWord(t, "procedure") ||
                isWord(t, "function") || isWord(t, "begin") || isWord(t, "var") || isWord(t, "const") ||
                isWord(t, "type") || isWord(t, "uses"))
                return i;
            if (isWord(t, "record") || isWord(t, "class")) // a type's body with its own "end"
                i = blockEnd(i) - 1;
        }
        return qsizetype(m_tokens.size()) - 1;
    }

    // Maps type names case-insensitively onto the interpreter's few types. Byte, Cardinal and
    // Int64 all become Integer, and Char becomes String, so no declared size or range is kept.
    ScriptType typeName() {
        const Token& t = peek();
        if (t.kind != Token::Kind::Ident)
            fail(QStringLiteral("应为类型，却是“%1”").arg(shown(t)));
        static const QHash<QString, ScriptType> types = {
            {"string", ScriptType::String},        {"widestring", ScriptType::String},
            {"ansistring", ScriptType::String},    {"char", ScriptType::String},
            {"widechar", ScriptType::String},      {"integer", ScriptType::Integer},
            {"int64", ScriptType::Integer},        {"longint", ScriptType::Integer},
            {"cardinal", ScriptType::Integer},     {"word", ScriptType::Integer},
            {"byte", ScriptType::Integer},         {"smallint", ScriptType::Integer},
            {"shortint", ScriptType::Integer},     {"longword", ScriptType::Integer},
            {"double", ScriptType::Float},         {"extended", ScriptType::Float},
            {"currency", ScriptType::Float},       {"single", ScriptType::Float},
            {"real", ScriptType::Float},           {"boolean", ScriptType::Boolean},
            {"variant", ScriptType::Variant},      {"tdatetime", ScriptType::DateTime},
            {"tdate", ScriptType::DateTime},       {"ttime", ScriptType::DateTime},
            {"tfrxcomponent", ScriptType::Object}, {"tobject", ScriptType::Object},
            {"tfrxview", ScriptType::Object},      {"tfrxmemoview", ScriptType::Object},
            {"tfrxband", ScriptType::Object}};
        const auto it = types.constFind(t.text.toLower());
        // The report's own classes (TfrxMemoView, TfrxMasterData …) hold an object, whichever it is.
        if (it == types.constEnd() && t.text.startsWith(QLatin1String("Tfrx"), Qt::CaseInsensitive)) {
            advance();
            return ScriptType::Object;
        }
        if (it == types.constEnd())
            fail(QStringLiteral("不支持类型“%1”").arg(shown(t)));
        advance();
        return it.value();
    }

    // a, b: Type [= init]; … up to the next section word.
    void varSection(std::vector<ScriptVariable>* out) {
        // The loop stops at any word that ends an expression or starts another section, so "var a:
        // Integer; begin" ends at begin.
        while (peek().kind == Token::Kind::Ident && !endsExpression(peek()) && !isWord(peek(), "procedure") &&
               !isWord(peek(), "function") && !isWord(peek(), "type") && !isWord(peek(), "uses")) {
            QStringList names{identifier()};
            while (isSymbol(peek(), ",")) {
                advance();
                names.append(identifier());
            }
            expectSymbol(":");
            const ScriptType type = typeName();
            ExpressionPtr init;
            // The initial value's node is shared by every name in the list: in "a, b: Integer =
            // 0", both variables get the same expression.
            if (isSymbol(peek(), "=")) {
                advance();
                init = expression();
            }
            expectSymbol(";");
            // Names are stored lowercased, since names in the script are matched without regard to
            // case.
            for (const QString& n : names)
                out->push_back(ScriptVariable{n.toLower(), type, init});
        }
    }
    // An optional type after the constant's name is read and then discarded; only the value
    // expression is kept. QHash::insert lets a later constant with the same name replace an
    // earlier one.
    void constSection(QHash<QString, ExpressionPtr>* out) {
        while (peek().kind == Token::Kind::Ident && !endsExpression(peek()) && !isWord(peek(), "procedure") &&
               !isWord(peek(), "function") && !isWord(peek(), "type") && !isWord(peek(), "uses")) {
            const QString name = identifier();
            if (isSymbol(peek(), ":")) {
                advance();
                typeName();
            }
            expectSymbol("=");
            out->insert(name.toLower(), expression());
            expectSymbol(";");
        }
    }

    void parseRoutine(ScriptRoutine* r, qsizetype end) {
        m_limit = end;
        // The guard resets m_limit to -1 on every exit, a thrown ParseError included, so run()
        // goes back to reading the whole token list.
        struct Unlimit {
            qsizetype& limit;
            ~Unlimit() { limit = -1; }
        } unlimit{m_limit};
        // advance() returns the "procedure" or "function" token itself, which decides whether the
        // routine has a result.
        r->isFunction = isWord(advance(), "function");
        r->name = identifier();
        if (isSymbol(peek(), ".")) // TForm1.Method: a class's method
            fail(QStringLiteral("不支持类的方法"));
        // Parameters come in groups separated by ';', each like "a, b: Type". A leading const is
        // dropped, and var or out parameters are refused. An empty "()" adds no parameters.
        if (isSymbol(peek(), "(")) {
            advance();
            while (!isSymbol(peek(), ")")) {
                if (isWord(peek(), "var") || isWord(peek(), "out"))
                    fail(QStringLiteral("不支持 var 参数"));
                if (isWord(peek(), "const"))
                    advance();
                QStringList names{identifier()};
                while (isSymbol(peek(), ",")) {
                    advance();
                    names.append(identifier());
                }
                expectSymbol(":");
                const ScriptType type = typeName();
                for (const QString& n : names)
                    r->params.push_back(ScriptVariable{n.toLower(), type, nullptr});
                // A group not followed by ';' must be the last; the ')' is then checked by
                // expectSymbol.
                if (!isSymbol(peek(), ";"))
                    break;
                advance();
            }
            expectSymbol(")");
        }
        if (r->isFunction) {
            expectSymbol(":");
            r->result = typeName();
        }
        expectSymbol(";");
        // var and const sections may come in any order and may repeat before the body's begin.
        for (;;) {
            if (isWord(peek(), "var")) {
                advance();
                varSection(&r->locals);
            } else if (isWord(peek(), "const")) {
                // Local constants behave as variables that are set once.
                advance();
                QHash<QString, ExpressionPtr> constants;
                constSection(&constants);
                // Each constant becomes a Variant local with its value as the initializer. Their
                // order in locals follows QHash iteration, not the order in the source.
                for (auto it = constants.cbegin(); it != constants.cend(); ++it)
                    r->locals.push_back(ScriptVariable{it.key(), ScriptType::Variant, it.value()});
            } else if (isWord(peek(), "procedure") || isWord(peek(), "function")) {
                fail(QStringLiteral("不支持嵌套的过程或函数"));
            } else {
                break;
            }
        }
        r->body = compound();
        // The ';' after the body's end is optional, but any other token before the fence is an
        // error.
        if (isSymbol(peek(), ";"))
            advance();
        if (peek().kind != Token::Kind::End)
            fail(QStringLiteral("过程结束后意外的“%1”").arg(shown(peek())));
    }

    std::shared_ptr<ScriptStatement> make(ScriptStatement::Kind kind, int line) {
        auto s = std::make_shared<ScriptStatement>();
        s->kind = kind;
        s->line = line;
        return s;
    }

    // The Block statement takes the line of its begin.
    std::shared_ptr<ScriptStatement> compound() {
        const int at = line();
        expectWord("begin");
        auto block = make(ScriptStatement::Kind::Block, at);
        statementList(&block->body, "end");
        expectWord("end");
        return block;
    }
    // Reads statements up to the word `until` and leaves that word unconsumed. Empty statements
    // are dropped: "begin a; ; b; end" gives a body of two statements.
    void statementList(std::vector<ScriptStatementPtr>* out, const char* until) {
        for (;;) {
            if (isWord(peek(), until))
                return;
            if (peek().kind == Token::Kind::End)
                fail(QStringLiteral("缺少“%1”").arg(QLatin1String(until)));
            ScriptStatementPtr s = statement();
            if (s->kind != ScriptStatement::Kind::Empty)
                out->push_back(s);
            if (isSymbol(peek(), ";")) {
                advance();
                continue;
            }
            // A statement not followed by ';' must be the last one before the closing word.
            if (!isWord(peek(), until))
                fail(QStringLiteral("应为“;”，却是“%1”").arg(shown(peek())));
        }
    }

    ScriptStatementPtr statement() {
        // m_depth counts nested statement() calls. The Leave guard decrements it on every exit,
        // throws included, so the count stays right after a caught ParseError.
        if (++m_depth > ScriptParser::MaxNesting)
            fail(QStringLiteral("语句嵌套过深（超过 %1 层）").arg(ScriptParser::MaxNesting));
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{m_depth};

        const Token& t = peek();
        const int at = t.line;
        using K = ScriptStatement::Kind;
        // An empty statement consumes nothing, leaving the ';', end, until or else for the caller
        // to handle.
        if (isSymbol(t, ";") || isWord(t, "end") || isWord(t, "until") || isWord(t, "else"))
            return make(K::Empty, at);
        if (isWord(t, "begin"))
            return compound();
        // body[0] holds the then branch and body[1] the optional else. The inner statement() call
        // returns before the outer if checks for else, so an else binds to the nearest if.
        if (isWord(t, "if")) {
            advance();
            auto s = make(K::If, at);
            s->value = expression();
            expectWord("then");
            s->body.push_back(statement());
            if (isWord(peek(), "else")) {
                advance();
                s->body.push_back(statement());
            }
            return s;
        }
        if (isWord(t, "while")) {
            advance();
            auto s = make(K::While, at);
            s->value = expression();
            expectWord("do");
            s->body.push_back(statement());
            return s;
        }
        // Repeat keeps its statements in body and its until condition in value.
        if (isWord(t, "repeat")) {
            advance();
            auto s = make(K::Repeat, at);
            statementList(&s->body, "until");
            expectWord("until");
            s->value = expression();
            return s;
        }
        // name holds the loop variable as written, not lowercased. value is the start, limit is
        // the end, and downTo gives the direction.
        if (isWord(t, "for")) {
            advance();
            auto s = make(K::For, at);
            s->name = identifier();
            expectSymbol(":=");
            s->value = expression();
            if (isWord(peek(), "downto"))
                s->downTo = true;
            else if (!isWord(peek(), "to"))
                fail(QStringLiteral("应为“to”或“downto”，却是“%1”").arg(shown(peek())));
            advance();
            s->limit = expression();
            expectWord("do");
            s->body.push_back(statement());
            return s;
        }
        if (isWord(t, "case")) {
            advance();
            auto s = make(K::Case, at);
            s->value = expression();
            expectWord("of");
            while (!isWord(peek(), "end") && !isWord(peek(), "else")) {
                if (peek().kind == Token::Kind::End)
                    fail(QStringLiteral("case 缺少“end”"));
                ScriptCaseBranch branch;
                for (;;) {
                    // With stopAtComma set, a label stops at ',' and, through endsExpression, at
                    // ".." or ':'. So "1, 3..5:" gives two labels: (1, null) and (3, 5).
                    ExpressionPtr low = expression(true);
                    ExpressionPtr high;
                    if (isSymbol(peek(), "..")) {
                        advance();
                        high = expression(true);
                    }
                    branch.labels.emplace_back(low, high);
                    if (!isSymbol(peek(), ","))
                        break;
                    advance();
                }
                expectSymbol(":");
                branch.body = statement();
                s->branches.push_back(branch);
                if (isSymbol(peek(), ";"))
                    advance();
                else if (!isWord(peek(), "end") && !isWord(peek(), "else"))
                    fail(QStringLiteral("应为“;”，却是“%1”").arg(shown(peek())));
            }
            if (isWord(peek(), "else")) {
                advance();
                // The statements of the else part go into s->body, while the branches go into
                // s->branches.
                statementList(&s->body, "end");
            }
            expectWord("end");
            return s;
        }
        // An optional parenthesized value after exit is kept in value.
        if (isWord(t, "exit")) {
            advance();
            auto s = make(K::Exit, at);
            if (isSymbol(peek(), "(")) {
                advance();
                s->value = expression();
                expectSymbol(")");
            }
            return s;
        }
        if (isWord(t, "break")) {
            advance();
            return make(K::Break, at);
        }
        if (isWord(t, "continue")) {
            advance();
            return make(K::Continue, at);
        }
        // These words are refused at the start of a statement, including declarations that appear
        // inside a body.
        static const QSet<QString> unsupported = {
            "with",   "try",  "raise", "goto",      "asm",      "on",  "inherited", "label", "finally",
            "except", "type", "uses",  "procedure", "function", "var", "const",     "class", "record"};
        if (t.kind == Token::Kind::Ident && unsupported.contains(t.text.toLower()))
            fail(QStringLiteral("不支持“%1”").arg(t.text));
        if (t.kind != Token::Kind::Ident)
            fail(QStringLiteral("意外的“%1”").arg(shown(t)));

        // A name: an assignment, a call of a routine or a method, or a routine called without arguments.
        QString name;
        // A leading type cast is unwrapped, so TfrxMemoView(Sender).Memo.Text := 'x' targets the
        // name Sender.Memo.Text.
        if (!typecast(&name))
            name = advance().text;
        // A dotted path is joined into a single name; a '.' not followed by an identifier is left
        // for the checks below.
        while (isSymbol(peek(), ".") && peek(1).kind == Token::Kind::Ident) {
            advance();
            name += QLatin1Char('.') + advance().text;
        }
        ExpressionPtr index;
        // Only Report.Variables, in any case, may be indexed, and the index expression is kept in
        // index for the assignment below.
        if (isSymbol(peek(), "[")) {
            if (name.compare(QLatin1String("Report.Variables"), Qt::CaseInsensitive) != 0)
                fail(QStringLiteral("不支持下标“%1[…]”").arg(excerpt(name, 60)));
            advance();
            index = expression();
            expectSymbol("]");
        }
        if (isSymbol(peek(), ":=")) {
            advance();
            auto s = make(K::Assign, at);
            s->name = name;
            s->index = index;
            s->value = expression();
            return s;
        }
        // An indexed name must be the target of an assignment.
        if (index)
            fail(QStringLiteral("应为“:=”，却是“%1”").arg(shown(peek())));
        // Anything else is a call. Without parentheses it has no arguments, as in
        // Memo1.Memo.Clear.
        auto s = make(K::Call, at);
        s->name = name;
        if (isSymbol(peek(), "(")) {
            advance();
            if (!isSymbol(peek(), ")")) {
                for (;;) {
                    s->args.push_back(expression(true));
                    if (!isSymbol(peek(), ","))
                        break;
                    advance();
                }
            }
            expectSymbol(")");
        }
        // After a call, the next token must end the statement, so "Foo Bar" is refused.
        if (!endsExpression(peek()))
            fail(QStringLiteral("意外的“%1”").arg(shown(peek())));
        return s;
    }

    // TfrxMemoView(Sender) and the like: a type cast, which changes nothing for an interpreter that looks
    // objects up by name. Reads the cast and gives the name inside it.
    bool typecast(QString* inner) {
        const Token& t = peek();
        const bool classLike = t.kind == Token::Kind::Ident &&
                               (t.text.startsWith(QLatin1String("Tfrx"), Qt::CaseInsensitive) ||
                                t.text.compare(QLatin1String("TObject"), Qt::CaseInsensitive) == 0 ||
                                t.text.compare(QLatin1String("TComponent"), Qt::CaseInsensitive) == 0);
        // Only the exact four-token form Name(Ident) is a cast. TfrxMemoView(Self.X) is not, and
        // it falls through to be read as an ordinary name.
        if (!classLike || !isSymbol(peek(1), "(") || peek(2).kind != Token::Kind::Ident ||
            !isSymbol(peek(3), ")"))
            return false;
        *inner = peek(2).text;
        // All four tokens are consumed at once, and the inner identifier is handed back in *inner.
        m_pos += 4;
        return true;
    }

    // Collects an expression's tokens and hands their text to the expression parser, rewriting the two
    // forms it does not read: Report.Variables['x'] and set literals such as [fsBold, fsItalic].
    ExpressionPtr expression(bool stopAtComma = false) {
        const int at = line();
        QString text;
        int depth = 0;
        QList<bool> brackets; // per open "[": true for a set literal, false for Report.Variables[...]
        bool operand = false; // the last token ends an operand, so "[" would index it
        bool any = false;
        for (;;) {
            // At depth zero, a closing bracket belongs to the caller, such as the ')' of exit(…)
            // or the ']' of Report.Variables[…] in a statement, so collection stops before it.
            const Token& t = peek();
            if (depth == 0 && (endsExpression(t) || isSymbol(t, ")") || isSymbol(t, "]") ||
                               (stopAtComma && isSymbol(t, ","))))
                break;
            any = true;
            switch (t.kind) {
            case Token::Kind::Ident: {
                QString cast;
                // continue skips the advance() at the bottom of the loop, because typecast has
                // already moved m_pos.
                if (typecast(&cast)) {
                    text += cast;
                    operand = true;
                    continue;
                }
                static const QSet<QString> unsupported = {"in", "is", "as", "shl", "shr", "inherited"};
                if (unsupported.contains(t.text.toLower()))
                    fail(QStringLiteral("不支持“%1”").arg(t.text));
                // Report.Variables['Sum'] + 1 becomes " _ReportVariable_( 'Sum' ) + 1". The '[' is
                // pushed as false, so its ']' emits ')'.
                if (t.text.compare(QLatin1String("Report"), Qt::CaseInsensitive) == 0 &&
                    isSymbol(peek(1), ".") && isWord(peek(2), "Variables") && isSymbol(peek(3), "[")) {
                    m_pos += 4;
                    text += QStringLiteral(" _ReportVariable_(");
                    brackets.append(false);
                    ++depth;
                    operand = false;
                    continue;
                }
                static const QSet<QString> operators = {"and", "or", "xor", "not", "div", "mod"};
                const bool op = operators.contains(t.text.toLower());
                // Word operators are padded with blanks so they do not run into their neighbours.
                // Other identifiers are appended bare, so Memo1 . Text gives "Memo1.Text".
                text += (op ? QLatin1String(" ") : QLatin1String("")) + t.text +
                        (op ? QLatin1String(" ") : QLatin1String(""));
                operand = !op;
                break;
            }
            case Token::Kind::Number:
                text += t.text;
                operand = true;
                break;
            case Token::Kind::String:
                text += QLatin1Char(' ') + quoted(t.text) + QLatin1Char(' ');
                operand = true;
                break;
            case Token::Kind::Field:
                text += QLatin1Char('<') + t.text + QLatin1Char('>');
                operand = true;
                break;
            case Token::Kind::Symbol:
                if (isSymbol(t, "^") || isSymbol(t, "@"))
                    fail(QStringLiteral("不支持指针“%1”").arg(t.text));
                // A '(' pushes false, so commas inside it stay commas, as function arguments need.
                if (isSymbol(t, "(")) {
                    ++depth;
                    brackets.append(false);
                    text += QLatin1Char('(');
                    operand = false;
                } else if (isSymbol(t, "[")) {
                    if (operand)
                        fail(QStringLiteral("不支持下标“[…]”"));
                    ++depth;
                    brackets.append(true);
                    text += QStringLiteral("(0");
                    if (!isSymbol(peek(1), "]"))
                        text += QStringLiteral(" or ");
                    operand = false;
                } else if (isSymbol(t, ")") || isSymbol(t, "]")) {
                    if (depth == 0)
                        fail(QStringLiteral("意外的“%1”").arg(t.text));
                    --depth;
                    brackets.removeLast();
                    text += QLatin1Char(')');
                    operand = true;
                } else if (isSymbol(t, ",")) {
                    // Inside a set literal a comma becomes " or "; elsewhere it stays a comma.
                    text +=
                        !brackets.isEmpty() && brackets.last() ? QStringLiteral(" or ") : QStringLiteral(",");
                    operand = false;
                } else if (isSymbol(t, ".")) {
                    text += QLatin1Char('.');
                    operand = false;
                } else {
                    text += QLatin1Char(' ') + t.text + QLatin1Char(' ');
                    operand = false;
                }
                break;
            // Inside brackets an End or Bad token reaches this branch; fail() then reports a Bad
            // token's own message.
            default:
                fail(QStringLiteral("意外的“%1”").arg(shown(t)));
            }
            advance();
        }
        if (!any)
            fail(QStringLiteral("缺少表达式，却是“%1”").arg(shown(peek())));
        if (depth != 0)
            fail(QStringLiteral("括号不成对"));
        QString error;
        // ExpressionParser's error carries no line, so the ParseError uses the line of the
        // expression's first token. It quotes the rewritten text with its whitespace collapsed and
        // cut to 60 characters.
        ExpressionPtr node = ExpressionParser::parse(text, &error);
        if (!node)
            throw ParseError{at,
                             QStringLiteral("表达式“%1”有误：%2").arg(excerpt(text.simplified(), 60), error)};
        return node;
    }

    std::vector<Token> m_tokens;
    qsizetype m_pos = 0;
    qsizetype m_limit = -1; // the end of the routine being read; -1 for the whole script
    // The current depth of statement nesting, checked against ScriptParser::MaxNesting.
    int m_depth = 0;
};

} // namespace

ScriptProgram ScriptParser::parse(const QString& text) {
    if (text.size() > MaxLength) {
        ScriptProgram program;
        program.problems.append(
            {1, QStringLiteral("脚本过长（%1 个字符，上限 %2），不运行").arg(text.size()).arg(MaxLength)});
        return program;
    }
    Parser parser(Lexer(text).run());
    return parser.run();
}

} // namespace reports::engine
