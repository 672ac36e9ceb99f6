/*
 * Provides helpers for a PostgreSQL cluster described by a key=value state file. They read the
 * cluster's host, port, user and data folder, and make per-test databases and login roles by
 * running statements as the superuser. PasswordRequired rewrites pg_hba.conf for its lifetime so
 * that one role must give a password. Every connection starts from cluster(), so each helper
 * depends on the state file being readable. Generated names carry the process id, so test programs
 * running at the same time on one cluster do not collide.
 */
#include "PgTestServer.h"

#include "core/AppSettings.h"
#include "core/DatabaseSetup.h"
#include "db/Database.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QThread>

namespace PgTestServer {

namespace {

QString stateFile() { return qEnvironmentVariable("INTRO_LETTERS_PG_STATE"); }

// Each statement gets a new connection; if connecting fails, the statement is skipped and the
// reason is left in error.
bool run(const QString& sql, QString* error) {
    Database db;
    return db.connectServer(cluster(), error) && db.exec(sql, {}, error);
}

// Counts the databases freshDatabase() makes in this process, so that each one gets a new name.
int counter = 0;

} // namespace

QString stateValue(const QString& key) {
    QFile f(stateFile());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // The '=' is part of the match, so key "PG" does not match a "PGHOST=" line; the first
        // matching line wins.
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
    // The template is made at most once per process; until it succeeds, templateName stays empty
    // and the next call with a schema tries again.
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
    // With process id 4242, the third database is t4242_3 and the template is t4242_template.
    s.name = prefix + QString::number(++counter);
    // Without a schema the copy comes from template0, which gives an empty database.
    const QString from = withSchema ? templateName : QStringLiteral("template0");
    // Copying the files of a small database is quicker than writing it through the log.
    if (!run(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY").arg(s.name, from), error))
        return {};
    return s;
}

bool superuser(const QString& sql, QString* error, const ServerSettings& on) {
    ServerSettings s = cluster();
    // Only the database name comes from on; host, port and user always come from the state file.
    if (!on.name.isEmpty())
        s.name = on.name;
    Database db;
    return db.connectServer(s, error) && db.exec(sql, {}, error);
}

QString clerkRole(const ServerSettings& on, bool withGrants, QString* error, const QString& password) {
    static int roles = 0;
    // This counter is separate from the one for databases, so the first role of process 4242 is
    // clerk_4242_1.
    const QString role = QStringLiteral("clerk_%1_%2").arg(QCoreApplication::applicationPid()).arg(++roles);
    if (!superuser(QStringLiteral("CREATE ROLE %1 LOGIN%2")
                       .arg(role, password.isEmpty() ? QString() : QStringLiteral(" PASSWORD '%1'").arg(password)),
                   error))
        return {};
    // The grants cover only the tables and sequences that exist at this point; the first grant
    // that fails stops the rest and yields an empty name.
    if (withGrants)
        for (const QString& grant : {QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(on.name, role),
                                     QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(role),
                                     QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1").arg(role),
                                     QStringLiteral("GRANT USAGE, UPDATE ON ALL SEQUENCES IN SCHEMA public TO %1").arg(role)})
            if (!superuser(grant, error, on))
                return {};
    return role;
}

namespace {

bool writeHba(const QByteArray& text) {
    QFile f(dataFolder() + QStringLiteral("/pg_hba.conf"));
    // Succeeds only when the whole text is written and flushed; Truncate replaces the old
    // contents.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size() && f.flush();
}

bool reload() {
    QString error;
    const bool done = superuser(QStringLiteral("SELECT pg_reload_conf()"), &error);
    // The wait is a fixed delay; the result only tells whether the reload request itself ran.
    QThread::msleep(300); // the server reads the file again a moment later
    return done;
}

} // namespace

PasswordRequired::PasswordRequired(const QString& role) {
    QFile hba(dataFolder() + QStringLiteral("/pg_hba.conf"));
    if (!hba.open(QIODevice::ReadOnly))
        return;
    // The original is kept so the destructor can restore it. The new lines go first because
    // pg_hba.conf is read from the top and the first matching line applies.
    m_trusted = hba.readAll();
    const QByteArray name = role.toUtf8();
    m_ok = writeHba("local all " + name + " scram-sha-256\nhost all " + name + " 127.0.0.1/32 scram-sha-256\n" + m_trusted) &&
           reload();
}

PasswordRequired::~PasswordRequired() {
    // Restores only when the constructor managed to read the original, which must not have been
    // empty.
    if (!m_trusted.isEmpty() && writeHba(m_trusted))
        reload();
}

qint64 postmasterPid() {
    QFile f(dataFolder() + QStringLiteral("/postmaster.pid"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The first line of postmaster.pid is the process id; an unreadable file or a line that does
    // not parse gives 0.
    return f.readLine().trimmed().toLongLong();
}

bool control(const QString& command) {
    // The script named by INTRO_LETTERS_PGCLUSTER receives the command and the state file path;
    // only exit status 0 counts as success.
    const int rc = QProcess::execute(qEnvironmentVariable("INTRO_LETTERS_PGCLUSTER"), {command, stateFile()});
    return rc == 0;
}

} // namespace PgTestServer
