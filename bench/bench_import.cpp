// Bringing an office's old Access file in, against mdbtools' own mdb-export of the same tables to CSV.
// Usage: bench_import [letters] (default 100,000, in 5 account sets)
// The Access file is written first by the legacy tests' fixture writer (make_office_mdb, a process of its
// own, so its memory is not counted here). Then, side by side in one run: mdb-export of every table to CSV
// files, and the import (read in the reading child, written, checked, renamed into place), measured in a
// fresh run of this program so that the writer's memory is not counted. Peak memory is the larger of that
// process's and the reading child's (getrusage maxrss), times are wall and processor time.
#include "legacy/LegacyImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {
double maxRssMb(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_maxrss) / 1024.0;
}
double cpuMs() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    }
    return total;
}
int measure(const QString& folder, int letters);
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--measure"))
        return measure(args[2], args[3].toInt());
    const int letters = args.size() > 1 ? args[1].toInt() : 100000;
    const int sets = 5;
    QTemporaryDir dir;
    const QString mdb = dir.filePath(QStringLiteral("old/Data/Data.mdb"));
    QDir().mkpath(QFileInfo(mdb).absolutePath());
    QElapsedTimer t;
    t.start();
    if (QProcess::execute(QStringLiteral(MAKE_OFFICE_MDB), {mdb, QString::number(sets), QString::number(letters / sets)}) != 0) {
        std::fprintf(stderr, "could not write the Access file\n");
        return 1;
    }
    std::printf("Access file: %d letters in %d account sets, %.1f MB, written in %lld ms\n", letters, sets,
                double(QFileInfo(mdb).size()) / 1048576.0, t.elapsed());
    std::fflush(stdout);
    QProcess self;
    self.setProcessChannelMode(QProcess::ForwardedChannels);
    self.start(app.applicationFilePath(), {QStringLiteral("--measure"), dir.path(), QString::number(letters)});
    self.waitForFinished(-1);
    return self.exitCode();
}

namespace {
int measure(const QString& folder, int letters) {
    const QDir dir(folder);
    const QString mdb = dir.filePath(QStringLiteral("old/Data/Data.mdb"));
    QElapsedTimer t;

    // The import first, so that the children's peak memory is the reading child's alone.
    LegacyImport::Source source;
    QString error;
    LegacyImport::locate(dir.filePath(QStringLiteral("old")), &source, &error);
    LegacyImport::Options options;
    options.programFolder = dir.filePath(QStringLiteral("new"));
    options.key = QByteArrayLiteral("$QxMvLz$");
    options.defaultPassword = QStringLiteral("888888");
    LegacyImport::Summary summary;
    double cpu = cpuMs();
    t.start();
    const auto result = LegacyImport::run(source, options, {}, &summary, &error);
    const qint64 importMs = t.elapsed();
    const double importCpu = cpuMs() - cpu;
    if (result != LegacyImport::Result::Done || summary.letters != letters) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(error));
        return 1;
    }
    const double parentMb = maxRssMb(RUSAGE_SELF), childMb = maxRssMb(RUSAGE_CHILDREN);

    QProcess list;
    list.start(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), mdb});
    list.waitForFinished();
    const QStringList tables = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    cpu = cpuMs();
    t.restart();
    for (const QString& table : tables) {
        QProcess p;
        p.setStandardOutputFile(dir.filePath(table + QStringLiteral(".csv")));
        p.start(QStringLiteral("mdb-export"), {mdb, table});
        p.waitForFinished(-1);
    }
    const qint64 exportMs = t.elapsed();
    const double exportCpu = cpuMs() - cpu;

    const double ratio = double(importMs) / double(qMax<qint64>(1, exportMs));
    const double peak = qMax(parentMb, childMb);
    std::printf("mdb-export of %lld tables to CSV   %lld ms wall, %.0f ms processor\n", qint64(tables.size()), exportMs, exportCpu);
    std::printf("import (read, write, check)      %lld ms wall, %.0f ms processor  (%.2f x mdb-export by wall time, %.2f x by processor time; bound 2)\n",
                importMs, importCpu, ratio, importCpu / qMax(1.0, exportCpu));
    std::printf("peak memory: this process %.1f MB, reading child %.1f MB (bound 200 MB)\n", parentMb, childMb);
    std::printf("new database %.1f MB\n", double(QFileInfo(options.programFolder + QStringLiteral("/Data/Data.mdb")).size()) / 1048576.0);
    return ratio <= 2.0 && peak <= 200.0 ? 0 : 2;
}
} // namespace
