/*
 * Asks at start-up whether an Access database found at the program folder's database path should
 * be converted, and runs LegacyImport::run on a background worker when the clerk agrees. The
 * import's callbacks are wired to the worker's progress window, so 取消 is checked at each table
 * step and about ten times a second while the old file is read. Every path other than a finished
 * conversion returns Declined, after telling the clerk why.
 */
#include "LegacyStartup.h"

#include "LegacyFormat.h"
#include "LegacyImport.h"
#include "core/AppSettings.h"
#include "core/ProgramFolder.h"
#include "ui/BackgroundTask.h"
#include "ui/Prompt.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace LegacyStartup {

namespace {

// Picks the largest unit the size reaches and shows one decimal in Chinese locale formatting: 1536
// bytes gives "1.5 KB", 3145728 gives "3.0 MB" and 500 gives "500 字节".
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
    // A missing file and a file whose header is not an Access one both count as not legacy, so
    // start-up carries on normally.
    if (!QFileInfo(path).isFile() || !LegacyFormat::isAccess(kind))
        return Outcome::NotLegacy;
    const QString question =
        QStringLiteral("发现旧版程序的数据库（%1）：\n%2（%3）\n\n是否现在把它转换为本程序的数据库？\n"
                       "原文件会原样保存在 Backup 文件夹中。选择“否”将退出程序，文件保持不变。")
            .arg(LegacyFormat::describe(kind), QDir::toNativeSeparators(path), sizeText(QFileInfo(path).size()));
    if (!prompt.askYesNo(question, QStringLiteral("提示"), parent))
        return Outcome::Declined;

    // The old file is the current database itself; the Report folder and the settings file beside
    // it are passed only when they exist, since an empty field means there is none.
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
    // The conversion runs on a worker behind a progress window with 取消: until the new file has replaced the
    // old one, stopping leaves the old file as it was.
    LegacyImport::Summary summary;
    QString error;
    const LegacyImport::Result result = BackgroundTask::run(
        {parent, QStringLiteral("转换旧版数据库"), QStringLiteral("正在打开旧数据库……"), true, 0},
        [&](WorkControl& control) {
            LegacyImport::Progress events;
            // Each table step updates the bar and the line of text, and a false return asks the
            // import to stop.
            events.onRows = [&control](const QString& table, qint64 done, qint64 total) {
                control.setProgress(done, total);
                control.setText(QStringLiteral("正在转换表 %1：%2 / %3 行").arg(table).arg(done).arg(total));
                return !control.cancelled();
            };
            events.idle = [&control] { return !control.cancelled(); };
            return LegacyImport::run(source, options, events, &summary, &error);
        });
    // Refused and Failed fall through to one critical message that carries the import's error
    // text.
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
