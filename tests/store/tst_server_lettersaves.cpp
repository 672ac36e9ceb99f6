// Saving a letter on a server when the network or the server fails: a commit whose answer was lost is
// checked once the connection is back, one whose outcome cannot be learned is told so, and an outage is told
// once, in the server's words.
#include "support/PgTestServer.h"
#include "support/TestEnv.h"

#include "db/Database.h"
#include "db/RecordSet.h"
#include "letters/AddEditRef.h"
#include "store/LetterStore.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <functional>
#include <memory>

namespace {

const QString ListSql = QStringLiteral("Select * From R_RefList where ItemID=?");

LetterDraft draft(const QString& project) {
    LetterDraft d;
    d.itemId = 1;
    d.number = QStringLiteral("2010001");
    d.numberTyped = true;
    d.validDays = 30;
    d.columns = {{QStringLiteral("ProjectName"), project},
                 {QStringLiteral("BuildUnits"), QStringLiteral("建设局")},
                 {QStringLiteral("DateStart"), QStringLiteral("2010-03-01")},
                 {QStringLiteral("DateEnd"), QStringLiteral("2010-03-31")}};
    return d;
}

// From here on a commit of the clerk's connection waits for a standby server that never answers: the server
// has written the commit but has not told the clerk yet. Everyone else commits as usual. Undone at the end,
// also after a restart of the cluster.
struct CommitsWaitForAStandby {
    explicit CommitsWaitForAStandby(TestEnv& e) : env(e) {
        ok = admin(QStringLiteral("ALTER SYSTEM SET synchronous_standby_names = 'nobody'")) &&
             admin(QStringLiteral("ALTER SYSTEM SET synchronous_commit = 'local'")) &&
             admin(QStringLiteral("SELECT pg_reload_conf()")) &&
             env.db().exec(QStringLiteral("SET synchronous_commit = on"), {}, nullptr);
        QThread::msleep(300); // the server takes the settings in at its own pace
    }
    ~CommitsWaitForAStandby() {
        admin(QStringLiteral("ALTER SYSTEM RESET synchronous_standby_names")) &&
            admin(QStringLiteral("ALTER SYSTEM RESET synchronous_commit")) &&
            admin(QStringLiteral("SELECT pg_reload_conf()"));
    }
    bool admin(const QString& sql) {
        Database db;
        QString error;
        if (!db.connectServer(PgTestServer::cluster(), &error) || !db.exec(sql, {}, &error)) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(error));
            return false;
        }
        return true;
    }
    TestEnv& env;
    bool ok = false;
};

// Waits on its own connection until a commit waits for the standby, then does what it was given to that
// session (cuts it, or stops the server).
class WhenACommitWaits : public QThread {
public:
    explicit WhenACommitWaits(std::function<bool(Database&, qint64)> act) : m_act(std::move(act)) {}
    bool acted = false;

protected:
    void run() override {
        Database db;
        if (!db.connectServer(PgTestServer::cluster(), nullptr))
            return;
        for (int i = 0; i < 200 && !acted; ++i) {
            bool ok = false;
            const QVariant pid = db.scalar(
                QStringLiteral("Select pid From pg_stat_activity Where wait_event = 'SyncRep' Limit 1"), {}, nullptr, &ok);
            if (ok && !pid.isNull()) {
                acted = m_act(db, pid.toLongLong());
                return;
            }
            QThread::msleep(50);
        }
    }

private:
    std::function<bool(Database&, qint64)> m_act;
};

bool cutSession(Database& db, qint64 pid) {
    return db.exec(QStringLiteral("Select pg_terminate_backend(?)"), {pid}, nullptr);
}

bool stopServer(Database& db, qint64) {
    db.close();
    return PgTestServer::control(QStringLiteral("kill"));
}

struct Office {
    TestEnv env;
    std::unique_ptr<TADOClass> list;
    bool ready() {
        if (!env.ok() || !env.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText) Values (1, 2010, '2010年')")))
            return false;
        env.ctx().CurrentItemID = 1;
        env.ctx().CurrentItemYear = 2010;
        list = std::make_unique<TADOClass>(env.db(), env.ctx().prompt);
        return list->Search(ListSql, {1});
    }
    qint64 letters() { return env.scalar(QStringLiteral("Select Count(*) From R_RefList")).toLongLong(); }
};

} // namespace

class TestServerLetterSaves : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("INTRO_LETTERS_TEST_ENGINE", "postgresql"); }
    void lostAnswerOfAnAddIsCheckedAfterReconnecting();
    void lostAnswerOfAChangeIsCheckedAfterReconnecting();
    void unknownOutcomeIsToldAsPossiblySaved();
    void outageIsToldOnceInTheServersWords();
};

void TestServerLetterSaves::lostAnswerOfAnAddIsCheckedAfterReconnecting() {
    Office office;
    QVERIFY(office.ready());
    CommitsWaitForAStandby waiting(office.env);
    QVERIFY(waiting.ok);
    WhenACommitWaits cutter(&cutSession);
    cutter.start();
    LetterStore::Outcome outcome;
    const StoreResult r =
        LetterStore(office.env.db()).add(draft(QStringLiteral("一号楼")), &office.list->Query(), LetterStore::Duplicate::Ask, &outcome);
    QVERIFY(cutter.wait(20000));
    QVERIFY(cutter.acted);
    // The server had written the letter: it is told as saved, once, and the list keeps it.
    QVERIFY2(r, qPrintable(r.reason()));
    QVERIFY(!outcome.listStale);
    QCOMPARE(outcome.number, QStringLiteral("2010001"));
    QCOMPARE(office.letters(), 1);
    QCOMPARE(office.list->Query().recordCount(), 1);
}

void TestServerLetterSaves::lostAnswerOfAChangeIsCheckedAfterReconnecting() {
    Office office;
    QVERIFY(office.ready());
    QVERIFY(office.env.exec(QStringLiteral("Insert Into R_RefList (ItemID, RefNumber, ProjectName, BuildUnits) Values "
                                           "(1, '2010001', '旧名', '建设局')")));
    QVERIFY(office.list->Search(ListSql, {1}));
    CommitsWaitForAStandby waiting(office.env);
    QVERIFY(waiting.ok);
    WhenACommitWaits cutter(&cutSession);
    cutter.start();
    LetterStore::Outcome outcome;
    LetterStore store(office.env.db());
    const StoreResult r = store.modify(office.list->Query(), draft(QStringLiteral("新名")), &outcome);
    QVERIFY(cutter.wait(20000));
    QVERIFY(cutter.acted);
    QVERIFY2(r, qPrintable(r.reason()));
    QCOMPARE(office.env.scalar(QStringLiteral("Select ProjectName From R_RefList")).toString(), QStringLiteral("新名"));
    // The clerk's next change of the same letter is theirs to make, not "changed by another user".
    const StoreResult again = store.modify(office.list->Query(), draft(QStringLiteral("再改")), &outcome);
    QVERIFY2(again, qPrintable(again.reason()));
}

void TestServerLetterSaves::unknownOutcomeIsToldAsPossiblySaved() {
    Office office;
    QVERIFY(office.ready());
    StoreResult r;
    {
        CommitsWaitForAStandby waiting(office.env);
        QVERIFY(waiting.ok);
        WhenACommitWaits stopper(&stopServer);
        stopper.start();
        LetterStore::Outcome outcome;
        r = LetterStore(office.env.db()).add(draft(QStringLiteral("一号楼")), &office.list->Query(),
                                             LetterStore::Duplicate::Ask, &outcome);
        QVERIFY(stopper.wait(20000));
        QVERIFY(stopper.acted);
        QVERIFY(outcome.listStale);
        QVERIFY(PgTestServer::control(QStringLiteral("restart")));
    }
    QVERIFY(!r);
    QVERIFY2(r.reason().contains(QStringLiteral("可能已经保存，请刷新后查看")), qPrintable(r.reason()));
    QVERIFY(!r.reason().contains(QStringLiteral("没有保存")));
    // And it may well have been: the server wrote it before it stopped.
    QCOMPARE(office.letters(), 1);
}

void TestServerLetterSaves::outageIsToldOnceInTheServersWords() {
    Office office;
    QVERIFY(office.ready());
    TFrmAddEditRef editor(office.env.ctx(), *office.list, EditMode::Add);
    QVERIFY(editor.isReady());
    editor.findChild<QLineEdit*>(QStringLiteral("TxtName"))->setText(QStringLiteral("一号楼"));
    editor.findChild<QLineEdit*>(QStringLiteral("TxtUnit"))->setText(QStringLiteral("建设局"));
    QVERIFY(PgTestServer::control(QStringLiteral("kill")));
    office.env.script.clear();
    editor.BtnOKClick();
    const QStringList shown = office.env.script.texts();
    QVERIFY(PgTestServer::control(QStringLiteral("restart")));
    QVERIFY(editor.result() != QDialog::Accepted);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(QStringLiteral("介绍信资料没有保存：")), qPrintable(shown.first()));
    QVERIFY2(!shown.first().contains(QStringLiteral("执行SQL查询操作失败")), qPrintable(shown.first()));
    // Back on line, the same click saves, under the number the editor showed.
    editor.BtnOKClick();
    QVERIFY2(editor.result() == QDialog::Accepted, qPrintable(office.env.script.lastText()));
    QCOMPARE(office.letters(), 1);
}

QTEST_MAIN(TestServerLetterSaves)
#include "tst_server_lettersaves.moc"
