#include "LegacyStartup.h"

#include "LegacyFormat.h"
#include "LegacyImport.h"
#include "core/AppSettings.h"
#include "core/ProgramFolder.h"
#include "ui/Prompt.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>

namespace LegacyStartup {

namespace {

QString sizeText(qint64 bytes) {
    const QLocale zh(QLocale::Chinese, QLocale::China);
    if (bytes >= 1024 * 1024)
        return QStringLiteral("%1 MB").arg(zh.toString(double(bytes) / (1024.0 * 1024.0), 'f', 1));
    if (bytes >= 1024)
        return QStringLiteral("%1 KB").arg(zh.toString(double(bytes) / 1024.0, 'f', 1));
    return QStringLiteral("%1 字节").arg(bytes);
}

} // namespace

Outcome offerConversion(const QString& programFolder, const AppSettings& settings, Prompt& prompt, QWidget* parent,
                        const QString& readerProgram) {
    const QString path = ProgramFolder::databasePath(programFolder);
    const LegacyFormat::Kind kind = LegacyFormat::sniff(path);
    if (!QFileInfo(path).isFile() || !LegacyFormat::isAccess(kind))
        return Outcome::NotLegacy;
    const QString question =
        QStringLiteral("发现旧版程序的数据库（%1）：\n%2（%3）\n\n是否现在把它转换为本程序的数据库？\n"
                       "原文件会原样保存在 Backup 文件夹中。选择“否”将退出程序，文件保持不变。")
            .arg(LegacyFormat::describe(kind), QDir::toNativeSeparators(path), sizeText(QFileInfo(path).size()));
    if (!prompt.askYesNo(question, QStringLiteral("提示"), parent))
        return Outcome::Declined;

    QProgressDialog progress(parent);
    progress.setObjectName(QStringLiteral("LegacyImportProgress"));
    progress.setWindowTitle(QStringLiteral("转换旧版数据库"));
    progress.setLabelText(QStringLiteral("正在打开旧数据库……"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), &progress);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    progress.setCancelButton(cancel);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setRange(0, 0);
    progress.setMinimumWidth(420);
    progress.show();
    QApplication::processEvents();

    LegacyImport::Source source;
    source.mdb = path;
    const QString report = QDir(programFolder).filePath(QStringLiteral("Report"));
    if (QFileInfo(report).isDir())
        source.reportDir = report;
    const QString ini = QDir(programFolder).filePath(AppSettings::fileName());
    if (QFileInfo(ini).isFile())
        source.iniPath = ini;
    LegacyImport::Options options;
    options.programFolder = programFolder;
    options.key = settings.databaseKey();
    options.defaultPassword = settings.defaultPassword();
    options.readerProgram = readerProgram;
    LegacyImport::Progress events;
    events.onRows = [&](const QString& table, qint64 done, qint64 total) {
        if (total > 0) {
            progress.setRange(0, int(qMin<qint64>(total, 1 << 30)));
            progress.setValue(int(qMin(done, total)));
        } else {
            progress.setRange(0, 0);
        }
        progress.setLabelText(QStringLiteral("正在转换表 %1：%2 / %3 行").arg(table).arg(done).arg(total));
        QApplication::processEvents();
        return !progress.wasCanceled();
    };
    // 取消 is heard between the reader's lines and while it is quiet.
    events.idle = [&] {
        QApplication::processEvents();
        return !progress.wasCanceled();
    };
    LegacyImport::Summary summary;
    QString error;
    const LegacyImport::Result result = LegacyImport::run(source, options, events, &summary, &error);
    progress.close();
    switch (result) {
    case LegacyImport::Result::Done:
        prompt.information(summary.describe(false), QStringLiteral("提示"), parent);
        return Outcome::Converted;
    case LegacyImport::Result::Cancelled:
        prompt.information(QStringLiteral("已取消转换，旧数据库保持不变。程序将退出。"), QStringLiteral("提示"), parent);
        return Outcome::Declined;
    case LegacyImport::Result::Refused:
    case LegacyImport::Result::Failed:
        break;
    }
    prompt.show({QStringLiteral("提示"),
                 QStringLiteral("旧数据库转换失败：%1\n\n旧数据库保持不变。程序将退出。").arg(error), Prompt::Critical,
                 Prompt::Ok, Prompt::Ok, parent});
    return Outcome::Declined;
}

} // namespace LegacyStartup
