#pragma once

#include <QByteArray>
#include <QString>

class Database;
struct ServerSettings;

// Making a new database file and bringing older ones up to the schema this program expects.
namespace DatabaseSetup {

constexpr int kSchemaVersion = 1;

// Creates an encrypted database at path from the schema and seed, with the seeded users' password set to
// defaultPassword (stored as Argon2id). Never overwrites: an existing file is an error. Either the whole file
// appears or none of it does.
bool create(const QString& path, const QByteArray& key, const QString& defaultPassword, QString* error);

// The same file with the seeded users' passwords left empty, for a caller that replaces those users (the
// import of an older database) and sets a password itself only where a seeded user stays.
bool createWithoutPasswords(const QString& path, const QByteArray& key, QString* error);
// Makes the schema and seed in the empty database the settings name on a server, all in one transaction.
// A database that already holds the program's tables is refused, never changed; *existed (when given) then
// says that this was the reason.
bool createOnServer(const ServerSettings& server, const QString& defaultPassword, QString* error,
                    bool* existed = nullptr);

// Runs the migration steps from the file's schema version up to kSchemaVersion. A file newer than the program
// is refused.
bool upgrade(Database& db, QString* error);

} // namespace DatabaseSetup
