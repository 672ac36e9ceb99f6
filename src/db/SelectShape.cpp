#include "SelectShape.h"

#include <QSet>

namespace {

bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isWordPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Index just past the literal, quoted name or comment that starts at i, or i when none starts there.
int skipOpaque(const QString& sql, int i) {
    const int n = int(sql.size());
    const QChar c = sql.at(i);
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
        // A doubled quote inside a literal reads as the literal ending and a new one starting: same result.
        const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
        int j = i + 1;
        while (j < n && sql.at(j) != close)
            ++j;
        return std::min(j + 1, n);
    }
    if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
        int j = i + 2;
        while (j < n && sql.at(j) != QLatin1Char('\n'))
            ++j;
        return j;
    }
    if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
        const int end = sql.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? n : end + 2;
    }
    return i;
}

// The next character that is not blank, a comment or the end, from i on.
int skipBlank(const QString& sql, int i) {
    const int n = int(sql.size());
    while (i < n) {
        if (sql.at(i).isSpace()) {
            ++i;
            continue;
        }
        const bool comment = sql.at(i) == QLatin1Char('-') || sql.at(i) == QLatin1Char('/');
        const int j = comment ? skipOpaque(sql, i) : i;
        if (j == i)
            break;
        i = j;
    }
    return i;
}

} // namespace

SelectShape scanSelect(const QString& sql) {
    // Words that make one result row stand for other than one stored row, or for rows of several tables.
    static const QSet<QString> blocking = {
        QStringLiteral("DISTINCT"), QStringLiteral("GROUP"),     QStringLiteral("HAVING"),
        QStringLiteral("UNION"),    QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),
        QStringLiteral("JOIN"),     QStringLiteral("VALUES"),
    };
    static const QSet<QString> aggregates = {
        QStringLiteral("COUNT"), QStringLiteral("SUM"),   QStringLiteral("AVG"),          QStringLiteral("MIN"),
        QStringLiteral("MAX"),   QStringLiteral("TOTAL"), QStringLiteral("GROUP_CONCAT"),
    };
    // Words after which a comma or parenthesis no longer belongs to the list of tables.
    static const QSet<QString> endOfFrom = {QStringLiteral("WHERE"), QStringLiteral("ORDER"),
                                            QStringLiteral("LIMIT")};
    // Words after which the rows come in an order of the statement's own, or only some of them.
    static const QSet<QString> ordering = {QStringLiteral("ORDER"), QStringLiteral("LIMIT"), QStringLiteral("OFFSET"),
                                           QStringLiteral("FETCH"), QStringLiteral("FOR")};

    SelectShape shape;
    const int n = int(sql.size());
    int depth = 0;
    bool sawSelect = false;
    bool inFrom = false;
    bool blocked = false;
    int i = 0;
    while (i < n) {
        const int past = skipOpaque(sql, i);
        if (past != i) {
            i = past;
            continue;
        }
        const QChar c = sql.at(i);
        if (c == QLatin1Char('(')) {
            if (depth == 0 && inFrom)
                blocked = true; // a subquery or table function as the source
            ++depth;
            ++i;
            continue;
        }
        if (c == QLatin1Char(')')) {
            --depth;
            ++i;
            continue;
        }
        if (depth == 0 && inFrom && c == QLatin1Char(','))
            blocked = true; // the old spelling of a join
        if (!isWordStart(c)) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && isWordPart(sql.at(j)))
            ++j;
        if (depth == 0) {
            const QString word = sql.mid(i, j - i).toUpper();
            if (!sawSelect) {
                if (word != QLatin1String("SELECT"))
                    return shape; // WITH, VALUES, or no query at all
                sawSelect = true;
            } else if (word == QLatin1String("FROM") && shape.fromPos < 0) {
                shape.fromPos = i;
                inFrom = true;
            } else if (blocking.contains(word)) {
                blocked = true;
            } else if (shape.fromPos < 0 && aggregates.contains(word)) {
                const int next = skipBlank(sql, j);
                if (next < n && sql.at(next) == QLatin1Char('('))
                    blocked = true;
            } else if (endOfFrom.contains(word) || ordering.contains(word)) {
                inFrom = false;
            }
            if (shape.fromPos >= 0 && ordering.contains(word))
                shape.ordered = true;
        }
        i = j;
    }
    shape.simple = sawSelect && shape.fromPos > 0 && !blocked;
    return shape;
}
