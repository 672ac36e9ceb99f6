/*
 * Reads the letter grid's column layout from S_ColConfig and applies it to the default columns by
 * position. stored() filters out rows outside the grid; columns() overlays the remaining rows on
 * refListColumns().
 */
#include "RefListLayout.h"

#include "RefListColumns.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "db/RecordSet.h"

namespace RefListLayout {

QList<RefColumnLayout> stored(AppContext& ctx) {
    QList<RefColumnLayout> layout;
    TADOClass query(ctx.connection(), ctx.prompt);
    if (!query.Search(QStringLiteral("Select * From S_ColConfig")))
        return layout;
    RecordSet& rs = query.Query();
    // first() returns false on an empty table, so no rows give an empty layout and the default
    // columns.
    for (bool more = rs.first(); more; more = rs.next()) {
        const FieldValue index = rs.fieldByName(QStringLiteral("Index"));
        // A row that names no position of the letter grid has nothing to lay out.
        if (index.isNull() || index.asInteger() < 0 || index.asInteger() >= kRefListColumnCount)
            continue;
        layout << RefColumnLayout{int(index.asInteger()), int(rs.fieldByName(QStringLiteral("ColWidth")).asInteger()),
                                  rs.fieldByName(QStringLiteral("ColName")).asString(),
                                  rs.fieldByName(QStringLiteral("IsShow")).asBool()};
    }
    return layout;
}

// Rows are applied in order, so a later row for the same position overwrites an earlier one. The
// caption and visibility are always replaced, while a width of 0 keeps the default.
QList<GridColumn> columns(const QList<RefColumnLayout>& layout) {
    QList<GridColumn> result = refListColumns();
    for (const RefColumnLayout& l : layout) {
        // Precondition: the position is within 0 to 28, which stored() guarantees. Any other
        // position would index past the list.
        GridColumn& c = result[l.position];
        if (l.width >= 1)
            c.width = l.width;
        c.caption = l.caption;
        c.hidden = !l.visible;
    }
    return result;
}

} // namespace RefListLayout
