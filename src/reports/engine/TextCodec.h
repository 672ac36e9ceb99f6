#pragma once

#include <QByteArray>
#include <QString>

namespace reports::engine {

// Text in templates written on Chinese Windows mixes UTF-8 with the ANSI code page (GBK). These helpers pick
// the right one per value and write the numeric entities the format uses.
class TextCodec {
public:
    // UTF-8 when the bytes are valid UTF-8, otherwise GBK.
    static QString decodeLegacy(const QByteArray& bytes);
    // Resolves &#N; &#xH; &amp; &lt; &gt; &quot; &apos;; anything else stays as written.
    static QString resolveEntities(const QString& text);
    // Numeric references for " & < > and every control character but the tab.
    static QString escapeAttribute(const QString& text);
};

} // namespace reports::engine
