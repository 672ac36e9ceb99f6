#pragma once

#include "db/DbError.h"

#include <QString>

// The words the user reads for a reason the data layer gives. The data module installs describe() on its
// connection, so every reason that reaches a box, whoever shows it, reads the same.
namespace DbMessages {

QString describe(const DbError& error);

} // namespace DbMessages
