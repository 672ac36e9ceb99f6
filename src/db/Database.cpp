#include "Database.h"

#include "ChineseCollation.h"

#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QFileInfo>

namespace {

QString messageOf(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

bool bindAll(sqlite3_stmt* stmt, const QVariantList& params, QString* error) {
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != params.size()) {
        if (error)
            *error = QStringLiteral("SQL 参数个数不符：需要 %1 个，提供了 %2 个。").arg(expected).arg(params.size());
        return false;
    }
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params.at(i);
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(stmt, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDate: {
                const QByteArray t = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
                rc = sqlite3_bind_text(stmt, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(stmt, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK) {
            if (error)
                *error = QString::fromUtf8(sqlite3_errstr(rc));
            return false;
        }
    }
    return true;
}

} // namespace

Database::~Database() { close(); }

bool Database::open(const QString& path, const QByteArray& key, QString* error) {
    close();
    m_path = path;
    m_failure = OpenFailure::None;
    auto fail = [&](OpenFailure f, const QString& msg) {
        m_failure = f;
        if (error)
            *error = msg;
        if (m_db) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
        return false;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(OpenFailure::Missing, QStringLiteral("文件不存在"));
    if (!info.isFile() || !info.isReadable())
        return fail(OpenFailure::CannotOpen, QStringLiteral("文件无法读取"));

    const QByteArray native = QFileInfo(path).absoluteFilePath().toUtf8();
    int rc = sqlite3_open_v2(native.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK)
        return fail(OpenFailure::CannotOpen, QStringLiteral("文件无法打开（%1）").arg(m_db ? messageOf(m_db) : QString::fromUtf8(sqlite3_errstr(rc))));
    rc = sqlite3_key(m_db, key.constData(), int(key.size()));
    if (rc != SQLITE_OK)
        return fail(OpenFailure::CannotOpen, QStringLiteral("无法设置数据库密钥（%1）").arg(messageOf(m_db)));

    // The key is only tried by the first read: a wrong key, a foreign file and a damaged one all surface here.
    char* err = nullptr;
    rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err);
    if (err)
        sqlite3_free(err);
    if (rc == SQLITE_NOTADB)
        return fail(OpenFailure::WrongKeyOrNotDatabase,
                    QStringLiteral("数据库密钥不正确，或文件不是本系统的数据库"));
    if (rc == SQLITE_CORRUPT)
        return fail(OpenFailure::Damaged, QStringLiteral("数据库文件已损坏"));
    if (rc != SQLITE_OK)
        return fail(OpenFailure::CannotOpen, QStringLiteral("文件无法读取（%1）").arg(messageOf(m_db)));

    sqlite3_busy_timeout(m_db, 2000);
    ChineseCollation::install(m_db);
    sqlite3_exec(m_db, "PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE;", nullptr,
                 nullptr, nullptr);

    // An integrity check on every open would cost seconds on a large file; reading the schema version touches
    // the tables the program needs first and catches the common damage.
    bool ok = false;
    QString msg;
    const QVariant version = scalar(QStringLiteral("SELECT Version FROM SchemaVersion"), {}, &msg, &ok);
    if (!ok) {
        // Page one decrypted, so the key is right: a page that does not is damage, a missing table is a
        // database of some other program.
        const int code = sqlite3_errcode(m_db);
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
            return fail(OpenFailure::Damaged, QStringLiteral("数据库文件已损坏"));
        return fail(OpenFailure::NotOurs, QStringLiteral("文件不是本系统的数据库（没有结构版本记录）"));
    }
    Q_UNUSED(version);
    return true;
}

bool Database::create(const QString& path, const QByteArray& key, QString* error) {
    close();
    if (QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("文件已存在，不会覆盖");
        return false;
    }
    m_path = path;
    const QByteArray native = QFileInfo(path).absoluteFilePath().toUtf8();
    int rc = sqlite3_open_v2(native.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_key(m_db, key.constData(), int(key.size()));
    if (rc != SQLITE_OK) {
        if (error)
            *error = m_db ? messageOf(m_db) : QString::fromUtf8(sqlite3_errstr(rc));
        close();
        return false;
    }
    ChineseCollation::install(m_db);
    sqlite3_exec(m_db, "PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE;", nullptr,
                 nullptr, nullptr);
    return true;
}

void Database::close() {
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

QString Database::engineMessage() const { return m_db ? messageOf(m_db) : QStringLiteral("数据库未打开"); }

bool Database::prepare(const QString& sql, const QVariantList& params, sqlite3_stmt** stmt, QString* error) const {
    *stmt = nullptr;
    if (!m_db) {
        if (error)
            *error = QStringLiteral("数据库未打开");
        return false;
    }
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), stmt, &tail) != SQLITE_OK) {
        if (error)
            *error = messageOf(m_db);
        return false;
    }
    if (!*stmt) {
        if (error)
            *error = QStringLiteral("SQL 语句为空");
        return false;
    }
    // One statement per call: a second statement after a semicolon would run unseen.
    if (tail && QByteArray(tail).trimmed().size() > 0 && QByteArray(tail).trimmed() != ";") {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
        if (error)
            *error = QStringLiteral("一次只能执行一条 SQL 语句");
        return false;
    }
    if (!bindAll(*stmt, params, error)) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
        return false;
    }
    return true;
}

bool Database::exec(const QString& sql, const QVariantList& params, QString* error, qint64* changes) {
    sqlite3_stmt* stmt = nullptr;
    if (!prepare(sql, params, &stmt, error))
        return false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    const bool ok = rc == SQLITE_DONE;
    if (!ok && error)
        *error = messageOf(m_db);
    sqlite3_finalize(stmt);
    if (ok && changes)
        *changes = sqlite3_changes(m_db);
    return ok;
}

bool Database::execScript(const QString& script, QString* error) {
    if (!m_db) {
        if (error)
            *error = QStringLiteral("数据库未打开");
        return false;
    }
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, script.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        if (error)
            *error = err ? QString::fromUtf8(err) : messageOf(m_db);
        if (err)
            sqlite3_free(err);
        return false;
    }
    return true;
}

QVariant Database::scalar(const QString& sql, const QVariantList& params, QString* error, bool* ok) {
    if (ok)
        *ok = false;
    sqlite3_stmt* stmt = nullptr;
    if (!prepare(sql, params, &stmt, error))
        return {};
    QVariant result;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        switch (sqlite3_column_type(stmt, 0)) {
        case SQLITE_INTEGER: result = qint64(sqlite3_column_int64(stmt, 0)); break;
        case SQLITE_FLOAT: result = sqlite3_column_double(stmt, 0); break;
        case SQLITE_NULL: break;
        default:
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                       sqlite3_column_bytes(stmt, 0));
        }
    }
    const bool good = rc == SQLITE_ROW || rc == SQLITE_DONE;
    if (!good && error)
        *error = messageOf(m_db);
    sqlite3_finalize(stmt);
    if (ok)
        *ok = good;
    return result;
}

qint64 Database::lastInsertRowId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }

bool Database::begin(QString* error) { return exec(QStringLiteral("BEGIN IMMEDIATE"), {}, error); }
bool Database::commit(QString* error) { return exec(QStringLiteral("COMMIT"), {}, error); }
bool Database::rollback() {
    if (!inTransaction())
        return true;
    return exec(QStringLiteral("ROLLBACK"), {}, nullptr);
}
bool Database::inTransaction() const { return m_db && !sqlite3_get_autocommit(m_db); }

QString Database::quoteIdentifier(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString Database::tableName(const QString& table) const {
    if (!m_db || table.isEmpty())
        return {};
    bool ok = false;
    const QVariant v = const_cast<Database*>(this)->scalar(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE"),
        {table}, nullptr, &ok);
    return ok ? v.toString() : QString();
}

bool Database::hasTable(const QString& table) const { return !tableName(table).isEmpty(); }

QStringList Database::columns(const QString& table) const {
    QStringList result;
    const QString exact = tableName(table);
    if (exact.isEmpty())
        return result;
    sqlite3_stmt* stmt = nullptr;
    // The name was just checked against the catalogue, so quoting it here is safe.
    if (!prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(exact)), {}, &stmt, nullptr))
        return result;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        result << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    sqlite3_finalize(stmt);
    return result;
}

QString Database::columnName(const QString& table, const QString& column) const {
    for (const QString& c : columns(table))
        if (c.compare(column, Qt::CaseInsensitive) == 0)
            return c;
    return {};
}
