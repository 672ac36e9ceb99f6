/*
 * Builds the modal password dialog of start-up and wraps it in askPassword, which runs it once and
 * returns the typed text.
 */
#include "ServerLogin.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmServerLogin::TFrmServerLogin(const ServerSettings& server, const QString& reason, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FrmServerLogin"));
    setWindowTitle(QStringLiteral("连接数据库服务器"));
    auto* layout = new QVBoxLayout(this);
    // An empty user name is shown as （默认）.
    QString text = QStringLiteral("请输入数据库服务器“%1”上用户“%2”的密码：")
                       .arg(server.display(), server.user.isEmpty() ? QStringLiteral("（默认）") : server.user);
    if (!reason.isEmpty())
        text = reason + QStringLiteral("。\n\n") + text;
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    layout->addWidget(label);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("TxtServerPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Focus goes to the password field so the user can type at once.
    m_password->setFocus();
}

QString TFrmServerLogin::password() const { return m_password->text(); }

namespace ServerLogin {

QString askPassword(const ServerSettings& server, const QString& reason) {
    TFrmServerLogin dialog(server, reason);
    // Cancel or closing the window gives an empty string; accepting an empty field does as well.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.password();
}

} // namespace ServerLogin
