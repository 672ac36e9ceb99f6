#pragma once

#include "GridColumn.h"
#include "MarkedRows.h"

#include <QList>
#include <QString>

class DataGrid;
class RecordSet;

// Lists handed to the finance office as spreadsheets: the rows of a result set under the columns a grid
// shows, with numbers as numbers (amounts to two decimals), dates as dates and text as text, a bold header
// row that stays in view, widths close to the grid's and a total row like the grid's footer. The file is
// written beside the target and renamed onto it, so a failed export never leaves half a file under the name.
namespace XlsxExport {

// Marked rows (voided letters) are written in grey and struck through, with the label in a last column of that
// caption, left out of the sums, and the count says how many of them it includes.
using MarkedRows = ::MarkedRows;

// The grid's shown columns in its order, with the captions and widths it shows now.
QList<GridColumn> visibleColumns(const DataGrid& grid);

// False with a reason (in Chinese) when the file could not be written; the target is then untouched.
bool write(const RecordSet& rows, const QList<GridColumn>& columns, const QString& sheetName, const QString& path,
           QString* error, const MarkedRows& marked = {});

} // namespace XlsxExport
