/*
 * Implements the login dialog and ShowLogin. The constructor loads every user name from I_SysUser
 * into the combo box. done() is overridden, so every way of closing runs FormCloseQuery first
 * unless 退出 has set m_exitRequested. FormCloseQuery looks the chosen user up again and checks the
 * typed password with CheckPassword. It also replaces an old codec password with a hash and, on
 * success, records the operator in the context. ShowLogin then warns an operator who still uses
 * the delivered password.
 */
#include "Login.h"

#include "ADOClass.h"
#include "AppContext.h"
#include "AppSettings.h"
#include "DialogChrome.h"
#include "EncPass.h"
#include "PubModule.h"
#include "RowWrites.h"
#include "ui/Artwork.h"
#include "ui/Prompt.h"
#include "ui_Login.h"

TFrmLogin::TFrmLogin(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_ctx(ctx), ui(std::make_unique<Ui::TFrmLogin>()) {
    // The fixed 427×300 size matches the banner pixmap drawn at the same size, and lower() keeps
    // that banner beneath the controls.
    SetUpDialog(*this, *ui, QSize(427, 300));
    ui->Image2->setPixmap(Artwork::loginBanner(QSize(427, 300)));
    ui->Image2->lower();
    ui->TxtPass->setToolTip(QStringLiteral("<b>登录提示</b><br>请输入当前用户对应的密码进行登录。<br><br><br>"
                                           "系统默认密码为：%1")
                                .arg(m_ctx.settings.defaultPassword().toHtmlEscaped()));
    connect(ui->BtnCancel, &QPushButton::clicked, this, &TFrmLogin::BtnCancelClick);
    connect(ui->BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    FormCreate();
    ui->TxtPass->setFocus();
}

TFrmLogin::~TFrmLogin() = default;

void TFrmLogin::FormCreate() {
    m_query = std::make_unique<TADOClass>(m_ctx.connection(), m_ctx.prompt);
    m_query->Search(QStringLiteral("Select  *  From  I_SysUser"));
    ui->CBxUser->clear();
    RecordSet& rs = m_query->Query();
    const int col = rs.fieldIndex(QStringLiteral("Name"));
    for (int row = 0; row < rs.recordCount(); ++row)
        ui->CBxUser->addItem(rs.text(row, col));
    // The first user is preselected. An empty table leaves index -1, which FormCloseQuery refuses.
    ui->CBxUser->setCurrentIndex(ui->CBxUser->count() > 0 ? 0 : -1);
}

void TFrmLogin::refuse(const QString& message) {
    m_ctx.prompt.show({QStringLiteral("系统提示"), message, Prompt::Information, Prompt::Ok, Prompt::Ok, this});
}

bool TFrmLogin::FormCloseQuery() {
    if (ui->CBxUser->currentIndex() < 0) {
        refuse(QStringLiteral("请选择一个正确的用户名!"));
        return false;
    }
    const QString listed = ui->CBxUser->currentText();
    // m_query is released after a successful login, so it is created again here if the check runs
    // after that.
    if (!m_query)
        m_query = std::make_unique<TADOClass>(m_ctx.connection(), m_ctx.prompt);
    // The user is looked up again by name, with blanks trimmed, so a user removed since the list
    // was loaded finds no row below. A failed query keeps the dialog open.
    if (!m_query->Search(QStringLiteral(" Select  *  From  I_SysUser where Name=?"), {TrimBlanks(listed)}))
        return false;
    RecordSet& rs = m_query->Query();
    if (rs.recordCount() == 0) {
        refuse(QStringLiteral("您选择的用户名不存在!"));
        return false;
    }
    const QString typed = ui->TxtPass->text();
    const PasswordMatch match =
        CheckPassword(rs.fieldByName(QStringLiteral("Pass")).asString(), typed, m_ctx.settings.passwordCodecKey());
    if (match == PasswordMatch::No) {
        refuse(QStringLiteral("您输入的密码不正确,请检查后重新输入？"));
        ui->TxtPass->clear();
        ui->TxtPass->setFocus();
        return false;
    }
    if (match == PasswordMatch::YesLegacy) {
        // An older database keeps the reversible codec text: replace it by a hash now that we know the password.
        const QString hash = HashPassword(typed);
        // Nobody is told: the login goes on with the password just checked, and the next one tries again.
        QString why;
        if (hash.isEmpty() || !PostRow(m_ctx.prompt, rs, RowWrite::Edit, {{QStringLiteral("Pass"), hash}},
                                       QString(), this, Prompt::Critical, &why))
            qWarning("Could not replace an old stored password: %s", qPrintable(why));
    }
    // Compared with the typed text, so the flag is raised at every login for as long as the
    // password stays the delivered one.
    m_usedDeliveredPassword = typed == m_ctx.settings.defaultPassword();
    // The operator gets the name as listed, untrimmed, together with the user's Pur field.
    m_ctx.SetOperator(listed, rs.fieldByName(QStringLiteral("Pur")).asString());
    m_query.reset();
    return true;
}

void TFrmLogin::done(int result) {
    // Accept and reject both arrive here, so Escape cannot leave without a valid login. Only
    // BtnCancelClick gets past the check, by setting m_exitRequested first.
    if (!m_exitRequested && !FormCloseQuery())
        return;
    QDialog::done(result);
}

void TFrmLogin::BtnCancelClick() {
    m_exitRequested = true;
    // Calls the base QDialog::done directly, so the override's password check is not run.
    QDialog::done(QDialog::Rejected);
}

// The dialog is modal and lives on the stack; its flags are read after exec() returns.
bool ShowLogin(AppContext& ctx) {
    TFrmLogin login(ctx);
    login.exec();
    if (login.exitRequested())
        return false;
    // A password everyone can read in the login hint: asked to change it at every login until it is changed.
    if (login.usedDeliveredPassword())
        ctx.prompt.information(QStringLiteral("您的密码仍是系统默认密码，任何人都可以用它登录。\r\r"
                                              "为了资料安全，请在“系统”页点击“修改密码”修改您的密码。"));
    return true;
}
