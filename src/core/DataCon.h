#pragma once

#include "db/Database.h"

#include <functional>

class AppSettings;
class Prompt;

// The data module: owner of the one connection for the whole run.
class TDataFrmCon {
public:
    TDataFrmCon();

    Database ADOConData;

    // Forms the path below the program folder and opens the database with the configured key. When the
    // program cannot go on (the file is missing, or it exists but cannot be opened, or it cannot be written) it
    // tells the user once, through prompt, and returns false; the caller then ends the program. Read-only
    // access is for tests that stand in for a file the system will not let us write.
    bool DataModuleCreate(const QString& programFolder, const AppSettings& settings, Prompt& prompt,
                          Database::Access access = Database::Access::ReadWrite);

    // Server mode: asks for the server password when libpq's password file has none; empty when the user
    // cancels. Kept for the run only, never written anywhere. Tests put their own answer here.
    std::function<QString(const ServerSettings&, const QString& reason)> askServerPassword;

private:
    bool openServer(const AppSettings& settings, Prompt& prompt);
};
