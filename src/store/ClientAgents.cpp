/*
 * Saves and deletes client agents through the caller's open list, leaving the row writing to
 * RowPost. deleteQuestion supplies the confirmation text shown before remove.
 */
#include "ClientAgents.h"

#include "RowPost.h"

#include "core/PubModule.h"
#include "db/RecordSet.h"

namespace ClientAgents {

StoreResult save(RecordSet& rows, EditMode mode, const Agent& agent) {
    // Only the blank test uses the trimmed name; the name is stored as typed.
    if (TrimBlanks(agent.name).isEmpty())
        return StoreResult::refused(QStringLiteral("错误：姓名不能为空。请重新输入姓名？"), QStringLiteral("Name"));
    // Modify falls back to appending when the list is empty or stands on no row, e.g. Modify on an
    // empty register adds the agent.
    const bool adding = mode == EditMode::Add || rows.recordCount() == 0 || rows.currentRow() < 0;
    return RowPost::post(rows, adding ? RowWrite::Append : RowWrite::Edit,
                         {{QStringLiteral("Name"), agent.name},
                          {QStringLiteral("Sex"), agent.sex},
                          {QStringLiteral("Age"), agent.age},
                          {QStringLiteral("Branch"), agent.branch},
                          {QStringLiteral("Duty"), agent.duty},
                          {QStringLiteral("Company"), agent.company},
                          {QStringLiteral("CardID"), agent.cardId}},
                         QStringLiteral("委托代理人资料没有保存："));
}

QString deleteQuestion(const QString& name) {
    // The two QChar(13) put a blank line between the question and the warning.
    return QStringLiteral("你真的要删除委托代理人:\"") + name + QStringLiteral("\"吗？") + QChar(13) + QChar(13) +
           QStringLiteral("删除后将不能恢复此信息。");
}

StoreResult remove(RecordSet& rows) {
    return RowPost::removeCurrent(rows, QStringLiteral("委托代理人没有删除："));
}

} // namespace ClientAgents
