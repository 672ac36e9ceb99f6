#include "NextNumber.h"

#include "db/Database.h"

#include <QVariant>
#include <algorithm>
#include <limits>

namespace {

// Plain digits without a leading zero, sign or blank: such a value sorts among its own length as its number
// does, and every value after it in the walk is lower.
bool plainDigits(const QString& text) {
    if (text.isEmpty() || text.front() < QLatin1Char('1') || text.front() > QLatin1Char('9'))
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The highest value a text of that many characters can stand for.
qint64 highestOfLength(qsizetype length) {
    qint64 highest = 0;
    for (qsizetype i = 0; i < length; ++i) {
        if (highest > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::numeric_limits<qint64>::max();
        highest = highest * 10 + 9;
    }
    return highest;
}

} // namespace

namespace NextNumber {

StoreResult after(Database& db, const QString& table, const QString& keyField, const QString& valueField,
                  const QVariant& keyValue, QString* next) {
    next->clear();
    const QString exactTable = db.tableName(table);
    const QString exactKey = exactTable.isEmpty() ? QString() : db.columnName(exactTable, keyField);
    const QString exactValue = exactTable.isEmpty() ? QString() : db.columnName(exactTable, valueField);
    if (exactKey.isEmpty() || exactValue.isEmpty())
        return StoreResult::refused(QStringLiteral("无法计算下一个编号：数据表或字段名称不正确。"));
    const QString value = Database::quoteIdentifier(exactValue);
    const QString sql = QStringLiteral("Select %1 From %2 Where %3=? Order By length(%1) Desc, %1 Collate Binary Desc "
                                       "Limit ? Offset ?")
                            .arg(value, Database::quoteIdentifier(exactTable), Database::quoteIdentifier(exactKey));
    bool found = false;
    qint64 highest = 0;
    // Pages that double: the first nearly always ends the walk; a set full of texts still ends in few trips.
    qint64 offset = 0;
    for (qint64 page = 16;; page = std::min<qint64>(page * 2, 65536)) {
        DbError why;
        Statement rows = db.prepare(sql, {keyValue, page, offset}, &why);
        if (!rows)
            return StoreResult::refused(QStringLiteral("无法计算下一个编号：") + db.describe(why));
        qint64 read = 0;
        bool over = false;
        for (int rc = rows.step(); rc != Statement::Done; rc = rows.step()) {
            if (rc != Statement::Row)
                return StoreResult::refused(QStringLiteral("无法计算下一个编号：") + db.engineWords());
            ++read;
            const QString text = rows.value(0).toString();
            // Texts only get shorter from here: once none of them can be higher, the walk is over.
            if (found && highest >= highestOfLength(text.size())) {
                over = true;
                break;
            }
            bool whole = false;
            const qint64 n = text.trimmed().toLongLong(&whole, 10);
            if (!whole || n == std::numeric_limits<qint64>::max())
                continue;
            if (!found || n > highest)
                highest = n;
            found = true;
            if (plainDigits(text)) {
                *next = QString::number(highest + 1);
                return StoreResult::done();
            }
        }
        if (over || read < page)
            break;
        offset += read;
    }
    if (found)
        *next = QString::number(highest + 1);
    return StoreResult::done();
}

} // namespace NextNumber
