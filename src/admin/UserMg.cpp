/*
 * Lists I_SysUser in a grid and offers add, edit and delete from a context menu, with add also on
 * a button. Add and edit open the AddUser dialog over the same TADOClass in mode 1 or 2. Delete is
 * refused for the last holder of user management, counted from the table. The rights button checks
 * its own right, opens the rights dialog and then reloads the list at the same position.
 */
#include "UserMg.h"

#include "AddUser.h"
#include "Purview.h"
#include "UserList.h"
#include "UserRights.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/RowWrites.h"
#include "db/Database.h"
#include "ui/DataGrid.h"
#include "ui/Prompt.h"
#include "ui/Skin.h"
#include "ui_UserMg.h"

#include <QMenu>

TFrmUserMg::TFrmUserMg(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_ctx(ctx), ui(std::make_unique<Ui::TFrmUserMg>()) {
    ui->setupUi(this);
    setFont(Skin::songFont(12));
    setFixedSize(size());

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    m_popup->addAction(ui->A2);
    m_popup->addAction(ui->M2);
    m_popup->addAction(ui->D2);
    connect(ui->A2, &QAction::triggered, this, &TFrmUserMg::A2Click);
    connect(ui->M2, &QAction::triggered, this, &TFrmUserMg::M2Click);
    connect(ui->D2, &QAction::triggered, this, &TFrmUserMg::D2Click);
    // Adding shows on the dialog itself, not only in the list's right-click menu.
    connect(ui->BtnNew, &QPushButton::clicked, this, &TFrmUserMg::A2Click);
    connect(ui->BtnPur, &QPushButton::clicked, this, &TFrmUserMg::BtnPurClick);
    connect(ui->BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ui->cxGridTableUser->setContextMenu(m_popup);

    FormCreate();
}

TFrmUserMg::~TFrmUserMg() = default;

DataGrid* TFrmUserMg::grid() const { return ui->cxGridTableUser; }

void TFrmUserMg::FormCreate() {
    m_userQuery = std::make_unique<TADOClass>(m_ctx.connection(), m_ctx.prompt);
    BindUserList(ui->cxGridTableUser, m_userQuery->Query());
    m_userQuery->Search(QStringLiteral("Select * From I_SysUser"));
}

bool TFrmUserMg::hasFocusedRow() const {
    const RecordSet& rows = m_userQuery->Query();
    // A focused row needs an open set, at least one row and a valid current index.
    return rows.isOpen() && rows.recordCount() > 0 && rows.currentRow() >= 0;
}

void TFrmUserMg::reloadKeepingRow() {
    // The position is kept, not the user. After a reload it is clamped into range, so row 5 of a
    // list now four long moves to row 3, and -1 becomes 0.
    const int row = m_userQuery->Query().currentRow();
    if (!m_userQuery->Reload())
        return;
    RecordSet& rows = m_userQuery->Query();
    if (rows.recordCount() > 0)
        rows.moveTo(qBound(0, row, rows.recordCount() - 1));
}

void TFrmUserMg::A2Click() {
    // Adding needs only an open set, so an empty list can get its first user.
    if (!m_userQuery->Query().isOpen())
        return;
    ShowAddUser(m_ctx, *m_userQuery, 1, this);
}

void TFrmUserMg::M2Click() {
    if (!hasFocusedRow())
        return;
    ShowAddUser(m_ctx, *m_userQuery, 2, this);
}

void TFrmUserMg::D2Click() {
    if (!hasFocusedRow())
        return;
    RecordSet& rows = m_userQuery->Query();
    // The table decides, not this list: the rights dialog or another window may have changed rows since.
    if (UserRights::grants(rows.fieldByName(QStringLiteral("Pur")).asString(), UserRights::managerKey()) &&
        CountUserManagers(m_ctx.connection()) <= 1) {
        m_ctx.prompt.information(QStringLiteral("“") + rows.fieldByName(QStringLiteral("Name")).asString() +
                                     QStringLiteral("”是最后一个拥有“用户管理”权限的用户，不能删除。\r\r"
                                                    "请先给其他用户授予“用户管理”权限。"),
                                 QStringLiteral("提示"), this);
        return;
    }
    // The two carriage returns leave a blank line before the warning, as the other messages' \r\r
    // do.
    const QString question = QStringLiteral("你真的要删除:\"") + rows.fieldByName(QStringLiteral("Name")).asString() +
                             QStringLiteral("\"用户吗？") + QChar(13) + QChar(13) +
                             QStringLiteral("删除后将不能恢复此信息。");
    // The confirmation and the delete of the current row are left to AskDeleteCurrent, which is
    // given the lead-in for a refused delete.
    AskDeleteCurrent(m_ctx.prompt, rows, question, QStringLiteral("用户没有删除："), this);
}

void TFrmUserMg::BtnPurClick() {
    // The rights dialog asks for its own right wherever it is opened from: P13 alone lets a user manage the
    // list of users, not hand himself every right.
    if (!m_ctx.CheckRight(QStringLiteral("P14"), this))
        return;
    ShowPurview(m_ctx, this);
    // Rights stored there belong to rows shown here: the delete guard reads them from this list.
    reloadKeepingRow();
}

void ShowUserMg(AppContext& ctx, QWidget* parent) {
    TFrmUserMg dialog(ctx, parent);
    dialog.exec();
}
