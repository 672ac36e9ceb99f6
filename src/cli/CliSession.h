#pragma once

#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/DataCon.h"
#include "ui/ConsolePromptBackend.h"
#include "ui/Prompt.h"

#include <QString>
#include <memory>

// What a command of the command-line tool works in: the program folder's settings and database, opened by the
// same data module as the program, with boxes written to standard error instead of shown.
class CliSession {
public:
    CliSession();
    // False when the database could not be opened; the reason is already on standard error.
    bool ok() const { return m_ok; }
    AppContext& ctx() { return *m_ctx; }
    Prompt& prompt() { return m_prompt; }

private:
    QString m_folder;
    AppSettings m_settings;
    ConsolePromptBackend m_console;
    Prompt m_prompt;
    TDataFrmCon m_data;
    std::unique_ptr<AppContext> m_ctx;
    bool m_ok = false;
};
