#include "StoreResult.h"

StoreResult StoreResult::refused(const QString& reason) {
    StoreResult result;
    // A refusal always carries words: an empty reason would read as success.
    result.m_reason = reason.isEmpty() ? QStringLiteral("操作未完成。") : reason;
    return result;
}
