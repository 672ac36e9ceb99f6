#include "TextCodec.h"

#include <QStringDecoder>

namespace reports::engine {

namespace {

int chineseCount(const QString& s) {
    int n = 0;
    for (const QChar c : s)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            ++n;
    return n;
}

} // namespace

QString TextCodec::decodeLegacy(const QByteArray& bytes, bool preferAnsi) {
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (preferAnsi && chineseCount(s) == 0) {
            QStringDecoder gbk("GBK");
            const QString g = gbk.isValid() ? gbk.decode(bytes) : QString();
            if (gbk.isValid() && !gbk.hasError() && chineseCount(g) > 0)
                return g;
        }
        return s;
    }
    QStringDecoder gbk("GBK");
    if (gbk.isValid()) {
        s = gbk.decode(bytes);
        if (!gbk.hasError())
            return s;
    }
    // Neither: keep what UTF-8 could make of it rather than losing the value.
    return QString::fromUtf8(bytes);
}

QString TextCodec::resolveEntities(const QString& text) {
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('&')) {
            out.append(c);
            continue;
        }
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i + 1);
        if (semi < 0 || semi - i > 12) {
            out.append(c);
            continue;
        }
        const QStringView name = QStringView(text).mid(i + 1, semi - i - 1);
        char32_t code = 0;
        bool ok = false;
        if (name.startsWith(QLatin1Char('#'))) {
            if (name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X')))
                code = name.mid(2).toUInt(&ok, 16);
            else
                code = name.mid(1).toUInt(&ok, 10);
            ok = ok && code > 0 && code <= 0x10FFFF;
        } else if (name == QLatin1String("amp")) {
            code = '&', ok = true;
        } else if (name == QLatin1String("lt")) {
            code = '<', ok = true;
        } else if (name == QLatin1String("gt")) {
            code = '>', ok = true;
        } else if (name == QLatin1String("quot")) {
            code = '"', ok = true;
        } else if (name == QLatin1String("apos")) {
            code = '\'', ok = true;
        }
        if (!ok) {
            out.append(c);
            continue;
        }
        out.append(QString::fromUcs4(&code, 1));
        i = semi;
    }
    return out;
}

QString TextCodec::escapeAttribute(const QString& text) {
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '"' || u == '&' || u == '<' || u == '>' || (u < 0x20 && u != '\t') || u == 0x7F)
            out += QStringLiteral("&#%1;").arg(u);
        else
            out.append(c);
    }
    return out;
}

} // namespace reports::engine
