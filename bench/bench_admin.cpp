// Backup, compaction and restore of a large database against a plain `cp` of the same file.
// Usage: bench_admin [letters] [rounds]
#include "BenchData.h"
#include "support/TestEnv.h"

#include "admin/DatabaseBackup.h"
#include "admin/FileOps.h"
#include "db/Database.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

// Processor time of this process and of the children it waited for (cp), in ms: on a machine shared with
// other builds the wall time mostly measures the others, the processor time what the step itself costs.
double cpuMs() {
    // Sums the user and system time of this process and of its terminated, waited-for children.
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        // Seconds become ms by multiplying by 1e3, and microseconds by dividing by 1e3, so 1 s and
        // 250000 µs give 1250 ms.
        total += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
                 double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    }
    return total;
}

// Each list gets one sample per round, and line() reports their medians.
struct Timing {
    std::vector<double> wall, cpu;
};

// CPU time is read before the timer starts and again after the wall time is taken, so both bracket
// only work(). A failing step ends the whole bench with exit code 1 rather than leaving a round
// without a sample.
void timeIt(Timing& into, const std::function<bool()>& work) {
    QElapsedTimer t;
    const double cpuBefore = cpuMs();
    t.start();
    if (!work()) {
        std::fprintf(stderr, "a measured step failed\n");
        std::exit(1);
    }
    into.wall.push_back(double(t.nsecsElapsed()) / 1e6);
    into.cpu.push_back(cpuMs() - cpuBefore);
}

bool cp(const QString& from, const QString& to) {
    // The target is removed first so each round writes a fresh file. QProcess::execute returns
    // cp's exit code, so only 0 counts as success.
    QFile::remove(to);
    return QProcess::execute(QStringLiteral("cp"), {from, to}) == 0;
}

// Prints the step's median wall and CPU time, each also as a multiple of the reference's median;
// 300 ms against a 100 ms cp shows 3.00 x.
void line(const char* what, const Timing& t, const Timing& reference) {
    const double wall = median(t.wall);
    const double cpu = median(t.cpu);
    std::printf("%-46s %7.0f ms %6.2f x cp   cpu %7.0f ms %6.2f x cp\n", what, wall,
                wall / median(reference.wall), cpu, cpu / median(reference.cpu));
}

} // namespace

int main(int argc, char** argv) {
    // Without a set platform Qt runs offscreen, so the bench needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A non-numeric argument reads as 0 and is raised to 1.
    const int letters = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    TestEnv env;
    if (!env.ok()) {
        std::fprintf(stderr, "cannot make the temporary database\n");
        return 1;
    }
    Database& db = env.db();
    QString error;
    if (!fillAccountSet(db, letters))
        return 1;
    // The filling connection is closed before any copying, so the measured steps open the file
    // themselves.
    db.close();
    const QByteArray key = env.settings.databaseKey();
    const QString dbPath = env.databasePath();
    const QString folder = env.folder();
    const QString copy = folder + QStringLiteral("/cp.bak");
    const QString backup = folder + QStringLiteral("/Backup/bench.bak");
    std::printf("%d letters, database %.1f MB, %d rounds (median)\n", letters,
                double(QFileInfo(dbPath).size()) / (1024 * 1024), rounds);

    Timing cpTimes, syncedCopy, onlineCopy, check, checkCounted, backupTimes, exportTimes,
        checkExport, vacuumCopy, compactTimes, restoreTimes;
    for (int r = 0; r < rounds; ++r) {
        timeIt(cpTimes, [&] { return cp(dbPath, copy); });
        timeIt(syncedCopy, [&] {
            QFile::remove(copy);
            return FileOps::copyFile(dbPath, copy, &error);
        });
        timeIt(onlineCopy, [&] {
            QFile::remove(copy);
            return OnlineBackup::copy(dbPath, key, copy, {}, &error);
        });
        OnlineBackup::Inspection found;
        // Inspects the file the online copy wrote just before; moving this above onlineCopy would
        // inspect the syncedCopy result instead. The third argument is the only difference from
        // checkCounted.
        timeIt(check,
               [&] { return OnlineBackup::inspect(copy, key, false, &found, &error) && found.intact; });
        timeIt(checkCounted,
               [&] { return OnlineBackup::inspect(copy, key, true, &found, &error) && found.intact; });
        // Writes the backup that the restore at the end of the round reads, so the two must stay
        // in this order.
        timeIt(backupTimes, [&] { return DatabaseBackup::backupTo(dbPath, key, backup, {}, &error); });
        timeIt(exportTimes, [&] {
            QFile::remove(copy);
            return OnlineBackup::exportCompacted(dbPath, key, copy, &error);
        });
        timeIt(checkExport, [&] {
            QFile::remove(copy);
            bool exported = false;
            // The step only counts when inspectAndExport succeeds and also reports that it
            // exported.
            return OnlineBackup::inspectAndExport(dbPath, key, copy, true, &found, &exported, &error) &&
                   exported;
        });
        // The other way to a compact file: the online copy made compact in place.
        timeIt(vacuumCopy, [&] {
            QFile::remove(copy);
            if (!OnlineBackup::copy(dbPath, key, copy, {}, &error))
                return false;
            Database v;
            return v.open(copy, key, &error) && v.exec(QStringLiteral("VACUUM"), {}, &error);
        });
        timeIt(compactTimes, [&] {
            // Any result other than Compacted counts as a failure and ends the bench.
            return DatabaseBackup::compact(dbPath, key, folder + QStringLiteral("/Backup"), {}, &error) ==
                   DatabaseBackup::CompactResult::Compacted;
        });
        const QString kept = folder + QStringLiteral("/Backup/before-restore.bak");
        // Removed outside the timed work, so the deletion is not measured and the restore finds
        // the name free for the current database.
        QFile::remove(kept);
        timeIt(restoreTimes,
               [&] { return DatabaseBackup::restoreFrom(backup, dbPath, key, kept, nullptr, &error); });
    }
    // Every ratio in the table is against the plain cp.
    const Timing& ref = cpTimes;
    line("cp (no sync)", cpTimes, ref);
    line("plain copy forced to disk (FileOps::copyFile)", syncedCopy, ref);
    line("online copy alone", onlineCopy, ref);
    line("integrity_check alone", check, ref);
    line("integrity_check + row counts", checkCounted, ref);
    line("BACKUP: online copy + check + rename", backupTimes, ref);
    line("export (sqlcipher_export) alone", exportTimes, ref);
    line("check+counts and export on one connection", checkExport, ref);
    line("online copy + VACUUM of the copy", vacuumCopy, ref);
    line("COMPACT: check+counts+export, check+counts", compactTimes, ref);
    line("RESTORE: copy, check, keep current, rename", restoreTimes, ref);
    return 0;
}
