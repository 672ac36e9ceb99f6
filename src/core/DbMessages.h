#pragma once

#include "db/DbError.h"

#include <QString>

// The words the user reads for a reason the data layer gives. The data module installs describe() on its
// connection, so every reason that reaches a box, whoever shows it, reads the same.
namespace DbMessages {

QString describe(const DbError& error);

// The reason a connection to a database server was not made, for "无法连接数据库服务器“…”：" to go before:
// describe(), except that a database without the program's tables asks for init.
QString describeConnect(const DbError& error);

// What the clerk reads when the database file at path proves damaged, whatever was being done with it.
QString damagedFile(const QString& path);

} // namespace DbMessages
