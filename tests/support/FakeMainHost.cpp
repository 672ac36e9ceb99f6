/*
 * Logs each MainHost call by name and keeps its arguments for the test to inspect. Opening and
 * closing the list are also passed on to a real TADOClass built on the context's connection and
 * prompt.
 */
#include "FakeMainHost.h"

#include "core/AppContext.h"

FakeMainHost::FakeMainHost(AppContext& ctx) : m_refList(ctx.connection(), ctx.prompt) {}

void FakeMainHost::OpenRefList(const QString& sql, const QVariantList& params) {
    calls << QStringLiteral("OpenRefList");
    lastSql = sql;
    lastParams = params;
    m_refList.Search(sql, params);
}

void FakeMainHost::SetRefCommandsEnabled(int mode) {
    calls << QStringLiteral("SetRefCommandsEnabled");
    enabledModes << mode;
    // Any other mode is still logged in enabledModes but leaves commandsEnabled unchanged.
    if (mode == 0 || mode == 1)
        commandsEnabled = mode;
}

void FakeMainHost::SetItemStatus(const QString& text) {
    calls << QStringLiteral("SetItemStatus");
    itemStatus = text;
}

void FakeMainHost::CloseRefList() {
    calls << QStringLiteral("CloseRefList");
    m_refList.Query().close();
}
