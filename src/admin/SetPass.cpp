#include "SetPass.h"

#include "PasswordEntry.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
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
    ui->txtnewpass->setFocus();
}

TFrmSetPass::~TFrmSetPass() = default;

void TFrmSetPass::BtnOkClick() {
    QString hash;
    if (!AcceptNewPassword(m_ctx.prompt, this, ui->txtnewpass->text(), ui->txtenterpass->text(), &hash))
        return;
    // The name travels as a value: a name holding a quote finds its row like any other.
    TADOClass query(m_ctx.connection(), m_ctx.prompt);
    if (!query.Search(QStringLiteral("Select * From I_SysUser Where Name=?"), {m_ctx.CurrentOperator}))
        return;
    RecordSet& rows = query.Query();
    if (rows.recordCount() > 0) {
        rows.first();
        if (!PostRow(m_ctx.prompt, rows, RowWrite::Edit, {{QStringLiteral("Pass"), hash}},
                     QStringLiteral("密码没有保存："), this))
            return;
    }
    accept();
}

void ShowSetPass(AppContext& ctx, QWidget* parent) {
    TFrmSetPass dialog(ctx, parent);
    dialog.exec();
}
