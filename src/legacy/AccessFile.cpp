#include "AccessFile.h"

#include <QFile>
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
    if (!mdb_read_catalog(d->mdb, MDB_TABLE)) {
        close();
        *error = QStringLiteral("旧数据库的目录页无法读取，文件可能已损坏");
        return false;
    }
    for (unsigned i = 0; i < d->mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(d->mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            d->tables.append(entry);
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
                if (!jet3 && (p[3] & 0x80)) {
                    QString text;
                    if (!LegacyValues::decodeJet4Text(p + 12, f.siz - 12, &text)) {
                        *error = QStringLiteral("表 %1 第 %2 行 %3 列的文字无法解码")
                                     .arg(table).arg(rowNumber).arg(QString::fromUtf8(col->name));
                        return false;
                    }
                    v.value = text;
                    break;
                }
                char* s = mdb_col_to_string(mdb, pageBytes, f.start, MDB_MEMO, f.siz);
                v.value = QString::fromUtf8(s ? s : "");
                g_free(s);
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
