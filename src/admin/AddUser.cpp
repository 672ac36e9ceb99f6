/*
 * A dialog that adds or edits one row of the user list's result set. The constructor prefills the
 * name from the focused row in mode 2. BtnOkClick first gets a password hash from
 * AcceptNewPassword, then trims the name and has acceptName check that it is not empty and not
 * taken. It then posts Name and Pass through PostRow. ShowAddUser runs the dialog modally and
 * reports whether a row was posted.
 */
#include "AddUser.h"

#include "PasswordEntry.h"
#include "UserRights.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/PubModule.h"
#include "core/RowWrites.h"
#include "db/Database.h"
#include "ui/Prompt.h"
#include "ui/Skin.h"
#include "ui_AddUser.h"

TFrmAddUser::TFrmAddUser(AppContext& ctx, TADOClass& userQuery, int mode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_ctx(ctx), m_userQuery(userQuery), m_mode(mode), ui(std::make_unique<Ui::TFrmAddUser>()) {
    ui->setupUi(this);
    setFont(Skin::songFont(12));
    // Locks the dialog at the size it has after setupUi and the font change, so it cannot be
    // resized.
    setFixedSize(size());
    connect(ui->BtnOk, &QPushButton::clicked, this, &TFrmAddUser::BtnOkClick);
    connect(ui->BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Runs last, so the fields are cleared and prefilled only after the widgets exist.
    FormShow();
}

TFrmAddUser::~TFrmAddUser() = default;

void TFrmAddUser::FormShow() {
    ui->TxtUser->clear();
    // Only mode 2 takes the name from the record the query is on; any other mode starts blank.
    if (m_mode == 2)
        ui->TxtUser->setText(m_userQuery.Query().fieldByName(QStringLiteral("Name")).asString());
    // A modified user always gets a new password: the old one is never shown or kept by default.
    ui->txtnewpass->clear();
    ui->txtenterpass->clear();
    ui->TxtUser->setFocus();
}

// The login looks a user up by the name without its end blanks and exactly otherwise, so a blank name could
// never log in and a second user of the same name could never be told apart.
bool TFrmAddUser::acceptName(const QString& name) {
    if (name.isEmpty()) {
        m_ctx.prompt.information(QStringLiteral("用户名不能为空，请输入用户名。"), QStringLiteral("提示"), this);
        ui->TxtUser->setFocus();
        return false;
    }
    // Keeping the row's own name skips the count, which would otherwise find this very row (count
    // 1) and refuse it.
    if (m_mode == 2 && name == m_userQuery.Query().fieldByName(QStringLiteral("Name")).asString())
        return true;
    QString error;
    bool ok = false;
    const qint64 same = m_ctx.connection()
                            .scalar(QStringLiteral("Select Count(*) From I_SysUser Where Name=?"), {name}, &error, &ok)
                            .toLongLong();
    // If the count cannot be read, the name is refused, so nothing is posted.
    if (!ok) {
        m_ctx.prompt.show({QStringLiteral("提示"), QStringLiteral("用户没有保存：") + error, Prompt::Critical,
                           Prompt::Ok, Prompt::Ok, this});
        return false;
    }
    if (same > 0) {
        m_ctx.prompt.information(QStringLiteral("用户名“") + name + QStringLiteral("”已经存在，请换一个用户名。"),
                                 QStringLiteral("提示"), this);
        ui->TxtUser->setFocus();
        ui->TxtUser->selectAll();
        return false;
    }
    return true;
}

void TFrmAddUser::BtnOkClick() {
    QString hash;
    // Passwords are checked before the name. The hash this fills, not the typed text, is what goes
    // into Pass.
    if (!AcceptNewPassword(m_ctx.prompt, this, ui->txtnewpass->text(), ui->txtenterpass->text(), &hash))
        return;
    const QString name = TrimBlanks(ui->TxtUser->text());
    if (!acceptName(name))
        return;
    RecordSet& rows = m_userQuery.Query();
    QList<RowField> fields = {{QStringLiteral("Name"), name}, {QStringLiteral("Pass"), hash}};
    // Only an append writes Pur; an edit lists just Name and Pass.
    if (m_mode == 1)
        fields.append({QStringLiteral("Pur"), UserRights::defaultText()});
    // Mode 1 appends; every other mode edits the current row. On failure the dialog stays open.
    if (!PostRow(m_ctx.prompt, rows, m_mode == 1 ? RowWrite::Append : RowWrite::Edit, fields,
                 QStringLiteral("用户没有保存："), this))
        return;
    accept();
}

bool ShowAddUser(AppContext& ctx, TADOClass& userQuery, int mode, QWidget* parent) {
    TFrmAddUser dialog(ctx, userQuery, mode, parent);
    return dialog.exec() == QDialog::Accepted;
}
