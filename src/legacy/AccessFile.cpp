#include "AccessFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cstring>
#include <mdbtools.h>

using LegacyValues::SourceValue;

struct AccessFile::Impl {
    MdbHandle* mdb = nullptr;
    QList<MdbCatalogEntry*> tables;
};

AccessFile::AccessFile() : d(new Impl) {}

AccessFile::~AccessFile() {
    close();
    delete d;
}

void AccessFile::close() {
    if (d->mdb)
        mdb_close(d->mdb);
    d->mdb = nullptr;
    d->tables.clear();
}

bool AccessFile::open(const QString& path, QString* error) {
    close();
    // Old Chinese files keep Jet 3 text and memos in the Chinese ANSI code page.
    if (qEnvironmentVariableIsEmpty("MDB_JET3_CHARSET"))
        qputenv("MDB_JET3_CHARSET", "CP936");
    d->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!d->mdb) {
        *error = QStringLiteral("无法打开旧数据库文件（文件头或第一页已损坏）");
        return false;
    }
    // Access writes whole pages: a file that ends inside one was cut short (a copy broken off, a full disk).
    const qint64 size = QFileInfo(path).size();
    if (size % qint64(d->mdb->fmt->pg_size) != 0) {
        close();
        *error = QStringLiteral("旧数据库文件不完整（%1 字节，不是整页），文件已损坏，可能是复制时被截断").arg(size);
        return false;
    }
    if (!mdb_read_catalog(d->mdb, MDB_ANY)) {
        close();
        *error = QStringLiteral("旧数据库的目录页无法读取，文件可能已损坏");
        return false;
    }
    // A catalog that ends early (its later pages lost) would make whole tables seem absent.
    qint64 declared = -1;
    for (unsigned i = 0; i < d->mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(d->mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            d->tables.append(entry);
        if (entry->object_type == MDB_TABLE && std::strcmp(entry->object_name, "MSysObjects") == 0) {
            if (MdbTableDef* catalog = mdb_read_table(entry)) {
                declared = catalog->num_rows;
                mdb_free_tabledef(catalog);
            }
        }
    }
    if (declared > qint64(d->mdb->num_catalog)) {
        close();
        *error = QStringLiteral("旧数据库的目录记载有 %1 个对象，只读出 %2 个，文件已损坏或不完整").arg(declared).arg(d->mdb->num_catalog);
        return false;
    }
    return true;
}

bool AccessFile::isJet3() const { return d->mdb && IS_JET3(d->mdb); }

QStringList AccessFile::tableNames() const {
    QStringList names;
    for (MdbCatalogEntry* e : d->tables)
        names << QString::fromUtf8(e->object_name);
    return names;
}

QString AccessFile::findTable(const QString& name) const {
    for (const QString& t : tableNames())
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    return {};
}

namespace {

MdbCatalogEntry* entryOf(const QList<MdbCatalogEntry*>& tables, const QString& name) {
    for (MdbCatalogEntry* e : tables)
        if (QString::fromUtf8(e->object_name) == name)
            return e;
    return nullptr;
}

struct TableHolder {
    MdbTableDef* t = nullptr;
    ~TableHolder() {
        if (t)
            mdb_free_tabledef(t);
    }
};

bool loadTable(MdbCatalogEntry* entry, TableHolder* holder, QString* error, const QString& name) {
    holder->t = mdb_read_table(entry);
    if (!holder->t || !mdb_read_columns(holder->t)) {
        *error = QStringLiteral("表 %1 的定义页无法读取，文件可能已损坏").arg(name);
        return false;
    }
    return true;
}

qint64 le(const unsigned char* p, int bytes) {
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    // Sign-extend.
    if (bytes < 8 && (v >> (bytes * 8 - 1)) & 1)
        v |= ~quint64(0) << (bytes * 8);
    return qint64(v);
}


// One row of a page of long values, by its pointer (page number << 8 | row), checked against the page's own
// row table: a page zeroed, overwritten or never written is not taken for data.
bool longValueRow(MdbHandle* mdb, quint32 pointer, const unsigned char** data, int* size) {
    const int pageSize = int(mdb->fmt->pg_size);
    const unsigned pageNo = pointer >> 8;
    const int row = int(pointer & 0xff);
    if (pageNo == 0 || mdb_read_alt_pg(mdb, pageNo) != ssize_t(pageSize))
        return false;
    const unsigned char* page = mdb->alt_pg_buf;
    if (page[0] != 0x01 || std::memcmp(page + 4, "LVAL", 4) != 0)
        return false;
    const int rco = int(mdb->fmt->row_count_offset);
    const int rows = page[rco] | (page[rco + 1] << 8);
    if (row >= rows || rco + 2 + 2 * rows > pageSize)
        return false;
    auto entry = [&](int r) { return page[rco + 2 + 2 * r] | (page[rco + 3 + 2 * r] << 8); };
    if (entry(row) & 0x8000) // a deleted row
        return false;
    const int start = entry(row) & 0x1fff;
    const int end = row == 0 ? pageSize : (entry(row - 1) & 0x1fff);
    if (start < rco + 2 + 2 * rows || start > end || end > pageSize)
        return false;
    *data = page + start;
    *size = end - start;
    return true;
}

// A memo's stored bytes, from the 12-byte header in the row (the length and two flag bits, then a pointer):
// in the row itself, in one row of a page of long values, or in a chain of such rows each led by the pointer
// to the next. libmdb gives back what it finds and only grumbles on its error stream when a page is damaged;
// this reader compares what it found with the length the row announces. False when the memo could not be
// read whole: out holds what could be.
bool readMemo(MdbHandle* mdb, const unsigned char* head, int fieldSize, QByteArray* out) {
    out->clear();
    const quint32 word = quint32(le(head, 4));
    const qint64 length = word & 0x3fffffffu;
    switch (word & 0xc0000000u) {
    case 0x80000000u: {
        const int here = fieldSize - 12;
        out->append(reinterpret_cast<const char*>(head + 12), int(qMin<qint64>(here, length)));
        return here >= length;
    }
    case 0x40000000u: {
        const unsigned char* data = nullptr;
        int size = 0;
        if (!longValueRow(mdb, quint32(le(head + 4, 4)), &data, &size))
            return false;
        out->append(reinterpret_cast<const char*>(data), int(qMin<qint64>(size, length)));
        return size >= length;
    }
    case 0:
        break;
    default:
        return false;
    }
    QList<quint32> seen;
    for (quint32 pointer = quint32(le(head + 4, 4)); pointer != 0 && out->size() < length;) {
        if (seen.contains(pointer)) // a chain that turns back on itself
            return false;
        seen.append(pointer);
        const unsigned char* data = nullptr;
        int size = 0;
        if (!longValueRow(mdb, pointer, &data, &size) || size < 4)
            return false;
        const qint64 take = qMin<qint64>(size - 4, length - out->size());
        out->append(reinterpret_cast<const char*>(data + 4), int(take));
        pointer = quint32(le(data, 4));
    }
    return out->size() == length;
}

} // namespace

bool AccessFile::describe(const QString& table, Table* def, QString* error) {
    MdbCatalogEntry* entry = entryOf(d->tables, table);
    if (!entry) {
        *error = QStringLiteral("旧数据库中没有表 %1").arg(table);
        return false;
    }
    TableHolder h;
    if (!loadTable(entry, &h, error, table))
        return false;
    def->name = table;
    def->declaredRows = h.t->num_rows;
    def->columns.clear();
    for (unsigned i = 0; i < h.t->num_cols; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(h.t->columns, i));
        // libmdb keeps a Numeric's scale in col_prec (and passes it so to its own printing).
        def->columns.append({QString::fromUtf8(col->name), col->col_type, col->col_prec});
    }
    return true;
}

bool AccessFile::read(const QString& table, const QList<int>& wanted, const RowSink& sink, QString* error) {
    MdbCatalogEntry* entry = entryOf(d->tables, table);
    if (!entry) {
        *error = QStringLiteral("旧数据库中没有表 %1").arg(table);
        return false;
    }
    TableHolder h;
    if (!loadTable(entry, &h, error, table))
        return false;
    MdbTableDef* t = h.t;
    MdbHandle* mdb = d->mdb;
    const int pageSize = int(mdb->fmt->pg_size);
    for (int c : wanted) {
        if (c < 0 || c >= int(t->num_cols)) {
            *error = QStringLiteral("表 %1 没有第 %2 列").arg(table).arg(c + 1);
            return false;
        }
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, c));
        if (!LegacyValues::isKnownSourceType(col->col_type)) {
            *error = QStringLiteral("表 %1 的列 %2 是无法导入的类型（%3）")
                         .arg(table, QString::fromUtf8(col->name), LegacyValues::sourceTypeName(col->col_type));
            return false;
        }
    }
    const bool jet3 = IS_JET3(mdb);
    QStringDecoder ansi("GB18030");
    QList<MdbField> fields(qMax(1u, t->num_cols));
    QList<SourceValue> row(wanted.size());
    struct Previous {
        QByteArray raw;
        QString text;
        bool valid = false;
    };
    QList<Previous> previous(wanted.size());
    QByteArray pageCopy(pageSize, '\0');
    auto* const pageBytes = reinterpret_cast<unsigned char*>(pageCopy.data());
    guint32 copiedPage = 0;
    mdb_rewind_table(t);
    qint64 rowNumber = 0;
    while (mdb_fetch_row(t)) {
        ++rowNumber;
        // The row just read is still on the page in hand: take its fields apart again to see the raw bytes
        // (libmdb's bound text cannot tell an empty text from a null one).
        int start = 0;
        size_t size = 0;
        if (mdb_find_row(mdb, int(t->cur_row) - 1, &start, &size) != 0) {
            *error = QStringLiteral("表 %1 第 %2 行无法读取（页已损坏）").arg(table).arg(rowNumber);
            return false;
        }
        start &= 0x1fff;
        // Memos are read from other pages: keep this page as it is for the row's other fields.
        if (t->cur_phys_pg != copiedPage) {
            std::memcpy(pageBytes, mdb->pg_buf, size_t(pageSize));
            copiedPage = t->cur_phys_pg;
        }
        const int n = mdb_crack_row(t, start, size, fields.data());
        if (n < 0) {
            *error = QStringLiteral("表 %1 第 %2 行无法读取（行已损坏）").arg(table).arg(rowNumber);
            return false;
        }
        for (int k = 0; k < wanted.size(); ++k) {
            const int c = wanted[k];
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, c));
            const MdbField& f = fields[c];
            SourceValue& v = row[k];
            v.type = col->col_type;
            v.value = QVariant();
            v.cut = false;
            if (col->col_type == MDB_BOOL) {
                v.value = qint64(f.is_null ? 0 : 1); // the null bit holds a Yes/No's value
                continue;
            }
            if (f.is_null)
                continue;
            if (f.start < 0 || f.siz < 0 || f.start + f.siz > pageSize) {
                *error = QStringLiteral("表 %1 第 %2 行 %3 列的位置超出页面（文件已损坏）")
                             .arg(table).arg(rowNumber).arg(QString::fromUtf8(col->name));
                return false;
            }
            const unsigned char* p = pageBytes + f.start;
            auto needs = [&](int bytes) {
                if (f.siz >= bytes)
                    return true;
                *error = QStringLiteral("表 %1 第 %2 行 %3 列的值不完整（文件已损坏）")
                             .arg(table).arg(rowNumber).arg(QString::fromUtf8(col->name));
                return false;
            };
            switch (col->col_type) {
            case MDB_BYTE:
                if (!needs(1)) return false;
                v.value = qint64(p[0]);
                break;
            case MDB_INT:
                if (!needs(2)) return false;
                v.value = le(p, 2);
                break;
            case MDB_LONGINT:
                if (!needs(4)) return false;
                v.value = le(p, 4);
                break;
            case MDB_MONEY:
                if (!needs(8)) return false;
                v.value = le(p, 8);
                break;
            case MDB_FLOAT: {
                if (!needs(4)) return false;
                float x;
                std::memcpy(&x, p, 4);
                v.value = double(x);
                break;
            }
            case MDB_DOUBLE:
            case MDB_DATETIME: {
                if (!needs(8)) return false;
                double x;
                std::memcpy(&x, p, 8);
                v.value = x;
                break;
            }
            case MDB_NUMERIC:
                if (!needs(17)) return false;
                v.value = LegacyValues::numericToText(p, col->col_prec);
                break;
            case MDB_TEXT: {
                // Names, kinds and states repeat from row to row: the same bytes as the row before in this
                // column share its text instead of decoding it again.
                Previous& same = previous[k];
                if (same.valid && same.raw.size() == f.siz && std::memcmp(same.raw.constData(), p, size_t(f.siz)) == 0) {
                    v.value = same.text;
                    break;
                }
                QString text;
                bool ok;
                if (jet3) {
                    text = ansi.decode(QByteArrayView(p, f.siz));
                    ok = !ansi.hasError();
                    ansi.resetState();
                } else {
                    ok = LegacyValues::decodeJet4Text(p, f.siz, &text);
                }
                if (ok) {
                    same.raw.resize(f.siz);
                    std::memcpy(same.raw.data(), p, size_t(f.siz));
                    same.text = text;
                    same.valid = true;
                }
                if (!ok) {
                    *error = QStringLiteral("表 %1 第 %2 行 %3 列的文字无法解码")
                                 .arg(table).arg(rowNumber).arg(QString::fromUtf8(col->name));
                    return false;
                }
                v.value = text;
                break;
            }
            case MDB_MEMO: {
                if (!needs(12)) return false;
                // A short Jet 4 memo lives in the row itself, after its 12-byte header (length and flags,
                // 0x80 in the top byte for "here"): decoded as a text is, without libmdb's buffer per value.
                if (!jet3 && (p[3] & 0x80) && (quint32(le(p, 4)) & 0x3fffffffu) <= quint32(f.siz - 12)) {
                    QString text;
                    if (!LegacyValues::decodeJet4Text(p + 12, f.siz - 12, &text)) {
                        *error = QStringLiteral("表 %1 第 %2 行 %3 列的文字无法解码")
                                     .arg(table).arg(rowNumber).arg(QString::fromUtf8(col->name));
                        return false;
                    }
                    v.value = text;
                    break;
                }
                QByteArray bytes;
                v.cut = !readMemo(mdb, p, f.siz, &bytes);
                QString text;
                bool ok;
                if (jet3) {
                    text = ansi.decode(bytes);
                    ok = !ansi.hasError();
                    ansi.resetState();
                } else {
                    // A memo cut short may end inside a character.
                    if (v.cut && bytes.size() % 2 && !bytes.startsWith("\xff\xfe"))
                        bytes.chop(1);
                    ok = LegacyValues::decodeJet4Text(bytes, &text);
                }
                if (!ok && !v.cut) {
                    *error = QStringLiteral("表 %1 第 %2 行 %3 列的文字无法解码")
                                 .arg(table).arg(rowNumber).arg(QString::fromUtf8(col->name));
                    return false;
                }
                v.value = ok ? text : QString();
                break;
            }
            default:
                break;
            }
        }
        if (!sink(rowNumber, row, error))
            return false;
    }
    return true;
}
