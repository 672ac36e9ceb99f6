/*
 * Backs up, restores and compacts the program's encrypted database file, and carries the report
 * templates inside backup files. backupTo copies the live database to a temporary claim beside the
 * target, adds the templates table, inspects the copy and only then moves it onto the target name.
 * restoreFrom copies the chosen file to "<db>.new", upgrades and checks it, takes its templates
 * out, keeps the current database under an unused name and then swaps the copy in. compact exports
 * an intact file to a "~CP" claim and checks its row counts, or salvages a damaged one, asking
 * through the confirm callback only when rows may be lost. The static step observer is shared
 * state that lets restoreFrom report the "checked", "kept" and "replaced" steps.
 */
#include "DatabaseBackup.h"

#include "FileOps.h"
#include "core/DatabaseSetup.h"
#include "db/Database.h"
#include "db/RecordSet.h"
#include "ui/Resources.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

namespace DatabaseBackup {

namespace {

// ensureResources is called before the resource is opened. An unreadable resource yields an empty
// script, which leaves requiredTables empty and makes checkRestoreFile refuse every file.
QString schemaScript() {
    ensureResources();
    QFile f(QStringLiteral(":/data/schema.sql"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Always returns false so callers can write "return fail(...)". compact ignores that value and
// returns its own result. A null error pointer is allowed.
bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// A failed check in words for the user; the engine's own lines are details (damageDetails), never the message.
QString damageText(const OnlineBackup::Inspection&) { return QStringLiteral("数据库文件已损坏"); }

// The engine's problem lines, one per line, go to RepairReport::details for the details part of
// the prompt, while damageText is the message itself.
QString damageDetails(const OnlineBackup::Inspection& found) { return found.problems.join(QLatin1Char('\n')); }

// The tables a clerk knows by name; the others are named as the database names them.
QString tableTitle(const QString& table) {
    // Built once on the first call and shared by every later lookup.
    static const QHash<QString, QString> titles{
        {QStringLiteral("R_RefList"), QStringLiteral("介绍信")},      {QStringLiteral("R_Item"), QStringLiteral("账套")},
        {QStringLiteral("I_SysUser"), QStringLiteral("用户")},        {QStringLiteral("E_XMJL"), QStringLiteral("项目经理")},
        {QStringLiteral("E_JSFZR"), QStringLiteral("技术负责人")},    {QStringLiteral("E_SGR"), QStringLiteral("施工员")},
        {QStringLiteral("E_ZJR"), QStringLiteral("质检员")},          {QStringLiteral("E_AQR"), QStringLiteral("安全员")},
    };
    const QString title = titles.value(table);
    // "R_Item" becomes its title followed by "R_Item" in full-width brackets. A name not in the
    // table, such as "X", comes back as "X" unchanged.
    return title.isEmpty() ? table : title + QStringLiteral("（") + table + QStringLiteral("）");
}

// The templates a backup carries live in a table of the backup file itself: encrypted with the data, checked
// with it, and ignored by every program that does not look for them, so a backup without them restores as
// before. The table never reaches the live database: restore takes it out of the incoming copy.
const QString TemplateTable = QStringLiteral("BackupReportFile");
// Bounds on what a backup file may make us write: a hostile file must not fill the disk or the memory.
constexpr qint64 kMaxTemplateBytes = 32LL << 20;
// Per file the limit is 32 << 20 = 33554432 bytes (32 MiB); in all it is 256 MiB and 10000 files.
// storeTemplates skips whatever passes a limit, while takeTemplates refuses the whole set.
constexpr qint64 kMaxTemplateTotal = 256LL << 20;
constexpr int kMaxTemplateCount = 10000;

// On Windows the wide string keeps every character. Elsewhere QFile::encodeName gives the bytes
// the local file system uses for the name.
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
    // The error_code overload does not throw. Any error, such as a path that does not exist yet,
    // counts as two different files.
    return std::filesystem::equivalent(nativePath(a), nativePath(b), ec) && !ec;
}

// The name a backup would take is the live database, or a file the engine keeps beside it.
bool isLiveDatabase(const QString& target, const QString& dbPath) {
    // A target that already exists as the live file, or as a link to it, is caught here.
    if (sameFile(target, dbPath))
        return true;
    const QFileInfo t(target);
    const QFileInfo d(dbPath);
    // The folders are compared as files, so the same folder reached by another spelling or a link
    // still matches. Only after that are the names compared.
    if (!sameFile(t.absolutePath(), d.absolutePath()))
        return false;
    // The empty suffix catches a target spelled like the database name in another case when that
    // file does not exist, since sameFile fails then. A database "Data.mdb" and a target
    // "data.mdb-wal" in the same folder match.
    for (const char* companion : {"", "-journal", "-wal", "-shm", ".new"})
        if (t.fileName().compare(d.fileName() + QLatin1String(companion), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The function-local static is set by setStepObserver and read by reached. While it is empty,
// reached does nothing.
std::function<void(const QString&)>& stepObserver() {
    static std::function<void(const QString&)> observer;
    return observer;
}

void reached(const QString& step) {
    if (stepObserver())
        stepObserver()(step);
}

// The name is the stem, then the time formatted as yyyyMMdd-HHmmss, then ".bak", inside the Backup
// folder. Two calls within the same second give the same name.
QString kept(const QString& programFolder, const QString& stem, const QDateTime& when) {
    return QDir(backupFolder(programFolder))
        .filePath(stem + when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".bak"));
}

} // namespace

// Names use '/' only and are relative. "sub/a.rpt" passes, while "/a", "a//b", "a/../b", "C:x" and
// "a\\b" fail. The colon and backslash checks stop a drive or Windows separator from steering the
// write. Control characters and 0x7f are refused too.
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
    // Hidden files are listed as well. Links are skipped below, so nothing outside the folder is
    // read through them.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !info.isFile())
            continue;
        names << root.relativeFilePath(info.absoluteFilePath());
    }
    // The sorted order makes the count and size limits in storeTemplates fall on the same files
    // each time.
    names.sort();
    return names;
}

} // namespace

// Every write happens inside one transaction, so a failure before commit leaves nothing of the
// table committed. The caller then deletes the temporary file and its journal.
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
        // The size is checked before opening the file. An unsafe name or a file past a limit is
        // only logged and skipped, and the backup goes on.
        if (!isSafeTemplateName(name) || f.size() > kMaxTemplateBytes || total + f.size() > kMaxTemplateTotal ||
            count >= kMaxTemplateCount) {
            qWarning("Template not put into the backup: %s", qPrintable(name));
            continue;
        }
        // A file that passes the checks but cannot be read fails the whole backup.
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

// Every backup and kept copy lives in the "Backup" folder of the program folder.
QString backupFolder(const QString& programFolder) { return QDir(programFolder).filePath(QStringLiteral("Backup")); }

// The proposed name carries the day as yyyy-MM-dd, so a second backup on the same day proposes the
// same name.
QString proposedBackupPath(const QString& programFolder, const QDate& day) {
    return QDir(backupFolder(programFolder))
        .filePath(QStringLiteral("数据备份") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".bak"));
}

// One fixed name, so each automatic backup written there takes the place of the previous one.
QString autoBackupPath(const QString& programFolder) {
    return QDir(backupFolder(programFolder)).filePath(QStringLiteral("系统自动备份.bak"));
}

// restoreFrom still passes this name through FileOps::unusedName, so an earlier copy made in the
// same second is not replaced.
QString preRestorePath(const QString& programFolder, const QDateTime& when) {
    return kept(programFolder, QStringLiteral("恢复前自动备份"), when);
}

// The target name is touched only by the final replaceFile. Until then, a backup already at that
// name stays as it was, and every failure path removes the temporary copy.
bool backupTo(const QString& dbPath, const QByteArray& key, const QString& target,
              const OnlineBackup::Progress& progress, QString* error, const QString& reportFolder) {
    const QFileInfo where(target);
    // This is checked before anything is created or removed in the target's folder.
    if (isLiveDatabase(target, dbPath))
        return fail(error, QStringLiteral("“%1”是正在使用的数据库文件，不能把备份保存到它上面，请另选文件名")
                               .arg(QDir::toNativeSeparators(target)));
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
    if (!OnlineBackup::copy(dbPath, key, temp, progress, &why)) {
        QFile::remove(temp);
        return fail(error, QStringLiteral("复制数据库失败：") + why);
    }
    // Templates are added only when a report folder is given and exists. Since storeTemplates
    // writes through a transaction, its journal is removed along with the copy.
    if (!reportFolder.isEmpty() && QFileInfo(reportFolder).isDir() && !storeTemplates(temp, key, reportFolder, &why)) {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
        return fail(error, why);
    }
    OnlineBackup::Inspection found;
    if (!OnlineBackup::inspect(temp, key, false, &found, &why) || !found.intact) {
        QFile::remove(temp);
        // When the file opened but failed the check, the user sees damageText. When it could not
        // be opened at all, the engine's reason is shown.
        return fail(error, QStringLiteral("备份文件校验不通过：") + (found.opened ? damageText(found) : why));
    }
    if (!FileOps::replaceFile(temp, target, &why)) {
        QFile::remove(temp);
        return fail(error, why);
    }
    return true;
}

// missing must not be null. No Report folder counts as success with *missing set to true, and
// nothing is copied.
bool copyReports(const QString& programFolder, bool* missing, QString* error) {
    const QString source = QDir(programFolder).filePath(QStringLiteral("Report"));
    *missing = !QFileInfo(source).isDir();
    if (*missing)
        return true;
    return FileOps::copyFolderMerged(source, QDir(backupFolder(programFolder)).filePath(QStringLiteral("Report")),
                                     error);
}

// The table names are parsed once from the schema script; "CREATE TABLE R_Item (" yields "R_Item".
// The list is cached, so a script that could not be read on the first call leaves it empty for the
// rest of the run.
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

// The checks run in order, and the first that fails sets *reason: engine open, intact pages, every
// schema table present, a version record, a version no newer than this program's, then every
// schema column.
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
    // An empty required list also refuses the file, so an unreadable schema never lets a file
    // pass.
    if (requiredTables().isEmpty() || !absent.isEmpty())
        return fail(reason, QStringLiteral("文件不是本系统的数据库（缺少数据表 %1）").arg(absent.join(QStringLiteral("、"))));
    if (found.schemaVersion < 0)
        return fail(reason, QStringLiteral("文件不是本系统的数据库（没有结构版本记录）"));
    // Older versions pass here; restoreFrom upgrades them before calling this check.
    if (found.schemaVersion > DatabaseSetup::kSchemaVersion)
        return fail(reason, QStringLiteral("备份文件的结构版本（%1）比本程序（%2）新，请使用新版程序恢复")
                                .arg(found.schemaVersion)
                                .arg(DatabaseSetup::kSchemaVersion));
    // Every column the program writes must be there: a table without them would take the file in and then
    // refuse every letter saved into it.
    static const QHash<QString, QStringList> expected = OnlineBackup::schemaColumns(schemaScript());
    // Column lists are keyed by lower-case table name, hence the toLower lookups below. Column
    // names are compared without regard to case.
    if (expected.isEmpty())
        return fail(reason, QStringLiteral("程序缺少数据库结构文件"));
    QStringList missing;
    for (const QString& table : requiredTables()) {
        const QStringList have = found.columns.value(table.toLower());
        for (const QString& column : expected.value(table.toLower()))
            if (!have.contains(column, Qt::CaseInsensitive))
                missing << table + QLatin1Char('.') + column;
    }
    // The message names at most the first 8 missing columns in sorted order and marks that more
    // exist; 11 missing columns show 8 of them.
    if (!missing.isEmpty()) {
        missing.sort();
        return fail(reason, QStringLiteral("文件不是本系统的数据库，或结构已被改动（缺少字段 %1）")
                                .arg(missing.mid(0, 8).join(QStringLiteral("、")) +
                                     (missing.size() > 8 ? QStringLiteral("等") : QString())));
    }
    return true;
}

// The file is opened read-only. It gives 0 when there is no template table, and also when the open
// or the count fails, so 0 does not tell these apart.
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

// One template carried by a backup: its relative name as checked by isSafeTemplateName, and its
// bytes.
struct TemplateFile {
    QString name;
    QByteArray bytes;
};

// Takes the templates out of the incoming copy: read them (names checked, sizes bounded) and drop their table,
// so the database that goes live is the program's own. *refused tells why they cannot be brought back.
bool takeTemplates(const QString& incoming, const QByteArray& key, bool wanted, QList<TemplateFile>* files,
                   QString* refused, QString* error, bool drop = true) {
    // With drop false, as restoreTemplates calls it, the file is opened read-only and left
    // unchanged.
    Database db;
    QString why;
    if (!db.open(incoming, key, &why, drop ? Database::Access::ReadWrite : Database::Access::ReadOnly))
        return fail(error, why);
    // A backup without the table succeeds with files and *refused both left empty.
    if (!db.hasTable(TemplateTable))
        return true;
    if (wanted) {
        RecordSet rows(db);
        // Only the length and the type of each path are read first, so the limits are checked
        // before any content is loaded. A Path stored as a blob or a number is refused.
        if (!rows.open(QStringLiteral("SELECT Path, length(Content), typeof(Path) FROM ") + TemplateTable, {}, &why))
            return fail(error, why);
        qint64 total = 0;
        QStringList names;
        for (int r = 0; r < rows.recordCount(); ++r) {
            const QString name = rows.text(r, 0);
            const qint64 size = rows.value(r, 1).toLongLong();
            // The total grows before the check. Three files of 100 MiB each reach 300 MiB on the
            // third row, which passes the 256 MiB limit and refuses the set.
            total += size;
            if (rows.text(r, 2) != QLatin1String("text") || !isSafeTemplateName(name)) {
                *refused = QStringLiteral("备份文件中的报表模板名称“%1”不合规").arg(name.left(200));
                // The break ends the scan at the first bad row, and no file of the set is brought
                // back.
                break;
            }
            if (size > kMaxTemplateBytes || total > kMaxTemplateTotal || names.size() >= kMaxTemplateCount) {
                *refused = QStringLiteral("备份文件中的报表模板过大或过多");
                break;
            }
            names << name;
        }
        // Contents are fetched one name at a time, so only one blob is read per query.
        if (refused->isEmpty()) {
            for (const QString& name : std::as_const(names)) {
                bool ok = false;
                const QVariant bytes = db.scalar(QStringLiteral("SELECT Content FROM ") + TemplateTable +
                                                     QStringLiteral(" WHERE Path = ?"),
                                                 {name}, &why, &ok);
                if (!ok) {
                    *refused = QStringLiteral("备份文件中的报表模板无法读取");
                    // One unreadable content empties the list, so a partial set is never written.
                    files->clear();
                    break;
                }
                files->append({name, bytes.toByteArray()});
            }
        }
    }
    // The table is dropped even when templates were not wanted or were refused, so the copy that
    // goes live never carries it.
    if (drop && !db.exec(QStringLiteral("DROP TABLE ") + TemplateTable, {}, &why))
        return fail(error, why);
    return true;
}

// Writes the templates into reportFolder, each through a temporary name; nothing lands outside the folder,
// whatever links its sub-folders hold.
int putTemplates(const QList<TemplateFile>& files, const QString& reportFolder, QStringList* problems) {
    // Returns the number of files written. Each failure adds a line to *problems, and the
    // remaining files are still tried.
    int written = 0;
    if (!QDir().mkpath(reportFolder)) {
        *problems << FileOps::describe(QStringLiteral("创建文件夹"), reportFolder, QStringLiteral("没有写入权限"));
        return 0;
    }
    // The canonical path resolves links. An empty result, for a folder that cannot be resolved,
    // refuses every file below.
    const QString root = QFileInfo(reportFolder).canonicalFilePath();
    for (const TemplateFile& f : files) {
        const QString target = QDir(reportFolder).filePath(f.name);
        const QString folder = QFileInfo(target).absolutePath();
        QDir().mkpath(folder);
        const QString real = QFileInfo(folder).canonicalFilePath();
        // The target's real folder must be the root or lie below it. The '/' suffix keeps
        // "/p/ReportX" from passing as being inside "/p/Report".
        if (root.isEmpty() || (real != root && !real.startsWith(root + QLatin1Char('/')))) {
            *problems << QStringLiteral("“%1”不在报表文件夹内，没有恢复").arg(f.name);
            continue;
        }
        // NewOnly refuses an existing file under the temporary name, and replaceFile swaps it in
        // afterwards, so a failed write never leaves a half-written template.
        const QString temp = FileOps::temporaryName(folder, QStringLiteral("~RP"));
        QFile out(temp);
        QString why;
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(f.bytes) != f.bytes.size() ||
            !out.flush()) {
            out.close();
            QFile::remove(temp);
            *problems << FileOps::describe(QStringLiteral("写入文件"), target, out.errorString());
            continue;
        }
        out.close();
        if (!FileOps::replaceFile(temp, target, &why)) {
            QFile::remove(temp);
            *problems << why;
            continue;
        }
        ++written;
    }
    return written;
}


} // namespace

// Restores only the templates of a backup file. The file is opened read-only and not dropped.
// Returns false only when the file cannot be opened; a refused set or failed writes go to *note,
// which lists at most five problems.
bool restoreTemplates(const QString& path, const QByteArray& key, const QString& reportFolder, int* written,
                      QString* note, QString* error) {
    QList<TemplateFile> templates;
    QString refused;
    if (written)
        *written = 0;
    if (!takeTemplates(path, key, true, &templates, &refused, error, false))
        return false;
    QStringList problems;
    if (!refused.isEmpty())
        problems << refused;
    else if (const int n = putTemplates(templates, reportFolder, &problems); written)
        *written = n;
    if (note)
        *note = problems.isEmpty() ? QString()
                                   : QStringLiteral("报表模板没有全部恢复：") + problems.mid(0, 5).join(QStringLiteral("；"));
    return true;
}

// Replaces any earlier observer; an empty function switches reporting off.
void setStepObserver(std::function<void(const QString& step)> observer) { stepObserver() = std::move(observer); }

// Restricts the settings file, the database and the backups. All three spellings of the extension
// are listed, and links are skipped so a target elsewhere is not changed.
void protectFiles(const QString& programFolder) {
    FileOps::restrictToOwner(QDir(programFolder).filePath(QStringLiteral("RAZConfig.ini")));
    FileOps::restrictToOwner(QDir(programFolder).filePath(QStringLiteral("Data/Data.mdb")));
    const QDir backups(backupFolder(programFolder));
    for (const QFileInfo& f : backups.entryInfoList({QStringLiteral("*.bak"), QStringLiteral("*.Bak"), QStringLiteral("*.BAK")},
                                                    QDir::Files | QDir::Hidden))
        if (!f.isSymLink())
            FileOps::restrictToOwner(f.absoluteFilePath());
}

// The journal left beside the database is rolled back into it, with the engine reporting success.
bool recoverAfterCrash(const QString& dbPath, const QByteArray& key) { return Database::rollBackJournal(dbPath, key); }

// The live database is replaced only after the copy in "<db>.new" has been upgraded, checked and
// stripped of its templates, and after the current file has been kept as a copy. Once the
// connection is closed, every failure goes through giveUp, which reopens it.
bool restoreFrom(const QString& chosen, const QString& dbPath, const QByteArray& key, const QString& preRestoreCopy,
                 Database* connection, QString* error, const RestoreOptions& options, RestoreOutcome* outcome) {
    RestoreOutcome done;
    QString why;
    const QFileInfo keptInfo(preRestoreCopy);
    // What a killed restore left: its incoming copy beside the database and its half-made copy in the backup
    // folder. The program's lock keeps a second restore from running meanwhile; a backup still running into
    // that folder keeps its file.
    const QString incoming = dbPath + QStringLiteral(".new");
    // The journal is removed first, before the file it belongs to.
    QFile::remove(incoming + QStringLiteral("-journal"));
    QFile::remove(incoming);
    FileOps::removeLeftovers(keptInfo.absolutePath(), QStringLiteral("~BK"));
    // Checked before copying, since copying the live file onto its own ".new" would check the live
    // file, not a backup.
    if (sameFile(chosen, dbPath))
        return fail(error, QStringLiteral("所选文件就是正在使用的数据库"));

    // The file is checked as the copy that will be put in place, so what passed the check is what is used.
    if (!FileOps::copyFile(chosen, incoming, &why))
        return fail(error, why);
    auto dropIncoming = [&] {
        QFile::remove(incoming);
        QFile::remove(incoming + QStringLiteral("-journal"));
    };
    // A backup of an older version of the program is brought up to this one's schema before it is checked.
    {
        // The upgrade runs only on an intact copy with a known version older than this program's.
        // Other files go to checkRestoreFile unchanged, which then names the problem.
        OnlineBackup::Inspection found;
        if (OnlineBackup::inspect(incoming, key, false, &found, &why) && found.intact && found.schemaVersion >= 0 &&
            found.schemaVersion < DatabaseSetup::kSchemaVersion) {
            Database older;
            // The upgrade writes into the incoming copy, never into the chosen file.
            if (!older.open(incoming, key, &why) || !DatabaseSetup::upgrade(older, &why)) {
                older.close();
                dropIncoming();
                return fail(error, QStringLiteral("无法把备份文件升级到本程序的结构：") + why);
            }
        }
    }
    if (!checkRestoreFile(incoming, key, &why)) {
        dropIncoming();
        return fail(error, why);
    }
    QList<TemplateFile> templates;
    QString refused;
    // With bringTemplates off, the table is still dropped from the copy and no template is read.
    if (!takeTemplates(incoming, key, options.bringTemplates, &templates, &refused, &why)) {
        dropIncoming();
        return fail(error, QStringLiteral("无法读取备份文件：") + why);
    }

    reached(QStringLiteral("checked"));
    // Only a connection that was open before is reopened by giveUp; a closed or null one is left
    // as it was.
    const bool wasOpen = connection && connection->isOpen();
    auto giveUp = [&](const QString& reason) {
        dropIncoming();
        if (wasOpen) {
            QString ignored;
            connection->open(dbPath, key, &ignored);
        }
        return fail(error, reason);
    };
    // The connection is closed before the journal is rolled back and the file is replaced, so no
    // open handle holds the old file.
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
    // The current bytes go first to a "~BK" claim and reach their kept name only through
    // replaceFile, so a failure never leaves a partial copy under a kept name.
    FileOps::TemporaryClaim claim;
    if (!claim.claim(keptInfo.absolutePath(), QStringLiteral("~BK"), &why))
        return giveUp(QStringLiteral("恢复前无法备份当前数据库：") + why);
    if (!FileOps::copyInto(dbPath, claim.path(), &why)) {
        QFile::remove(claim.path());
        return giveUp(QStringLiteral("恢复前无法备份当前数据库：") + why);
    }
    done.keptAs = FileOps::unusedName(preRestoreCopy);
    if (!FileOps::replaceFile(claim.path(), done.keptAs, &why)) {
        QFile::remove(claim.path());
        return giveUp(QStringLiteral("恢复前无法备份当前数据库：") + why);
    }
    reached(QStringLiteral("kept"));
    // A failure here still reopens the old database through giveUp, and the copy kept above stays
    // on disk.
    if (!FileOps::replaceFile(incoming, dbPath, &why))
        return giveUp(why); // the copy kept above is one more backup, not a part of the live database
    FileOps::restrictToOwner(dbPath);
    reached(QStringLiteral("replaced"));

    // Templates are written only after the new database is live, and their problems only go into
    // the note; the restore still succeeds.
    if (options.bringTemplates) {
        QStringList problems;
        if (!refused.isEmpty())
            problems << refused;
        else
            done.templatesRestored = putTemplates(templates, options.reportFolder, &problems);
        if (!problems.isEmpty())
            done.note = QStringLiteral("报表模板没有全部恢复：") + problems.mid(0, 5).join(QStringLiteral("；"));
    }
    // outcome may be null. keptAs, templatesRestored and note are set only on success.
    if (outcome)
        *outcome = done;
    return true;
}

// One line is written for each table the salvage copied. Tables empty before and after are left
// out. A table with no count before shows as unknown; 120 before and 117 after is reported as
// missing 3.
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
    return lines.join(QLatin1Char('\n'));
}

// An intact file is exported and replaced without any prompt. A damaged one is salvaged and needs
// confirm: an empty callback fails at once, as it does for CompactAccess.
CompactResult compact(const QString& dbPath, const QByteArray& key, const QString& backupDir,
                      const ConfirmRepair& confirm, QString* error) {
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
    FileOps::TemporaryClaim claim;
    if (!claim.claim(db.absolutePath(), QStringLiteral("~CP"), &why)) {
        fail(error, why);
        return CompactResult::Failed;
    }
    const QString temp = claim.path();
    bool exported = false;
    // The source is checked and, when intact, exported on one connection: its pages are read once for both.
    if (!OnlineBackup::inspectAndExport(dbPath, key, temp, true, &source, &exported, &why)) {
        QFile::remove(temp);
        fail(error, why);
        return CompactResult::Failed;
    }

    if (source.intact) {
        if (!exported) {
            fail(error, QStringLiteral("无法写出压缩后的数据库"));
            return CompactResult::Failed;
        }
        OnlineBackup::Inspection copy;
        // The compacted copy must hold the same row count in every table as the source, or the
        // source stays in place.
        if (!OnlineBackup::inspect(temp, key, true, &copy, &why) || !copy.intact ||
            copy.rowCounts != source.rowCounts) {
            QFile::remove(temp);
            fail(error, QStringLiteral("压缩后的数据库校验不通过") + (why.isEmpty() ? QString() : QStringLiteral("：") + why));
            return CompactResult::Failed;
        }
        if (!FileOps::replaceFile(temp, dbPath, &why)) {
            QFile::remove(temp);
            fail(error, why);
            return CompactResult::Failed;
        }
        return CompactResult::Compacted;
    }

    RepairReport report;
    report.damage = damageText(source);
    report.details = damageDetails(source);
    if (!confirm) {
        QFile::remove(temp);
        fail(error, report.damage);
        return CompactResult::Failed;
    }
    if (!OnlineBackup::salvage(dbPath, key, temp, schemaScript(), &report.rows, &why)) {
        fail(error, report.damage + QStringLiteral("，也无法从中读出数据：") + why);
        return CompactResult::Failed;
    }
    OnlineBackup::Inspection rescued;
    if (!OnlineBackup::inspect(temp, key, false, &rescued, &why) || !rescued.intact) {
        QFile::remove(temp);
        fail(error, report.damage + QStringLiteral("，读出的数据校验不通过"));
        return CompactResult::Failed;
    }
    // A rescue that kept every row needs no consent; one that lost rows, or cannot tell, does.
    if (report.rows.mayHaveLost() && !confirm(report)) {
        QFile::remove(temp);
        fail(error, QStringLiteral("操作员没有同意替换损坏的数据库"));
        return CompactResult::Declined;
    }
    // The damaged file is copied into backupDir under an unused time-stamped name before it is
    // replaced, and failing to keep it stops the repair.
    const QString kept = FileOps::unusedName(QDir(backupDir).filePath(
        QStringLiteral("损坏的数据库") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
        QStringLiteral(".bak")));
    if (!QDir().mkpath(backupDir) || !FileOps::copyFile(dbPath, kept, &why)) {
        QFile::remove(temp);
        fail(error, QStringLiteral("无法保留损坏的数据库：") + why);
        return CompactResult::Failed;
    }
    if (!FileOps::replaceFile(temp, dbPath, &why)) {
        QFile::remove(temp);
        fail(error, why);
        return CompactResult::Failed;
    }
    // After replacement the new file is restricted to its owner.
    FileOps::restrictToOwner(dbPath);
    return CompactResult::Repaired;
}

} // namespace DatabaseBackup

// Compacts without a backup folder, a confirm callback or an error text. True only for Compacted,
// so a damaged file, which fails at the empty confirm, gives false and is left as it was.
bool CompactAccess(const QString& dbPath, const QByteArray& key) {
    return DatabaseBackup::compact(dbPath, key, QString(), {}, nullptr) == DatabaseBackup::CompactResult::Compacted;
}
