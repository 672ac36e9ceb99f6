#pragma once

#include "PromptScript.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/DataCon.h"
#include "ui/Prompt.h"

#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

// A fresh world for one test: a temporary program folder (INTRO_LETTERS_HOME points at it) holding a newly
// initialised database, the data module opened on it, a Prompt whose boxes the script answers, and a session.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();

    bool ok() const { return m_ok; }
    QString folder() const { return m_dir.path(); }
    QString databasePath() const;

    Database& db() { return data.ADOConData; }
    AppContext& ctx() { return *context; }

    // Fixture rows: runs one statement; fails the running test when it does not succeed.
    bool exec(const QString& sql, const QVariantList& params = {});
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Logs in as a user of the given rights text without the dialog.
    void loginAs(const QString& name, const QString& rights);
    static QString allRights();

    PromptScript script;
    Prompt prompt;
    AppSettings settings;
    TDataFrmCon data;
    std::unique_ptr<AppContext> context;

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};
