/*
 * Creates the schema, either in a new encrypted database file or on a server, and checks an
 * existing database's schema version before it is used. The file path builds under a temporary
 * ".new" name and renames it only after commit. The server path refuses a database that already
 * has SchemaVersion. Both load the schema and seed scripts from resources in one transaction. When
 * a default password is given, its hash replaces every empty Pass in I_SysUser.
 */
#include "DatabaseSetup.h"

#include "DbMessages.h"
#include "EncPass.h"
#include "db/Database.h"
#include "db/ServerSettings.h"
#include "ui/Resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace DatabaseSetup {

namespace {

// Returns empty text when the resource cannot be opened; callers treat empty as missing scripts.
QString resourceText(const QString& name) {
    ensureResources();
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

namespace {
bool createFile(const QString& path, const QByteArray& key, const QString* defaultPassword, QString* error);
} // namespace

bool create(const QString& path, const QByteArray& key, const QString& defaultPassword, QString* error) {
    return createFile(path, key, &defaultPassword, error);
}

bool createWithoutPasswords(const QString& path, const QByteArray& key, QString* error) {
    return createFile(path, key, nullptr, error);
}

namespace {

// A null defaultPassword leaves users' Pass values as the seed wrote them. A non-null one needs a
// non-empty hash, or creation stops before any file is made.
bool createFile(const QString& path, const QByteArray& key, const QString* defaultPassword, QString* error) {
    if (QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("数据库文件“%1”已存在，不会覆盖。").arg(QDir::toNativeSeparators(path));
        return false;
    }
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath())) {
        if (error)
            *error = QStringLiteral("无法创建文件夹“%1”。").arg(QDir::toNativeSeparators(target.absolutePath()));
        return false;
    }
    const QString schema = resourceText(QStringLiteral(":/data/schema.sql"));
    const QString seed = resourceText(QStringLiteral(":/data/seed.sql"));
    if (schema.isEmpty() || seed.isEmpty()) {
        if (error)
            *error = QStringLiteral("程序缺少数据库结构文件。");
        return false;
    }
    const QString hash = defaultPassword ? HashPassword(*defaultPassword) : QString();
    if (defaultPassword && hash.isEmpty()) {
        if (error)
            *error = QStringLiteral("无法生成密码摘要。");
        return false;
    }

    // Build beside the target and rename at the end, so a failure leaves no half-made database behind.
    const QString building = path + QStringLiteral(".new");
    // Any file already under the temporary name is removed, so creation starts fresh.
    QFile::remove(building);
    QString msg;
    bool ok;
    {
        Database db;
        db.setDescriber(&DbMessages::describe);
        // Each step runs only if the one before succeeded, and msg keeps the first failure's text.
        // Any failure rolls the whole transaction back.
        ok = db.create(building, key, &msg) && db.begin(&msg) && db.execScript(schema, &msg) &&
             db.execScript(seed, &msg) &&
             (!defaultPassword || db.exec(QStringLiteral("UPDATE I_SysUser SET Pass = ? WHERE Pass = ''"), {hash}, &msg)) &&
             db.commit(&msg);
        if (!ok)
            db.rollback();
    }
    if (ok && !QFile::rename(building, path)) {
        ok = false;
        msg = QStringLiteral("无法把新数据库改名为“%1”").arg(QDir::toNativeSeparators(path));
    }
    // After a failed step or rename, the temporary file is removed, so no partial database remains
    // at either name.
    if (!ok) {
        QFile::remove(building);
        if (error)
            *error = QStringLiteral("创建数据库失败：%1").arg(msg);
    }
    return ok;
}

} // namespace

// existed becomes true only when the server already holds SchemaVersion. This lets a caller tell
// "already there" apart from other failures.
bool createOnServer(const ServerSettings& server, const QString& defaultPassword, QString* error, bool* existed) {
    const QString schema = resourceText(QStringLiteral(":/data/schema-postgresql.sql"));
    const QString seed = resourceText(QStringLiteral(":/data/seed.sql"));
    if (schema.isEmpty() || seed.isEmpty()) {
        if (error)
            *error = QStringLiteral("程序缺少数据库结构文件。");
        return false;
    }
    if (existed)
        *existed = false;
    Database db;
    db.setDescriber(&DbMessages::describe);
    QString msg;
    if (!db.connectServer(server, &msg)) {
        if (error)
            *error = QStringLiteral("无法连接数据库服务器“%1”：%2").arg(server.display(), msg);
        return false;
    }
    // The check runs before anything is written, so an existing database on the server is never
    // changed.
    if (db.hasTable(QStringLiteral("SchemaVersion"))) {
        if (existed)
            *existed = true;
        if (error)
            *error = QStringLiteral("服务器“%1”上已有本系统的数据库，不会覆盖。").arg(db.serverName());
        return false;
    }
    const QString hash = HashPassword(defaultPassword);
    if (hash.isEmpty()) {
        if (error)
            *error = QStringLiteral("无法生成密码摘要。");
        return false;
    }
    // Unlike the file path, failures here come as a DbError described through DbMessages, and the
    // engine's own text goes only to the log.
    DbError why;
    const bool ok = db.begin(&why) && db.execScript(schema, &why) && db.execScript(seed, &why) &&
                    db.exec(QStringLiteral("UPDATE I_SysUser SET Pass = ? WHERE Pass = ''"), {hash}, &why) &&
                    db.commit(&why);
    if (!ok) {
        db.rollback();
        msg = DbMessages::describe(why);
        if (!why.engineText.isEmpty())
            qWarning("Database schema not made: %s", qPrintable(why.engineText));
        if (error)
            *error = QStringLiteral("创建数据库失败：%1").arg(msg);
    }
    return ok;
}

// A failing scalar, such as when the SchemaVersion table is missing, fails the upgrade with its
// message. A version above kSchemaVersion is refused: if kSchemaVersion were 1, a database at 2
// would be refused. An equal or lower version passes unchanged.
bool upgrade(Database& db, QString* error) {
    bool ok = false;
    QString msg;
    const int version = db.scalar(QStringLiteral("SELECT Version FROM SchemaVersion"), {}, &msg, &ok).toInt();
    if (!ok) {
        if (error)
            *error = msg;
        return false;
    }
    if (version > kSchemaVersion) {
        if (error)
            *error = QStringLiteral("数据库的结构版本（%1）比本程序（%2）新，请使用新版程序").arg(version).arg(kSchemaVersion);
        return false;
    }
    // Migration steps go here, one per version, each in its own transaction:
    // if (version < 2) { ... UPDATE SchemaVersion SET Version = 2 ... }
    return true;
}

} // namespace DatabaseSetup
