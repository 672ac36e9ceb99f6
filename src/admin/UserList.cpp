/*
 * Binds the operator grid with its single Name column, and counts the I_SysUser rows whose Pur
 * grants user management by testing each with UserRights::grants.
 */
#include "UserList.h"

#include "UserRights.h"
#include "db/Database.h"
#include "db/RecordSet.h"
#include "ui/ListGrid.h"

void BindUserList(DataGrid* grid, RecordSet& users) {
    GridColumn name;
    name.field = QStringLiteral("Name");
    name.caption = QStringLiteral("用户名");
    BindListGrid(grid, users, {name}, QStringLiteral("<无操作员>"));
}

int CountUserManagers(Database& db) {
    RecordSet all(db);
    // No error text is asked for, so a failed read shows only as -1.
    if (!all.open(QStringLiteral("Select Pur From I_SysUser"), {}, nullptr))
        return -1;
    int managers = 0;
    for (int r = 0; r < all.recordCount(); ++r)
        managers += UserRights::grants(all.text(r, 0), UserRights::managerKey()) ? 1 : 0;
    return managers;
}
