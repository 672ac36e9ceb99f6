#pragma once

#include <QStringList>

// intro-letters-cli import OLD_FOLDER_OR_MDB [--dry-run] [--replace]
int importCommand(const QStringList& args);
