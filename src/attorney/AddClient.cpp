/*
 * Edits one client agent through the agent list's result set. The constructor builds the form,
 * fills it through FormShow, and then caps each field's length by its E_Client column. BtnOKClick
 * checks the name, the card number and the age, then appends or edits the row with PostRow, and
 * closes only when that write succeeds. ShowAddClient turns away any mode other than 1 or 2 before
 * a dialog is built.
 */
#include "AddClient.h"

#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/DialogChrome.h"
#include "core/PersonChecks.h"
#include "core/PubModule.h"
#include "core/RowWrites.h"
#include "core/TextLimits.h"
#include "ui_AddClient.h"

TFrmAddClient::TFrmAddClient(AppContext& ctx, TADOClass& clientQuery, int mode, QWidget* parent)
    : QDialog(parent, FixedDialogFlags), m_ctx(ctx), m_clientQuery(clientQuery), m_mode(mode),
      ui(std::make_unique<Ui::TFrmAddClient>()) {
    SetUpDialog(*this, *ui);
    connect(ui->BtnOK, &QPushButton::clicked, this, &TFrmAddClient::BtnOKClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormShow();
    LimitTextFields(m_clientQuery.Query(), QStringLiteral("E_Client"),
                    {{ui->TxtAtrPerson, QStringLiteral("Name")},  {ui->CBXA_Sex, QStringLiteral("Sex")},
                     {ui->TxtA_age, QStringLiteral("Age")},       {ui->TxtA_Bumen, QStringLiteral("Branch")},
                     {ui->TxtA_ZhiWu, QStringLiteral("Duty")},    {ui->TxtA_DW, QStringLiteral("Company")},
                     {ui->TxtCardCode, QStringLiteral("CardID")}});
}

TFrmAddClient::~TFrmAddClient() = default;

void TFrmAddClient::FormShow() {
    // Index -1 and an empty edit text clear the sex box, so the editor opens with no sex chosen
    // instead of showing the combo's first item.
    ui->CBXA_Sex->setCurrentIndex(-1);
    ui->CBXA_Sex->setEditText(QString());
    // Any mode other than 2 is treated as adding here; ShowAddClient only ever passes 1 or 2.
    if (m_mode != 2) {
        setWindowTitle(QStringLiteral("新增委托代理人"));
        return;
    }
    setWindowTitle(QStringLiteral("修改委托代理人资料"));
    const RecordSet& rows = m_clientQuery.Query();
    // An empty list has no row to show: the fields stay empty and saving adds the agent.
    if (rows.recordCount() == 0 || rows.currentRow() < 0)
        return;
    // Reads one field of the list's current row as text; field names are given as Latin-1
    // literals.
    const auto text = [&rows](const char* field) { return rows.fieldByName(QString::fromLatin1(field)).asString(); };
    ui->TxtAtrPerson->setText(text("Name"));
    ui->CBXA_Sex->setEditText(text("Sex"));
    ui->TxtA_age->setText(text("Age"));
    ui->TxtA_Bumen->setText(text("Branch"));
    ui->TxtA_ZhiWu->setText(text("Duty"));
    ui->TxtA_DW->setText(text("Company"));
    ui->TxtCardCode->setText(text("CardID"));
}

void TFrmAddClient::BtnOKClick() {
    if (TrimBlanks(ui->TxtAtrPerson->text()).isEmpty()) {
        m_ctx.prompt.information(QStringLiteral("错误：姓名不能为空。请重新输入姓名？"), QStringLiteral("提示"),
                                 this);
        ui->TxtAtrPerson->setFocus();
        return;
    }
    // When AcceptPersonData refuses the card or age text, nothing is written and the dialog stays
    // open.
    if (!AcceptPersonData(m_ctx.prompt, this, ui->TxtCardCode->text(), ui->TxtA_age->text()))
        return;
    RecordSet& rows = m_clientQuery.Query();
    // Editing an empty data set has always added a row; that is what 修改 on an empty list does.
    const bool adding = m_mode != 2 || rows.recordCount() == 0 || rows.currentRow() < 0;
    // A refused write keeps the typed texts in the fields; the list goes back to what the database holds.
    if (!PostRow(m_ctx.prompt, rows, adding ? RowWrite::Append : RowWrite::Edit,
                 {{QStringLiteral("Name"), ui->TxtAtrPerson->text()},
                  {QStringLiteral("Sex"), ui->CBXA_Sex->currentText()},
                  {QStringLiteral("Age"), ui->TxtA_age->text()},
                  {QStringLiteral("Branch"), ui->TxtA_Bumen->text()},
                  {QStringLiteral("Duty"), ui->TxtA_ZhiWu->text()},
                  {QStringLiteral("Company"), ui->TxtA_DW->text()},
                  {QStringLiteral("CardID"), ui->TxtCardCode->text()}},
                 QStringLiteral("委托代理人资料没有保存："), this))
        return;
    // accept runs only after PostRow returns true, so ShowAddClient reports true only for a row
    // that was actually posted.
    accept();
}

bool ShowAddClient(AppContext& ctx, TADOClass& clientQuery, int mode, QWidget* parent) {
    if (mode != 1 && mode != 2)
        return false;
    TFrmAddClient dialog(ctx, clientQuery, mode, parent);
    return dialog.exec() == QDialog::Accepted;
}
