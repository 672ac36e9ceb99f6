#pragma once

#include "db/ServerSettings.h"

#include <QByteArray>
#include <QString>

// RAZConfig.ini in the program folder. Everything that used to be built into the program and must stay
// changeable without a rebuild lives here, each with the value the program always had as its default.
class AppSettings {
public:
    AppSettings() = default;
    explicit AppSettings(const QString& programFolder);

    static QString fileName() { return QStringLiteral("RAZConfig.ini"); }
    QString filePath() const { return m_path; }

    QByteArray databaseKey() const;       // [Database] Key
    QString defaultPassword() const;      // [Login] DefaultPassword: what new users get and the login hint shows
    QByteArray passwordCodecKey() const;  // [Login] CodecKey: the eight key bytes of old stored passwords, as hex
    QString homePage() const;             // [Web] HomePage
    QString hotline() const;              // [Service] Hotline
    int bakData() const;                  // [System] BakData
    // [Report] LegacyCodePage: the Windows code page of template text that is neither UTF-8 nor marked by
    // its font's character set (936, GBK, as on the Chinese Windows the templates were made on). 0 when the
    // entry is there but no number.
    int legacyCodePage() const;
    static int defaultLegacyCodePage() { return 936; }
    bool setBakData(int value);
    // [Database] Engine: "sqlcipher" (the encrypted file, the default) or "postgresql" (a database server).
    bool usesServer() const;
    // [Database] Host, Port, Name, User, SslMode. The password is never read from the settings.
    ServerSettings serverSettings() const;

    static QByteArray defaultDatabaseKey() { return QByteArrayLiteral("$QxMvLz$"); }
    static QString defaultDefaultPassword() { return QStringLiteral("888888"); }
    static QByteArray defaultCodecKey();

private:
    QString value(const char* key, const QString& fallback) const;
    QString m_path;
};
