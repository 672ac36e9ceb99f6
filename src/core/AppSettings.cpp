#include "AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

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

bool AppSettings::setBakData(int value) {
    QSettings ini(m_path, QSettings::IniFormat);
    ini.setValue(QStringLiteral("System/BakData"), value);
    ini.sync();
    // The file holds the database key: whatever wrote it anew, only its owner reads it.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return ini.status() == QSettings::NoError;
}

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
