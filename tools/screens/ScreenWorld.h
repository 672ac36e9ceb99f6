#pragma once

#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/DataCon.h"
#include "ui/Prompt.h"

#include <QTemporaryDir>
#include <memory>

// A throw-away program folder with a fresh database and sample rows, and a session logged in with every
// right; message boxes are answered with their default and never shown.
class ScreenWorld {
public:
    ScreenWorld();
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    AppContext& ctx() { return *m_ctx; }
    // The account set of sample letters (some blanked out, some without amounts).
    int sampleItemId() const { return 1; }
    int sampleYear() const { return 2010; }

private:
    bool addSamples();
    class SilentPrompt;
    QTemporaryDir m_dir;
    Prompt m_prompt;
    std::unique_ptr<PromptBackend> m_silent;
    AppSettings m_settings;
    TDataFrmCon m_data;
    std::unique_ptr<AppContext> m_ctx;
    bool m_ok = false;
    QString m_error;
};
