/*
 * Shows which database this seat uses, the automatic-backup switch, and S_ColConfig through a
 * ColConfigModel over one result set. The model can hold an edit of the focused row that is not
 * yet stored. BtnOKClick commits the open editor and stores that edit before touching the switch,
 * and reject drops it. A row the grid fails to store during editing is reported through the same
 * message as BtnOKClick's own failure.
 */
#include "SysSet.h"

#include "ColConfigGrid.h"
#include "ColConfigModel.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/MainHost.h"
#include "core/ProgramFolder.h"
#include "db/Database.h"
#include "ui/Prompt.h"
#include "ui/Skin.h"
#include "ui_SysSet.h"

#include <QDir>

TFrmSysSet::TFrmSysSet(AppContext& ctx, MainHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_ctx(ctx), m_host(host), ui(std::make_unique<Ui::TFrmSysSet>()) {
    ui->setupUi(this);
    setFont(Skin::songFont(12));
    setFixedSize(size());
    connect(ui->BtnOK, &QPushButton::clicked, this, &TFrmSysSet::BtnOKClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &TFrmSysSet::reject);
    connect(ui->cxGridTableCol, &ColConfigGrid::storeFailed, this, &TFrmSysSet::tellRowRefused);
    FormCreate();
}

TFrmSysSet::~TFrmSysSet() = default;

ColConfigGrid* TFrmSysSet::grid() const { return ui->cxGridTableCol; }
QCheckBox* TFrmSysSet::CheckBoxBakData() const { return ui->CheckBoxBakData; }

void TFrmSysSet::FormCreate() {
    // Only a stored 1 ticks the box; any other value shows it clear.
    ui->CheckBoxBakData->setChecked(m_ctx.settings.bakData() == 1);
    // Which database this seat works on: the encrypted file of the program folder, or a database server.
    const Database& db = m_ctx.connection();
    ui->LblEngine->setText(db.isServer()
                               ? QStringLiteral("数据库：PostgreSQL 数据库服务器\n服务器：%1").arg(db.serverName())
                               : QStringLiteral("数据库：加密数据库文件\n文件：%1")
                                     .arg(QDir::toNativeSeparators(ProgramFolder::databasePath(m_ctx.programFolder))));
    m_colQuery = std::make_unique<TADOClass>(m_ctx.connection(), m_ctx.prompt);
    // The model is parented to the dialog and goes with it, while the result set it shows belongs
    // to m_colQuery.
    m_model = new ColConfigModel(m_colQuery->Query(), this);
    ui->cxGridTableCol->setEmptyText(QStringLiteral("<无数据>"));
    ui->cxGridTableCol->setConfigModel(m_model);
    m_colQuery->Search(QStringLiteral("Select * From S_ColConfig"));
    // Focusing the first row gives editing a row to start from. An empty table shows the grid's
    // empty text instead.
    if (m_model->rowCount() > 0)
        ui->cxGridTableCol->setCurrentIndex(m_model->index(0, ColConfigModel::NameColumn));
}

void TFrmSysSet::tellRowRefused(const QString& reason) {
    m_ctx.prompt.show({QStringLiteral("提示"), QStringLiteral("列配置没有保存：") + reason, Prompt::Critical,
                       Prompt::Ok, Prompt::Ok, this});
}

void TFrmSysSet::BtnOKClick() {
    // Commits first, so that a cell still being typed in belongs to the pending edit that
    // storePending writes.
    ui->cxGridTableCol->commitOpenEditor();
    QString reason;
    if (!m_model->storePending(&reason)) {
        tellRowRefused(reason);
        return;
    }
    // The switch is saved only after the columns are stored. A settings file that cannot be
    // written only warns, and the dialog still closes with this run using the new value.
    const int on = ui->CheckBoxBakData->isChecked() ? 1 : 0;
    if (!m_ctx.settings.setBakData(on))
        m_ctx.prompt.show({QStringLiteral("提示"),
                           QStringLiteral("设置文件“%1”无法写入，自动备份的设置只在本次运行中有效。")
                               .arg(QDir::toNativeSeparators(m_ctx.settings.filePath())),
                           Prompt::Warning, Prompt::Ok, Prompt::Ok, this});
    m_ctx.AutoBackupOnExit = on;
    // The layout is applied after the rows are stored, so the main window sees the new widths and
    // visibility.
    m_host.LoadColumnLayout();
    accept();
}

void TFrmSysSet::reject() {
    m_model->dropPending();
    QDialog::reject();
}

void ShowSysSet(AppContext& ctx, MainHost& host, QWidget* parent) {
    TFrmSysSet dialog(ctx, host, parent);
    dialog.exec();
}
