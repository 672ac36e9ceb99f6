#include "AddUser.h"

#include "PasswordEntry.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/PubModule.h"
#include "db/RecordSet.h"
#include "store/UserStore.h"
#include "ui/Prompt.h"
#include "ui/Skin.h"
#include "ui_AddUser.h"

TFrmAddUser::TFrmAddUser(AppContext& ctx, TADOClass& userQuery, int mode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_ctx(ctx), m_userQuery(userQuery), m_mode(mode), ui(std::make_unique<Ui::TFrmAddUser>()) {
    ui->setupUi(this);
    setFont(Skin::songFont(12));
    setFixedSize(size());
    connect(ui->BtnOk, &QPushButton::clicked, this, &TFrmAddUser::BtnOkClick);
    connect(ui->BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    FormShow();
}

TFrmAddUser::~TFrmAddUser() = default;

void TFrmAddUser::FormShow() {
    ui->TxtUser->clear();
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
    const QString keeping =
        m_mode == 2 ? m_userQuery.Query().fieldByName(QStringLiteral("Name")).asString() : QString();
    const StoreResult fine = UserStore(m_ctx).checkName(name, keeping);
    if (fine)
        return true;
    m_ctx.prompt.information(fine.reason(), QStringLiteral("提示"), this);
    ui->TxtUser->setFocus();
    ui->TxtUser->selectAll();
    return false;
}

void TFrmAddUser::BtnOkClick() {
    QString hash;
    if (!AcceptNewPassword(m_ctx.prompt, this, ui->txtnewpass->text(), ui->txtenterpass->text(), &hash))
        return;
    const QString name = TrimBlanks(ui->TxtUser->text());
    if (!acceptName(name))
        return;
    UserStore store(m_ctx);
    RecordSet& rows = m_userQuery.Query();
    if (const StoreResult done = m_mode == 1 ? store.add(rows, name, hash) : store.modify(rows, name, hash); !done) {
        m_ctx.prompt.show({QStringLiteral("提示"), done.reason(), Prompt::Critical, Prompt::Ok, Prompt::Ok, this});
        return;
    }
    accept();
}

bool ShowAddUser(AppContext& ctx, TADOClass& userQuery, int mode, QWidget* parent) {
    TFrmAddUser dialog(ctx, userQuery, mode, parent);
    return dialog.exec() == QDialog::Accepted;
}
