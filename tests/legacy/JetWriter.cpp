/*
 * Builds a Jet 4 database in memory by loading an existing empty database and appending 4096-byte
 * pages to it. The whole buffer goes to the output only after every step has succeeded, so a
 * failure never opens the output file. write first parses the catalog's definition page to learn
 * the MSysObjects column layouts and names, and appends one catalog data page and one usage-map
 * page that all tables share. For each table it then reserves a definition page, fills data pages
 * through encodeRow and addRow, puts long memos on long-value pages, and finally fills the
 * definition page. The queued catalog rows, the map page and a bit in the catalog's own usage map
 * are patched in last.
 */
#include "JetWriter.h"

#include <QFile>
#include <cstring>

namespace {

// Page size of Jet 4; File numbers pages by dividing byte offsets by it, and every page built here
// is exactly this long.
constexpr int kPage = 4096;
constexpr int kRowCountOffset = 12; // Jet 4 data pages: row count, then the row offsets

// Overwrites two bytes, lowest first, so b must already reach at + 1; 0x1234 becomes 34 12.
void put16(QByteArray& b, int at, int v) {
    b[at] = char(v & 0xff);
    b[at + 1] = char((v >> 8) & 0xff);
}
// Same for four bytes, lowest first.
void put32(QByteArray& b, int at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}
// Casting each byte to quint8 keeps bytes of 0x80 and above from sign-extending; bytes 34 12 read
// back as 0x1234.
int get16(const QByteArray& b, int at) { return quint8(b[at]) | (quint8(b[at + 1]) << 8); }
// The low half comes from at, the high half from at + 2.
quint32 get32(const QByteArray& b, int at) { return quint32(get16(b, at)) | (quint32(get16(b, at + 2)) << 16); }
// Unlike put16, grows the buffer; used to build rows and headers from nothing.
void append16(QByteArray& b, int v) {
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}
void append32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

// A text as Access stores it: compressed (FF FE, then one byte a character) when every character fits a byte
// and none is 0, otherwise UTF-16LE.
QByteArray textBytes(const QVariant& v) {
    // Raw bytes pass through unchanged, with no FF FE mark added.
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    const QString s = v.toString();
    // An empty string starts as not narrow, so it comes out as zero bytes rather than a lone FF FE
    // mark.
    bool narrow = !s.isEmpty();
    // One character above 0xFF, or equal to 0, turns the whole string to UTF-16; "A年" gives four
    // bytes, not three.
    for (QChar c : s)
        narrow = narrow && c.unicode() > 0 && c.unicode() < 0x100;
    QByteArray out;
    if (narrow) {
        out.append('\xff').append('\xfe');
        for (QChar c : s)
            out.append(char(c.unicode()));
        return out;
    }
    // Iterates UTF-16 code units, so a character outside the Basic Multilingual Plane is written
    // as its two surrogate units.
    for (QChar c : s)
        append16(out, c.unicode());
    return out;
}

// A column as a row lays it out.
struct Layout {
    // The column type byte, a JetWriter::Kind value.
    int kind = 0;
    int number = 0;      // bit in the null mask
    // True for kinds with a place in the fixed area; otherwise the value goes to the variable part
    // and varIndex applies.
    bool fixed = false;
    int fixedOffset = 0; // after the two bytes of the column count
    // Bytes in the fixed area; 0 for Bool, whose value is only its null-mask bit.
    int size = 0;
    // Position among the variable columns, which orders their data and offsets in a row.
    int varIndex = 0;
};

// Width in the fixed area per kind. -1 marks variable-length kinds (Text, Memo, Ole and any kind
// not listed), and write treats them as variable.
int fixedSize(int kind) {
    switch (kind) {
    case JetWriter::Bool: return 0;
    case JetWriter::Byte: return 1;
    case JetWriter::Integer: return 2;
    case JetWriter::Long: case JetWriter::Float: return 4;
    case JetWriter::Money: case JetWriter::Double: case JetWriter::Date: return 8;
    default: return -1;
    }
}

// The whole database as one byte array addressed by page number; page n occupies bytes n × 4096 up
// to the next page.
class File {
public:
    QByteArray bytes;
    // Integer division drops a trailing partial page.
    int pages() const { return int(bytes.size() / kPage); }
    // Pads with zeros or cuts to exactly one page, so an empty array reserves a blank page;
    // returns the new page's number.
    int newPage(const QByteArray& page) {
        bytes.append(page.leftJustified(kPage, '\0', true));
        return pages() - 1;
    }
    // Returns a copy; edits reach the file only through setPage.
    QByteArray page(int n) const { return bytes.mid(qsizetype(n) * kPage, kPage); }
    // Replaces one page in place; p is expected to be kPage bytes so the file length stays a page
    // multiple.
    void setPage(int n, const QByteArray& p) { bytes.replace(qsizetype(n) * kPage, kPage, p); }
};

// A data page with no rows: type byte 0x01 at 0, free space at 2, and at 4 either the owning
// definition page or the LVAL marker that long-value pages carry. The free count 4096 − 12 − 2 =
// 4082 leaves room for the row-count word at 12 only.
QByteArray emptyDataPage(quint32 owner, bool lval = false) {
    QByteArray p(kPage, '\0');
    p[0] = 0x01;
    p[1] = 0x01;
    put16(p, 2, kPage - kRowCountOffset - 2);
    if (lval)
        p.replace(4, 4, "LVAL");
    else
        put32(p, 4, owner);
    return p;
}

// Adds a row to a data page; false when it does not fit.
bool addRow(QByteArray& p, const QByteArray& row) {
    const int n = get16(p, kRowCountOffset);
    const int end = n == 0 ? kPage : (get16(p, kRowCountOffset + 2 * n) & 0x1fff);
    const int start = end - int(row.size());
    const int headerEnd = kRowCountOffset + 2 + 2 * (n + 1);
    if (start < headerEnd || n >= 255)
        return false;
    p.replace(start, row.size(), row);
    put16(p, kRowCountOffset + 2 + 2 * n, start);
    put16(p, kRowCountOffset, n + 1);
    put16(p, 2, start - headerEnd);
    return true;
}

// Lays out a Jet 4 row: the column count, the fixed area, the variable data, then a trailer read
// backward from the end. The null mask comes last, before it the variable count, before that the
// variable offsets in reverse with end-of-data first. cols, values and present run in parallel.
// Example with a Long at fixed offset 0 and one present Text: 02 00, four Long bytes, the text,
// end offset 6 + its length, offset 6, count 01 00, mask 0x03.
QByteArray encodeRow(const QList<Layout>& cols, const QList<QByteArray>& values, const QList<bool>& present) {
    // Counts come from the highest null-mask bit and the furthest fixed byte, not from
    // cols.size(), so a catalog layout with gaps for deleted columns still sizes its mask and
    // fixed area right.
    int rowCols = 0, fixedBytes = 0, varCount = 0;
    for (const Layout& c : cols) {
        rowCols = std::max(rowCols, c.number + 1);
        if (c.fixed)
            fixedBytes = std::max(fixedBytes, c.fixedOffset + c.size);
        else
            varCount = std::max(varCount, c.varIndex + 1);
    }
    QByteArray row;
    append16(row, rowCols);
    // Zeros here stand for every absent fixed value.
    row.append(QByteArray(fixedBytes, '\0'));
    QByteArray mask((rowCols + 7) / 8, '\0');
    QList<int> varOffsets(varCount + 1, 0);
    for (int i = 0; i < cols.size(); ++i) {
        const Layout& c = cols[i];
        // A set bit means the value is present; for Bool it is the value itself.
        if (present[i])
            mask[c.number / 8] = char(mask[c.number / 8] | (1 << (c.number % 8)));
        // values[i] is expected to hold exactly c.size bytes, which the encodings in write
        // provide, so the replace keeps the row length.
        if (c.fixed && present[i] && c.size > 0)
            row.replace(2 + c.fixedOffset, c.size, values[i]);
    }
    // Without variable columns the row ends in its mask, with no offsets or count.
    if (varCount == 0) {
        row.append(mask);
        return row;
    }
    // Variable data is ordered by varIndex, not by column position; an absent column appends
    // nothing, so its offset equals the next one and its length is zero.
    for (int v = 0; v < varCount; ++v) {
        varOffsets[v] = int(row.size());
        for (int i = 0; i < cols.size(); ++i)
            if (!cols[i].fixed && cols[i].varIndex == v && present[i])
                row.append(values[i]);
    }
    // The extra slot marks where the variable data ends, so the last column's length can be
    // derived.
    varOffsets[varCount] = int(row.size());
    append16(row, varOffsets[varCount]); // end of data
    for (int v = varCount - 1; v >= 0; --v)
        append16(row, varOffsets[v]);
    append16(row, varCount);
    row.append(mask);
    return row;
}

// A usage map row of type 0: the first page it covers, then one bit a page.
QByteArray usageMap(const QList<int>& pages) {
    QByteArray map;
    map.append('\0');
    const int first = pages.isEmpty() ? 0 : *std::min_element(pages.begin(), pages.end());
    append32(map, quint32(first));
    int last = first;
    for (int p : pages)
        last = std::max(last, p);
    QByteArray bits((last - first) / 8 + 1, '\0');
    for (int p : pages)
        bits[(p - first) / 8] = char(bits[(p - first) / 8] | (1 << ((p - first) % 8)));
    if (bits.size() < 59)
        bits = bits.leftJustified(59, '\0'); // Access's own maps are 64 bytes
    return map + bits;
}

} // namespace

// error must point to a string, as every failure writes to it before returning false. Rows are
// positional against columns.
bool JetWriter::write(const QString& emptyJet4, const QString& out, const QList<Table>& tables, QString* error) {
    File f;
    {
        QFile in(emptyJet4);
        if (!in.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read ") + emptyJet4;
            return false;
        }
        f.bytes = in.readAll();
    }
    // The catalog: MSysObjects, whose definition is always page 2.
    const QByteArray cat = f.page(2);
    // Reads MSysObjects's definition through the offsets write fills in for new tables: the column
    // count at 45, the real-index count at 51, the usage-map pointer at 55, and column descriptors
    // from 63 after 12 bytes per real index.
    const int catCols = get16(cat, 45);
    const int catRealIdx = int(get32(cat, 51));
    QList<Layout> catLayout;
    QStringList catNames;
    {
        int at = 63 + 12 * catRealIdx;
        // Each descriptor is 25 bytes, with the same fields the new tables' descriptors get.
        for (int i = 0; i < catCols; ++i, at += 25) {
            Layout l;
            l.kind = quint8(cat[at]);
            l.number = get16(cat, at + 5); // the null-mask bit, counting deleted columns
            l.varIndex = get16(cat, at + 7);
            l.fixed = quint8(cat[at + 15]) & 0x01;
            l.fixedOffset = get16(cat, at + 21);
            // Bool takes no fixed bytes, as in fixedSize.
            l.size = l.kind == Bool ? 0 : get16(cat, at + 23);
            catLayout << l;
        }
        // Names follow the descriptors in the same order, each a byte length and that many UTF-16
        // bytes; halving the length gives the code-unit count.
        for (int i = 0; i < catCols; ++i) {
            const int len = get16(cat, at);
            catNames << QString::fromUtf16(reinterpret_cast<const char16_t*>(cat.constData() + at + 2), len / 2);
            at += 2 + len;
        }
    }
    // A pointer packs a page number in its upper 24 bits and a row number in its low byte, as
    // decoded when the map is patched below.
    const quint32 catMapPtr = get32(cat, 55);
    // Owned by page 2, the catalog definition, and appended after the empty file's own pages; its
    // number is later marked in the catalog's usage map.
    const int catalogPage = f.newPage(emptyDataPage(2));
    // The table's pages start after the catalog page; maps of every table share one page of their own.
    QByteArray mapPage = emptyDataPage(0);
    // Reserves the map page's number now because the definition pages need it; rows go into the
    // in-memory mapPage and reach the file only after the last table.
    const int mapPageNo = f.newPage(mapPage);

    quint32 objectId = 0;
    QList<QByteArray> catalogRows;
    for (const Table& t : tables) {
        // Definition page: the header block, the columns, their names. No indexes.
        QList<Layout> layout;
        // Fixed columns pack in column order, each at the sum of the earlier widths; variable
        // columns take varIndex 0, 1, 2 in order. Example: Long, Text, Date give fixed offsets 0
        // and 4 and varIndex 0.
        int fixedAt = 0, varAt = 0;
        for (int i = 0; i < t.columns.size(); ++i) {
            Layout l;
            l.kind = t.columns[i].kind;
            // No deleted columns here, so the null-mask bit equals the column position.
            l.number = i;
            const int size = fixedSize(l.kind);
            l.fixed = size >= 0;
            if (l.fixed) {
                l.size = size;
                l.fixedOffset = fixedAt;
                fixedAt += size;
            } else {
                l.varIndex = varAt++;
            }
            layout << l;
        }
        // Reserved before the data pages because they and the catalog row need its number; its
        // content is written once the row count and map rows are known.
        const int tdefPage = f.newPage(QByteArray());
        // Data pages, long values beside them.
        QList<int> dataPages;
        // Created even for a table without rows, so every table has at least one data page in its
        // usage map.
        QByteArray page = emptyDataPage(quint32(tdefPage));
        // page is edited in memory; the file copy updates only when the page is full or the table
        // is done, while long-value pages may be appended in between.
        int pageNo = f.newPage(page);
        dataPages << pageNo;
        for (const QVariantList& r : t.rows) {
            QList<QByteArray> values;
            QList<bool> present;
            for (int i = 0; i < t.columns.size(); ++i) {
                // value returns an invalid QVariant past the row's end, so a short row ends in
                // nulls.
                const QVariant v = r.value(i);
                const int kind = t.columns[i].kind;
                // A false Bool is stored as a clear null-mask bit, so it is treated as null here.
                const bool isNull = !v.isValid() || (kind == Bool && !v.toBool());
                present << !isNull;
                QByteArray b;
                if (!isNull) {
                    switch (kind) {
                    case Bool: break;
                    // Byte keeps the low 8 bits, Integer 16 and Long 32 of the qint64.
                    case Byte: b.append(char(v.toLongLong() & 0xff)); break;
                    case Integer: append16(b, int(v.toLongLong())); break;
                    case Long: append32(b, quint32(v.toLongLong())); break;
                    // Money, Float, Double and Date copy the value's bytes as held in memory.
                    case Money: { const qint64 m = v.toLongLong(); b = QByteArray(reinterpret_cast<const char*>(&m), 8); break; }
                    case Float: { const float x = v.toFloat(); b = QByteArray(reinterpret_cast<const char*>(&x), 4); break; }
                    case Double: case Date: { const double x = v.toDouble(); b = QByteArray(reinterpret_cast<const char*>(&x), 8); break; }
                    case Text: case Ole: b = textBytes(v); break;
                    case Memo: {
                        const QByteArray text = textBytes(v);
                        QByteArray head;
                        // Up to 1000 bytes stay in the row: a 12-byte header whose length has its
                        // top bit set, then the text. Example: "备注 memo" is UTF-16, 14 bytes, so
                        // the header starts with 0x8000000E.
                        if (text.size() <= 1000) {
                            append32(head, quint32(text.size()) | 0x80000000u);
                            append32(head, 0);
                            append32(head, 0);
                            b = head + text;
                        } else if (text.size() <= kPage - 40) {
                            // A long memo lives on a page of long values of its own.
                            QByteArray lval = emptyDataPage(0, true);
                            if (!addRow(lval, text)) {
                                *error = QStringLiteral("memo too long for the fixture writer");
                                return false;
                            }
                            // The text is row 0 of a fresh LVAL page, so the pointer's low byte is
                            // 0; the length carries 0x40000000. Example: 60 copies of a
                            // nine-character line give 1080 bytes and land here.
                            const int lvalPage = f.newPage(lval);
                            append32(head, quint32(text.size()) | 0x40000000u);
                            append32(head, quint32(lvalPage) << 8);
                            append32(head, 0);
                            b = head;
                        } else {
                            // Longer still: a chain of pages, each row led by the pointer to the next. Written
                            // from the last piece back, so that each knows where the next one went.
                            const int piece = kPage - 40;
                            quint32 next = 0;
                            // Starts at the last piece's offset and steps back. Example: 9000
                            // bytes in pieces of 4056 sit at 8112, 4056 and 0, three pages; the
                            // last piece's row carries 0 as next, and after the loop next points
                            // to the page holding the first piece.
                            for (qsizetype at = (text.size() - 1) / piece * piece; at >= 0; at -= piece) {
                                QByteArray row;
                                append32(row, next);
                                row += text.mid(at, piece);
                                QByteArray lval = emptyDataPage(0, true);
                                if (!addRow(lval, row)) {
                                    *error = QStringLiteral("memo piece does not fit a page");
                                    return false;
                                }
                                // Row 0 of the new page, hence the zero low byte.
                                next = quint32(f.newPage(lval)) << 8;
                            }
                            // Neither flag bit is set in the length, unlike the two cases above.
                            append32(head, quint32(text.size()));
                            append32(head, next);
                            append32(head, 0);
                            b = head;
                        }
                        break;
                    }
                    }
                }
                values << b;
            }
            const QByteArray row = encodeRow(layout, values, present);
            // A row that does not fit closes the current page and starts another owned by the same
            // definition; failing again on an empty page means the row exceeds a page.
            if (!addRow(page, row)) {
                f.setPage(pageNo, page);
                page = emptyDataPage(quint32(tdefPage));
                pageNo = f.newPage(page);
                dataPages << pageNo;
                if (!addRow(page, row)) {
                    *error = QStringLiteral("row too long for one page in ") + t.name;
                    return false;
                }
            }
        }
        // Saves the last, partly filled page.
        f.setPage(pageNo, page);

        // Each table adds two rows to the shared map page: its used-page map and an empty
        // free-space map. usedRow, the count before adding, is the used map's row number and
        // usedRow + 1 the free map's.
        QByteArray usedMap = usageMap(dataPages), freeMap = usageMap({});
        const int usedRow = get16(mapPage, kRowCountOffset);
        if (!addRow(mapPage, usedMap) || !addRow(mapPage, freeMap)) {
            *error = QStringLiteral("too many tables for one map page");
            return false;
        }

        // Type 0x02. block sits at page offset 8, so its offsets 37, 43 and 47 are the page
        // offsets 45, 51 and 55 that write reads from the catalog's definition, and with a zero
        // real-index count the descriptors start at 63.
        QByteArray d(kPage, '\0');
        d[0] = 0x02;
        d[1] = 0x01;
        QByteArray block(55, '\0');
        put32(block, 8, quint32(t.rows.size()));
        block[16] = 0x01;
        block[32] = 0x4e; // user table
        put16(block, 33, t.columns.size());
        put16(block, 35, varAt);
        put16(block, 37, t.columns.size());
        put32(block, 39, 0);
        put32(block, 43, 0);
        // Pointers to this table's two rows on the map page.
        put32(block, 47, (quint32(mapPageNo) << 8) | quint32(usedRow));
        put32(block, 51, (quint32(mapPageNo) << 8) | quint32(usedRow + 1));
        QByteArray body = block;
        // Field offsets match those parsed from the catalog: kind at 0, null-mask number at 5,
        // varIndex at 7, bit 0x01 of byte 15 for fixed, fixed offset at 21 and size at 23, where
        // Text gets 510.
        for (const Layout& l : layout) {
            QByteArray c(25, '\0');
            c[0] = char(l.kind);
            put16(c, 5, l.number);
            put16(c, 7, l.fixed ? 0 : l.varIndex);
            put16(c, 9, l.number);
            if (l.kind == Text || l.kind == Memo)
                put16(c, 11, 0x0409); // general sort order
            c[15] = char((l.fixed ? 0x01 : 0) | 0x02);
            c[16] = char(l.kind == Text || l.kind == Memo ? 0x01 : 0);
            put16(c, 21, l.fixed ? l.fixedOffset : 0);
            put16(c, 23, l.kind == Text ? 510 : (l.fixed ? l.size : 0));
            body += c;
        }
        // Names follow in column order as a byte length and UTF-16 units, the format parsed from
        // the catalog.
        for (const Column& c : t.columns) {
            append16(body, int(c.name.size() * 2));
            for (QChar ch : c.name)
                append16(body, ch.unicode());
        }
        // The eight-byte page header plus body must fit one page; each column costs 25 bytes plus
        // 2 + twice its name length.
        if (8 + body.size() > kPage) {
            *error = QStringLiteral("table definition too long for one page: ") + t.name;
            return false;
        }
        // Overwrites block's first four bytes with the total length, page header included.
        put32(body, 0, quint32(8 + body.size())); // length of the definition
        d.replace(8, body.size(), body);
        put16(d, 2, kPage - 8 - int(body.size()) - 8);
        f.setPage(tdefPage, d);

        // The catalog row: Id (the definition page), ParentId, Name, Type 1 (table), Flags 0, dates.
        QList<QByteArray> values;
        QList<bool> present;
        // Catalog columns are matched by name; any not listed stays null. Id is the definition
        // page, through which a catalog reader finds each table.
        for (int i = 0; i < catLayout.size(); ++i) {
            const QString name = catNames[i];
            QByteArray b;
            bool there = true;
            if (name == QLatin1String("Id")) append32(b, quint32(tdefPage));
            else if (name == QLatin1String("ParentId")) append32(b, 0x0f000001u);
            else if (name == QLatin1String("Name")) b = textBytes(t.name);
            else if (name == QLatin1String("Type")) append16(b, 1);
            else if (name == QLatin1String("Flags")) append32(b, 0);
            else if (name == QLatin1String("DateCreate") || name == QLatin1String("DateUpdate")) {
                // A constant, so the rows do not depend on the clock.
                const double when = 45000.5;
                b = QByteArray(reinterpret_cast<const char*>(&when), 8);
            } else there = false;
            values << b;
            present << there;
        }
        catalogRows << encodeRow(catLayout, values, present);
        ++objectId;
    }
    // Written once, after every table has added its two rows.
    f.setPage(mapPageNo, mapPage);
    QByteArray catPage = f.page(catalogPage);
    // All catalog rows share the one new catalog page; a row that does not fit fails the whole
    // write.
    for (const QByteArray& r : std::as_const(catalogRows))
        if (!addRow(catPage, r)) {
            *error = QStringLiteral("too many tables for one catalog page");
            return false;
        }
    f.setPage(catalogPage, catPage);
    // The catalog's usage map learns of its new page.
    {
        // Finds the catalog's usage-map row from its pointer: it starts at that row's offset and
        // ends at the previous row's start, since rows grow downward, or at the page end for row
        // 0.
        const int mapPg = int(catMapPtr >> 8), mapRow = int(catMapPtr & 0xff);
        QByteArray p = f.page(mapPg);
        const int start = get16(p, kRowCountOffset + 2 + 2 * mapRow) & 0x1fff;
        const int end = mapRow == 0 ? kPage : (get16(p, kRowCountOffset + 2 * mapRow) & 0x1fff);
        // Only type-0 maps are handled, with the first page at start + 1 and the bitmap from start
        // + 5.
        if (quint8(p[start]) != 0) {
            *error = QStringLiteral("the catalog's usage map is not of type 0");
            return false;
        }
        const int first = int(get32(p, start + 1));
        // The bitmap holds end − start − 5 bytes, eight pages each. Example: a map starting at
        // page 0 marks a new catalog page 20 in bit 4 of bitmap byte 2.
        const int bit = catalogPage - first;
        if (bit < 0 || bit >= (end - start - 5) * 8) {
            *error = QStringLiteral("the catalog's usage map cannot reach the new page");
            return false;
        }
        p[start + 5 + bit / 8] = char(p[start + 5 + bit / 8] | (1 << (bit % 8)));
        f.setPage(mapPg, p);
    }
    QFile o(out);
    // Truncate drops any older content; a short write counts as failure.
    if (!o.open(QIODevice::WriteOnly | QIODevice::Truncate) || o.write(f.bytes) != f.bytes.size()) {
        *error = QStringLiteral("cannot write ") + out;
        return false;
    }
    return true;
}
