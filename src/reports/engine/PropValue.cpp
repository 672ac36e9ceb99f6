/*
 * Reads a property value as text, and compares values field by field, recursing into list and set
 * items.
 */
#include "PropValue.h"

#include "TextCodec.h"

namespace reports::engine {

QString PropValue::text() const {
    switch (tag) {
    case WString:
        // The bytes are taken as UTF-16 code units in host byte order; an odd last byte is dropped
        // by the halving.
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    case Utf8String:
        return QString::fromUtf8(bytes);
    default:
        return TextCodec::decodeLegacy(bytes);
    }
}

bool PropValue::operator==(const PropValue& other) const {
    if (tag != other.tag || integer != other.integer || bytes != other.bytes ||
        items.size() != other.items.size())
        return false;
    // Items compare in order, so the same names in another order make two sets differ.
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!(items.at(i) == other.items.at(i)))
            return false;
    return true;
}

} // namespace reports::engine
