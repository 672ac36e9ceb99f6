#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The rights text of I_SysUser.Pur: lines "key=value" separated by CR LF (a lone CR or LF also ends a line).
// Read the way the login reads it: key names compare without case, the first line of a key wins, and only the
// value "1" grants.
namespace UserRights {

constexpr int kCount = 16;

// What a new user gets: 介绍信修改 and 更改密码. P2 is present with "20" and therefore not granted.
inline QString defaultText() { return QStringLiteral("P1=1\r\np12=1\r\nP2=20"); }

// The captions of the sixteen rights; item i stands for the key "P" + (i + 1), by position alone.
QStringList captions();
inline QString keyOf(int item) { return QStringLiteral("P%1").arg(item + 1); }

// The value of key in text, or an empty null string when no line names it.
QString valueOf(const QString& text, const QString& key);
inline bool grants(const QString& text, const QString& key) { return valueOf(text, key) == QLatin1String("1"); }

// Sixteen flags, item i for key P(i + 1).
QList<bool> ticked(const QString& text);
// All sixteen lines in order, each followed by CR LF, whatever the earlier text held.
QString textOf(const QList<bool>& ticked);

// The right that lets an operator manage users: the program must always keep someone who holds it.
inline QString managerKey() { return QStringLiteral("P13"); }

} // namespace UserRights
