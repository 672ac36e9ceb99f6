#pragma once

#include "StoreResult.h"
#include "core/Right.h"

#include <QString>

class AppContext;
class Database;
class RecordSet;

// The users who may log in (I_SysUser) and their rights, changed by an operator. Nobody reaches further than
// the rights he holds: an operator never renames, sets the password of, deletes or re-rights a user who holds a
// right he lacks, and never grants one; the delivered administrator's password is its own; someone always
// keeps 用户管理. The writes go through the user list's own result set (its current row), so a list on screen
// shows them at once; every rule reads the table, not the list.
class UserStore {
public:
    // Who asks: the logged-in operator with the rights of his session.
    struct Operator {
        QString name;
        RightSet rights;
    };

    UserStore(Database& db, Operator op);
    // The session's operator on the session's connection.
    explicit UserStore(const AppContext& ctx);

    // The user the program is delivered with.
    static QString deliveredAdministrator() { return QStringLiteral("系统管理员"); }
    // The rights text a new user has always been given: 介绍信修改 and 更改密码 ("P2=20" grants nothing).
    static QString defaultRightsText() { return QStringLiteral("P1=1\r\np12=1\r\nP2=20"); }
    // What a new user gets: that text, or, for an operator who lacks one of its rights, only those he holds.
    QString newUserRightsText() const;

    // A name a user may take: not empty (the caller has trimmed it), not another user's. keeping: the name the
    // user has now (a rename that keeps it is fine).
    StoreResult checkName(const QString& name, const QString& keeping = QString()) const;

    // Whether the operator may change the user named name (rename and new password), delete it, or set its
    // rights to rights. Asked before the dialog asks anything; the writes below ask again.
    StoreResult mayModify(const QString& name) const;
    StoreResult mayDelete(const QString& name) const;
    StoreResult mayGrant(const QString& name, const RightSet& rights) const;

    // users: the rows of I_SysUser. hash: HashPassword of what was typed.
    StoreResult add(RecordSet& users, const QString& name, const QString& hash);
    StoreResult modify(RecordSet& users, const QString& name, const QString& hash);
    StoreResult remove(RecordSet& users);
    StoreResult grant(RecordSet& users, const RightSet& rights);

    // How many users hold 用户管理; -1 when the table cannot be read.
    int countManagers() const;

private:
    // The rights of every row named name, together (an old table may hold a name twice); false when unread.
    bool heldBy(const QString& name, RightSet* held, QString* error) const;
    StoreResult reachable(const QString& name, const QString& doing, RightSet* held) const;
    static QString currentName(const RecordSet& users);

    Database& m_db;
    Operator m_op;
};
