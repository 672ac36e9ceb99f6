#pragma once

class DataGrid;
class Database;
class RecordSet;

// The list of operators that the user list and the rights dialog both show: one column 用户名 over the
// users' result set, "<无操作员>" while there is none.
void BindUserList(DataGrid* grid, RecordSet& users);

// How many rows of I_SysUser grant user management, read from the table by the login's rule; -1 when the
// table cannot be read. Guards that keep someone able to manage users ask this, never a list on screen.
int CountUserManagers(Database& db);
