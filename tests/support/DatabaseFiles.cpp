/*
 * Provides helpers for database-file tests: a text dump of every required table for comparing two
 * states, a whole-file reader, and a scoped cap on file size. The cap takes effect in the
 * constructor, and the destructor puts back the limit that was in force before. Off Unix the cap
 * does nothing.
 */
#include "DatabaseFiles.h"

#include "admin/DatabaseBackup.h"
#include "db/Database.h"
#include "db/RecordSet.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

QString dump(Database& db) {
    QString text;
    for (const QString& table : DatabaseBackup::requiredTables()) {
        RecordSet rows(db);
        QString error;
        // One unreadable table replaces the whole dump with the error text, so the result cannot
        // match the dump of a readable database.
        if (!rows.open(QStringLiteral("Select * From ") + table, {}, &error))
            return QStringLiteral("unreadable: ") + error;
        text += table + QLatin1Char('\n');
        for (int r = 0; r < rows.recordCount(); ++r) {
            for (int c = 0; c < rows.fieldCount(); ++c)
                text += rows.text(r, c) + QLatin1Char('|');
            text += QLatin1Char('\n');
        }
    }
    return text;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

FileSizeLimit::FileSizeLimit(qint64 limit) {
#ifdef Q_OS_UNIX
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit l = m_old;
    l.rlim_cur = rlim_t(limit);
    setrlimit(RLIMIT_FSIZE, &l);
#else
    Q_UNUSED(limit);
#endif
}

FileSizeLimit::~FileSizeLimit() {
#ifdef Q_OS_UNIX
    setrlimit(RLIMIT_FSIZE, &m_old);
#endif
}
