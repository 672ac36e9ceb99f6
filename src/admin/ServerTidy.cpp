/*
 * Runs 压缩修复 against a PostgreSQL server. One catalog query lists the current schema's ordinary
 * tables, each with its owner, the login account and whether this account may vacuum it. Each
 * permitted table then gets VACUUM (ANALYZE), while the rest are collected together with their
 * owners. describe picks one of four messages from which lists are empty.
 */
#include "ServerTidy.h"

#include "db/Database.h"
#include "db/RecordSet.h"

namespace ServerTidy {

QString Outcome::describe() const {
    // Both lists are empty only when the schema has no ordinary tables.
    if (tidied.isEmpty() && skipped.isEmpty())
        return QStringLiteral("数据库服务器“%1”上没有本系统的数据表，压缩修复没有可整理的内容。").arg(server);
    if (tidied.isEmpty())
        return QStringLiteral("压缩修复没有进行：数据库服务器“%1”只允许数据表的所有者（%2）整理数据表，"
                              "当前登录的帐户“%3”不是所有者。\n\n请用所有者帐户（建立数据表时运行 init 的帐户）"
                              "登录后再压缩修复，或请服务器管理员执行 VACUUM (ANALYZE)。")
            .arg(server, owners.join(QStringLiteral("、")), account);
    if (skipped.isEmpty())
        return QStringLiteral("压缩修复系统数据库成功！\n\n已整理数据库服务器“%1”上的数据表并更新统计信息。").arg(server);
    return QStringLiteral("压缩修复只完成了一部分。\n\n已整理数据库服务器“%1”上的 %2 张数据表；"
                              "以下 %3 张数据表没有整理，因为当前登录的帐户“%4”不是它们的所有者（%5）：%6。\n\n"
                              "请用所有者帐户登录后再压缩修复，或请服务器管理员执行 VACUUM (ANALYZE)。")
                   .arg(server)
                   .arg(tidied.size())
                   .arg(skipped.size())
        .arg(account, owners.join(QStringLiteral("、")), skipped.join(QStringLiteral("、")));
}

bool run(Database& server, Outcome* outcome, QString* error) {
    *outcome = Outcome();
    outcome->server = server.serverName();
    LongWork unlimited(server); // a large table takes its time
    // The rights VACUUM asks for: the table's owner (roles inherited count), the database's owner, a superuser.
    RecordSet tables(server);
    if (!tables.open(QStringLiteral(
                         "SELECT k.relname, pg_get_userbyid(k.relowner), current_user, "
                         "pg_has_role(k.relowner, 'USAGE') "
                         "OR (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) "
                         "OR pg_has_role((SELECT datdba FROM pg_database WHERE datname = current_database()), 'USAGE') "
                         "FROM pg_class k WHERE k.relnamespace = current_schema()::regnamespace AND k.relkind = 'r' "
                         "ORDER BY k.relname"),
                     {}, error))
        return false;
    for (int r = 0; r < tables.recordCount(); ++r) {
        const QString table = tables.text(r, 0);
        // The same current_user comes back on every row. With no tables, account stays empty, and
        // the first message does not use it.
        outcome->account = tables.text(r, 2);
        // The fourth column is the OR of the three rights. When it is false the table is set
        // aside, and each owner is named once: two skipped tables of one owner give two skipped
        // entries and one owner.
        if (tables.value(r, 3).toLongLong() == 0) {
            outcome->skipped << table;
            if (!outcome->owners.contains(tables.text(r, 1)))
                outcome->owners << tables.text(r, 1);
            continue;
        }
        // The table name is quoted as an identifier because it cannot be passed as a parameter.
        // The first failing VACUUM ends the run, with the tables done so far already in the
        // outcome.
        if (!server.exec(QStringLiteral("VACUUM (ANALYZE) ") + Database::quoteIdentifier(table), {}, error))
            return false;
        outcome->tidied << table;
    }
    return true;
}

} // namespace ServerTidy
