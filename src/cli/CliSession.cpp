#include "CliSession.h"

#include "core/ProgramFolder.h"

CliSession::CliSession() : m_folder(ProgramFolder::path()), m_settings(m_folder) {
    m_prompt.setBackend(&m_console);
    m_data.askServerPassword = nullptr; // nobody to ask: libpq's password file or PGPASSWORD
    m_ok = m_data.DataModuleCreate(m_folder, m_settings, m_prompt);
    m_ctx = std::make_unique<AppContext>(m_data, m_prompt, m_settings, m_folder);
}
