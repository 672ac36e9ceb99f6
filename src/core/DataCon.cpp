#include "DataCon.h"

#include "AppSettings.h"
#include "DatabaseSetup.h"
#include "DbMessages.h"
#include "ProgramFolder.h"
#include "ui/Prompt.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Why nothing could be saved to the database at path, or empty when it can be. The engine opens a file it may
// not write read-only without a word, and the rollback journal is made beside the file, so both the file and
// its folder must take writes.
QString readOnlyCause(const Database& db, const QString& path) {
    const QFileInfo file(path);
    if (db.isReadOnly() || !file.isWritable())
        return QStringLiteral("文件是只读的，修改无法保存");
    const QFileInfo folder(file.absolutePath());
    if (!folder.isWritable())
        return QStringLiteral("文件所在的文件夹“%1”是只读的，修改无法保存")
            .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    return {};
}

} // namespace

TDataFrmCon::TDataFrmCon() { ADOConData.setDescriber(&DbMessages::describe); }

bool TDataFrmCon::DataModuleCreate(const QString& programFolder, const AppSettings& settings, Prompt& prompt,
                                   Database::Access access) {
    const QString path = ProgramFolder::databasePath(programFolder);
    if (!QFileInfo::exists(path)) {
        prompt.information(QStringLiteral("数据库文件没有找到，系统停止运行。"));
        return false;
    }
    // A file that is there but unreadable, or that would refuse every change, is told once, naming the file
    // and the cause, instead of letting every later query or save fail on its own.
    DbError why;
    QString cause;
    if (!ADOConData.open(path, settings.databaseKey(), &why, access)) {
        cause = DbMessages::describe(why);
        if (!why.engineText.isEmpty())
            qWarning("Database not opened: %s", qPrintable(why.engineText));
    } else {
        cause = readOnlyCause(ADOConData, path);
        if (cause.isEmpty() && DatabaseSetup::upgrade(ADOConData, &cause))
            return true;
    }
    ADOConData.close();
    if (why.kind == DbError::Kind::Damaged) {
        prompt.show({QStringLiteral("提示"), DbMessages::damagedFile(path) + QStringLiteral("\n\n系统停止运行。"),
                     Prompt::Critical, Prompt::Ok, Prompt::Ok, nullptr});
        return false;
    }
    prompt.show({QStringLiteral("提示"),
                 QStringLiteral("数据库文件“%1”无法打开：%2。\n\n系统停止运行。").arg(QDir::toNativeSeparators(path), cause),
                 Prompt::Critical, Prompt::Ok, Prompt::Ok, nullptr});
    return false;
}
