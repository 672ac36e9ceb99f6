#pragma once

#include "ui/XlsxExport.h"

#include <QString>

class AppContext;
class DataGrid;
class RecordSet;
class QWidget;

// How a list of letters marks the voided ones in a workbook; lists without the column mark nothing.
XlsxExport::MarkedRows VoidedLetters();

// 导出到Excel… of a list: asks where (the program folder and `name`.xlsx proposed), writes the rows under the
// columns the grid shows (voided letters marked), on a worker behind a progress window, and tells a failure. A cancelled dialog writes nothing.
void ExportGridToExcel(AppContext& ctx, const RecordSet& rows, const DataGrid& grid, const QString& name,
                       QWidget* parent);
