#pragma once

#include <QStringList>

// intro-letters-cli migrate --to postgresql|file [--replace]: copies the register between the folder's
// encrypted file (Data/Data.mdb) and the server RAZConfig.ini names, checked by row counts and per-set sums.
// Exit status 0 on success.
int migrateCommand(const QStringList& args);
