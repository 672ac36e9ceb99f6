#include "RefItem.h"

#include "AddRefItem.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/DialogChrome.h"
#include "core/MainHost.h"
#include "db/Database.h"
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
    if (!m_ctx.CheckRight(QStringLiteral("P5"), this))
        return;
    ShowAddRefItem(m_ctx, *m_itemQuery, 1, this);
}

void TFrmRefItem::M1Click() {
    if (!m_ctx.CheckRight(QStringLiteral("P5"), this))
        return;
    if (!checkNotEmpty())
        return;
    ShowAddRefItem(m_ctx, *m_itemQuery, 2, this);
}

void TFrmRefItem::D1Click() {
    if (!m_ctx.CheckRight(QStringLiteral("P5"), this))
        return;
    if (!checkNotEmpty())
        return;
    const RecordSet& items = m_itemQuery->Query();
    const QString corpName = items.fieldByName(QStringLiteral("CorpName")).asString();
    // The letters go with the set, so the question says how many: a set of last year's hundred letters must
    // not look like an empty one made by mistake.
    TADOClass count(m_ctx.connection(), m_ctx.prompt);
    if (!count.Search(QStringLiteral("Select count(*) From R_RefList where ItemID=?"),
                      {items.fieldByName(QStringLiteral("ItemID")).asInteger()}))
        return;
    const qint64 letters = count.Query().recordCount() > 0 ? count.Query().value(0, 0).toLongLong() : 0;
    const QString question = QStringLiteral("你真的要删除:\"") + corpName +
                             QStringLiteral("\"介绍信帐套的所有资料吗？") + QChar(13) + QChar(13) +
                             (letters > 0 ? QStringLiteral("此帐套共有介绍信 %1 份，将一并删除。").arg(letters)
                                          : QStringLiteral("此帐套中没有介绍信。")) +
                             QChar(13) + QStringLiteral("删除后将不能恢复此信息。");
    if (!m_ctx.prompt.askYesNoDefaultNo(question, QStringLiteral("提示"), this))
        return;
    deleteCurrentItem();
}

// The letters and the set go together or not at all: a set without its letters, or letters without a set
// that no list can show, are both worse than a refused delete.
bool TFrmRefItem::deleteCurrentItem() {
    RecordSet& items = m_itemQuery->Query();
    const qint64 itemId = items.fieldByName(QStringLiteral("ItemID")).asInteger();
    Database& db = m_ctx.connection();
    const auto refuse = [this](const QString& detail) {
        if (!detail.isEmpty())
            qWarning("Account set not deleted: %s", qPrintable(detail));
        m_ctx.prompt.information(QStringLiteral("删除帐套没有成功，帐套和它的介绍信都没有删除。"),
                                 QStringLiteral("提示"), this);
        return false;
    };

    QString error;
    Transaction transaction(db);
    if (!transaction.begin(&error))
        return refuse(error);
    {
        TADOClass letters(db, m_ctx.prompt);
        if (!letters.Execute(QStringLiteral("Delete from R_RefList where ItemID=?"), QStringLiteral("Del"),
                             {itemId}))
            return refuse(QString());
    }
    if (!items.deleteCurrent())
        return refuse(items.lastError());
    if (!transaction.commit(&error)) {
        db.rollback();
        // The list let go of the row before the commit failed: read it back so that it shows the set again.
        m_itemQuery->Reload();
        items.locate(QStringLiteral("ItemID"), itemId);
        return refuse(error);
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
