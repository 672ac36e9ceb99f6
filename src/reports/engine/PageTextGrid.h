#pragma once

#include "PreparedPage.h"

#include <QList>
#include <QString>

namespace reports::engine {

// The prepared pages as a grid of cells, for the spreadsheet export: every edge of a text box on any page
// becomes a column boundary (across the sheet) or, page by page, a row boundary, so that each box lies in
// a range of cells at its place on the page, and the pages follow one another down the sheet.
struct PageTextGrid {
    struct Cell {
        int row = 0, column = 0;       // first cell
        int lastRow = 0, lastColumn = 0; // last cell of the box's range (the same cell for a small box)
        int page = 0;
        const DrawItem* item = nullptr;
    };
    QList<double> columnWidthsMm;
    QList<double> rowHeightsMm;
    QList<int> pageFirstRows; // the sheet row each page starts at
    QList<Cell> cells;        // in page order, top to bottom, left to right

    static PageTextGrid build(const QList<PreparedPage>& pages);
};

// A text as a spreadsheet number, when it is one written plainly ("1200", "-3.5", "1,234.00"): *decimals is
// the number of digits after the point, *grouped whether thousands were separated. Texts a reader would keep
// as text stay text: a leading zero ("007"), more than 15 digits (an ID number), signs or units around it.
bool sheetNumber(const QString& text, double* value, int* decimals, bool* grouped);

} // namespace reports::engine
