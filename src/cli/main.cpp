// intro-letters-cli: what an administrator or the build does without the window.
#include "ExportCommand.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/DataCon.h"
#include "core/DatabaseSetup.h"
#include "core/ProgramFolder.h"
#include "reports/ReportRunner.h"
#include "reports/engine/ReportEngine.h"
#include "reports/engine/TemplateOutline.h"
#include "ui/Prompt.h"
#include "ui/Skin.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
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
    reports::engine::ReportEngine engine;
    if (!engine.loadFromFile(parser.positionalArguments().first())) {
        for (const QString& e : engine.errors())
            err(QStringLiteral("error: ") + e);
        return 1;
    }
    out(reports::engine::TemplateOutline::describe(engine.reportTemplate(), engine.warnings()));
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
        "                           the letters of an account set as the letter grid shows them, to Excel"));
}

} // namespace

int main(int argc, char* argv[]) {
    // Reports lay out text with real fonts, so the CLI needs a GUI application (offscreen is enough).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("intro-letters-cli"));
    Skin::installFontSubstitutions();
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
    usage();
    return 2;
}
