#pragma once

class DataGrid;
class RecordSet;

// The list of operators that the user list and the rights dialog both show: one column 用户名 over the
// users' result set, "<无操作员>" while there is none.
void BindUserList(DataGrid* grid, RecordSet& users);
