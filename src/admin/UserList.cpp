#include "UserList.h"

#include "db/RecordSet.h"
#include "ui/ListGrid.h"

void BindUserList(DataGrid* grid, RecordSet& users) {
    GridColumn name;
    name.field = QStringLiteral("Name");
    name.caption = QStringLiteral("用户名");
    BindListGrid(grid, users, {name}, QStringLiteral("<无操作员>"));
}
