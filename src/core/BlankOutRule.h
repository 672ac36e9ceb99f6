#pragma once

#include "ui/GridRowStyle.h"

#include <QString>
#include <memory>

// The letter grids' row rule: a row whose blank-out field holds the integer 1 is drawn in red, struck-out
// 宋体 9 pt; NULL, 0 and every other value keep the default look. Pass it to DataGrid::setRowStyle. The
// field's index is looked up again only when the result set was reloaded with another shape.
class BlankOutRule {
public:
    explicit BlankOutRule(QString field = QStringLiteral("BlankOut"));

    std::optional<GridRowStyle> operator()(const RecordSet& rows, int row) const;

    static GridRowStyle strikeOutStyle();

private:
    QString m_field;
    std::shared_ptr<int> m_index; // shared by the copies a std::function makes
};
