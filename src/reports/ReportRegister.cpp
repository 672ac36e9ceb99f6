/*
 * Keeps the two template registers, tables of ID, ReportName and ReportPath, in step with the .fr3
 * files below the program folder's Report folder. Names are checked before they become file names,
 * and uniqueReportPath picks a free name by gathering every entry of Report and every path either
 * register names, all in one comparable spelling. add puts the file in place first and then
 * inserts the row in a transaction, removing a file it created if the row fails. remove deletes
 * the row, moves the file to the backup folder before the commit, and moves it back if the commit
 * fails.
 */
#include "ReportRegister.h"

#include "BlankReport.h"
#include "db/Database.h"
#include "db/RecordSet.h"
#include "reports/engine/Fr3Reader.h"
#include "reports/engine/Fr3Writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString ReportDir = QStringLiteral("Report");
// Counted in QString characters of the trimmed name.
constexpr int MaxNameLength = 100;

// The file of a register path, in one spelling for comparisons: Windows registers write backslashes, and
// Windows compares file names without case.
QString comparable(const QString& fullPath) {
    // cleanPath drops "." and ".." segments and doubled slashes, and lowering the case lets
    // "Report/A.fr3" and "report/a.FR3" compare equal.
    return QDir::cleanPath(fullPath).toLower();
}

bool isDeviceName(const QString& base) {
    // Matches only the whole name, so "con" is refused but "con1" or "aux x" are not.
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(base).hasMatch();
}

QString numbered(const QString& base, int n, const QString& suffix) {
    // An n of 1 gives the plain name: ("Letter", 1, ".fr3") gives "Letter.fr3", and ("Letter", 3,
    // ".fr3") gives "Letter (3).fr3".
    return n <= 1 ? base + suffix : QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
}

} // namespace

ReportRegister::ReportRegister(Database& db, const QString& programFolder, ReportRunner::Register reg)
    : m_db(db), m_programFolder(programFolder), m_register(reg) {}

QString ReportRegister::tableName(ReportRunner::Register reg) {
    // Every register other than Letters maps to W_Report.
    return reg == ReportRunner::Register::Letters ? QStringLiteral("R_Report") : QStringLiteral("W_Report");
}

QString ReportRegister::reportFolder() const {
    return QDir(m_programFolder).filePath(ReportDir);
}

QString ReportRegister::deletedFolder() const {
    return QDir(m_programFolder).filePath(QStringLiteral("Backup/Report-deleted"));
}

QString ReportRegister::checkName(const QString& name) {
    // The rules run in this order on the trimmed name, and the first one broken gives the message.
    const QString n = name.trimmed();
    if (n.isEmpty())
        return QStringLiteral("请输入报表名称。");
    if (n.contains(QLatin1Char('/')) || n.contains(QLatin1Char('\\')))
        return QStringLiteral("报表名称不能含有“/”或“\\”：报表文件按名称保存在 Report 文件夹中，名称不能指向别的文件夹。");
    if (n.contains(QLatin1String("..")))
        return QStringLiteral("报表名称不能含有“..”：报表文件按名称保存在 Report 文件夹中，名称不能指向别的文件夹。");
    for (const QChar c : n)
        if (c.unicode() < 0x20 || QStringLiteral(":*?\"<>|").contains(c))
            return QStringLiteral("报表名称不能含有以下字符：: * ? \" < > | 以及制表符、换行符。");
    if (n.endsWith(QLatin1Char('.')))
        return QStringLiteral("报表名称不能以“.”结尾。");
    if (n.size() > MaxNameLength)
        return QStringLiteral("报表名称太长，最多 %1 个字。").arg(MaxNameLength);
    return QString();
}

QString ReportRegister::checkRename(const QString& name) {
    // Only the trimmed length matters; separators are allowed because this name never becomes a
    // file name.
    if (name.trimmed().isEmpty())
        return QStringLiteral("请输入报表名称。");
    if (name.trimmed().size() > MaxNameLength)
        return QStringLiteral("报表名称太长，最多 %1 个字。").arg(MaxNameLength);
    return QString();
}

QString ReportRegister::uniqueReportPath(const QString& name) const {
    const QString base = name.trimmed();
    QSet<QString> taken;
    // Folders, hidden and system entries count as taken too, so a new file never shares a name
    // with any of them.
    for (const QString& entry : QDir(reportFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System))
        taken.insert(comparable(QDir(reportFolder()).filePath(entry)));
    // Rows of both registers count even when their file is gone.
    for (const RegisteredFile& row : registeredFiles())
        taken.insert(comparable(ReportRunner::templatePath(m_programFolder, row.reportPath)));
    // Stops at the first free number. With "Letter.fr3" and "Letter (2).fr3" taken, it returns
    // "Report/Letter (3).fr3". A device name skips n = 1, so "con" becomes "con (2).fr3".
    for (int n = 1;; ++n) {
        const QString file = numbered(base, n, QStringLiteral(".fr3"));
        if (n == 1 && isDeviceName(base))
            continue;
        if (!taken.contains(comparable(QDir(reportFolder()).filePath(file))))
            return ReportDir + QLatin1Char('/') + file;
    }
}

QList<ReportRegister::RegisteredFile> ReportRegister::registeredFiles() const {
    QList<RegisteredFile> rows;
    for (const ReportRunner::Register reg : {ReportRunner::Register::Letters, ReportRunner::Register::Attorney}) {
        RecordSet rs(m_db);
        // A register whose table cannot be read is skipped, so its paths count as free.
        if (!rs.open(QStringLiteral("Select ID, ReportPath From ") + tableName(reg), {}, nullptr))
            continue;
        for (int row = 0; row < rs.recordCount(); ++row)
            rows.append({reg, rs.value(row, 0).toInt(), rs.text(row, 1)});
    }
    return rows;
}

bool ReportRegister::isInside(const QString& file, const QString& folder) const {
    // canonicalFilePath resolves links and "..", and is empty for a path that does not exist, so a
    // missing file or folder is never inside.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalFile = QFileInfo(file).canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalFile.isEmpty())
        return false;
    // The added slash keeps "Report2/x.fr3" from counting as inside "Report".
    return canonicalFile.startsWith(canonicalFolder + QLatin1Char('/'));
}

bool ReportRegister::pathInUse(const QString& reportPath, int exceptId) const {
    const QString target = comparable(ReportRunner::templatePath(m_programFolder, reportPath));
    for (const RegisteredFile& row : registeredFiles()) {
        // Only the row with this ID in this register is skipped; a row of the other register with
        // the same ID still counts.
        if (row.reg == m_register && row.id == exceptId)
            continue;
        if (comparable(ReportRunner::templatePath(m_programFolder, row.reportPath)) == target)
            return true;
    }
    return false;
}

bool ReportRegister::add(const QString& rawName, const QString& sourceFile, Added* added, QString* error) {
    const QString name = rawName.trimmed();
    // error is written without a null check, so every caller must pass one.
    if (const QString why = checkName(name); !why.isEmpty()) {
        *error = why;
        return false;
    }
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(reportFolder())) {
        *error = QStringLiteral("无法建立报表文件夹“%1”。").arg(QDir::toNativeSeparators(reportFolder()));
        return false;
    }

    QString reportPath;
    QString createdFile; // ours to take away again when the row cannot be written
    const QString source = sourceFile.trimmed();
    if (source.isEmpty()) {
        reportPath = uniqueReportPath(name);
        createdFile = ReportRunner::templatePath(m_programFolder, reportPath);
        if (!reports::engine::Fr3Writer::writeFile(BlankReport::make(name), createdFile, error))
            return false;
    } else {
        const QFileInfo info(source);
        if (!info.isFile()) {
            *error = QStringLiteral("报表文件“%1”不存在。").arg(QDir::toNativeSeparators(source));
            return false;
        }
        // Only a file the engine can read goes into a register: a menu entry that cannot print helps nobody.
        reports::engine::ReportTemplate model;
        reports::engine::Fr3Reader reader;
        if (!reader.readFile(info.absoluteFilePath(), &model)) {
            *error = QStringLiteral("所选文件不是可以使用的报表文件。\n\n") + reader.errorString();
            return false;
        }
        // A file already below Report is registered where it lies, and createdFile stays empty, so
        // undo never removes it.
        if (isInside(info.absoluteFilePath(), reportFolder())) {
            // Made relative to the canonical folder because isInside compared canonical forms. For
            // example, Report/sub/a.fr3 becomes "Report/sub/a.fr3".
            const QString inside = QDir(QFileInfo(reportFolder()).canonicalFilePath())
                                       .relativeFilePath(info.canonicalFilePath());
            reportPath = ReportDir + QLatin1Char('/') + inside;
        } else {
            reportPath = uniqueReportPath(name);
            createdFile = ReportRunner::templatePath(m_programFolder, reportPath);
            if (!QFile::copy(info.absoluteFilePath(), createdFile)) {
                *error = QStringLiteral("无法把报表文件复制到“%1”。").arg(QDir::toNativeSeparators(createdFile));
                return false;
            }
            // The copy keeps the source's permissions; owner write is added so that a copy of a
            // read-only file can still be saved later.
            QFile::setPermissions(createdFile, QFile::permissions(createdFile) | QFile::WriteOwner);
            // A template that inherits from a parent beside it cannot be read without that parent: such a
            // copy is written out whole, as the engine read it, instead.
            reports::engine::ReportTemplate check;
            reports::engine::Fr3Reader copyReader;
            reports::engine::ReportTemplate whole = model;
            whole.setParent(QString(), nullptr);
            // The copy stays as it is when it reads back from its new place. Only otherwise is it
            // overwritten with the model read from the source, with its parent cleared. If that
            // write fails too, the copy is removed and the writer's message is returned.
            if (!copyReader.readFile(createdFile, &check) &&
                !reports::engine::Fr3Writer::writeFile(whole, createdFile, error)) {
                QFile::remove(createdFile);
                return false;
            }
        }
    }

    // Removes only a file this call created, and puts the common prefix before the database
    // message.
    const auto undo = [&](const QString& why) {
        if (!createdFile.isEmpty())
            QFile::remove(createdFile);
        *error = QStringLiteral("添加报表没有成功：") + why;
        return false;
    };
    QString dbError;
    Transaction transaction(m_db);
    if (!transaction.begin(&dbError))
        return undo(dbError);
    bool ok = false;
    // Taken inside the same transaction as the insert. An empty table gives 1, and IDs 3 and 7
    // give 8.
    const int id = m_db.scalar(QStringLiteral("Select Coalesce(Max(ID), 0) + 1 From ") + tableName(), {}, &dbError, &ok)
                       .toInt();
    if (!ok)
        return undo(dbError);
    // The row stores the trimmed name and the path relative to the program folder.
    if (!m_db.exec(QStringLiteral("Insert Into ") + tableName() + QStringLiteral(" (ID, ReportName, ReportPath) Values (?, ?, ?)"),
                   {id, name, reportPath}, &dbError))
        return undo(dbError);
    if (!transaction.commit(&dbError))
        return undo(dbError);
    if (added) {
        added->id = id;
        added->reportPath = reportPath;
    }
    return true;
}

bool ReportRegister::rename(int id, const QString& name, QString* error) {
    if (const QString why = checkRename(name); !why.isEmpty()) {
        *error = why;
        return false;
    }
    qint64 changes = 0;
    QString dbError;
    // The name is stored trimmed; changes receives the number of rows the update touched.
    if (!m_db.exec(QStringLiteral("Update ") + tableName() + QStringLiteral(" Set ReportName=? Where ID=?"),
                   {name.trimmed(), id}, &dbError, &changes)) {
        *error = QStringLiteral("重命名没有成功：") + dbError;
        return false;
    }
    // No row touched means this register has no row with that ID.
    if (changes == 0) {
        *error = QStringLiteral("这个报表已不在列表中。");
        return false;
    }
    return true;
}

bool ReportRegister::remove(int id, QString* movedTo, QString* error) {
    // Cleared first, so it stays empty on every failure.
    if (movedTo)
        movedTo->clear();
    bool found = false;
    QString dbError;
    const QVariant path = m_db.scalar(QStringLiteral("Select ReportPath From ") + tableName() + QStringLiteral(" Where ID=?"),
                                      {id}, &dbError, &found);
    // Not found with no database message means no row; with a message, the query itself failed.
    if (!found || !path.isValid()) {
        *error = dbError.isEmpty() ? QStringLiteral("这个报表已不在列表中。") : QStringLiteral("删除报表没有成功：") + dbError;
        return false;
    }
    const QString reportPath = path.toString();
    const QString file = ReportRunner::templatePath(m_programFolder, reportPath);

    Transaction transaction(m_db);
    // The row is deleted but not committed until the file has moved.
    if (!transaction.begin(&dbError) ||
        !m_db.exec(QStringLiteral("Delete From ") + tableName() + QStringLiteral(" Where ID=?"), {id}, &dbError)) {
        *error = QStringLiteral("删除报表没有成功：") + dbError;
        return false;
    }

    // The file goes to the backup folder only when it is ours to move: below Report, and named by no other row.
    QString target;
    // A missing file, one outside Report, or one another row still names is left alone, and target
    // stays empty.
    if (QFileInfo(file).isFile() && isInside(file, reportFolder()) && !pathInUse(reportPath, id)) {
        if (!QDir().mkpath(deletedFolder())) {
            *error = QStringLiteral("无法建立文件夹“%1”，报表没有删除。").arg(QDir::toNativeSeparators(deletedFolder()));
            return false;
        }
        const QFileInfo info(file);
        // completeBaseName keeps inner dots: "a.b.fr3" gives base "a.b" and suffix ".fr3".
        const QString base = info.completeBaseName();
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        // The first free name wins: with "Letter.fr3" already in the backup folder, the file
        // becomes "Letter (2).fr3".
        for (int n = 1;; ++n) {
            target = QDir(deletedFolder()).filePath(numbered(base, n, suffix));
            if (!QFileInfo::exists(target))
                break;
        }
        if (!QFile::rename(file, target)) {
            *error = QStringLiteral("无法把报表文件移到“%1”，报表没有删除。").arg(QDir::toNativeSeparators(deletedFolder()));
            return false;
        }
    }
    // If the commit fails, the file goes back to its old place so that the row and its file stay
    // together.
    if (!transaction.commit(&dbError)) {
        if (!target.isEmpty())
            QFile::rename(target, file);
        *error = QStringLiteral("删除报表没有成功：") + dbError;
        return false;
    }
    if (movedTo)
        *movedTo = target;
    return true;
}

// Returns the full path even when the file itself does not exist.
QString ReportRegister::filePath(int id) const {
    bool found = false;
    const QVariant path = m_db.scalar(QStringLiteral("Select ReportPath From ") + tableName() + QStringLiteral(" Where ID=?"),
                                      {id}, nullptr, &found);
    if (!found || !path.isValid())
        return QString();
    return ReportRunner::templatePath(m_programFolder, path.toString());
}

QString ReportRegister::reportName(int id) const {
    // Unlike filePath, this asks for no found flag, so a missing row and an empty name are not
    // told apart here.
    return m_db.scalar(QStringLiteral("Select ReportName From ") + tableName() + QStringLiteral(" Where ID=?"), {id}, nullptr)
        .toString();
}

int ReportRegister::countNamed(const QString& name) const {
    // Counts only this register's rows, comparing the trimmed name exactly.
    return m_db.scalar(QStringLiteral("Select Count(*) From ") + tableName() + QStringLiteral(" Where ReportName=?"),
                       {name.trimmed()}, nullptr)
        .toInt();
}
