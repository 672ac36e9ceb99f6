#include "LetterCommands.h"

#include "core/AppContext.h"
#include "db/RecordSet.h"
#include "store/LetterStore.h"
#include "ui/Prompt.h"

namespace LetterCommands {

namespace {
void tellRefusal(AppContext& ctx, const StoreResult& result, QWidget* parent) {
    if (!result)
        ctx.prompt.show({QStringLiteral("提示"), result.reason(), Prompt::Information, Prompt::Ok, Prompt::Ok, parent});
}
} // namespace

void DeleteLetter(AppContext& ctx, RecordSet& letters, QWidget* parent) {
    if (letters.recordCount() == 0)
        return;
    if (!ctx.prompt.askYesNoDefaultNo(LetterStore::deleteQuestion(letters), QStringLiteral("提示"), parent))
        return;
    tellRefusal(ctx, LetterStore(ctx.connection()).remove(letters), parent);
}

void SetBlankOut(AppContext& ctx, RecordSet& letters, int value, QWidget* parent) {
    if (letters.recordCount() == 0)
        return;
    tellRefusal(ctx, LetterStore(ctx.connection()).setVoided(letters, value != 0), parent);
}

} // namespace LetterCommands
