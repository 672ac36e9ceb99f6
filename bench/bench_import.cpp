// Bringing an office's old Access file in, as whole commands side by side: `intro-letters-cli import` of the
// old folder into an empty program folder against mdbtools' own `mdb-export` of every table to CSV.
// Usage: bench_import [letters] [rounds] (default 100,000 letters in 5 account sets, 3 rounds)
// The Access file is written first by the legacy tests' fixture writer (make_office_mdb, a process of its
// own). Each round then runs the export and the import one after the other, each from its process start to
// its end (the import's reading child, the check, the rename and the copy of the original included). Peak
// memory is the largest of the children's (getrusage maxrss over every process waited for).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {
double maxRssMb() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_maxrss) / 1024.0;
}
double childCpuMs() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}
double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}
struct Timing {
    qint64 wallMs;
    double cpuMs;
};
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int letters = args.size() > 1 ? args[1].toInt() : 100000;
    const int rounds = args.size() > 2 ? args[2].toInt() : 3;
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
    QProcess list;
    list.start(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), mdb});
    list.waitForFinished();
    const QStringList tables = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    QList<Timing> exports, imports;
    double peak = 0;
    for (int round = 0; round < rounds; ++round) {
        const double load = loadAverage();
        double cpu = childCpuMs();
        t.restart();
        for (const QString& table : tables) {
            QProcess p;
            p.setStandardOutputFile(dir.filePath(table + QStringLiteral(".csv")));
            p.start(QStringLiteral("mdb-export"), {mdb, table});
            p.waitForFinished(-1);
        }
        exports.append({t.elapsed(), childCpuMs() - cpu});

        const QString program = dir.filePath(QStringLiteral("new%1").arg(round));
        QDir().mkpath(program);
        QProcess import;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("INTRO_LETTERS_HOME"), program);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        import.setProcessEnvironment(env);
        cpu = childCpuMs();
        t.restart();
        import.start(QStringLiteral(CLI_PATH), {QStringLiteral("import"), dir.filePath(QStringLiteral("old"))});
        import.waitForFinished(-1);
        imports.append({t.elapsed(), childCpuMs() - cpu});
        const QString said = QString::fromUtf8(import.readAllStandardOutput());
        if (import.exitCode() != 0 || !said.contains(QStringLiteral("介绍信 %1 封").arg(letters))) {
            std::fprintf(stderr, "import failed: %s%s\n", qPrintable(said), import.readAllStandardError().constData());
            return 1;
        }
        peak = maxRssMb();
        std::printf("round %d (load %.1f): mdb-export of %lld tables %lld ms wall, %.0f ms processor; "
                    "intro-letters-cli import %lld ms wall, %.0f ms processor (%.2f x / %.2f x)\n",
                    round + 1, load, qint64(tables.size()), exports.last().wallMs, exports.last().cpuMs, imports.last().wallMs,
                    imports.last().cpuMs, double(imports.last().wallMs) / double(qMax<qint64>(1, exports.last().wallMs)),
                    imports.last().cpuMs / qMax(1.0, exports.last().cpuMs));
        std::fflush(stdout);
        QDir(program).removeRecursively();
    }
    auto median = [](QList<Timing> v, auto field) {
        std::sort(v.begin(), v.end(), [&](const Timing& a, const Timing& b) { return field(a) < field(b); });
        return field(v[v.size() / 2]);
    };
    const double exportWall = median(exports, [](const Timing& x) { return double(x.wallMs); });
    const double importWall = median(imports, [](const Timing& x) { return double(x.wallMs); });
    const double exportCpu = median(exports, [](const Timing& x) { return x.cpuMs; });
    const double importCpu = median(imports, [](const Timing& x) { return x.cpuMs; });
    const double ratio = importWall / qMax(1.0, exportWall);
    std::printf("median: mdb-export %.0f ms wall / %.0f ms processor, import %.0f ms wall / %.0f ms processor\n", exportWall,
                exportCpu, importWall, importCpu);
    std::printf("ratio %.2f x by wall time, %.2f x by processor time (bound 2); peak memory of a child %.1f MB (bound 200 MB)\n",
                ratio, importCpu / qMax(1.0, exportCpu), peak);
    return ratio <= 2.0 && peak <= 200.0 ? 0 : 2;
}
