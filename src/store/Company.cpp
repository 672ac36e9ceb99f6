/*
 * Validates the company's own data and writes it into R_Corp. save always goes through check, then
 * either appends the first row or overwrites row 0, so the table keeps a single company row.
 */
#include "Company.h"

#include "RowPost.h"

#include "core/PubModule.h"
#include "db/RecordSet.h"

namespace Company {

StoreResult check(const Data& data) {
    // The name is tested before the prefix, so when both are blank the refusal points at CorpName.
    if (TrimBlanks(data.corpName).isEmpty())
        return StoreResult::refused(QStringLiteral("错误：公司名称不能为空，请重新输入?"), QStringLiteral("CorpName"));
    if (TrimBlanks(data.refCodeShort).isEmpty())
        return StoreResult::refused(QStringLiteral("错误：介绍信编号简称不能为空，请重新输入?"),
                                    QStringLiteral("RefCodeShort"));
    return StoreResult::done();
}

StoreResult save(RecordSet& rows, const Data& data) {
    if (const StoreResult checked = check(data); !checked)
        return checked;
    // An empty table gets a new row. Otherwise the list is moved to row 0, so the edit lands on
    // the first row whatever row the list stood on.
    const bool adding = rows.recordCount() == 0;
    if (!adding)
        rows.moveTo(0);
    return RowPost::post(rows, adding ? RowWrite::Append : RowWrite::Edit,
                         {{QStringLiteral("CorpName"), data.corpName},
                          {QStringLiteral("CorpTel"), data.tel},
                          {QStringLiteral("CorpFax"), data.fax},
                          {QStringLiteral("CorpAddress"), data.address},
                          {QStringLiteral("LicenceName"), data.licenceName},
                          {QStringLiteral("RefCodeShort"), data.refCodeShort}},
                         QStringLiteral("公司资料没有保存："));
}

} // namespace Company
