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

    // [Database] Key. A settings file without one belongs to an installation from before every installation
    // had a key of its own: its database is read with the key all of them shared.
    QByteArray databaseKey() const;
    bool hasOwnKey() const; // the settings name a key
    // The key a database about to be made at databasePath gets: the one the settings name; the old shared key
    // when a database is already there (it was made with it); otherwise a new random key of this installation,
    // written into the settings first (readable by their owner only). Empty, with *error, when it cannot be
    // kept: a database whose key is lost is lost with it.
    QByteArray keyForNewDatabase(const QString& databasePath, QString* error);
    // A new random key: 32 bytes for the cipher and 16 for the salt of every file made with it, as raw key
    // material (x'<96 hex digits>'), so that a file whose first page (where the salt sits) is damaged can still
    // be read with it.
    static QByteArray newDatabaseKey();
    // The key a settings file at path names, empty when none.
    static QByteArray keyIn(const QString& path);
    // [Database] Salt: the salt (hex) of the database file as the program last opened it, kept for the rescue
    // of a file whose first page is lost; for a key that carries its salt, the key's.
    QByteArray databaseSalt() const;
    // Records the salt of the database file at path when it differs from the one kept; false when the file
    // or the settings cannot be read or written.
    bool rememberSaltOf(const QString& databasePath) const;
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

    // Makes the settings file readable and writable by its owner only (it holds the key).
    bool protect() const;

private:
    QString value(const char* key, const QString& fallback) const;
    bool setValue(const char* key, const QString& value) const;
    QString m_path;
};
