/*
 * Copies the register between the folder's database file and the server the settings name, in the
 * direction --to chooses. Towards postgresql it opens the file, then opens the server, creating
 * its schema when the first open fails, and copies with --replace passed through. Towards file it
 * builds a new database beside the old one under a .migrating name and fills it from the server;
 * only then is the old file renamed aside and the new one moved into place. The server password
 * comes from PGPASSWORD. Usage errors return 2 and other failures return 1.
 */
#include "MigrateCommand.h"

#include "CommandParser.h"
#include "admin/EngineCopy.h"
#include "core/AppSettings.h"
#include "core/DatabaseSetup.h"
#include "core/DbMessages.h"
#include "core/ProgramFolder.h"
#include "db/Database.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

void say(std::FILE* to, const QString& text) { std::fprintf(to, "%s\n", qPrintable(text)); }

} // namespace

int migrateCommand(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "在 Data/Data.mdb 和 RAZConfig.ini 指定的数据库服务器之间复制登记簿，按各表行数和各帐套合计核对。"));
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("复制到哪里：postgresql（服务器）或 file（Data/Data.mdb）。"),
                                QStringLiteral("ENGINE"));
    const QCommandLineOption replace(QStringLiteral("replace"), QStringLiteral("目标中已有介绍信时也替换它。"));
    parser.addOption(to);
    parser.addOption(replace);
    CommandParser::process(parser, args, QStringLiteral("migrate"));
    // The value is trimmed and lowercased, so --to PostgreSQL is accepted; a missing --to gives an
    // empty value and the usage message.
    const QString target = parser.value(to).trimmed().toLower();
    if (target != QLatin1String("postgresql") && target != QLatin1String("file")) {
        say(stderr, QStringLiteral("migrate needs --to postgresql or --to file"));
        return 2;
    }
    const QString folder = ProgramFolder::path();
    const AppSettings settings(folder);
    const QString path = ProgramFolder::databasePath(folder);
    ServerSettings server = settings.serverSettings();
    server.password = qEnvironmentVariable("PGPASSWORD");

    Database file, db;
    file.setDescriber(&DbMessages::describe);
    db.setDescriber(&DbMessages::describe);
    QString error, summary;
    if (target == QLatin1String("postgresql")) {
        if (!file.open(path, settings.databaseKey(), &error)) {
            say(stderr, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error));
            return 1;
        }
        if (!db.openServer(server, &error)) {
            // An empty server database gets the schema first.
            QString made;
            // When the schema cannot be created or the reopen fails, made is printed if it holds a
            // message; otherwise error is printed, which holds the last openServer failure.
            if (!DatabaseSetup::createOnServer(server, settings.defaultPassword(), &made) || !db.openServer(server, &error)) {
                say(stderr, made.isEmpty() ? error : made);
                return 1;
            }
        }
        if (!EngineCopy::copyAll(file, db, parser.isSet(replace),
                                 &summary, &error)) {
            say(stderr, error);
            return 1;
        }
        say(stdout, QStringLiteral("Copied %1 to %2\n%3").arg(QDir::toNativeSeparators(path), db.serverName(), summary));
        return 0;
    }

    if (!db.openServer(server, &error)) {
        say(stderr, QStringLiteral("%1: %2").arg(server.display(), error));
        return 1;
    }
    // An existing file is kept beside the new one as it was, and only replaced when told to.
    QString kept;
    if (QFileInfo::exists(path)) {
        if (!file.open(path, settings.databaseKey(), &error)) {
            say(stderr, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error));
            return 1;
        }
        // Only letters decide: a file with no R_RefList rows is replaced even without --replace.
        const qint64 letters = file.scalar(QStringLiteral("Select Count(*) From R_RefList"), {}, nullptr).toLongLong();
        file.close();
        if (letters > 0 && !parser.isSet(replace)) {
            say(stderr, QStringLiteral("%1 already holds %2 letters; nothing copied (--replace to replace it).")
                            .arg(QDir::toNativeSeparators(path))
                            .arg(letters));
            return 1;
        }
        // The kept name adds the current time in the form Data.mdb.before-migrate-yyyyMMdd-HHmmss,
        // so each run keeps a copy of its own.
        kept = path + QStringLiteral(".before-migrate-") +
               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    }
    const QString building = path + QStringLiteral(".migrating");
    // A leftover .migrating file is removed first, so the new database is created from nothing.
    QFile::remove(building);
    if (!DatabaseSetup::create(building, settings.databaseKey(), settings.defaultPassword(), &error) ||
        !file.open(building, settings.databaseKey(), &error) || !EngineCopy::copyAll(db, file, true, &summary, &error)) {
        file.close();
        QFile::remove(building);
        say(stderr, error);
        return 1;
    }
    file.close();
    // The old file is renamed to kept before the new one takes its name, because QFile::rename
    // does not overwrite an existing file.
    if ((!kept.isEmpty() && !QFile::rename(path, kept)) || !QFile::rename(building, path)) {
        say(stderr, QStringLiteral("cannot put the new database in place of %1").arg(QDir::toNativeSeparators(path)));
        return 1;
    }
    say(stdout, QStringLiteral("Copied %1 to %2%3\n%4")
                    .arg(db.serverName(), QDir::toNativeSeparators(path),
                         kept.isEmpty() ? QString() : QStringLiteral(" (the old file kept as %1)").arg(QDir::toNativeSeparators(kept)),
                         summary));
    return 0;
}
