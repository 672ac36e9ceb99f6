/*
 * Caps editor fields at their column sizes without cutting text already stored.
 */
#include "TextLimits.h"

#include "db/ColumnSizes.h"
#include "db/RecordSet.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

void LimitTextFields(const RecordSet& rows, const QString& table, const QList<TextField>& fields) {
    for (const TextField& f : fields) {
        const int index = rows.fieldIndex(f.column);
        // A column missing from the result set is treated as Text, so it still gets a limit.
        const FieldKind kind = index >= 0 ? rows.fieldKind(index) : FieldKind::Text;
        const int size = ColumnSizes::maxChars(table, f.column, kind);
        if (size <= 0)
            continue;
        QLineEdit* edit = qobject_cast<QLineEdit*>(f.widget);
        if (!edit)
            if (auto* combo = qobject_cast<QComboBox*>(f.widget))
                edit = combo->lineEdit();
        if (!edit)
            continue;
        // Setting the limit puts the cursor at the end; the field keeps showing the start of its text.
        const int cursor = edit->cursorPosition();
        // For example, a column of 10 characters holding 12 stored characters gets a limit of 12.
        edit->setMaxLength(std::max(size, int(edit->text().size())));
        edit->setCursorPosition(cursor);
    }
}
