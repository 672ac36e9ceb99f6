// The server engine over loopback. The bench starts a throwaway PostgreSQL cluster of its own
// (scripts/pgcluster, listening on 127.0.0.1, commits forced to disk as on a real server), runs the
// measurements in a child process and stops the cluster afterwards, whatever became of the child.
//
// 1. Opening an account set of many letters (every column filled, as bench_grid's letters) through the letter
//    list's own statement and TADOClass, with a DataGrid bound and painted, against psql reading the same
//    rows to /dev/null; medians of the rounds. Limit 1.5 × psql.
// 2. Two seats, each a process of its own with its own connection, adding letters to one account set at the
//    same moment through the letter editor (TFrmAddEditRef, mode Add: the number taken again under the set's
//    lock in the adding transaction). Afterwards: no number twice, no letter lost or doubled, the numbers
//    contiguous, no seat refused; the rate of each seat.
// 3. An edit conflict, 100 times: seat A opens a letter in the editor, seat B changes and saves it, A's save
//    must be refused with the program's words and leave B's change in place.
// Exit status 0 when every check holds and the open is within its limit, 2 when a bound is missed, 1 on
// failure.
//
//   bench_server [letters] [rounds] [letters per seat] [filled]      (defaults 100000, 5, 1000)
// With "filled" the two seats add to the large account set of step 1 instead of a new one, and the conflicts
// are made there too.
#include "BenchData.h"
#include "letters/AddEditRef.h"
#include "core/BlankOutRule.h"
#include "letters/RefListColumns.h"
#include "support/PgTestServer.h"
#include "support/TestEnv.h"
#include "ui/DataGrid.h"
#include "ui/Skin.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace {

const QString kListSql = QStringLiteral("Select * From R_RefList where ItemID=?");
const QString kChanged = QStringLiteral("此记录已被其他用户修改，请刷新后重试。");
// The account set the two seats share (and the conflicts use), and the one a seat fills alone beforehand.
const int kSeatSet = 2;
const int kSeatYear = 2011;
const int kAloneSet = 3;
const int kAloneYear = 2012;

// Server options of the bench's cluster: reached over TCP on the loopback address, and each commit written
// through to the disk as a real server does (the test cluster skips that).
const char kClusterOptions[] = "-c listen_addresses=127.0.0.1 -c fsync=on";

std::atomic<bool> interrupted{false};

void onSignal(int) {
    interrupted = true;
}


template <typename T> T* child(QObject* parent, const char* name) {
    auto* c = parent->findChild<T*>(QString::fromLatin1(name));
    if (!c) {
        std::fprintf(stderr, "the editor has no %s\n", name);
        std::exit(1);
    }
    return c;
}

// The letters of bench_grid (BenchData's fillLetters), written for the server's dialect: the same columns,
// texts and gaps.
bool fillServerLetters(Database& db, int itemId, int count, QString* error) {
    static const QString sql = QStringLiteral(
        "INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, Introducer, IntUserCount, "
        "IntContact, Auditing, Status, DateStart, DateEnd, BuildType, XMJL, JSFZR, SGR, ZJR, AQR, Affiche, "
        "Supply, AppUnit, Transactor, TraTel, SignUpAddres, SignUpCost, ElseCost, CountCost, ISZhongbiao, "
        "ZBCost, ArtName, A_Sex, A_age, A_Bumen, A_ZhiWu, A_DW, A_CardCode, A_Memo, Memo, BlankOut, "
        "ArtPerson, ArtCardCode) "
        "SELECT CAST(? AS BIGINT), lpad(CAST(x AS TEXT), 6, '0'), '某市第' || x || '中学教学楼及附属工程', "
        "'某市教育局基建处' || (x % 97), '张三、李四', '2', '1390000' || (x % 10000), '王审批', '已报名', "
        "CAST(CAST('2010-01-01' AS DATE) + x % 365 AS TEXT), "
        "CAST(CAST('2010-01-31' AS DATE) + x % 365 AS TEXT), "
        "'房建', '项目经理' || (x % 50), '技术' || (x % 40), '施工' || (x % 30), '质检' || (x % 20), "
        "'安全' || (x % 10), '某市建设工程交易中心公告第' || x || '号', '某某招标代理有限公司', "
        "'本公司第' || (x % 5) || '分公司', '主办人' || (x % 25), '0571-8800' || (x % 1000), "
        "'某市建设大厦三楼', "
        "CASE WHEN x % 7 = 0 THEN NULL ELSE 200 + x % 300 END, "
        "CASE WHEN x % 7 = 0 THEN NULL ELSE (x % 100) * 0.5 END, "
        "CASE WHEN x % 7 = 0 THEN NULL ELSE 200 + x % 300 + (x % 100) * 0.5 END, "
        "CASE WHEN x % 3 = 0 THEN '中标' ELSE '未中标' END, "
        "CASE WHEN x % 3 = 0 THEN 1000000 + x * 13.25 ELSE NULL END, '代理人' || (x % 60), '男', '35', "
        "'经营部', '经理', '本公司', '33010219800101' || lpad(CAST(x % 10000 AS TEXT), 4, '0'), "
        "'委托书备注', '备注第' || x || '条', CASE WHEN x % 10 = 0 THEN 1 ELSE 0 END, '法人', "
        "'330102196001010000' "
        "FROM generate_series(1, CAST(? AS INTEGER)) AS g(x)");
    return db.exec(sql, {itemId, count}, error);
}

// ---------------------------------------------------------------------------------------------------------
// A seat: one clerk's process adding letters through the editor.

int runSeat(const QStringList& args) {
    // bench_server --seat host port database user count label set year
    if (args.size() < 10)
        return 1;
    ServerSettings server;
    server.host = args[2];
    server.port = args[3];
    server.name = args[4];
    server.user = args[5];
    const int count = args[6].toInt();
    const QString label = args[7];
    const int itemId = args[8].toInt();
    const int year = args[9].toInt();
    TestEnv env(server);
    if (!env.ok()) {
        std::printf("failed the seat could not connect\n");
        return 1;
    }
    env.ctx().CurrentItemID = itemId;
    env.ctx().CurrentItemYear = year;
    TADOClass list(env.db(), env.ctx().prompt);
    if (!list.Search(kListSql, {itemId})) {
        std::printf("failed the letter list did not open: %s\n", qPrintable(env.script.lastText()));
        return 1;
    }
    // Both seats start at the same moment: each says it is ready and waits for the word.
    std::printf("ready\n");
    std::fflush(stdout);
    // Without the word (the measuring process is gone) the seat adds nothing.
    std::string go;
    if (!std::getline(std::cin, go) || go != "go")
        return 1;

    int saved = 0, refused = 0, renumbered = 0;
    QString firstRefusal;
    double savingMs = 0;
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer all;
    all.start();
    for (int i = 1; i <= count; ++i) {
        TFrmAddEditRef editor(env.ctx(), list, EditMode::Add);
        if (!editor.isReady()) {
            ++refused;
            if (firstRefusal.isEmpty())
                firstRefusal = env.script.lastText();
            continue;
        }
        child<QLineEdit>(&editor, "TxtName")->setText(QStringLiteral("%1座的工程第%2项").arg(label).arg(i));
        child<QLineEdit>(&editor, "TxtUnit")->setText(QStringLiteral("某市教育局基建处%1").arg(i % 97));
        child<QLineEdit>(&editor, "TxtMan")->setText(QStringLiteral("张三、李四"));
        child<QLineEdit>(&editor, "TxtSignUpCost")->setText(QString::number(200 + i % 300));
        child<QLineEdit>(&editor, "TxtElseCost")->setText(QString::number((i % 100) * 0.5));
        editor.TxtSignUpCostKeyUp();
        // The number the editor offered when it opened; the other seat may have taken it since.
        const QString offered = child<QLineEdit>(&editor, "TxtNumber")->text();
        QElapsedTimer save;
        save.start();
        editor.BtnOKClick();
        savingMs += save.nsecsElapsed() / 1e6;
        if (editor.result() == QDialog::Accepted) {
            ++saved;
            if (child<QLineEdit>(&editor, "TxtNumber")->text() != offered)
                ++renumbered;
        } else {
            ++refused;
            if (firstRefusal.isEmpty())
                firstRefusal = env.script.lastText();
        }
    }
    const double ms = all.nsecsElapsed() / 1e6;
    std::printf("result %d %d %.1f %.1f %d %lld %lld %s\n", saved, refused, ms, savingMs, renumbered, started,
                QDateTime::currentMSecsSinceEpoch(), qPrintable(firstRefusal.simplified()));
    std::fflush(stdout);
    return refused == 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------------------
// The measurements.

struct SeatRun {
    QString label;
    std::unique_ptr<QProcess> process;
    int saved = 0, refused = 0, renumbered = 0;
    double ms = 0, savingMs = 0;
    qint64 from = 0, to = 0; // when the seat began and ended adding, in ms since the epoch
    QString refusal;
};

bool readSeatLine(SeatRun& seat, const char* word, QString* line) {
    while (!interrupted) {
        while (seat.process->canReadLine()) {
            *line = QString::fromUtf8(seat.process->readLine()).trimmed();
            if (line->startsWith(QLatin1String(word)))
                return true;
            if (line->startsWith(QLatin1String("failed")))
                return false;
        }
        if (seat.process->state() == QProcess::NotRunning)
            return false;
        seat.process->waitForReadyRead(200);
    }
    return false;
}

// Seats, one process each, adding perSeat letters each to account set itemId from the same moment on; then
// the set is checked. A new set is made here with its first letter, so that every seat's editor takes the
// next number.
int addingSeats(const ServerSettings& server, Database& db, int itemId, int year, bool makeSet,
                const QStringList& labels, int perSeat, bool* allGood) {
    QString error;
    if (makeSet &&
        (!db.exec(
             QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (?, ?, ?, 'X')"),
             {itemId, year, QStringLiteral("%1年").arg(year)}, &error) ||
         !db.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BuildUnits) VALUES "
                                 "(?, ?, '开账的工程', '开账的单位')"),
                  {itemId, QString::number(year) + QStringLiteral("001")}, &error))) {
        std::fprintf(stderr, "the seats' account set could not be made: %s\n", qPrintable(error));
        return 1;
    }
    bool counted = false;
    const qint64 before =
        db.scalar(QStringLiteral("SELECT count(*) FROM R_RefList WHERE ItemID=?"), {itemId}, &error, &counted)
            .toLongLong();
    if (!counted) {
        std::fprintf(stderr, "the seats' account set cannot be counted: %s\n", qPrintable(error));
        return 1;
    }
    std::vector<SeatRun> seats(size_t(labels.size()));
    for (size_t i = 0; i < seats.size(); ++i)
        seats[i].label = labels[qsizetype(i)];
    for (SeatRun& s : seats) {
        s.process = std::make_unique<QProcess>();
        s.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        s.process->start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--seat"), server.host, server.port, server.name, server.user,
                          QString::number(perSeat), s.label, QString::number(itemId), QString::number(year)});
    }
    QString line;
    for (SeatRun& s : seats)
        if (!readSeatLine(s, "ready", &line)) {
            std::fprintf(stderr, "seat %s did not start: %s\n", qPrintable(s.label), qPrintable(line));
            return 1;
        }
    // QProcess writes only from its event loop or when asked to wait: both words go out before either seat
    // is waited on, or the second seat would start only after the first had finished.
    for (SeatRun& s : seats)
        s.process->write("go\n");
    for (SeatRun& s : seats)
        s.process->waitForBytesWritten(10000);
    QElapsedTimer both;
    both.start();
    for (SeatRun& s : seats) {
        if (!readSeatLine(s, "result", &line)) {
            std::fprintf(stderr, "seat %s ended without a result: %s\n", qPrintable(s.label),
                         qPrintable(line));
            return 1;
        }
        const QStringList parts = line.split(QLatin1Char(' '));
        s.saved = parts.value(1).toInt();
        s.refused = parts.value(2).toInt();
        s.ms = parts.value(3).toDouble();
        s.savingMs = parts.value(4).toDouble();
        s.renumbered = parts.value(5).toInt();
        s.from = parts.value(6).toLongLong();
        s.to = parts.value(7).toLongLong();
        s.refusal = parts.mid(8).join(QLatin1Char(' '));
    }
    const double wall = both.nsecsElapsed() / 1e6;
    for (SeatRun& s : seats)
        s.process->waitForFinished(60000);

    auto number = [&](const QString& sql, const QVariantList& params = {}) {
        bool ok = false;
        const qint64 n = db.scalar(sql, params, &error, &ok).toLongLong();
        if (!ok) {
            std::fprintf(stderr, "checking failed: %s\n", qPrintable(error));
            std::exit(1);
        }
        return n;
    };
    const qint64 expected = before + qint64(seats.size()) * perSeat;
    const qint64 rows = number(QStringLiteral("SELECT count(*) FROM R_RefList WHERE ItemID=?"), {itemId});
    const qint64 numbers =
        number(QStringLiteral("SELECT count(DISTINCT RefNumber) FROM R_RefList WHERE ItemID=?"), {itemId});
    const qint64 lowest = number(
        QStringLiteral("SELECT min(CAST(RefNumber AS BIGINT)) FROM R_RefList WHERE ItemID=?"), {itemId});
    const qint64 highest = number(
        QStringLiteral("SELECT max(CAST(RefNumber AS BIGINT)) FROM R_RefList WHERE ItemID=?"), {itemId});
    const qint64 projects =
        number(QStringLiteral("SELECT count(DISTINCT ProjectName) FROM R_RefList WHERE ItemID=?"), {itemId});
    if (seats.size() == 1)
        std::printf("\none seat alone adding %d letters to an account set of its own\n", perSeat);
    else
        std::printf(
            "\n%d seats adding %d letters each to one account set (%lld letters before; started together)\n",
            int(seats.size()), perSeat, before);
    bool good = true;
    for (const SeatRun& s : seats) {
        const qint64 stored =
            number(QStringLiteral("SELECT count(*) FROM R_RefList WHERE ItemID=? AND ProjectName LIKE ?"),
                   {itemId, s.label + QStringLiteral("座的工程第%")});
        std::printf(
            "  seat %s: %d saved, %d refused, %lld stored; %.1f s, %.1f letters/s (saving alone %.1f ms a "
            "letter); %d saved under another number than the editor first showed%s%s\n",
            qPrintable(s.label), s.saved, s.refused, stored, s.ms / 1000, s.saved / (s.ms / 1000),
            s.saved ? s.savingMs / s.saved : 0.0, s.renumbered,
            s.refusal.isEmpty() ? "" : "; first refusal: ", qPrintable(s.refusal));
        good = good && s.saved == perSeat && s.refused == 0 && stored == perSeat;
    }
    const qint64 duplicates = rows - numbers;
    const bool contiguous = highest - lowest + 1 == rows;
    std::printf("  letters in the set %lld (expected %lld), duplicate numbers %lld, numbers %lld..%lld %s, "
                "projects %lld\n",
                rows, expected, duplicates, lowest, highest, contiguous ? "contiguous" : "NOT contiguous",
                projects);
    std::printf("  all seats together %.1f letters/s (%.1f s from the word go to the last result)\n",
                double(seats.size()) * perSeat / (wall / 1000), wall / 1000);
    // The checks say something only if the seats really added at the same time.
    bool together = true;
    if (seats.size() > 1) {
        qint64 from = 0, to = std::numeric_limits<qint64>::max(), shorter = to;
        for (const SeatRun& s : seats) {
            from = std::max(from, s.from);
            to = std::min(to, s.to);
            shorter = std::min(shorter, s.to - s.from);
        }
        const qint64 overlap = to - from;
        together = shorter > 0 && overlap * 10 >= shorter * 9;
        std::printf("  the seats added side by side for %.1f s, %.0f %% of the shortest run%s\n",
                    overlap / 1000.0, shorter > 0 ? 100.0 * double(overlap) / double(shorter) : 0.0,
                    together ? "" : " (too little: the seats did not work at the same time)");
    }
    good = good && rows == expected && duplicates == 0 && contiguous && projects == rows && together;
    *allGood = good;
    std::printf("  %s\n", good ? "numbers: all checks hold" : "numbers: CHECK FAILED");
    return 0;
}

int conflicts(const ServerSettings& server, Database& db, int itemId, int year, int times, bool* allGood) {
    TestEnv a(server), b(server);
    if (!a.ok() || !b.ok()) {
        std::fprintf(stderr, "the two editing seats could not connect\n");
        return 1;
    }
    for (TestEnv* e : {&a, &b}) {
        e->ctx().CurrentItemID = itemId;
        e->ctx().CurrentItemYear = year;
    }
    TADOClass listA(a.db(), a.ctx().prompt), listB(b.db(), b.ctx().prompt);
    int detected = 0;
    QString firstMiss;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < times; ++i) {
        // Letters spread over the set, a different one each round.
        if (!listA.Search(kListSql, {itemId}) || listA.Query().recordCount() == 0) {
            std::fprintf(stderr, "seat A cannot read the letters\n");
            return 1;
        }
        const int letters = listA.Query().recordCount();
        listA.Query().moveTo(int(qint64(i) * letters / times));
        const QString refNumber = listA.Query().fieldByName(QStringLiteral("RefNumber")).asString();
        TFrmAddEditRef editorA(a.ctx(), listA, EditMode::Modify);
        if (!listB.Search(kListSql, {itemId}) ||
            !listB.Query().locate(QStringLiteral("RefNumber"), refNumber)) {
            std::fprintf(stderr, "seat B cannot find letter %s\n", qPrintable(refNumber));
            return 1;
        }
        const QString byB = QStringLiteral("乙座改的工程%1").arg(i);
        const QString byA = QStringLiteral("甲座改的工程%1").arg(i);
        {
            TFrmAddEditRef editorB(b.ctx(), listB, EditMode::Modify);
            child<QLineEdit>(&editorB, "TxtName")->setText(byB);
            // The filled set's made-up identity numbers would stop the save with a question first.
            child<QLineEdit>(&editorB, "TxtCardCode")->clear();
            editorB.BtnOKClick();
            if (editorB.result() != QDialog::Accepted) {
                std::fprintf(stderr, "seat B's change was refused: %s\n", qPrintable(b.script.lastText()));
                return 1;
            }
        }
        a.script.clear();
        child<QLineEdit>(&editorA, "TxtName")->setText(byA);
        child<QLineEdit>(&editorA, "TxtCardCode")->clear();
        editorA.BtnOKClick();
        bool ok = false;
        const QString stored =
            db.scalar(QStringLiteral("SELECT ProjectName FROM R_RefList WHERE ItemID=? AND RefNumber=?"),
                      {itemId, refNumber}, nullptr, &ok)
                .toString();
        const bool refused = editorA.result() != QDialog::Accepted;
        const bool told = a.script.lastText().contains(kChanged);
        const bool kept = child<QLineEdit>(&editorA, "TxtName")->text() == byA;
        if (refused && told && kept && ok && stored == byB)
            ++detected;
        else if (firstMiss.isEmpty())
            firstMiss =
                QStringLiteral("letter %1: refused %2, told \"%3\", typed text kept %4, stored \"%5\"")
                    .arg(refNumber)
                    .arg(refused)
                    .arg(a.script.lastText())
                    .arg(kept)
                    .arg(stored);
    }
    std::printf("\nedit conflict: seat A opens a letter, seat B changes and saves it, A saves\n");
    std::printf(
        "  detected %d/%d (refused with \"%s\", A's typing kept, B's change stored); %.1f ms a round\n",
        detected, times, qPrintable(kChanged), t.nsecsElapsed() / 1e6 / times);
    if (!firstMiss.isEmpty())
        std::printf("  first miss: %s\n", qPrintable(firstMiss));
    *allGood = detected == times;
    return 0;
}

int runMeasure(const QStringList& args) {
    const int letters = args.size() > 2 ? std::max(1, args[2].toInt()) : 100000;
    const int rounds = args.size() > 3 ? std::max(1, args[3].toInt()) : 5;
    const int perSeat = args.size() > 4 ? std::max(1, args[4].toInt()) : 1000;
    const bool intoFilled = args.value(5) == QLatin1String("filled");
    const QString psql = PgTestServer::stateValue(QStringLiteral("PGBIN")) + QStringLiteral("/psql");

    QString error;
    ServerSettings server = PgTestServer::freshDatabase(true, &error);
    if (server.name.isEmpty()) {
        std::fprintf(stderr, "no database on the bench's cluster: %s\n", qPrintable(error));
        return 1;
    }
    // Every seat of the bench reaches the server over TCP, as clerks at other desks do.
    server.host = QStringLiteral("127.0.0.1");
    TestEnv env(server);
    if (!env.ok()) {
        std::fprintf(stderr, "cannot open the bench's database over loopback\n");
        return 1;
    }
    Database& db = env.db();
    QElapsedTimer fill;
    fill.start();
    {
        Transaction t(db);
        if (!t.begin(&error) ||
            !db.exec(
                QStringLiteral(
                    "INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (1, 2010, '2010年', 'X')"),
                {}, &error) ||
            !fillServerLetters(db, 1, letters, &error) || !t.commit(&error)) {
            std::fprintf(stderr, "filling failed: %s\n", qPrintable(error));
            return 1;
        }
    }
    if (!db.exec(QStringLiteral("VACUUM (ANALYZE) R_RefList"), {}, &error)) {
        std::fprintf(stderr, "VACUUM failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("server %s (%s), filled %d letters in %lld ms\n", qPrintable(db.serverName()),
                qPrintable(PgTestServer::stateValue(QStringLiteral("PGEXTRA"))), letters, fill.elapsed());

    const QStringList psqlArgs = {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-h"),
                                  server.host,          QStringLiteral("-p"),  server.port,
                                  QStringLiteral("-U"), server.user,           QStringLiteral("-d"),
                                  server.name,          QStringLiteral("-c")};
    auto runPsql = [&](const QString& sql, bool discard, double* ms) -> QByteArray {
        QElapsedTimer t;
        t.start();
        QProcess p;
        if (discard)
            p.setStandardOutputFile(QProcess::nullDevice());
        p.start(psql, psqlArgs + QStringList{sql});
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return {};
        if (ms)
            *ms = t.nsecsElapsed() / 1e6;
        const QByteArray out = p.readAllStandardOutput();
        return out.isNull() ? QByteArray("") : out;
    };
    // psql must see the same letters, or its time says nothing.
    const QByteArray counted =
        runPsql(QStringLiteral("SELECT count(*) FROM \"R_RefList\" WHERE \"ItemID\" = 1"), false, nullptr);
    if (counted.trimmed().toInt() != letters) {
        std::fprintf(stderr, "psql does not read the bench's letters (it printed \"%s\")\n",
                     counted.constData());
        return 1;
    }
    const QString psqlLetters = QStringLiteral("SELECT * FROM \"R_RefList\" WHERE \"ItemID\" = 1");
    // What psql costs before it reads a row: starting the process and connecting.
    std::vector<double> psqlEmpty;
    for (int i = 0; i < 5; ++i) {
        double ms = 0;
        if (runPsql(QStringLiteral("SELECT 1"), true, &ms).isNull())
            return 1;
        psqlEmpty.push_back(ms);
    }

    // The letter list: its own statement through TADOClass, with the grid of the main window bound to it.
    TADOClass alone(db, env.ctx().prompt);
    TADOClass shown(db, env.ctx().prompt);
    DataGrid grid;
    grid.bind(shown.DataSource(), refListColumns());
    grid.setRowStyle(BlankOutRule());
    grid.setEmptyText(QStringLiteral("<当前无介绍信>"));
    grid.resize(1200, 700);
    grid.show();
    QCoreApplication::processEvents();
    QImage canvas(grid.size(), QImage::Format_ARGB32_Premultiplied);

    std::vector<double> psqlTimes, openTimes, gridTimes;
    for (int round = 0; round < rounds; ++round) {
        double psqlMs = 0;
        if (runPsql(psqlLetters, true, &psqlMs).isNull()) {
            std::fprintf(stderr, "psql failed\n");
            return 1;
        }
        psqlTimes.push_back(psqlMs);

        QElapsedTimer t;
        t.start();
        if (!alone.Search(kListSql, {1})) {
            std::fprintf(stderr, "the letter list did not open: %s\n", qPrintable(env.script.lastText()));
            return 1;
        }
        openTimes.push_back(t.nsecsElapsed() / 1e6);
        if (alone.Query().recordCount() != letters) {
            std::fprintf(stderr, "the letter list holds %d letters, not %d\n", alone.Query().recordCount(),
                         letters);
            return 1;
        }
        alone.Query().close();

        shown.Query().close();
        QCoreApplication::processEvents();
        t.start();
        if (!shown.Search(kListSql, {1}))
            return 1;
        QCoreApplication::processEvents(); // the view's delayed layout
        grid.render(&canvas);
        gridTimes.push_back(t.nsecsElapsed() / 1e6);
        std::printf("round %d: psql %.1f ms, TADOClass::Search %.1f ms, Search + grid painted %.1f ms\n",
                    round + 1, psqlMs, openTimes.back(), gridTimes.back());
        std::fflush(stdout);
    }
    if (grid.footerText(0) != QStringLiteral("共：%1张").arg(letters)) {
        std::fprintf(stderr, "the grid does not show the %d letters (%s)\n", letters,
                     qPrintable(grid.footerText(0)));
        return 1;
    }
    shown.Query().close();
    const double psqlMedian = median(psqlTimes), openMedian = median(openTimes),
                 gridMedian = median(gridTimes);
    std::printf("\nletters                          %d\n", letters);
    std::printf("psql -At, same rows, to /dev/null %.1f ms (median; process start and connection included)\n",
                psqlMedian);
    std::printf("  of which psql's start and connection (SELECT 1) %.1f ms\n", median(psqlEmpty));
    std::printf("TADOClass::Search (median)       %.1f ms   / psql %.3f\n", openMedian,
                openMedian / psqlMedian);
    std::printf("Search + DataGrid painted        %.1f ms   / psql %.3f (limit 1.5)\n", gridMedian,
                gridMedian / psqlMedian);
    std::printf("  the same against psql's reading alone (its time less SELECT 1's) %.3f\n",
                gridMedian / std::max(1.0, psqlMedian - median(psqlEmpty)));
    std::fflush(stdout);

    bool aloneGood = false, seatsGood = false, conflictsGood = false;
    if (addingSeats(server, db, kAloneSet, kAloneYear, true, {QStringLiteral("丙")}, perSeat, &aloneGood) !=
        0)
        return 1;
    std::fflush(stdout);
    const int pairSet = intoFilled ? 1 : kSeatSet;
    const int pairYear = intoFilled ? 2010 : kSeatYear;
    if (addingSeats(server, db, pairSet, pairYear, !intoFilled, {QStringLiteral("甲"), QStringLiteral("乙")},
                    perSeat, &seatsGood) != 0)
        return 1;
    std::fflush(stdout);
    if (conflicts(server, db, pairSet, pairYear, 100, &conflictsGood) != 0)
        return 1;
    std::fflush(stdout);
    if (!aloneGood || !seatsGood || !conflictsGood)
        return 1;
    return gridMedian / psqlMedian <= 1.5 ? 0 : 2;
}

// ---------------------------------------------------------------------------------------------------------
// The supervisor: the cluster's life around the measuring child.

int supervise(const QStringList& args) {
    const QString pgcluster = QStringLiteral(BENCH_SOURCE_ROOT "/scripts/pgcluster");
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString state = dir.filePath(QStringLiteral("pgcluster.env"));
    QProcess start;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGCLUSTER_OPTIONS"), QString::fromLatin1(kClusterOptions));
    start.setProcessEnvironment(env);
    start.setProcessChannelMode(QProcess::ForwardedChannels);
    start.start(pgcluster, {QStringLiteral("start"), state, QStringLiteral("postgres_bench")});
    if (!start.waitForFinished(120000) || start.exitStatus() != QProcess::NormalExit ||
        start.exitCode() != 0) {
        std::fprintf(stderr, "the bench's cluster did not start\n");
        QProcess::execute(pgcluster, {QStringLiteral("stop"), state});
        return 1;
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, onSignal);

    QProcess measure;
    QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
    childEnv.insert(QStringLiteral("INTRO_LETTERS_PG_STATE"), state);
    childEnv.insert(QStringLiteral("INTRO_LETTERS_PGCLUSTER"), pgcluster);
    measure.setProcessEnvironment(childEnv);
    measure.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList childArgs = args.mid(1);
    childArgs.prepend(QStringLiteral("--measure"));
    measure.start(QCoreApplication::applicationFilePath(), childArgs);
    measure.waitForStarted(30000);
    while (measure.state() != QProcess::NotRunning) {
        if (interrupted) {
            measure.kill();
            measure.waitForFinished(30000);
            break;
        }
        measure.waitForFinished(200);
    }
    const int rc = interrupted || measure.exitStatus() != QProcess::NormalExit ? 1 : measure.exitCode();
    QProcess::execute(pgcluster, {QStringLiteral("stop"), state});
    if (QFile::exists(state))
        std::fprintf(stderr, "the bench's cluster may still run: see %s\n", qPrintable(state));
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    const bool seat = argc > 1 && qstrcmp(argv[1], "--seat") == 0;
    const bool measure = argc > 1 && qstrcmp(argv[1], "--measure") == 0;
    if (!seat && !measure) {
        QCoreApplication app(argc, argv);
        return supervise(app.arguments());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Skin::apply(app);
    return seat ? runSeat(app.arguments()) : runMeasure(app.arguments());
}
