#include "AddRefItem.h"

#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/DialogChrome.h"
#include "core/RowWrites.h"
#include "ui/Prompt.h"
#include "ui_AddRefItem.h"

#include <QDate>
#include <limits>

TFrmAddRefItem::TFrmAddRefItem(AppContext& ctx, TADOClass& itemQuery, int mode, QWidget* parent)
    : QDialog(parent, FixedDialogFlags), m_ctx(ctx), m_itemQuery(itemQuery), m_mode(mode),
      ui(std::make_unique<Ui::TFrmAddRefItem>()) {
    SetUpDialog(*this, *ui);
    // Any year is accepted, as it always was: an office may keep sets for years long past.
    ui->cxSpinYear->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    connect(ui->BtnOK, &QPushButton::clicked, this, &TFrmAddRefItem::BtnOKClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
    FormShow();
}

TFrmAddRefItem::~TFrmAddRefItem() = default;

int TFrmAddRefItem::DefaultYear() {
    bool ok = false;
    const int year = QDate::currentDate().toString(QStringLiteral("yyyy")).toInt(&ok);
    return ok ? year : 2010;
}

void TFrmAddRefItem::FormCreate() {
    m_corpQuery = std::make_unique<TADOClass>(m_ctx.connection(), m_ctx.prompt);
    m_corpQuery->Search(QStringLiteral("Select * From R_Corp"));
}

void TFrmAddRefItem::FormShow() {
    if (m_mode == 2) {
        setWindowTitle(QStringLiteral("修改帐套资料"));
        const RecordSet& items = m_itemQuery.Query();
        ui->cxSpinYear->setValue(int(items.fieldByName(QStringLiteral("Year")).asInteger()));
        ui->TxtCorpName->setText(items.fieldByName(QStringLiteral("CorpName")).asString());
        return;
    }
    ui->cxSpinYear->setValue(DefaultYear());
    const RecordSet& corp = m_corpQuery->Query();
    // The company query stands on its first row right after the search; an empty table leaves the name empty.
    ui->TxtCorpName->setText(corp.fieldByName(QStringLiteral("CorpName")).asString());
}

bool TFrmAddRefItem::inputIsValid() {
    const QString corp = ui->TxtCorpName->text().trimmed();
    if (corp.isEmpty()) {
        m_ctx.prompt.information(QStringLiteral("请输入企业名称：每个介绍信帐套都属于一个公司。"),
                                 QStringLiteral("提示"), this);
        ui->TxtCorpName->setFocus();
        return false;
    }
    // One set per company and year: the numbering starts at the year, so a second set of the same year would
    // issue the same letter numbers again, and the lists could not tell the two apart.
    const qint64 self = m_mode == 2 ? m_itemQuery.Query().fieldByName(QStringLiteral("ItemID")).asInteger() : 0;
    TADOClass same(m_ctx.connection(), m_ctx.prompt);
    if (!same.Search(QStringLiteral("Select ItemID From R_Item where Year=? and trim(CorpName)=? and ItemID<>?"),
                     {ui->cxSpinYear->value(), corp, self}))
        return false;
    if (same.Query().recordCount() > 0) {
        m_ctx.prompt.information(QStringLiteral("“%1”已经有%2年的介绍信帐套，请选择其他年度。")
                                     .arg(corp)
                                     .arg(ui->cxSpinYear->value()),
                                 QStringLiteral("提示"), this);
        ui->cxSpinYear->setFocus();
        return false;
    }
    return true;
}

void TFrmAddRefItem::BtnOKClick() {
    if (!inputIsValid())
        return;
    const int year = ui->cxSpinYear->value();
    if (!PostRow(m_ctx.prompt, m_itemQuery.Query(), m_mode == 1 ? RowWrite::Append : RowWrite::Edit,
                 {{QStringLiteral("Year"), year},
                  {QStringLiteral("YearText"), QString::number(year) + QStringLiteral("年")},
                  {QStringLiteral("CorpName"), ui->TxtCorpName->text()}},
                 QStringLiteral("帐套资料没有保存："), this))
        return;
    accept();
}

bool ShowAddRefItem(AppContext& ctx, TADOClass& itemQuery, int mode, QWidget* parent) {
    TFrmAddRefItem dialog(ctx, itemQuery, mode, parent);
    return dialog.exec() == QDialog::Accepted;
}
