/*
 * Runs the letter list's delete and blank-out commands on its current row, leaving the question,
 * the post and the failure message to the shared row-write helpers.
 */
#include "LetterCommands.h"

#include "core/AppContext.h"
#include "core/RowWrites.h"
#include "db/RecordSet.h"

namespace LetterCommands {

void DeleteLetter(AppContext& ctx, RecordSet& letters, QWidget* parent) {
    // With no rows there is no current letter, so nothing is asked or written.
    if (letters.recordCount() == 0)
        return;
    const QString question = QStringLiteral("你真的要删除介绍信：<") +
                             letters.fieldByName(QStringLiteral("ProjectName")).asString() +
                             QStringLiteral("> 吗?\n\n删除后将不能恢复此条介绍信。");
    AskDeleteCurrent(ctx.prompt, letters, question, QStringLiteral("删除介绍信失败："), parent, Prompt::Information);
}

void SetBlankOut(AppContext& ctx, RecordSet& letters, int value, QWidget* parent) {
    if (letters.recordCount() == 0)
        return;
    // Only the BlankOut column is written; every other column of the row stays as it was.
    PostRow(ctx.prompt, letters, RowWrite::Edit, {{QStringLiteral("BlankOut"), value}},
            QStringLiteral("保存作废标记失败："), parent, Prompt::Information);
}

} // namespace LetterCommands
