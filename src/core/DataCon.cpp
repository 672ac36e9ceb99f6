#include "DataCon.h"

#include "AppSettings.h"
#include "DatabaseSetup.h"
#include "DbMessages.h"
#include "ProgramFolder.h"
#include "ServerLogin.h"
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

TDataFrmCon::TDataFrmCon() {
    ADOConData.setDescriber(&DbMessages::describe);
    askServerPassword = &ServerLogin::askPassword;
}

bool TDataFrmCon::openServer(const AppSettings& settings, Prompt& prompt) {
    ServerSettings server = settings.serverSettings();
    DbError why;
    QString reason;
    // libpq's password file first; then the user, as often as the server refuses and they do not give up.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (ADOConData.openServer(server, &why)) {
            QString cause;
            if (DatabaseSetup::upgrade(ADOConData, &cause))
                return true;
            ADOConData.close();
            prompt.show({QStringLiteral("提示"),
                         QStringLiteral("数据库服务器“%1”上的数据库无法使用：%2。\n\n系统停止运行。").arg(server.display(), cause),
                         Prompt::Critical, Prompt::Ok, Prompt::Ok, nullptr});
            return false;
        }
        if (why.kind != DbError::Kind::ServerLogin || !askServerPassword)
            break;
        // The first question needs no reason, unless a password the clerk never typed was refused.
        reason = attempt == 0 && server.password.isEmpty() && why.field.isEmpty() ? QString() : DbMessages::describe(why);
        const QString password = askServerPassword(server, reason);
        if (password.isEmpty())
            return false;
        server.password = password;
    }
    if (!why.engineText.isEmpty())
        qWarning("Database server not reached: %s", qPrintable(why.engineText));
    const QString cause = DbMessages::describeConnect(why);
    prompt.show({QStringLiteral("提示"),
                 QStringLiteral("无法连接数据库服务器“%1”：%2。\n\n系统停止运行。").arg(server.display(), cause),
                 Prompt::Critical, Prompt::Ok, Prompt::Ok, nullptr});
    return false;
}

bool TDataFrmCon::DataModuleCreate(const QString& programFolder, const AppSettings& settings, Prompt& prompt,
                                   Database::Access access) {
    if (settings.usesServer())
        return openServer(settings, prompt);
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
