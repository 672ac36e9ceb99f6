#pragma once

#include "core/ADOClass.h"
#include "core/MainHost.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class AppContext;

// Stands in for the main window where a dialog acts on it: keeps a real letter list on the test's database
// and records every call in order, so a test can tell what the dialog asked of the window and in which order.
class FakeMainHost : public MainHost {
public:
    explicit FakeMainHost(AppContext& ctx);

    void OpenRefList(const QString& sql, const QVariantList& params) override;
    void SetRefCommandsEnabled(int mode) override;
    void SetItemStatus(const QString& text) override;
    void CloseRefList() override;
    TADOClass& RefListQuery() override { return m_refList; }
    void LoadColumnLayout() override { calls << QStringLiteral("LoadColumnLayout"); }

    // Every call by name ("OpenRefList", "SetRefCommandsEnabled", "SetItemStatus", "CloseRefList",
    // "LoadColumnLayout").
    QStringList calls;
    QList<int> enabledModes;  // the argument of each SetRefCommandsEnabled, in order
    int commandsEnabled = -1; // what a window would show: -1 until a valid mode arrives, then 0 or 1
    QString itemStatus;
    QString lastSql;
    QVariantList lastParams;

private:
    TADOClass m_refList;
};
