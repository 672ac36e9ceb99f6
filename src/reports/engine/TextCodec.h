#pragma once

#include <QByteArray>
#include <QString>

namespace reports::engine {

// Text in templates written on Chinese Windows mixes UTF-8 with the ANSI code page (GBK). These helpers pick
// the right one per value and write the numeric entities the format uses.
class TextCodec {
public:
    // The Windows code page of a font's character set (Font.Charset): 134 -> 936 (GBK), 204 -> 1251 …;
    // 0 for the default and symbol sets and for numbers no code page belongs to.
    static int codePageOfCharset(int charset);
    // Whether a converter for the code page exists here (936, 950, 1250 … 1258, 932, 949, 874, 1252).
    static bool isKnownCodePage(int codePage);

    // UTF-8 when the bytes are valid UTF-8, otherwise the Windows code page codePage (936 GBK by default).
    // With preferAnsi (a value the writer kept in its code page), bytes that read as UTF-8 without a single
    // CJK character but in a CJK code page with some are that code page: short GBK texts such as "卢" (C2 AC)
    // are valid UTF-8 ("¬") by accident. failed, when given, tells that the bytes are neither; the text is
    // then the best reading, with U+FFFD where nothing fits.
    static QString decodeLegacy(const QByteArray& bytes, bool preferAnsi = false, int codePage = 936,
                                bool* failed = nullptr);
    // Resolves &#N; &#xH; &amp; &lt; &gt; &quot; &apos;; anything else stays as written.
    static QString resolveEntities(const QString& text);
    // Numeric references for " & < > and every control character but the tab.
    static QString escapeAttribute(const QString& text);
};

} // namespace reports::engine
