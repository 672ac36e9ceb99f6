#include "PgDialect.h"

#include <QSet>

#include <vector>

namespace PgDialect {

namespace {

bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80; }
bool isIdentPart(QChar c) { return isIdentStart(c) || c.isDigit() || c == QLatin1Char('$'); }

const QSet<QString>& typeWords() {
    static const QSet<QString> words = {QStringLiteral("INTEGER"), QStringLiteral("INT"), QStringLiteral("BIGINT"),
                                        QStringLiteral("REAL"), QStringLiteral("TEXT"), QStringLiteral("NUMERIC"),
                                        QStringLiteral("VARCHAR"), QStringLiteral("DATE"), QStringLiteral("FLOAT"),
                                        QStringLiteral("DOUBLE"), QStringLiteral("BLOB"), QStringLiteral("SMALLINT")};
    return words;
}

QString quoted(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

namespace {

Translation translateWith(const QString& sql, const QHash<QString, QString>& names, QHash<QString, QString>* aliases);

} // namespace

Translation translate(const QString& sql, const QHash<QString, QString>& names) {
    // The first pass only learns the aliases, so that "Group By M" finds the column named "AS M".
    QHash<QString, QString> aliases;
    translateWith(sql, names, &aliases);
    if (aliases.isEmpty())
        return translateWith(sql, names, nullptr);
    QHash<QString, QString> all = names;
    for (auto it = aliases.cbegin(); it != aliases.cend(); ++it)
        if (!all.contains(it.key()))
            all.insert(it.key(), it.value());
    return translateWith(sql, all, nullptr);
}

namespace {

// An ORDER BY being copied. The file engine sorts no value (NULL) before every other, the server after every
// other: each sort term gets NULLS FIRST (or LAST when descending) unless it says where its NULLs go.
struct OrderClause {
    int depth = 0;    // the brackets around the clause
    bool any = false; // the current term has something in it
    bool nulls = false;
    QString lastWord;
};

void endTerm(OrderClause& clause, QString& out) {
    if (clause.any && !clause.nulls)
        out += clause.lastWord == QLatin1String("DESC") ? QStringLiteral("\nNULLS LAST") : QStringLiteral("\nNULLS FIRST");
    clause.any = clause.nulls = false;
    clause.lastWord.clear();
}

Translation translateWith(const QString& sql, const QHash<QString, QString>& names, QHash<QString, QString>* aliases) {
    Translation t;
    QString& out = t.sql;
    out.reserve(sql.size() + 16);
    const int n = int(sql.size());
    QString previousWord; // the last keyword or name, upper-cased, for AS and COLLATE
    std::vector<OrderClause> orders;
    int depth = 0;
    // Words that end a sort clause at its own depth.
    static const QSet<QString> afterOrder = {QStringLiteral("LIMIT"), QStringLiteral("OFFSET"), QStringLiteral("FETCH"),
                                             QStringLiteral("FOR"), QStringLiteral("UNION"), QStringLiteral("EXCEPT"),
                                             QStringLiteral("INTERSECT"), QStringLiteral("ROWS"), QStringLiteral("RANGE"),
                                             QStringLiteral("GROUPS")};
    auto inOrder = [&] { return !orders.empty() && orders.back().depth == depth; };
    // The server's LIKE takes "\\" as an escape unless told otherwise; the file engine's has none. Every pattern
    // without an ESCAPE of its own gets ESCAPE '' where it ends, so that a backslash is text on both engines.
    // A pattern ends at its depth with a word that starts the next clause or condition, a comma, a closing
    // bracket or the end of the statement.
    std::vector<int> likes; // depths of patterns still open
    static const QSet<QString> afterPattern = {
        QStringLiteral("AND"),   QStringLiteral("OR"),     QStringLiteral("ORDER"),  QStringLiteral("GROUP"),
        QStringLiteral("HAVING"), QStringLiteral("LIMIT"), QStringLiteral("OFFSET"), QStringLiteral("THEN"),
        QStringLiteral("ELSE"),  QStringLiteral("END"),    QStringLiteral("WHEN"),   QStringLiteral("UNION"),
        QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT"), QStringLiteral("WHERE"), QStringLiteral("FROM"),
        QStringLiteral("AS"),    QStringLiteral("IS"),     QStringLiteral("NOT"),    QStringLiteral("ASC"),
        QStringLiteral("DESC"),  QStringLiteral("FOR")};
    auto endPatterns = [&](int atDepth) {
        while (!likes.empty() && likes.back() >= atDepth) {
            likes.pop_back();
            qsizetype at = out.size();
            while (at > 0 && out.at(at - 1).isSpace())
                --at;
            // After a line comment the words go on the next line.
            const bool comment = out.lastIndexOf(QLatin1String("--"), at - 1) > out.lastIndexOf(QLatin1Char('\n'), at - 1);
            out.insert(at, comment ? QStringLiteral("\nESCAPE ''") : QStringLiteral(" ESCAPE ''"));
        }
    };
    int i = 0;
    while (i < n) {
        if (inOrder() && !sql.at(i).isSpace())
            orders.back().any = true;
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) {
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && sql.at(j + 1) == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j + 1 - i);
            i = j + 1;
            previousWord.clear();
            continue;
        }
        // "[" quotes a name in the file engine's dialect, but opens an array or a subscript after ARRAY,
        // a name or a closing bracket.
        const QChar before = out.isEmpty() ? QChar() : out.back();
        const bool subscript = c == QLatin1Char('[') &&
                               (previousWord == QLatin1String("ARRAY") || isIdentPart(before) ||
                                before == QLatin1Char(')') || before == QLatin1Char(']'));
        if (!subscript && (c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`'))) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            QString name;
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == close) {
                    if (close != QLatin1Char(']') && j + 1 < n && sql.at(j + 1) == close) {
                        name += close;
                        j += 2;
                        continue;
                    }
                    break;
                }
                name += sql.at(j++);
            }
            out += quoted(names.value(name.toLower(), name));
            i = j + 1;
            if (t.firstWord.isEmpty())
                t.firstWord = QStringLiteral("?");
            previousWord = QStringLiteral("\"");
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out += sql.mid(i, j - i);
            i = j;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += sql.mid(i, j - i);
            i = j;
            continue;
        }
        if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++t.parameters);
            ++i;
            previousWord.clear();
            continue;
        }
        if (c.isDigit()) {
            int j = i;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('.')))
                ++j;
            out += sql.mid(i, j - i);
            i = j;
            previousWord.clear();
            continue;
        }
        if (isIdentStart(c)) {
            int j = i;
            while (j < n && isIdentPart(sql.at(j)))
                ++j;
            const QString word = sql.mid(i, j - i);
            const QString upper = word.toUpper();
            // A function is called with its bracket right after the name; "INSERT INTO T (a, b)" names a table.
            const bool call = j < n && sql.at(j) == QLatin1Char('(');
            if (t.firstWord.isEmpty())
                t.firstWord = upper;
            if (inOrder()) {
                if (afterOrder.contains(upper)) {
                    endTerm(orders.back(), out);
                    orders.pop_back();
                    out += QLatin1Char(' ');
                } else if (upper == QLatin1String("NULLS")) {
                    orders.back().nulls = true;
                } else {
                    orders.back().lastWord = upper;
                }
            }
            if (upper == QLatin1String("BY") && previousWord == QLatin1String("ORDER")) {
                out += word;
                previousWord = upper;
                i = j;
                orders.push_back(OrderClause{depth});
                continue;
            }
            if (!likes.empty() && likes.back() == depth) {
                if (upper == QLatin1String("ESCAPE"))
                    likes.pop_back();
                else if (afterPattern.contains(upper))
                    endPatterns(depth);
            }
            if (upper == QLatin1String("LIKE")) {
                out += QStringLiteral("ILIKE");
                likes.push_back(depth);
            } else if (upper == QLatin1String("GLOB")) {
                out += QStringLiteral("OPERATOR(#~#)");
            } else if (upper == QLatin1String("CHAR") && call) {
                out += QStringLiteral("chr");
            } else if (previousWord == QLatin1String("COLLATE")) {
                out += quoted(word.toLower());
            } else if (previousWord == QLatin1String("AS") && !typeWords().contains(upper)) {
                out += quoted(names.value(word.toLower(), word));
                if (aliases)
                    aliases->insert(word.toLower(), word);
            } else if (!call && names.contains(word.toLower())) {
                out += quoted(names.value(word.toLower()));
            } else {
                out += word;
            }
            previousWord = upper;
            i = j;
            continue;
        }
        if (!c.isSpace())
            previousWord.clear();
        if (c == QLatin1Char(')'))
            endPatterns(depth);
        else if (c == QLatin1Char(',') || c == QLatin1Char(';'))
            endPatterns(depth);
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(';')) {
            if (inOrder()) {
                endTerm(orders.back(), out);
                orders.pop_back();
            }
            if (c == QLatin1Char(')'))
                --depth;
        } else if (c == QLatin1Char(',') && inOrder()) {
            endTerm(orders.back(), out);
        }
        out += c;
        ++i;
    }
    endPatterns(0);
    while (!orders.empty()) {
        endTerm(orders.back(), out);
        orders.pop_back();
    }
    return t;
}

} // namespace

} // namespace PgDialect
