#include "Purview.h"

#include "UserList.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "store/UserStore.h"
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
    list->setGridSize(QSize((list->width() - 8) / 2, (list->height() - 8) / 8));
    for (Right right : Rights::all()) {
        auto* item = new QListWidgetItem(Rights::caption(right), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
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
    LoadUserRights();
}

RightSet TFrmPurview::checkedRights() const {
    RightSet result;
    for (int i = 0; i < ui->CkListBox->count() && i < Rights::kCount; ++i)
        result.set(Rights::at(i), ui->CkListBox->item(i)->checkState() == Qt::Checked);
    return result;
}

void TFrmPurview::setAll(bool ticked) {
    for (int i = 0; i < ui->CkListBox->count(); ++i)
        ui->CkListBox->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TFrmPurview::LoadUserRights() {
    setAll(false);
    const RecordSet& rows = m_userQuery->Query();
    if (!rows.isOpen() || rows.currentRow() < 0)
        return;
    const RightSet held = RightSet::fromText(rows.fieldByName(QStringLiteral("Pur")).asString());
    for (int i = 0; i < ui->CkListBox->count() && i < Rights::kCount; ++i)
        ui->CkListBox->item(i)->setCheckState(held.has(Rights::at(i)) ? Qt::Checked : Qt::Unchecked);
}

void TFrmPurview::BtnSelAllClick() { setAll(true); }

void TFrmPurview::BtnUnSelAllClick() { setAll(false); }

void TFrmPurview::BtnOKClick() {
    RecordSet& rows = m_userQuery->Query();
    if (!rows.isOpen() || rows.recordCount() == 0 || rows.currentRow() < 0)
        return;
    if (const StoreResult done = UserStore(m_ctx).grant(rows, checkedRights()); !done) {
        m_ctx.prompt.information(done.reason(), QStringLiteral("提示"), this);
        return;
    }
    m_ctx.prompt.information(QStringLiteral("授权成功!"), QStringLiteral("提示"), this);
}

void ShowPurview(AppContext& ctx, QWidget* parent) {
    TFrmPurview dialog(ctx, parent);
    dialog.exec();
}
