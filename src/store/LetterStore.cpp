#include "LetterStore.h"

#include "LetterAmounts.h"
#include "LetterValidity.h"
#include "NextNumber.h"
#include "RowPost.h"

#include "db/Database.h"
#include "db/FieldValue.h"
#include "db/RecordSet.h"

namespace {

const QString Table = QStringLiteral("R_RefList");
const QString NotSaved = QStringLiteral("介绍信资料没有保存：");
const QString NumberWanted = QStringLiteral("请输入介绍信编号，如：2010001。");

// A result set to write through when the caller shows no list: the letters' columns, no rows.
bool openEmpty(RecordSet& rows, QString* why) {
    return rows.open(QStringLiteral("Select * From R_RefList Where 1=0"), {}, why);
}

QList<RowField> fieldsOf(const QList<LetterDraft::Column>& columns) {
    QList<RowField> fields;
    for (const LetterDraft::Column& c : columns)
        fields.append({c.name, c.text});
    return fields;
}

} // namespace

LetterStore::LetterStore(Database& db) : m_db(db) {}

bool LetterStore::begin(Transaction& transaction, QString* why) {
    DbError error;
    if (transaction.begin(&error))
        return true;
    // Nothing is open yet: a connection found broken is made again by the next command.
    if (error.kind == DbError::Kind::ServerUnreachable && transaction.begin(&error))
        return true;
    *why = m_db.describe(error);
    return false;
}

StoreResult LetterStore::nextNumber(int itemId, QString* next) {
    return NextNumber::after(m_db, Table, QStringLiteral("ItemID"), QStringLiteral("RefNumber"), itemId, next);
}

QString LetterStore::firstNumber(int year) {
    return QString::number(year) + QStringLiteral("001");
}

StoreResult LetterStore::check(const LetterDraft& draft, EditMode mode) {
    const QString name = draft.text(QStringLiteral("ProjectName"));
    const QString unit = draft.text(QStringLiteral("BuildUnits"));
    if (name.isEmpty() || unit.isEmpty() || name == unit)
        return StoreResult::refused(
            QStringLiteral("错误：\r1：建设单位和工程名称不能为空。\r2：建设单位和工程名称不能相同。"),
            name.isEmpty() || name == unit ? QStringLiteral("ProjectName") : QStringLiteral("BuildUnits"));
    if (mode == EditMode::Add && draft.numberTyped && draft.number.trimmed().isEmpty())
        return StoreResult::refused(NumberWanted, QStringLiteral("RefNumber"));
    const QString signUp = draft.text(QStringLiteral("SignUpCost"));
    const QString other = draft.text(QStringLiteral("ElseCost"));
    const StoreResult amounts = LetterAmounts::check(
        {{QStringLiteral("SignUpCost"), QStringLiteral("报名费用(元)"), signUp},
         {QStringLiteral("ElseCost"), QStringLiteral("其它费用(元)"), other},
         {QStringLiteral("CountCost"), QStringLiteral("金额合计(元)"), draft.text(QStringLiteral("CountCost"))},
         {QStringLiteral("ZBCost"), QStringLiteral("中标造价"), draft.text(QStringLiteral("ZBCost"))}},
        signUp, other);
    if (!amounts)
        return amounts;
    return LetterValidity::check(FieldValue::parseDate(draft.text(QStringLiteral("DateStart"))),
                                 FieldValue::parseDate(draft.text(QStringLiteral("DateEnd"))), draft.validDays);
}

StoreResult LetterStore::duplicateQuestion(int itemId, const QString& project, std::optional<Question>* question) {
    question->reset();
    RecordSet found(m_db);
    DbError why;
    // "Tower A" and "tower a" are one project; lower() folds Latin letters only, Chinese compares as typed.
    const QString sql = QStringLiteral("Select * From R_RefList where ItemID=? and lower(ProjectName)=lower(?)");
    // A connection that broke while the clerk was typing is made again by the next command: nothing has been
    // written yet, so the question is asked once more rather than the save refused.
    if (!found.open(sql, {itemId, project}, &why) &&
        (why.kind != DbError::Kind::ServerUnreachable || m_db.inTransaction() ||
         !found.open(sql, {itemId, project}, &why)))
        return StoreResult::refused(NotSaved + m_db.describe(why));
    if (found.recordCount() == 0)
        return StoreResult::done();
    *question = Question{QStringLiteral("提示：您所开具的介绍信重复"),
                         QStringLiteral("工程名称：") + project + QStringLiteral("\r\r此介绍信于：") +
                             found.text(0, found.fieldIndex(QStringLiteral("DateStart"))) +
                             QStringLiteral(" 兹介绍人：") +
                             found.text(0, found.fieldIndex(QStringLiteral("Introducer"))) +
                             QStringLiteral("\n\n已经开具？您真的想开具一张重复的介绍信吗？")};
    return StoreResult::done();
}

StoreResult LetterStore::add(const LetterDraft& draft, RecordSet* list, Duplicate duplicate, Outcome* outcome) {
    *outcome = Outcome();
    if (const StoreResult checked = check(draft, EditMode::Add); !checked)
        return checked;
    if (duplicate == Duplicate::Ask) {
        if (const StoreResult asked =
                duplicateQuestion(draft.itemId, draft.text(QStringLiteral("ProjectName")), &outcome->question);
            !asked || outcome->question)
            return asked;
    }
    RecordSet own(m_db);
    RecordSet& rows = list ? *list : own;
    QString why;
    if (!list && !openEmpty(own, &why))
        return StoreResult::refused(NotSaved + why);

    // Seats adding to one account set take turns from here to the commit, so the number read under the
    // lock is still free when the letter is written.
    Transaction adding(m_db);
    if (!begin(adding, &why) || !m_db.lockKey(Table, draft.itemId, &why))
        return StoreResult::refused(NotSaved + why);
    QString next;
    if (const StoreResult numbered = nextNumber(draft.itemId, &next); !numbered)
        return StoreResult::refused(NotSaved + numbered.reason());
    // The number shown when the editor opened may have been taken since; a first number the clerk typed
    // stands only while the set is still unnumbered.
    outcome->number = next.isEmpty() ? draft.number.trimmed() : next;
    if (outcome->number.isEmpty())
        return StoreResult::refused(NumberWanted, QStringLiteral("RefNumber"));

    QList<RowField> fields{{QStringLiteral("ItemID"), draft.itemId},
                                 {QStringLiteral("RefNumber"), outcome->number}};
    fields += fieldsOf(draft.columns);
    if (const StoreResult posted = RowPost::post(rows, RowWrite::Append, fields, NotSaved); !posted)
        return posted;
    const int row = rows.currentRow();
    outcome->rowId = rows.rowId(row);
    DbError lost;
    if (adding.commit(&lost))
        return StoreResult::done();
    const StoreResult confirmed = confirmLostCommit(rows, row, m_db.describe(lost));
    // Unless the letter is there as written, the list shows one the database may not hold.
    outcome->listStale = !confirmed.ok();
    return confirmed;
}

StoreResult LetterStore::modify(RecordSet& list, const LetterDraft& draft, Outcome* outcome) {
    *outcome = Outcome();
    if (list.currentRow() < 0)
        return StoreResult::refused(NotSaved + QStringLiteral("没有选中的介绍信。"));
    if (const StoreResult checked = check(draft, EditMode::Modify); !checked)
        return checked;
    QString why;
    Transaction changing(m_db);
    if (!begin(changing, &why))
        return StoreResult::refused(NotSaved + why);
    if (const StoreResult posted = RowPost::post(list, RowWrite::Edit, fieldsOf(draft.columns), NotSaved); !posted)
        return posted;
    const int row = list.currentRow();
    outcome->rowId = list.rowId(row);
    outcome->number = list.fieldByName(QStringLiteral("RefNumber")).asString();
    DbError lost;
    if (changing.commit(&lost))
        return StoreResult::done();
    const StoreResult confirmed = confirmLostCommit(list, row, m_db.describe(lost));
    outcome->listStale = !confirmed.ok();
    return confirmed;
}

StoreResult LetterStore::confirmLostCommit(const RecordSet& written, int row, const QString& failure) {
    m_db.rollback();
    const qint64 rowId = written.rowId(row);
    RecordSet stored(m_db);
    QString why;
    // The next command connects again; what the database holds now says whether the commit happened.
    if (rowId < 0 ||
        !stored.open(QStringLiteral("Select * From R_RefList Where rowid=?"), {rowId}, &why))
        return StoreResult::refused(QStringLiteral("介绍信资料可能已经保存，请刷新后查看。\n\n"
                                                   "保存时与数据库的连接中断，无法确认数据库是否已经保存。"));
    if (stored.recordCount() != 1)
        return StoreResult::refused(NotSaved + failure);
    for (int col = 0; col < written.fieldCount(); ++col) {
        const int there = stored.fieldIndex(written.fieldName(col));
        if (there >= 0 && stored.text(0, there) != written.text(row, col))
            return StoreResult::refused(NotSaved + failure);
    }
    return StoreResult::done();
}

StoreResult LetterStore::setVoided(RecordSet& list, bool voided) {
    if (list.recordCount() == 0 || list.currentRow() < 0)
        return StoreResult::done();
    return RowPost::post(list, RowWrite::Edit, {{QStringLiteral("BlankOut"), voided ? 1 : 0}},
                         QStringLiteral("保存作废标记失败："));
}

QString LetterStore::deleteQuestion(const RecordSet& list) {
    return QStringLiteral("你真的要删除介绍信：<") + list.fieldByName(QStringLiteral("ProjectName")).asString() +
           QStringLiteral("> 吗?\n\n删除后将不能恢复此条介绍信。");
}

StoreResult LetterStore::remove(RecordSet& list) {
    if (list.recordCount() == 0 || list.currentRow() < 0)
        return StoreResult::done();
    return RowPost::removeCurrent(list, QStringLiteral("删除介绍信失败："));
}
