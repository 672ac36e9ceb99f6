#include "SetPass.h"

#include "PasswordEntry.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/EncPass.h"
#include "core/RowWrites.h"
#include "ui/Prompt.h"
#include "ui/Skin.h"
#include "ui_SetPass.h"

TFrmSetPass::TFrmSetPass(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_ctx(ctx), ui(std::make_unique<Ui::TFrmSetPass>()) {
    ui->setupUi(this);
    setFont(Skin::songFont(12));
    setFixedSize(size());
    ui->TxtUser->setText(m_ctx.CurrentOperator);
    connect(ui->BtnOk, &QPushButton::clicked, this, &TFrmSetPass::BtnOkClick);
    connect(ui->BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    ui->TxtOldPass->setFocus();
}

TFrmSetPass::~TFrmSetPass() = default;

void TFrmSetPass::BtnOkClick() {
    // The name travels as a value: a name holding a quote finds its row like any other.
    TADOClass query(m_ctx.connection(), m_ctx.prompt);
    if (!query.Search(QStringLiteral("Select * From I_SysUser Where Name=?"), {m_ctx.CurrentOperator}))
        return;
    RecordSet& rows = query.Query();
    if (rows.recordCount() == 0) {
        accept(); // the row went meanwhile: there is nothing to change
        return;
    }
    rows.first();
    // A desk left logged in must not let a passer-by lock its owner out: the current password comes first,
    // compared exactly as the login compares it.
    if (CheckPassword(rows.fieldByName(QStringLiteral("Pass")).asString(), ui->TxtOldPass->text(),
                      m_ctx.settings.passwordCodecKey()) == PasswordMatch::No) {
        m_ctx.prompt.information(QStringLiteral("原密码不正确，请检查后重新输入。"), QStringLiteral("提示"), this);
        ui->TxtOldPass->clear();
        ui->TxtOldPass->setFocus();
        return;
    }
    QString hash;
    if (!AcceptNewPassword(m_ctx.prompt, this, ui->txtnewpass->text(), ui->txtenterpass->text(), &hash))
        return;
    if (!PostRow(m_ctx.prompt, rows, RowWrite::Edit, {{QStringLiteral("Pass"), hash}},
                 QStringLiteral("密码没有保存："), this))
        return;
    m_ctx.prompt.information(QStringLiteral("密码已经修改，下次登录时请使用新密码。"), QStringLiteral("提示"),
                             this);
    accept();
}

void ShowSetPass(AppContext& ctx, QWidget* parent) {
    TFrmSetPass dialog(ctx, parent);
    dialog.exec();
}
