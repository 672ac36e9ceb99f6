#include "ChineseCollation.h"

#include <sqlcipher/sqlite3.h>

#include <QCollator>
#include <QLocale>
#include <QStringView>

namespace {

const QCollator& collator() {
    static const QCollator c = [] {
        QCollator made(QLocale(QLocale::Chinese, QLocale::China));
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(true);
        return made;
    }();
    return c;
}

// The engine hands the text in the machine's UTF-16, so it is compared where it lies, without a copy.
int compare(void*, int lengthA, const void* a, int lengthB, const void* b) {
    const QStringView left(static_cast<const char16_t*>(a), lengthA / 2);
    const QStringView right(static_cast<const char16_t*>(b), lengthB / 2);
    const int order = collator().compare(left, right);
    if (order != 0)
        return order;
    // Equal to the collator (case, or characters it ignores): keep a total order, so sorting stays stable
    // from one run to the next.
    return left.compare(right);
}

} // namespace

namespace ChineseCollation {

bool install(sqlite3* db) {
    return db && sqlite3_create_collation_v2(db, kName, SQLITE_UTF16_ALIGNED, nullptr, compare, nullptr) == SQLITE_OK;
}

} // namespace ChineseCollation
