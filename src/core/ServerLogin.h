#pragma once

#include "db/ServerSettings.h"

#include <QDialog>
#include <QString>

class QLineEdit;

// The start-up question for the server password, when libpq's password file does not answer it. The password
// is typed hidden and kept for the run only.
class TFrmServerLogin : public QDialog {
    Q_OBJECT
public:
    // reason, when not empty, says why the last try failed.
    TFrmServerLogin(const ServerSettings& server, const QString& reason, QWidget* parent = nullptr);
    QString password() const;

private:
    QLineEdit* m_password = nullptr;
};

namespace ServerLogin {

// Empty when the user cancels.
QString askPassword(const ServerSettings& server, const QString& reason);

} // namespace ServerLogin
