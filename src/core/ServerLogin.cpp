#include "ServerLogin.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ServerLogin {

QString askPassword(const ServerSettings& server, const QString& reason) {
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("FrmServerLogin"));
    dialog.setWindowTitle(QStringLiteral("连接数据库服务器"));
    auto* layout = new QVBoxLayout(&dialog);
    QString text = QStringLiteral("请输入数据库服务器“%1”上用户“%2”的密码：")
                       .arg(server.display(), server.user.isEmpty() ? QStringLiteral("（默认）") : server.user);
    if (!reason.isEmpty())
        text = reason + QStringLiteral("。\n\n") + text;
    auto* label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("TxtServerPassword"));
    edit->setEchoMode(QLineEdit::Password);
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    edit->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return edit->text();
}

} // namespace ServerLogin
