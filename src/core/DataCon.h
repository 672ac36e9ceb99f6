#pragma once

#include "db/Database.h"

class AppSettings;
class Prompt;

// The data module: owner of the one connection for the whole run.
class TDataFrmCon {
public:
    Database ADOConData;

    // Forms the path below the program folder and opens the database with the configured key. When the
    // program cannot go on (the file is missing, or it exists but cannot be opened) it tells the user once,
    // through prompt, and returns false; the caller then ends the program.
    bool DataModuleCreate(const QString& programFolder, const AppSettings& settings, Prompt& prompt);
};
