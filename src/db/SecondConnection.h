#pragma once

#include "DbError.h"

#include <QByteArray>

class Database;

// A second connection to what a connection is connected to: the same file with the key, or the same server as
// the same user. A connection belongs to the thread that uses it, so long work on a worker opens its own.
namespace SecondConnection {

// Opens own alongside other, with other's describer. Only other's address is read, so other may stay in use on
// its own thread meanwhile. A closed other gives a closed own and NotOpen.
bool open(Database& own, const Database& other, const QByteArray& key, DbErrorOut error);

} // namespace SecondConnection
