#include "DatabaseBackup.h"

#include "FileOps.h"
#include "core/AppSettings.h"
#include "core/DatabaseSetup.h"
#include "db/Database.h"
#include "db/ProtectedFiles.h"
#include "db/RecordSet.h"
#include "ui/Resources.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <filesystem>
#include <system_error>

namespace DatabaseBackup {

namespace {

QString schemaScript() {
    ensureResources();
    QFile f(QStringLiteral(":/data/schema.sql"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// A failed check in words for the user; the engine's own lines are details (damageDetails), never the message.
QString damageText(const OnlineBackup::Inspection&) { return QStringLiteral("数据库文件已损坏"); }

QString damageDetails(const OnlineBackup::Inspection& found) { return found.problems.join(QLatin1Char('\n')); }

// The tables a clerk knows by name; the others are named as the database names them.
QString tableTitle(const QString& table) {
    static const QHash<QString, QString> titles{
        {QStringLiteral("R_RefList"), QStringLiteral("介绍信")},      {QStringLiteral("R_Item"), QStringLiteral("账套")},
        {QStringLiteral("I_SysUser"), QStringLiteral("用户")},        {QStringLiteral("E_XMJL"), QStringLiteral("项目经理")},
        {QStringLiteral("E_JSFZR"), QStringLiteral("技术负责人")},    {QStringLiteral("E_SGR"), QStringLiteral("施工员")},
        {QStringLiteral("E_ZJR"), QStringLiteral("质检员")},          {QStringLiteral("E_AQR"), QStringLiteral("安全员")},
    };
    const QString title = titles.value(table);
    return title.isEmpty() ? table : title + QStringLiteral("（") + table + QStringLiteral("）");
}

// The templates a backup carries live in a table of the backup file itself: encrypted with the data, checked
// with it, and ignored by every program that does not look for them, so a backup without them restores as
// before. The table never reaches the live database: restore takes it out of the incoming copy.
const QString TemplateTable = QStringLiteral("BackupReportFile");
// Bounds on what a backup file may make us write: a hostile file must not fill the disk or the memory.
constexpr qint64 kMaxTemplateBytes = 32LL << 20;
constexpr qint64 kMaxTemplateTotal = 256LL << 20;
constexpr int kMaxTemplateCount = 10000;

std::filesystem::path nativePath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Two names of one file: the same path spelled otherwise, through a link, or a second hard link.
bool sameFile(const QString& a, const QString& b) {
    std::error_code ec;
    return std::filesystem::equivalent(nativePath(a), nativePath(b), ec) && !ec;
}

std::function<void(const QString&)>& stepObserver() {
    static std::function<void(const QString&)> observer;
    return observer;
}

void reached(const QString& step) {
    if (stepObserver())
        stepObserver()(step);
}

QString kept(const QString& programFolder, const QString& stem, const QDateTime& when) {
    return QDir(backupFolder(programFolder))
        .filePath(stem + when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".bak"));
}

} // namespace

bool isSafeTemplateName(const QString& relative) {
    if (relative.isEmpty() || relative.size() > 1000 || relative.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") || part.size() > 255)
            return false;
        for (const QChar c : part)
            if (c.unicode() < 0x20 || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() == 0x7f)
                return false;
    }
    return true;
}

namespace {

// The files below folder (sub-folders included, links not followed), by their names relative to it.
QStringList templateFiles(const QString& folder) {
    QStringList names;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !info.isFile())
            continue;
        names << root.relativeFilePath(info.absoluteFilePath());
    }
    names.sort();
    return names;
}

} // namespace

bool storeTemplates(const QString& temp, const QByteArray& key, const QString& reportFolder, QString* error) {
    Database db;
    QString why;
    if (!db.open(temp, key, &why))
        return fail(error, QStringLiteral("无法把报表模板写入备份文件：") + why);
    Transaction t(db);
    if (!t.begin(&why) ||
        !db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + TemplateTable, {}, &why) ||
        !db.exec(QStringLiteral("CREATE TABLE ") + TemplateTable +
                     QStringLiteral(" (Path TEXT PRIMARY KEY NOT NULL, Content BLOB NOT NULL)"),
                 {}, &why))
        return fail(error, QStringLiteral("无法把报表模板写入备份文件：") + why);
    qint64 total = 0;
    int count = 0;
    for (const QString& name : templateFiles(reportFolder)) {
        QFile f(QDir(reportFolder).filePath(name));
        if (!isSafeTemplateName(name) || f.size() > kMaxTemplateBytes || total + f.size() > kMaxTemplateTotal ||
            count >= kMaxTemplateCount) {
            qWarning("Template not put into the backup: %s", qPrintable(name));
            continue;
        }
        if (!f.open(QIODevice::ReadOnly))
            return fail(error, FileOps::describe(QStringLiteral("读取文件"), f.fileName(), f.errorString()));
        const QByteArray bytes = f.readAll();
        if (!db.exec(QStringLiteral("INSERT INTO ") + TemplateTable + QStringLiteral(" (Path, Content) VALUES (?, ?)"),
                     {name, bytes}, &why))
            return fail(error, QStringLiteral("无法把报表模板写入备份文件：") + why);
        total += bytes.size();
        ++count;
    }
    if (!t.commit(&why))
        return fail(error, QStringLiteral("无法把报表模板写入备份文件：") + why);
    return true;
}

QString backupFolder(const QString& programFolder) { return QDir(programFolder).filePath(QStringLiteral("Backup")); }

QString proposedBackupPath(const QString& programFolder, const QDate& day) {
    return QDir(backupFolder(programFolder))
        .filePath(QStringLiteral("数据备份") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".bak"));
}

QString autoBackupPath(const QString& programFolder) {
    return QDir(backupFolder(programFolder)).filePath(QStringLiteral("系统自动备份.bak"));
}

QString preRestorePath(const QString& programFolder, const QDateTime& when) {
    return kept(programFolder, QStringLiteral("恢复前自动备份"), when);
}

bool backupTo(const QString& dbPath, const QByteArray& key, const QString& target,
              const OnlineBackup::Progress& progress, QString* error, const QString& reportFolder) {
    const QFileInfo where(target);
    // The live database and the files beside it, by the rule every save dialog and command output follows.
    ProtectedFiles live;
    live.addFamily(dbPath, QStringLiteral("正在使用的数据库文件"));
    if (const QString why = live.refusal(target, ProtectedFiles::Purpose::Backup); !why.isEmpty())
        return fail(error, why);
    if (!QDir().mkpath(where.absolutePath()))
        return fail(error, FileOps::describe(QStringLiteral("创建文件夹"), where.absolutePath(),
                                             QStringLiteral("没有写入权限")));
    if (where.exists() && where.isDir())
        return fail(error, QStringLiteral("“%1”是一个文件夹").arg(QDir::toNativeSeparators(target)));
    // What a killed backup left in this folder goes first; a backup still running elsewhere keeps its file.
    FileOps::removeLeftovers(where.absolutePath(), QStringLiteral("~BK"));
    FileOps::TemporaryClaim claim;
    QString why;
    if (!claim.claim(where.absolutePath(), QStringLiteral("~BK"), &why))
        return fail(error, why);
    const QString temp = claim.path();
    // The copy takes at most the room of the database (and its templates).
    if (const QString problem = FileOps::spaceProblem(where.absolutePath(), QFileInfo(dbPath).size() + (1LL << 20));
        !problem.isEmpty())
        return fail(error, problem);
    if (!OnlineBackup::copy(dbPath, key, temp, progress, &why))
        return fail(error, QStringLiteral("复制数据库失败：") + FileOps::orDiskFull(why, where.absolutePath()));
    if (!reportFolder.isEmpty() && QFileInfo(reportFolder).isDir() && !storeTemplates(temp, key, reportFolder, &why))
        return fail(error, FileOps::orDiskFull(why, where.absolutePath()));
    OnlineBackup::Inspection found;
    if (!OnlineBackup::inspect(temp, key, false, &found, &why) || !found.intact)
        return fail(error, QStringLiteral("备份文件校验不通过：") + (found.opened ? damageText(found) : why));
    if (!FileOps::replaceFile(temp, target, &why))
        return fail(error, why);
    return true;
}

bool copyReports(const QString& programFolder, bool* missing, QString* error) {
    const QString source = QDir(programFolder).filePath(QStringLiteral("Report"));
    *missing = !QFileInfo(source).isDir();
    if (*missing)
        return true;
    return FileOps::copyFolderMerged(source, QDir(backupFolder(programFolder)).filePath(QStringLiteral("Report")),
                                     error);
}

QStringList requiredTables() {
    static const QStringList tables = [] {
        QStringList found;
        const QRegularExpression create(QStringLiteral("CREATE\\s+TABLE\\s+(\\w+)"),
                                        QRegularExpression::CaseInsensitiveOption);
        auto it = create.globalMatch(schemaScript());
        while (it.hasNext())
            found << it.next().captured(1);
        return found;
    }();
    return tables;
}

bool checkRestoreFile(const QString& path, const QByteArray& key, QString* reason) {
    OnlineBackup::Inspection found;
    QString why;
    if (!OnlineBackup::inspect(path, key, false, &found, &why))
        return fail(reason, why);
    if (!found.intact)
        return fail(reason, damageText(found));
    QStringList absent;
    for (const QString& table : requiredTables())
        if (!found.tables.contains(table, Qt::CaseInsensitive))
            absent << table;
    if (requiredTables().isEmpty() || !absent.isEmpty())
        return fail(reason, QStringLiteral("文件不是本系统的数据库（缺少数据表 %1）").arg(absent.join(QStringLiteral("、"))));
    if (found.schemaVersion < 0)
        return fail(reason, QStringLiteral("文件不是本系统的数据库（没有结构版本记录）"));
    if (found.schemaVersion > DatabaseSetup::kSchemaVersion)
        return fail(reason, QStringLiteral("备份文件的结构版本（%1）比本程序（%2）新，请使用新版程序恢复")
                                .arg(found.schemaVersion)
                                .arg(DatabaseSetup::kSchemaVersion));
    // Every column the program writes must be there: a table without them would take the file in and then
    // refuse every letter saved into it.
    static const QHash<QString, QStringList> expected = OnlineBackup::schemaColumns(schemaScript());
    if (expected.isEmpty())
        return fail(reason, QStringLiteral("程序缺少数据库结构文件"));
    QStringList missing;
    for (const QString& table : requiredTables()) {
        const QStringList have = found.columns.value(table.toLower());
        for (const QString& column : expected.value(table.toLower()))
            if (!have.contains(column, Qt::CaseInsensitive))
                missing << table + QLatin1Char('.') + column;
    }
    if (!missing.isEmpty()) {
        missing.sort();
        return fail(reason, QStringLiteral("文件不是本系统的数据库，或结构已被改动（缺少字段 %1）")
                                .arg(missing.mid(0, 8).join(QStringLiteral("、")) +
                                     (missing.size() > 8 ? QStringLiteral("等") : QString())));
    }
    return true;
}

bool keyOpens(const QString& path, const QByteArray& key) {
    return QFileInfo(path).isFile() && OnlineBackup::keyFits(path, key);
}

int templateCount(const QString& path, const QByteArray& key) {
    Database db;
    QString why;
    if (!db.open(path, key, &why, Database::Access::ReadOnly) || !db.hasTable(TemplateTable))
        return 0;
    bool ok = false;
    const int n = db.scalar(QStringLiteral("SELECT count(*) FROM ") + TemplateTable, {}, &why, &ok).toInt();
    return ok ? n : 0;
}

namespace {

struct TemplateFile {
    QString name;
    QByteArray bytes;
};

// Reads the templates a backup file carries (names checked, sizes bounded), when wanted; the file is only
// read. *refused tells why they cannot be brought back.
bool takeTemplates(const QString& incoming, const QByteArray& key, bool wanted, QList<TemplateFile>* files,
                   QString* refused, QString* error) {
    Database db;
    QString why;
    if (!db.open(incoming, key, &why, Database::Access::ReadOnly))
        return fail(error, why);
    if (!db.hasTable(TemplateTable))
        return true;
    if (wanted) {
        RecordSet rows(db);
        if (!rows.open(QStringLiteral("SELECT Path, length(Content), typeof(Path) FROM ") + TemplateTable, {}, &why))
            return fail(error, why);
        qint64 total = 0;
        QStringList names;
        for (int r = 0; r < rows.recordCount(); ++r) {
            const QString name = rows.text(r, 0);
            const qint64 size = rows.value(r, 1).toLongLong();
            total += size;
            if (rows.text(r, 2) != QLatin1String("text") || !isSafeTemplateName(name)) {
                *refused = QStringLiteral("备份文件中的报表模板名称“%1”不合规").arg(name.left(200));
                break;
            }
            if (size > kMaxTemplateBytes || total > kMaxTemplateTotal || names.size() >= kMaxTemplateCount) {
                *refused = QStringLiteral("备份文件中的报表模板过大或过多");
                break;
            }
            names << name;
        }
        if (refused->isEmpty()) {
            for (const QString& name : std::as_const(names)) {
                bool ok = false;
                const QVariant bytes = db.scalar(QStringLiteral("SELECT Content FROM ") + TemplateTable +
                                                     QStringLiteral(" WHERE Path = ?"),
                                                 {name}, &why, &ok);
                if (!ok) {
                    *refused = QStringLiteral("备份文件中的报表模板无法读取");
                    files->clear();
                    break;
                }
                files->append({name, bytes.toByteArray()});
            }
        }
    }
    return true;
}

// A template written under a temporary name beside where it goes, waiting to take that name.
struct StagedTemplate {
    QString temp;
    QString target;
};

// The folder of target made below root, one part at a time, each existing part checked to be a real folder
// inside root before anything is made in it: a link that leads out is refused before a folder appears outside.
bool makeFolderInside(const QString& root, const QString& relativeFolder, QString* folder) {
    QString at = root;
    if (!relativeFolder.isEmpty() && relativeFolder != QLatin1String(".")) {
        for (const QString& part : relativeFolder.split(QLatin1Char('/'))) {
            at = QDir(at).filePath(part);
            const QFileInfo info(at);
            if (info.isSymLink() || (info.exists() && !info.isDir()))
                return false;
            if (!info.exists() && !QDir().mkdir(at))
                return false;
        }
    }
    const QString real = QFileInfo(at).canonicalFilePath();
    if (real != root && !real.startsWith(root + QLatin1Char('/')))
        return false;
    *folder = at;
    return true;
}

// Writes each template into reportFolder under a temporary name beside its place, nothing outside the folder
// whatever links its sub-folders hold. On the first one that cannot be written every one written is removed
// and *problem says why.
bool stageTemplates(const QList<TemplateFile>& files, const QString& reportFolder, QList<StagedTemplate>* staged,
                    QString* problem) {
    auto unstage = [staged] {
        for (const StagedTemplate& s : std::as_const(*staged))
            QFile::remove(s.temp);
        staged->clear();
    };
    if (!QDir().mkpath(reportFolder)) {
        *problem = FileOps::describe(QStringLiteral("创建文件夹"), reportFolder, QStringLiteral("没有写入权限"));
        return false;
    }
    const QString root = QFileInfo(reportFolder).canonicalFilePath();
    // A name that is another one's folder could never be both: refused before anything is made.
    QSet<QString> names;
    for (const TemplateFile& f : files)
        names.insert(f.name);
    for (const TemplateFile& f : files) {
        for (qsizetype slash = f.name.indexOf(QLatin1Char('/')); slash > 0;
             slash = f.name.indexOf(QLatin1Char('/'), slash + 1))
            if (names.contains(f.name.left(slash))) {
                *problem = QStringLiteral("“%1”既是报表模板又是文件夹").arg(f.name.left(slash));
                return false;
            }
    }
    for (const TemplateFile& f : files) {
        const QString relativeFolder = QFileInfo(f.name).path();
        QString folder;
        if (root.isEmpty() || !makeFolderInside(root, relativeFolder, &folder)) {
            unstage();
            *problem = QStringLiteral("“%1”不在报表文件夹内").arg(f.name);
            return false;
        }
        const QString target = QDir(folder).filePath(QFileInfo(f.name).fileName());
        if (QFileInfo(target).isDir() || QFileInfo(target).isSymLink()) {
            unstage();
            *problem = QStringLiteral("“%1”在报表文件夹中已是文件夹或链接").arg(f.name);
            return false;
        }
        const QString temp = FileOps::temporaryName(folder, QStringLiteral("~RP"));
        QFile out(temp);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(f.bytes) != f.bytes.size() ||
            !out.flush()) {
            out.close();
            QFile::remove(temp);
            unstage();
            *problem = FileOps::describe(QStringLiteral("写入文件"), target, FileOps::reasonOf(out, folder));
            return false;
        }
        out.close();
        staged->append({temp, target});
    }
    return true;
}

// Puts the staged templates in place; what cannot take its name is told in *problems.
int placeTemplates(const QList<StagedTemplate>& staged, QStringList* problems) {
    int placed = 0;
    for (const StagedTemplate& s : staged) {
        QString why;
        if (FileOps::replaceFile(s.temp, s.target, &why)) {
            ++placed;
        } else {
            QFile::remove(s.temp);
            *problems << why;
        }
    }
    return placed;
}

} // namespace

bool restoreTemplates(const QString& path, const QByteArray& key, const QString& reportFolder, int* written,
                      QString* note, QString* error) {
    QList<TemplateFile> templates;
    QString refused;
    if (written)
        *written = 0;
    if (!takeTemplates(path, key, true, &templates, &refused, error))
        return false;
    QStringList problems;
    QList<StagedTemplate> staged;
    if (!refused.isEmpty())
        problems << refused;
    else if (QString problem; !stageTemplates(templates, reportFolder, &staged, &problem))
        problems << problem;
    else if (const int n = placeTemplates(staged, &problems); written)
        *written = n;
    if (note)
        *note = problems.isEmpty() ? QString()
                                   : QStringLiteral("报表模板没有恢复：") + problems.mid(0, 5).join(QStringLiteral("；"));
    return true;
}

void setStepObserver(std::function<void(const QString& step)> observer) { stepObserver() = std::move(observer); }

void protectFiles(const QString& programFolder) {
    FileOps::restrictToOwner(QDir(programFolder).filePath(QStringLiteral("RAZConfig.ini")));
    FileOps::restrictToOwner(QDir(programFolder).filePath(QStringLiteral("Data/Data.mdb")));
    const QDir backups(backupFolder(programFolder));
    for (const QFileInfo& f : backups.entryInfoList({QStringLiteral("*.bak"), QStringLiteral("*.Bak"), QStringLiteral("*.BAK")},
                                                    QDir::Files | QDir::Hidden))
        if (!f.isSymLink())
            FileOps::restrictToOwner(f.absoluteFilePath());
}

void cleanUpAfterCrash(const QString& programFolder, const QByteArray& key, bool programLockHeld) {
    const QString dbPath = QDir(programFolder).filePath(QStringLiteral("Data/Data.mdb"));
    const QString data = QFileInfo(dbPath).absolutePath();
    if (QFileInfo(dbPath).isFile() && QFileInfo(data).isWritable())
        Database::rollBackJournal(dbPath, key);
    FileOps::removeLeftovers(data, QStringLiteral("~CP"));
    FileOps::removeLeftovers(data, QStringLiteral("~RS"));
    FileOps::removeLeftovers(backupFolder(programFolder), QStringLiteral("~BK"));
    if (!programLockHeld)
        return;
    // Unclaimed files: written only by runs that hold the program's lock, so none is being written now.
    for (const char* suffix : {".new", ".import", ".import.new"}) {
        const QString left = dbPath + QLatin1String(suffix);
        QFile::remove(left + QStringLiteral("-journal"));
        if (QFileInfo(left).isFile() && !QFileInfo(left).isSymLink())
            QFile::remove(left);
    }
    // Templates written under a temporary name by a restore that was killed: a backup's copy of the report
    // folder may be writing its own right now without the lock, so only those an hour old go.
    for (const QString& folder : {QDir(programFolder).filePath(QStringLiteral("Report")),
                                  QDir(backupFolder(programFolder)).filePath(QStringLiteral("Report"))})
        FileOps::removeLeftovers(folder, QStringLiteral("~RP"), true, 3600);
}

bool recoverAfterCrash(const QString& dbPath, const QByteArray& key) { return Database::rollBackJournal(dbPath, key); }

bool restoreFrom(const QString& chosen, const QString& dbPath, const QByteArray& key, const QString& preRestoreCopy,
                 Database* connection, QString* error, const RestoreOptions& options, RestoreOutcome* outcome) {
    RestoreOutcome done;
    QString why;
    const QFileInfo keptInfo(preRestoreCopy);
    const QString dataFolder = QFileInfo(dbPath).absolutePath();
    const QByteArray sourceKey = options.sourceKey.isEmpty() ? key : options.sourceKey;
    // What a killed restore left: its incoming copies beside the database and its half-made copy in the backup
    // folder. The program's lock keeps a second restore from running meanwhile; a backup still running into
    // that folder keeps its file.
    const QString incoming = dbPath + QStringLiteral(".new");
    QFile::remove(incoming + QStringLiteral("-journal"));
    QFile::remove(incoming);
    FileOps::removeLeftovers(dataFolder, QStringLiteral("~RS"));
    FileOps::removeLeftovers(keptInfo.absolutePath(), QStringLiteral("~BK"));
    if (sameFile(chosen, dbPath))
        return fail(error, QStringLiteral("所选文件就是正在使用的数据库"));
    // The chosen file is copied twice (as it is, then row by row into a new file) and the current database
    // once more: all of it must fit before anything is written.
    const qint64 chosenSize = QFileInfo(chosen).size();
    if (const QString problem =
            FileOps::spaceProblem(dataFolder, 2 * chosenSize + QFileInfo(dbPath).size() + (4LL << 20));
        !problem.isEmpty())
        return fail(error, problem);

    // The file is checked as the copy that is read from, so what passed the check is what is used; only a
    // regular file is read, and no more of it than it held when it was opened.
    FileOps::TemporaryClaim raw;
    if (!raw.claim(dataFolder, QStringLiteral("~RS"), &why))
        return fail(error, why);
    auto dropIncoming = [&] {
        QFile::remove(incoming);
        QFile::remove(incoming + QStringLiteral("-journal"));
    };
    if (!FileOps::copyRegularInto(chosen, raw.path(), &why)) {
        dropIncoming();
        return fail(error, why);
    }
    // A backup of an older version of the program is brought up to this one's schema before it is checked.
    {
        OnlineBackup::Inspection found;
        if (OnlineBackup::inspect(raw.path(), sourceKey, false, &found, &why) && found.intact &&
            found.schemaVersion >= 0 && found.schemaVersion < DatabaseSetup::kSchemaVersion) {
            Database older;
            if (!older.open(raw.path(), sourceKey, &why) || !DatabaseSetup::upgrade(older, &why)) {
                older.close();
                dropIncoming();
                return fail(error, QStringLiteral("无法把备份文件升级到本程序的结构：") + why);
            }
        }
    }
    if (!checkRestoreFile(raw.path(), sourceKey, &why)) {
        dropIncoming();
        return fail(error, why);
    }
    QList<TemplateFile> templates;
    QString refused;
    if (!takeTemplates(raw.path(), sourceKey, options.bringTemplates, &templates, &refused, &why)) {
        dropIncoming();
        return fail(error, QStringLiteral("无法读取备份文件：") + why);
    }
    // Templates asked for come back all together with the data, or the restore does not happen at all.
    if (options.bringTemplates && !refused.isEmpty()) {
        dropIncoming();
        return fail(error, refused + QStringLiteral("，数据没有恢复（可以不恢复报表模板再试）"));
    }
    // What goes live is a new file of the program's own schema holding the backup's rows, in this
    // installation's key: whatever else the backup carries (triggers, views, tables of its own) stays behind.
    if (!OnlineBackup::rebuild(raw.path(), sourceKey, incoming, key, schemaScript(), &why)) {
        dropIncoming();
        return fail(error, QStringLiteral("无法读出备份文件中的数据：") + FileOps::orDiskFull(why, dataFolder));
    }
    if (!checkRestoreFile(incoming, key, &why)) {
        dropIncoming();
        return fail(error, why);
    }
    QList<StagedTemplate> staged;
    if (options.bringTemplates && !stageTemplates(templates, options.reportFolder, &staged, &why)) {
        dropIncoming();
        return fail(error, QStringLiteral("报表模板无法恢复：") + why + QStringLiteral("，数据没有恢复"));
    }
    auto unstage = [&staged] {
        for (const StagedTemplate& s : std::as_const(staged))
            QFile::remove(s.temp);
    };

    reached(QStringLiteral("checked"));
    const bool wasOpen = connection && connection->isOpen();
    auto giveUp = [&](const QString& reason) {
        dropIncoming();
        unstage();
        if (wasOpen) {
            QString ignored;
            connection->open(dbPath, key, &ignored);
        }
        return fail(error, reason);
    };
    if (wasOpen)
        connection->close();
    // A journal beside the database belongs to the old file: it is rolled back into it first (a crash in the
    // middle of a save leaves one), and the new file must never inherit it.
    if (!Database::rollBackJournal(dbPath, key))
        return giveUp(QStringLiteral("当前数据库还有未完成的写入，请重新启动程序后再恢复"));
    // The database it replaces is kept as a copy of its own bytes under a name no earlier copy has: a second
    // name of the live file would change with every later save.
    if (!QDir().mkpath(keptInfo.absolutePath()))
        return giveUp(FileOps::describe(QStringLiteral("创建文件夹"), keptInfo.absolutePath(), QStringLiteral("没有写入权限")));
    FileOps::TemporaryClaim claim;
    if (!claim.claim(keptInfo.absolutePath(), QStringLiteral("~BK"), &why))
        return giveUp(QStringLiteral("恢复前无法备份当前数据库：") + why);
    if (!FileOps::copyInto(dbPath, claim.path(), &why))
        return giveUp(QStringLiteral("恢复前无法备份当前数据库：") + FileOps::orDiskFull(why, keptInfo.absolutePath()));
    done.keptAs = FileOps::unusedName(preRestoreCopy);
    if (!FileOps::replaceFile(claim.path(), done.keptAs, &why))
        return giveUp(QStringLiteral("恢复前无法备份当前数据库：") + why);
    reached(QStringLiteral("kept"));
    if (!FileOps::replaceFile(incoming, dbPath, &why))
        return giveUp(why); // the copy kept above is one more backup, not a part of the live database
    FileOps::restrictToOwner(dbPath);
    reached(QStringLiteral("replaced"));

    QStringList problems;
    done.templatesRestored = placeTemplates(staged, &problems);
    if (!problems.isEmpty())
        done.note = QStringLiteral("报表模板没有全部恢复：") + problems.mid(0, 5).join(QStringLiteral("；"));
    if (outcome)
        *outcome = done;
    return true;
}

QString RepairReport::describe() const {
    QStringList lines;
    lines << damage + QStringLiteral("。");
    lines << QStringLiteral("修复前后各数据表的记录数：");
    for (const auto& [table, after] : rows.copied) {
        const qint64 before = rows.before.value(table, -1);
        if (before == 0 && after == 0)
            continue;
        QString line = QStringLiteral("  ") + tableTitle(table) + QStringLiteral("：");
        if (before < 0)
            line += QStringLiteral("原有记录数无法统计，修复后 %1 条").arg(after);
        else if (after < before)
            line += QStringLiteral("原有 %1 条，修复后 %2 条，缺少 %3 条").arg(before).arg(after).arg(before - after);
        else
            line += QStringLiteral("原有 %1 条，修复后 %2 条").arg(before).arg(after);
        lines << line;
    }
    if (rows.unreadablePages > 0)
        lines << QStringLiteral("数据库文件中有 %1 个数据页无法读取。").arg(rows.unreadablePages);
    if (rows.mayHaveLost())
        lines << QStringLiteral("修复后的记录少于原有记录（或无法确定是否完整），缺少的记录将无法找回。");
    if (usersLost)
        lines << QStringLiteral("修复后没有任何用户，谁都无法登录：替换后将重新建立系统管理员（密码为初始密码），"
                                "请登录后立即修改密码并重新设置其他用户。");
    return lines.join(QLatin1Char('\n'));
}

CompactResult compact(const QString& dbPath, const QByteArray& key, const QString& backupDir,
                      const ConfirmRepair& confirm, QString* error, const RepairOptions& options) {
    const QFileInfo db(dbPath);
    if (!db.isFile()) {
        fail(error, QStringLiteral("数据库文件不存在"));
        return CompactResult::Failed;
    }
    if (!db.isWritable()) {
        fail(error, QStringLiteral("数据库文件是只读的"));
        return CompactResult::Failed;
    }
    OnlineBackup::Inspection source;
    QString why;
    // What a killed compaction left in the folder goes first; the caller holds the program's lock, so no other
    // compaction is running.
    FileOps::removeLeftovers(db.absolutePath(), QStringLiteral("~CP"));
    // The compacted copy takes at most the room of the file it is made from.
    if (const QString problem = FileOps::spaceProblem(db.absolutePath(), db.size() + (4LL << 20)); !problem.isEmpty()) {
        fail(error, problem);
        return CompactResult::Failed;
    }
    FileOps::TemporaryClaim claim;
    if (!claim.claim(db.absolutePath(), QStringLiteral("~CP"), &why)) {
        fail(error, why);
        return CompactResult::Failed;
    }
    const QString temp = claim.path();
    bool exported = false;
    // The source is checked and, when intact, exported on one connection: its pages are read once for both.
    if (!OnlineBackup::inspectAndExport(dbPath, key, temp, true, &source, &exported, &why)) {
        // A first page that does not decrypt looks to the engine like a wrong key: with consent to a repair,
        // the pages behind it tell which it is.
        if (source.opened || !confirm) {
            fail(error, FileOps::orDiskFull(why, db.absolutePath()));
            return CompactResult::Failed;
        }
        source.problems << why;
    }

    if (source.intact) {
        if (!exported) {
            fail(error, QStringLiteral("无法写出压缩后的数据库"));
            return CompactResult::Failed;
        }
        OnlineBackup::Inspection copy;
        if (!OnlineBackup::inspect(temp, key, true, &copy, &why) || !copy.intact ||
            copy.rowCounts != source.rowCounts) {
            fail(error, QStringLiteral("压缩后的数据库校验不通过") + (why.isEmpty() ? QString() : QStringLiteral("：") + why));
            return CompactResult::Failed;
        }
        if (!FileOps::replaceFile(temp, dbPath, &why)) {
            fail(error, why);
            return CompactResult::Failed;
        }
        return CompactResult::Compacted;
    }

    RepairReport report;
    report.damage = source.opened ? damageText(source) : QStringLiteral("数据库文件的第一页已损坏（或密钥不正确）");
    report.details = damageDetails(source);
    if (!confirm) {
        fail(error, report.damage);
        return CompactResult::Failed;
    }
    QFile::remove(temp);
    if (!OnlineBackup::salvage(dbPath, key, temp, schemaScript(), &report.rows, &why, options.spareSalt)) {
        fail(error, report.damage + QStringLiteral("，也无法从中读出数据：") + FileOps::orDiskFull(why, db.absolutePath()));
        return CompactResult::Failed;
    }
    // Nobody can log in to a database without users: the delivered administrator comes back, and the clerk
    // is told so before agreeing.
    report.usersLost = report.rows.after(QStringLiteral("I_SysUser")) == 0;
    OnlineBackup::Inspection rescued;
    if (!OnlineBackup::inspect(temp, key, false, &rescued, &why) || !rescued.intact) {
        fail(error, report.damage + QStringLiteral("，读出的数据校验不通过"));
        return CompactResult::Failed;
    }
    // A rescue that kept every row needs no consent; one that lost rows, or cannot tell, does.
    if ((report.rows.mayHaveLost() || report.usersLost) && !confirm(report)) {
        fail(error, QStringLiteral("操作员没有同意替换损坏的数据库"));
        return CompactResult::Declined;
    }
    if (report.usersLost) {
        Database rescuedDb;
        bool added = false;
        if (!rescuedDb.open(temp, key, &why) ||
            !DatabaseSetup::restoreAdministrator(rescuedDb,
                                                 options.adminPassword.isEmpty() ? AppSettings::defaultDefaultPassword()
                                                                                 : options.adminPassword,
                                                 &added, &why)) {
            fail(error, QStringLiteral("无法重新建立系统管理员：") + why);
            return CompactResult::Failed;
        }
    }
    const QString kept = FileOps::unusedName(QDir(backupDir).filePath(
        QStringLiteral("损坏的数据库") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
        QStringLiteral(".bak")));
    if (!QDir().mkpath(backupDir) || !FileOps::copyFile(dbPath, kept, &why)) {
        fail(error, QStringLiteral("无法保留损坏的数据库：") + why);
        return CompactResult::Failed;
    }
    if (!FileOps::replaceFile(temp, dbPath, &why)) {
        fail(error, why);
        return CompactResult::Failed;
    }
    FileOps::restrictToOwner(dbPath);
    return CompactResult::Repaired;
}

} // namespace DatabaseBackup

bool CompactAccess(const QString& dbPath, const QByteArray& key) {
    return DatabaseBackup::compact(dbPath, key, QString(), {}, nullptr) == DatabaseBackup::CompactResult::Compacted;
}
