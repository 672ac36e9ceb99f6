#pragma once

#include <QByteArray>
#include <QString>

// Reads a database key from a file given on the command line, never from the command line itself (which
// every user of the machine can see): a regular file that only its owner may read or write, holding the key
// on its first line (a RAZConfig.ini is taken too: its [Database] Key). False with *error in words for the
// user.
bool readKeyFile(const QString& path, QByteArray* key, QString* error);
