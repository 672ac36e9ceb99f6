#include "AddRefItem.h"

#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/DialogChrome.h"
#include "store/AccountSets.h"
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

void TFrmAddRefItem::BtnOKClick() {
    const StoreResult saved = AccountSets(m_ctx.connection())
                                  .save(m_itemQuery.Query(), m_mode == 2 ? EditMode::Modify : EditMode::Add,
                                        ui->cxSpinYear->value(), ui->TxtCorpName->text());
    if (!saved) {
        // A rule the input broke is a hint; a write the database refused is an error.
        m_ctx.prompt.show({QStringLiteral("提示"), saved.reason(),
                           saved.field().isEmpty() ? Prompt::Critical : Prompt::Information, Prompt::Ok, Prompt::Ok,
                           this});
        if (saved.field() == QLatin1String("CorpName"))
            ui->TxtCorpName->setFocus();
        else if (saved.field() == QLatin1String("Year"))
            ui->cxSpinYear->setFocus();
        return;
    }
    accept();
}

bool ShowAddRefItem(AppContext& ctx, TADOClass& itemQuery, int mode, QWidget* parent) {
    TFrmAddRefItem dialog(ctx, itemQuery, mode, parent);
    return dialog.exec() == QDialog::Accepted;
}
