/*
 * Reads an encrypted database file page by page, apart from the engine, so that rows can be
 * recovered from a file the engine cannot read whole. Pages finds which of two cipher settings the
 * file uses, checks each page's HMAC and decrypts it with AES-256-CBC into one shared buffer.
 * Reader walks table b-trees from their roots, walks the freelist and pulls rows out of leaf
 * cells, following overflow chains; one bitmap of used pages is shared by all these walks, so each
 * page goes to one tree at most. scan joins them: first every tree, then the freelist, then the
 * pages no tree reached, which go to the one table their records fit. tablesOf supplies the tables
 * and columns from an open connection, and insertMissing writes into the target the rows whose
 * rowid it lacks, decoding each value from its serial type.
 */
#include "PageSalvage.h"

#include <sqlcipher/sqlite3.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QBitArray>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace PageSalvage {

namespace {

// The first 16 bytes of the file are the salt: they are stored in the clear, and the plain page
// one gets the file-format header in their place.
constexpr int kSaltSize = 16;
constexpr int kKeySize = 32;
constexpr int kIvSize = 16;
// recordTypes refuses a record with more values than this.
constexpr int kMaxColumns = 2000; // the engine's own limit
// Caps the page count so that each page number also fits the int index of the used-page bitmap.
constexpr quint32 kMaxPages = 0x7fffffff;

// The ways the encryption library may have written the file: its current defaults first.
struct CipherSettings {
    int pageSize;
    int kdfIterations;
    const EVP_MD* (*digest)();
    // Bytes of the check code stored after the IV; with the IV it sets the reserve at the end of
    // every page.
    int hmacSize;
};
// open tries these in order and keeps the first under which some page passes its check.
const std::array<CipherSettings, 2> kSettings{{
    {1024, 64000, EVP_sha1, 20},     // library version 3
    {4096, 256000, EVP_sha512, 64},  // library version 4
}};

// Rounds up to the AES block size: 16 + 20 = 36 gives 48, and 16 + 64 = 80 stays 80.
int roundToBlock(int n) { return (n + 15) / 16 * 16; }

// Big-endian, as all integers in the file format are.
quint32 get4(const uchar* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
quint16 get2(const uchar* p) { return quint16(p[0] << 8 | p[1]); }

// A varint of the file format within [p, end): false when it runs past end.
bool varint(const uchar*& p, const uchar* end, quint64* value) {
    quint64 v = 0;
    // Each of the first eight bytes gives 7 bits and a high bit that says more follow; e.g. 0x81
    // 0x00 gives 1, then 1 << 7 | 0 = 128.
    for (int i = 0; i < 9; ++i) {
        if (p >= end)
            return false;
        const uchar b = *p++;
        // The ninth byte gives all 8 of its bits, which is how a varint reaches 64 bits.
        if (i == 8) {
            *value = v << 8 | b;
            return true;
        }
        v = v << 7 | (b & 0x7f);
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    return false;
}

// Bytes a value of serial type t takes in the record body; -1 for types no file holds.
qint64 valueSize(quint64 t) {
    // Types 1 to 6 are integers of 1, 2, 3, 4, 6 and 8 bytes, 7 is an 8-byte float, and 0, 8 and 9
    // (NULL, 0 and 1) take no body bytes.
    static const int sizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (t <= 9)
        return sizes[t];
    // 10 and 11 are reserved and never written.
    if (t < 12)
        return -1;
    if (t > quint64(1) << 40)
        return -1;
    // Even types from 12 are blobs and odd ones from 13 are text, of (t - 12) / 2 bytes; e.g. 19
    // is 3 bytes of text and 13 is empty text.
    return qint64((t - 12) / 2);
}

// Holds the open file, the cipher setting that proved right, the derived keys and the buffers of
// the last page read; the pointer page() returns stays valid only until the next read().
class Pages {
public:
    // Wipes both derived keys when the reader goes.
    ~Pages() {
        OPENSSL_cleanse(m_key, sizeof m_key);
        OPENSSL_cleanse(m_hmacKey, sizeof m_hmacKey);
    }

    bool open(const QString& path, const QByteArray& key, QString* error) {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("文件无法读取");
            return false;
        }
        // The salt is read before any setting is tried because each setting derives its keys from
        // it.
        QByteArray salt = m_file.read(kSaltSize);
        if (salt.size() != kSaltSize) {
            *error = QStringLiteral("文件太短，不是数据库");
            return false;
        }
        for (const CipherSettings& s : kSettings) {
            if (!derive(s, key, salt))
                continue;
            // A trailing part-page is dropped by the division and never read.
            m_pageCount = quint32(std::min<qint64>(m_file.size() / m_pageSize, kMaxPages));
            // The settings are right when a page's check code says so; the first pages may be the damaged ones.
            for (quint32 pgno = 1; pgno <= std::min<quint32>(m_pageCount, 64); ++pgno)
                if (read(pgno) == State::Intact)
                    return true;
        }
        *error = QStringLiteral("数据库密钥不正确，或文件不是本系统的数据库");
        return false;
    }

    // Intact passed its check and was decrypted; Blank is all zero bytes; Damaged failed the check
    // or the decryption; Missing lies past the file or could not be read whole.
    enum class State { Intact, Blank, Damaged, Missing };

    quint32 pageCount() const { return m_pageCount; }
    // The part of a page the b-tree layer uses: 4096 - 80 = 4016 under the second setting, 1024 -
    // 48 = 976 under the first.
    int usable() const { return m_pageSize - m_reserve; }

    // Reads and decrypts page pgno into page(): the plain page, laid out as the engine sees it.
    State read(quint32 pgno) {
        if (pgno < 1 || pgno > m_pageCount)
            return State::Missing;
        m_raw.resize(m_pageSize);
        if (!m_file.seek(qint64(pgno - 1) * m_pageSize) || m_file.read(m_raw.data(), m_pageSize) != m_pageSize)
            return State::Missing;
        const auto* raw = reinterpret_cast<const uchar*>(m_raw.constData());
        // A page of zeros is reported apart from a damaged one so that callers can decide for
        // themselves whether it counts as lost.
        if (std::all_of(raw, raw + m_pageSize, [](uchar b) { return b == 0; }))
            return State::Blank;
        // On page one the salt takes the first 16 bytes, so the encrypted part starts after it.
        const int offset = pgno == 1 ? kSaltSize : 0;
        // E.g. with 4096-byte pages: 4096 - 80 - 16 = 4000 bytes on page one and 4016 on the
        // others, both whole AES blocks.
        const int size = m_pageSize - m_reserve - offset;
        // The reserve at the end holds the IV, then the stored check code.
        const uchar* iv = raw + m_pageSize - m_reserve;
        const uchar* stored = iv + kIvSize;

        // The check code covers the encrypted bytes, the IV and the page number (little-endian).
        m_mac.resize(size + kIvSize + 4);
        auto* mac = reinterpret_cast<uchar*>(m_mac.data());
        memcpy(mac, raw + offset, size + kIvSize);
        mac[size + kIvSize] = uchar(pgno);
        mac[size + kIvSize + 1] = uchar(pgno >> 8);
        mac[size + kIvSize + 2] = uchar(pgno >> 16);
        mac[size + kIvSize + 3] = uchar(pgno >> 24);
        uchar computed[EVP_MAX_MD_SIZE];
        unsigned int computedSize = 0;
        // The page is decrypted only once its check code matches; only the first hmacSize bytes of
        // the computed code are compared.
        if (!HMAC(m_digest, m_hmacKey, kKeySize, mac, size_t(m_mac.size()), computed, &computedSize) ||
            int(computedSize) < m_hmacSize || CRYPTO_memcmp(computed, stored, size_t(m_hmacSize)) != 0)
            return State::Damaged;

        // Zero-filled first, so the salt area of page one and the reserve area of every page read
        // as zeros.
        m_page.fill('\0', m_pageSize);
        auto* out = reinterpret_cast<uchar*>(m_page.data());
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        int n1 = 0, n2 = 0;
        // Padding is off because the encrypted part is whole blocks and stores none; the final
        // step must then add nothing, so n1 + n2 equals size.
        if (!ctx || !EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, m_key, iv) ||
            !EVP_CIPHER_CTX_set_padding(ctx.get(), 0) ||
            !EVP_DecryptUpdate(ctx.get(), out + offset, &n1, raw + offset, size) ||
            !EVP_DecryptFinal_ex(ctx.get(), out + offset + n1, &n2) || n1 + n2 != size)
            return State::Damaged;
        // Puts the 16-byte file-format header the engine expects, its terminating zero included,
        // where the salt was.
        if (pgno == 1)
            memcpy(out, "SQLite format 3", 16);
        return State::Intact;
    }
    const uchar* page() const { return reinterpret_cast<const uchar*>(m_page.constData()); }

private:
    // Sets the page layout of setting s and derives the page key and the HMAC key; false when a
    // derivation fails.
    bool derive(const CipherSettings& s, const QByteArray& key, const QByteArray& salt) {
        m_pageSize = s.pageSize;
        m_hmacSize = s.hmacSize;
        m_reserve = roundToBlock(kIvSize + s.hmacSize);
        m_digest = s.digest();
        // A key given as x'<64 hex digits>' is the raw key itself; anything else is a passphrase.
        const QByteArray hex = key.size() == 67 && key.startsWith("x'") && key.endsWith('\'') ? key.mid(2, 64)
                                                                                              : QByteArray();
        // Only a key that decodes to exactly 32 bytes is taken raw; otherwise the whole key text,
        // quotes included, goes through PBKDF2.
        if (!hex.isEmpty() && QByteArray::fromHex(hex).size() == kKeySize) {
            memcpy(m_key, QByteArray::fromHex(hex).constData(), kKeySize);
        } else if (!PKCS5_PBKDF2_HMAC(key.constData(), int(key.size()),
                                      reinterpret_cast<const uchar*>(salt.constData()), kSaltSize, s.kdfIterations,
                                      m_digest, kKeySize, m_key)) {
            return false;
        }
        // The HMAC key comes from the page key, with each salt byte changed and two PBKDF2
        // iterations.
        uchar hmacSalt[kSaltSize];
        for (int i = 0; i < kSaltSize; ++i)
            hmacSalt[i] = uchar(salt[i]) ^ 0x3a;
        return PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(m_key), kKeySize, hmacSalt, kSaltSize, 2, m_digest,
                                 kKeySize, m_hmacKey) == 1;
    }

    QFile m_file;
    int m_pageSize = 0;
    int m_reserve = 0;
    int m_hmacSize = 0;
    const EVP_MD* m_digest = nullptr;
    quint32 m_pageCount = 0;
    uchar m_key[kKeySize] = {};
    uchar m_hmacKey[kKeySize] = {};
    // The encrypted page as read, the bytes its check code covers, and the decrypted page.
    QByteArray m_raw, m_mac, m_page;
};

// The values of the flag byte that opens a b-tree page header.
enum PageType : uchar { IndexInterior = 0x02, TableInterior = 0x05, IndexLeaf = 0x0a, TableLeaf = 0x0d };

// Where the b-tree header of a plain page starts.
int headerOffset(quint32 pgno) { return pgno == 1 ? 100 : 0; }

// The cell pointers of a b-tree page, each checked to lie inside the usable part.
QList<int> cellOffsets(const uchar* page, quint32 pgno, int usable) {
    QList<int> cells;
    const int hdr = headerOffset(pgno);
    const uchar type = page[hdr];
    // Interior headers have 4 more bytes, the right-most child's page number.
    const int headerSize = type == TableLeaf || type == IndexLeaf ? 8 : 12;
    // The cell count is the 2-byte field at offset 3 of the header.
    const int n = get2(page + hdr + 3);
    const int first = hdr + headerSize;
    // A count whose pointer array would run past the usable part yields no cells at all.
    if (first + 2 * n > usable)
        return cells;
    for (int i = 0; i < n; ++i) {
        const int at = get2(page + first + 2 * i);
        // A pointer into the header or the pointer array, or past the usable part, is dropped;
        // e.g. on a leaf that is not page one and has 3 cells, only offsets from 14 are kept.
        if (at >= first + 2 * n && at < usable)
            cells << at;
    }
    return cells;
}

// Its used bitmap is shared by walk(), walkFreelist(), followOverflow() and use(), so that no page
// is given to two trees or both to a tree and the freelist.
class Reader {
public:
    // One bit more than the page count so the bitmap is indexed by page number directly; bit 0
    // stays unused.
    Reader(Pages& pages) : m_pages(pages), m_used(int(pages.pageCount()) + 1) {}

    // Marks the pages of a table's tree as used, from its root as far as the tree reads; its leaf pages
    // are returned. A page reached twice (a loop, or two trees claiming it) is taken once.
    QList<quint32> walk(quint32 root, qint64* unreadable) {
        QList<quint32> leaves;
        QList<quint32> pending{root};
        while (!pending.isEmpty()) {
            // Taken from the end, so the tree is walked depth first without recursion.
            const quint32 pgno = pending.takeLast();
            // Child numbers past the file and pages already marked are skipped, which ends loops.
            if (pgno < 1 || pgno > m_pages.pageCount() || m_used.testBit(int(pgno)))
                continue;
            const Pages::State state = m_pages.read(pgno);
            // A tree that leads to a page of zeros has lost that page as surely as one that fails its check.
            if (state == Pages::State::Damaged || state == Pages::State::Blank)
                ++*unreadable;
            if (state != Pages::State::Intact)
                continue;
            const uchar* page = m_pages.page();
            const uchar type = page[headerOffset(pgno)];
            // Only table pages are followed; index pages and anything else are left unmarked.
            if (type == TableLeaf) {
                m_used.setBit(int(pgno));
                leaves << pgno;
            } else if (type == TableInterior) {
                m_used.setBit(int(pgno));
                // Each interior cell starts with the 4-byte page number of its left child.
                for (int at : cellOffsets(page, pgno, m_pages.usable()))
                    if (at + 4 <= m_pages.usable())
                        pending << get4(page + at);
                pending << get4(page + headerOffset(pgno) + 8);
            }
        }
        return leaves;
    }

    // Marks the free pages as used: their rows were deleted and must not come back. True when the whole
    // list was read.
    bool walkFreelist() {
        if (m_pages.read(1) != Pages::State::Intact)
            return false;
        // The file header holds the first trunk page at offset 32 and the freelist's page count at
        // offset 36.
        quint32 trunk = get4(m_pages.page() + 32);
        const quint32 total = get4(m_pages.page() + 36);
        quint32 seen = 0;
        while (trunk != 0) {
            // A trunk past the file, already marked (a loop or a page some tree holds) or
            // unreadable ends the walk with false.
            if (trunk > m_pages.pageCount() || m_used.testBit(int(trunk)) ||
                m_pages.read(trunk) != Pages::State::Intact)
                return false;
            m_used.setBit(int(trunk));
            ++seen;
            const uchar* page = m_pages.page();
            // A trunk holds the next trunk at offset 0, its leaf count at 4 and the leaf numbers
            // from 8.
            const quint32 n = get4(page + 4);
            // No more leaf numbers fit on a trunk than usable / 4 - 2, e.g. 1002 with 4016 usable
            // bytes.
            if (n > quint32(m_pages.usable() / 4 - 2))
                return false;
            for (quint32 i = 0; i < n; ++i) {
                const quint32 leaf = get4(page + 8 + 4 * i);
                if (leaf < 1 || leaf > m_pages.pageCount())
                    return false;
                // A leaf already marked is not counted, so a free page some tree claims makes seen
                // fall short of total.
                if (!m_used.testBit(int(leaf))) {
                    m_used.setBit(int(leaf));
                    ++seen;
                }
            }
            trunk = get4(page);
        }
        // Trunks and leaves together must make the header's count.
        return seen == total;
    }

    bool used(quint32 pgno) const { return m_used.testBit(int(pgno)); }
    void use(quint32 pgno) { m_used.setBit(int(pgno)); }

    // The cells of the table leaf page pgno (which must be intact), each as rowid and whole record; overflow
    // chains are followed with the file's bounds.
    QList<Row> cells(quint32 pgno, qint64* broken) {
        QList<Row> rows;
        if (m_pages.read(pgno) != Pages::State::Intact)
            return rows;
        // Copied because following an overflow chain reads other pages into the same buffer.
        const QByteArray copy(reinterpret_cast<const char*>(m_pages.page()), m_pages.usable());
        const auto* page = reinterpret_cast<const uchar*>(copy.constData());
        if (page[headerOffset(pgno)] != TableLeaf)
            return rows;
        const qint64 u = m_pages.usable();
        // The file format's bounds on the bytes a cell keeps on its page; with 4016 usable bytes
        // maxLocal is 3981 and minLocal (4004 * 32 / 255) - 23 = 479.
        const qint64 maxLocal = u - 35;
        const qint64 minLocal = (u - 12) * 32 / 255 - 23;
        for (int at : cellOffsets(page, pgno, int(u))) {
            const uchar* p = page + at;
            const uchar* end = page + u;
            quint64 size = 0, rowid = 0;
            // A size larger than the usable bytes of the whole file cannot be real and counts as a
            // broken cell.
            if (!varint(p, end, &size) || !varint(p, end, &rowid) ||
                size > quint64(m_pages.pageCount()) * quint64(u)) {
                ++*broken;
                continue;
            }
            qint64 local = qint64(size);
            if (local > maxLocal) {
                // E.g. 4016 usable bytes and size 5000: k = 479 + 4521 % 4012 = 988, within
                // maxLocal, so 988 bytes stay here and 4012 go to overflow.
                const qint64 k = minLocal + (qint64(size) - minLocal) % (u - 4);
                local = k <= maxLocal ? k : minLocal;
            }
            const bool overflows = local < qint64(size);
            // The local bytes and, when it overflows, the 4-byte page number of the chain must fit
            // the page.
            if (p + local + (overflows ? 4 : 0) > end) {
                ++*broken;
                continue;
            }
            Row row;
            row.rowid = qint64(rowid);
            row.record = QByteArray(reinterpret_cast<const char*>(p), int(local));
            if (overflows && !followOverflow(get4(p + local), qint64(size) - local, &row.record)) {
                ++*broken;
                continue;
            }
            rows << row;
        }
        return rows;
    }

private:
    // Each overflow page holds the next page's number in its first 4 bytes and up to usable - 4
    // bytes of the record after them.
    bool followOverflow(quint32 next, qint64 remaining, QByteArray* record) {
        const qint64 room = m_pages.usable() - 4;
        // E.g. 4012 bytes left with 4012 to a page allow 2 hops.
        qint64 hops = remaining / room + 1; // a chain is never longer than its bytes need
        QSet<quint32> chain;
        while (remaining > 0) {
            // Page one is never an overflow page, and a page met twice in one chain ends it.
            if (hops-- <= 0 || next < 2 || next > m_pages.pageCount() || chain.contains(next) ||
                m_pages.read(next) != Pages::State::Intact)
                return false;
            chain.insert(next);
            // Marked so that the loose-page pass in scan does not read it again as a page of its
            // own.
            m_used.setBit(int(next));
            const uchar* page = m_pages.page();
            const qint64 take = std::min(remaining, room);
            record->append(reinterpret_cast<const char*>(page + 4), int(take));
            remaining -= take;
            next = get4(page);
        }
        return true;
    }

    Pages& m_pages;
    QBitArray m_used;
};

// A value of serial type t fits column c as the engine would have stored it there.
bool fits(quint64 t, const Column& c) {
    // The record stores NULL for the column that aliases the rowid; its value is the rowid itself.
    if (c.rowidAlias)
        return t == 0;
    if (t == 0)
        return !c.notNull;
    const bool number = t <= 9;
    // A column of TEXT affinity turns numbers into text when they are stored, so a number there
    // means another table.
    if (number && c.affinity == Affinity::Text)
        return false;
    return true;
}

// How well the records of a page fit a table: 2 exactly (as many values as columns), 1 with fewer values (rows
// written before columns were added), 0 not at all.
int fitOf(const QList<QList<qint64>>& records, const Table& table) {
    if (records.isEmpty())
        return 0;
    int fit = 2;
    for (const QList<qint64>& types : records) {
        // A record with more values than the table has columns, or with none, rules the table out
        // for the whole page.
        if (types.size() > table.columns.size() || types.isEmpty())
            return 0;
        if (types.size() < table.columns.size())
            fit = 1;
        for (int i = 0; i < types.size(); ++i)
            if (!fits(quint64(types[i]), table.columns[i]))
                return 0;
    }
    return fit;
}

// The schema table has its root at page one; scan puts it first so that its pages are walked and
// loose schema leaves are claimed, but its rows are never returned.
Table schemaTable() {
    Table t;
    t.name = QStringLiteral("sqlite_master");
    t.root = 1;
    for (const char* name : {"type", "name", "tbl_name", "rootpage", "sql"}) {
        Column c;
        c.name = QString::fromLatin1(name);
        c.affinity = qstrcmp(name, "rootpage") == 0 ? Affinity::Integer : Affinity::Text;
        t.columns << c;
    }
    return t;
}

} // namespace

// Follows the engine's affinity rules in their order, so the first match wins: "BIGINT" is
// Integer, "VARCHAR(10)" Text, and "FLOATING POINT" Integer, since it contains "INT".
Affinity affinityOf(const QString& declaredType) {
    const QString t = declaredType.toUpper();
    if (t.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        return Affinity::Blob;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

bool recordTypes(const QByteArray& record, QList<qint64>* types) {
    types->clear();
    const auto* begin = reinterpret_cast<const uchar*>(record.constData());
    const uchar* end = begin + record.size();
    const uchar* p = begin;
    quint64 headerSize = 0;
    // The header size counts its own varint, so it must cover at least that varint and must not
    // pass the record's end.
    if (!varint(p, end, &headerSize) || headerSize < quint64(p - begin) || headerSize > quint64(record.size()))
        return false;
    const uchar* headerEnd = begin + headerSize;
    qint64 body = 0;
    while (p < headerEnd) {
        quint64 t = 0;
        if (!varint(p, headerEnd, &t) || types->size() >= kMaxColumns)
            return false;
        const qint64 size = valueSize(t);
        if (size < 0)
            return false;
        body += size;
        types->append(qint64(t));
    }
    // Header and values must fill the record exactly; e.g. a header 3, 1, 15 needs 3 + 1 + 1 = 5
    // bytes.
    return qint64(headerSize) + body == record.size();
}

bool tablesOf(sqlite3* db, QList<Table>* tables, QString* error) {
    tables->clear();
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT name, rootpage FROM sqlite_master WHERE type='table'",
                           -1, &list, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("数据库的结构无法读取");
        sqlite3_finalize(list);
        return false;
    }
    while (sqlite3_step(list) == SQLITE_ROW) {
        Table t;
        t.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
        // A negative root becomes 0, which walk() skips.
        t.root = quint32(std::max<qint64>(0, sqlite3_column_int64(list, 1)));
        tables->append(t);
    }
    sqlite3_finalize(list);
    for (Table& t : *tables) {
        sqlite3_stmt* info = nullptr;
        // The name is quoted with its double quotes doubled.
        const QByteArray sql = "PRAGMA table_info(\"" + t.name.toUtf8().replace('"', "\"\"") + "\")";
        // A table whose columns cannot be read is kept with none, so no loose page can fit it.
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &info, nullptr) != SQLITE_OK) {
            sqlite3_finalize(info);
            continue;
        }
        int keys = 0;
        while (sqlite3_step(info) == SQLITE_ROW) {
            Column c;
            c.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
            const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 2)));
            c.affinity = affinityOf(type);
            c.notNull = sqlite3_column_int(info, 3) != 0;
            // Column 5 of table_info is the column's place in the primary key, 0 when it is not
            // part of it.
            if (sqlite3_column_int(info, 5) > 0) {
                ++keys;
                c.rowidAlias = type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
            }
            t.columns << c;
        }
        sqlite3_finalize(info);
        if (keys != 1) // only a single INTEGER PRIMARY KEY stands for the rowid
            for (Column& c : t.columns)
                c.rowidAlias = false;
    }
    return true;
}

// The order is needed: every tree and the freelist mark their pages first, so that the pass over
// unmarked pages sees only pages nothing claimed.
bool scan(const QString& path, const QByteArray& key, const QList<Table>& given, Scan* result, QString* error) {
    *result = Scan();
    Pages pages;
    if (!pages.open(path, key, error))
        return false;
    result->pages = pages.pageCount();
    // The schema table sits at index 0, so leaves[i] belongs to tables[i].
    QList<Table> tables{schemaTable()};
    tables += given;

    Reader reader(pages);
    QList<QList<quint32>> leaves;
    for (const Table& t : std::as_const(tables))
        leaves << reader.walk(t.root, &result->unreadable);
    result->freelistRead = reader.walkFreelist();

    // Pages no tree reached: table leaves go to the one table their rows fit; the rest are counted.
    qint64 looseUnreadable = 0;
    for (quint32 pgno = 1; pgno <= pages.pageCount(); ++pgno) {
        if (reader.used(pgno))
            continue;
        const Pages::State state = pages.read(pgno);
        if (state == Pages::State::Damaged) {
            ++looseUnreadable;
            continue;
        }
        if (state == Pages::State::Blank) {
            ++result->blank;
            continue;
        }
        // Missing pages and unmarked pages of other kinds (interior, index, overflow) are passed
        // over without being counted.
        if (state != Pages::State::Intact || pages.page()[headerOffset(pgno)] != TableLeaf)
            continue;
        qint64 broken = 0;
        const QList<Row> rows = reader.cells(pgno, &broken);
        QList<QList<qint64>> shapes;
        for (const Row& r : rows) {
            QList<qint64> types;
            if (recordTypes(r.record, &types))
                shapes << types;
        }
        // The best fit wins, and a tie at the best level leaves the page unassigned: a page
        // fitting table A exactly and B with fewer values goes to A, while one fitting A and C
        // exactly goes to neither.
        int best = 0, candidates = 0, chosen = -1;
        for (int i = 0; i < tables.size(); ++i) {
            const int fit = fitOf(shapes, tables[i]);
            if (fit > best) {
                best = fit;
                candidates = 1;
                chosen = i;
            } else if (fit == best && fit > 0) {
                ++candidates;
            }
        }
        // A page is taken only when the freelist was read whole, so it cannot be a free page
        // holding deleted rows, and when every one of its records parsed.
        if (candidates == 1 && result->freelistRead && shapes.size() == rows.size()) {
            ++result->orphans;
            reader.use(pgno);
            leaves[chosen] << pgno;
        } else if (!rows.isEmpty() || broken > 0) {
            ++result->unassigned;
        }
    }
    // A damaged page reached by no tree may have been anything; one inside a tree was counted by the walk.
    result->unreadable += looseUnreadable;

    // Starts at 1, so the schema table's rows are not returned; tables of the same name share one
    // list.
    for (int i = 1; i < tables.size(); ++i) {
        QList<Row>& rows = result->rows[tables[i].name];
        for (quint32 pgno : std::as_const(leaves[i])) {
            const QList<Row> found = reader.cells(pgno, &result->brokenCells);
            for (const Row& r : found) {
                QList<qint64> types;
                if (recordTypes(r.record, &types))
                    rows << r;
                else
                    ++result->brokenCells;
            }
        }
    }
    return true;
}

// Maps each intact page whose flag byte is a b-tree type to that byte; damaged, blank, overflow
// and free pages are left out.
bool pageTypes(const QString& path, const QByteArray& key, QHash<quint32, int>* types, QString* error) {
    types->clear();
    Pages pages;
    if (!pages.open(path, key, error))
        return false;
    for (quint32 pgno = 1; pgno <= pages.pageCount(); ++pgno) {
        if (pages.read(pgno) != Pages::State::Intact)
            continue;
        const uchar type = pages.page()[headerOffset(pgno)];
        if (type == IndexInterior || type == TableInterior || type == IndexLeaf || type == TableLeaf)
            types->insert(pgno, type);
    }
    return true;
}

// Returns the rows inserted, 0 when there is nothing to write, and -1 with *error when a statement
// cannot be prepared or the disk, memory or file fails.
qint64 insertMissing(sqlite3* dst, const Table& source, const QStringList& columns, const QList<Row>& rows,
                     QString* error) {
    if (rows.isEmpty() || columns.isEmpty())
        return 0;
    auto quoted = [](const QString& name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); };
    // Which source value goes to which target column.
    QList<int> from;
    QStringList names, marks;
    for (const QString& c : columns) {
        // Matched without regard to case, the last match winning; target columns the source lacks
        // are left out of the insert.
        int index = -1;
        for (int i = 0; i < source.columns.size(); ++i)
            if (source.columns[i].name.compare(c, Qt::CaseInsensitive) == 0)
                index = i;
        if (index < 0)
            continue;
        from << index;
        names << quoted(c);
        marks << QStringLiteral("?");
    }
    if (from.isEmpty())
        return 0;
    const QByteArray present =
        QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?").arg(quoted(source.name)).toUtf8();
    // The rowid is given explicitly so each row keeps its own; OR IGNORE turns a conflict into no
    // change instead of an error.
    const QByteArray insert = QStringLiteral("INSERT OR IGNORE INTO %1 (rowid, %2) VALUES (?, %3)")
                                  .arg(quoted(source.name), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                                  .toUtf8();
    sqlite3_stmt* exists = nullptr;
    sqlite3_stmt* write = nullptr;
    // Finalizes both statements on every return.
    auto done = [&](qint64 n) {
        sqlite3_finalize(exists);
        sqlite3_finalize(write);
        return n;
    };
    if (sqlite3_prepare_v2(dst, present.constData(), -1, &exists, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(dst, insert.constData(), -1, &write, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("新数据库缺少数据表“%1”的字段").arg(source.name);
        return done(-1);
    }
    auto failed = [&](int rc) {
        // Extended result codes are reduced to their primary code.
        switch (rc & 0xff) {
        case SQLITE_FULL: *error = QStringLiteral("磁盘空间不足"); break;
        case SQLITE_NOMEM: *error = QStringLiteral("内存不足"); break;
        default: *error = QStringLiteral("读写文件时出错"); break;
        }
        return done(-1);
    };
    qint64 inserted = 0;
    for (const Row& row : rows) {
        sqlite3_reset(exists);
        sqlite3_bind_int64(exists, 1, row.rowid);
        const int rc = sqlite3_step(exists);
        if (rc == SQLITE_ROW)
            continue; // read already, by the engine or from an earlier page
        if (rc != SQLITE_DONE)
            return failed(rc);
        QList<qint64> types;
        // A record that does not parse is skipped without being counted.
        if (!recordTypes(row.record, &types))
            continue;
        // The values' offsets in the record body.
        const auto* base = reinterpret_cast<const uchar*>(row.record.constData());
        const uchar* p = base;
        quint64 headerSize = 0;
        // recordTypes has just parsed this same header, so the varint is known to be readable.
        varint(p, base + row.record.size(), &headerSize);
        QList<qint64> offsets;
        // The first value starts right after the header; e.g. header size 3 and types 1 and 19 put
        // the values at 3 and 4.
        qint64 at = qint64(headerSize);
        for (qint64 t : std::as_const(types)) {
            offsets << at;
            at += valueSize(quint64(t));
        }
        sqlite3_reset(write);
        sqlite3_clear_bindings(write);
        sqlite3_bind_int64(write, 1, row.rowid);
        for (int k = 0; k < from.size(); ++k) {
            const int i = from[k];
            const int slot = k + 2;
            // The record holds NULL here, so the rowid is written instead.
            if (source.columns[i].rowidAlias) {
                sqlite3_bind_int64(write, slot, row.rowid);
                continue;
            }
            // A record with fewer values than the source table has columns.
            if (i >= types.size()) {
                sqlite3_bind_null(write, slot); // a column added after the row was written
                continue;
            }
            const quint64 t = quint64(types[i]);
            const uchar* v = base + offsets[i];
            if (t == 0) {
                sqlite3_bind_null(write, slot);
            } else if (t <= 6) {
                const int n = int(valueSize(t));
                // Big-endian two's complement, sign-extended from the first byte: type 1 with 0xFF
                // gives -1, type 2 with 0x01 0x00 gives 256.
                qint64 x = (v[0] & 0x80) ? -1 : 0;
                for (int b = 0; b < n; ++b)
                    x = qint64(quint64(x) << 8 | v[b]);
                sqlite3_bind_int64(write, slot, x);
            } else if (t == 7) {
                // The eight bytes are the big-endian bits of a double.
                quint64 bits = 0;
                for (int b = 0; b < 8; ++b)
                    bits = bits << 8 | v[b];
                double d;
                memcpy(&d, &bits, sizeof d);
                sqlite3_bind_double(write, slot, d);
            } else if (t == 8 || t == 9) {
                // Types 8 and 9 are the constants 0 and 1 and have no body bytes.
                sqlite3_bind_int(write, slot, t == 9 ? 1 : 0);
            } else if (t % 2 == 0) {
                // SQLITE_TRANSIENT makes the engine copy the bytes before the call returns.
                sqlite3_bind_blob64(write, slot, v, sqlite3_uint64(valueSize(t)), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_text64(write, slot, reinterpret_cast<const char*>(v), sqlite3_uint64(valueSize(t)),
                                    SQLITE_TRANSIENT, SQLITE_UTF8);
            }
        }
        const int step = sqlite3_step(write);
        if (step == SQLITE_DONE) {
            // With OR IGNORE a step can succeed without inserting, so a row is counted only when
            // the engine reports a change.
            inserted += sqlite3_changes(dst) > 0 ? 1 : 0;
        } else if ((step & 0xff) == SQLITE_FULL || (step & 0xff) == SQLITE_IOERR || (step & 0xff) == SQLITE_NOMEM) {
            return failed(step);
        }
        // Anything else (a row the target's rules refuse) is skipped like an unreadable one.
    }
    return done(inserted);
}

} // namespace PageSalvage
