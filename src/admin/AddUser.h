#pragma once

#include <QDialog>
#include <memory>

class AppContext;
class TADOClass;
namespace Ui {
class TFrmAddUser;
}

// The user editor. It writes through the user list's own result set, so the list shows the row at once:
// mode 1 appends a user with the default rights, mode 2 renames the list's focused user and sets a new
// password, keeping the rights.
class TFrmAddUser : public QDialog {
    Q_OBJECT
public:
    TFrmAddUser(AppContext& ctx, TADOClass& userQuery, int mode, QWidget* parent = nullptr);
    ~TFrmAddUser() override;

    int mode() const { return m_mode; }

public slots:
    // Checks the passwords and then the name, and posts; the editor closes only when the row is stored.
    void BtnOkClick();

private:
    void FormShow();
    bool acceptName(const QString& name);

    AppContext& m_ctx;
    TADOClass& m_userQuery;
    const int m_mode;
    std::unique_ptr<Ui::TFrmAddUser> ui;
};

// Shows the editor modally for one use. True when a row was stored.
bool ShowAddUser(AppContext& ctx, TADOClass& userQuery, int mode, QWidget* parent = nullptr);
