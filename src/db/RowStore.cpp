/*
 * Packs query result rows into compact byte strings and reads cells back as QVariant or QString on
 * demand. A row is built cell by cell into a scratch buffer (beginRow, one add call per column,
 * then appendRow or replaceRow), each cell a tag byte plus its payload, and the finished bytes are
 * copied into large blocks. Short repeated texts go into one string table per store, used by a
 * column only while its texts repeat, and ISO dates and times become day or second numbers.
 * Readers walk the tags from a row's start to reach a column. Replaced or removed rows leave dead
 * bytes until a compaction moves the live rows into fresh blocks.
 */
#include "RowStore.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Rows are copied into blocks of this size; a row larger than an eighth of it gets a block of its own, so
// that the tail a block leaves unused stays small.
constexpr size_t kBlock = 256 * 1024;
// Only short texts are worth a shared entry: names, units, types, states.
constexpr size_t kShareMax = 128;
// A column stops sharing once, after this many tries, more than a quarter of its texts were new: a column of
// numbers, titles or memos would only fill the table.
constexpr uint32_t kJudgeAfter = 1024;
// Caps the string table for the whole store at 1,048,576 entries; past it, texts not already
// shared are written inline.
constexpr size_t kSharedLimit = size_t(1) << 20;
constexpr qint64 kSecondsPerDay = 86400;

using Tag = RowStore::Tag;

// Seven bits per byte, lowest first, with the top bit marking that more follow: 300 is written as
// 0xAC 0x02, and anything under 128 as one byte.
void putVarint(std::string& s, uint64_t v) {
    while (v >= 0x80) {
        s.push_back(char(uint8_t(v) | 0x80));
        v >>= 7;
    }
    s.push_back(char(v));
}

const char* getVarint(const char* p, uint64_t* v) {
    uint64_t r = 0;
    int shift = 0;
    uint8_t b;
    do {
        b = uint8_t(*p++);
        r |= uint64_t(b & 0x7f) << shift;
        shift += 7;
    } while (b & 0x80);
    *v = r;
    return p;
}

// Little endian, the n low bytes of v; the reader's signed cast restores the sign, so -1 stored in
// one byte (0xFF) reads back as -1.
void putFixed(std::string& s, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        s.push_back(char(uint8_t(v >> (8 * i))));
}

uint64_t getFixed(const char* p, int n) {
    uint64_t r = 0;
    for (int i = 0; i < n; ++i)
        r |= uint64_t(uint8_t(p[i])) << (8 * i);
    return r;
}

// A quick hash of short texts, eight bytes at a time.
uint64_t hashBytes(const char* p, size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    while (n >= 8) {
        uint64_t k;
        std::memcpy(&k, p, 8);
        h = (h ^ k) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
        p += 8;
        n -= 8;
    }
    uint64_t k = 0;
    std::memcpy(&k, p, n);
    h = (h ^ k) * 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 29;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 32);
}

// Takes exactly n ASCII digits, so a sign, a space or a short field leaves the text as plain text.
bool digits(const char* p, int n, int* out) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
    }
    *out = v;
    return true;
}

// "yyyy-MM-dd" of a real day (years 1 to 9999) as its day number; any other text is not taken, so that the
// text read back is always the text stored.
bool isoDay(const char* p, qint64* day) {
    int y, m, d;
    if (p[4] != '-' || p[7] != '-' || !digits(p, 4, &y) || !digits(p + 5, 2, &m) || !digits(p + 8, 2, &d))
        return false;
    // Year 0 and below are refused so that dayText's four zero-padded digits print the same text
    // back; the last day kept, 9999-12-31, is day 5373484, well inside the three bytes a Date cell
    // holds.
    if (y < 1 || !QDate::isValid(y, m, d))
        return false;
    *day = QDate(y, m, d).toJulianDay();
    return true;
}

// "yyyy-MM-dd HH:mm:ss" as seconds since the start of day 0.
bool isoDayTime(const char* p, qint64* seconds) {
    // Hours, minutes and seconds must each be two digits within one day, so 23:59:60 stays plain
    // text; 9999-12-31 at midnight is about 4.6e11 seconds, under the 2^40 that five bytes hold.
    qint64 day;
    int h, mi, s;
    if (p[10] != ' ' || p[13] != ':' || p[16] != ':' || !isoDay(p, &day) || !digits(p + 11, 2, &h) ||
        !digits(p + 14, 2, &mi) || !digits(p + 17, 2, &s) || h > 23 || mi > 59 || s > 59)
        return false;
    *seconds = day * kSecondsPerDay + h * 3600 + mi * 60 + s;
    return true;
}

void putDigits(char* p, int v, int n) {
    for (int i = n - 1; i >= 0; --i) {
        p[i] = char('0' + v % 10);
        v /= 10;
    }
}

// The inverse of isoDay and isoDayTime; a negative secondOfDay prints the date alone. 45296
// seconds splits into 12 hours, 754 % 60 = 34 minutes and 56 seconds, giving "12:34:56".
QString dayText(qint64 day, int secondOfDay) {
    const QDate d = QDate::fromJulianDay(day);
    char buf[19];
    putDigits(buf, d.year(), 4);
    buf[4] = '-';
    putDigits(buf + 5, d.month(), 2);
    buf[7] = '-';
    putDigits(buf + 8, d.day(), 2);
    if (secondOfDay < 0)
        return QString::fromLatin1(buf, 10);
    buf[10] = ' ';
    putDigits(buf + 11, secondOfDay / 3600, 2);
    buf[13] = ':';
    putDigits(buf + 14, secondOfDay / 60 % 60, 2);
    buf[16] = ':';
    putDigits(buf + 17, secondOfDay % 60, 2);
    return QString::fromLatin1(buf, 19);
}

// Empty text is text, not NULL: the string is empty but not null, as the engine's empty text reads.
const QString& emptyText() {
    static const QString empty = QString::fromUtf8("", 0);
    return empty;
}

// Payload bytes after the tag for tags of fixed length; Null and EmptyText carry none, and the
// tags with a varint prefix are handled in skip and read.
int fixedSize(Tag tag) {
    switch (tag) {
    case Tag::Int8:
        return 1;
    case Tag::Int16:
        return 2;
    case Tag::Int32:
        return 4;
    case Tag::Int64:
        return 8;
    case Tag::Double:
        return 8;
    case Tag::WholeDouble:
        return 4;
    case Tag::Date:
        return 3;
    case Tag::DateTime:
        return 5;
    default:
        return 0;
    }
}

} // namespace

// Each column gets a fresh sharing judgement (none for a negative count) and the string table
// starts empty, so shared indices from before a reset mean nothing afterwards.
void RowStore::reset(int columns) {
    // Swapped with empty ones rather than cleared, so that the memory goes back, not only the contents.
    m_columns = columns;
    std::vector<const char*>().swap(m_rows);
    std::vector<std::unique_ptr<char[]>>().swap(m_blocks);
    m_free = nullptr;
    m_left = 0;
    m_live = m_dead = m_held = 0;
    std::string().swap(m_building);
    m_built = 0;
    std::vector<Slot>().swap(m_slots);
    std::vector<SharedString>().swap(m_shared);
    m_sharing.assign(size_t(std::max(columns, 0)), Sharing());
}

// m_built counts the cells added; appendRow and replaceRow assert it equals the column count, so
// each row needs exactly one add call per column, in column order.
void RowStore::beginRow() {
    m_building.clear();
    m_built = 0;
}

void RowStore::addNull() {
    m_building.push_back(char(Tag::Null));
    ++m_built;
}

void RowStore::addInteger(qint64 v) {
    // Picks the smallest width that holds the value: 100 takes one byte, 1000 two, 100000 four.
    if (v >= INT8_MIN && v <= INT8_MAX) {
        m_building.push_back(char(Tag::Int8));
        putFixed(m_building, uint64_t(v), 1);
    } else if (v >= INT16_MIN && v <= INT16_MAX) {
        m_building.push_back(char(Tag::Int16));
        putFixed(m_building, uint64_t(v), 2);
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
        m_building.push_back(char(Tag::Int32));
        putFixed(m_building, uint64_t(v), 4);
    } else {
        m_building.push_back(char(Tag::Int64));
        putFixed(m_building, uint64_t(v), 8);
    }
    ++m_built;
}

void RowStore::addDouble(double v) {
    // Amounts are mostly whole: 4 bytes instead of 8, read back as the same double (minus zero keeps its
    // sign).
    if (v >= INT32_MIN && v <= INT32_MAX && double(int32_t(v)) == v && !(v == 0 && std::signbit(v))) {
        // 1250.0 takes the four-byte form and 0.5 the eight-byte one; NaN fails every comparison
        // and keeps its eight raw bytes.
        m_building.push_back(char(Tag::WholeDouble));
        putFixed(m_building, uint64_t(uint32_t(int32_t(v))), 4);
    } else {
        m_building.push_back(char(Tag::Double));
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        putFixed(m_building, bits, 8);
    }
    ++m_built;
}

// Either writes a Shared cell and returns true, or returns false with nothing written, so that
// addText writes the text inline.
bool RowStore::share(int col, const char* utf8, size_t size) {
    if (size > kShareMax || col < 0 || col >= int(m_sharing.size()) || m_sharing[size_t(col)].off)
        return false;
    Sharing& s = m_sharing[size_t(col)];
    // tries counts every call, hits included; added counts only texts not yet in the table.
    ++s.tries;
    // Open addressing over a flat array: a probe mostly touches one slot (with the hash's upper half to rule
    // out most strangers) and the entry's bytes once, where a node-based map chased pointers on every lookup.
    const uint64_t hash = hashBytes(utf8, size);
    const uint32_t check = uint32_t(hash >> 32);
    size_t mask = m_slots.size() - 1;
    // Slots hold the entry index plus one, so zero marks an empty slot and ends a probe; the slot
    // count is a power of two, so the mask wraps the probe.
    size_t at = m_slots.empty() ? 0 : size_t(hash) & mask;
    if (!m_slots.empty()) {
        for (; m_slots[at].entry; at = (at + 1) & mask) {
            const Slot& slot = m_slots[at];
            if (slot.check != check)
                continue;
            const QByteArray& known = m_shared[slot.entry - 1].utf8;
            if (size_t(known.size()) == size && std::memcmp(known.constData(), utf8, size) == 0) {
                m_building.push_back(char(Tag::Shared));
                putVarint(m_building, slot.entry - 1);
                return true;
            }
        }
    }
    if (m_shared.size() >= kSharedLimit)
        return false;
    ++s.added;
    // Judged only when a new text arrives: after 1024 tries with 300 new texts, 1200 exceeds 1024
    // and the column stops sharing until reset, while the cells it already shared stay readable.
    if (s.tries >= kJudgeAfter && uint64_t(s.added) * 4 > s.tries) {
        s.off = true;
        return false;
    }
    const uint32_t index = uint32_t(m_shared.size());
    // The decoded QString is kept beside the bytes, so reading a shared cell copies a ready string
    // instead of decoding UTF-8 again.
    m_shared.push_back({QByteArray(utf8, qsizetype(size)), QString::fromUtf8(utf8, qsizetype(size)), hash});
    // The new entry is already in m_shared, so a rebuild places it too; otherwise it takes the
    // empty slot where the probe stopped. The first entry ever builds a table of 1024 slots.
    if (m_shared.size() * 2 > m_slots.size()) {
        // Half full at most, so that probes stay short; the slots are laid out again from the entries'
        // hashes.
        std::vector<Slot> table(std::max<size_t>(1024, m_slots.size() * 2));
        mask = table.size() - 1;
        for (size_t e = 0; e < m_shared.size(); ++e) {
            size_t i = size_t(m_shared[e].hash) & mask;
            while (table[i].entry)
                i = (i + 1) & mask;
            table[i] = {uint32_t(e + 1), uint32_t(m_shared[e].hash >> 32)};
        }
        m_slots.swap(table);
    } else {
        m_slots[at] = {index + 1, check};
    }
    m_building.push_back(char(Tag::Shared));
    putVarint(m_building, index);
    return true;
}

void RowStore::addText(int col, const char* utf8, size_t size) {
    qint64 n;
    // The date checks run only at exactly 10 or 19 bytes, which covers every position isoDay and
    // isoDayTime index.
    if (size == 0) {
        m_building.push_back(char(Tag::EmptyText));
    } else if (size == 10 && isoDay(utf8, &n)) {
        m_building.push_back(char(Tag::Date));
        putFixed(m_building, uint64_t(n), 3);
    } else if (size == 19 && isoDayTime(utf8, &n)) {
        m_building.push_back(char(Tag::DateTime));
        putFixed(m_building, uint64_t(n), 5);
    } else if (!share(col, utf8, size)) {
        m_building.push_back(char(Tag::Text));
        putVarint(m_building, size);
        m_building.append(utf8, size);
    }
    ++m_built;
}

void RowStore::addBlob(const char* data, size_t size) {
    m_building.push_back(char(Tag::Blob));
    putVarint(m_building, size);
    if (size)
        m_building.append(data, size);
    ++m_built;
}

void RowStore::addValue(int col, const QVariant& v) {
    if (v.isNull()) {
        addNull();
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        addInteger(v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        addDouble(v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        addBlob(b.constData(), size_t(b.size()));
        return;
    }
    // Any other type, a QDate included, goes in through its text form and reads back as a QString,
    // not as its own type.
    default: {
        const QByteArray t = v.toString().toUtf8();
        addText(col, t.constData(), size_t(t.size()));
        return;
    }
    }
}

// Rows over 32 KiB, an eighth of a block, get an exact block of their own; smaller ones are
// bump-allocated, and when one does not fit, the rest of the current block is left unused. The
// pointer returned stays valid until compaction or reset.
const char* RowStore::store(const std::string& bytes) {
    const size_t n = bytes.size();
    char* at;
    if (n > kBlock / 8) {
        m_blocks.emplace_back(new char[n]);
        m_held += n;
        at = m_blocks.back().get();
    } else {
        if (n > m_left) {
            m_blocks.emplace_back(new char[kBlock]);
            m_held += kBlock;
            m_free = m_blocks.back().get();
            m_left = kBlock;
        }
        at = m_free;
        m_free += n;
        m_left -= n;
    }
    std::memcpy(at, bytes.data(), n);
    m_live += n;
    return at;
}

void RowStore::appendRow() {
    Q_ASSERT(m_built == m_columns);
    m_rows.push_back(store(m_building));
}

// The old bytes stay in their block and only count as dead; the compaction that may follow moves
// every row, so pointers from an earlier cell read no longer hold.
void RowStore::replaceRow(int row) {
    Q_ASSERT(m_built == m_columns);
    const size_t old = rowSize(m_rows[size_t(row)]);
    m_live -= old;
    m_dead += old;
    m_rows[size_t(row)] = store(m_building);
    compactIfWasteful();
}

void RowStore::removeRow(int row) {
    const size_t old = rowSize(m_rows[size_t(row)]);
    m_live -= old;
    m_dead += old;
    m_rows.erase(m_rows.begin() + row);
    compactIfWasteful();
}

void RowStore::compactIfWasteful() {
    // Edited and deleted rows leave their old bytes in the blocks; once those outweigh the live rows (a long
    // session of edits), the live rows move into fresh blocks and the old ones go.
    if (m_dead < 4 * kBlock || m_dead < m_live)
        return;
    // Reached only once at least 1 MiB (four blocks) is dead and dead outweighs live: 1.5 MiB dead
    // over 1 MiB live compacts, over 2 MiB live it does not. The old blocks stay alive in old
    // until the function returns, since every row is copied out of them.
    std::vector<std::unique_ptr<char[]>> old;
    old.swap(m_blocks);
    m_free = nullptr;
    m_left = 0;
    m_live = m_dead = m_held = 0;
    for (const char*& row : m_rows) {
        // Reuses the row buffer, so the row being built must already be stored, as it is in
        // replaceRow.
        m_building.assign(row, rowSize(row));
        row = store(m_building);
    }
    m_building.clear();
}

// Returns the start of the next cell: a Shared cell carries only its varint index, Text and Blob a
// varint length and that many bytes.
const char* RowStore::skip(const char* p) const {
    const Tag tag = Tag(uint8_t(*p++));
    uint64_t n;
    switch (tag) {
    case Tag::Shared:
        return getVarint(p, &n);
    case Tag::Text:
    case Tag::Blob:
        p = getVarint(p, &n);
        return p + n;
    default:
        return p + fixedSize(tag);
    }
}

size_t RowStore::rowSize(const char* row) const {
    const char* p = row;
    for (int c = 0; c < m_columns; ++c)
        p = skip(p);
    return size_t(p - row);
}

// Reaching column col walks every cell before it, so the cost grows with the column index;
// rowValues walks a whole row just once.
RowStore::Cell RowStore::cell(int row, int col) const {
    const char* p = m_rows[size_t(row)];
    for (int c = 0; c < col; ++c)
        p = skip(p);
    return read(p);
}

// number holds integers, day numbers, seconds and shared indices, real holds doubles, and bytes
// with size point into the row's block for Text and Blob, valid only until compaction or reset.
RowStore::Cell RowStore::read(const char* p) const {
    Cell cell;
    cell.tag = Tag(uint8_t(*p++));
    uint64_t n;
    switch (cell.tag) {
    case Tag::Null:
    case Tag::EmptyText:
        break;
    case Tag::Int8:
        cell.number = int8_t(getFixed(p, 1));
        break;
    case Tag::Int16:
        cell.number = int16_t(getFixed(p, 2));
        break;
    case Tag::Int32:
        cell.number = int32_t(getFixed(p, 4));
        break;
    case Tag::Int64:
        cell.number = qint64(getFixed(p, 8));
        break;
    case Tag::Double: {
        const uint64_t bits = getFixed(p, 8);
        std::memcpy(&cell.real, &bits, sizeof bits);
        break;
    }
    case Tag::WholeDouble:
        cell.real = double(int32_t(uint32_t(getFixed(p, 4))));
        break;
    case Tag::Date:
        cell.number = qint64(getFixed(p, 3));
        break;
    case Tag::DateTime:
        cell.number = qint64(getFixed(p, 5));
        break;
    case Tag::Shared:
        getVarint(p, &n);
        cell.number = qint64(n);
        break;
    case Tag::Text:
    case Tag::Blob:
        cell.bytes = getVarint(p, &n);
        cell.size = size_t(n);
        break;
    }
    return cell;
}

// Only text tags give text; any other tag yields a null QString, and valueOf handles those tags
// itself.
QString RowStore::textOf(const Cell& c) const {
    switch (c.tag) {
    case Tag::EmptyText:
        return emptyText();
    case Tag::Text:
        return QString::fromUtf8(c.bytes, qsizetype(c.size));
    case Tag::Shared:
        return m_shared[size_t(c.number)].text;
    case Tag::Date:
        return dayText(c.number, -1);
    case Tag::DateTime:
        return dayText(c.number / kSecondsPerDay, int(c.number % kSecondsPerDay));
    default:
        return QString();
    }
}

// Dates, date-times, empty texts and shared texts all come back as QString.
QVariant RowStore::valueOf(const Cell& c) const {
    switch (c.tag) {
    case Tag::Null:
        return QVariant();
    case Tag::Int8:
    case Tag::Int16:
    case Tag::Int32:
    case Tag::Int64:
        return QVariant(qint64(c.number));
    case Tag::Double:
    case Tag::WholeDouble:
        return QVariant(c.real);
    case Tag::Blob:
        return c.size ? QByteArray(c.bytes, qsizetype(c.size)) : QByteArray();
    default:
        return QVariant(textOf(c));
    }
}

// Out of range answers the same invalid QVariant as a NULL cell.
QVariant RowStore::value(int row, int col) const {
    if (row < 0 || row >= rowCount() || col < 0 || col >= m_columns)
        return QVariant();
    return valueOf(cell(row, col));
}

// A row out of range gives an empty list rather than a list of NULLs.
QVariantList RowStore::rowValues(int row) const {
    QVariantList values;
    if (row < 0 || row >= rowCount())
        return values;
    values.reserve(m_columns);
    const char* p = m_rows[size_t(row)];
    for (int c = 0; c < m_columns; ++c, p = skip(p))
        values.append(valueOf(read(p)));
    return values;
}
