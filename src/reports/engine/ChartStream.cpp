/*
 * Reads a chart from a Delphi binary form stream, found after its "TPF0" signature, and keeps only
 * the chart's title, the legend's visibility and each series' title and colour. Reader walks the
 * bytes with a failure flag that, once set, stays set. value reads one tagged value and skips the
 * ones it has no use for, properties reads name and value pairs, and object recurses into child
 * objects, so nested data is passed over rather than understood. Depth and object count are
 * capped, and any failure leaves an empty Chart with a message. decodeHex accepts the same stream
 * as hexadecimal text.
 */
#include "ChartStream.h"

#include "TextCodec.h"

#include <QtEndian>

#include <cctype>

namespace reports::engine {

namespace {

// The value tags of Delphi's binary form streams.
enum Tag : quint8 {
    VaNull = 0,
    VaList = 1,
    VaInt8 = 2,
    VaInt16 = 3,
    VaInt32 = 4,
    VaExtended = 5,
    VaString = 6,
    VaIdent = 7,
    VaFalse = 8,
    VaTrue = 9,
    VaBinary = 10,
    VaSet = 11,
    VaLString = 12,
    VaNil = 13,
    VaCollection = 14,
    VaSingle = 15,
    VaCurrency = 16,
    VaDate = 17,
    VaWString = 18,
    VaInt64 = 19,
    VaUtf8String = 20,
    VaDouble = 21
};

class Reader {
public:
    explicit Reader(const QByteArray& data) : m_data(data) {}

    bool failed() const { return m_failed; }
    bool atEnd() const { return m_pos >= m_data.size(); }

    // Reading past the end sets the failure flag and yields 0. Every later read then fails as
    // well.
    quint8 byte() {
        if (m_pos >= m_data.size()) {
            m_failed = true;
            return 0;
        }
        return quint8(m_data.at(m_pos++));
    }
    // At the end, peek yields 0, which every loop takes as its terminator. The byte() that follows
    // each loop then sets the failure flag, so a truncated stream fails instead of ending quietly.
    quint8 peek() const { return m_pos < m_data.size() ? quint8(m_data.at(m_pos)) : 0; }

    QByteArray bytes(qint64 n) {
        // The comparison uses the bytes left rather than m_pos + n, so a huge n cannot overflow.
        // On failure the position jumps to the end, so the following reads fail too.
        if (n < 0 || n > m_data.size() - m_pos) {
            m_failed = true;
            m_pos = m_data.size();
            return {};
        }
        const QByteArray out = m_data.mid(m_pos, n);
        m_pos += n;
        return out;
    }
    // Little-endian and signed; a 1-byte value is sign-extended through qint8. A short read yields
    // 0.
    qint64 sized(int width) {
        const QByteArray b = bytes(width);
        if (b.size() != width)
            return 0;
        switch (width) {
        case 1:
            return qint8(b.at(0));
        case 2:
            return qFromLittleEndian<qint16>(b.constData());
        case 4:
            return qFromLittleEndian<qint32>(b.constData());
        default:
            return qFromLittleEndian<qint64>(b.constData());
        }
    }
    // One length byte, then at most 255 bytes.
    QByteArray shortString() { return bytes(byte()); }

    // One value: its text when it is a string or identifier, its number when an integer.
    struct Value {
        quint8 tag = VaNull;
        QString text;
        qint64 number = 0;
        QStringList list; // the strings of a list
    };
    Value value(int depth) {
        Value v;
        v.tag = byte();
        // The depth limit is checked after the tag is consumed, so deep nesting fails here before
        // any payload is read.
        if (m_failed || depth > ChartStream::MaxDepth) {
            m_failed = true;
            return v;
        }
        switch (v.tag) {
        case VaNull:
        case VaFalse:
        case VaTrue:
        case VaNil:
            break;
        case VaInt8:
            v.number = sized(1);
            break;
        case VaInt16:
            v.number = sized(2);
            break;
        case VaInt32:
            v.number = sized(4);
            break;
        case VaInt64:
            v.number = sized(8);
            break;
        case VaExtended:
            bytes(10);
            break;
        case VaSingle:
            bytes(4);
            break;
        case VaCurrency:
        case VaDate:
        case VaDouble:
            bytes(8);
            break;
        case VaString:
        case VaIdent:
            v.text = TextCodec::decodeLegacy(shortString());
            break;
        case VaLString:
            // A negative 32-bit length becomes a large unsigned count, which bytes() refuses.
            v.text = TextCodec::decodeLegacy(bytes(quint32(sized(4))));
            break;
        case VaUtf8String:
            v.text = QString::fromUtf8(bytes(quint32(sized(4))));
            break;
        case VaWString: {
            // The length counts UTF-16 units, so a length of 3 reads 6 bytes.
            const QByteArray w = bytes(qint64(quint32(sized(4))) * 2);
            v.text = QString::fromUtf16(reinterpret_cast<const char16_t*>(w.constData()), w.size() / 2);
            break;
        }
        case VaBinary:
            bytes(quint32(sized(4)));
            break;
        case VaSet:
            // Set element names are read and dropped up to the empty name that ends the set.
            while (!m_failed && !shortString().isEmpty()) {
            }
            break;
        case VaList:
            while (!m_failed && peek() != VaNull) {
                const Value item = value(depth + 1);
                if (!item.text.isEmpty())
                    v.list.append(item.text);
            }
            // Consumes the VaNull that closes the list.
            byte();
            break;
        case VaCollection:
            // Each collection item is an optional integer order, a VaList tag, and a property list
            // whose values are skipped.
            while (!m_failed && peek() != VaNull) {
                if (peek() == VaInt8 || peek() == VaInt16 || peek() == VaInt32)
                    value(depth + 1); // the item's order
                if (byte() != VaList) {
                    m_failed = true;
                    break;
                }
                properties(depth + 1, nullptr);
            }
            byte();
            break;
        default:
            m_failed = true;
            break;
        }
        return v;
    }

    // Name and value pairs up to an empty name; each is handed to the visitor.
    template <typename Visit> void properties(int depth, Visit* visit) {
        // A zero length byte, which is an empty name, ends the list, and the byte() after the loop
        // consumes it.
        while (!m_failed && peek() != 0) {
            const QByteArray name = shortString();
            const Value v = value(depth);
            if (visit)
                (*visit)(name, v);
        }
        byte();
    }
    // Lets a property list be read only to skip it, as collection items are.
    void properties(int depth, std::nullptr_t) {
        auto none = [](const QByteArray&, const Value&) {};
        properties(depth, &none);
    }

    // An object: an optional flags prefix, its class and name, its properties, then its children.
    void object(int depth, ChartStream::Chart* chart, int* objects) {
        // The count is raised before any check, so objects exceeds MaxObjects exactly when the cap
        // was hit, which decode uses to pick its message.
        if (depth > ChartStream::MaxDepth || ++*objects > ChartStream::MaxObjects) {
            m_failed = true;
            return;
        }
        quint8 first = peek();
        // A leading byte whose high four bits are all set is a flags prefix; bit 0x02 of it says a
        // position value follows.
        if ((first & 0xF0) == 0xF0) {
            byte();
            if (first & 0x02)
                value(depth); // the child's position
        }
        const QString className = QString::fromLatin1(shortString());
        shortString(); // the object's name
        const bool root = depth == 0;
        const bool series = !root && className.endsWith(QLatin1String("Series"), Qt::CaseInsensitive);
        ChartStream::Series s;
        s.className = className;
        auto visit = [&](const QByteArray& name, const Value& v) {
            if (root) {
                // Title lines are joined with newlines; an empty string list leaves the title
                // unset.
                if (name == "Title.Text.Strings" && !v.list.isEmpty())
                    chart->title = v.list.join(QLatin1Char('\n'));
                else if (name == "Legend.Visible")
                    chart->legend = v.tag != VaFalse;
            } else if (series) {
                if (name == "Title")
                    s.title = v.text;
                else if (name == "SeriesColor" && v.tag >= VaInt8 && v.tag <= VaInt32 && v.number >= 0)
                    s.color = QColor(int(v.number & 0xFF), int((v.number >> 8) & 0xFF),
                                     int((v.number >> 16) & 0xFF));
            }
        };
        properties(depth, &visit);
        if (m_failed)
            return;
        // A series is added only after its properties were read without failure.
        if (series)
            chart->series.append(s);
        // Child objects follow until a zero byte, and the byte() below consumes it.
        while (!m_failed && peek() != 0)
            object(depth + 1, chart, objects);
        byte();
    }

private:
    const QByteArray& m_data;
    qsizetype m_pos = 0;
    bool m_failed = false;
};

} // namespace

bool ChartStream::decode(const QByteArray& data, Chart* chart, QString* error) {
    *chart = Chart();
    // The signature is looked for anywhere in the data; bytes before it are ignored.
    const qsizetype start = data.indexOf("TPF0");
    if (start < 0) {
        *error = QStringLiteral("没有图表数据");
        return false;
    }
    const QByteArray body = data.mid(start + 4);
    // Reader keeps a reference to body, which stays alive here for the whole parse.
    Reader reader(body);
    int objects = 0;
    reader.object(0, chart, &objects);
    if (reader.failed()) {
        *chart = Chart();
        *error = objects > MaxObjects ? QStringLiteral("图表数据中的对象过多")
                                      : QStringLiteral("图表数据已损坏或被截断");
        return false;
    }
    return true;
}

bool ChartStream::decodeHex(const QString& hex, Chart* chart, QString* error) {
    const QByteArray text = hex.trimmed().toLatin1();
    // Any character that is not a hexadecimal digit, inner whitespace included, refuses the whole
    // text.
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            *chart = Chart();
            *error = QStringLiteral("图表数据不是十六进制文本");
            return false;
        }
    return decode(QByteArray::fromHex(text), chart, error);
}

} // namespace reports::engine
