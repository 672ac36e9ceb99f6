#pragma once

#include "PromptScript.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/DataCon.h"
#include "db/ServerSettings.h"
#include "ui/Prompt.h"

#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

// A fresh world for one test: a temporary program folder (INTRO_LETTERS_HOME points at it) holding a newly
// initialised database, the data module opened on it, a Prompt whose boxes the script answers, and a session.
//
// With INTRO_LETTERS_TEST_ENGINE=postgresql the same world stands on a fresh database of the test cluster
// instead (RAZConfig.ini names it), so that a storage test runs on both engines unchanged. A second seat on the
// same server database is made by passing its settings.
class TestEnv {
public:
    TestEnv();
    explicit TestEnv(const ServerSettings& server);
    ~TestEnv();
    static bool serverRun();
    // The server database of this world; empty on the file engine.
    ServerSettings server() const { return m_server; }

    bool ok() const { return m_ok; }
    QString folder() const { return m_dir.path(); }
    QString databasePath() const;

    Database& db() { return data.ADOConData; }
    AppContext& ctx() { return *context; }

    // Fixture rows: runs one statement; fails the running test when it does not succeed.
    bool exec(const QString& sql, const QVariantList& params = {});
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // From now on the database refuses every operation ("INSERT", "UPDATE" or "DELETE") on the table, on
    // either engine, as a full disk or a lost right would: for tests of what a failed write leaves behind.
    // The message is what the database says (the program shows it after its own words).
    bool refuse(const QString& table, const QString& operation, const QString& message = QStringLiteral("refused"));
    // Takes the refusal back.
    bool allow(const QString& table, const QString& operation);
    // Logs in as a user of the given rights text without the dialog.
    void loginAs(const QString& name, const QString& rights);
    static QString allRights();

    PromptScript script;
    Prompt prompt;
    AppSettings settings;
    TDataFrmCon data;
    std::unique_ptr<AppContext> context;

private:
    void setUp(bool onServer, const ServerSettings* existing);
    QTemporaryDir m_dir;
    ServerSettings m_server;
    bool m_ok = false;
};
