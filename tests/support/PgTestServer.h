#pragma once

#include "db/ServerSettings.h"

#include <QString>

// The throwaway PostgreSQL cluster the test run starts (scripts/pgcluster, a ctest fixture). Its state file is
// named by INTRO_LETTERS_PG_STATE; tests that need it fail when it is missing, never skip.
namespace PgTestServer {

bool available();
// The cluster's socket folder, port and user, on its maintenance database.
ServerSettings cluster();
// A new database of its own for one test: empty, or with the program's schema and seed (copied from one made
// once per test program, since making the seed hashes a password).
ServerSettings freshDatabase(bool withSchema, QString* error);
// One line of the cluster's state file (PGBIN, PGDIR, PGHOST ...); empty when it has none.
QString stateValue(const QString& key);
// The cluster's data folder (pg_hba.conf and the rest).
QString dataFolder();
// Runs scripts/pgcluster kill|restart on the cluster (the server gone and back).
bool control(const QString& command);
// Runs one statement as the cluster's superuser on the database named by on (the maintenance database when
// on names none).
bool superuser(const QString& sql, QString* error, const ServerSettings& on = {});
// A login role of its own for one test (named after the test program and a counter), with a password when one
// is given; on and in which database the role is the clerks' role of the README, its grants given when
// withGrants is set. Its name, or empty on failure.
QString clerkRole(const ServerSettings& on, bool withGrants, QString* error, const QString& password = {});
// For as long as it lives, the cluster asks role for its password (over the socket and over loopback); it
// trusts every other role as before.
class PasswordRequired {
public:
    explicit PasswordRequired(const QString& role);
    ~PasswordRequired();
    PasswordRequired(const PasswordRequired&) = delete;
    PasswordRequired& operator=(const PasswordRequired&) = delete;
    bool ok() const { return m_ok; }

private:
    QByteArray m_trusted;
    bool m_ok = false;
};

// The process id of the cluster's postmaster (from postmaster.pid), 0 when unknown.
qint64 postmasterPid();

} // namespace PgTestServer
