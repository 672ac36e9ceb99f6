// Repair of a damaged database: how many letters of a large file survive a spoiled root page, a spoiled
// interior page and 64 KB of zeros, and how long the repair takes.
// Usage: bench_repair [letters]
#include "BenchData.h"
#include "support/TestEnv.h"

#include "admin/DatabaseBackup.h"
#include "db/Database.h"
#include "db/PageSalvage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kPage = 1024;

// Reads one byte, seeks back to it and writes it with bit 0x10 toggled. Returns false if any step
// fails, for instance when the offset lies past the end and getChar fails.
bool flip(const QString& path, qint64 at) {
    QFile f(path);
    char c = 0;
    if (!f.open(QIODevice::ReadWrite) || !f.seek(at) || !f.getChar(&c) || !f.seek(at))
        return false;
    return f.putChar(char(c ^ 0x10));
}

bool zero64K(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    // The zeros start at the file's middle rounded down to a page boundary, so they cover 64 whole
    // pages. For example, a 10,000,000-byte file gives 5,000,000 / 1024 = 4882 and an offset of
    // 4882 * 1024 = 4,999,168.
    const qint64 at = f.size() / 2 / kPage * kPage;
    return f.seek(at) && f.write(QByteArray(64 * 1024, '\0')) == 64 * 1024;
}

// Returns -1 when the database cannot be opened or counted, so a failed repair shows as a negative
// count.
qint64 letters(const QString& path, const QByteArray& key) {
    Database db;
    QString error;
    if (!db.open(path, key, &error))
        return -1;
    bool good = false;
    const QVariant n = db.scalar(QStringLiteral("SELECT count(*) FROM R_RefList"), {}, &error, &good);
    return good ? n.toLongLong() : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The count is at least 1, so the share computed below never divides by zero.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;

    TestEnv env;
    if (!env.ok() || !fillAccountSet(env.db(), count))
        return 1;
    QString error;
    // The root page is read while the database is still open; it aims the first case and is left
    // out of the interior list.
    const quint32 root =
        env.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'R_RefList'")).toUInt();
    env.db().close();
    const QByteArray key = env.settings.databaseKey();
    const QString dbPath = env.databasePath();
    // Every case spoils its own copy of this untouched file, so the cases do not affect one
    // another.
    const QString pristine = env.folder() + QStringLiteral("/pristine.mdb");
    if (!QFile::copy(dbPath, pristine))
        return 1;
    QHash<quint32, int> types;
    if (!PageSalvage::pageTypes(pristine, key, &types, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QList<quint32> interior;
    for (auto it = types.cbegin(); it != types.cend(); ++it)
        if (it.value() == 5 && it.key() != 1 && it.key() != root)
            interior << it.key();
    // QHash gives no order, so the list is sorted to make the middle page picked below the same on
    // every run.
    std::sort(interior.begin(), interior.end());
    std::printf("%d letters, database %.1f MB, %lld pages, letters' root page %u, %lld interior pages\n", count,
                double(QFileInfo(dbPath).size()) / (1024 * 1024), QFileInfo(dbPath).size() / kPage, root,
                qint64(interior.size()));

    struct Case {
        const char* name;
        std::function<bool(const QString&)> spoil;
    };
    const QList<Case> cases{
        {"root page, one byte flipped", [&](const QString& p) { return flip(p, qint64(root - 1) * kPage + 300); }},
        {"interior page, one byte flipped",
         [&](const QString& p) { return !interior.isEmpty() && flip(p, qint64(interior[interior.size() / 2] - 1) * kPage + 200); }},
        {"64 KB of zeros in the middle", [&](const QString& p) { return zero64K(p); }},
    };
    int failed = 0;
    for (const Case& c : cases) {
        // Each case starts over: the previous case's repaired file and its backup folder are
        // removed before a fresh copy of the pristine file is spoiled.
        QFile::remove(dbPath);
        QDir(env.folder() + QStringLiteral("/Backup")).removeRecursively();
        if (!QFile::copy(pristine, dbPath) || !c.spoil(dbPath)) {
            std::fprintf(stderr, "%s: cannot spoil the file\n", c.name);
            return 1;
        }
        QElapsedTimer t;
        t.start();
        DatabaseBackup::RepairReport seen;
        bool asked = false;
        // The callback keeps the report and returns true, agreeing to any loss so that the repair
        // goes on.
        const auto result = DatabaseBackup::compact(
            dbPath, key, env.folder() + QStringLiteral("/Backup"),
            [&](const DatabaseBackup::RepairReport& r) {
                seen = r;
                asked = true;
                return true;
            },
            &error);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        // A result other than Repaired gives -1, which makes the share negative and counts the
        // case as failed.
        const qint64 kept = result == DatabaseBackup::CompactResult::Repaired ? letters(dbPath, key) : -1;
        const double share = 100.0 * double(kept) / count;
        // The report is seen only when some table came back with fewer rows, or could not be counted.
        std::printf("%-34s repair %7.0f ms   letters kept %7lld of %d = %6.2f %%   loss to agree to: %s\n", c.name,
                    ms, kept, count, share,
                    asked ? qPrintable(QStringLiteral("yes, %1 unreadable pages").arg(seen.rows.unreadablePages))
                          : "no");
        // A case fails when fewer than 99 % of the letters survive.
        if (share < 99.0)
            ++failed;
    }
    return failed == 0 ? 0 : 1;
}
