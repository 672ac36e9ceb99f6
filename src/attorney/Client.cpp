#include "Client.h"

#include "AddClient.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/DialogChrome.h"
#include "core/RowWrites.h"
#include "ui/DataGrid.h"
#include "ui/ListGrid.h"
#include "ui/RibbonIcons.h"
#include "ui/Skin.h"
#include "ui_Client.h"

#include <QShowEvent>
#include <algorithm>

namespace {

struct ClientColumn {
    const char* field;
    const char* caption;
    int width; // relative: the grid spreads the columns over its width in these proportions
};

constexpr ClientColumn ClientColumns[] = {
    {"Name", "姓名", 50},     {"Sex", "性别", 30},     {"Age", "年龄", 30},           {"Branch", "部门", 60},
    {"Duty", "职务", 50},     {"Company", "所属单位", 65}, {"CardID", "身份证号码", 65},
};

} // namespace

TFrmClient::TFrmClient(AppContext& ctx, ClientMode mode, QWidget* parent)
    : QDialog(parent, FixedDialogFlags), m_ctx(ctx), m_mode(mode), ui(std::make_unique<Ui::TFrmClient>()) {
    // The designer's size holds until the mode's height is known (applyModeHeight).
    SetUpDialog(*this, *ui);

    QPalette band = ui->PanelHeader->palette();
    band.setColor(QPalette::Window, Qt::white);
    ui->PanelHeader->setPalette(band);
    QPalette rule = ui->LineHeader->palette();
    rule.setColor(QPalette::WindowText, Skin::indicatorEdgeColor());
    ui->LineHeader->setPalette(rule);
    ui->ImgHeader->setPixmap(RibbonIcons::themed(QStringLiteral("system-users"), QStringLiteral("委托代理人"))
                                 .pixmap(ui->ImgHeader->size()));

    DataGrid* table = ui->cxGridTableClient;
    m_popup = AttachListPopup(
        table, this,
        {{ui->A2, &TFrmClient::A2Click}, {ui->M2, &TFrmClient::M2Click}, {ui->D2, &TFrmClient::D2Click}});
    // Adding shows on the dialog itself, not only in the list's right-click menu.
    connect(ui->BtnNew, &QPushButton::clicked, this, &TFrmClient::A2Click);
    connect(ui->BtnOK, &QPushButton::clicked, this, &TFrmClient::BtnOKClick);
    // Enter chooses the current agent only where choosing is offered; while managing, the hidden button must
    // not end the dialog on a stray Enter.
    ui->BtnOK->setDefault(m_mode == ClientMode::Pick);
    ui->BtnOK->setAutoDefault(m_mode == ClientMode::Pick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // cxGridTableClientCellDblClick: a double-click chooses, in either mode.
    connect(table, &DataGrid::rowDoubleClicked, this, &TFrmClient::BtnOKClick);

    FormCreate();
    FormShow();
}

TFrmClient::~TFrmClient() = default;

DataGrid* TFrmClient::grid() const {
    return ui->cxGridTableClient;
}

void TFrmClient::FormCreate() {
    m_clientQuery = std::make_unique<TADOClass>(m_ctx.connection(), m_ctx.prompt);
}

void TFrmClient::FormShow() {
    m_clientQuery->Search(QStringLiteral("Select * From E_Client"));

    QList<GridColumn> columns;
    for (const ClientColumn& c : ClientColumns) {
        GridColumn column;
        column.field = QString::fromLatin1(c.field);
        column.caption = QString::fromUtf8(c.caption);
        column.width = c.width;
        columns << column;
    }
    BindListGrid(ui->cxGridTableClient, m_clientQuery->Query(), columns);

    applyModeHeight();
}

// The buttons sit at the same place in both modes; only the window's height decides whether they can be seen.
// The picking height is the whole window's, so the client area is what is left once the frame is known.
void TFrmClient::applyModeHeight() {
    int clientHeight = ClientHeight;
    if (m_mode == ClientMode::Pick) {
        const int frame = std::max(0, frameGeometry().height() - geometry().height());
        const int buttonsBottom = std::max(ui->BtnOK->geometry().bottom(), ui->BtnCancel->geometry().bottom()) + 1;
        // A title bar taller than the one the height was chosen for must not cover the buttons again.
        clientHeight = std::max(PickingOuterHeight - frame, buttonsBottom + 4);
    }
    setFixedSize(ClientWidth, clientHeight);
}

void TFrmClient::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        applyModeHeight();
}

ClientAgentFields TFrmClient::currentFields() const {
    const RecordSet& rows = m_clientQuery->Query();
    ClientAgentFields f;
    if (rows.recordCount() == 0 || rows.currentRow() < 0)
        return f;
    const auto text = [&rows](const char* field) { return rows.fieldByName(QString::fromLatin1(field)).asString(); };
    f.name = text("Name");
    f.sex = text("Sex");
    f.age = text("Age");
    f.branch = text("Branch");
    f.duty = text("Duty");
    f.company = text("Company");
    f.cardId = text("CardID");
    return f;
}

void TFrmClient::BtnOKClick() {
    const RecordSet& rows = m_clientQuery->Query();
    if (rows.recordCount() == 0 || rows.currentRow() < 0)
        return;
    // Only a pick hands the row on; managing closes all the same, as choosing always has.
    if (m_mode == ClientMode::Pick) {
        m_fields = currentFields();
        m_chosen = true;
    }
    accept();
}

bool TFrmClient::mayMaintain() {
    // Managing was reached through the ribbon's check of "P5"; picking is open to whoever edits a letter, so
    // changing the register from there asks for the same right.
    return m_mode == ClientMode::Manage || m_ctx.CheckRight(QStringLiteral("P5"), this);
}

void TFrmClient::A2Click() {
    if (!mayMaintain())
        return;
    ShowAddClient(m_ctx, *m_clientQuery, 1, this);
}

void TFrmClient::M2Click() {
    if (!mayMaintain())
        return;
    ShowAddClient(m_ctx, *m_clientQuery, 2, this);
}

void TFrmClient::D2Click() {
    if (!mayMaintain())
        return;
    RecordSet& rows = m_clientQuery->Query();
    if (rows.recordCount() == 0 || rows.currentRow() < 0)
        return;
    const QString question = QStringLiteral("你真的要删除委托代理人:\"") + currentFields().name +
                             QStringLiteral("\"吗？") + QChar(13) + QChar(13) +
                             QStringLiteral("删除后将不能恢复此信息。");
    AskDeleteCurrent(m_ctx.prompt, rows, question, QStringLiteral("委托代理人没有删除："), this);
}

bool ShowClient(AppContext& ctx, ClientMode mode, ClientAgentFields* picked, QWidget* parent) {
    TFrmClient dialog(ctx, mode, parent);
    dialog.exec();
    if (!dialog.hasChosen())
        return false;
    if (picked)
        *picked = dialog.chosen();
    return true;
}
