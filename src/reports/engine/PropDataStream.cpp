/*
 * Reads and writes the binary property stream held by PropData hex attributes. decode() runs a
 * Reader over the bytes, taking a short-string name and one recursive tagged value per entry until
 * the bytes run out. encode() writes the same layout through writeValue(), and the hex pair wraps
 * both in hex text. Every read goes through take(), which refuses to pass the end, so a stream
 * that is cut short makes decode() return false instead.
 */
#include "PropDataStream.h"

#include <QtEndian>

namespace reports::engine {

namespace {

// A cursor over bytes it does not own: the array must outlive the reader, which decode() ensures
// by keeping both within one call.
class Reader {
public:
    explicit Reader(const QByteArray& data) : m_data(data) {}

    bool atEnd() const { return m_pos >= m_data.size(); }
    // Lengths come from the file: compared with what is left, so that a huge one cannot wrap around.
    bool take(qint64 n, QByteArray* out) {
        // A negative length also fails, which catches a 32-bit length read with its top bit set.
        if (n < 0 || n > qint64(m_data.size() - m_pos))
            return false;
        *out = m_data.mid(m_pos, n);
        m_pos += n;
        return true;
    }
    bool byte(quint8* out) {
        if (atEnd())
            return false;
        *out = quint8(m_data.at(m_pos++));
        return true;
    }
    // One length byte, so at most 255 bytes follow.
    bool shortString(QByteArray* out) {
        quint8 len = 0;
        return byte(&len) && take(len, out);
    }
    bool int32(qint32* out) {
        QByteArray b;
        if (!take(4, &b))
            return false;
        *out = qFromLittleEndian<qint32>(b.constData());
        return true;
    }

    bool value(PropValue* v, int depth) {
        // Lists nested deeper than 32 fail, so a run of list tags cannot recurse without bound.
        if (depth > 32)
            return false;
        if (!byte(&v->tag))
            return false;
        QByteArray b;
        switch (v->tag) {
        case PropValue::Null:
        case PropValue::False:
        case PropValue::True:
        case PropValue::Nil:
            return true;
        case PropValue::List:
            for (;;) {
                if (atEnd())
                    return false;
                // A zero byte where a tag would be ends the list and is consumed, so a Null value
                // can never be a list item.
                if (m_data.at(m_pos) == 0) {
                    ++m_pos;
                    return true;
                }
                PropValue item;
                if (!value(&item, depth + 1))
                    return false;
                v->items.append(item);
            }
        // Integer kinds are read little-endian and sign-extended into the 64-bit integer field.
        case PropValue::Int8:
            if (!take(1, &b))
                return false;
            v->integer = qint8(b.at(0));
            return true;
        case PropValue::Int16:
            if (!take(2, &b))
                return false;
            v->integer = qFromLittleEndian<qint16>(b.constData());
            return true;
        case PropValue::Int32:
            if (!take(4, &b))
                return false;
            v->integer = qFromLittleEndian<qint32>(b.constData());
            return true;
        case PropValue::Int64:
            if (!take(8, &b))
                return false;
            v->integer = qFromLittleEndian<qint64>(b.constData());
            return true;
        // Floating, currency and date kinds keep their raw bytes: 10 for Extended, 4 for Single, 8
        // for the rest.
        case PropValue::Extended:
            return take(10, &v->bytes);
        case PropValue::Single:
            return take(4, &v->bytes);
        case PropValue::Currency:
        case PropValue::Date:
        case PropValue::Double:
            return take(8, &v->bytes);
        case PropValue::String:
        case PropValue::Ident:
            return shortString(&v->bytes);
        case PropValue::Set:
            // A Set is a run of short-string names ended by an empty one; each name becomes a
            // String item.
            for (;;) {
                PropValue name;
                name.tag = PropValue::String;
                if (!shortString(&name.bytes))
                    return false;
                if (name.bytes.isEmpty())
                    return true;
                v->items.append(name);
            }
        case PropValue::LString:
        case PropValue::Utf8String:
        case PropValue::Binary: {
            qint32 len = 0;
            return int32(&len) && take(len, &v->bytes);
        }
        case PropValue::WString: {
            qint32 len = 0;
            // The length counts UTF-16 code units, so twice as many bytes are taken. It is widened
            // to 64 bits first, so the doubling cannot overflow.
            return int32(&len) && take(qint64(len) * 2, &v->bytes);
        }
        // An unknown tag fails the whole decode, since its size cannot be known.
        default:
            return false;
        }
    }

private:
    const QByteArray& m_data;
    qsizetype m_pos = 0;
};

void putInt32(QByteArray* out, qint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out->append(b, 4);
}

void writeValue(const PropValue& v, QByteArray* out) {
    // Writes the layout that Reader::value() reads, tag first.
    out->append(char(v.tag));
    switch (v.tag) {
    case PropValue::List:
        for (const PropValue& item : v.items)
            writeValue(item, out);
        // The closing zero byte that value() takes as the end of the list.
        out->append('\0');
        break;
    case PropValue::Int8:
        out->append(char(qint8(v.integer)));
        break;
    case PropValue::Int16: {
        char b[2];
        qToLittleEndian(qint16(v.integer), b);
        out->append(b, 2);
        break;
    }
    case PropValue::Int32:
        putInt32(out, qint32(v.integer));
        break;
    case PropValue::Int64: {
        char b[8];
        qToLittleEndian(qint64(v.integer), b);
        out->append(b, 8);
        break;
    }
    case PropValue::String:
    case PropValue::Ident:
        // One length byte, as shortString() reads it.
        out->append(char(quint8(v.bytes.size())));
        out->append(v.bytes);
        break;
    case PropValue::Set:
        for (const PropValue& item : v.items) {
            out->append(char(quint8(item.bytes.size())));
            out->append(item.bytes);
        }
        out->append('\0');
        break;
    case PropValue::LString:
    case PropValue::Utf8String:
    case PropValue::Binary:
        putInt32(out, qint32(v.bytes.size()));
        out->append(v.bytes);
        break;
    case PropValue::WString:
        // The length is written in code units, the inverse of the doubling on read.
        putInt32(out, qint32(v.bytes.size() / 2));
        out->append(v.bytes);
        break;
    // For the tag-only kinds, decode leaves bytes empty, so nothing follows the tag.
    default: // the fixed-size kinds are stored raw
        out->append(v.bytes);
        break;
    }
}

} // namespace

bool PropDataStream::decode(const QByteArray& bytes, QList<Entry>* entries) {
    Reader r(bytes);
    // On failure, entries keeps whatever was read before the failing entry.
    entries->clear();
    while (!r.atEnd()) {
        Entry e;
        // Each entry needs a non-empty name. Empty input yields no entries and succeeds.
        if (!r.shortString(&e.first) || e.first.isEmpty() || !r.value(&e.second, 0))
            return false;
        entries->append(e);
    }
    return true;
}

QByteArray PropDataStream::encode(const QList<Entry>& entries) {
    QByteArray out;
    for (const Entry& e : entries) {
        out.append(char(quint8(e.first.size())));
        out.append(e.first);
        writeValue(e.second, &out);
    }
    return out;
}

bool PropDataStream::decodeHex(const QString& hex, QList<Entry>* entries) {
    const QByteArray text = hex.trimmed().toLatin1();
    // Surrounding whitespace is trimmed first. An odd length or any non-hex character fails here,
    // before fromHex ever sees it.
    if (text.size() % 2 != 0)
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return decode(QByteArray::fromHex(text), entries);
}

QString PropDataStream::encodeHex(const QList<Entry>& entries) {
    // Hex digits are written in upper case.
    return QString::fromLatin1(encode(entries).toHex().toUpper());
}

} // namespace reports::engine
