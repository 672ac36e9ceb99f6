#include "AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sodium.h>

AppSettings::AppSettings(const QString& programFolder) : m_path(QDir(programFolder).filePath(fileName())) {}

QString AppSettings::value(const char* key, const QString& fallback) const {
    if (m_path.isEmpty())
        return fallback;
    QSettings ini(m_path, QSettings::IniFormat);
    const QVariant v = ini.value(QLatin1String(key));
    return v.isValid() ? v.toString() : fallback;
}

QByteArray AppSettings::databaseKey() const {
    return value("Database/Key", QString::fromUtf8(defaultDatabaseKey())).toUtf8();
}

bool AppSettings::hasOwnKey() const {
    if (m_path.isEmpty())
        return false;
    QSettings ini(m_path, QSettings::IniFormat);
    return ini.contains(QStringLiteral("Database/Key"));
}

QByteArray AppSettings::keyIn(const QString& path) {
    QSettings ini(path, QSettings::IniFormat);
    return ini.value(QStringLiteral("Database/Key")).toString().toUtf8();
}

QByteArray AppSettings::newDatabaseKey() {
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        return {};
    unsigned char bytes[48];
    randombytes_buf(bytes, sizeof bytes);
    const QByteArray key = "x'" + QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex() + "'";
    sodium_memzero(bytes, sizeof bytes);
    return key;
}

QByteArray AppSettings::keyForNewDatabase(const QString& databasePath, QString* error) {
    if (hasOwnKey() || QFileInfo::exists(databasePath))
        return databaseKey();
    const QByteArray key = newDatabaseKey();
    if (key.isEmpty() || !setValue("Database/Key", QString::fromLatin1(key)) || databaseKey() != key) {
        if (error)
            *error = QStringLiteral("无法把数据库密钥写入“%1”，数据库没有建立。").arg(QDir::toNativeSeparators(m_path));
        return {};
    }
    return key;
}

QByteArray AppSettings::databaseSalt() const {
    const QByteArray key = databaseKey();
    // x'<64 hex digits of key><32 of salt>': the salt is part of the key.
    if (key.size() == 99 && key.startsWith("x'") && key.endsWith('\''))
        return QByteArray::fromHex(key.mid(66, 32));
    const QByteArray salt = QByteArray::fromHex(value("Database/Salt", QString()).toLatin1());
    return salt.size() == 16 ? salt : QByteArray();
}

bool AppSettings::rememberSaltOf(const QString& databasePath) const {
    QFile file(databasePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray salt = file.read(16);
    if (salt.size() != 16)
        return false;
    if (databaseSalt() == salt)
        return true;
    return setValue("Database/Salt", QString::fromLatin1(salt.toHex()));
}

bool AppSettings::protect() const {
    return !m_path.isEmpty() && QFileInfo::exists(m_path) &&
           QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool AppSettings::setValue(const char* key, const QString& value) const {
    if (m_path.isEmpty())
        return false;
    // Made the owner's alone before the key goes in, so that it is never readable by others for a moment.
    if (!QFileInfo::exists(m_path)) {
        QFile made(m_path);
        if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return false;
    }
    protect();
    QSettings ini(m_path, QSettings::IniFormat);
    ini.setValue(QLatin1String(key), value);
    ini.sync();
    protect();
    return ini.status() == QSettings::NoError;
}

QString AppSettings::defaultPassword() const { return value("Login/DefaultPassword", defaultDefaultPassword()); }

QByteArray AppSettings::defaultCodecKey() { return QByteArray::fromHex("A73C5E912BD468F0"); }

QByteArray AppSettings::passwordCodecKey() const {
    const QString hex = value("Login/CodecKey", QString());
    const QByteArray key = QByteArray::fromHex(hex.toLatin1());
    // Anything but eight readable bytes would silently make every old password unreadable.
    if (hex.size() != 16 || key.size() != 8)
        return defaultCodecKey();
    return key;
}

QString AppSettings::homePage() const { return value("Web/HomePage", QStringLiteral("http://www.lichuansoft.cn")); }

QString AppSettings::hotline() const { return value("Service/Hotline", QStringLiteral("0731-85566800  13907318800")); }

int AppSettings::bakData() const { return value("System/BakData", QStringLiteral("0")).toInt(); }

int AppSettings::legacyCodePage() const {
    const QString text = value("Report/LegacyCodePage", QString::number(defaultLegacyCodePage())).trimmed();
    bool ok = false;
    const int codePage = text.toInt(&ok);
    return ok ? codePage : 0;
}

bool AppSettings::setBakData(int value) { return setValue("System/BakData", QString::number(value)); }

bool AppSettings::usesServer() const {
    const QString engine = value("Database/Engine", QStringLiteral("sqlcipher")).trimmed().toLower();
    return engine == QLatin1String("postgresql") || engine == QLatin1String("postgres");
}

ServerSettings AppSettings::serverSettings() const {
    ServerSettings s;
    // QSettings reads a comma list as a list: several hosts stay one entry here.
    auto joined = [this](const char* key, const QString& fallback) {
        if (m_path.isEmpty())
            return fallback;
        QSettings ini(m_path, QSettings::IniFormat);
        const QVariant v = ini.value(QLatin1String(key));
        if (!v.isValid())
            return fallback;
        return v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    };
    s.host = joined("Database/Host", QString()).trimmed();
    s.port = joined("Database/Port", QString()).trimmed();
    s.name = value("Database/Name", QStringLiteral("intro_letters")).trimmed();
    s.user = value("Database/User", QString()).trimmed();
    s.sslMode = value("Database/SslMode", QString()).trimmed();
    // The certificate of the authority that signed the server's: a name relative to the program folder, so
    // that a folder copied to another seat keeps working.
    s.sslRootCert = value("Database/SslRootCert", QString()).trimmed();
    if (!s.sslRootCert.isEmpty() && !m_path.isEmpty())
        s.sslRootCert = QFileInfo(m_path).absoluteDir().absoluteFilePath(s.sslRootCert);
    return s;
}
