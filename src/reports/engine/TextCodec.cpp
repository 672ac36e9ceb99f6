/*
 * Turns the raw bytes of template values into text by choosing between UTF-8 and a Windows code
 * page, and converts between text and the numeric entity form used in attributes. decodeLegacy
 * relies on the anonymous helpers. converterName maps a code page to a QStringDecoder name.
 * cjkCount and hasNoLetter judge which reading is plausible. codePageOfCharset and isKnownCodePage
 * give callers the code page to pass in; isKnownCodePage opens each converter only once, on its
 * first call, and keeps the result in a static set.
 */
#include "TextCodec.h"

#include <QSet>
#include <QStringDecoder>

namespace reports::engine {

namespace {

// CJK ideographs and Japanese kana: what a CJK code page's text has and accidental UTF-8 has not.
int cjkCount(const QString& s) {
    int n = 0;
    // Counts the CJK Unified Ideographs block (4E00–9FFF) and hiragana and katakana (3040–30FF).
    // Hangul is not counted, so a 949 reading made only of Hangul scores zero and never wins the
    // preferAnsi switch in decodeLegacy.
    for (const QChar c : s)
        if ((c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) ||
            (c.unicode() >= 0x3040 && c.unicode() <= 0x30FF))
            ++n;
    return n;
}

// Windows' tables give every byte some code point, so bytes that are no text in a code page still "decode":
// to the private use area (GBK's FF, its user-defined rows) or to C1 controls (1251's 98). Neither is in any
// text a template holds, so they mark bytes the code page cannot read, as U+FFFD does.
bool hasNoLetter(const QString& s) {
    // A single such character anywhere rejects the whole reading: C1 controls 80–9F, the private
    // use area E000–F8FF, or U+FFFD.
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if ((u >= 0x80 && u <= 0x9F) || (u >= 0xE000 && u <= 0xF8FF) || u == 0xFFFD)
            return true;
    }
    return false;
}

bool isCjkCodePage(int codePage) {
    return codePage == 936 || codePage == 950 || codePage == 932 || codePage == 949;
}

// Gives nullptr for any code page outside this list; decodeLegacy then falls back to the 936
// converter.
const char* converterName(int codePage) {
    switch (codePage) {
    case 936:
        return "GBK";
    case 950:
        return "Big5";
    case 932:
        return "Shift_JIS";
    case 949:
        return "windows-949";
    case 874:
        return "windows-874";
    case 1250:
        return "windows-1250";
    case 1251:
        return "windows-1251";
    case 1252:
        return "windows-1252";
    case 1253:
        return "windows-1253";
    case 1254:
        return "windows-1254";
    case 1255:
        return "windows-1255";
    case 1256:
        return "windows-1256";
    case 1257:
        return "windows-1257";
    case 1258:
        return "windows-1258";
    default:
        return nullptr;
    }
}

} // namespace

// A result of 0 is safe to pass to decodeLegacy. converterName(0) is null there, so GBK is used,
// and isCjkCodePage(0) is false, so preferAnsi has no effect.
int TextCodec::codePageOfCharset(int charset) {
    switch (charset) {
    case 128: // SHIFTJIS_CHARSET
        return 932;
    case 129: // HANGEUL_CHARSET
        return 949;
    case 134: // GB2312_CHARSET
        return 936;
    case 136: // CHINESEBIG5_CHARSET
        return 950;
    case 161: // GREEK_CHARSET
        return 1253;
    case 162: // TURKISH_CHARSET
        return 1254;
    case 163: // VIETNAMESE_CHARSET
        return 1258;
    case 177: // HEBREW_CHARSET
        return 1255;
    case 178: // ARABIC_CHARSET
        return 1256;
    case 186: // BALTIC_CHARSET
        return 1257;
    case 204: // RUSSIAN_CHARSET
        return 1251;
    case 222: // THAI_CHARSET
        return 874;
    case 238: // EASTEUROPE_CHARSET
        return 1250;
    default: // ANSI, DEFAULT, SYMBOL, OEM …: the writer's own code page
        return 0;
    }
}

bool TextCodec::isKnownCodePage(int codePage) {
    // Opening a converter costs; a template asks for every object's font.
    static const QSet<int> known = [] {
        // A name the Qt build cannot open yields an invalid decoder, and that code page is left
        // out. The set therefore reflects the converters available at run time.
        QSet<int> found;
        for (int cp : {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258})
            if (QStringDecoder(converterName(cp)).isValid())
                found.insert(cp);
        return found;
    }();
    return known.contains(codePage);
}

QString TextCodec::decodeLegacy(const QByteArray& bytes, bool preferAnsi, int codePage, bool* failed) {
    if (failed)
        *failed = false;
    // Pure ASCII reads the same in UTF-8 and in every listed code page, so it returns without
    // opening a decoder. An empty array also takes this path and gives an empty string.
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(bytes);
    const char* name = converterName(codePage);
    if (!name)
        name = converterName(936);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError()) {
        // The switch needs all three conditions: the UTF-8 reading has no CJK character, the
        // code-page reading decodes without error, and that reading has at least one CJK
        // character. A UTF-8 reading that already contains CJK text is always kept.
        if (preferAnsi && isCjkCodePage(codePage) && cjkCount(s) == 0) {
            QStringDecoder ansi(name, QStringDecoder::Flag::Stateless);
            const QString g = ansi.isValid() ? ansi.decode(bytes) : QString();
            if (ansi.isValid() && !ansi.hasError() && cjkCount(g) > 0)
                return g;
        }
        return s;
    }
    // The bytes are not valid UTF-8, so the code page is tried next. A reading with a decode
    // error, a C1 control or a private-use character is still returned, but flagged as failed.
    QStringDecoder ansi(name, QStringDecoder::Flag::Stateless);
    if (ansi.isValid()) {
        const QString a = ansi.decode(bytes);
        if (!ansi.hasError() && !hasNoLetter(a))
            return a;
        if (failed)
            *failed = true;
        return a;
    }
    // Reached only when not even the 936 fallback converter exists; the UTF-8 reading, with U+FFFD
    // for its invalid sequences, is returned as failed.
    if (failed)
        *failed = true;
    return QString::fromUtf8(bytes);
}

QString TextCodec::resolveEntities(const QString& text) {
    // Text without '&' is returned as it is, with no copy built.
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
        // A ';' more than 12 characters past the '&', or none at all, means no entity starts here.
        // The '&' is kept and scanning resumes at the next character, so "a & b" survives
        // unchanged.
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
            // A numeric reference must name a code point from 1 to 10FFFF; "&#0;" and larger
            // numbers stay as written.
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
        // Jumping to the ';' lets the loop's ++i continue after the entity, so a result is never
        // resolved twice: "&amp;lt;" gives "&lt;", not "<".
        i = semi;
    }
    return out;
}

QString TextCodec::escapeAttribute(const QString& text) {
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // Each escaped character becomes its decimal number: '"' gives "&#34;" and a newline gives
        // "&#10;". resolveEntities reads these back.
        if (u == '"' || u == '&' || u == '<' || u == '>' || (u < 0x20 && u != '\t') || u == 0x7F)
            out += QStringLiteral("&#%1;").arg(u);
        else
            out.append(c);
    }
    return out;
}

} // namespace reports::engine
