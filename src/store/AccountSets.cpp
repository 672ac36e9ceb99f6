/*
 * Keeps the account sets of R_Item, one per company and year. check refuses a blank company name,
 * or a year the same company already has another set for, before save writes Year, YearText and
 * CorpName through RowPost. letterCount and deleteQuestion give the count and the wording a caller
 * shows before remove. remove deletes the set the passed list stands on, together with its
 * letters, inside one transaction.
 */
#include "AccountSets.h"

#include "RowPost.h"

#include "db/Database.h"
#include "db/RecordSet.h"

#include <QVariant>

AccountSets::AccountSets(Database& db) : m_db(db) {}

StoreResult AccountSets::check(int year, const QString& corpName, qint64 self) {
    // The trimmed name is used both for the empty test and for the query, which also trims the
    // stored name, so " Acme " and "Acme" count as the same company.
    const QString corp = corpName.trimmed();
    if (corp.isEmpty())
        return StoreResult::refused(QStringLiteral("请输入企业名称：每个介绍信帐套都属于一个公司。"),
                                    QStringLiteral("CorpName"));
    QString why;
    bool ok = false;
    // ItemID<>self leaves out the row being edited, so saving a set again under its own year does
    // not collide with itself.
    const QVariant other =
        m_db.scalar(QStringLiteral("Select ItemID From R_Item where Year=? and trim(CorpName)=? and ItemID<>?"),
                    {year, corp, self}, &why, &ok);
    // A failed query refuses the save rather than passing as "no other set".
    if (!ok)
        return StoreResult::refused(QStringLiteral("帐套资料没有保存：") + why);
    // Any non-null ItemID found means the company already has a different set for that year.
    if (other.isValid() && !other.isNull())
        return StoreResult::refused(
            QStringLiteral("“%1”已经有%2年的介绍信帐套，请选择其他年度。").arg(corp).arg(year), QStringLiteral("Year"));
    return StoreResult::done();
}

StoreResult AccountSets::save(RecordSet& items, EditMode mode, int year, const QString& corpName) {
    // Only Modify takes the id from the list's current row; for Add the check runs with 0.
    const qint64 self =
        mode == EditMode::Modify ? items.fieldByName(QStringLiteral("ItemID")).asInteger() : qint64(0);
    if (const StoreResult checked = check(year, corpName, self); !checked)
        return checked;
    return RowPost::post(items, mode == EditMode::Add ? RowWrite::Append : RowWrite::Edit,
                         {{QStringLiteral("Year"), year},
                          {QStringLiteral("YearText"), QString::number(year) + QStringLiteral("年")},
                          {QStringLiteral("CorpName"), corpName}},
                         QStringLiteral("帐套资料没有保存："));
}

StoreResult AccountSets::letterCount(qint64 itemId, qint64* count) {
    QString why;
    bool ok = false;
    *count = m_db.scalar(QStringLiteral("Select count(*) From R_RefList where ItemID=?"), {itemId}, &why, &ok)
                 .toLongLong();
    if (!ok)
        return StoreResult::refused(QStringLiteral("无法读取帐套中的介绍信：") + why);
    return StoreResult::done();
}

QString AccountSets::deleteQuestion(const QString& corpName, qint64 letters) {
    return QStringLiteral("你真的要删除:\"") + corpName + QStringLiteral("\"介绍信帐套的所有资料吗？") + QChar(13) +
           QChar(13) +
           (letters > 0 ? QStringLiteral("此帐套共有介绍信 %1 份，将一并删除。").arg(letters)
                        : QStringLiteral("此帐套中没有介绍信。")) +
           QChar(13) + QStringLiteral("删除后将不能恢复此信息。");
}

StoreResult AccountSets::remove(RecordSet& items, bool* listStale) {
    *listStale = false;
    // A set without its letters, or letters without a set that no list can show, are both worse than a
    // refused delete.
    const StoreResult refused = StoreResult::refused(QStringLiteral("删除帐套没有成功，帐套和它的介绍信都没有删除。"));
    const auto refuse = [&](const QString& detail) {
        if (!detail.isEmpty())
            qWarning("Account set not deleted: %s", qPrintable(detail));
        return refused;
    };
    // Without a current row there is nothing to delete; the empty detail means nothing is logged.
    if (items.currentRow() < 0)
        return refused;
    const qint64 itemId = items.fieldByName(QStringLiteral("ItemID")).asInteger();
    QString why;
    Transaction transaction(m_db);
    if (!transaction.begin(&why))
        return refuse(why);
    // The letters go first and the set row second, both inside the same transaction.
    if (!m_db.exec(QStringLiteral("Delete from R_RefList where ItemID=?"), {itemId}, &why))
        return refuse(why);
    if (!items.deleteCurrent())
        return refuse(items.lastError());
    // By now deleteCurrent has dropped the row from the list, so a failed commit leaves the list
    // out of step with the database: roll back and tell the caller to reload.
    if (!transaction.commit(&why)) {
        m_db.rollback();
        *listStale = true;
        return refuse(why);
    }
    return StoreResult::done();
}
