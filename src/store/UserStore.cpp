/*
 * Enforces who may add, rename, delete and re-right login users. Each write first takes the
 * target's name from the list's current row, then runs its rule against I_SysUser through heldBy
 * and countManagers, and only then edits that row and posts it. The operator and the connection
 * are fixed at construction and shared by every check. A list with no current row is refused
 * before any rule runs.
 */
#include "UserStore.h"

#include "core/AppContext.h"
#include "db/Database.h"
#include "db/RecordSet.h"

#include <utility>

namespace {


// Posts only when every field was set. Otherwise, or when the post fails, the last error is read
// first and the pending append or edit is then cancelled; the reason follows the caller's words.
StoreResult written(RecordSet& users, bool ok, const QString& failure) {
    if (ok && users.post())
        return StoreResult::done();
    const QString why = users.lastError();
    users.cancel();
    return StoreResult::refused(failure + why);
}

} // namespace

UserStore::UserStore(Database& db, Operator op) : m_db(db), m_op(std::move(op)) {}

UserStore::UserStore(const AppContext& ctx) : UserStore(ctx.connection(), {ctx.CurrentOperator, ctx.rights()}) {}

QString UserStore::newUserRightsText() const {
    // If the operator holds every right of the default text, a new user gets that text unchanged.
    // Otherwise each right of it is set only as far as the operator has it, so a new user never
    // starts above the operator.
    const RightSet usual = RightSet::fromText(defaultRightsText());
    if (usual.beyond(m_op.rights).isEmpty())
        return defaultRightsText();
    RightSet rights;
    for (Right r : usual.beyond(RightSet()))
        rights.set(r, m_op.rights.has(r));
    return rights.text();
}

QString UserStore::currentName(const RecordSet& users) {
    // A null string, not an empty one, marks a closed list or one with no current row; the writes
    // test it with isNull.
    return users.isOpen() && users.currentRow() >= 0 ? users.fieldByName(QStringLiteral("Name")).asString() : QString();
}

bool UserStore::heldBy(const QString& name, RightSet* held, QString* error) const {
    RecordSet rows(m_db);
    DbError failure;
    if (!rows.open(QStringLiteral("Select Pur From I_SysUser Where Name=?"), {name}, &failure)) {
        *error = rows.lastError();
        return false;
    }
    // The rights of every matching row are merged, so a name stored twice is judged by their
    // union. When no row matches, the result is an empty set.
    RightSet all;
    for (int r = 0; r < rows.recordCount(); ++r)
        for (Right right : RightSet::fromText(rows.text(r, 0)).beyond(RightSet()))
            all.set(right, true);
    *held = all;
    return true;
}

StoreResult UserStore::reachable(const QString& name, const QString& doing, RightSet* held) const {
    QString error;
    if (!heldBy(name, held, &error))
        return StoreResult::refused(QStringLiteral("无法读取用户“%1”的权限：%2").arg(name, error));
    // Any right the target holds that the operator lacks blocks the action, and the refusal lists
    // those rights.
    if (const QList<Right> more = held->beyond(m_op.rights); !more.isEmpty())
        return StoreResult::refused(QStringLiteral("用户“%1”拥有您没有的权限：%2。\r\r您不能%3。")
                                        .arg(name, RightSet::captions(more), doing));
    return StoreResult::done();
}

StoreResult UserStore::checkName(const QString& name, const QString& keeping) const {
    if (name.isEmpty())
        return StoreResult::refused(QStringLiteral("用户名不能为空，请输入用户名。"));
    // A null keeping means a new user. A rename that keeps the same name skips the count, which
    // would otherwise find the user itself.
    if (!keeping.isNull() && name == keeping)
        return StoreResult::done();
    QString error;
    bool ok = false;
    const qint64 same =
        m_db.scalar(QStringLiteral("Select Count(*) From I_SysUser Where Name=?"), {name}, &error, &ok).toLongLong();
    if (!ok)
        return StoreResult::refused(QStringLiteral("用户没有保存：") + error);
    if (same > 0)
        return StoreResult::refused(QStringLiteral("用户名“") + name + QStringLiteral("”已经存在，请换一个用户名。"));
    return StoreResult::done();
}

StoreResult UserStore::mayModify(const QString& name) const {
    // The delivered administrator is the way back into a program whose other users are lost: nobody else may
    // leave it with a password it does not know.
    if (name == deliveredAdministrator() && m_op.name != name)
        return StoreResult::refused(
            QStringLiteral("“%1”的用户名和密码只能由它自己修改（以“%1”登录后修改）。").arg(name));
    // After the rule for the delivered administrator, the usual reach rule applies: the target may
    // hold no right the operator lacks.
    RightSet held;
    return reachable(name, QStringLiteral("修改这个用户的用户名和密码"), &held);
}

StoreResult UserStore::mayDelete(const QString& name) const {
    RightSet held;
    if (StoreResult r = reachable(name, QStringLiteral("删除这个用户"), &held); !r)
        return r;
    // The last holder of user management cannot be deleted. A -1 from an unreadable table is also
    // at most one, so that case refuses too.
    if (held.has(Right::UserManagement) && countManagers() <= 1)
        return StoreResult::refused(QStringLiteral("“") + name +
                                    QStringLiteral("”是最后一个拥有“用户管理”权限的用户，不能删除。\r\r"
                                                   "请先给其他用户授予“用户管理”权限。"));
    return StoreResult::done();
}

StoreResult UserStore::mayGrant(const QString& name, const RightSet& rights) const {
    RightSet held;
    if (StoreResult r = reachable(name, QStringLiteral("修改这个用户的权限"), &held); !r)
        return r;
    // Granting checks both sides: the target's present rights must be within the operator's reach,
    // and the new set may hold nothing the operator lacks.
    if (const QList<Right> more = rights.beyond(m_op.rights); !more.isEmpty())
        return StoreResult::refused(QStringLiteral("您自己没有%1权限，不能把它授予用户“%2”。")
                                        .arg(RightSet::captions(more), name));
    // Taking user management away from its last holder would leave nobody able to give it back.
    if (held.has(Right::UserManagement) && !rights.has(Right::UserManagement) && countManagers() <= 1)
        return StoreResult::refused(QStringLiteral("“") + name +
                                    QStringLiteral("”是最后一个拥有“用户管理”权限的用户，不能取消这项权限。\r\r"
                                                   "请先给其他用户授予“用户管理”权限。"));
    return StoreResult::done();
}

StoreResult UserStore::add(RecordSet& users, const QString& name, const QString& hash) {
    if (StoreResult r = checkName(name); !r)
        return r;
    // Each setText runs only if the step before succeeded. The new row's rights come from
    // newUserRightsText, not from the caller.
    bool ok = users.append();
    ok = ok && users.setText(QStringLiteral("Name"), name);
    ok = ok && users.setText(QStringLiteral("Pass"), hash);
    ok = ok && users.setText(QStringLiteral("Pur"), newUserRightsText());
    return written(users, ok, QStringLiteral("用户没有保存："));
}

StoreResult UserStore::modify(RecordSet& users, const QString& name, const QString& hash) {
    // The current name is read before the edit, so the rules judge the user as stored, and a
    // rename that keeps that name passes checkName.
    const QString was = currentName(users);
    if (was.isNull())
        return StoreResult::refused(QStringLiteral("没有选中用户。"));
    if (StoreResult r = mayModify(was); !r)
        return r;
    if (StoreResult r = checkName(name, was); !r)
        return r;
    bool ok = users.edit();
    ok = ok && users.setText(QStringLiteral("Name"), name);
    ok = ok && users.setText(QStringLiteral("Pass"), hash);
    return written(users, ok, QStringLiteral("用户没有保存："));
}

StoreResult UserStore::remove(RecordSet& users) {
    const QString name = currentName(users);
    if (name.isNull())
        return StoreResult::refused(QStringLiteral("没有选中用户。"));
    if (StoreResult r = mayDelete(name); !r)
        return r;
    if (!users.deleteCurrent())
        return StoreResult::refused(QStringLiteral("用户没有删除：") + users.lastError());
    return StoreResult::done();
}

StoreResult UserStore::grant(RecordSet& users, const RightSet& rights) {
    const QString name = currentName(users);
    if (name.isNull())
        return StoreResult::refused(QStringLiteral("没有选中用户。"));
    if (StoreResult r = mayGrant(name, rights); !r)
        return r;
    // Only Pur is rewritten; the name and the password stay as they are.
    const bool ok = users.edit() && users.setText(QStringLiteral("Pur"), rights.text());
    return written(users, ok, QStringLiteral("权限没有保存："));
}

// Counts over the whole table, one row at a time, so a name stored twice with the right is counted
// twice.
int UserStore::countManagers() const {
    RecordSet all(m_db);
    if (!all.open(QStringLiteral("Select Pur From I_SysUser"), {}, nullptr))
        return -1;
    int managers = 0;
    for (int r = 0; r < all.recordCount(); ++r)
        managers += RightSet::fromText(all.text(r, 0)).has(Right::UserManagement) ? 1 : 0;
    return managers;
}
