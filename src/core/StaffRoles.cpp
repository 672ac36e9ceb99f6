/*
 * Maps a role number to its staff table and caption through one fixed array.
 */
#include "StaffRoles.h"

#include <iterator>

namespace {

struct RoleRow {
    const char* table;
    const char* caption;
};

// Indexed by role number - 1.
constexpr RoleRow Roles[] = {
    {"E_Transactor", "业务主办人"},
    {"E_Auditing", "审批人"},
    {"E_XMJL", "项目经理"},
    {"E_JSFZR", "技术负责人"},
    {"E_SGR", "施工员"},
    {"E_ZJR", "质检员"},
    {"E_AQR", "安全员"},
};
// Fails the build when the array and StaffRoleCount disagree.
static_assert(std::size(Roles) == StaffRoleCount);

const RoleRow* rowOf(int role) {
    // 0, 8 or any other number outside 1 to 7 gives null, and so empty names.
    return role >= 1 && role <= StaffRoleCount ? &Roles[role - 1] : nullptr;
}

} // namespace

QString StaffTable(int role) {
    const RoleRow* r = rowOf(role);
    return r ? QString::fromLatin1(r->table) : QString();
}

QString StaffCaption(int role) {
    const RoleRow* r = rowOf(role);
    return r ? QString::fromUtf8(r->caption) : QString();
}
