// intro-letters-cli: what an administrator or the build does without the window.
#include "AccountChoice.h"
#include "CliWords.h"
#include "CommandParser.h"
#include "ExportCommand.h"
#include "ImportCommand.h"
#include "MigrateCommand.h"
#include "ServerCommands.h"
#include "admin/DatabaseBackup.h"
#include "admin/ProgramLock.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/DataCon.h"
#include "core/DatabaseSetup.h"
#include "core/ProgramFolder.h"
#include "db/Database.h"
#include "legacy/LegacyImport.h"
#include "legacy/ReaderProtocol.h"
#include "reports/ReportRunner.h"
#include "reports/ReportSettings.h"
#include "reports/engine/ReportEngine.h"
#include "reports/engine/TemplateOutline.h"
#include "ui/ConsolePromptBackend.h"
#include "ui/Localisation.h"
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
#include <cstring>

namespace {

// What this run's first use of an installed program folder made, so that init can say it made the database.
QStringList g_firstUseMade;

// Both write one line, adding the newline, and go through qPrintable, i.e. the local 8-bit
// encoding; err is for failures and warnings, out for results a script may read.
void err(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }
void out(const QString& text) { std::fprintf(stdout, "%s\n", qPrintable(text)); }

// The checks run in a fixed order: a database made earlier in this run, then a server named by the
// settings, then an existing file, and only then creation. Exit code 0 means made or already there
// with --if-missing; 1 means any failure.
int init(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("在程序文件夹下建立 Data/Data.mdb。"));
    const QCommandLineOption ifMissing(QStringLiteral("if-missing"),
                                       QStringLiteral("数据库已经存在时不提示，直接成功结束。"));
    parser.addOption(ifMissing);
    CommandParser::process(parser, args, QStringLiteral("init"));

    const QString folder = ProgramFolder::path();
    const QString path = ProgramFolder::databasePath(folder);
    // g_firstUseMade is filled in main by ProgramFolder::prepare before any command runs. A file
    // made moments ago counts as made by init and succeeds even without --if-missing.
    if (g_firstUseMade.contains(path)) {
        out(QStringLiteral("已建立 %1").arg(QDir::toNativeSeparators(path)));
        return 0;
    }
    if (AppSettings(folder).usesServer()) {
        // The settings name a server: the schema is made there, and no file is.
        const AppSettings settings(folder);
        ServerSettings server = settings.serverSettings();
        // The password comes only from PGPASSWORD and replaces whatever serverSettings returned;
        // it is empty when the variable is unset.
        server.password = qEnvironmentVariable("PGPASSWORD");
        QString error;
        bool existed = false;
        if (!DatabaseSetup::createOnServer(server, settings.defaultPassword(), &error, &existed)) {
            // existed marks a refusal because the database is already on the server: silent
            // success with --if-missing, otherwise the error and exit 1 like any other failure.
            if (parser.isSet(ifMissing) && existed)
                return 0;
            err(error);
            return 1;
        }
        out(QStringLiteral("已在服务器 %1 上建立数据库").arg(server.display()));
        return 0;
    }
    // An existing file is never opened or overwritten here; only --if-missing turns this into
    // success.
    if (QFileInfo::exists(path)) {
        if (parser.isSet(ifMissing))
            return 0;
        err(QStringLiteral("%1 已经存在；init 从不覆盖数据库。").arg(QDir::toNativeSeparators(path)));
        return 1;
    }
    const AppSettings settings(folder);
    QString error;
    if (!DatabaseSetup::create(path, settings.databaseKey(), settings.defaultPassword(), &error)) {
        err(error);
        return 1;
    }
    out(QStringLiteral("已建立 %1").arg(QDir::toNativeSeparators(path)));
    return 0;
}

// Exit codes: 2 for wrong options, 1 for a missing template, a bad account or letter, or a failed
// prepare or export, 3 for --strict with warnings, and 0 otherwise.
int render(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "用程序的报表宿主运行一个报表模板，写出 PDF 或 PNG（每页一个文件）。\n"
        "不加 --account 时只校对版面：数据集为空，无法取值的名称作为警告列出。"));
    const QCommandLineOption templ(QStringLiteral("template"), QStringLiteral("报表模板文件（.fr3）。"), QStringLiteral("FILE"));
    const QCommandLineOption account(QStringLiteral("account"),
                                     QStringLiteral("帐套：年度、年度/公司名称 或 ID:帐套号（check 列出全部帐套）。"),
                                     QStringLiteral("ACCOUNT"));
    const QCommandLineOption letter(QStringLiteral("letter"), QStringLiteral("当前介绍信的编号（RefNumber）。"),
                                    QStringLiteral("REFNUMBER"));
    const QCommandLineOption output(QStringLiteral("out"), QStringLiteral("输出的 .pdf 或 .png 文件。"), QStringLiteral("FILE"));
    const QCommandLineOption strict(QStringLiteral("strict"),
                                    QStringLiteral("运行中有任何警告时以退出码 3 结束（输出文件照样写出）。"));
    parser.addOptions({templ, account, letter, output, strict});
    CommandParser::process(parser, args, QStringLiteral("render"));
    if (!parser.isSet(templ) || !parser.isSet(output)) {
        err(QStringLiteral("render 需要 --template FILE 和 --out FILE"));
        return 2;
    }
    const QString target = parser.value(output);
    // The suffix is lowercased, so "Letter.PDF" is taken as PDF. A name with no suffix gives an
    // empty string and fails with code 2.
    const QString suffix = QFileInfo(target).suffix().toLower();
    if (suffix != QLatin1String("pdf") && suffix != QLatin1String("png")) {
        err(QStringLiteral("--out 必须是 .pdf 或 .png 文件"));
        return 2;
    }
    // The letter is looked up among the R_RefList rows of the chosen set, so without a set there
    // is nothing to search.
    if (parser.isSet(letter) && !parser.isSet(account)) {
        err(QStringLiteral("--letter 需要同时给出 --account"));
        return 2;
    }
    const QString templatePath = QFileInfo(parser.value(templ)).absoluteFilePath();
    if (!QFileInfo::exists(templatePath)) {
        err(QStringLiteral("找不到报表模板：%1").arg(templatePath));
        return 1;
    }

    const QString folder = ProgramFolder::path();
    AppSettings settings(folder);
    // A problem with the report settings is only printed; rendering goes on with the settings as
    // they stand.
    if (const QString problem = ReportSettings::apply(settings); !problem.isEmpty())
        err(CliWords::warning() + problem);
    ConsolePromptBackend console;
    Prompt prompt;
    prompt.setBackend(&console);
    TDataFrmCon data;
    data.askServerPassword = nullptr; // nobody to ask: libpq's password file or PGPASSWORD
    if (!data.DataModuleCreate(folder, settings, prompt))
        return 1;
    AppContext ctx(data, prompt, settings, folder);
    Database& db = ctx.connection();
    TADOClass refList(db, prompt);
    ReportRunner runner(ctx, refList);

    // The set's ItemID and year go into ctx before the rows are loaded, so PrepareReportData sees
    // the set. Without --letter, the current letter is whichever row the query stands on after
    // Search.
    if (parser.isSet(account)) {
        AccountChoice::AccountSet set;
        QString why;
        if (!AccountChoice::find(db, parser.value(account), &set, &why)) {
            err(why);
            return 1;
        }
        ctx.CurrentItemID = set.itemId;
        ctx.CurrentItemYear = set.year;
        // No err here: a failed Search has already shown its text through the Prompt, whose
        // backend is the console.
        if (!refList.Search(QStringLiteral("Select * From R_RefList where ItemID=?"), {ctx.CurrentItemID}))
            return 1;
        if (parser.isSet(letter) && !refList.Query().locate(QStringLiteral("RefNumber"), parser.value(letter))) {
            err(QStringLiteral("帐套 %2 中没有编号为 %1 的介绍信").arg(parser.value(letter), parser.value(account)));
            return 1;
        }
        runner.PrepareReportData();
    } else {
        runner.setLayoutProof(true);
        runner.PrepareReportData(); // the company's macros answer in a proof too
    }

    // Warnings are printed before success is tested, so a failed prepare still lists them,
    // followed by its errors.
    const bool prepared = runner.prepareTemplate(templatePath);
    // This one list serves both the printed warnings and the --strict exit code at the end.
    const QStringList warnings = runner.engine().warnings() + runner.proofWarnings();
    for (const QString& w : warnings)
        err(CliWords::warning() + w);
    if (!prepared) {
        for (const QString& e : runner.errors())
            err(CliWords::error() + e);
        return 1;
    }
    QString error;
    if (suffix == QLatin1String("pdf")) {
        if (!runner.engine().exportPdf(target, &error)) {
            err(error);
            return 1;
        }
        out(QStringLiteral("%1（%2 页）").arg(target).arg(runner.engine().pageCount()));
    } else {
        QStringList written;
        // The output name is passed as given. The function returns each file it wrote in written,
        // and each path is printed on its own line.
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

// Only a failed load or a failed --save ends with 1. A failed prepare only adds its errors as
// warning lines to the outline, and the exit code stays 0.
int templateInfo(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("列出读取报表模板所理解的内容。"));
    const QCommandLineOption save(QStringLiteral("save"), QStringLiteral("再用模板写出程序把它写到 OUT。"),
                                  QStringLiteral("OUT"));
    parser.addOption(save);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("报表模板文件（.fr3）。"));
    CommandParser::process(parser, args, QStringLiteral("template"));
    if (parser.positionalArguments().size() != 1) {
        err(QStringLiteral("template 需要一个 FILE"));
        return 2;
    }
    if (const QString problem = ReportSettings::apply(AppSettings(ProgramFolder::path())); !problem.isEmpty())
        err(CliWords::warning() + problem);
    reports::engine::ReportEngine engine;
    if (!engine.loadFromFile(parser.positionalArguments().first())) {
        for (const QString& e : engine.errors())
            err(CliWords::error() + e);
        return 1;
    }
    // The same layout proof as render without an account: no data, names nothing answers print empty. Its
    // warnings (objects not drawn, scripts skipped, texts cut off) belong to what the reader understood.
    engine.setUnresolvedNamesAreWarnings(true);
    QStringList warnings;
    // Both branches keep the engine's warnings. A failed prepare adds its errors to that list with
    // a prefix rather than stopping.
    if (engine.prepare()) {
        warnings = engine.warnings();
    } else {
        warnings = engine.warnings();
        for (const QString& e : engine.errors())
            warnings << QStringLiteral("生成时出错：") + e;
    }
    out(reports::engine::TemplateOutline::describe(engine.reportTemplate(), warnings));
    // The outline is printed before the save is tried, so a failed save still leaves the outline
    // on standard output, with exit code 1.
    if (parser.isSet(save)) {
        QString error;
        if (!engine.saveToFile(parser.value(save), &error)) {
            err(error);
            return 1;
        }
        out(QStringLiteral("已保存 %1").arg(parser.value(save)));
    }
    return 0;
}

// The admin commands work on the files, not through the program's connection. Those that replace the database
// hold the program's lock meanwhile, so the program can neither be running nor start in the middle.
struct AdminTarget {
    QString folder;
    QString database;
    // Read from AppSettings::databaseKey and passed to every file operation below: backup,
    // restore, compact, inspect and the read-only open in check.
    QByteArray key;
};

// The settings are read anew on each call; nothing is cached between commands.
AdminTarget adminTarget() {
    const QString folder = ProgramFolder::path();
    return {folder, ProgramFolder::databasePath(folder), AppSettings(folder).databaseKey()};
}

// isFile, not exists: a folder at the database path also counts as no database.
bool databaseThere(const AdminTarget& t) {
    if (QFileInfo(t.database).isFile())
        return true;
    err(QStringLiteral("%1 处没有数据库").arg(QDir::toNativeSeparators(t.database)));
    return false;
}

// The caller keeps the returned pointer for the whole replacement, so the lock is held until that
// function returns. Only HeldByOther gets a refusal naming the lock file; any other outcome passes
// on whatever acquire returned, and callers stop on a null pointer.
std::unique_ptr<QLockFile> lockForReplace(const AdminTarget& t, const char* command) {
    ProgramLock::Outcome outcome;
    auto lock = ProgramLock::acquire(t.folder, 0, &outcome);
    if (outcome == ProgramLock::Outcome::HeldByOther) {
        err(QStringLiteral("拒绝执行 %1：程序正在使用这个数据库（%2 被占用），请先关闭程序")
                .arg(QLatin1String(command), QDir::toNativeSeparators(ProgramLock::lockPath(t.folder))));
        return nullptr;
    }
    return lock;
}

// The server check comes before databaseThere, so with a server the local file may be missing or
// stale without mattering. The default target is dated today. A failed copy of Report/ after a
// written backup still exits 1, while the backup file stays.
int backup(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "写出经过检查的数据库副本（密钥相同），并把 Report/ 复制到 Backup/Report。\n"
        "程序运行时也可以使用。"));
    const QCommandLineOption output(QStringLiteral("out"), QStringLiteral("备份文件（默认 Backup/数据备份yyyy-MM-dd.bak）。"),
                                    QStringLiteral("FILE"));
    parser.addOption(output);
    CommandParser::process(parser, args, QStringLiteral("backup"));
    const AdminTarget t = adminTarget();
    if (const AppSettings settings(t.folder); settings.usesServer())
        return ServerCommands::backup(t.folder, settings,
                                      parser.isSet(output) ? QFileInfo(parser.value(output)).absoluteFilePath()
                                                           : DatabaseBackup::proposedBackupPath(t.folder, QDate::currentDate()));
    if (!databaseThere(t))
        return 1;
    const QString target = parser.isSet(output) ? QFileInfo(parser.value(output)).absoluteFilePath()
                                                : DatabaseBackup::proposedBackupPath(t.folder, QDate::currentDate());
    QString error;
    if (!DatabaseBackup::backupTo(t.database, t.key, target, {}, &error, QDir(t.folder).filePath(QStringLiteral("Report")))) {
        err(QStringLiteral("备份失败：") + error);
        return 1;
    }
    bool missing = false;
    // Runs only after backupTo succeeded. missing is set when there was no Report folder to copy,
    // which is not a failure.
    if (!DatabaseBackup::copyReports(t.folder, &missing, &error)) {
        err(QStringLiteral("备份已写到 %1，但报表文件夹没有复制：%2")
                .arg(QDir::toNativeSeparators(target), error));
        return 1;
    }
    out(QStringLiteral("已备份到 %1%2").arg(QDir::toNativeSeparators(target),
                                                 missing ? QStringLiteral("（没有可复制的 Report 文件夹）") : QString()));
    return 0;
}

// The server path takes no local lock; there, the refusal of other seats is left to
// ServerCommands::restore. Locally the lock is held from before the replacement to the end of the
// function.
int restore(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "用经过检查的备份替换数据库；当前数据库先保存在 Backup/ 中。\n"
        "程序运行时拒绝执行。"));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("备份文件。"));
    const QCommandLineOption templates(QStringLiteral("templates"),
                                       QStringLiteral("同时恢复备份中带的报表模板（默认 Report/ 保留现有的模板）。"));
    parser.addOption(templates);
    CommandParser::process(parser, args, QStringLiteral("restore"));
    if (parser.positionalArguments().size() != 1) {
        err(QStringLiteral("restore 需要一个 FILE"));
        return 2;
    }
    const AdminTarget t = adminTarget();
    if (const AppSettings settings(t.folder); settings.usesServer())
        return ServerCommands::restore(t.folder, settings,
                                       QFileInfo(parser.positionalArguments().first()).absoluteFilePath(),
                                       parser.isSet(templates));
    if (!databaseThere(t))
        return 1;
    const auto lock = lockForReplace(t, "restore");
    if (!lock)
        return 1;
    const QString chosen = QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
    // This is only the proposed name, stamped with the current date and time; the message below
    // prints outcome.keptAs, the name restoreFrom reports.
    const QString kept = DatabaseBackup::preRestorePath(t.folder, QDateTime::currentDateTime());
    QString error;
    DatabaseBackup::RestoreOptions options;
    options.reportFolder = QDir(t.folder).filePath(QStringLiteral("Report"));
    options.bringTemplates = parser.isSet(templates);
    DatabaseBackup::RestoreOutcome outcome;
    if (!DatabaseBackup::restoreFrom(chosen, t.database, t.key, kept, nullptr, &error, options, &outcome)) {
        err(QStringLiteral("恢复失败：") + error);
        return 1;
    }
    out(QStringLiteral("已从 %1 恢复；被替换的数据库保存为 %2")
            .arg(QDir::toNativeSeparators(chosen), QDir::toNativeSeparators(outcome.keptAs)));
    // Without --templates, the backup is opened again only to count its templates, and the hint
    // about --templates is printed only when that count is above 0.
    if (options.bringTemplates)
        out(QStringLiteral("已把 %1 个报表模板恢复到 Report/").arg(outcome.templatesRestored));
    else if (const int carried = DatabaseBackup::templateCount(chosen, t.key); carried > 0)
        out(QStringLiteral("备份中带有 %1 个报表模板；Report/ 保留了现有的模板（加 --templates 可以恢复它们）")
                .arg(carried));
    // By now the database has been replaced. A note still makes the exit code 1, so a script
    // notices what needs attention.
    if (!outcome.note.isEmpty()) {
        err(outcome.note);
        return 1;
    }
    return 0;
}

// On a server, either --repair or --accept-loss asks for repair. Locally the lock guards the
// rewrite, and the size before is kept for the closing message.
int compactCommand(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "压缩重写数据库（替换文件前先检查）。程序运行时拒绝执行。\n"
        "损坏的数据库只在加 --repair 时处理：能读出的行写入新的数据库，\n"
        "损坏的文件保存在 Backup/ 中。"));
    const QCommandLineOption repair(QStringLiteral("repair"), QStringLiteral("抢救损坏的数据库。"));
    parser.addOption(repair);
    const QCommandLineOption acceptLoss(QStringLiteral("accept-loss"),
                                        QStringLiteral("与 --repair 同用：即使有的表修复后行数变少（或无法清点），"
                                                       "也替换数据库。"));
    parser.addOption(acceptLoss);
    CommandParser::process(parser, args, QStringLiteral("compact"));
    const AdminTarget t = adminTarget();
    if (const AppSettings settings(t.folder); settings.usesServer())
        return ServerCommands::compact(settings, parser.isSet(repair) || parser.isSet(acceptLoss));
    if (!databaseThere(t))
        return 1;
    const auto lock = lockForReplace(t, "compact");
    if (!lock)
        return 1;
    const qint64 before = QFileInfo(t.database).size();
    DatabaseBackup::ConfirmRepair confirm;
    // Without --repair, confirm stays an empty function. With it, the callback prints the repair
    // report and answers true only with --accept-loss, so a plain --repair reports and leaves the
    // file unchanged.
    if (parser.isSet(repair))
        confirm = [&](const DatabaseBackup::RepairReport& report) {
            err(report.describe());
            if (!parser.isSet(acceptLoss))
                err(QStringLiteral("数据库保持原样；要用上面列出的记录替换它，请运行 "
                                   "compact --repair --accept-loss。"));
            return parser.isSet(acceptLoss);
        };
    QString error;
    const DatabaseBackup::CompactResult result =
        DatabaseBackup::compact(t.database, t.key, DatabaseBackup::backupFolder(t.folder), confirm, &error);
    // Any result other than Compacted or Repaired is a failure. The hint to use --repair is added
    // only when --repair was not given, the result is Failed and the error starts with the
    // damaged-file text.
    if (result != DatabaseBackup::CompactResult::Compacted && result != DatabaseBackup::CompactResult::Repaired) {
        err(QStringLiteral("压缩失败：") + error +
            (parser.isSet(repair) || result != DatabaseBackup::CompactResult::Failed || !error.startsWith(QStringLiteral("数据库文件已损坏"))
                 ? QString()
                 : QStringLiteral("（参见 --repair）")));
        return 1;
    }
    // Example: a 1048576-byte file compacted to 524288 prints "已压缩：1048576 -> 524288 字节".
    out(QStringLiteral("%1：%2 -> %3 字节")
            .arg(result == DatabaseBackup::CompactResult::Repaired ? QStringLiteral("已修复") : QStringLiteral("已压缩"))
            .arg(before)
            .arg(QFileInfo(t.database).size()));
    return 0;
}

// Output comes in order: integrity, schema version against this program's, row counts, then the
// account sets. A damaged file stops after the counts; a failed restore test or an unreadable set
// list stops later, each with exit code 1.
int check(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("检查数据库：完整性、结构版本和各表行数，最后列出各帐套及其帐套号。"));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("数据库或备份文件（默认为数据库）。"),
                                 QStringLiteral("[FILE]"));
    CommandParser::process(parser, args, QStringLiteral("check"));
    const AdminTarget t = adminTarget();
    // A file named is checked as a file (a backup, say) whatever engine the program uses.
    if (const AppSettings settings(t.folder); settings.usesServer() && parser.positionalArguments().isEmpty())
        return ServerCommands::check(settings);
    const QString path = parser.positionalArguments().isEmpty()
                             ? t.database
                             : QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
    OnlineBackup::Inspection found;
    QString error;
    if (!OnlineBackup::inspect(path, t.key, true, &found, &error)) {
        err(QStringLiteral("检查失败：%1：%2").arg(QDir::toNativeSeparators(path), error));
        return 1;
    }
    out(QStringLiteral("完整性：%1").arg(found.intact ? QStringLiteral("正常") : found.problems.join(QStringLiteral("; "))));
    out(QStringLiteral("结构版本：%1（本程序：%2）").arg(found.schemaVersion).arg(DatabaseSetup::kSchemaVersion));
    // A field width of -16 pads on the right. For example, "R_RefList" (9 characters) is followed
    // by 7 spaces before its count.
    for (const auto& [table, rows] : std::as_const(found.rowCounts))
        out(QStringLiteral("%1 %2").arg(table, -16).arg(rows));
    // The counts above are still printed for a damaged file, so the listing shows what could be
    // read.
    if (!found.intact) {
        err(QStringLiteral("检查失败：数据库已损坏（可用 intro-letters-cli compact --repair 修复）"));
        return 1;
    }
    QString reason;
    // A file that passes inspection must also pass the same test a restore applies, so a clean
    // check means the file could be restored.
    if (!DatabaseBackup::checkRestoreFile(path, t.key, &reason)) {
        err(QStringLiteral("检查失败：") + reason);
        return 1;
    }
    // The sets with the names --account takes: the one place a clerk can learn a set's ItemID.
    Database db;
    QList<AccountChoice::AccountSet> sets;
    // ReadOnly, so checking a backup or the live database never writes to it.
    if (!db.open(path, t.key, &reason, Database::Access::ReadOnly) || !AccountChoice::load(db, &sets, &reason)) {
        err(QStringLiteral("检查失败：帐套读不出来：") + reason);
        return 1;
    }
    out(AccountChoice::listing(sets));
    return 0;
}

void usage() { err(CliWords::usage()); }

} // namespace

// The order matters. The reader command is handled before any QApplication exists. The platform
// choice is set before QApplication is built. The program folder is prepared before any command
// runs. Usage errors exit with 2.
int main(int argc, char* argv[]) {
    // The importer's reader of an old Access file: a command of its own, never listed, that needs no
    // window system and touches no program folder.
    if (argc == 2 && std::strcmp(argv[1], ReaderProtocol::kCommand) == 0) {
        QCoreApplication reader(argc, argv);
        return LegacyImport::readerMain();
    }
    // Reports lay out text with real fonts, so the CLI needs a GUI application (offscreen is enough).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("intro-letters-cli"));
    Skin::installFontSubstitutions();
    // Reports print month names and amounts as the program does, in its Chinese locale; Qt's own words (the
    // parser's --help, its errors) speak Chinese like ours.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    Localisation::install(app);
    QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        usage();
        return 2;
    }
    // The command word is removed and the program name stays first, so each command's
    // QCommandLineParser gets the usual argv shape.
    const QString command = args.takeAt(1);
    // An installed program fills the user's folder from what it delivers, whichever of the two runs first.
    if (const auto first = ProgramFolder::prepare(ProgramFolder::path(), ProgramFolder::deliveredPath()); !first.ok) {
        err(first.error);
        return 1;
    } else {
        g_firstUseMade = first.made;
    }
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
    if (command == QLatin1String("import")) {
        // An import builds the program folder's database file; with the register on a server that file is
        // not the register, and a clerk would believe the letters were on the server.
        if (AppSettings(ProgramFolder::path()).usesServer()) {
            err(CliWords::error() + QStringLiteral("RAZConfig.ini 指定了数据库服务器，import 不能直接导入到服务器，"
                                                   "本机的 Data/Data.mdb 也没有改动。请在单机设置（Engine=sqlcipher）"
                                                   "的程序文件夹中导入，再用 intro-letters-cli migrate --to postgresql "
                                                   "把资料复制到服务器。"));
            return 1;
        }
        return importCommand(args);
    }
    err(CliWords::error() + QStringLiteral("未知的命令“%1”。").arg(command));
    usage();
    return 2;
}
