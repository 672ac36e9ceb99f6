#include "EmpInfo.h"

#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/CustomDialogs.h"
#include "core/DialogChrome.h"
#include "core/PubModule.h"
#include "core/RowWrites.h"
#include "core/StaffRoles.h"
#include "ui/DataGrid.h"
#include "ui/ListGrid.h"
#include "ui/Prompt.h"
#include "ui_EmpInfo.h"

TFrmEmpInfo::TFrmEmpInfo(AppContext& ctx, int role, QWidget* parent)
    : QDialog(parent, FixedDialogFlags), m_ctx(ctx), m_role(role), ui(std::make_unique<Ui::TFrmEmpInfo>()) {
    SetUpDialog(*this, *ui);
    m_popup = AttachListPopup(
        ui->cxGridTableEmp, this,
        {{ui->A2, &TFrmEmpInfo::A2Click}, {ui->M2, &TFrmEmpInfo::M2Click}, {ui->D2, &TFrmEmpInfo::D2Click}});
    // Adding shows on the dialog itself, not only in the list's right-click menu.
    connect(ui->BtnNew, &QPushButton::clicked, this, &TFrmEmpInfo::A2Click);
    connect(ui->BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
    FormShow();
}

TFrmEmpInfo::~TFrmEmpInfo() = default;

DataGrid* TFrmEmpInfo::grid() const {
    return ui->cxGridTableEmp;
}

void TFrmEmpInfo::FormCreate() {
    m_empQuery = std::make_unique<TADOClass>(m_ctx.connection(), m_ctx.prompt);
    BindListGrid(ui->cxGridTableEmp, m_empQuery->Query(),
                 {{.field = QStringLiteral("Name"), .caption = QStringLiteral("姓名")}});
}

void TFrmEmpInfo::FormShow() {
    const QString table = StaffTable(m_role);
    if (table.isEmpty())
        return;
    const QString caption = StaffCaption(m_role);
    setWindowTitle(caption);
    ui->LblText->setText(QStringLiteral("此处可以新增、修改") + caption + QStringLiteral("。"));
    m_empQuery->Search(QStringLiteral("Select * From ") + table);
}

bool TFrmEmpInfo::hasFocusedRow() const {
    const RecordSet& rows = m_empQuery->Query();
    return rows.isOpen() && rows.recordCount() > 0 && rows.currentRow() >= 0;
}

namespace {

// The names typed into the box, one a line, blanks around each dropped and empty lines skipped.
QStringList typedNames(const QString& text) {
    QStringList names;
    for (const QString& line : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                   .replace(QLatin1Char('\r'), QLatin1Char('\n'))
                                   .split(QLatin1Char('\n'))) {
        const QString name = TrimBlanks(line);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

} // namespace

bool TFrmEmpInfo::isListed(const QString& name, bool besidesCurrent) const {
    const RecordSet& rows = m_empQuery->Query();
    const int column = rows.fieldIndex(QStringLiteral("Name"));
    for (int row = 0; row < rows.recordCount(); ++row) {
        if (besidesCurrent && row == rows.currentRow())
            continue;
        if (TrimBlanks(rows.text(row, column)) == name)
            return true;
    }
    return false;
}

bool TFrmEmpInfo::storeName(RowWrite how, const QString& name) {
    // A name twice in one list offers the clerk two entries that look alike in the editor's drop-down.
    if (isListed(name, how == RowWrite::Edit)) {
        m_ctx.prompt.information(QStringLiteral("“%1”已经在%2名单中，不能重复添加。").arg(name, StaffCaption(m_role)),
                                 QStringLiteral("提示"), this);
        return false;
    }
    return PostRow(m_ctx.prompt, m_empQuery->Query(), how, {{QStringLiteral("Name"), name}},
                   QStringLiteral("人员姓名没有保存："), this);
}

// One person a line: names pasted as a list come in as that many people. Every name is checked before the
// first is added, so a list with a name already there adds none of them.
void TFrmEmpInfo::A2Click() {
    if (!m_empQuery->Query().isOpen())
        return;
    QString text;
    if (!InputMemoQuery(QStringLiteral("新增"), QStringLiteral("请输入新增人员姓名："), text, this))
        return;
    const QStringList names = typedNames(text);
    QStringList refused;
    for (qsizetype i = 0; i < names.size(); ++i)
        if ((isListed(names.at(i), false) || names.indexOf(names.at(i)) < i) && !refused.contains(names.at(i)))
            refused << names.at(i);
    if (!refused.isEmpty()) {
        m_ctx.prompt.information(QStringLiteral("“%1”已经在%2名单中，不能重复添加。")
                                     .arg(refused.join(QStringLiteral("”、“")), StaffCaption(m_role)),
                                 QStringLiteral("提示"), this);
        return;
    }
    for (const QString& name : names)
        if (!storeName(RowWrite::Append, name))
            return;
}

// A row holds one person: a second line in the new name is refused rather than stored as part of it.
void TFrmEmpInfo::M2Click() {
    if (!hasFocusedRow())
        return;
    QString text = m_empQuery->Query().fieldByName(QStringLiteral("Name")).asString();
    if (!InputMemoQuery(QStringLiteral("修改"), QStringLiteral("请输入新的人员姓名："), text, this))
        return;
    const QStringList names = typedNames(text);
    if (names.isEmpty())
        return;
    if (names.size() > 1) {
        m_ctx.prompt.information(QStringLiteral("修改时只能输入一个人员姓名（只写一行），新增人员请用“新增”，每行一人。"),
                                 QStringLiteral("提示"), this);
        return;
    }
    storeName(RowWrite::Edit, names.first());
}

void TFrmEmpInfo::D2Click() {
    if (!hasFocusedRow())
        return;
    RecordSet& rows = m_empQuery->Query();
    const QString question = QStringLiteral("你真的要删除:\"") + rows.fieldByName(QStringLiteral("Name")).asString() +
                             QStringLiteral("\"吗？") + QChar(13) + QChar(13) +
                             QStringLiteral("删除后将不能恢复此信息。");
    AskDeleteCurrent(m_ctx.prompt, rows, question, QStringLiteral("人员没有删除："), this);
}

void ShowEmpInfo(AppContext& ctx, int role, QWidget* parent) {
    if (StaffTable(role).isEmpty())
        return;
    TFrmEmpInfo dialog(ctx, role, parent);
    dialog.exec();
}
