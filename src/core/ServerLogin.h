#pragma once

#include "db/ServerSettings.h"

#include <QString>

// The start-up question for the server password, when libpq's password file does not answer it.
namespace ServerLogin {

// Empty when the user cancels. reason, when not empty, says why the last try failed.
QString askPassword(const ServerSettings& server, const QString& reason);

} // namespace ServerLogin
