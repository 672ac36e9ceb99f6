/*
 * Breaks a memo's text into an ordered list of segments: literal runs, and expressions found
 * between an open and a close delimiter. scan walks the text once, gathering literal characters
 * until it meets an opener, then looks ahead for the closer that matches it. Each expression it
 * finds goes through splitInlineFormat, which moves a trailing format such as "#n%2.2f" out of the
 * expression's text. Pending literal text is emitted before each expression, so the segments keep
 * the text's order.
 */
#include "MemoTextScanner.h"

namespace reports::engine {

namespace {

// Splits "expr #n%2.2f" into the expression and its format. A '#' only starts a format after a blank or
// the end of an operand, so that Page# and TotalPages# stay names.
void splitInlineFormat(MemoSegment* seg) {
    const QString& t = seg->text;
    QChar quote;
    // The bound keeps t.at(i + 1) valid, so a '#' that is the last character never starts a
    // format.
    for (qsizetype i = 0; i + 1 < t.size(); ++i) {
        const QChar c = t.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c != QLatin1Char('#') || i == 0)
            continue;
        const QChar before = t.at(i - 1);
        const QChar kind = t.at(i + 1).toLower();
        if (!(before.isSpace() || before == QLatin1Char(')') || before == QLatin1Char('>') ||
              before == QLatin1Char('\'') || before == QLatin1Char('"') || before == QLatin1Char('}')))
            continue;
        if (kind != QLatin1Char('n') && kind != QLatin1Char('d') && kind != QLatin1Char('b'))
            continue;
        // The kind is stored lowercased, so "#N" and "#n" select the same kind.
        seg->formatKind = kind;
        seg->format = t.mid(i + 2);
        // For "Sum #n%2.2f" the '#' is at index 4, after a blank, which gives kind 'n', format
        // "%2.2f" and text "Sum".
        seg->text = t.left(i).trimmed();
        return;
    }
}

} // namespace

QList<MemoSegment> MemoTextScanner::scan(const QString& text, const QString& delimiters) {
    QString open = QStringLiteral("[");
    QString close = QStringLiteral("]");
    // The split is at the first comma, which must have text on both sides: "<%,%>" gives "<%" and
    // "%>", while ",]" or "[" keep the brackets.
    const qsizetype comma = delimiters.indexOf(QLatin1Char(','));
    if (comma > 0 && comma + 1 < delimiters.size()) {
        open = delimiters.left(comma);
        close = delimiters.mid(comma + 1);
    }

    QList<MemoSegment> out;
    QString literal;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (!QStringView(text).mid(i).startsWith(open)) {
            literal.append(text.at(i++));
            continue;
        }
        // Find the matching close, counting nested opens and stepping over quoted parts.
        int depth = 1;
        qsizetype j = i + open.size();
        QChar quote;
        while (j < n) {
            const QChar c = text.at(j);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                ++j;
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
                ++j;
                continue;
            }
            // The closer is tested before the opener, so when both are the same string, the next
            // occurrence after an opener closes it.
            if (QStringView(text).mid(j).startsWith(close)) {
                if (--depth == 0)
                    break;
                j += close.size();
                continue;
            }
            if (QStringView(text).mid(j).startsWith(open)) {
                ++depth;
                j += open.size();
                continue;
            }
            ++j;
        }
        // For "a[b" the search runs off the end, so "a" and "[b" become one literal segment.
        if (j >= n) { // never closed: the rest is text
            literal.append(text.mid(i));
            break;
        }
        if (!literal.isEmpty()) {
            out.append({false, literal, QChar(), QString()});
            literal.clear();
        }
        // For "[a[b]c]" the inner pair raises and then lowers the depth, and the segment text is
        // "a[b]c".
        MemoSegment seg{true, text.mid(i + open.size(), j - i - open.size()), QChar(), QString()};
        splitInlineFormat(&seg);
        out.append(seg);
        i = j + close.size();
    }
    if (!literal.isEmpty())
        out.append({false, literal, QChar(), QString()});
    return out;
}

} // namespace reports::engine
