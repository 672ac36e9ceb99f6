/*
 * Lays the text boxes of prepared pages onto one sheet grid for spreadsheet export, and reads cell
 * texts as numbers. build() gathers column edges from all pages at once, so every page shares one
 * set of columns. It then takes row edges page by page, stacking each page's rows below the
 * previous page's through firstRow. boundaries() merges near edges, and boundaryOf() maps a box
 * edge back to a boundary index.
 */
#include "PageTextGrid.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace reports::engine {

namespace {

// Edges closer than `tolerance` are one boundary: boxes drawn to line up do so within a hair.
QList<double> boundaries(QList<double> edges, double tolerance) {
    std::sort(edges.begin(), edges.end());
    QList<double> merged;
    // An edge is kept only when it lies more than the tolerance past the last kept boundary, so a
    // cluster is measured from its first edge. Edges 10, 10.6, 11.2 and 12.5 with tolerance 1 keep
    // 10, 11.2 and 12.5.
    for (double e : std::as_const(edges))
        if (merged.isEmpty() || e - merged.last() > tolerance)
            merged.append(e);
    return merged;
}

// The boundary an edge belongs to: the last one at or before it within the tolerance, else the nearest.
int boundaryOf(const QList<double>& bounds, double edge) {
    // The epsilon lets an edge equal to a boundary find it. Empty bounds, or an edge before the
    // first boundary, give 0.
    const auto it = std::upper_bound(bounds.begin(), bounds.end(), edge + 1e-9);
    int index = int(it - bounds.begin()) - 1;
    if (index < 0)
        return 0;
    // The nearer of the boundary at or before the edge and the one after it wins, and ties go to
    // the earlier. With bounds 10 and 11.2, edge 10.6 maps to 0 and edge 10.8 to 1.
    if (index + 1 < bounds.size() && bounds.at(index + 1) - edge < edge - bounds.at(index))
        ++index;
    return index;
}

bool isText(const DrawItem& d) {
    // Text items holding only whitespace take no cell and add no edges.
    return d.kind == DrawItem::Kind::Text && !d.plainText().trimmed().isEmpty();
}

} // namespace

PageTextGrid PageTextGrid::build(const QList<PreparedPage>& pages) {
    constexpr double ColumnTolerance = 1.0; // millimetres
    constexpr double RowTolerance = 0.5;
    PageTextGrid grid;
    QList<double> xs;
    for (const PreparedPage& p : pages)
        for (const DrawItem& d : p.items)
            if (isText(d)) {
                const QRectF r = d.rect.normalized();
                xs << r.left() << r.right();
            }
    const QList<double> columns = boundaries(xs, ColumnTolerance);
    // n boundaries give n − 1 widths. With no text at all, a single 20 mm column keeps lastColumn
    // from going negative.
    for (int i = 1; i < columns.size(); ++i)
        grid.columnWidthsMm << columns.at(i) - columns.at(i - 1);
    if (grid.columnWidthsMm.isEmpty())
        grid.columnWidthsMm << 20;

    int firstRow = 0;
    for (int page = 0; page < pages.size(); ++page) {
        QList<const DrawItem*> items;
        QList<double> ys;
        for (const DrawItem& d : pages.at(page).items)
            if (isText(d)) {
                items << &d;
                ys << d.rect.normalized().top() << d.rect.normalized().bottom();
            }
        grid.pageFirstRows << firstRow;
        const QList<double> rows = boundaries(ys, RowTolerance);
        // The sort is stable, so boxes in the same place keep their drawing order. Tops within the
        // row tolerance count as one line and are ordered by left edge.
        std::stable_sort(items.begin(), items.end(), [](const DrawItem* a, const DrawItem* b) {
            const QRectF ra = a->rect.normalized(), rb = b->rect.normalized();
            if (std::abs(ra.top() - rb.top()) > RowTolerance)
                return ra.top() < rb.top();
            return ra.left() < rb.left();
        });
        const int lastColumn = int(grid.columnWidthsMm.size()) - 1;
        for (const DrawItem* d : std::as_const(items)) {
            const QRectF r = d->rect.normalized();
            Cell c;
            c.page = page;
            c.item = d;
            // The last column is the right edge's boundary minus one, kept between the first
            // column and the grid's last. With boundaries 10, 50 and 90, a box from 10 to 90 spans
            // columns 0 to 1.
            c.column = std::min(boundaryOf(columns, r.left()), lastColumn);
            c.lastColumn = std::clamp(boundaryOf(columns, r.right()) - 1, c.column, lastColumn);
            const int top = boundaryOf(rows, r.top());
            c.row = firstRow + top;
            // Rows work the same way, offset by firstRow; a box thinner than the row tolerance
            // still takes its top row.
            c.lastRow = firstRow + std::max(top, boundaryOf(rows, r.bottom()) - 1);
            grid.cells << c;
        }
        for (int i = 1; i < rows.size(); ++i)
            grid.rowHeightsMm << rows.at(i) - rows.at(i - 1);
        // A page with no text (or a single edge) still takes a row, so that pages stay apart.
        if (rows.size() < 2)
            grid.rowHeightsMm << 5;
        // The next page starts below every row so far, including the 5 mm row of an empty page.
        firstRow = int(grid.rowHeightsMm.size());
    }
    return grid;
}

bool sheetNumber(const QString& raw, double* value, int* decimals, bool* grouped) {
    static const QRegularExpression plain(QStringLiteral("^-?(0|[1-9][0-9]{0,14})(\\.[0-9]{1,10})?$"));
    static const QRegularExpression thousands(
        QStringLiteral("^-?[1-9][0-9]{0,2}(,[0-9]{3}){1,4}(\\.[0-9]{1,10})?$"));
    const QString text = raw.trimmed();
    // The grouped pattern is tried first. A comma outside groups of three fails both patterns.
    const bool isGrouped = thousands.match(text).hasMatch();
    if (!isGrouped && !plain.match(text).hasMatch())
        return false;
    QString digits = text;
    // Commas are removed before conversion: "1,234.00" becomes "1234.00", giving value 1234, 2
    // decimals, grouped.
    digits.remove(QLatin1Char(','));
    bool ok = false;
    const double v = digits.toDouble(&ok);
    if (!ok)
        return false;
    const int point = digits.indexOf(QLatin1Char('.'));
    // Each output pointer may be null and is then left untouched.
    if (value)
        *value = v;
    if (decimals)
        *decimals = point < 0 ? 0 : int(digits.size()) - point - 1;
    if (grouped)
        *grouped = isGrouped;
    return true;
}

} // namespace reports::engine
