#include "DataCon.h"

#include "AppSettings.h"
#include "DatabaseSetup.h"
#include "ProgramFolder.h"
#include "ui/Prompt.h"

#include <QDir>
#include <QFileInfo>

bool TDataFrmCon::DataModuleCreate(const QString& programFolder, const AppSettings& settings, Prompt& prompt) {
    const QString path = ProgramFolder::databasePath(programFolder);
    if (!QFileInfo::exists(path)) {
        prompt.information(QStringLiteral("数据库文件没有找到，系统停止运行。"));
        return false;
    }
    // A file that is there but unreadable is told once, naming the file and the cause, instead of letting
    // every later query fail on its own.
    QString cause;
    if (!ADOConData.open(path, settings.databaseKey(), &cause) || !DatabaseSetup::upgrade(ADOConData, &cause)) {
        ADOConData.close();
        prompt.show({QStringLiteral("提示"),
                     QStringLiteral("数据库文件“%1”无法打开：%2。\n\n系统停止运行。")
                         .arg(QDir::toNativeSeparators(path), cause),
                     Prompt::Critical, Prompt::Ok, Prompt::Ok, nullptr});
        return false;
    }
    return true;
}
