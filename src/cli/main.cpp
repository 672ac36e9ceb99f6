// intro-letters-cli: what an administrator or the build does without the window.
#include "core/AppSettings.h"
#include "core/DatabaseSetup.h"
#include "core/ProgramFolder.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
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

void usage() {
    err(QStringLiteral("usage: intro-letters-cli COMMAND [options]\n\n"
                       "commands:\n"
                       "  init [--if-missing]   create Data/Data.mdb in the program folder ($INTRO_LETTERS_HOME\n"
                       "                        or the folder of this program); never overwrites"));
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("intro-letters-cli"));
    QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        usage();
        return 2;
    }
    const QString command = args.takeAt(1);
    if (command == QLatin1String("init"))
        return init(args);
    usage();
    return 2;
}
