#pragma once

#include <QDialog>
#include <memory>

class AppContext;
class DataGrid;
class QMenu;
class TADOClass;
namespace Ui {
class TFrmUserMg;
}

// The operators who may log in (I_SysUser): add a user, rename one and set a new password, delete one, and
// hand over to the rights dialog. Every command is stored when it ends; 确定 and 取消 only close.
class TFrmUserMg : public QDialog {
    Q_OBJECT
public:
    explicit TFrmUserMg(AppContext& ctx, QWidget* parent = nullptr);
    ~TFrmUserMg() override;

    // The list's result set: the user editor writes through it, so the list shows its row at once.
    TADOClass& UserQuery() const { return *m_userQuery; }
    DataGrid* grid() const;
    QMenu* PopupMenu1() const { return m_popup; }

public slots:
    void A2Click();
    // Nothing happens on an empty list.
    void M2Click();
    // Deletes the focused user after the question. The last user who may manage users is kept: without one
    // nobody could ever add or repair a user again.
    void D2Click();
    // The rights dialog, for an operator who holds "P14" (权限管理) as well.
    void BtnPurClick();

private:
    void FormCreate();
    bool hasFocusedRow() const;
    // Runs the list's query again, keeping the focused row where it was.
    void reloadKeepingRow();

    AppContext& m_ctx;
    std::unique_ptr<Ui::TFrmUserMg> ui;
    std::unique_ptr<TADOClass> m_userQuery;
    QMenu* m_popup = nullptr;
};

// The user list, modal, for one use (the caller has checked "P13").
void ShowUserMg(AppContext& ctx, QWidget* parent = nullptr);
