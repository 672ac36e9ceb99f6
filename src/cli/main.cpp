// intro-letters-cli: what an administrator or the build does without the window.
#include "ExportCommand.h"
#include "MigrateCommand.h"
#include "admin/DatabaseBackup.h"
#include "admin/ProgramLock.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/DataCon.h"
#include "core/DatabaseSetup.h"
#include "core/ProgramFolder.h"
#include "reports/ReportRunner.h"
#include "reports/ReportSettings.h"
#include "reports/engine/ReportEngine.h"
#include "reports/engine/TemplateOutline.h"
#include "ui/ConsolePromptBackend.h"
#include "ui/Prompt.h"
#include "ui/Skin.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <cstdio>

namespace {

void err(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }
void out(const QString& text) { std::fprintf(stdout, "%s\n", qPrintable(text)); }

int init(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Creates Data/Data.mdb below the program folder."));
    const QCommandLineOption ifMissing(QStringLiteral("if-missing"),
                                       QStringLiteral("Succeed quietly when the database already exists."));
    parser.addOption(ifMissing);
    parser.addHelpOption();
    parser.process(args);

    const QString folder = ProgramFolder::path();
    const QString path = ProgramFolder::databasePath(folder);
    if (AppSettings(folder).usesServer()) {
        // The settings name a server: the schema is made there, and no file is.
        const AppSettings settings(folder);
        ServerSettings server = settings.serverSettings();
        server.password = qEnvironmentVariable("PGPASSWORD");
        QString error;
        if (!DatabaseSetup::createOnServer(server, settings.defaultPassword(), &error)) {
            if (parser.isSet(ifMissing) && error.contains(QStringLiteral("不会覆盖")))
                return 0;
            err(error);
            return 1;
        }
        out(QStringLiteral("Created the database on %1").arg(server.display()));
        return 0;
    }
    if (QFileInfo::exists(path)) {
        if (parser.isSet(ifMissing))
            return 0;
        err(QStringLiteral("%1 exists; init never overwrites a database.").arg(QDir::toNativeSeparators(path)));
        return 1;
    }
    const AppSettings settings(folder);
    QString error;
    if (!DatabaseSetup::create(path, settings.databaseKey(), settings.defaultPassword(), &error)) {
        err(error);
        return 1;
    }
    out(QStringLiteral("Created %1").arg(QDir::toNativeSeparators(path)));
    return 0;
}

int render(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs a template through the program's report host and writes PDF or PNG (one file per page).\n"
        "Without --account it is a layout proof: datasets are empty and unanswered names are warnings."));
    const QCommandLineOption templ(QStringLiteral("template"), QStringLiteral("The .fr3 file."), QStringLiteral("FILE"));
    const QCommandLineOption account(QStringLiteral("account"), QStringLiteral("ItemID of the account set."),
                                     QStringLiteral("ITEMID"));
    const QCommandLineOption letter(QStringLiteral("letter"), QStringLiteral("RefNumber of the current letter."),
                                    QStringLiteral("REFNUMBER"));
    const QCommandLineOption output(QStringLiteral("out"), QStringLiteral("A .pdf or .png file."), QStringLiteral("FILE"));
    const QCommandLineOption strict(QStringLiteral("strict"),
                                    QStringLiteral("Exit with status 3 when the run has any warning (the output is "
                                                   "still written)."));
    parser.addOptions({templ, account, letter, output, strict});
    parser.addHelpOption();
    parser.process(args);
    if (!parser.isSet(templ) || !parser.isSet(output)) {
        err(QStringLiteral("render needs --template FILE and --out FILE"));
        return 2;
    }
    const QString target = parser.value(output);
    const QString suffix = QFileInfo(target).suffix().toLower();
    if (suffix != QLatin1String("pdf") && suffix != QLatin1String("png")) {
        err(QStringLiteral("--out must name a .pdf or .png file"));
        return 2;
    }
    if (parser.isSet(letter) && !parser.isSet(account)) {
        err(QStringLiteral("--letter needs --account"));
        return 2;
    }
    const QString templatePath = QFileInfo(parser.value(templ)).absoluteFilePath();
    if (!QFileInfo::exists(templatePath)) {
        err(QStringLiteral("no such template: %1").arg(templatePath));
        return 1;
    }

    const QString folder = ProgramFolder::path();
    AppSettings settings(folder);
    if (const QString problem = ReportSettings::apply(settings); !problem.isEmpty())
        err(QStringLiteral("warning: ") + problem);
    ConsolePromptBackend console;
    Prompt prompt;
    prompt.setBackend(&console);
    TDataFrmCon data;
    if (!data.DataModuleCreate(folder, settings, prompt))
        return 1;
    AppContext ctx(data, prompt, settings, folder);
    Database& db = ctx.connection();
    TADOClass refList(db, prompt);
    ReportRunner runner(ctx, refList);

    if (parser.isSet(account)) {
        bool ok = false;
        ctx.CurrentItemID = parser.value(account).toInt(&ok);
        TADOClass item(db, prompt);
        if (!ok || !item.Search(QStringLiteral("Select * From R_Item where ItemID=?"), {ctx.CurrentItemID}) ||
            item.Query().recordCount() == 0) {
            err(QStringLiteral("no account set with ItemID %1").arg(parser.value(account)));
            return 1;
        }
        ctx.CurrentItemYear = int(item.Query().fieldByName(QStringLiteral("Year")).asInteger());
        if (!refList.Search(QStringLiteral("Select * From R_RefList where ItemID=?"), {ctx.CurrentItemID}))
            return 1;
        if (parser.isSet(letter) && !refList.Query().locate(QStringLiteral("RefNumber"), parser.value(letter))) {
            err(QStringLiteral("no letter %1 in account set %2").arg(parser.value(letter), parser.value(account)));
            return 1;
        }
        runner.PrepareReportData();
    } else {
        runner.setLayoutProof(true);
        runner.PrepareReportData(); // the company's macros answer in a proof too
    }

    const bool prepared = runner.prepareTemplate(templatePath);
    const QStringList warnings = runner.engine().warnings() + runner.proofWarnings();
    for (const QString& w : warnings)
        err(QStringLiteral("warning: ") + w);
    if (!prepared) {
        for (const QString& e : runner.errors())
            err(QStringLiteral("error: ") + e);
        return 1;
    }
    QString error;
    if (suffix == QLatin1String("pdf")) {
        if (!runner.engine().exportPdf(target, &error)) {
            err(error);
            return 1;
        }
        out(QStringLiteral("%1 (%2 pages)").arg(target).arg(runner.engine().pageCount()));
    } else {
        QStringList written;
        if (!runner.engine().exportPng(target, 150, &written, &error)) {
            err(error);
            return 1;
        }
        for (const QString& f : written)
            out(f);
    }
    // For checking templates in a script: a text cut off by its box is a fault there, not a remark.
    return parser.isSet(strict) && !warnings.isEmpty() ? 3 : 0;
}

int templateInfo(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints what the reader understood of a template."));
    const QCommandLineOption save(QStringLiteral("save"), QStringLiteral("Write it back through the writer."),
                                  QStringLiteral("OUT"));
    parser.addOption(save);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The .fr3 file."));
    parser.addHelpOption();
    parser.process(args);
    if (parser.positionalArguments().size() != 1) {
        err(QStringLiteral("template needs one FILE"));
        return 2;
    }
    if (const QString problem = ReportSettings::apply(AppSettings(ProgramFolder::path())); !problem.isEmpty())
        err(QStringLiteral("warning: ") + problem);
    reports::engine::ReportEngine engine;
    if (!engine.loadFromFile(parser.positionalArguments().first())) {
        for (const QString& e : engine.errors())
            err(QStringLiteral("error: ") + e);
        return 1;
    }
    // The same layout proof as render without an account: no data, names nothing answers print empty. Its
    // warnings (objects not drawn, scripts skipped, texts cut off) belong to what the reader understood.
    engine.setUnresolvedNamesAreWarnings(true);
    QStringList warnings;
    if (engine.prepare()) {
        warnings = engine.warnings();
    } else {
        warnings = engine.warnings();
        for (const QString& e : engine.errors())
            warnings << QStringLiteral("生成时出错：") + e;
    }
    out(reports::engine::TemplateOutline::describe(engine.reportTemplate(), warnings));
    if (parser.isSet(save)) {
        QString error;
        if (!engine.saveToFile(parser.value(save), &error)) {
            err(error);
            return 1;
        }
        out(QStringLiteral("Saved %1").arg(parser.value(save)));
    }
    return 0;
}

// The admin commands work on the files, not through the program's connection. Those that replace the database
// hold the program's lock meanwhile, so the program can neither be running nor start in the middle.
struct AdminTarget {
    QString folder;
    QString database;
    QByteArray key;
};

AdminTarget adminTarget() {
    const QString folder = ProgramFolder::path();
    return {folder, ProgramFolder::databasePath(folder), AppSettings(folder).databaseKey()};
}

bool databaseThere(const AdminTarget& t) {
    if (QFileInfo(t.database).isFile())
        return true;
    err(QStringLiteral("no database at %1").arg(QDir::toNativeSeparators(t.database)));
    return false;
}

std::unique_ptr<QLockFile> lockForReplace(const AdminTarget& t, const char* command) {
    ProgramLock::Outcome outcome;
    auto lock = ProgramLock::acquire(t.folder, 0, &outcome);
    if (outcome == ProgramLock::Outcome::HeldByOther) {
        err(QStringLiteral("%1 refused: the program is running on this database (%2 is held); close it first")
                .arg(QLatin1String(command), QDir::toNativeSeparators(ProgramLock::lockPath(t.folder))));
        return nullptr;
    }
    return lock;
}

int backup(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes a checked copy of the database (same key) and copies Report/ into Backup/Report.\n"
        "Safe while the program runs."));
    const QCommandLineOption output(QStringLiteral("out"), QStringLiteral("The backup file (default Backup/数据备份yyyy-MM-dd.bak)."),
                                    QStringLiteral("FILE"));
    parser.addOption(output);
    parser.addHelpOption();
    parser.process(args);
    const AdminTarget t = adminTarget();
    if (!databaseThere(t))
        return 1;
    const QString target = parser.isSet(output) ? QFileInfo(parser.value(output)).absoluteFilePath()
                                                : DatabaseBackup::proposedBackupPath(t.folder, QDate::currentDate());
    QString error;
    if (!DatabaseBackup::backupTo(t.database, t.key, target, {}, &error)) {
        err(QStringLiteral("backup failed: ") + error);
        return 1;
    }
    bool missing = false;
    if (!DatabaseBackup::copyReports(t.folder, &missing, &error)) {
        err(QStringLiteral("backup written to %1, but the report folder was not copied: %2")
                .arg(QDir::toNativeSeparators(target), error));
        return 1;
    }
    out(QStringLiteral("Backed up to %1%2").arg(QDir::toNativeSeparators(target),
                                                 missing ? QStringLiteral(" (no Report folder to copy)") : QString()));
    return 0;
}

int restore(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Replaces the database by a checked backup; the current database is kept in Backup/ first.\n"
        "Refused while the program runs."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The backup file."));
    parser.addHelpOption();
    parser.process(args);
    if (parser.positionalArguments().size() != 1) {
        err(QStringLiteral("restore needs one FILE"));
        return 2;
    }
    const AdminTarget t = adminTarget();
    if (!databaseThere(t))
        return 1;
    const auto lock = lockForReplace(t, "restore");
    if (!lock)
        return 1;
    const QString chosen = QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
    const QString kept = DatabaseBackup::preRestorePath(t.folder, QDateTime::currentDateTime());
    QString error;
    if (!DatabaseBackup::restoreFrom(chosen, t.database, t.key, kept, nullptr, &error)) {
        err(QStringLiteral("restore failed: ") + error);
        return 1;
    }
    out(QStringLiteral("Restored from %1; the database it replaced is %2")
            .arg(QDir::toNativeSeparators(chosen), QDir::toNativeSeparators(kept)));
    return 0;
}

int compactCommand(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Rewrites the database compacted (checked before it replaces the file). Refused while the program runs.\n"
        "A damaged database is refused unless --repair: then its readable rows go into a fresh database and the\n"
        "damaged file is kept in Backup/."));
    const QCommandLineOption repair(QStringLiteral("repair"), QStringLiteral("Rescue a damaged database."));
    parser.addOption(repair);
    parser.addHelpOption();
    parser.process(args);
    const AdminTarget t = adminTarget();
    if (!databaseThere(t))
        return 1;
    const auto lock = lockForReplace(t, "compact");
    if (!lock)
        return 1;
    const qint64 before = QFileInfo(t.database).size();
    DatabaseBackup::ConfirmRepair confirm;
    if (parser.isSet(repair))
        confirm = [](const DatabaseBackup::RepairReport& report) {
            err(report.describe());
            return true;
        };
    QString error;
    const DatabaseBackup::CompactResult result =
        DatabaseBackup::compact(t.database, t.key, DatabaseBackup::backupFolder(t.folder), confirm, &error);
    if (result != DatabaseBackup::CompactResult::Compacted && result != DatabaseBackup::CompactResult::Repaired) {
        err(QStringLiteral("compact failed: ") + error +
            (parser.isSet(repair) ? QString() : QStringLiteral(" (see --repair)")));
        return 1;
    }
    out(QStringLiteral("%1: %2 -> %3 bytes")
            .arg(result == DatabaseBackup::CompactResult::Repaired ? QStringLiteral("Repaired") : QStringLiteral("Compacted"))
            .arg(before)
            .arg(QFileInfo(t.database).size()));
    return 0;
}

int check(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Checks the database: integrity, schema version, rows per table."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A database or backup file (default the database)."),
                                 QStringLiteral("[FILE]"));
    parser.addHelpOption();
    parser.process(args);
    const AdminTarget t = adminTarget();
    const QString path = parser.positionalArguments().isEmpty()
                             ? t.database
                             : QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
    OnlineBackup::Inspection found;
    QString error;
    if (!OnlineBackup::inspect(path, t.key, true, &found, &error)) {
        err(QStringLiteral("check failed: %1: %2").arg(QDir::toNativeSeparators(path), error));
        return 1;
    }
    out(QStringLiteral("integrity: %1").arg(found.intact ? QStringLiteral("ok") : found.problems.join(QStringLiteral("; "))));
    out(QStringLiteral("schema version: %1 (this program: %2)").arg(found.schemaVersion).arg(DatabaseSetup::kSchemaVersion));
    for (const auto& [table, rows] : std::as_const(found.rowCounts))
        out(QStringLiteral("%1 %2").arg(table, -16).arg(rows));
    if (!found.intact) {
        err(QStringLiteral("check failed: the database is damaged (intro-letters-cli compact --repair)"));
        return 1;
    }
    QString reason;
    if (!DatabaseBackup::checkRestoreFile(path, t.key, &reason)) {
        err(QStringLiteral("check failed: ") + reason);
        return 1;
    }
    return 0;
}

void usage() {
    err(QStringLiteral(
        "usage: intro-letters-cli COMMAND [options]\n\n"
        "commands:\n"
        "  init [--if-missing]      create Data/Data.mdb in the program folder ($INTRO_LETTERS_HOME or the\n"
        "                           folder of this program); never overwrites\n"
        "  render --template FILE [--account ITEMID [--letter REFNUMBER]] --out FILE.pdf|FILE.png [--strict]\n"
        "                           run a template through the program's report host; warnings go to\n"
        "                           standard error, and with --strict any warning makes the exit status 3\n"
        "  template FILE [--save OUT]\n"
        "                           print what the reader understood; write it back with --save\n"
        "  export --account ITEMID --out FILE.xlsx\n"
        "                           the letters of an account set as the letter grid shows them, to Excel\n"
        "  backup [--out FILE]      checked copy of the database (default Backup/数据备份yyyy-MM-dd.bak)\n"
        "  restore FILE             replace the database by a checked backup (not while the program runs)\n"
        "  compact [--repair]       compact the database in place (not while the program runs)\n"
        "  check [FILE]             integrity, schema version and rows per table\n"
        "  migrate --to postgresql|file [--replace]\n"
        "                           copy the register between Data/Data.mdb and the server RAZConfig.ini names,\n"
        "                           checked by row counts and per-set sums"));
}

} // namespace

int main(int argc, char* argv[]) {
    // Reports lay out text with real fonts, so the CLI needs a GUI application (offscreen is enough).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("intro-letters-cli"));
    Skin::installFontSubstitutions();
    // Reports print month names and amounts as the program does, in its Chinese locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        usage();
        return 2;
    }
    const QString command = args.takeAt(1);
    if (command == QLatin1String("init"))
        return init(args);
    if (command == QLatin1String("render"))
        return render(args);
    if (command == QLatin1String("template"))
        return templateInfo(args);
    if (command == QLatin1String("export"))
        return exportCommand(args);
    if (command == QLatin1String("backup"))
        return backup(args);
    if (command == QLatin1String("restore"))
        return restore(args);
    if (command == QLatin1String("compact"))
        return compactCommand(args);
    if (command == QLatin1String("check"))
        return check(args);
    if (command == QLatin1String("migrate"))
        return migrateCommand(args);
    usage();
    return 2;
}
