/*
 * Collects a caption and a template path for one report register and passes both to
 * ReportRegister, which writes the entry. The browse button picks a starting folder and fills the
 * caption from the chosen file when none was typed. OK checks the caption, asks before repeating
 * an existing one, then calls add, which records what was written in m_added before the dialog
 * accepts. Each refusal returns false and leaves the dialog open.
 */
#include "AddReport.h"

#include "core/AppContext.h"
#include "ui/Prompt.h"
#include "ui/Skin.h"
#include "ui_AddReport.h"

#include <QDir>
#include <QFileInfo>

TFrmAddReport::TFrmAddReport(AppContext& ctx, ReportRunner::Register reg, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_ctx(ctx), m_register(reg), ui(std::make_unique<Ui::TFrmAddReport>()) {
    ui->setupUi(this);
    setFont(Skin::songFont(12));
    // Locks the dialog at the size the form gave it, so it cannot be resized.
    setFixedSize(size());
    connect(ui->BtnBrowse, &QToolButton::clicked, this, &TFrmAddReport::BtnBrowseClick);
    connect(ui->BtnOK, &QPushButton::clicked, this, &TFrmAddReport::BtnOKClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmAddReport::~TFrmAddReport() = default;

void TFrmAddReport::BtnBrowseClick() {
    // With the path box blank the chooser opens in the Report folder under the program folder,
    // otherwise at the typed path.
    const QString start = ui->TxtPath->text().trimmed().isEmpty()
                              ? QDir(m_ctx.programFolder).filePath(QStringLiteral("Report"))
                              : ui->TxtPath->text().trimmed();
    QString path = m_ctx.prompt.getOpenFileName(this, QStringLiteral("选择报表文件"), start, FileFilter());
    if (path.isEmpty())
        return;
    // A name typed without its extension means the report file of that name.
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path)) {
        // .FR3 is tried before .fr3 and only the first that exists is appended, so C:/r/Letter
        // becomes C:/r/Letter.FR3 when that file is there.
        for (const QString& ext : {QStringLiteral(".FR3"), QStringLiteral(".fr3")})
            if (QFileInfo::exists(path + ext)) {
                path += ext;
                break;
            }
    }
    ui->TxtPath->setText(QDir::toNativeSeparators(path));
    // A caption already typed is kept; completeBaseName keeps inner dots, so Letter.v2.FR3 gives
    // Letter.v2.
    if (ui->TxtName->text().trimmed().isEmpty())
        ui->TxtName->setText(QFileInfo(path).completeBaseName());
}

bool TFrmAddReport::BtnOKClick() {
    const QString name = ui->TxtName->text().trimmed();
    if (const QString why = ReportRegister::checkName(name); !why.isEmpty()) {
        m_ctx.prompt.information(why, QStringLiteral("提示"), this);
        ui->TxtName->setFocus();
        return false;
    }
    ReportRegister reports(m_ctx.connection(), m_ctx.programFolder, m_register);
    // Two entries of one caption in the print menu cannot be told apart, but a clerk may want them all the same.
    if (reports.countNamed(name) > 0 &&
        !m_ctx.prompt.askYesNo(QStringLiteral("已经有名为“%1”的报表，仍然添加吗？").arg(name), QStringLiteral("提示"),
                               this)) {
        ui->TxtName->setFocus();
        return false;
    }
    QString error;
    // The box shows native separators, so they are turned back before the path reaches the
    // register.
    if (!reports.add(name, QDir::fromNativeSeparators(ui->TxtPath->text().trimmed()), &m_added, &error)) {
        m_ctx.prompt.information(error, QStringLiteral("提示"), this);
        return false;
    }
    accept();
    return true;
}
