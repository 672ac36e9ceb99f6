#include "CompactCommand.h"

#include "DatabaseBackup.h"
#include "ServerTidy.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/MainHost.h"
#include "core/ProgramFolder.h"
#include "db/Database.h"
#include "db/SecondConnection.h"
#include "ui/BackgroundTask.h"
#include "ui/Prompt.h"


void RunCompactCommand(AppContext& ctx, MainHost& host, QWidget* parent) {
    // The letter list's statement, to show the same letters afterwards; with no account set open there is
    // nothing to show again.
    TADOClass& refList = host.RefListQuery();
    const QString sql = refList.GetSQL();
    const QVariantList params = refList.GetParams();
    const bool reload = ctx.CurrentItemID != 0 && !sql.isEmpty();

    // The clerk decides before the database closes: rewriting it takes a while, and a damaged one may come back
    // without the rows that can no longer be read.
    // On a server nothing is closed or rewritten: the server tidies its tables while the others work on.
    const QString question =
        ctx.connection().isServer()
            ? QStringLiteral("压缩修复将整理数据库服务器上的数据表并更新统计信息，其他用户可以继续工作。\n\n是否开始压缩修复？")
            : QStringLiteral("压缩修复将关闭数据库，重写数据库文件后再打开，期间不能进行其他操作。\n"
                             "如果数据库文件已损坏，修复只能保留仍能读出的记录，损坏部分的记录可能丢失；"
                             "有记录丢失时会先列出各数据表修复前后的记录数请您确认，"
                             "损坏的文件将保留在 Backup 文件夹中。\n\n是否开始压缩修复？");
    if (ctx.prompt.show({QStringLiteral("提示"), question, Prompt::Question, Prompt::Yes | Prompt::No, Prompt::Yes,
                         parent}) != Prompt::Yes)
        return;

    const QString path = ProgramFolder::databasePath(ctx.programFolder);
    const QByteArray key = ctx.settings.databaseKey();
    Database& db = ctx.connection();
    QString error;

    if (db.isServer()) {
        // The server keeps its own files: compacting is its VACUUM, with no copy and no lock file, while the
        // other clerks go on working. It tidies only the tables this account owns, the rest are named; it runs on
        // a connection of its own, as all long work does.
        struct Tidied {
            bool ok = false;
            QString error;
            ServerTidy::Outcome outcome;
        };
        const Tidied done = BackgroundTask::run(
            {parent, QStringLiteral("提示"), QStringLiteral("正在整理数据库服务器上的数据表……")}, [&](WorkControl&) {
                Tidied out;
                Database own;
                out.ok = SecondConnection::open(own, db, key, &out.error) && ServerTidy::run(own, &out.outcome, &out.error);
                return out;
            });
        if (!done.ok)
            ctx.prompt.show({QStringLiteral("提示"), QStringLiteral("压缩修复系统数据库失败！\n\n") + done.error,
                             Prompt::Critical, Prompt::Ok, Prompt::Ok, parent});
        else if (done.outcome.complete())
            ctx.prompt.information(done.outcome.describe(), QStringLiteral("提示"), parent);
        else
            ctx.prompt.show({QStringLiteral("提示"), done.outcome.describe(), Prompt::Warning, Prompt::Ok, Prompt::Ok,
                             parent});
        return;
    }

    db.close();
    // The file is rewritten on a worker; a damaged one is shown to the clerk, on the window's thread, before
    // anything replaces it.
    const DatabaseBackup::CompactResult result = BackgroundTask::run(
        {parent, QStringLiteral("提示"), QStringLiteral("正在压缩修复数据库……")}, [&](WorkControl& control) {
            return DatabaseBackup::compact(
                path, key, DatabaseBackup::backupFolder(ctx.programFolder),
                [&](const DatabaseBackup::RepairReport& report) {
                    bool yes = false;
                    control.onWindowThread([&] {
                        yes = ctx.prompt.show({QStringLiteral("提示"),
                                               report.describe() +
                                                   QStringLiteral("\n\n是否用读出的数据替换损坏的数据库？"
                                                                  "（损坏的文件将保留在 Backup 文件夹中）"),
                                               Prompt::Warning, Prompt::Yes | Prompt::No, Prompt::No, parent,
                                               report.details}) == Prompt::Yes;
                    });
                    return yes;
                },
                &error);
        });
    QString reopenError;
    const bool reopened = db.open(path, key, &reopenError);

    if (reopened && reload)
        host.OpenRefList(sql, params);
    if (!reopened) {
        ctx.prompt.show({QStringLiteral("提示"),
                         QStringLiteral("压缩修复系统数据库失败！\n\n数据库无法重新打开：") + reopenError +
                             QStringLiteral("。请退出后重新启动本软件。"),
                         Prompt::Critical, Prompt::Ok, Prompt::Ok, parent});
        return;
    }
    switch (result) {
    case DatabaseBackup::CompactResult::Compacted:
    case DatabaseBackup::CompactResult::Repaired:
        ctx.prompt.information(QStringLiteral("压缩修复系统数据库成功！"), QStringLiteral("提示"), parent);
        break;
    case DatabaseBackup::CompactResult::Declined:
        ctx.prompt.show({QStringLiteral("提示"), QStringLiteral("压缩修复系统数据库失败！\n\n损坏的数据库没有被替换。"),
                         Prompt::Critical, Prompt::Ok, Prompt::Ok, parent});
        break;
    case DatabaseBackup::CompactResult::Failed:
        ctx.prompt.show({QStringLiteral("提示"), QStringLiteral("压缩修复系统数据库失败！\n\n") + error,
                         Prompt::Critical, Prompt::Ok, Prompt::Ok, parent});
        break;
    }
}
