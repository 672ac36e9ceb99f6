// The letter rules without a window: issuing a letter, its number (from the index, under two writers), the
// duplicate question, voiding, deleting, the save checks of amounts and period. Runs on both engines.
#include "support/TestEnv.h"

#include "db/Database.h"
#include "db/RecordSet.h"
#include "store/LetterStore.h"
#include "store/NextNumber.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QThread>
#include <atomic>
#include <limits>
#include <memory>
#include <tuple>

namespace {

// Selects all letters of one account set. The set's ItemID is bound to the single parameter.
const QString ListSql = QStringLiteral("Select * From R_RefList where ItemID=?");

// Account sets 1 (2010) and 2 (2011); the letters of set 2 must never count for set 1.
struct World {
    TestEnv env;
    // Set 2 holds a letter numbered 99999999, higher than anything the tests give set 1. If
    // numbering ever looked across sets, set 1 would get 100000000.
    World() {
        env.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText, CorpName) Values "
                                "(1, 2010, '2010年', '甲公司'), (2, 2011, '2011年', '甲公司')"));
        env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName, BuildUnits) Values "
                                "(2, '99999999', '别的帐套', '别的单位')"));
    }
    // Writes a set-1 letter with a fixed builder, start date and introducer. Without a project
    // name, the project becomes "工程" followed by the number, so every row is a different project
    // and no duplicate question arises.
    void addRow(const QString& number, const QString& project = QString()) {
        env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, DateStart, "
                                "Introducer) Values (1, ?, ?, '建设单位', '2010-03-01', '张三')"),
                 {number, project.isEmpty() ? QStringLiteral("工程") + number : project});
    }
    // Asks the store for set 1's next number. On failure it logs the reason and returns an empty
    // string.
    QString next() {
        QString n;
        const StoreResult r = LetterStore(env.db()).nextNumber(1, &n);
        if (!r)
            qWarning("%s", qPrintable(r.reason()));
        return n;
    }
    // Counts set 1 only, so the letter seeded into set 2 never shows in the totals.
    qint64 letters() { return env.scalar(QStringLiteral("Select Count(*) From R_RefList Where ItemID=1")).toLongLong(); }
};

// A letter as a clerk fills it in: the required fields, a period of 30 days from 2010-03-01.
LetterDraft draft(const QString& project, const QString& number = QString(), bool typed = false) {
    // The amounts agree (200 + 12.5 = 212.50), and the end date is the start date plus validDays
    // (March 1 + 30 days = March 31), so the draft passes every save check. Tests then break one
    // field at a time.
    LetterDraft d;
    d.itemId = 1;
    d.number = number;
    d.numberTyped = typed;
    d.validDays = 30;
    d.columns = {{QStringLiteral("ProjectName"), project},
                 {QStringLiteral("BuildUnits"), QStringLiteral("建设局")},
                 {QStringLiteral("Introducer"), QStringLiteral("李四")},
                 {QStringLiteral("DateStart"), QStringLiteral("2010-03-01")},
                 {QStringLiteral("DateEnd"), QStringLiteral("2010-03-31")},
                 {QStringLiteral("SignUpCost"), QStringLiteral("200")},
                 {QStringLiteral("ElseCost"), QStringLiteral("12.5")},
                 {QStringLiteral("CountCost"), QStringLiteral("212.50")}};
    return d;
}

// Replaces the text of a named column, or appends the column if the draft lacks it.
void setColumn(LetterDraft& d, const QString& column, const QString& text) {
    for (LetterDraft::Column& c : d.columns)
        if (c.name == column) {
            c.text = text;
            return;
        }
    d.columns.append({column, text});
}

// The numbering rule read plainly, over every value: the highest whole number plus one.
QString nextByScan(const QStringList& values) {
    // Base-10 parsing after trimming accepts a sign and leading zeros, but rejects fractions, text
    // and values past the 64-bit range. The largest value is skipped because adding one would
    // overflow. Examples: {"0000099", "100"} gives 101, {"-5"} gives -4, and no whole value gives
    // an empty string.
    bool found = false;
    qint64 highest = 0;
    for (const QString& v : values) {
        bool whole = false;
        const qint64 n = v.trimmed().toLongLong(&whole, 10);
        if (!whole || n == std::numeric_limits<qint64>::max())
            continue;
        highest = found ? std::max(highest, n) : n;
        found = true;
    }
    return found ? QString::number(highest + 1) : QString();
}

// A second connection to the world's database, as another seat has.
std::unique_ptr<Database> secondConnection(TestEnv& env) {
    // Opens the same database the world uses: through the server when the world runs on one,
    // otherwise the file with the settings' key. On failure it returns nullptr, which callers
    // check.
    auto db = std::make_unique<Database>();
    QString error;
    const bool opened = env.db().isServer() ? db->openServer(env.server(), &error)
                                            : db->open(env.databasePath(), env.settings.databaseKey(), &error);
    if (!opened) {
        qWarning("second connection: %s", qPrintable(error));
        return nullptr;
    }
    return db;
}

// A seat that issues letters on its own thread and connection, as fast as it can.
class Writer : public QThread {
public:
    // Each writer owns its connection. numbers and refusals are filled on the writer's thread and
    // must only be read after wait() returns.
    Writer(std::unique_ptr<Database> db, QString label, int count)
        : m_db(std::move(db)), m_label(std::move(label)), m_count(count) {}
    QStringList numbers;
    QStringList refusals;

protected:
    void run() override {
        LetterStore store(*m_db);
        for (int i = 0; i < m_count; ++i) {
            LetterStore::Outcome outcome;
            // Every draft types 2010001 and passes Duplicate::Wanted, and each project name is
            // distinct. The two seats therefore compete only for numbers, never stopping at a
            // question.
            const StoreResult r = store.add(draft(QStringLiteral("%1-%2").arg(m_label).arg(i), QStringLiteral("2010001"), true),
                                            nullptr, LetterStore::Duplicate::Wanted, &outcome);
            if (r)
                numbers << outcome.number;
            else
                refusals << r.reason();
        }
        // The connection is closed on the thread that used it, before the thread ends.
        m_db->close();
    }

private:
    std::unique_ptr<Database> m_db;
    QString m_label;
    int m_count;
};

} // namespace

class TestLetterStore : public QObject {
    Q_OBJECT

private slots:
    void issueWithoutADialog();
    void nextNumber_data();
    void nextNumber();
    void nextNumberAgreesWithAPlainScan();
    void nextNumberIsReadFromTheIndex();
    void nextNumberRefusesUnknownNames();
    void shownNumberGivesWayWhenTaken();
    void firstLetterOfASetByTwoClerks();
    void twoWritersGetDistinctNumbers();
    void duplicateQuestion();
    void checks_data();
    void checks();
    void refusedWriteLeavesNothing();
    void modifyKeepsNumberAndSet();
    void voidAndRestore();
    void deleteAsksByProject();
};

// The first letter keeps the typed number 2010500. The second draft shows 2010500 without typing
// it, finds it taken and gets the next number, 2010501.
void TestLetterStore::issueWithoutADialog() {
    World w;
    QVERIFY(w.env.ok());
    LetterStore store(w.env.db());
    LetterStore::Outcome outcome;
    // The set's first letter under the number the clerk chose, then the next ones after it.
    QVERIFY(store.add(draft(QStringLiteral("一号楼"), QStringLiteral("2010500"), true), nullptr,
                      LetterStore::Duplicate::Ask, &outcome));
    QCOMPARE(outcome.number, QStringLiteral("2010500"));
    QVERIFY(!outcome.question);
    QVERIFY(outcome.rowId >= 0);
    QVERIFY(store.add(draft(QStringLiteral("二号楼"), QStringLiteral("2010500")), nullptr, LetterStore::Duplicate::Ask,
                      &outcome));
    QCOMPARE(outcome.number, QStringLiteral("2010501"));
    QCOMPARE(w.letters(), 2);
    QCOMPARE(w.env.scalar(QStringLiteral("Select ProjectName From R_RefList Where ItemID=1 And RefNumber='2010501'"))
                 .toString(),
             QStringLiteral("二号楼"));
    // Amounts are stored as numbers, dates as dates.
    QCOMPARE(w.env.scalar(QStringLiteral("Select CountCost From R_RefList Where RefNumber='2010501'")).toDouble(), 212.5);
    QCOMPARE(w.env.scalar(QStringLiteral("Select DateEnd From R_RefList Where RefNumber='2010501'")).toString(),
             QStringLiteral("2010-03-31"));
}

void TestLetterStore::nextNumber_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("next");
    // "empty set" expects no number: set 2's 99999999 and the unnumbered row the test adds must
    // not count.
    QTest::newRow("empty set") << QStringList() << "";
    QTest::newRow("one") << QStringList{"2010001"} << "2010002";
    // 9, 10 and 8 give 11, which proves the comparison is numeric; a text sort would put "9" above
    // "10".
    QTest::newRow("widths 9 and 10") << QStringList{"9", "10", "8"} << "11";
    QTest::newRow("text between") << QStringList{"2010001", "2010002", "X号"} << "2010003";
    QTest::newRow("longer text first") << QStringList{"2010003", "作废的第2010009号介绍信"} << "2010004";
    QTest::newRow("fraction") << QStringList{"2010001", "2010007.5"} << "2010002";
    QTest::newRow("only texts") << QStringList{"abc", "甲"} << "";
    // A longer string is not a higher number once leading zeros are counted: "0000099" is 99, so
    // 100 stays the highest.
    QTest::newRow("leading zeros longer than the highest") << QStringList{"0000099", "100"} << "101";
    QTest::newRow("leading zeros highest") << QStringList{"100", "0000999"} << "1000";
    QTest::newRow("blanks around") << QStringList{" 2010009 ", "2010003"} << "2010010";
    QTest::newRow("blank before the highest") << QStringList{"2010003", " 2010004"} << "2010005";
    QTest::newRow("plus sign") << QStringList{"+2010008", "2010003"} << "2010009";
    QTest::newRow("negative only") << QStringList{"-5"} << "-4";
    QTest::newRow("largest whole number passed over")
        << QStringList{"9223372036854775807", "12"} << "13";
    QTest::newRow("too long for a number") << QStringList{"99999999999999999999", "12"} << "13";
    QTest::newRow("empty and null") << QStringList{"", "5"} << "6";
    // A text of the same length as the numbers sorts above digits, so the search must pass over it
    // to reach 2010002.
    QTest::newRow("same length, text sorts above digits") << QStringList{"A000001", "2010001", "2010002"}
                                                          << "2010003";
}

void TestLetterStore::nextNumber() {
    QFETCH(QStringList, existing);
    QFETCH(QString, next);
    World w;
    for (const QString& n : existing)
        w.addRow(n);
    // A letter with no RefNumber at all must be passed over like a text.
    w.env.exec(QStringLiteral("Insert Into R_RefList (ItemID, ProjectName) Values (1, '无编号')"));
    QCOMPARE(w.next(), next);
}

void TestLetterStore::nextNumberAgreesWithAPlainScan() {
    World w;
    QStringList values;
    // A fixed seed keeps the 300 values the same on every run.
    QRandomGenerator random(20101);
    // Digits of every width, leading zeros, blanks, signs and texts, in more rows than one page of the walk.
    const QStringList shapes{"%1", "0%1", " %1", "%1 ", "+%1", "-%1", "第%1号", "%1.5", "X%1"};
    for (int i = 0; i < 300; ++i) {
        // bounded(1, 1 << 30) shifted right by 0 to 28 bits spreads the numbers from one digit to
        // ten. For example, 2^29 shifted by 28 gives 2.
        const QString digits = QString::number(random.bounded(1, 1 << 30) >> random.bounded(0, 29));
        const QString v = shapes.at(random.bounded(int(shapes.size()))).arg(digits);
        // A set never holds one number twice (the server's index refuses it).
        if (values.contains(v))
            continue;
        values << v;
        w.addRow(v, QStringLiteral("工程%1").arg(i));
        // The two ways of finding the number are compared every 37 rows and once at the end, so
        // the mid-sized sets are checked as well as the full one.
        if (i % 37 == 0)
            QCOMPARE(w.next(), nextByScan(values));
    }
    QCOMPARE(w.next(), nextByScan(values));
}

void TestLetterStore::nextNumberIsReadFromTheIndex() {
    World w;
    if (w.env.db().isServer()) {
        // The server plans by its statistics; its index is checked by name.
        QCOMPARE(w.env.scalar(QStringLiteral("Select count(*) From pg_indexes Where indexname = "
                                             "'IX_RefList_Item_NumberOrder'"))
                     .toInt(),
                 1);
        return;
    }
    // The file engine's plan for the walk: the index in its order, no sorting of the set's numbers.
    DbError why;
    // SQLite's EXPLAIN QUERY PLAN returns one row per plan step, with the step's description in
    // column 3. The ordering puts longer strings first and, within one length, ranks bytes in
    // binary order. Limit 16 and offset 0 stand for one page of the walk.
    Statement plan = w.env.db().prepare(
        QStringLiteral("EXPLAIN QUERY PLAN Select \"RefNumber\" From \"R_RefList\" Where \"ItemID\"=? Order By "
                       "length(\"RefNumber\") Desc, \"RefNumber\" Collate Binary Desc Limit ? Offset ?"),
        {1, 16, 0}, &why);
    QVERIFY(plan);
    QString text;
    while (plan.step() == Statement::Row)
        text += plan.value(3).toString() + QLatin1Char('\n');
    QVERIFY2(text.contains(QStringLiteral("IX_RefList_Item_NumberOrder")), qPrintable(text));
    // "TEMP B-TREE" in the plan would mean SQLite sorts the rows itself instead of reading them in
    // index order.
    QVERIFY2(!text.contains(QStringLiteral("TEMP B-TREE")), qPrintable(text));
}

void TestLetterStore::nextNumberRefusesUnknownNames() {
    World w;
    w.addRow(QStringLiteral("5"));
    QString next;
    // Names the stored columns as they are, it finds 6 after 5.
    QVERIFY(NextNumber::after(w.env.db(), "R_RefList", "ItemID", "RefNumber", 1, &next));
    QCOMPARE(next, QStringLiteral("6"));
    // A table name with a statement appended, a column that does not exist and a key holding an
    // expression must all be refused. next must be left empty, and the reason must mention the
    // number.
    for (const auto& [table, key, value] : {std::tuple{"R_RefList; drop", "ItemID", "RefNumber"},
                                            std::tuple{"R_RefList", "ItemID", "NoSuch"},
                                            std::tuple{"R_RefList", "ItemID=1 or 1", "RefNumber"}}) {
        const StoreResult r = NextNumber::after(w.env.db(), table, key, value, 1, &next);
        QVERIFY(!r);
        QVERIFY(next.isEmpty());
        QVERIFY(r.reason().contains(QStringLiteral("编号")));
    }
}

void TestLetterStore::shownNumberGivesWayWhenTaken() {
    World w;
    w.addRow(QStringLiteral("2010001"));
    // The editor showed 2010002; another seat took it before the save.
    LetterDraft mine = draft(QStringLiteral("我的工程"), QStringLiteral("2010002"));
    w.addRow(QStringLiteral("2010002"));
    LetterStore::Outcome outcome;
    QVERIFY(LetterStore(w.env.db()).add(mine, nullptr, LetterStore::Duplicate::Ask, &outcome));
    QCOMPARE(outcome.number, QStringLiteral("2010003"));
}

// Even a typed number gives way when it is already taken. The second clerk's 2010001 becomes
// 2010002, and the set ends with two distinct numbers.
void TestLetterStore::firstLetterOfASetByTwoClerks() {
    World w;
    std::unique_ptr<Database> other = secondConnection(w.env);
    QVERIFY(other);
    // Both editors opened on the empty set and offer 2010001; the second clerk even typed a start of their own.
    LetterStore::Outcome first, second;
    QVERIFY(LetterStore(w.env.db()).add(draft(QStringLiteral("甲工程"), QStringLiteral("2010001"), true), nullptr,
                                        LetterStore::Duplicate::Ask, &first));
    const StoreResult r = LetterStore(*other).add(draft(QStringLiteral("乙工程"), QStringLiteral("2010001"), true),
                                                  nullptr, LetterStore::Duplicate::Ask, &second);
    QVERIFY2(r, qPrintable(r.reason()));
    QCOMPARE(first.number, QStringLiteral("2010001"));
    QCOMPARE(second.number, QStringLiteral("2010002"));
    QCOMPARE(w.env.scalar(QStringLiteral("Select Count(Distinct RefNumber) From R_RefList Where ItemID=1")).toInt(), 2);
}

void TestLetterStore::twoWritersGetDistinctNumbers() {
    World w;
    constexpr int Each = 25;
    Writer a(secondConnection(w.env), QStringLiteral("甲"), Each);
    Writer b(secondConnection(w.env), QStringLiteral("乙"), Each);
    a.start();
    b.start();
    // Each thread gets up to two minutes. A timeout fails the test instead of hanging it.
    QVERIFY(a.wait(120000) && b.wait(120000));
    // Every save goes through; no number is given twice, none is skipped.
    const QStringList all = a.numbers + b.numbers;
    QVERIFY2(a.refusals.isEmpty() && b.refusals.isEmpty(), qPrintable((a.refusals + b.refusals).join('|')));
    QCOMPARE(all.size(), 2 * Each);
    QSet<qint64> numbers;
    for (const QString& n : all)
        numbers.insert(n.toLongLong());
    QCOMPARE(numbers.size(), 2 * Each);
    // Fifty saves starting from the typed 2010001 must fill 2010001 to 2010050 exactly, with no
    // gap.
    for (qint64 n = 2010001; n < 2010001 + 2 * Each; ++n)
        QVERIFY2(numbers.contains(n), qPrintable(QString::number(n)));
    QCOMPARE(w.letters(), 2 * Each);
}

void TestLetterStore::duplicateQuestion() {
    World w;
    w.addRow(QStringLiteral("2010001"), QStringLiteral("Tower A"));
    LetterStore store(w.env.db());
    LetterStore::Outcome outcome;
    // Asked: nothing is written, the store says what to ask.
    QVERIFY(store.add(draft(QStringLiteral("tower a")), nullptr, LetterStore::Duplicate::Ask, &outcome));
    QVERIFY(outcome.question);
    QCOMPARE(outcome.question->title, QStringLiteral("提示：您所开具的介绍信重复"));
    QCOMPARE(outcome.question->text,
             QStringLiteral("工程名称：tower a\r\r此介绍信于：2010-03-01 兹介绍人：张三\n\n已经开具？您真的想开具一张重复的介绍信吗？"));
    QCOMPARE(w.letters(), 1);
    // The clerk wants it: written.
    QVERIFY(store.add(draft(QStringLiteral("tower a")), nullptr, LetterStore::Duplicate::Wanted, &outcome));
    QVERIFY(!outcome.question);
    QCOMPARE(w.letters(), 2);
    // Another project, or the same one in another set, asks nothing.
    QVERIFY(store.add(draft(QStringLiteral("别的帐套")), nullptr, LetterStore::Duplicate::Ask, &outcome));
    QVERIFY(!outcome.question);
    QCOMPARE(w.letters(), 3);
}

void TestLetterStore::checks_data() {
    // Each row gives the column to overwrite and its text, the period in days, the field expected
    // to fail (empty means the draft passes), and words the reason must contain.
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("words");
    QTest::newRow("good") << "Memo" << "" << 30 << "" << "";
    QTest::newRow("no project") << "ProjectName" << "" << 30 << "ProjectName" << "不能为空";
    QTest::newRow("no builder") << "BuildUnits" << "" << 30 << "BuildUnits" << "不能为空";
    QTest::newRow("project is the builder") << "ProjectName" << "建设局" << 30 << "ProjectName" << "不能相同";
    QTest::newRow("negative fee") << "SignUpCost" << "-5" << 30 << "SignUpCost" << "不能是负数";
    QTest::newRow("letters in a fee") << "ElseCost" << "12元" << 30 << "ElseCost" << "不是有效的金额";
    QTest::newRow("exponent") << "ZBCost" << "1e5" << 30 << "ZBCost" << "不是有效的金额";
    QTest::newRow("ten trillion") << "ZBCost" << "10000000000000" << 30 << "ZBCost" << "太大";
    QTest::newRow("just below ten trillion") << "ZBCost" << "9999999999999.99" << 30 << "" << "";
    QTest::newRow("third decimal") << "SignUpCost" << "1.005" << 30 << "SignUpCost" << "精确到分";
    QTest::newRow("trailing zero decimals") << "SignUpCost" << "1.500" << 30 << "" << "";
    QTest::newRow("fees add up past the limit")
        << "SignUpCost" << "9999999999999.99" << 30 << "SignUpCost" << "金额合计";
    // Ten calendar years from 2010-03-01 pass three leap days, so 2020-03-01 is 3653 days away and
    // over the limit. 3650 days end on 2020-02-27, which the "ten years" row accepts.
    QTest::newRow("period too long") << "DateEnd" << "2020-03-01" << 3653 << "DateEnd" << "3650";
    QTest::newRow("period negative") << "DateEnd" << "2010-02-28" << -1 << "DateEnd" << "0 到 3650";
    QTest::newRow("end not start plus days") << "DateEnd" << "2010-04-01" << 30 << "DateEnd" << "不符";
    QTest::newRow("ten years") << "DateEnd" << "2020-02-27" << 3650 << "" << "";
}

void TestLetterStore::checks() {
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(int, days);
    QFETCH(QString, field);
    QFETCH(QString, words);
    LetterDraft d = draft(QStringLiteral("一号楼"), QStringLiteral("2010001"));
    setColumn(d, column, text);
    d.validDays = days;
    // With ElseCost raised to 0.01, a SignUpCost of 9999999999999.99 makes the two fees add up to
    // exactly ten trillion.
    if (column == QLatin1String("SignUpCost") && text.startsWith(QLatin1String("9999")))
        setColumn(d, QStringLiteral("ElseCost"), QStringLiteral("0.01"));
    // check needs no database. A refusal names the failing column in field(), and a pass leaves
    // field() and reason() empty.
    const StoreResult r = LetterStore::check(d, EditMode::Add);
    QCOMPARE(r.ok(), field.isEmpty());
    QCOMPARE(r.field(), field);
    QVERIFY2(r.reason().contains(words), qPrintable(r.reason()));

    // The store refuses the same on its own: a caller that skips the check writes nothing.
    World w;
    LetterStore::Outcome outcome;
    // add must refuse the same drafts on its own. A valid draft writes exactly one letter.
    QCOMPARE(LetterStore(w.env.db()).add(d, nullptr, LetterStore::Duplicate::Wanted, &outcome).ok(), field.isEmpty());
    QCOMPARE(w.letters(), field.isEmpty() ? 1 : 0);
}

void TestLetterStore::refusedWriteLeavesNothing() {
    World w;
    // The open list is passed to add, so the test can see what a failed insert leaves in it.
    TADOClass list(w.env.db(), w.env.ctx().prompt);
    QVERIFY(list.Search(ListSql, {1}));
    // Makes every INSERT into R_RefList fail with the given message. The store's reason must carry
    // that message after its own prefix.
    QVERIFY(w.env.refuse(QStringLiteral("R_RefList"), QStringLiteral("INSERT"), QStringLiteral("磁盘已满")));
    LetterStore::Outcome outcome;
    const StoreResult r = LetterStore(w.env.db()).add(draft(QStringLiteral("一号楼"), QStringLiteral("2010001"), true),
                                                      &list.Query(), LetterStore::Duplicate::Ask, &outcome);
    QVERIFY(!r);
    QVERIFY2(r.reason().startsWith(QStringLiteral("介绍信资料没有保存：")), qPrintable(r.reason()));
    QVERIFY2(r.reason().contains(QStringLiteral("磁盘已满")), qPrintable(r.reason()));
    // The list must show no phantom row and must be back in browse state, not left in insert.
    QCOMPARE(list.Query().recordCount(), 0);
    QCOMPARE(list.Query().state(), RecordSet::State::Browse);
    QCOMPARE(w.letters(), 0);
    // Nothing of the failed save holds the database: the next one goes through.
    QVERIFY(w.env.allow(QStringLiteral("R_RefList"), QStringLiteral("INSERT")));
    QVERIFY(LetterStore(w.env.db()).add(draft(QStringLiteral("一号楼"), QStringLiteral("2010001"), true), &list.Query(),
                                        LetterStore::Duplicate::Ask, &outcome));
    QCOMPARE(list.Query().recordCount(), 1);
    QCOMPARE(list.Query().fieldByName(QStringLiteral("RefNumber")).asString(), QStringLiteral("2010001"));
}

void TestLetterStore::modifyKeepsNumberAndSet() {
    World w;
    w.addRow(QStringLiteral("2010007"), QStringLiteral("旧名"));
    TADOClass list(w.env.db(), w.env.ctx().prompt);
    QVERIFY(list.Search(ListSql, {1}));
    // The draft carries another number and set 2, yet modify keeps the row's number 2010007 and
    // its set. Only the project name changes.
    LetterDraft d = draft(QStringLiteral("新名"), QStringLiteral("9999"));
    d.itemId = 2;
    LetterStore::Outcome outcome;
    QVERIFY(LetterStore(w.env.db()).modify(list.Query(), d, &outcome));
    QCOMPARE(outcome.number, QStringLiteral("2010007"));
    QCOMPARE(w.env.scalar(QStringLiteral("Select ProjectName From R_RefList Where ItemID=1 And RefNumber='2010007'"))
                 .toString(),
             QStringLiteral("新名"));
    QCOMPARE(w.letters(), 1);
    // A change that breaks a rule is refused and the letter keeps what it had.
    setColumn(d, QStringLiteral("SignUpCost"), QStringLiteral("-1"));
    setColumn(d, QStringLiteral("ProjectName"), QStringLiteral("又一个名字"));
    // A negative fee refuses the whole change, so the new project name sent with it is not written
    // either.
    QVERIFY(!LetterStore(w.env.db()).modify(list.Query(), d, &outcome));
    QCOMPARE(w.env.scalar(QStringLiteral("Select ProjectName From R_RefList Where RefNumber='2010007'")).toString(),
             QStringLiteral("新名"));
}

void TestLetterStore::voidAndRestore() {
    World w;
    w.addRow(QStringLiteral("2010001"));
    w.addRow(QStringLiteral("2010002"));
    TADOClass list(w.env.db(), w.env.ctx().prompt);
    QVERIFY(list.Search(ListSql, {1}));
    RecordSet& rows = list.Query();
    // locate makes 2010002 the list's current row. setVoided acts on that row alone, and 2010001
    // keeps a null BlankOut.
    QVERIFY(rows.locate(QStringLiteral("RefNumber"), QStringLiteral("2010002")));
    LetterStore store(w.env.db());
    auto blankOut = [&](const QString& number) {
        return w.env.scalar(QStringLiteral("Select BlankOut From R_RefList Where RefNumber=?"), {number});
    };
    QVERIFY(store.setVoided(rows, true));
    QCOMPARE(blankOut(QStringLiteral("2010002")).toInt(), 1);
    QVERIFY(blankOut(QStringLiteral("2010001")).isNull());
    QCOMPARE(rows.fieldByName(QStringLiteral("RefNumber")).asString(), QStringLiteral("2010002"));
    QVERIFY(store.setVoided(rows, false));
    QCOMPARE(blankOut(QStringLiteral("2010002")).toInt(), 0);
    // A refused write is told, and the list keeps what the table holds.
    QVERIFY(w.env.refuse(QStringLiteral("R_RefList"), QStringLiteral("UPDATE"), QStringLiteral("只读")));
    // A refused update reports a reason with its own prefix. It also leaves the list in browse
    // state with the value the table still holds.
    const StoreResult r = store.setVoided(rows, true);
    QVERIFY(!r);
    QVERIFY2(r.reason().startsWith(QStringLiteral("保存作废标记失败：")), qPrintable(r.reason()));
    QCOMPARE(rows.state(), RecordSet::State::Browse);
    QCOMPARE(rows.fieldByName(QStringLiteral("BlankOut")).asInteger(), 0);
    QCOMPARE(blankOut(QStringLiteral("2010002")).toInt(), 0);
}

void TestLetterStore::deleteAsksByProject() {
    World w;
    w.addRow(QStringLiteral("2010001"), QStringLiteral("一号楼"));
    TADOClass list(w.env.db(), w.env.ctx().prompt);
    QVERIFY(list.Search(ListSql, {1}));
    // The question names the current letter by its project.
    QCOMPARE(LetterStore::deleteQuestion(list.Query()),
             QStringLiteral("你真的要删除介绍信：<一号楼> 吗?\n\n删除后将不能恢复此条介绍信。"));
    QVERIFY(w.env.refuse(QStringLiteral("R_RefList"), QStringLiteral("DELETE"), QStringLiteral("不许删")));
    const StoreResult r = LetterStore(w.env.db()).remove(list.Query());
    QVERIFY(!r);
    QVERIFY(r.reason().startsWith(QStringLiteral("删除介绍信失败：")));
    QCOMPARE(w.letters(), 1);
    QVERIFY(w.env.allow(QStringLiteral("R_RefList"), QStringLiteral("DELETE")));
    // Deleting after the refusal is lifted removes the row from both the table and the open list.
    QVERIFY(LetterStore(w.env.db()).remove(list.Query()));
    QCOMPARE(w.letters(), 0);
    QCOMPARE(list.Query().recordCount(), 0);
}

// The test world installs the report fonts, which needs a GUI application; no widget is made.
QTEST_MAIN(TestLetterStore)
#include "tst_letterstore.moc"
