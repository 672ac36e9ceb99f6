// The source is a house of floors: every #include in src/ points down a floor, or sideways between
// subsystems only through a header made for that; the report engine includes nothing outside itself.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kRoot = QStringLiteral(SOURCE_ROOT "/src");

// The floor of a folder of src/, lowest first; 0 for the engine, which stands beside the house, and for the
// table of font faces under both.
int floorOf(const QString& folder) {
    static const QHash<QString, int> floors = {
        {QStringLiteral("db"), 10},      {QStringLiteral("ui"), 20},      {QStringLiteral("core"), 30},
        {QStringLiteral("store"), 35},
        {QStringLiteral("letters"), 40}, {QStringLiteral("attorney"), 40}, {QStringLiteral("refdata"), 40},
        {QStringLiteral("reports"), 40}, {QStringLiteral("admin"), 40},   {QStringLiteral("legacy"), 40},
        {QStringLiteral("shell"), 50},
        {QStringLiteral("app"), 60},     {QStringLiteral("cli"), 60},     {QStringLiteral("engine"), 0},
        {QStringLiteral("fonts"), 0},
    };
    return floors.value(folder, -1);
}

// The headers through which one subsystem may reach another.
bool isNarrowHeader(const QString& path) {
    static const QStringList narrow = {QStringLiteral("attorney/ClientPick.h"), QStringLiteral("admin/FileOps.h"),
                                       QStringLiteral("admin/UserRights.h"), QStringLiteral("reports/ReportPathRule.h")};
    return narrow.contains(path);
}

// src/reports/engine/... belongs to the engine; otherwise the first folder under src/ names the floor.
QString folderOf(const QString& relative) {
    if (relative.startsWith(QLatin1String("reports/engine/")))
        return QStringLiteral("engine");
    return relative.section(QLatin1Char('/'), 0, 0);
}

struct Include {
    QString from; // relative to src/
    int line;
    QString target; // relative to src/, resolved
};

QList<Include> readIncludes(int* files) {
    QList<Include> found;
    const QRegularExpression pattern(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
    QDirIterator it(kRoot, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    const QDir root(kRoot);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        ++*files;
        const QString from = root.relativeFilePath(path);
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch m = pattern.match(lines.at(i));
            if (!m.hasMatch())
                continue;
            const QString name = m.captured(1);
            // A name beside the including file, else one from src/; generated ui_*.h headers belong to their
            // form's own folder.
            const QString beside = QFileInfo(path).dir().filePath(name);
            QString target;
            if (QFileInfo::exists(beside))
                target = root.relativeFilePath(QDir::cleanPath(beside));
            else if (QFileInfo::exists(root.filePath(name)))
                target = QDir::cleanPath(name);
            else if (QFileInfo(name).fileName().startsWith(QLatin1String("ui_")))
                target = QFileInfo(from).path() + QLatin1Char('/') + name;
            else
                target = QStringLiteral("?/") + name;
            found << Include{from, i + 1, target};
        }
    }
    return found;
}

// Empty when the include is allowed, else why not.
QString verdict(const Include& inc) {
    const QString fromFolder = folderOf(inc.from);
    const QString toFolder = folderOf(inc.target);
    const int from = floorOf(fromFolder);
    const int to = floorOf(toFolder);
    if (inc.target.startsWith(QLatin1String("?/")))
        return QStringLiteral("names no file of src/");
    if (from < 0 || to < 0)
        return QStringLiteral("a folder that has no floor");
    if (fromFolder == toFolder)
        return {};
    // The table of font faces lies under everything, the engine included, and knows nothing above it.
    if (fromFolder == QLatin1String("fonts"))
        return QStringLiteral("the table of font faces includes nothing outside itself");
    if (toFolder == QLatin1String("fonts"))
        return {};
    if (fromFolder == QLatin1String("engine"))
        return QStringLiteral("the engine includes nothing outside itself");
    // The engine is hosted by the reports subsystem and what stands above it.
    if (toFolder == QLatin1String("engine"))
        return from >= 40 && (fromFolder == QLatin1String("reports") || from > 40)
                   ? QString()
                   : QStringLiteral("only the reports subsystem and the floors above it host the engine");
    if (to < from)
        return {};
    if (to == from && from == 40)
        return isNarrowHeader(inc.target) ? QString()
                                          : QStringLiteral("a subsystem reaches another only through a narrow header");
    return QStringLiteral("points up a floor");
}

} // namespace

class TestFloors : public QObject {
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
    void everyIncludePointsDown();
};

// The rule itself, on made-up includes, so that a rule that lets everything through cannot pass.
void TestFloors::verdicts_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");
    const QList<std::tuple<const char*, const char*, bool>> rows = {
        {"core/Login.cpp", "ui/Prompt.h", true},
        {"core/Login.cpp", "db/RecordSet.h", true},
        {"ui/DataGrid.cpp", "core/AppContext.h", false},
        {"db/RecordSet.cpp", "ui/Prompt.h", false},
        {"core/Main.cpp", "letters/RefItem.h", false},
        {"letters/AddEditRef.cpp", "attorney/ClientPick.h", true},
        {"letters/AddEditRef.cpp", "attorney/Client.h", false},
        {"refdata/EmpInfo.cpp", "letters/AddEditRef.h", false},
        {"letters/RefItem.cpp", "shell/Main.h", false},
        {"shell/Main.cpp", "letters/RefItem.h", true},
        {"app/main.cpp", "shell/Main.h", true},
        {"cli/main.cpp", "reports/ReportRunner.h", true},
        {"reports/ReportRunner.cpp", "reports/engine/ReportEngine.h", true},
        {"core/DataCon.cpp", "reports/engine/ReportEngine.h", false},
        {"ui/Skin.cpp", "reports/engine/FontFaces.h", false},
        {"ui/Skin.cpp", "reports/engine/ReportEngine.h", false},
        {"ui/Skin.cpp", "fonts/FontFaces.h", true},
        {"reports/engine/TemplateStyle.cpp", "fonts/FontFaces.h", true},
        {"db/Database.cpp", "fonts/FontFaces.h", true},
        {"fonts/FontFaces.cpp", "fonts/FontFaces.h", true},
        {"fonts/FontFaces.cpp", "reports/engine/ReportEngine.h", false},
        {"fonts/FontFaces.cpp", "ui/Skin.h", false},
        {"reports/engine/LayoutEngine.cpp", "ui/Prompt.h", false},
        {"reports/engine/ui/ReportPreviewWindow.cpp", "reports/engine/ReportEngine.h", true},
        {"shell/Main.cpp", "?/nowhere.h", false},
        {"letters/AddEditRef.cpp", "store/StoreResult.h", true},
        {"store/StoreResult.cpp", "core/AppContext.h", true},
        {"store/StoreResult.cpp", "letters/AddEditRef.h", false},
        {"core/AppContext.cpp", "store/StoreResult.h", false},
    };
    for (const auto& [from, target, allowed] : rows)
        QTest::newRow(qPrintable(QStringLiteral("%1 -> %2").arg(QLatin1String(from), QLatin1String(target))))
            << QString::fromLatin1(from) << QString::fromLatin1(target) << allowed;
}

void TestFloors::verdicts() {
    QFETCH(QString, from);
    QFETCH(QString, target);
    QFETCH(bool, allowed);
    QCOMPARE(verdict({from, 1, target}).isEmpty(), allowed);
}

void TestFloors::everyIncludePointsDown() {
    int files = 0;
    const QList<Include> includes = readIncludes(&files);
    QVERIFY(files > 50);
    QVERIFY(includes.size() > 100);
    QStringList offenders;
    for (const Include& inc : includes)
        if (const QString why = verdict(inc); !why.isEmpty())
            offenders << QStringLiteral("%1:%2 includes %3: %4").arg(inc.from).arg(inc.line).arg(inc.target, why);
    QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestFloors)
#include "tst_floors.moc"
