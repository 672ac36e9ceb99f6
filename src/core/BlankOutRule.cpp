/*
 * The grid row rule that strikes out blanked rows. It caches the field's column index in a shared
 * int, so every copy reuses one lookup.
 */
#include "BlankOutRule.h"

#include "db/RecordSet.h"
#include "ui/MarkedRows.h"

BlankOutRule::BlankOutRule(QString field) : m_field(std::move(field)), m_index(std::make_shared<int>(-1)) {}

std::optional<GridRowStyle> BlankOutRule::operator()(const RecordSet& rows, int row) const {
    int& index = *m_index;
    // The cached index is trusted only while it is in range and still names the field; otherwise
    // it is looked up again, and becomes -1 when the field is absent.
    if (index < 0 || index >= rows.fieldCount() ||
        rows.fieldName(index).compare(m_field, Qt::CaseInsensitive) != 0)
        index = rows.fieldIndex(m_field);
    if (index < 0)
        return std::nullopt;
    const bool blanked = MarkedRows::holdsMark(rows.value(row, index));
    if (!blanked)
        return std::nullopt;
    static const GridRowStyle style = strikeOutStyle();
    return style;
}

GridRowStyle BlankOutRule::strikeOutStyle() {
    GridRowStyle style;
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    font.setStrikeOut(true);
    style.font = font;
    style.text = QColor(255, 0, 0);
    return style;
}
