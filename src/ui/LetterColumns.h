#pragma once

#include "GridColumn.h"

#include <QList>

// The column tables of the two views of the letter rows, shared by the main window's grids and the search
// dialogs that show the same columns. Positions are the indexes the stored column layout addresses.
namespace LetterColumns {

// The letter grid: 29 columns, the last (BlankOut) hidden; the count under RefNumber and the sums under the
// four amounts.
QList<GridColumn> refList();
// The power-of-attorney grid: 13 columns, the last (BlankOut) hidden; the count under RefNumber.
QList<GridColumn> powerOfAttorney();

inline constexpr char countFormat[] = "共：####张";
inline constexpr char sumFormat[] = "####.##元";

} // namespace LetterColumns
