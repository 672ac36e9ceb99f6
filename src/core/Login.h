#pragma once

#include <QDialog>
#include <memory>

class AppContext;
class TADOClass;
namespace Ui {
class TFrmLogin;
}

// The login: pick a user, type the password. The check runs whenever the dialog is about to close, however
// it is closed, so it can only be left by a successful login or by 退出.
class TFrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFrmLogin(AppContext& ctx, QWidget* parent = nullptr);
    ~TFrmLogin() override;

    // True when the operator chose 退出: the program is to end.
    bool exitRequested() const { return m_exitRequested; }
    // The user logged in with the delivered password (the setting [Login] DefaultPassword), still unchanged.
    bool usedDeliveredPassword() const { return m_usedDeliveredPassword; }

    // The close check; true lets the dialog close.
    bool FormCloseQuery();

public slots:
    void done(int result) override;

private slots:
    void BtnCancelClick();

private:
    void FormCreate();
    void refuse(const QString& message);

    AppContext& m_ctx;
    std::unique_ptr<Ui::TFrmLogin> ui;
    std::unique_ptr<TADOClass> m_query;
    bool m_exitRequested = false;
    bool m_usedDeliveredPassword = false;
};

// Shows the login modally. False when the operator chose 退出.
bool ShowLogin(AppContext& ctx);
