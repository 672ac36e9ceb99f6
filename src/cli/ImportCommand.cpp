/*
 * Runs the legacy import from the command line. It parses the options, locates the old folder or
 * .mdb, takes the program lock unless this is a dry run, and hands the options and two callbacks
 * to LegacyImport::run. The keepCurrent callback backs up the current database and records where
 * it went; the progress callback names each table once as its reading starts. The summary is
 * printed on standard output. A wrong argument count returns 2, and any other failure prints on
 * standard error and returns 1.
 */
#include "ImportCommand.h"

#include "CommandParser.h"
#include "admin/DatabaseBackup.h"
#include "admin/ProgramLock.h"
#include "core/AppSettings.h"
#include "core/ProgramFolder.h"
#include "legacy/LegacyImport.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {
void say(FILE* to, const QString& text) { std::fprintf(to, "%s\n", qPrintable(text)); }
} // namespace

int importCommand(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Brings an old program folder (Data\\Data.mdb, Report\\, RAZConfig.ini) or a lone .mdb into this\n"
        "program's folder. The new database is built beside, checked against the old file and only then put\n"
        "in place; the old file is kept in Backup/."));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("Read and check everything, write nothing."));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("Replace a database that already holds letters (a checked copy is kept)."));
    parser.addOptions({dryRun, replace});
    parser.addPositionalArgument(QStringLiteral("OLD_FOLDER_OR_MDB"), QStringLiteral("The old program folder or its .mdb."));
    CommandParser::process(parser, args, QStringLiteral("import"));
    // Exactly one positional argument is accepted; none, or two or more, print the short usage.
    if (parser.positionalArguments().size() != 1) {
        say(stderr, QStringLiteral("用法：intro-letters-cli import 旧程序文件夹或.mdb [--dry-run] [--replace]"));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        say(stdout, parser.helpText());
        return 0;
    }
    const QString folder = ProgramFolder::path();
    const AppSettings settings(folder);
    LegacyImport::Source source;
    QString error;
    if (!LegacyImport::locate(parser.positionalArguments().first(), &source, &error)) {
        say(stderr, error);
        return 1;
    }
    // A dry run writes nothing, so it takes no lock and can run while the program is open.
    std::unique_ptr<QLockFile> lock;
    if (!parser.isSet(dryRun)) {
        ProgramLock::Outcome outcome;
        lock = ProgramLock::acquire(folder, 0, &outcome);
        // Only the HeldByOther outcome stops the import here; any other outcome goes on with
        // whatever lock was returned.
        if (outcome == ProgramLock::Outcome::HeldByOther) {
            say(stderr, QStringLiteral("程序正在使用这个数据库，请先退出程序再导入。"));
            return 1;
        }
    }
    LegacyImport::Options options;
    options.programFolder = folder;
    options.key = settings.databaseKey();
    options.defaultPassword = settings.defaultPassword();
    options.dryRun = parser.isSet(dryRun);
    options.replace = parser.isSet(replace);
    QString keptCurrent;
    // Receives the path of the current database and backs it up to a timestamped pre-restore path
    // in the folder with the settings' key; keptCurrent remembers that path so the summary can
    // name it.
    options.keepCurrent = [&](const QString& current, QString* why) {
        keptCurrent = DatabaseBackup::preRestorePath(folder, QDateTime::currentDateTime());
        return DatabaseBackup::backupTo(current, options.key, keptCurrent, {}, why);
    };
    LegacyImport::Progress progress;
    QString shown;
    // done == 0 marks the start of a table, and shown holds the last table named, so a repeated
    // start of the same table prints nothing; the callback always returns true.
    progress.onRows = [&](const QString& table, qint64 done, qint64) {
        if (done == 0 && table != shown) {
            shown = table;
            say(stderr, QStringLiteral("读取 %1 ...").arg(table));
        }
        return true;
    };
    LegacyImport::Summary summary;
    const LegacyImport::Result result = LegacyImport::run(source, options, progress, &summary, &error);
    if (result != LegacyImport::Result::Done) {
        say(stderr, QStringLiteral("导入失败：") + error);
        return 1;
    }
    // Filled in after the run because only the callback knows the path; it stays empty when the
    // callback was never called.
    summary.keptCurrent = keptCurrent;
    say(stdout, summary.describe(options.dryRun));
    return 0;
}
