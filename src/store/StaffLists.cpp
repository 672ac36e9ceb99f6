/*
 * Edits one staff role's list of names through the caller's open result set. save trims the name,
 * compares it with every row already loaded in that set, and then appends it or edits the current
 * row. remove deletes the current row.
 */
#include "StaffLists.h"

#include "RowPost.h"

#include "core/PubModule.h"
#include "db/RecordSet.h"

namespace StaffLists {

StoreResult save(RecordSet& rows, EditMode mode, const QString& name, const QString& roleCaption) {
    const QString trimmed = TrimBlanks(name);
    if (trimmed.isEmpty())
        return StoreResult::refused(QStringLiteral("请输入人员姓名。"), QStringLiteral("Name"));
    const int column = rows.fieldIndex(QStringLiteral("Name"));
    for (int row = 0; row < rows.recordCount(); ++row) {
        // When modifying, the current row is the one being changed, so a name left unchanged is
        // not counted as a duplicate of itself.
        if (mode == EditMode::Modify && row == rows.currentRow())
            continue;
        if (TrimBlanks(rows.text(row, column)) == trimmed)
            return StoreResult::refused(
                QStringLiteral("“%1”已经在%2名单中，不能重复添加。").arg(trimmed, roleCaption), QStringLiteral("Name"));
    }
    return RowPost::post(rows, mode == EditMode::Add ? RowWrite::Append : RowWrite::Edit,
                         {{QStringLiteral("Name"), trimmed}}, QStringLiteral("人员姓名没有保存："));
}

QString deleteQuestion(const QString& name) {
    return QStringLiteral("你真的要删除:\"") + name + QStringLiteral("\"吗？") + QChar(13) + QChar(13) +
           QStringLiteral("删除后将不能恢复此信息。");
}

StoreResult remove(RecordSet& rows) {
    return RowPost::removeCurrent(rows, QStringLiteral("人员没有删除："));
}

} // namespace StaffLists
