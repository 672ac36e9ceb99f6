#include "CorpInfo.h"

#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/DialogChrome.h"
#include "core/PubModule.h"
#include "core/RowWrites.h"
#include "core/TextLimits.h"
#include "ui_CorpInfo.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

namespace {

const QString CorpSql = QStringLiteral("Select * From R_Corp");

// Each edit and the R_Corp column it stands for.
struct CorpField {
    QLineEdit* Ui::TFrmCorpInfo::*edit;
    const char* column;
};
constexpr CorpField CorpFields[] = {
    {&Ui::TFrmCorpInfo::TxtCorpName, "CorpName"},
    {&Ui::TFrmCorpInfo::TxtTel, "CorpTel"},
    {&Ui::TFrmCorpInfo::TxtFax, "CorpFax"},
    {&Ui::TFrmCorpInfo::TxtCorpAddres, "CorpAddress"},
    {&Ui::TFrmCorpInfo::TxtLicenceName, "LicenceName"},
    {&Ui::TFrmCorpInfo::TxtRefID, "RefCodeShort"},
};

} // namespace

TFrmCorpInfo::TFrmCorpInfo(AppContext& ctx, QWidget* parent)
    : QDialog(parent, FixedDialogFlags), m_ctx(ctx), ui(std::make_unique<Ui::TFrmCorpInfo>()) {
    SetUpDialog(*this, *ui);

    // The hint's CR and blanks line the second half up under the first in the tooltip, as it always has.
    const QString refHint = QStringLiteral("说明：如果在<编号简称>中输入\"浙建介NO：\"那么在") + QChar(13) +
                            QStringLiteral("     介绍信输出中显示\"浙建介NO：2009001号\"字样。");
    ui->TxtRefID->setToolTip(refHint);
    ui->LblRefID->setToolTip(refHint);
    ui->TxtRefID->installEventFilter(this);
    ui->LblRefID->installEventFilter(this);

    connect(ui->BtnOK, &QPushButton::clicked, this, &TFrmCorpInfo::BtnOKClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &TFrmCorpInfo::BtnCancelClick);
    FormCreate();
    FormShow();
    QList<TextField> limited;
    for (const CorpField& f : CorpFields)
        limited.append({ui.get()->*f.edit, QString::fromLatin1(f.column)});
    LimitTextFields(m_query->Query(), QStringLiteral("R_Corp"), limited);
}

TFrmCorpInfo::~TFrmCorpInfo() = default;

void TFrmCorpInfo::FormCreate() {
    m_query = std::make_unique<TADOClass>(m_ctx.connection(), m_ctx.prompt);
    m_query->Search(CorpSql);
}

void TFrmCorpInfo::FormShow() {
    const RecordSet& rs = m_query->Query();
    if (!rs.isOpen() || rs.recordCount() == 0)
        return;
    for (const CorpField& f : CorpFields) {
        const int col = rs.fieldIndex(QString::fromLatin1(f.column));
        (ui.get()->*f.edit)->setText(col < 0 ? QString() : rs.text(0, col));
    }
}

bool TFrmCorpInfo::CheckEntries() {
    const auto refuse = [this](QLineEdit* edit, const QString& message) {
        m_ctx.prompt.information(message, QStringLiteral("提示"), this);
        edit->setFocus();
        return false;
    };
    if (TrimBlanks(ui->TxtCorpName->text()).isEmpty())
        return refuse(ui->TxtCorpName, QStringLiteral("错误：公司名称不能为空，请重新输入?"));
    if (TrimBlanks(ui->TxtRefID->text()).isEmpty())
        return refuse(ui->TxtRefID, QStringLiteral("错误：介绍信编号简称不能为空，请重新输入?"));
    return true;
}

bool TFrmCorpInfo::store() {
    RecordSet& rs = m_query->Query();
    // A query that failed when the dialog opened has been reported; try once more before giving up.
    if (!rs.isOpen() && !m_query->Search(CorpSql))
        return false;
    // The company is the table's one row: the first is changed, whichever row the query stands on.
    const RowWrite how = rs.recordCount() == 0 ? RowWrite::Append : RowWrite::Edit;
    if (how == RowWrite::Edit)
        rs.moveTo(0);
    QList<RowField> fields;
    for (const CorpField& f : CorpFields)
        fields.append({QString::fromLatin1(f.column), (ui.get()->*f.edit)->text()});
    return PostRow(m_ctx.prompt, rs, how, fields, QStringLiteral("公司资料没有保存："), this);
}

void TFrmCorpInfo::BtnOKClick() {
    if (!CheckEntries() || !store())
        return;
    accept();
}

void TFrmCorpInfo::BtnCancelClick() {
    if (CheckEntries())
        reject();
}

bool TFrmCorpInfo::eventFilter(QObject* watched, QEvent* event) {
    // Qt does not break a tooltip line at a lone CR; show the prefix hint on its two lines all the same.
    if (event->type() == QEvent::ToolTip && (watched == ui->TxtRefID || watched == ui->LblRefID)) {
        auto* widget = static_cast<QWidget*>(watched);
        QString text = widget->toolTip();
        text.replace(QChar(13), QChar(10));
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, widget);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmCorpInfo::keyPressEvent(QKeyEvent* event) {
    // Esc is the 关闭 button here, checks included; only the close box leaves unchecked.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        BtnCancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShowCorpInfo(AppContext& ctx, QWidget* parent) {
    TFrmCorpInfo dialog(ctx, parent);
    dialog.exec();
}
