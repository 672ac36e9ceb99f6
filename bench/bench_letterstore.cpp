// Saving a letter into a small and a large account set, as the editor saves it: the duplicate question asked,
// the next number taken under the set's lock, the letter written and committed. A save must not grow with
// the set: the large set's median may be at most 1.5 times the small one's.
//
//   bench_letterstore [saves] [large]
// defaults: 40 saves, 100000 letters. The engine is the tests' (INTRO_LETTERS_TEST_ENGINE=postgresql and
// INTRO_LETTERS_PG_STATE for a cluster started by scripts/pgcluster).
#include "BenchData.h"

#include "db/Database.h"
#include "store/LetterStore.h"
#include "support/TestEnv.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

LetterDraft draft(int i) {
    LetterDraft d;
    d.itemId = 1;
    d.validDays = 30;
    d.columns = {{QStringLiteral("ProjectName"), QStringLiteral("新开工程第%1项").arg(i)},
                 {QStringLiteral("BuildUnits"), QStringLiteral("某市教育局基建处%1").arg(i % 97)},
                 {QStringLiteral("Introducer"), QStringLiteral("张三、李四")},
                 {QStringLiteral("DateStart"), QStringLiteral("2010-03-01")},
                 {QStringLiteral("DateEnd"), QStringLiteral("2010-03-31")},
                 {QStringLiteral("SignUpCost"), QString::number(200 + i % 300)},
                 {QStringLiteral("ElseCost"), QStringLiteral("12.5")},
                 {QStringLiteral("CountCost"), QString::number(212.5 + i % 300)},
                 {QStringLiteral("Memo"), QStringLiteral("备注第%1条\r\n").arg(i)}};
    return d;
}

struct Figures {
    double median = 0;
    double scanMs = 0; // reading every number of the set once, as the numbering did before
};

bool measure(int letters, int saves, Figures* out) {
    TestEnv env;
    if (!env.ok()) {
        std::fprintf(stderr, "no database for the bench\n");
        return false;
    }
    Database& db = env.db();
    QString error;
    Transaction filling(db);
    if (!filling.begin(&error) ||
        !db.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (1, 2010, '2010年', 'X')"),
                 {}, &error) ||
        !(db.isServer() ? fillServerLetters(db, 1, letters, &error) : fillLetters(db, 1, letters, &error)) ||
        !filling.commit(&error)) {
        std::fprintf(stderr, "filling failed: %s\n", qPrintable(error));
        return false;
    }
    db.exec(QStringLiteral("ANALYZE"), {}, nullptr);

    QElapsedTimer scan;
    scan.start();
    qint64 seen = 0;
    Statement all = db.prepare(QStringLiteral("SELECT RefNumber FROM R_RefList WHERE ItemID = ?"), {1}, nullptr);
    while (all && all.step() == Statement::Row)
        seen += all.value(0).toString().size();
    out->scanMs = scan.nsecsElapsed() / 1e6;

    LetterStore store(db);
    std::vector<double> times;
    for (int i = 0; i < saves + 3; ++i) {
        LetterStore::Outcome outcome;
        QElapsedTimer t;
        t.start();
        const StoreResult r = store.add(draft(i), nullptr, LetterStore::Duplicate::Ask, &outcome);
        const double ms = t.nsecsElapsed() / 1e6;
        if (!r || outcome.question) {
            std::fprintf(stderr, "save refused: %s\n", qPrintable(r.reason()));
            return false;
        }
        if (i >= 3) // the first saves warm the caches
            times.push_back(ms);
    }
    out->median = median(times);
    return seen > 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv); // the test world installs the report fonts
    const int saves = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;
    const int large = argc > 2 ? std::max(1000, std::atoi(argv[2])) : 100000;
    const char* engine = TestEnv::serverRun() ? "server" : "file";
    Figures small, big;
    if (!measure(100, saves, &small) || !measure(large, saves, &big))
        return 1;
    std::printf("%s engine, %d saves each (median):\n", engine, saves);
    std::printf("  set of 100 letters:     %.2f ms a save (reading every number: %.2f ms)\n", small.median,
                small.scanMs);
    std::printf("  set of %d letters:  %.2f ms a save (reading every number: %.2f ms)\n", large, big.median,
                big.scanMs);
    const double ratio = big.median / small.median;
    std::printf("ratio: %.2f (limit 1.5) %s\n", ratio, ratio <= 1.5 ? "ok" : "TOO SLOW");
    return ratio <= 1.5 ? 0 : 2;
}
