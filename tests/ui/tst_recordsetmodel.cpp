// The grid model over a result set: it passes the model checker through every kind of change, shows the
// result set's own text under each column's field whatever the column order, and turns each result-set signal
// into exactly one matching model notification.
#include "support/TestEnv.h"
#include "ui/RecordSetModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// One bound parameter picks the item whose letters are read; init creates only item 1, and
// addLetter writes every letter to item 1, so opening with 2 yields an empty result set.
const QString kLetters = QStringLiteral("SELECT * FROM R_RefList WHERE ItemID = ?");

// Every letter belongs to item 1; signUpCost is a QVariant so that an invalid one can be bound to
// store NULL, which the NULL row below expects to read back as empty text.
void addLetter(TestEnv& env, const QString& number, const QString& project, const QVariant& signUpCost) {
    env.exec(QStringLiteral(
                 "INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, SignUpCost) VALUES (1, ?, ?, ?)"),
             {number, project, signUpCost});
}

// The columns run cost, project, number, which is not the table's field order. The cost field is
// spelled in lower case to show that lookup ignores case. The last column names a field that no
// query returns, so its cells stay empty and its field index is -1.
QList<GridColumn> columns() {
    GridColumn cost;
    cost.field = QStringLiteral("signupcost"); // names compare without case
    cost.caption = QStringLiteral("报名费用");
    cost.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // No alignment is set here, so this column keeps the default, which the alignment test reads
    // as left and vertically centred.
    GridColumn project;
    project.field = QStringLiteral("ProjectName");
    project.caption = QStringLiteral("工程名称");
    GridColumn number;
    number.field = QStringLiteral("RefNumber");
    number.caption = QStringLiteral("介绍信编号");
    number.alignment = Qt::AlignCenter;
    GridColumn missing;
    missing.field = QStringLiteral("NoSuchField");
    missing.caption = QStringLiteral("无");
    return {cost, project, number, missing};
}

} // namespace

class TestRecordSetModel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void passesModelTesterThroughChanges();
    void cellsReadTheResultSetByField_data();
    void cellsReadTheResultSetByField();
    void headersFlagsAndAlignment();
    void notificationsMatchTheResultSet();
    void captionChangeNotifiesHeader();
    void emptyOnceResultSetIsGone();

private:
    // Replaced by init before each test function runs, so the rows one test inserts are written
    // into a new TestEnv.
    std::unique_ptr<TestEnv> m_env;
};

// Each R_RefList row the tests add refers to ItemID 1, so that item is inserted first.
void TestRecordSetModel::init() {
    m_env = std::make_unique<TestEnv>();
    QVERIFY(m_env->ok());
    m_env->exec(QStringLiteral(
        "INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (1, 2010, '2010年', 'X')"));
}

// The model is built before the result set is opened, and the tester watches it through each step:
// open, append, edit, two kinds of delete, reopen empty, close.
void TestRecordSetModel::passesModelTesterThroughChanges() {
    TestEnv& env = *m_env;
    addLetter(env, QStringLiteral("1"), QStringLiteral("甲"), 12.5);
    addLetter(env, QStringLiteral("2"), QStringLiteral("乙"), QVariant());
    RecordSet rs(env.db());
    RecordSetModel model(rs, columns());
    // QtTest reporting turns any inconsistency the tester finds into a failure of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0); // not open yet: no rows, the columns all the same
    QCOMPARE(model.columnCount(), 4);

    QString error;
    QVERIFY2(rs.open(kLetters, {1}, &error), qPrintable(error));
    QCOMPARE(model.rowCount(), 2);

    // The appended row sets only ItemID and ProjectName; after post it becomes row 2, and column 1
    // (project) reads 丙.
    QVERIFY(rs.append());
    QVERIFY(rs.setValue(QStringLiteral("ItemID"), 1));
    QVERIFY(rs.setValue(QStringLiteral("ProjectName"), QStringLiteral("丙")));
    QVERIFY2(rs.post(), qPrintable(rs.lastError()));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(2, 1).data().toString(), QStringLiteral("丙"));

    // Row 0's cost is changed to 200. Column 0 is the cost column, and it shows "200" with no
    // decimals.
    QVERIFY(rs.moveTo(0));
    QVERIFY(rs.edit());
    QVERIFY(rs.setValue(QStringLiteral("SignUpCost"), 200));
    QVERIFY(rs.post());
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("200"));

    // Deleting row 1 (乙) moves 丙 up from row 2 to row 1.
    QVERIFY(rs.moveTo(1));
    QVERIFY(rs.deleteCurrent());
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("丙"));

    QVERIFY(rs.deleteCurrent());
    QVERIFY(rs.deleteCurrent());
    QCOMPARE(model.rowCount(), 0);

    // Item 2 has no letters, so the reopened set has no rows.
    QVERIFY(rs.open(kLetters, {2}, &error));
    QCOMPARE(model.rowCount(), 0);
    rs.close();
    QCOMPARE(model.rowCount(), 0);
}

void TestRecordSetModel::cellsReadTheResultSetByField_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariant>("cost");
    QTest::addColumn<QString>("costText");

    const QString all = kLetters;
    // A query whose field order is not the columns' order, and one that lacks a column's field.
    const QString reordered =
        QStringLiteral("SELECT RefNumber, SignUpCost, ProjectName FROM R_RefList WHERE ItemID = ?");
    const QString partial = QStringLiteral("SELECT ProjectName, RefNumber FROM R_RefList WHERE ItemID = ?");
    // 200.0 must read as "200"; a whole number shows no fraction.
    QTest::newRow("fraction") << all << QVariant(12.5) << QStringLiteral("12.5");
    QTest::newRow("whole number") << all << QVariant(200.0) << QStringLiteral("200");
    QTest::newRow("NULL") << all << QVariant() << QString();
    QTest::newRow("other field order") << reordered << QVariant(7.25) << QStringLiteral("7.25");
    // SignUpCost is not selected, so the cost cell is empty even though 7.25 is stored.
    QTest::newRow("field not selected") << partial << QVariant(7.25) << QString();
}

// Here the set is opened before the model is made, so the model must pick up rows that already
// exist.
void TestRecordSetModel::cellsReadTheResultSetByField() {
    QFETCH(QString, sql);
    QFETCH(QVariant, cost);
    QFETCH(QString, costText);
    TestEnv& env = *m_env;
    addLetter(env, QStringLiteral("0007"), QStringLiteral("教学楼"), cost);
    RecordSet rs(env.db());
    QString error;
    QVERIFY2(rs.open(sql, {1}, &error), qPrintable(error));
    RecordSetModel model(rs, columns());
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, 0).data().toString(), costText);
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("教学楼"));
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("0007"));
    QCOMPARE(model.index(0, 3).data().toString(), QString());
    // The reordered query puts RefNumber at field 0. Comparing with rs.fieldIndex checks the
    // column-to-field mapping for each query shape.
    QCOMPARE(model.fieldIndex(2), rs.fieldIndex(QStringLiteral("RefNumber")));
    QCOMPARE(model.fieldIndex(3), -1);
}

void TestRecordSetModel::headersFlagsAndAlignment() {
    TestEnv& env = *m_env;
    addLetter(env, QStringLiteral("1"), QStringLiteral("甲"), 1.0);
    RecordSet rs(env.db());
    QString error;
    QVERIFY(rs.open(kLetters, {1}, &error));
    RecordSetModel model(rs, columns());
    const QStringList captions = {QStringLiteral("报名费用"), QStringLiteral("工程名称"),
                                  QStringLiteral("介绍信编号"), QStringLiteral("无")};
    // Every header is centred, whatever alignment its column's cells use.
    for (int c = 0; c < captions.size(); ++c) {
        QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), captions[c]);
        QCOMPARE(model.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::Alignment(Qt::AlignCenter));
    }
    QCOMPARE(model.index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(model.index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(model.index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::Alignment(Qt::AlignCenter));
    // Read-only: nothing can be typed into a cell.
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(model.flags(model.index(0, 1)) & Qt::ItemIsSelectable);
    // setData is refused, and the next line checks that the result set still holds the old text.
    QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("乙")));
    QCOMPARE(rs.text(0, rs.fieldIndex(QStringLiteral("ProjectName"))), QStringLiteral("甲"));
    // The lookup matches regardless of case. A field that is not one of the grid's columns gives
    // -1.
    QCOMPARE(model.columnOfField(QStringLiteral("refnumber")), 2);
    QCOMPARE(model.columnOfField(QStringLiteral("Memo")), -1);
}

void TestRecordSetModel::notificationsMatchTheResultSet() {
    TestEnv& env = *m_env;
    for (int i = 1; i <= 3; ++i)
        addLetter(env, QString::number(i), QStringLiteral("P%1").arg(i), i * 10.0);
    RecordSet rs(env.db());
    QString error;
    QVERIFY(rs.open(kLetters, {1}, &error));
    RecordSetModel model(rs, columns());
    // The spies are attached after open, so what open sent is not counted.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    QVERIFY(rs.moveTo(1));
    QVERIFY(rs.edit());
    QVERIFY(rs.setValue(QStringLiteral("ProjectName"), QStringLiteral("改")));
    QVERIFY(rs.post());
    // An edit sends one dataChanged that covers the whole row, from column 0 to column 3, not one
    // signal per cell.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex(), model.index(1, 0));
    QCOMPARE(changed.first().at(1).toModelIndex(), model.index(1, 3));
    QCOMPARE(reset.size(), 0);

    QVERIFY(rs.append());
    QVERIFY(rs.setValue(QStringLiteral("ItemID"), 1));
    QVERIFY(rs.post());
    QCOMPARE(inserted.size(), 1);
    // rowsInserted carries (parent, first, last). The new row goes in at 3, after the three open
    // rows.
    QCOMPARE(inserted.first().at(1).toInt(), 3);
    QCOMPARE(inserted.first().at(2).toInt(), 3);

    QVERIFY(rs.moveTo(0));
    QVERIFY(rs.deleteCurrent());
    QCOMPARE(removed.size(), 1);
    // Row 0 is removed, so the row edited earlier (改) moves up to row 0.
    QCOMPARE(removed.first().at(1).toInt(), 0);
    QCOMPARE(removed.first().at(2).toInt(), 0);
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("改"));

    // Moving the current row is no change of the data.
    QVERIFY(rs.moveTo(2));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(reset.size(), 0);

    // A reload closes first: the views may hear of it twice, but never as row-by-row changes.
    inserted.clear();
    removed.clear();
    QVERIFY(rs.open(kLetters, {1}, &error));
    QVERIFY(reset.size() >= 1);
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(removed.size(), 0);
    // 3 = three inserted + one appended − one deleted, so the post and the delete reached the
    // table.
    QCOMPARE(model.rowCount(), 3);
}

// The set is never opened; captions do not depend on an open result set.
void TestRecordSetModel::captionChangeNotifiesHeader() {
    RecordSet rs(m_env->db());
    RecordSetModel model(rs, columns());
    QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
    model.setCaption(1, QStringLiteral("项目"));
    QCOMPARE(header.size(), 1);
    // headerDataChanged carries (orientation, first, last), so at(1) is the section that changed.
    QCOMPARE(header.first().at(1).toInt(), 1);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("项目"));
    // Setting the same caption again, or a column that does not exist, sends nothing.
    model.setCaption(1, QStringLiteral("项目"));
    model.setCaption(9, QStringLiteral("越界"));
    QCOMPARE(header.size(), 1);
}

void TestRecordSetModel::emptyOnceResultSetIsGone() {
    TestEnv& env = *m_env;
    addLetter(env, QStringLiteral("1"), QStringLiteral("甲"), 1.0);
    auto rs = std::make_unique<RecordSet>(env.db());
    QString error;
    QVERIFY(rs->open(kLetters, {1}, &error));
    RecordSetModel model(*rs, columns());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 1);
    // The RecordSet is destroyed while the model lives. The model then reports no rows and no set,
    // and keeps its four columns.
    rs.reset();
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.recordSet() == nullptr);
    QCOMPARE(model.columnCount(), 4);
}

// Expands to a main that creates the application object before running the slots, which the model
// tester and widgets need.
QTEST_MAIN(TestRecordSetModel)
#include "tst_recordsetmodel.moc"
