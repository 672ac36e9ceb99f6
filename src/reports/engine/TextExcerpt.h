#pragma once

#include <QString>

namespace reports::engine {

// Messages quote what a template says; a memo of a megabyte quoted whole would bury the message itself.
inline QString excerpt(const QString& text, qsizetype max = 80) {
    if (text.size() <= max)
        return text;
    return text.left(max) + QStringLiteral("…（共 %1 个字符）").arg(text.size());
}

// The last guard before a message reaches the user: every quoted part (“…”) longer than 200 characters, and
// every run of that length without a blank or a bracket (a name or a class of a megabyte), is cut to an
// excerpt; a message still too long is cut as a whole.
inline QString boundedMessage(const QString& message) {
    constexpr qsizetype MaxQuoted = 200;
    constexpr qsizetype MaxMessage = 500;
    if (message.size() <= MaxQuoted)
        return message;
    const auto isBreak = [](QChar c) {
        return c.isSpace() || c == QChar(0x201C) || c == QChar(0x201D) || c == QChar(0xFF08) ||
               c == QChar(0xFF09) || c == QChar(0xFF1A) || c == QChar(0xFF0C) || c == QChar(0x3002) ||
               c == QLatin1Char('<') || c == QLatin1Char('>');
    };
    QString out;
    qsizetype i = 0;
    while (i < message.size()) {
        const QChar c = message.at(i);
        if (c == QChar(0x201C)) {
            const qsizetype close = message.indexOf(QChar(0x201D), i + 1);
            if (close > i) {
                const QString quoted = message.mid(i + 1, close - i - 1);
                out += QChar(0x201C) + (quoted.size() > MaxQuoted ? excerpt(quoted) : quoted) + QChar(0x201D);
                i = close + 1;
                continue;
            }
        }
        if (isBreak(c)) {
            out += c;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < message.size() && !isBreak(message.at(end)))
            ++end;
        const QString run = message.mid(i, end - i);
        out += run.size() > MaxQuoted ? excerpt(run) : run;
        i = end;
    }
    if (out.size() > MaxMessage)
        out = out.left(MaxMessage) + QStringLiteral("…（消息共 %1 个字符，已截断）").arg(out.size());
    return out;
}

} // namespace reports::engine
