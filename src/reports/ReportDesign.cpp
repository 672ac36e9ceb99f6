/*
 * A modal dialog that lists the templates of one register from that register's table, in a
 * one-column grid of report names. The context menu actions, their shortcuts, the 设计 button and a
 * double-click all lead to four handlers. Each handler acts on the grid's current row and makes
 * its change through a fresh ReportRegister. It then reloads the query and puts the cursor back on
 * a suitable row. Designing goes through the hook that ShowReportDesign sets. Each successful
 * change sets m_changed for the caller.
 */
#include "ReportDesign.h"

#include "AddReport.h"
#include "ReportDesignHost.h"
#include "ReportRegister.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "ui/DataGrid.h"
#include "ui/Prompt.h"
#include "ui/Skin.h"
#include "ui_ReportDesign.h"

#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>

namespace {

const QString NoReportText = QStringLiteral("当前没有报表，请先新增报表。");

} // namespace

TFrmReportDesign::TFrmReportDesign(AppContext& ctx, ReportRunner::Register reg, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_ctx(ctx), m_register(reg), ui(std::make_unique<Ui::TFrmReportDesign>()) {
    ui->setupUi(this);
    setFont(Skin::songFont(12));
    // Fixing the size to what setupUi produced, together with the fixed-size hint, keeps the
    // dialog at its designed size.
    setFixedSize(size());
    if (reg == ReportRunner::Register::Attorney)
        ui->LblHeader->setText(QStringLiteral("此处可以设计、新增、修改、删除委托书报表格式"));

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu"));
    m_popup->addAction(ui->N1);
    m_popup->addAction(ui->N2);
    m_popup->addAction(ui->N3);
    m_popup->addSeparator();
    m_popup->addAction(ui->N4);
    // The keys work while the list has the focus, not only while the menu is open.
    for (QAction* a : {ui->N1, ui->N2, ui->N3, ui->N4}) {
        // Adding each action to the dialog itself is what registers its shortcut here, and this
        // context keeps the keys from firing in other windows.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }

    connect(ui->N1, &QAction::triggered, this, &TFrmReportDesign::N1Click);
    connect(ui->N2, &QAction::triggered, this, &TFrmReportDesign::N2Click);
    connect(ui->N3, &QAction::triggered, this, &TFrmReportDesign::N3Click);
    connect(ui->N4, &QAction::triggered, this, &TFrmReportDesign::N4Click);
    connect(ui->BtnDesign, &QPushButton::clicked, this, &TFrmReportDesign::N2Click);
    connect(ui->BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The dialog owns the query and binds it to the grid, so each Reload() refreshes the list on
    // screen.
    m_reports = std::make_unique<TADOClass>(m_ctx.connection(), m_ctx.prompt);
    m_reports->Search(QStringLiteral("Select * From ") + ReportRegister::tableName(reg));
    GridColumn name;
    name.field = QStringLiteral("ReportName");
    name.caption = QStringLiteral("报表名称");
    name.width = 300;
    DataGrid* table = ui->cxGridReport;
    table->setIndicator(DataGrid::Indicator::Plain);
    table->setEmptyText(QStringLiteral("<当前无报表>"));
    table->setColumnsFitWidth(true);
    table->bind(m_reports->Query(), {name});
    table->setContextMenu(m_popup);
    connect(table, &DataGrid::rowDoubleClicked, this, [this] { N2Click(); });
}

TFrmReportDesign::~TFrmReportDesign() = default;

DataGrid* TFrmReportDesign::grid() const {
    return ui->cxGridReport;
}

bool TFrmReportDesign::checkNotEmpty() {
    const RecordSet& rows = m_reports->Query();
    // Both checks are needed: a list can hold rows yet have no current one, and every handler
    // reads ID or ReportName from the current row.
    if (rows.recordCount() > 0 && rows.currentRow() >= 0)
        return true;
    m_ctx.prompt.information(NoReportText, QStringLiteral("提示"), this);
    return false;
}

int TFrmReportDesign::currentId() const {
    // Reads the current row unchecked; callers run checkNotEmpty first.
    return int(m_reports->Query().fieldByName(QStringLiteral("ID")).asInteger());
}

void TFrmReportDesign::reloadAt(int id) {
    m_reports->Reload();
    RecordSet& rows = m_reports->Query();
    // If the id is no longer in the reloaded list, the first row becomes current rather than
    // leaving no row chosen.
    if (!rows.locate(QStringLiteral("ID"), id))
        rows.first();
}

void TFrmReportDesign::N1Click() {
    TFrmAddReport add(m_ctx, m_register, this);
    if (add.exec() != QDialog::Accepted)
        return;
    m_changed = true;
    reloadAt(add.added().id);
}

void TFrmReportDesign::N2Click() {
    if (!checkNotEmpty())
        return;
    const int id = currentId();
    const ReportRegister reports(m_ctx.connection(), m_ctx.programFolder, m_register);
    const QString path = reports.filePath(id);
    const QString name = m_reports->Query().fieldByName(QStringLiteral("ReportName")).asString();
    // The file is checked before the designer opens, so the user sees the stored path with native
    // separators.
    if (!QFileInfo(path).isFile()) {
        m_ctx.prompt.information(QStringLiteral("报表“%1”的文件“%2”不存在，不能设计。\r\r可以删除这个报表，再重新新增。")
                                     .arg(name, QDir::toNativeSeparators(path)),
                                 QStringLiteral("提示"), this);
        return;
    }
    if (!m_design) {
        m_ctx.prompt.information(QStringLiteral("没有可用的报表设计器。"), QStringLiteral("提示"), this);
        return;
    }
    // Only a save counts as a change; opening and closing without saving leaves m_changed as it
    // was.
    if (m_design(path, name, this))
        m_changed = true;
}

void TFrmReportDesign::N3Click() {
    if (!checkNotEmpty())
        return;
    const int id = currentId();
    const QString name = m_reports->Query().fieldByName(QStringLiteral("ReportName")).asString();
    const QString question = QStringLiteral("你真的要删除报表“%1”吗？").arg(name) + QChar(13) + QChar(13) +
                             QStringLiteral("报表文件将移到备份文件夹 Backup\\Report-deleted 中。");
    if (!m_ctx.prompt.askYesNoDefaultNo(question, QStringLiteral("提示"), this))
        return;
    ReportRegister reports(m_ctx.connection(), m_ctx.programFolder, m_register);
    QString error;
    const bool removed = reports.remove(id, nullptr, &error);
    if (!removed)
        m_ctx.prompt.information(error, QStringLiteral("提示"), this);
    else
        m_changed = true;
    // The index is read before Reload() so that the position can be restored afterwards.
    const int row = m_reports->Query().currentRow();
    m_reports->Reload();
    RecordSet& rows = m_reports->Query();
    // After a failed removal the same report is found again by its ID. After a removal the index
    // is kept but clamped to the new last row. Example: removing index 4 of 5 rows leaves indexes
    // 0 to 3, so min(4, 3) makes row 3 current. Removing index 1 keeps index 1, which is the row
    // that followed. An emptied list is left unmoved.
    if (!removed)
        rows.locate(QStringLiteral("ID"), id);
    else if (rows.recordCount() > 0)
        rows.moveTo(std::min(row, rows.recordCount() - 1));
}

void TFrmReportDesign::N4Click() {
    if (!checkNotEmpty())
        return;
    const QString old = m_reports->Query().fieldByName(QStringLiteral("ReportName")).asString();
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("RenameDialog"));
    ask.setWindowTitle(QStringLiteral("重命名"));
    ask.setLabelText(QStringLiteral("报表名称："));
    ask.setTextValue(old);
    ask.setOkButtonText(QStringLiteral("确定"));
    ask.setCancelButtonText(QStringLiteral("取消"));
    // Asked again until the name is usable or the user gives up, so a refused name is not lost.
    while (ask.exec() == QDialog::Accepted) {
        // An unchanged name, ignoring surrounding blanks, ends the rename with nothing written and
        // no message.
        if (ask.textValue().trimmed() == old.trimmed())
            return;
        // A refused name returns false after renameCurrent has shown why, so the loop reopens the
        // dialog with the typed text still in it.
        if (renameCurrent(ask.textValue()))
            return;
    }
}

bool TFrmReportDesign::renameCurrent(const QString& name) {
    // The check is repeated because renameCurrent is public and can be called without N4Click.
    if (!checkNotEmpty())
        return false;
    const int id = currentId();
    ReportRegister reports(m_ctx.connection(), m_ctx.programFolder, m_register);
    QString error;
    if (!reports.rename(id, name, &error)) {
        m_ctx.prompt.information(error, QStringLiteral("提示"), this);
        return false;
    }
    m_changed = true;
    // Reloading at the same ID keeps the renamed report current, wherever it now falls in the
    // list.
    reloadAt(id);
    return true;
}

bool ShowReportDesign(AppContext& ctx, ReportRunner::Register reg, QWidget* parent, TADOClass* letters) {
    // The hook captures ctx by reference and the letters pointer; both outlive the dialog, which
    // exists only for this call.
    TFrmReportDesign dialog(ctx, reg, parent);
    dialog.setDesignHook([&ctx, letters](const QString& path, const QString& name, QWidget* owner) {
        return ReportDesignHost::design(ctx, letters, path, name, owner);
    });
    dialog.exec();
    // The flag is returned whether the dialog closed with OK or Cancel, because every change was
    // already written.
    return dialog.changed();
}
