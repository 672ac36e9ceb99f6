/*
 * Builds a throwaway program home for one test: a temporary folder with Data, Report and Backup
 * subfolders, and either a copy of a prepared local database or an ini file that points at a fresh
 * server database. It then wires settings, the data module and an AppContext to a scripted prompt.
 * Setup stops at the first step that fails and leaves m_ok false. Helpers run fixture SQL that
 * fails the test on error, add and drop triggers that make one operation on a table fail with a
 * given message, and set the current operator.
 */
#include "TestEnv.h"

#include "PgTestServer.h"
#include "core/DatabaseSetup.h"
#include "core/ProgramFolder.h"
#include "ui/Skin.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Making a database hashes the default password (Argon2id, deliberately slow); tests copy one made once.
QString templateDatabase() {
    // Both statics live until exit, so the file is made once per test program and each test copies
    // it; after a failure path stays empty and the next call tries again.
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        const QString candidate = dir.filePath(QStringLiteral("template.mdb"));
        QString error;
        if (DatabaseSetup::create(candidate, AppSettings::defaultDatabaseKey(), AppSettings::defaultDefaultPassword(),
                                  &error))
            path = candidate;
        else
            qWarning("Cannot create the template database: %s", qPrintable(error));
    }
    return path;
}

} // namespace

bool TestEnv::serverRun() { return qEnvironmentVariable("INTRO_LETTERS_TEST_ENGINE") == QLatin1String("postgresql"); }

TestEnv::TestEnv() { setUp(serverRun(), nullptr); }

TestEnv::TestEnv(const ServerSettings& server) { setUp(true, &server); }

void TestEnv::setUp(bool onServer, const ServerSettings* existing) {
    Skin::installFontSubstitutions();
    if (!m_dir.isValid())
        return;
    // The variable is set for the whole process, so the most recently set-up TestEnv decides which
    // home it names.
    qputenv("INTRO_LETTERS_HOME", m_dir.path().toUtf8());
    QDir(m_dir.path()).mkpath(QStringLiteral("Data"));
    QDir(m_dir.path()).mkpath(QStringLiteral("Report"));
    QDir(m_dir.path()).mkpath(QStringLiteral("Backup"));
    if (onServer) {
        QString error;
        // Settings that are passed in are used as they are; otherwise a new database with the
        // schema is made, and an empty name means that failed.
        m_server = existing ? *existing : PgTestServer::freshDatabase(true, &error);
        if (m_server.name.isEmpty()) {
            qWarning("No server database for the test: %s", qPrintable(error));
            return;
        }
        QFile ini(QDir(m_dir.path()).filePath(AppSettings::fileName()));
        if (!ini.open(QIODevice::WriteOnly))
            return;
        // For example: Engine=postgresql, then the host, port, database name and user of m_server,
        // each on its own line under [Database].
        ini.write(QStringLiteral("[Database]\nEngine=postgresql\nHost=%1\nPort=%2\nName=%3\nUser=%4\n")
                      .arg(m_server.host, m_server.port, m_server.name, m_server.user)
                      .toUtf8());
    } else {
        const QString source = templateDatabase();
        // QFile::copy will not overwrite an existing file, and a missing template or a failed copy
        // leaves m_ok false.
        if (source.isEmpty() || !QFile::copy(source, databasePath()))
            return;
    }
    settings = AppSettings(m_dir.path());
    // The backend is attached before DataModuleCreate, so any message shown while the database
    // opens goes to script.
    prompt.setBackend(&script);
    if (!data.DataModuleCreate(m_dir.path(), settings, prompt))
        return;
    context = std::make_unique<AppContext>(data, prompt, settings, m_dir.path());
    m_ok = true;
}

TestEnv::~TestEnv() {
    // Teardown runs in the reverse of setUp's order: the context goes first, then the connection
    // is closed, then the backend is detached.
    context.reset();
    data.ADOConData.close();
    prompt.setBackend(nullptr);
}

QString TestEnv::databasePath() const { return ProgramFolder::databasePath(m_dir.path()); }

bool TestEnv::exec(const QString& sql, const QVariantList& params) {
    QString error;
    const bool done = db().exec(sql, params, &error);
    if (!done)
        QTest::qFail(qPrintable(QStringLiteral("fixture SQL failed: %1 (%2)").arg(error, sql)), __FILE__, __LINE__);
    return done;
}

namespace {

QString refusalName(const QString& table, const QString& operation) {
    // The name is lower-cased, so refuse() and allow() called with different letter case find the
    // same trigger.
    return QStringLiteral("refuse_%1_%2").arg(table, operation).toLower();
}

} // namespace

bool TestEnv::refuse(const QString& table, const QString& operation, const QString& message) {
    const QString name = refusalName(table, operation);
    QString quoted = message;
    // Quotes are doubled once for the SQL string literal. On the server they are doubled again,
    // because the message sits inside a function body that is itself a quoted literal: it's
    // becomes it''s, then it''''s.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    // On the local engine the trigger is TEMP, so it lasts only as long as this connection.
    if (!db().isServer())
        return exec(QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE %2 ON %3 BEGIN SELECT RAISE(ABORT,'%4'); END")
                        .arg(name, operation, table, quoted));
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return exec(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                               "'BEGIN RAISE EXCEPTION ''%2''; END'")
                    .arg(name, quoted)) &&
           exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                    .arg(name, operation, table));
}

bool TestEnv::allow(const QString& table, const QString& operation) {
    const QString name = refusalName(table, operation);
    // The server names a trigger per table and the local engine names it globally, hence the two
    // DROP forms.
    return exec(db().isServer() ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table)
                                : QStringLiteral("DROP TRIGGER %1").arg(name));
}

QVariant TestEnv::scalar(const QString& sql, const QVariantList& params) {
    QString error;
    bool good = false;
    const QVariant v = db().scalar(sql, params, &error, &good);
    if (!good)
        QTest::qFail(qPrintable(QStringLiteral("fixture SQL failed: %1 (%2)").arg(error, sql)), __FILE__, __LINE__);
    return v;
}

void TestEnv::loginAs(const QString& name, const QString& rights) { ctx().SetOperator(name, rights); }

QString TestEnv::allRights() {
    QStringList lines;
    // Gives sixteen lines, P1=1 through P16=1, joined with CRLF.
    for (int i = 1; i <= 16; ++i)
        lines << QStringLiteral("P%1=1").arg(i);
    return lines.join(QStringLiteral("\r\n"));
}
