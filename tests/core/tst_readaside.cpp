// A large list read aside: the query helper reads its rows on a worker through a connection of its own, hands
// them to the window's result set, and everything else about the list stays as it was.
#include "support/TestEnv.h"

#include "core/ADOClass.h"
#include "db/RecordSet.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

const QString ListSql = QStringLiteral("Select * From R_RefList where ItemID=? Order By RefNumber");

void fill(TestEnv& env, int letters) {
    QString error;
    QVERIFY(env.db().begin(&error));
    env.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText) Values (1, 2010, '2010年')"));
    for (int i = 0; i < letters; ++i)
        env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName, CountCost, DateStart, BlankOut) "
                                "Values (1, ?, ?, ?, ?, ?)"),
                 {QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("工程%1").arg(i),
                  i % 5 == 0 ? QVariant() : QVariant(i * 1.5), QStringLiteral("2010-03-04"), i % 10 == 0 ? 1 : 0});
    QVERIFY(env.db().commit(&error));
}

} // namespace

class TestReadAside : public QObject {
    Q_OBJECT
private slots:
    // The same rows, fields and row ids as a search on the window's connection, while the window's timer
    // goes on firing.
    void theSameRowsComeBackWhileTheWindowRuns() {
        TestEnv env;
        QVERIFY(env.ok());
        fill(env, 2000);
        TADOClass plain(env.db(), env.prompt);
        QVERIFY(plain.Search(ListSql, {1}));
        TADOClass aside(env.db(), env.prompt);
        aside.ReadAside(env.settings.databaseKey());
        QSignalSpy resets(&aside.Query(), &RecordSet::reset);

        int ticks = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
        tick.start(1);
        QVERIFY(aside.Search(ListSql, {1}));
        tick.stop();
        QVERIFY2(ticks > 0, "the window's timer never fired while the rows were read");

        const RecordSet& a = plain.Query();
        const RecordSet& b = aside.Query();
        QCOMPARE(b.recordCount(), 2000);
        QCOMPARE(b.fieldNames(), a.fieldNames());
        QCOMPARE(b.baseTable(), a.baseTable());
        QCOMPARE(b.currentRow(), 0);
        QVERIFY(!resets.isEmpty());
        for (int r = 0; r < a.recordCount(); ++r) {
            QCOMPARE(b.rowId(r), a.rowId(r));
            for (int c = 0; c < a.fieldCount(); ++c)
                QCOMPARE(b.value(r, c), a.value(r, c));
        }
        QCOMPARE(aside.GetSQL(), ListSql);
        QCOMPARE(aside.GetParams(), QVariantList{1});
    }

    // Writes through the list still go through the window's connection, by row id.
    void editsGoThroughTheWindowsConnection() {
        TestEnv env;
        QVERIFY(env.ok());
        fill(env, 20);
        TADOClass aside(env.db(), env.prompt);
        aside.ReadAside(env.settings.databaseKey());
        QVERIFY(aside.Search(ListSql, {1}));
        RecordSet& rows = aside.Query();
        QVERIFY(rows.moveTo(3));
        QVERIFY(rows.edit());
        QVERIFY(rows.setText(QStringLiteral("ProjectName"), QStringLiteral("改过的工程")));
        QVERIFY2(rows.post(), qPrintable(rows.lastError()));
        QCOMPARE(env.scalar(QStringLiteral("Select ProjectName From R_RefList Where RefNumber='000003'")).toString(),
                 QStringLiteral("改过的工程"));
        QVERIFY(aside.ReloadKeepingRow());
        QCOMPARE(rows.currentRow(), 3);
        QCOMPARE(rows.fieldByName(QStringLiteral("ProjectName")).asString(), QStringLiteral("改过的工程"));
    }

    // Inside a transaction only the window's connection sees what the transaction wrote: the search reads
    // through it.
    void insideATransactionTheWindowsConnectionReads() {
        TestEnv env;
        QVERIFY(env.ok());
        fill(env, 5);
        TADOClass aside(env.db(), env.prompt);
        aside.ReadAside(env.settings.databaseKey());
        QString error;
        QVERIFY(env.db().begin(&error));
        env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber) Values (1, '000099')"));
        QVERIFY(aside.Search(ListSql, {1}));
        QCOMPARE(aside.Query().recordCount(), 6);
        QVERIFY(env.db().rollback());
    }

    // A failed search says what a failed search always said and leaves the list closed.
    void aFailureIsToldAsBefore() {
        TestEnv env;
        QVERIFY(env.ok());
        fill(env, 5);
        TADOClass aside(env.db(), env.prompt);
        aside.ReadAside(env.settings.databaseKey());
        QVERIFY(aside.Search(ListSql, {1}));
        QVERIFY(!aside.Search(QStringLiteral("Select * From NoSuchTable")));
        QCOMPARE(env.script.lastText(), QStringLiteral("执行SQL查询操作失败，请检查！"));
        QVERIFY(!aside.Query().isOpen());
        QCOMPARE(aside.Query().recordCount(), 0);
        // A statement that would change the database is refused as before, and changes nothing.
        QVERIFY(!aside.Search(QStringLiteral("Delete From R_RefList")));
        QCOMPARE(env.scalar(QStringLiteral("Select Count(*) From R_RefList")).toInt(), 5);
    }
};

QTEST_MAIN(TestReadAside)
#include "tst_readaside.moc"
