#pragma once

#include "PropValue.h"

#include <QByteArray>
#include <QList>
#include <utility>

namespace reports::engine {

// The binary property stream behind PropData="hex" attributes: repeated (short-string name, tagged value).
class PropDataStream {
public:
    using Entry = std::pair<QByteArray, PropValue>;

    // Returns false for a stream that is cut short or holds a tag this reader does not know.
    static bool decode(const QByteArray& bytes, QList<Entry>* entries);
    static QByteArray encode(const QList<Entry>& entries);

    static bool decodeHex(const QString& hex, QList<Entry>* entries);
    static QString encodeHex(const QList<Entry>& entries);
};

} // namespace reports::engine
