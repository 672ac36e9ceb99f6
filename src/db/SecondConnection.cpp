/*
 * Opens a connection to what another connection is connected to, after taking its describer: the
 * same server settings, or the same file path with the given key.
 */
#include "SecondConnection.h"

#include "Database.h"
#include "PgConnection.h"

namespace SecondConnection {

bool open(Database& own, const Database& other, const QByteArray& key, DbErrorOut error) {
    own.setDescriber(other.describer());
    if (other.isServer())
        return own.openServer(other.server()->settings(), error);
    if (!other.isOpen()) {
        own.close();
        own.report(error, DbError::of(DbError::Kind::NotOpen));
        return false;
    }
    return own.open(other.path(), key, error);
}

} // namespace SecondConnection
