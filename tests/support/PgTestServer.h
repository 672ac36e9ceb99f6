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

} // namespace PgTestServer
