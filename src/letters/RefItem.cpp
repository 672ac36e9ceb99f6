#include "RefItem.h"

#include "AddRefItem.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/DialogChrome.h"
#include "core/MainHost.h"
#include "db/Database.h"
#include "store/AccountSets.h"
#include "ui/DataGrid.h"
#include "ui/ListGrid.h"
#include "ui/Prompt.h"
#include "ui_RefItem.h"

#include <QMenu>

namespace {

const QString NoItemText = QStringLiteral("当前没有介绍信帐套，请先新建帐套?");

} // namespace

TFrmRefItem::TFrmRefItem(AppContext& ctx, MainHost& host, QWidget* parent)
    : QDialog(parent, FixedDialogFlags), m_ctx(ctx), m_host(host), ui(std::make_unique<Ui::TFrmRefItem>()) {
    SetUpDialog(*this, *ui);

    DataGrid* table = ui->cxGridTableRefItem;
    m_popup = AttachListPopup(
        table, this,
        {{ui->N1, &TFrmRefItem::N1Click}, {ui->M1, &TFrmRefItem::M1Click}, {ui->D1, &TFrmRefItem::D1Click}});
    // Adding shows on the dialog itself, not only in the list's right-click menu.
    connect(ui->BtnNew, &QPushButton::clicked, this, &TFrmRefItem::N1Click);
    m_popup->addSeparator()->setObjectName(QStringLiteral("N2"));
    m_popup->addAction(ui->O1);
    connect(ui->O1, &QAction::triggered, this, &TFrmRefItem::BtnOKClick);
    // The button ends the dialog even when there was nothing to open; the menu and the double-click do not.
    connect(ui->BtnOK, &QPushButton::clicked, this, [this] {
        if (!BtnOKClick())
            accept();
    });
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    connect(table, &DataGrid::rowDoubleClicked, this, [this] { BtnOKClick(); });

    FormCreate();
}

TFrmRefItem::~TFrmRefItem() = default;

DataGrid* TFrmRefItem::grid() const {
    return ui->cxGridTableRefItem;
}

void TFrmRefItem::FormCreate() {
    m_itemQuery = std::make_unique<TADOClass>(m_ctx.connection(), m_ctx.prompt);
    m_itemQuery->Search(QStringLiteral("Select * From R_Item"));

    BindListGrid(ui->cxGridTableRefItem, m_itemQuery->Query(),
                 {{.field = QStringLiteral("Year"), .caption = QStringLiteral("年度"), .width = 40},
                  {.field = QStringLiteral("CorpName"), .caption = QStringLiteral("公司名称"), .width = 150}},
                 QStringLiteral("<当前无帐套>"));
}

bool TFrmRefItem::checkNotEmpty() {
    const RecordSet& items = m_itemQuery->Query();
    if (items.recordCount() > 0 && items.currentRow() >= 0)
        return true;
    m_ctx.prompt.information(NoItemText, QStringLiteral("提示"), this);
    return false;
}

bool TFrmRefItem::BtnOKClick() {
    if (!checkNotEmpty())
        return false;
    const RecordSet& items = m_itemQuery->Query();
    const qint64 itemId = items.fieldByName(QStringLiteral("ItemID")).asInteger();
    const FieldValue year = items.fieldByName(QStringLiteral("Year"));
    const QString corpName = items.fieldByName(QStringLiteral("CorpName")).asString();

    m_host.OpenRefList(QStringLiteral("Select * From R_RefList where ItemID=?"), {itemId});
    m_host.SetItemStatus(QStringLiteral("帐套名称：") + year.asString() + QStringLiteral("年 - ") + corpName);
    m_ctx.CurrentItemID = int(itemId);
    m_ctx.CurrentItemYear = int(year.asInteger());
    m_host.SetRefCommandsEnabled(1);
    accept();
    return true;
}

void TFrmRefItem::N1Click() {
    if (!m_ctx.CheckRight(Right::Staff, this))
        return;
    ShowAddRefItem(m_ctx, *m_itemQuery, 1, this);
}

void TFrmRefItem::M1Click() {
    if (!m_ctx.CheckRight(Right::Staff, this))
        return;
    if (!checkNotEmpty())
        return;
    ShowAddRefItem(m_ctx, *m_itemQuery, 2, this);
}

void TFrmRefItem::D1Click() {
    if (!m_ctx.CheckRight(Right::Staff, this))
        return;
    if (!checkNotEmpty())
        return;
    const RecordSet& items = m_itemQuery->Query();
    const QString corpName = items.fieldByName(QStringLiteral("CorpName")).asString();
    // The letters go with the set, so the question says how many: a set of last year's hundred letters must
    // not look like an empty one made by mistake.
    AccountSets sets(m_ctx.connection());
    qint64 letters = 0;
    if (const StoreResult counted = sets.letterCount(items.fieldByName(QStringLiteral("ItemID")).asInteger(), &letters);
        !counted) {
        m_ctx.prompt.information(counted.reason(), QStringLiteral("提示"), this);
        return;
    }
    if (!m_ctx.prompt.askYesNoDefaultNo(AccountSets::deleteQuestion(corpName, letters), QStringLiteral("提示"), this))
        return;
    deleteCurrentItem();
}

bool TFrmRefItem::deleteCurrentItem() {
    RecordSet& items = m_itemQuery->Query();
    const qint64 itemId = items.fieldByName(QStringLiteral("ItemID")).asInteger();
    bool listStale = false;
    const StoreResult removed = AccountSets(m_ctx.connection()).remove(items, &listStale);
    if (listStale) {
        // The list let go of the row before the commit failed: read it back so that it shows the set again.
        m_itemQuery->Reload();
        items.locate(QStringLiteral("ItemID"), itemId);
    }
    if (!removed) {
        m_ctx.prompt.information(removed.reason(), QStringLiteral("提示"), this);
        return false;
    }
    if (itemId == m_ctx.CurrentItemID)
        CloseOpenSet(m_ctx, m_host);
    return true;
}

void CloseOpenSet(AppContext& ctx, MainHost& host) {
    // Nothing of a set that is gone may stay on screen or be written to.
    host.CloseRefList();
    host.SetItemStatus(QString());
    ctx.CurrentItemID = 0;
    ctx.CurrentItemYear = 0;
    host.SetRefCommandsEnabled(0);
}

void TFrmRefItem::done(int result) {
    if (m_ctx.CurrentItemID <= 0)
        m_host.SetRefCommandsEnabled(0);
    QDialog::done(result);
}

void ShowRefItem(AppContext& ctx, MainHost& host, QWidget* parent) {
    TFrmRefItem dialog(ctx, host, parent);
    dialog.exec();
}
