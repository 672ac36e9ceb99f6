#include "BakData.h"

#include "DatabaseBackup.h"
#include "EngineCopy.h"
#include "ProgramLock.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/ProgramFolder.h"
#include "db/Database.h"
#include "db/SecondConnection.h"
#include "ui/BackgroundTask.h"
#include "ui/Prompt.h"
#include "ui/Skin.h"
#include "ui_BakData.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace {

const QString Filter = QStringLiteral("数据备份(*.Bak)");

// What a copy made on the worker brings back.
struct Copied {
    bool ok = false;
    QString error;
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

    // The copy is made on a worker with connections of its own: on a server a second seat's snapshot, on
    // the file an online copy by its path.
    const bool server = m_ctx.connection().isServer();
    const Database& window = m_ctx.connection();
    const QByteArray key = m_ctx.settings.databaseKey();
    const QString dbPath = ProgramFolder::databasePath(folder);
    const QString reports = QDir(folder).filePath(QStringLiteral("Report"));
    bool missing = false;
    const Copied copied = BackgroundTask::run(
        {this, QStringLiteral("提示"), QStringLiteral("正在备份数据库……"), !server}, [&](WorkControl& control) {
            Copied out;
            if (server) {
                Database own;
                out.ok = SecondConnection::open(own, window, key, &out.error) &&
                         EngineCopy::backupServer(own, key, target, &out.error, reports);
            } else {
                out.ok = DatabaseBackup::backupTo(
                    dbPath, key, target,
                    [&control](qint64 done, qint64 total) {
                        control.setProgress(done, total);
                        return !control.cancelled();
                    },
                    &out.error, reports);
            }
            if (!out.ok)
                return out;
            control.setText(QStringLiteral("正在复制报表文件……"));
            control.setProgress(0, 0);
            if (!DatabaseBackup::copyReports(folder, &missing, &out.error)) {
                out.ok = false;
                out.error = QStringLiteral("数据库已备份到“%1”，但报表文件夹没有复制：%2")
                                .arg(QDir::toNativeSeparators(target), out.error);
            }
            return out;
        });
    if (!copied.ok) {
        tellFailure(m_ctx.prompt, this, QStringLiteral("备份失败！"), copied.error);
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
    const QByteArray key = m_ctx.settings.databaseKey();
    // Opening the chosen file derives its key, which takes a moment of its own.
    if (const int templates = BackgroundTask::run({this, QStringLiteral("提示"), QStringLiteral("正在读取备份文件……")},
                                                  [&](WorkControl&) { return DatabaseBackup::templateCount(chosen, key); });
        templates > 0)
        options.bringTemplates =
            m_ctx.prompt.show({QStringLiteral("提示"),
                               QStringLiteral("备份文件中带有 %1 个报表模板。\n\n要同时用它们替换现在的同名报表模板吗？"
                                              "选“否”保留现在的报表模板。")
                                   .arg(templates),
                               Prompt::Question, Prompt::Yes | Prompt::No, Prompt::No, this}) == Prompt::Yes;

    // The window's connection is closed before the worker replaces what it reads, and opened again here
    // when the restore does not happen; after a restore the program starts anew on the new database.
    Database& window = m_ctx.connection();
    const bool server = window.isServer();
    const QString dbPath = ProgramFolder::databasePath(folder);
    const QString keepAs = DatabaseBackup::preRestorePath(folder, QDateTime::currentDateTime());
    DatabaseBackup::RestoreOutcome outcome;
    struct Restored {
        bool ok = false;
        QString error;
        std::unique_ptr<Database> own; // the worker's connection to the server, to open the window's again from
    };
    Restored restored = BackgroundTask::run(
        {this, QStringLiteral("提示"), QStringLiteral("正在恢复数据库……"), false}, [&](WorkControl& control) {
            Restored out;
            if (server) {
                out.own = std::make_unique<Database>();
                if (!SecondConnection::open(*out.own, window, key, &out.error)) {
                    out.own.reset();
                    return out;
                }
                // Other seats must have left; this seat's own window is no other seat.
                control.onWindowThread([&] { window.close(); });
                out.ok = EngineCopy::restoreServer(chosen, key, *out.own, keepAs, &outcome.keptAs, &out.error);
                return out;
            }
            control.onWindowThread([&] { window.close(); });
            out.ok = DatabaseBackup::restoreFrom(chosen, dbPath, key, keepAs, nullptr, &out.error, options, &outcome);
            return out;
        });
    if (!restored.ok) {
        if (!window.isOpen()) {
            QString why;
            const bool reopened = server ? restored.own && SecondConnection::open(window, *restored.own, key, &why)
                                         : window.open(dbPath, key, &why);
            if (!reopened)
                restored.error += QStringLiteral("\n\n数据库无法重新打开：%1。请退出后重新启动本软件。").arg(why);
        }
        tellFailure(m_ctx.prompt, this, QStringLiteral("恢复失败！"), restored.error);
        return;
    }
    // On a server the rows are in; this seat's templates come from the file as a single seat's would.
    if (server && options.bringTemplates) {
        QString why;
        if (!DatabaseBackup::restoreTemplates(chosen, key, options.reportFolder,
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
