/*
 * Shows the users of I_SysUser in a grid and their rights as a check list built from
 * UserRights::captions. The list is refilled from the stored Pur whenever the result set's current
 * row changes, so ticks not yet saved are lost on a move. BtnOKClick turns the ticks into text
 * through UserRights::textOf and posts it with PostRow. It refuses a change that would take user
 * management from its last holder, counted from the table.
 */
#include "Purview.h"

#include "UserList.h"
#include "UserRights.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/RowWrites.h"
#include "ui/DataGrid.h"
#include "ui/Prompt.h"
#include "ui/Skin.h"
#include "ui_Purview.h"

#include <QListWidget>

TFrmPurview::TFrmPurview(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_ctx(ctx), ui(std::make_unique<Ui::TFrmPurview>()) {
    ui->setupUi(this);
    setFont(Skin::songFont(12));
    setFixedSize(size());

    // Two columns of eight, top to bottom and then the next column, as the list has always been laid out.
    QListWidget* list = ui->CkListBox;
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Each cell is half the list's width and an eighth of its height, after an 8-pixel margin.
    // With wrapping on, the ninth item starts the second column; a 300×200 list gives cells of
    // 146×24.
    list->setGridSize(QSize((list->width() - 8) / 2, (list->height() - 8) / 8));
    for (const QString& caption : UserRights::captions()) {
        auto* item = new QListWidgetItem(caption, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // The item's width matches the grid cell, so the caption can use the whole column.
        item->setSizeHint(QSize((list->width() - 8) / 2, 18));
    }

    connect(ui->BtnSelAll, &QPushButton::clicked, this, &TFrmPurview::BtnSelAllClick);
    connect(ui->BtnUnSelAll, &QPushButton::clicked, this, &TFrmPurview::BtnUnSelAllClick);
    connect(ui->BtnOK, &QPushButton::clicked, this, &TFrmPurview::BtnOKClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

TFrmPurview::~TFrmPurview() = default;

DataGrid* TFrmPurview::grid() const { return ui->cxGridTableUser; }
QListWidget* TFrmPurview::CkListBox() const { return ui->CkListBox; }

void TFrmPurview::FormCreate() {
    m_userQuery = std::make_unique<TADOClass>(m_ctx.connection(), m_ctx.prompt);
    BindUserList(ui->cxGridTableUser, m_userQuery->Query());
    // Every move of the focused user (a click, the arrow keys, a reload) shows that user's rights, so the
    // ticks on screen are always those 授权 would overwrite.
    connect(&m_userQuery->Query(), &RecordSet::currentChanged, this, &TFrmPurview::LoadUserRights);
    m_userQuery->Search(QStringLiteral("Select * From I_SysUser"));
    // Fills the list once by hand for the row focused after the search, without relying on the
    // search to emit currentChanged.
    LoadUserRights();
}

QList<bool> TFrmPurview::checkedItems() const {
    QList<bool> result;
    for (int i = 0; i < ui->CkListBox->count(); ++i)
        result << (ui->CkListBox->item(i)->checkState() == Qt::Checked);
    return result;
}

void TFrmPurview::setAll(bool ticked) {
    for (int i = 0; i < ui->CkListBox->count(); ++i)
        ui->CkListBox->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TFrmPurview::LoadUserRights() {
    // Cleared first, so that no user, or a Pur shorter than the list, leaves no ticks from the
    // previous user.
    setAll(false);
    const RecordSet& rows = m_userQuery->Query();
    if (!rows.isOpen() || rows.currentRow() < 0)
        return;
    const QList<bool> ticked = UserRights::ticked(rows.fieldByName(QStringLiteral("Pur")).asString());
    // Bounded by both counts: items past the stored text stay clear, and stored keys past the list
    // are ignored.
    for (int i = 0; i < ui->CkListBox->count() && i < ticked.size(); ++i)
        ui->CkListBox->item(i)->setCheckState(ticked.at(i) ? Qt::Checked : Qt::Unchecked);
}

void TFrmPurview::BtnSelAllClick() { setAll(true); }

void TFrmPurview::BtnUnSelAllClick() { setAll(false); }

void TFrmPurview::BtnOKClick() {
    RecordSet& rows = m_userQuery->Query();
    // With no focused user there is nothing to write, and nothing is said.
    if (!rows.isOpen() || rows.recordCount() == 0 || rows.currentRow() < 0)
        return;
    const QString rights = UserRights::textOf(checkedItems());
    // Taking user management away from its last holder would leave nobody able to give it back.
    if (UserRights::grants(rows.fieldByName(QStringLiteral("Pur")).asString(), UserRights::managerKey()) &&
        !UserRights::grants(rights, UserRights::managerKey()) && CountUserManagers(m_ctx.connection()) <= 1) {
        m_ctx.prompt.information(QStringLiteral("“") + rows.fieldByName(QStringLiteral("Name")).asString() +
                                     QStringLiteral("”是最后一个拥有“用户管理”权限的用户，不能取消这项权限。\r\r"
                                                    "请先给其他用户授予“用户管理”权限。"),
                                 QStringLiteral("提示"), this);
        return;
    }
    // PostRow gets the prompt and the lead-in for a refusal; when it returns false, the success
    // message is skipped.
    if (!PostRow(m_ctx.prompt, rows, RowWrite::Edit, {{QStringLiteral("Pur"), rights}},
                 QStringLiteral("权限没有保存："), this))
        return;
    m_ctx.prompt.information(QStringLiteral("授权成功!"), QStringLiteral("提示"), this);
}

void ShowPurview(AppContext& ctx, QWidget* parent) {
    TFrmPurview dialog(ctx, parent);
    dialog.exec();
}
