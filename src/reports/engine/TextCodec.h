#pragma once

#include <QByteArray>
#include <QString>

namespace reports::engine {

// Text in templates written on Chinese Windows mixes UTF-8 with the ANSI code page (GBK). These helpers pick
// the right one per value and write the numeric entities the format uses.
class TextCodec {
public:
    // UTF-8 when the bytes are valid UTF-8, otherwise GBK. With preferAnsi (a value the writer kept in its
    // code page), bytes that read as UTF-8 without a single Chinese character but as GBK with some are GBK:
    // short GBK texts such as "卢" (C2 AC) are valid UTF-8 ("¬") by accident.
    static QString decodeLegacy(const QByteArray& bytes, bool preferAnsi = false);
    // Resolves &#N; &#xH; &amp; &lt; &gt; &quot; &apos;; anything else stays as written.
    static QString resolveEntities(const QString& text);
    // Numeric references for " & < > and every control character but the tab.
    static QString escapeAttribute(const QString& text);
};

} // namespace reports::engine
