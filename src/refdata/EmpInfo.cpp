#include "EmpInfo.h"

#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/CustomDialogs.h"
#include "core/PubModule.h"
#include "ui/DataGrid.h"
#include "ui/Prompt.h"
#include "ui/Skin.h"
#include "ui_EmpInfo.h"

#include <QMenu>
#include <iterator>

namespace {

struct StaffRole {
    const char* table;
    const char* caption;
};

// Indexed by role number - 1. The only source of the table names that reach SQL text here.
constexpr StaffRole StaffRoles[] = {
    {"E_Transactor", "业务主办人"}, {"E_Auditing", "审批人"}, {"E_XMJL", "项目经理"}, {"E_JSFZR", "技术负责人"},
    {"E_SGR", "施工员"},            {"E_ZJR", "质检员"},      {"E_AQR", "安全员"},
};
constexpr int RoleCount = int(std::size(StaffRoles));

const StaffRole* roleOf(int role) {
    return role >= 1 && role <= RoleCount ? &StaffRoles[role - 1] : nullptr;
}

} // namespace

QString TFrmEmpInfo::tableForRole(int role) {
    const StaffRole* r = roleOf(role);
    return r ? QString::fromLatin1(r->table) : QString();
}

QString TFrmEmpInfo::captionForRole(int role) {
    const StaffRole* r = roleOf(role);
    return r ? QString::fromUtf8(r->caption) : QString();
}

TFrmEmpInfo::TFrmEmpInfo(AppContext& ctx, int role, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_ctx(ctx), m_role(role), ui(std::make_unique<Ui::TFrmEmpInfo>()) {
    ui->setupUi(this);
    setFont(Skin::songFont(12));
    setFixedSize(size());

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    m_popup->addAction(ui->A2);
    m_popup->addAction(ui->M2);
    m_popup->addAction(ui->D2);
    connect(ui->A2, &QAction::triggered, this, &TFrmEmpInfo::A2Click);
    connect(ui->M2, &QAction::triggered, this, &TFrmEmpInfo::M2Click);
    connect(ui->D2, &QAction::triggered, this, &TFrmEmpInfo::D2Click);
    connect(ui->BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    DataGrid* table = ui->cxGridTableEmp;
    table->setContextMenu(m_popup);

    FormCreate();
    FormShow();
}

TFrmEmpInfo::~TFrmEmpInfo() = default;

DataGrid* TFrmEmpInfo::grid() const {
    return ui->cxGridTableEmp;
}

void TFrmEmpInfo::FormCreate() {
    m_empQuery = std::make_unique<TADOClass>(m_ctx.connection(), m_ctx.prompt);
    GridColumn name;
    name.field = QStringLiteral("Name");
    name.caption = QStringLiteral("姓名");
    DataGrid* table = ui->cxGridTableEmp;
    table->setIndicator(DataGrid::Indicator::Plain);
    table->setEmptyText(QStringLiteral("<无数据>"));
    table->setColumnsFitWidth(true);
    table->bind(m_empQuery->Query(), {name});
}

void TFrmEmpInfo::FormShow() {
    const StaffRole* role = roleOf(m_role);
    if (!role)
        return;
    const QString caption = QString::fromUtf8(role->caption);
    setWindowTitle(caption);
    ui->LblText->setText(QStringLiteral("此处可以新增、修改") + caption + QStringLiteral("。"));
    m_empQuery->SetSQL(QStringLiteral("Select * From ") + QString::fromLatin1(role->table));
    m_empQuery->Execute(m_empQuery->GetSQL(), QStringLiteral("Search"));
}

bool TFrmEmpInfo::hasFocusedRow() const {
    const RecordSet& rows = m_empQuery->Query();
    return rows.isOpen() && rows.recordCount() > 0 && rows.currentRow() >= 0;
}

// A refused write is told and undone in the list, so the list never shows a name the table does not hold.
bool TFrmEmpInfo::storeName(bool append, const QString& name) {
    RecordSet& rows = m_empQuery->Query();
    if ((append ? rows.append() : rows.edit()) && rows.setText(QStringLiteral("Name"), name) && rows.post())
        return true;
    const QString reason = rows.lastError();
    rows.cancel();
    m_ctx.prompt.show({QStringLiteral("提示"), QStringLiteral("人员姓名没有保存：") + reason, Prompt::Critical,
                       Prompt::Ok, Prompt::Ok, this});
    return false;
}

void TFrmEmpInfo::A2Click() {
    if (!m_empQuery->Query().isOpen())
        return;
    QString text;
    if (!InputMemoQuery(QStringLiteral("新增"), QStringLiteral("请输入新增人员姓名："), text, this))
        return;
    const QString name = TrimBlanks(text);
    if (name.isEmpty())
        return;
    storeName(true, name);
}

void TFrmEmpInfo::M2Click() {
    if (!hasFocusedRow())
        return;
    QString text = m_empQuery->Query().fieldByName(QStringLiteral("Name")).asString();
    if (!InputMemoQuery(QStringLiteral("修改"), QStringLiteral("请输入新的人员姓名："), text, this))
        return;
    const QString name = TrimBlanks(text);
    if (name.isEmpty())
        return;
    storeName(false, name);
}

void TFrmEmpInfo::D2Click() {
    if (!hasFocusedRow())
        return;
    RecordSet& rows = m_empQuery->Query();
    const QString question = QStringLiteral("你真的要删除:\"") + rows.fieldByName(QStringLiteral("Name")).asString() +
                             QStringLiteral("\"吗？") + QChar(13) + QChar(13) +
                             QStringLiteral("删除后将不能恢复此信息。");
    if (!m_ctx.prompt.askYesNo(question, QStringLiteral("提示"), this))
        return;
    if (!rows.deleteCurrent())
        m_ctx.prompt.show({QStringLiteral("提示"), QStringLiteral("人员没有删除：") + rows.lastError(),
                           Prompt::Critical, Prompt::Ok, Prompt::Ok, this});
}

void ShowEmpInfo(AppContext& ctx, int role, QWidget* parent) {
    if (TFrmEmpInfo::tableForRole(role).isEmpty())
        return;
    TFrmEmpInfo dialog(ctx, role, parent);
    dialog.exec();
}
