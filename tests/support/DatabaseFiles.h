#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

class Database;

// What the tests of backup, restore and compaction share about database files.

// Every row of every table of the program, as text: two equal dumps mean an unchanged database.
QString dump(Database& db);

// The whole file, or nothing when it cannot be read.
QByteArray readFile(const QString& path);

// Holds the size of any file this process writes below `limit` bytes while alive, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
#ifdef Q_OS_UNIX
    rlimit m_old{};
#endif
};
