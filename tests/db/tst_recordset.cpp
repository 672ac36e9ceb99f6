// The data layer against a real encrypted database: write-through, AutoNumbers, NULL against empty text,
// values that would break pasted SQL, refused text, and the signals bound models follow.
#include "support/TestEnv.h"

#include "db/Database.h"
#include "db/RecordSet.h"

#include <QSignalSpy>
#include <QTest>

// An account set and an empty letter list with a new letter of that set being appended.
static bool startLetter(TestEnv& env, RecordSet& rs) {
    return env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year) VALUES (1, 2010)")) &&
           rs.open(QStringLiteral("Select * From R_RefList where ItemID=?"), {1}, nullptr) && rs.append() &&
           rs.setValue(QStringLiteral("ItemID"), 1);
}

class TestRecordSet : public QObject {
    Q_OBJECT

private slots:
    void appendReadsAutoNumberBackAndPersists();
    void editWritesOnlyTheRowAndKeepsOthers();
    void deleteMovesToNextOrPrevious();
    void nullStaysApartFromEmptyText();
    void awkwardTextTravelsUnchanged_data();
    void awkwardTextTravelsUnchanged();
    void refusedTextPostsNothing_data();
    void refusedTextPostsNothing();
    void numberTextIsShortest_data();
    void numberTextIsShortest();
    void navigationFollowsEofAndBof();
    void signalsForBoundModels();
    void aggregateResultIsReadOnly();
    void postFailsWhenRowVanished();
    void kindsComeFromSchema();
};

void TestRecordSet::appendReadsAutoNumberBackAndPersists() {
    TestEnv env;
    QVERIFY(env.ok());
    RecordSet rs(env.db());
    QString error;
    QVERIFY2(rs.open(QStringLiteral("Select * From R_Item"), {}, &error), qPrintable(error));
    QVERIFY(rs.isUpdatable());
    QCOMPARE(rs.recordCount(), 0);
    QVERIFY(rs.append());
    QVERIFY(rs.setValue(QStringLiteral("Year"), 2010));
    QVERIFY(rs.setText(QStringLiteral("YearText"), QStringLiteral("2010年")));
    QVERIFY(rs.setText(QStringLiteral("CorpName"), QStringLiteral("甲公司")));
    QVERIFY2(rs.post(), qPrintable(rs.lastError()));
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.currentRow(), 0);
    const qint64 id = rs.fieldByName(QStringLiteral("ItemID")).asInteger();
    QVERIFY(id > 0);
    QCOMPARE(rs.fieldByName(QStringLiteral("ItemID")).kind(), FieldKind::AutoNumber);
    // An AutoNumber is the database's to assign.
    QVERIFY(rs.edit());
    QVERIFY(!rs.setValue(QStringLiteral("ItemID"), 99));
    rs.cancel();

    QCOMPARE(env.scalar(QStringLiteral("SELECT CorpName FROM R_Item WHERE ItemID = ?"), {id}).toString(),
             QStringLiteral("甲公司"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Year FROM R_Item WHERE ItemID = ?"), {id}).toLongLong(), 2010);
}

void TestRecordSet::editWritesOnlyTheRowAndKeepsOthers() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, CorpName) VALUES (1, 2010, 'A'), (2, 2011, 'A')"));
    RecordSet rs(env.db());
    QVERIFY(rs.open(QStringLiteral("Select * From R_Item where CorpName = ? order by Year"), {QStringLiteral("A")},
                    nullptr));
    QCOMPARE(rs.recordCount(), 2);
    QVERIFY(rs.moveTo(1));
    QVERIFY(rs.edit());
    QVERIFY(rs.setText(QStringLiteral("CorpName"), QStringLiteral("B")));
    QVERIFY(rs.post());
    QCOMPARE(rs.currentRow(), 1);
    QCOMPARE(rs.text(1, rs.fieldIndex(QStringLiteral("CorpName"))), QStringLiteral("B"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT CorpName FROM R_Item WHERE ItemID = 2")).toString(), QStringLiteral("B"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT CorpName FROM R_Item WHERE ItemID = 1")).toString(), QStringLiteral("A"));
}

void TestRecordSet::deleteMovesToNextOrPrevious() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO E_XMJL (Name) VALUES ('一'), ('二'), ('三')"));
    RecordSet rs(env.db());
    QVERIFY(rs.open(QStringLiteral("Select * from E_XMJL order by ID"), {}, nullptr));
    QVERIFY(rs.moveTo(1));
    QVERIFY(rs.deleteCurrent());
    QCOMPARE(rs.recordCount(), 2);
    QCOMPARE(rs.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("三"));
    QVERIFY(rs.deleteCurrent()); // the last row went: the previous one becomes current
    QCOMPARE(rs.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("一"));
    QVERIFY(rs.deleteCurrent());
    QCOMPARE(rs.currentRow(), -1);
    QVERIFY(rs.eof());
    QVERIFY(!rs.deleteCurrent());
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM E_XMJL")).toInt(), 0);
}

void TestRecordSet::nullStaysApartFromEmptyText() {
    TestEnv env;
    QVERIFY(env.ok());
    RecordSet rs(env.db());
    QVERIFY(startLetter(env, rs));
    QVERIFY(rs.setText(QStringLiteral("ProjectName"), QString(""))); // empty text stays text
    QVERIFY(rs.setText(QStringLiteral("SignUpCost"), QStringLiteral("")));   // empty Number is NULL
    QVERIFY(rs.setText(QStringLiteral("DateStart"), QStringLiteral("  ")));  // blank Date is NULL
    QVERIFY(rs.setText(QStringLiteral("ElseCost"), QStringLiteral("0")));    // zero is a value
    QVERIFY(rs.post());
    QCOMPARE(env.scalar(QStringLiteral("SELECT typeof(ProjectName) FROM R_RefList")).toString(), QStringLiteral("text"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT typeof(SignUpCost) FROM R_RefList")).toString(), QStringLiteral("null"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT typeof(DateStart) FROM R_RefList")).toString(), QStringLiteral("null"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT typeof(ElseCost) FROM R_RefList")).toString(), QStringLiteral("real"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT typeof(BlankOut) FROM R_RefList")).toString(), QStringLiteral("null"));
    QVERIFY(rs.fieldByName(QStringLiteral("SignUpCost")).isNull());
    QVERIFY(!rs.fieldByName(QStringLiteral("ElseCost")).isNull());
    QVERIFY(rs.fieldByName(QStringLiteral("ProjectName")).asString().isEmpty());
    QVERIFY(!rs.fieldByName(QStringLiteral("ProjectName")).isNull());
}

void TestRecordSet::awkwardTextTravelsUnchanged_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("double quote") << QStringLiteral("某\"大厦\"工程");
    QTest::newRow("single quote") << QStringLiteral("O'Brien's site");
    QTest::newRow("percent") << QStringLiteral("100% 完工");
    QTest::newRow("semicolon and SQL") << QStringLiteral("x\"; DELETE FROM R_Item; --");
    QTest::newRow("leading zeros") << QStringLiteral("0012");
    QTest::newRow("line breaks") << QStringLiteral("一行\r\n二行\r\n");
}

void TestRecordSet::awkwardTextTravelsUnchanged() {
    QFETCH(QString, text);
    TestEnv env;
    QVERIFY(env.ok());
    RecordSet rs(env.db());
    QVERIFY(startLetter(env, rs));
    QVERIFY(rs.setText(QStringLiteral("ProjectName"), text));
    QVERIFY(rs.setText(QStringLiteral("RefNumber"), text));
    QVERIFY(rs.setText(QStringLiteral("Memo"), text));
    QVERIFY2(rs.post(), qPrintable(rs.lastError()));
    RecordSet back(env.db());
    QVERIFY(back.open(QStringLiteral("Select * From R_RefList where ProjectName=?"), {text}, nullptr));
    QCOMPARE(back.recordCount(), 1);
    QCOMPARE(back.fieldByName(QStringLiteral("RefNumber")).asString(), text);
    QCOMPARE(back.fieldByName(QStringLiteral("Memo")).asString(), text);
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM R_Item")).toInt(), 1);
}

void TestRecordSet::refusedTextPostsNothing_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("number") << QStringLiteral("SignUpCost") << QStringLiteral("12元");
    QTest::newRow("number with comma") << QStringLiteral("ElseCost") << QStringLiteral("1,5");
    QTest::newRow("date") << QStringLiteral("DateStart") << QStringLiteral("2010-13-01");
    QTest::newRow("date words") << QStringLiteral("DateEnd") << QStringLiteral("明天");
    QTest::newRow("long") << QStringLiteral("BlankOut") << QStringLiteral("1.5");
}

void TestRecordSet::refusedTextPostsNothing() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    TestEnv env;
    QVERIFY(env.ok());
    RecordSet rs(env.db());
    QVERIFY(startLetter(env, rs));
    QVERIFY(rs.setText(QStringLiteral("ProjectName"), QStringLiteral("工程")));
    QVERIFY(!rs.setText(field, text));
    QVERIFY2(rs.lastError().contains(text) && rs.lastError().contains(field), qPrintable(rs.lastError()));
    // The edit stays refused until it is cancelled: no half of it reaches the table.
    QVERIFY(!rs.post());
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM R_RefList")).toInt(), 0);
    rs.cancel();
    QCOMPARE(rs.state(), RecordSet::State::Browse);
    QCOMPARE(rs.recordCount(), 0);
}

void TestRecordSet::numberTextIsShortest_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole") << QStringLiteral("200") << QStringLiteral("200");
    QTest::newRow("whole with .0") << QStringLiteral("200.0") << QStringLiteral("200");
    QTest::newRow("half") << QStringLiteral("12.5") << QStringLiteral("12.5");
    QTest::newRow("tenth") << QStringLiteral("0.1") << QStringLiteral("0.1");
    QTest::newRow("blanks around") << QStringLiteral(" 3.25 ") << QStringLiteral("3.25");
    QTest::newRow("negative") << QStringLiteral("-7") << QStringLiteral("-7");
    QTest::newRow("a million") << QStringLiteral("1000000") << QStringLiteral("1000000");
    QTest::newRow("winning bid") << QStringLiteral("1250000.5") << QStringLiteral("1250000.5");
    QTest::newRow("small fraction") << QStringLiteral("0.0001") << QStringLiteral("0.0001");
}

void TestRecordSet::numberTextIsShortest() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TestEnv env;
    QVERIFY(env.ok());
    RecordSet rs(env.db());
    QVERIFY(startLetter(env, rs));
    QVERIFY(rs.setText(QStringLiteral("ZBCost"), typed));
    QVERIFY(rs.post());
    RecordSet back(env.db());
    QVERIFY(back.open(QStringLiteral("Select * From R_RefList"), {}, nullptr));
    QCOMPARE(back.fieldByName(QStringLiteral("ZBCost")).asString(), shown);
}

void TestRecordSet::navigationFollowsEofAndBof() {
    TestEnv env;
    QVERIFY(env.ok());
    RecordSet rs(env.db());
    QVERIFY(rs.open(QStringLiteral("Select * from E_SGR"), {}, nullptr));
    QVERIFY(rs.eof());
    QVERIFY(rs.bof());
    env.exec(QStringLiteral("INSERT INTO E_SGR (Name) VALUES ('a'), ('b')"));
    QVERIFY(rs.open(QStringLiteral("Select * from E_SGR order by ID"), {}, nullptr));
    QStringList seen;
    for (rs.first(); !rs.eof(); rs.next())
        seen << rs.fieldByName(QStringLiteral("name")).asString(); // names compare without case
    QCOMPARE(seen, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(rs.currentRow(), 1); // Eof leaves the last row current
    QVERIFY(rs.locate(QStringLiteral("Name"), QStringLiteral("a")));
    QCOMPARE(rs.currentRow(), 0);
    QVERIFY(!rs.locate(QStringLiteral("Name"), QStringLiteral("zzz")));
    QCOMPARE(rs.currentRow(), 0);
    QVERIFY(!rs.prior());
    QVERIFY(rs.bof());
}

void TestRecordSet::signalsForBoundModels() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO E_ZJR (Name) VALUES ('a'), ('b')"));
    RecordSet rs(env.db());
    QSignalSpy reset(&rs, &RecordSet::reset);
    QSignalSpy inserted(&rs, &RecordSet::rowInserted);
    QSignalSpy aboutToChange(&rs, &RecordSet::rowAboutToChange);
    QSignalSpy changed(&rs, &RecordSet::rowChanged);
    QSignalSpy removed(&rs, &RecordSet::rowRemoved);
    QSignalSpy current(&rs, &RecordSet::currentChanged);
    QVERIFY(rs.open(QStringLiteral("Select * from E_ZJR order by ID"), {}, nullptr));
    QCOMPARE(reset.count(), 1);
    QVERIFY(rs.append() && rs.setText(QStringLiteral("Name"), QStringLiteral("c")) && rs.post());
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.last().at(0).toInt(), 2);
    QCOMPARE(current.last().at(0).toInt(), 2);
    QVERIFY(rs.moveTo(0));
    // The old value is still readable when the change is announced, so sums can take it out.
    connect(&rs, &RecordSet::rowAboutToChange, this, [&](int row) {
        QCOMPARE(rs.text(row, rs.fieldIndex(QStringLiteral("Name"))), QStringLiteral("a"));
    });
    QVERIFY(rs.edit() && rs.setText(QStringLiteral("Name"), QStringLiteral("A")) && rs.post());
    QCOMPARE(aboutToChange.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toInt(), 0);
    // An edit that changes nothing writes nothing and announces nothing.
    QVERIFY(rs.edit() && rs.setText(QStringLiteral("Name"), QStringLiteral("A")) && rs.post());
    QCOMPARE(changed.count(), 1);
    QVERIFY(rs.deleteCurrent());
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.last().at(0).toInt(), 0);
}

void TestRecordSet::aggregateResultIsReadOnly() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year) VALUES (1, 2010)"));
    env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, CountCost) VALUES (1, 12.5), (1, 3), (1, NULL)"));
    RecordSet rs(env.db());
    QVERIFY(rs.open(QStringLiteral("Select Sum(CountCost) as Sum_Cost From R_RefList Where ItemID=?"), {1}, nullptr));
    QVERIFY(!rs.isUpdatable());
    QCOMPARE(rs.fieldByName(QStringLiteral("Sum_Cost")).asFloat(), 15.5);
    QCOMPARE(rs.fieldByName(QStringLiteral("Sum_Cost")).asString(), QStringLiteral("15.5"));
    QVERIFY(!rs.append());
    QVERIFY(!rs.lastError().isEmpty());
    RecordSet distinct(env.db());
    QVERIFY(distinct.open(QStringLiteral("Select distinct ItemID From R_RefList"), {}, nullptr));
    QCOMPARE(distinct.recordCount(), 1);
    QVERIFY(!distinct.isUpdatable());
}

void TestRecordSet::postFailsWhenRowVanished() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO E_AQR (Name) VALUES ('a')"));
    RecordSet rs(env.db());
    QVERIFY(rs.open(QStringLiteral("Select * from E_AQR"), {}, nullptr));
    env.exec(QStringLiteral("DELETE FROM E_AQR"));
    QVERIFY(rs.edit());
    QVERIFY(rs.setText(QStringLiteral("Name"), QStringLiteral("b")));
    QVERIFY(!rs.post());
    QVERIFY(!rs.lastError().isEmpty());
    QCOMPARE(rs.state(), RecordSet::State::Edit); // nothing typed is thrown away
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM E_AQR")).toInt(), 0);
}

void TestRecordSet::kindsComeFromSchema() {
    TestEnv env;
    QVERIFY(env.ok());
    RecordSet rs(env.db());
    QVERIFY(rs.open(QStringLiteral("Select * From R_RefList"), {}, nullptr));
    const QList<QPair<QString, FieldKind>> expected = {
        {QStringLiteral("ItemID"), FieldKind::Long},      {QStringLiteral("RefNumber"), FieldKind::Text},
        {QStringLiteral("DateStart"), FieldKind::Date},   {QStringLiteral("SignUpCost"), FieldKind::Number},
        {QStringLiteral("Memo"), FieldKind::Memo},        {QStringLiteral("BlankOut"), FieldKind::Long}};
    for (const auto& [name, kind] : expected)
        QCOMPARE(fieldKindName(rs.fieldKind(rs.fieldIndex(name))), fieldKindName(kind));
    RecordSet cols(env.db());
    QVERIFY(cols.open(QStringLiteral("Select * From S_ColConfig"), {}, nullptr));
    QCOMPARE(fieldKindName(cols.fieldKind(cols.fieldIndex(QStringLiteral("IsShow")))), fieldKindName(FieldKind::YesNo));
    QCOMPARE(cols.fieldCount(), 4); // the rowid the set carries for writing back is not a field
}

QTEST_MAIN(TestRecordSet)
#include "tst_recordset.moc"
