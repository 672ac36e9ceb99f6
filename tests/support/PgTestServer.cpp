#include "PgTestServer.h"

#include "core/AppSettings.h"
#include "core/DatabaseSetup.h"
#include "db/Database.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTextStream>

namespace PgTestServer {

namespace {

QString stateFile() { return qEnvironmentVariable("INTRO_LETTERS_PG_STATE"); }

bool run(const QString& sql, QString* error) {
    Database db;
    return db.connectServer(cluster(), error) && db.exec(sql, {}, error);
}

int counter = 0;

} // namespace

QString stateValue(const QString& key) {
    QFile f(stateFile());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

QString dataFolder() { return stateValue(QStringLiteral("PGDIR")) + QStringLiteral("/data"); }

bool available() { return !stateFile().isEmpty() && QFile::exists(stateFile()); }

ServerSettings cluster() {
    ServerSettings s;
    s.host = stateValue(QStringLiteral("PGHOST"));
    s.port = stateValue(QStringLiteral("PGPORT"));
    s.user = stateValue(QStringLiteral("PGUSER"));
    s.name = QStringLiteral("postgres");
    return s;
}

ServerSettings freshDatabase(bool withSchema, QString* error) {
    const QString prefix = QStringLiteral("t%1_").arg(QCoreApplication::applicationPid());
    static QString templateName;
    if (withSchema && templateName.isEmpty()) {
        const QString name = prefix + QStringLiteral("template");
        ServerSettings s = cluster();
        s.name = name;
        if (!run(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0").arg(name), error) ||
            !DatabaseSetup::createOnServer(s, AppSettings::defaultDefaultPassword(), error))
            return {};
        templateName = name;
    }
    ServerSettings s = cluster();
    s.name = prefix + QString::number(++counter);
    const QString from = withSchema ? templateName : QStringLiteral("template0");
    // Copying the files of a small database is quicker than writing it through the log.
    if (!run(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY").arg(s.name, from), error))
        return {};
    return s;
}

bool control(const QString& command) {
    const int rc = QProcess::execute(qEnvironmentVariable("INTRO_LETTERS_PGCLUSTER"), {command, stateFile()});
    return rc == 0;
}

} // namespace PgTestServer
