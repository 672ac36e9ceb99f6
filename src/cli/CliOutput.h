#pragma once

#include "db/ProtectedFiles.h"

#include <QString>

// False, with the reason on standard error, when a command's output would land on one of the files the
// program lives on (the database and what lies beside it, the settings, a kept backup): the same rule as every
// save dialog of the program.
bool outputAllowed(const QString& target, ProtectedFiles::Purpose purpose = ProtectedFiles::Purpose::Output);
