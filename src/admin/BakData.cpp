#include "BakData.h"

#include "DatabaseBackup.h"
#include "EngineCopy.h"
#include "ProgramLock.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/ProgramFolder.h"
#include "db/Database.h"
#include "ui/Prompt.h"
#include "ui/Skin.h"
#include "ui_BakData.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

namespace {

const QString Filter = QStringLiteral("数据备份(*.Bak)");

// A progress window for copies of large files: it appears only when the work takes a while.
class CopyProgress {
public:
    CopyProgress(QWidget* parent, const QString& text, bool cancellable) : m_dialog(text, QString(), 0, 100, parent) {
        m_dialog.setWindowTitle(QStringLiteral("提示"));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(500);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        if (cancellable)
            m_dialog.setCancelButtonText(QStringLiteral("取消"));
        else
            m_dialog.setCancelButton(nullptr);
        m_dialog.setValue(0);
    }
    OnlineBackup::Progress callback() {
        return [this](qint64 done, qint64 total) {
            m_dialog.setMaximum(int(qMax<qint64>(total, 1)));
            m_dialog.setValue(int(qMin(done, total)));
            return !m_dialog.wasCanceled();
        };
    }

private:
    QProgressDialog m_dialog;
};

void tellFailure(Prompt& prompt, QWidget* parent, const QString& headline, const QString& reason) {
    prompt.show({QStringLiteral("提示"), reason.isEmpty() ? headline : headline + QStringLiteral("\n\n") + reason,
                 Prompt::Critical, Prompt::Ok, Prompt::Ok, parent});
}

} // namespace

TFrmBakData::TFrmBakData(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_ctx(ctx), ui(std::make_unique<Ui::TFrmBakData>()), m_quit([] { QCoreApplication::exit(0); }) {
    ui->setupUi(this);
    setFont(Skin::songFont(12));
    setFixedSize(size());
    connect(ui->BtnBakup, &QPushButton::clicked, this, &TFrmBakData::BtnBakupClick);
    connect(ui->BtnRenew, &QPushButton::clicked, this, &TFrmBakData::BtnRenewClick);
}

TFrmBakData::~TFrmBakData() = default;

void TFrmBakData::BtnBakupClick() {
    const QString folder = m_ctx.programFolder;
    const QString backups = DatabaseBackup::backupFolder(folder);
    if (!QDir().mkpath(backups)) {
        tellFailure(m_ctx.prompt, this, QStringLiteral("备份失败！"),
                    QStringLiteral("无法创建文件夹“%1”。").arg(QDir::toNativeSeparators(backups)));
        return;
    }
    QString target = m_ctx.prompt.getSaveFileName(
        this, QStringLiteral("数据备份"), DatabaseBackup::proposedBackupPath(folder, QDate::currentDate()), Filter);
    if (target.isEmpty())
        return;
    // The file dialog asked about the name it returned; a name that only gets its extension here was never
    // asked about.
    if (QFileInfo(target).suffix().isEmpty()) {
        target += QStringLiteral(".Bak");
        if (QFileInfo::exists(target) &&
            !m_ctx.prompt.askYesNo(QStringLiteral("文件“%1”已经存在，要替换它吗？").arg(QDir::toNativeSeparators(target)),
                                   QStringLiteral("提示"), this))
            return;
    }

    QString error;
    {
        CopyProgress progress(this, QStringLiteral("正在备份数据库……"), true);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // On a server the backup is one snapshot of its rows, written in the same file format.
        const bool copied =
            m_ctx.connection().isServer()
                ? EngineCopy::backupServer(m_ctx.connection(), m_ctx.settings.databaseKey(), target, &error,
                                           QDir(folder).filePath(QStringLiteral("Report")))
                : DatabaseBackup::backupTo(ProgramFolder::databasePath(folder), m_ctx.settings.databaseKey(), target,
                                           progress.callback(), &error, QDir(folder).filePath(QStringLiteral("Report")));
        QApplication::restoreOverrideCursor();
        if (!copied) {
            tellFailure(m_ctx.prompt, this, QStringLiteral("备份失败！"), error);
            return;
        }
    }
    bool missing = false;
    if (!DatabaseBackup::copyReports(folder, &missing, &error)) {
        tellFailure(m_ctx.prompt, this, QStringLiteral("备份失败！"),
                    QStringLiteral("数据库已备份到“%1”，但报表文件夹没有复制：%2")
                        .arg(QDir::toNativeSeparators(target), error));
        return;
    }
    if (missing)
        qInfo("No Report folder in %s: only the database was backed up", qPrintable(QDir::toNativeSeparators(folder)));
    m_ctx.prompt.information(QStringLiteral("备份成功！"), QStringLiteral("提示"), this);
}

void TFrmBakData::BtnRenewClick() {
    if (m_ctx.prompt.show({QStringLiteral("提示"), QStringLiteral("恢复数据将导致现在的数据文件被覆盖，你确认吗？"),
                           Prompt::Question, Prompt::Yes | Prompt::No, Prompt::No, this}) != Prompt::Yes)
        return;
    const QString folder = m_ctx.programFolder;
    const QString chosen = m_ctx.prompt.getOpenFileName(this, QStringLiteral("备份恢复"),
                                                        DatabaseBackup::backupFolder(folder), Filter);
    if (chosen.isEmpty())
        return;

    // Templates travel inside the backup; bringing them back replaces today's of the same names, so the
    // clerk decides, and keeping today's is the default.
    DatabaseBackup::RestoreOptions options;
    options.reportFolder = QDir(folder).filePath(QStringLiteral("Report"));
    if (const int templates = DatabaseBackup::templateCount(chosen, m_ctx.settings.databaseKey()); templates > 0)
        options.bringTemplates =
            m_ctx.prompt.show({QStringLiteral("提示"),
                               QStringLiteral("备份文件中带有 %1 个报表模板。\n\n要同时用它们替换现在的同名报表模板吗？"
                                              "选“否”保留现在的报表模板。")
                                   .arg(templates),
                               Prompt::Question, Prompt::Yes | Prompt::No, Prompt::No, this}) == Prompt::Yes;

    QString error;
    DatabaseBackup::RestoreOutcome outcome;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool restored =
        m_ctx.connection().isServer()
            ? EngineCopy::restoreServer(chosen, m_ctx.settings.databaseKey(), m_ctx.connection(),
                                        DatabaseBackup::preRestorePath(folder, QDateTime::currentDateTime()),
                                        &outcome.keptAs, &error)
            : DatabaseBackup::restoreFrom(chosen, ProgramFolder::databasePath(folder), m_ctx.settings.databaseKey(),
                                          DatabaseBackup::preRestorePath(folder, QDateTime::currentDateTime()),
                                          &m_ctx.connection(), &error, options, &outcome);
    QApplication::restoreOverrideCursor();
    if (!restored) {
        tellFailure(m_ctx.prompt, this, QStringLiteral("恢复失败！"), error);
        return;
    }
    // On a server the rows are in; this seat's templates come from the file as a single seat's would.
    if (m_ctx.connection().isServer() && options.bringTemplates) {
        QString why;
        if (!DatabaseBackup::restoreTemplates(chosen, m_ctx.settings.databaseKey(), options.reportFolder,
                                              &outcome.templatesRestored, &outcome.note, &why))
            outcome.note = QStringLiteral("报表模板没有恢复：") + why;
    }
    if (!outcome.note.isEmpty())
        m_ctx.prompt.show({QStringLiteral("提示"), outcome.note, Prompt::Warning, Prompt::Ok, Prompt::Ok, this});
    m_ctx.prompt.information(QStringLiteral("恢复成功，软件将重新启动！"), QStringLiteral("提示"), this);
    // The new program waits for this one to let go of the database before it opens it.
    if (!m_ctx.prompt.startDetached(QCoreApplication::applicationFilePath(), {ProgramLock::restartArgument()}))
        m_ctx.prompt.show({QStringLiteral("提示"), QStringLiteral("软件没有能够自动重新启动，请手动启动本软件。"),
                           Prompt::Warning, Prompt::Ok, Prompt::Ok, this});
    accept();
    if (m_quit)
        m_quit();
}

void ShowBakData(AppContext& ctx, QWidget* parent) {
    TFrmBakData dialog(ctx, parent);
    dialog.exec();
}
