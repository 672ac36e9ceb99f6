#pragma once

#include <QString>
#include <QVariantList>

class TADOClass;

// What the main window offers the dialogs that act on it: the letter list of the open account set and the
// state that goes with it. The main window implements it; tests may stand in for it.
class MainHost {
public:
    virtual ~MainHost() = default;

    // Loads the letter list with the statement (both main grids follow).
    virtual void OpenRefList(const QString& sql, const QVariantList& params) = 0;
    // 1 enables, 0 disables the commands that need an open account set; any other value does nothing.
    virtual void SetRefCommandsEnabled(int mode) = 0;
    // The status panel that names the open account set.
    virtual void SetItemStatus(const QString& text) = 0;
    // Empties the letter list, for when the open account set has gone.
    virtual void CloseRefList() = 0;
    virtual TADOClass& RefListQuery() = 0;
    // Applies S_ColConfig to the letter grid, read afresh from the table.
    virtual void LoadColumnLayout() = 0;
};
