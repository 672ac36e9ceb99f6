#include "ScreenWorld.h"

#include "core/DatabaseSetup.h"
#include "core/ProgramFolder.h"

#include <cstdio>

class ScreenWorld::SilentPrompt : public PromptBackend {
public:
    Prompt::Button message(const Prompt::Message& m) override {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(m.title), qPrintable(m.text));
        return m.defaultButton != Prompt::NoButton ? m.defaultButton : Prompt::Ok;
    }
    QString fileName(const Prompt::FileRequest&) override { return {}; }
    bool openUrl(const QUrl&) override { return false; }
    bool startDetached(const QString&, const QStringList&) override { return false; }
};

ScreenWorld::ScreenWorld() : m_silent(std::make_unique<SilentPrompt>()) {
    m_prompt.setBackend(m_silent.get());
    qputenv("INTRO_LETTERS_HOME", m_dir.path().toUtf8());
    m_settings = AppSettings(m_dir.path());
    const QString path = ProgramFolder::databasePath(m_dir.path());
    if (!DatabaseSetup::create(path, m_settings.databaseKey(), m_settings.defaultPassword(), &m_error))
        return;
    if (!m_data.DataModuleCreate(m_dir.path(), m_settings, m_prompt)) {
        m_error = QStringLiteral("cannot open the sample database");
        return;
    }
    m_ctx = std::make_unique<AppContext>(m_data, m_prompt, m_settings, m_dir.path());
    QStringList rights;
    for (int i = 1; i <= 16; ++i)
        rights << QStringLiteral("P%1=1").arg(i);
    m_ctx->SetOperator(QStringLiteral("系统管理员"), rights.join(QStringLiteral("\r\n")));
    m_ok = true;
}
