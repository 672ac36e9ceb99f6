#pragma once

#include <QString>

class AppContext;
class DataGrid;
class RecordSet;
class QWidget;

// 导出到Excel… of a list: asks where (the program folder and `name`.xlsx proposed), writes the rows under the
// columns the grid shows, with a busy cursor, and tells a failure. A cancelled dialog writes nothing.
void ExportGridToExcel(AppContext& ctx, const RecordSet& rows, const DataGrid& grid, const QString& name,
                       QWidget* parent);
