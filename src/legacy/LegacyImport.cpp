#include "LegacyImport.h"

#include "Isolation.h"
#include "ReaderProtocol.h"
#include "LegacyFormat.h"
#include "LegacyValues.h"
#include "AccessFile.h"
#include "core/DatabaseSetup.h"
#include "core/DbMessages.h"
#include "core/EncPass.h"
#include "admin/FileOps.h"
#include "admin/UserRights.h"
#include "db/Database.h"
#include "reports/ReportPathRule.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QMap>
#include <QSettings>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstring>
#include <filesystem>

namespace LegacyImport {

namespace {

using LegacyValues::TargetKind;

struct TargetColumn {
    QString name;
    TargetKind kind;
};
struct TargetTable {
    QString name;
    QList<TargetColumn> columns;
};

QString native(const QString& p) { return QDir::toNativeSeparators(p); }

// Our tables (all but the schema's own bookkeeping), in the order the schema makes them: account sets come
// before the letters that point to them.
bool targetTables(Database& db, QList<TargetTable>* out, QString* error) {
    DbError why;
    Statement list = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"), {}, &why);
    if (!list) {
        *error = db.describe(why);
        return false;
    }
    QStringList names;
    while (list.step() == Statement::Row)
        names << list.value(0).toString();
    for (const QString& name : std::as_const(names)) {
        if (name == QLatin1String("SchemaVersion") || name.startsWith(QLatin1String("sqlite_")))
            continue;
        TargetTable t{name, {}};
        Statement info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(Database::quoteIdentifier(name)), {}, &why);
        while (info && info.step() == Statement::Row)
            t.columns.append({info.value(1).toString(), LegacyValues::targetKindOf(info.value(2).toString())});
        out->append(t);
    }
    return true;
}

QString sumText(double sum) { return QString::number(sum, 'g', 17); }

// ---- the child: reads the old file and fills the new database -------------------------------------------

using ReaderProtocol::Tag;

// The reader's side of the line to the parent.
struct Lines {
    Isolation::Channel channel;
    void say(Tag tag, const QStringList& fields) { channel.send(ReaderProtocol::encode(ReaderProtocol::Message{tag, fields})); }
};

int fillNewDatabase(Lines& out, const QString& mdbPath, const QString& building, const QByteArray& key) {
    auto fail = [&](const QString& text) {
        out.say(Tag::Error, {text});
        return 1;
    };
    QString error;
    QList<TargetTable> targets;
    {
        Database db;
        if (!db.open(building, key, &error) || !targetTables(db, &targets, &error))
            return fail(QStringLiteral("无法打开正在生成的新数据库：") + error);
    }
    AccessFile file;
    if (!file.open(mdbPath, &error))
        return fail(error);
    int found = 0;
    for (const TargetTable& t : targets)
        if (!file.findTable(t.name).isEmpty())
            ++found;
    if (found == 0)
        return fail(QStringLiteral("旧数据库中找不到本系统的任何一张表（如 R_Item、R_RefList），不是介绍信管理系统的数据库"));

    Database db;
    db.setDescriber(&DbMessages::describe);
    if (!db.open(building, key, &error))
        return fail(QStringLiteral("无法打开正在生成的新数据库：") + error);
    // Pages stay in memory while the rows go in (each page is encrypted once, when written out).
    db.exec(QStringLiteral("PRAGMA cache_size=-65536"), {}, nullptr);
    if (!db.begin(&error))
        return fail(error);
    for (const TargetTable& t : targets) {
        const QString oldName = file.findTable(t.name);
        if (oldName.isEmpty()) {
            out.say(Tag::Note, {QStringLiteral("旧数据库没有表 %1，保留新程序的默认内容").arg(t.name)});
            continue;
        }
        AccessFile::Table def;
        if (!file.describe(oldName, &def, &error))
            return fail(error);
        QList<int> wanted;
        QStringList columns;
        QList<TargetKind> kinds;
        for (const TargetColumn& c : t.columns) {
            int index = -1;
            for (int i = 0; i < def.columns.size(); ++i)
                if (def.columns[i].name.compare(c.name, Qt::CaseInsensitive) == 0)
                    index = i;
            if (index < 0) {
                out.say(Tag::Note, {QStringLiteral("旧数据库的表 %1 没有列 %2，该列留空").arg(t.name, c.name)});
                continue;
            }
            if (!LegacyValues::isKnownSourceType(def.columns[index].type))
                return fail(QStringLiteral("表 %1 的列 %2 是无法导入的类型（%3）")
                                .arg(t.name, def.columns[index].name, LegacyValues::sourceTypeName(def.columns[index].type)));
            wanted << index;
            columns << Database::quoteIdentifier(c.name);
            kinds << c.kind;
        }
        for (const AccessFile::Column& c : std::as_const(def.columns)) {
            bool used = false;
            for (const TargetColumn& tc : t.columns)
                used = used || tc.name.compare(c.name, Qt::CaseInsensitive) == 0;
            if (!used)
                out.say(Tag::Left, {QStringLiteral("表 %1 的列 %2 本系统没有，未导入").arg(t.name, c.name)});
        }
        out.say(Tag::Table, {t.name, QString::number(def.declaredRows)});
        if (!db.exec(QStringLiteral("DELETE FROM %1").arg(Database::quoteIdentifier(t.name)), {}, &error))
            return fail(error);
        // The table's indexes are made again once its rows are in: one sort instead of a search per row.
        QStringList indexes;
        {
            DbError why;
            Statement list = db.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='index' AND tbl_name=? AND sql IS NOT NULL"),
                                        {t.name}, &why);
            QStringList names;
            while (list && list.step() == Statement::Row) {
                names << list.value(0).toString();
                indexes << list.value(1).toString();
            }
            list = Statement();
            for (const QString& name : std::as_const(names))
                if (!db.exec(QStringLiteral("DROP INDEX %1").arg(Database::quoteIdentifier(name)), {}, &error))
                    return fail(error);
        }
        if (wanted.isEmpty()) {
            for (const QString& sql : std::as_const(indexes))
                if (!db.exec(sql, {}, &error))
                    return fail(error);
            out.say(Tag::Done, {t.name, QStringLiteral("0")});
            continue;
        }
        QStringList marks;
        for (int i = 0; i < wanted.size(); ++i)
            marks << QStringLiteral("?");
        DbError why;
        Statement insert = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(Database::quoteIdentifier(t.name), columns.join(QLatin1Char(',')),
                                               marks.join(QLatin1Char(','))),
                                      QVariantList(wanted.size()), &why);
        if (!insert)
            return fail(db.describe(why));
        // The figures the check compares: letters and the sum of CountCost per account set, as read.
        const bool letters = t.name == QLatin1String("R_RefList");
        auto columnOf = [&](const char* name) { return int(columns.indexOf(Database::quoteIdentifier(QLatin1String(name)))); };
        const int itemCol = letters ? columnOf("ItemID") : -1;
        const int costCol = letters ? columnOf("CountCost") : -1;
        const int dateCol = letters ? columnOf("DateStart") : -1;
        const int numberCol = letters ? columnOf("RefNumber") : -1;
        const int userCol = t.name == QLatin1String("I_SysUser") ? columnOf("Name") : -1;
        // A letter whose account set the old file lacks comes in all the same, into a set made for it (the
        // set's number kept, its year from the letter's date, the company of the other sets).
        QSet<qint64> knownSets;
        QString company;
        if (letters) {
            DbError why;
            Statement sets = db.prepare(QStringLiteral("SELECT ItemID, CorpName FROM R_Item"), {}, &why);
            QHash<QString, int> companies;
            while (sets && sets.step() == Statement::Row) {
                knownSets.insert(sets.value(0).toLongLong());
                ++companies[sets.value(1).toString()];
            }
            for (auto it = companies.cbegin(); it != companies.cend(); ++it)
                if (company.isEmpty() || it.value() > companies.value(company))
                    company = it.key();
        }
        auto makeSet = [&](qint64 item, const QVariant& date, QString* err) {
            const QString day = date.toString();
            const QVariant year = day.size() >= 4 ? QVariant(day.left(4).toLongLong()) : QVariant();
            const QVariant yearText = year.isNull() ? QVariant() : QVariant(QStringLiteral("%1年").arg(year.toLongLong()));
            if (!db.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (?, ?, ?, ?)"),
                         {item, year, yearText, company.isEmpty() ? QVariant() : QVariant(company)}, err))
                return false;
            knownSets.insert(item);
            out.say(Tag::MadeSet, {QString::number(item), year.isNull() ? QString() : year.toString()});
            return true;
        };
        // Names a row for the clerk: a letter by its set and number, a user by name, any other by its place.
        auto rowName = [&](qint64 rowNumber, const QVariantList& values) {
            if (letters)
                return QStringLiteral("帐套 %1 的介绍信 %2").arg(itemCol >= 0 ? values[itemCol].toString() : QStringLiteral("-"),
                                                                  numberCol >= 0 ? values[numberCol].toString() : QString());
            if (userCol >= 0)
                return QStringLiteral("用户“%1”").arg(values[userCol].toString());
            return QStringLiteral("表 %1 第 %2 行").arg(t.name).arg(rowNumber);
        };
        QMap<qint64, QPair<qint64, double>> perSet; // letters without an account set apart, under "-"
        QPair<qint64, double> noSet{0, 0.0};
        qint64 rows = 0;
        QVariantList values(wanted.size());
        QStringEncoder utf8(QStringEncoder::Utf8);
        QByteArray textBytes;
        const bool ok = file.read(oldName, wanted, [&](qint64 rowNumber, const QList<LegacyValues::SourceValue>& row, QString* err) {
            for (int k = 0; k < row.size(); ++k) {
                QString reason;
                if (!LegacyValues::convert(row[k], kinds[k], &values[k], &reason)) {
                    *err = QStringLiteral("表 %1 第 %2 行 %3 列：%4").arg(t.name).arg(rowNumber).arg(def.columns[wanted[k]].name, reason);
                    return false;
                }
            }
            for (int k = 0; k < row.size(); ++k)
                if (row[k].cut)
                    out.say(Tag::Cut, {t.name, rowName(rowNumber, values), def.columns[wanted[k]].name, QString::number(values[k].toString().size())});
            if (itemCol >= 0 && !values[itemCol].isNull() && !knownSets.contains(values[itemCol].toLongLong()) &&
                !makeSet(values[itemCol].toLongLong(), dateCol >= 0 ? values[dateCol] : QVariant(), err))
                return false;
            // Text goes to the engine as UTF-8 lent from one buffer that lives as long as this row's step.
            insert.reset();
            qsizetype need = 0;
            for (const QVariant& v : std::as_const(values))
                if (v.typeId() == QMetaType::QString)
                    need += utf8.requiredSpace(static_cast<const QString*>(v.constData())->size());
            if (textBytes.size() < need)
                textBytes.resize(need * 2);
            char* free = textBytes.data();
            for (int k = 0; k < values.size(); ++k) {
                const QVariant& v = values[k];
                bool bound = false;
                switch (v.typeId()) {
                case QMetaType::UnknownType: bound = insert.bindNull(k + 1); break;
                case QMetaType::LongLong: bound = insert.bindInteger(k + 1, *static_cast<const qint64*>(v.constData())); break;
                case QMetaType::Double: bound = insert.bindDouble(k + 1, *static_cast<const double*>(v.constData())); break;
                case QMetaType::QString: {
                    char* end = utf8.appendToBuffer(free, *static_cast<const QString*>(v.constData()));
                    bound = insert.bindUtf8(k + 1, free, end - free);
                    free = end;
                    break;
                }
                default: // no conversion gives another kind; should one, the whole row goes the general way
                    DbError e;
                    if (!insert.bind(values, &e)) {
                        *err = db.describe(e);
                        return false;
                    }
                    bound = true;
                    k = int(values.size());
                    break;
                }
                if (!bound) {
                    *err = QStringLiteral("表 %1 第 %2 行无法写入新数据库：%3").arg(t.name).arg(rowNumber)
                               .arg(db.describe(db.engineError()));
                    return false;
                }
            }
            if (insert.step() != Statement::Done) {
                *err = QStringLiteral("表 %1 第 %2 行无法写入新数据库：%3").arg(t.name).arg(rowNumber)
                           .arg(db.describe(db.engineError()));
                return false;
            }
            if (letters) {
                auto& f = itemCol >= 0 && !values[itemCol].isNull() ? perSet[values[itemCol].toLongLong()] : noSet;
                ++f.first;
                if (costCol >= 0 && !values[costCol].isNull())
                    f.second += values[costCol].toDouble();
            }
            ++rows;
            if (rows % 2000 == 0)
                out.say(Tag::Rows, {t.name, QString::number(rows), QString::number(def.declaredRows)});
            return true;
        }, &error);
        if (!ok)
            return fail(error);
        // A page that cannot be read ends libmdb's walk through a table without a word: the definition's
        // own row count tells a short read from a whole one.
        if (rows != def.declaredRows)
            return fail(QStringLiteral("表 %1 记载有 %2 行，只读出 %3 行，文件已损坏或不完整").arg(t.name).arg(def.declaredRows).arg(rows));
        for (const QString& sql : std::as_const(indexes))
            if (!db.exec(sql, {}, &error))
                return fail(error);
        for (auto it = perSet.cbegin(); it != perSet.cend(); ++it)
            out.say(Tag::Set, {QString::number(it.key()), QString::number(it.value().first), sumText(it.value().second)});
        if (noSet.first > 0)
            out.say(Tag::Set, {QStringLiteral("-"), QString::number(noSet.first), sumText(noSet.second)});
        out.say(Tag::Done, {t.name, QString::number(rows)});
    }
    if (!db.commit(&error))
        return fail(error);
    db.close();
    out.say(Tag::End, {});
    return 0;
}

// ---- the parent's side ------------------------------------------------------------------------------------

struct ChildFigures {
    QMap<QString, qint64> rows;                    // per table, as read
    QMap<QString, QPair<qint64, QString>> perSet;  // letters and sum text per account set
    QStringList notes, leftBehind;
    QStringList cut;                               // rows whose long text could not be read whole
    QList<QPair<QString, QString>> madeSets;       // account sets made for letters whose set was missing: id, year
    QString error;
    bool ended = false;
};

bool sameBytes(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(1 << 20), y = fb.read(1 << 20);
        if (x.isEmpty() || x != y)
            return false;
    }
    return true;
}

void removeBuilding(const QString& building) {
    QFile::remove(building);
    QFile::remove(building + QStringLiteral("-journal"));
}

// Checks the new database against what the child read: rows per table, letters and the sum of CountCost per
// account set, and the engine's integrity check. Fills the summary's figures.
bool check(const QString& building, const QByteArray& key, const ChildFigures& old, const QString& programFolder,
           const Source& source, Summary* summary, QString* error) {
    Database db;
    db.setDescriber(&DbMessages::describe);
    if (!db.open(building, key, error))
        return false;
    // The pages the integrity check decrypts stay in memory for the sums that read them again.
    db.exec(QStringLiteral("PRAGMA cache_size=-65536"), {}, nullptr);
    bool ok = false;
    const QString integrity = db.scalar(QStringLiteral("PRAGMA integrity_check"), {}, error, &ok).toString();
    if (!ok)
        return false;
    if (integrity != QLatin1String("ok")) {
        *error = QStringLiteral("新数据库未通过完整性检查：%1").arg(integrity);
        return false;
    }
    for (auto it = old.rows.cbegin(); it != old.rows.cend(); ++it) {
        if (it.key() == QLatin1String("R_RefList"))
            continue; // counted set by set below
        const qint64 n = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(Database::quoteIdentifier(it.key())), {}, error, &ok).toLongLong();
        if (!ok)
            return false;
        const qint64 made = it.key() == QLatin1String("R_Item") ? old.madeSets.size() : 0;
        if (n != it.value() + made) {
            *error = QStringLiteral("核对失败：表 %1 旧数据库读出 %2 行，新数据库有 %3 行").arg(it.key()).arg(it.value() + made).arg(n);
            return false;
        }
    }
    qint64 letters = -1, attorneys = -1;
    if (old.rows.contains(QStringLiteral("R_RefList"))) {
        // Summed in the order the rows were written, as the reader summed them, so equal means equal. The
        // same pass counts the letters and the powers of attorney for the summary.
        QMap<QString, QPair<qint64, double>> perSet;
        DbError why;
        Statement rows = db.prepare(QStringLiteral("SELECT ItemID, CountCost, COALESCE(ArtName,'')<>'' FROM R_RefList ORDER BY rowid"), {}, &why);
        if (!rows) {
            *error = db.describe(why);
            return false;
        }
        letters = attorneys = 0;
        QVariant lastItem;
        QPair<qint64, double>* f = nullptr;
        while (rows.step() == Statement::Row) {
            const QVariant item = rows.value(0), cost = rows.value(1);
            // The letters of a set mostly follow one another: the set's figures are looked up when it changes.
            if (!f || item != lastItem || item.isNull() != lastItem.isNull()) {
                f = &perSet[item.isNull() ? QStringLiteral("-") : item.toString()];
                lastItem = item;
            }
            ++f->first;
            if (!cost.isNull())
                f->second += cost.toDouble();
            ++letters;
            attorneys += rows.integer(2);
        }
        QStringList sets = perSet.keys() + old.perSet.keys();
        sets.removeDuplicates();
        for (const QString& set : std::as_const(sets)) {
            const auto mine = perSet.value(set, {0, 0.0});
            const auto theirs = old.perSet.value(set, {0, sumText(0.0)});
            if (mine.first != theirs.first || sumText(mine.second) != theirs.second) {
                *error = QStringLiteral("核对失败：帐套 %1 旧数据库 %2 封、金额合计 %3，新数据库 %4 封、金额合计 %5")
                             .arg(set).arg(theirs.first).arg(theirs.second).arg(mine.first).arg(sumText(mine.second));
                return false;
            }
        }
    }
    auto count = [&](const QString& sql) { return int(db.scalar(sql, {}, nullptr).toLongLong()); };
    summary->accountSets = count(QStringLiteral("SELECT COUNT(*) FROM R_Item"));
    summary->letters = letters >= 0 ? int(letters) : count(QStringLiteral("SELECT COUNT(*) FROM R_RefList"));
    summary->attorneys = attorneys >= 0 ? int(attorneys) : count(QStringLiteral("SELECT COUNT(*) FROM R_RefList WHERE COALESCE(ArtName,'')<>''"));
    summary->users = count(QStringLiteral("SELECT COUNT(*) FROM I_SysUser"));
    summary->clients = count(QStringLiteral("SELECT COUNT(*) FROM E_Client"));
    summary->staff = 0;
    for (const char* t : {"E_Transactor", "E_Auditing", "E_XMJL", "E_JSFZR", "E_SGR", "E_ZJR", "E_AQR"})
        summary->staff += count(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(t));
    summary->templates = 0;
    // A template row names its file relative to the program folder, and the file must lie in its Report
    // folder, by the rule the report engine applies to every file a template names: a row that points
    // elsewhere (an absolute name, a way up, the database itself) is not registered. A row whose file is in
    // neither the old Report folder nor ours comes in but cannot print.
    for (const char* reg : {"R_Report", "W_Report"}) {
        if (!old.rows.contains(QLatin1String(reg)))
            continue;
        DbError why;
        Statement rows = db.prepare(QStringLiteral("SELECT rowid, ID, ReportName, ReportPath FROM ") + QLatin1String(reg), {}, &why);
        QList<qint64> refused;
        while (rows && rows.step() == Statement::Row) {
            const QString written = rows.value(3).toString().trimmed();
            const QString what = QStringLiteral("%1 第 %2 号模板“%3”").arg(QLatin1String(reg)).arg(rows.value(1).toLongLong()).arg(rows.value(2).toString());
            using ReportPathRule::Where;
            Where where = ReportPathRule::locate(programFolder, written);
            // Not yet in our Report folder: it may come with the old one, under the same name.
            if (where == Where::Missing && !source.reportDir.isEmpty())
                where = ReportPathRule::locate(QFileInfo(source.reportDir).absolutePath(), written);
            const bool elsewhere = !written.isEmpty() && where == Where::Elsewhere;
            if (elsewhere) {
                refused << rows.value(0).toLongLong();
                summary->leftBehind << QStringLiteral("%1：文件 %2 不在程序文件夹的 Report 文件夹中，未登记（模板只能使用 Report 文件夹中的文件）")
                                           .arg(what, written);
            } else if (where == Where::Inside) {
                ++summary->templates;
            } else {
                summary->leftBehind << QStringLiteral("%1：文件 %2 不存在，登记已导入但无法打印").arg(what, written);
            }
        }
        rows = Statement();
        for (qint64 rowid : std::as_const(refused))
            if (!db.exec(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(QLatin1String(reg)), {rowid}, error))
                return false;
    }
    return true;
}

// Letters that share one number within a set: the old program let them in, this one keeps a number once per
// set (the server refuses the second). They come in as they were and are named.
void listTwins(Database& db, Summary* summary) {
    DbError why;
    Statement twins = db.prepare(QStringLiteral("SELECT ItemID, RefNumber, COUNT(*) FROM R_RefList WHERE COALESCE(RefNumber, '') <> '' "
                                                "GROUP BY ItemID, RefNumber HAVING COUNT(*) > 1 ORDER BY ItemID, RefNumber"),
                                 {}, &why);
    while (twins && twins.step() == Statement::Row)
        summary->leftBehind << QStringLiteral("帐套 %1 中编号 %2 的介绍信有 %3 封（同一帐套中编号重复），已全部导入，请核对后修改编号")
                                   .arg(twins.value(0).toString(), twins.value(1).toString()).arg(twins.value(2).toLongLong());
}

// Someone must hold every right, or nobody can give rights again (a damaged rights memo emptied the
// administrator's). When nobody does, a user with every right is added, with the default password.
bool keepAnAdministrator(Database& db, const QString& defaultPassword, Summary* summary, QString* error) {
    DbError why;
    Statement users = db.prepare(QStringLiteral("SELECT Name, Pur FROM I_SysUser"), {}, &why);
    QSet<QString> names;
    bool someoneHoldsAll = false;
    while (users && users.step() == Statement::Row) {
        names.insert(users.value(0).toString());
        someoneHoldsAll = someoneHoldsAll || !UserRights::ticked(users.value(1).toString()).contains(false);
    }
    if (!users) {
        *error = db.describe(why);
        return false;
    }
    users = Statement();
    if (someoneHoldsAll)
        return true;
    QString name = QStringLiteral("系统管理员");
    for (int n = 2; names.contains(name); ++n)
        name = QStringLiteral("系统管理员%1").arg(n);
    const QString hash = HashPassword(defaultPassword);
    if (hash.isEmpty()) {
        *error = QStringLiteral("无法生成密码摘要");
        return false;
    }
    if (!db.exec(QStringLiteral("INSERT INTO I_SysUser (Name, Pass, Pur) VALUES (?, ?, ?)"),
                 {name, hash, UserRights::textOf(QList<bool>(UserRights::kCount, true))}, error))
        return false;
    ++summary->users;
    summary->leftBehind << QStringLiteral("导入的用户中没有人拥有全部权限，已添加用户“%1”（拥有全部权限，密码为初始密码），请登录后修改其密码并核对各用户的权限")
                               .arg(name);
    return true;
}

// What the import changed beside the database, so that a step that fails after them (the last one is the
// rename of the new database into place) leaves the folder as it found it: files made are removed, files
// moved aside go back, folders made are removed again when empty, the settings file gets its old bytes.
struct Changes {
    QStringList made;                       // files this import created
    QList<QPair<QString, QString>> movedAside; // (where it was, where it went)
    QStringList madeFolders;                // outermost first
    QString settings;                       // the settings file, once it is about to change
    bool settingsExisted = false;
    QByteArray settingsBytes;

    bool makeFolder(const QString& path) {
        QStringList missing;
        for (QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath()); !QFileInfo::exists(p);) {
            missing.prepend(p);
            const QString up = QFileInfo(p).absolutePath();
            if (up == p)
                break;
            p = up;
        }
        if (!QDir().mkpath(path))
            return false;
        madeFolders += missing;
        return true;
    }
    void keepSettings(const QString& path) {
        if (!settings.isEmpty())
            return;
        settings = path;
        QFile f(path);
        settingsExisted = f.exists();
        if (settingsExisted && f.open(QIODevice::ReadOnly))
            settingsBytes = f.readAll();
    }
    void undo() {
        for (auto it = made.crbegin(); it != made.crend(); ++it)
            QFile::remove(*it);
        for (auto it = movedAside.crbegin(); it != movedAside.crend(); ++it)
            QFile::rename(it->second, it->first);
        for (auto it = madeFolders.crbegin(); it != madeFolders.crend(); ++it)
            QDir().rmdir(*it);
        if (!settings.isEmpty()) {
            if (!settingsExisted) {
                QFile::remove(settings);
            } else {
                QFile w(settings);
                if (w.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    w.write(settingsBytes);
            }
        }
        *this = Changes();
    }
};

// Copies the old Report folder into ours. Where an office's template has the name of a delivered one, the
// office's file takes the name (its rows and its clerks print with it) and the delivered file moves beside it.
bool copyTemplates(const QString& from, const QString& to, Summary* summary, Changes* changes, QString* error) {
    if (from.isEmpty() || !QFileInfo(from).isDir())
        return true;
    if (QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath())
        return true;
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(from).relativeFilePath(src);
        // A link may lead anywhere on the machine: its target is not ours to copy.
        if (it.fileInfo().isSymLink()) {
            summary->leftBehind << QStringLiteral("模板文件夹中的 %1 是一个链接，未复制").arg(rel);
            continue;
        }
        const QString dst = QDir(to).filePath(rel);
        if (!changes->makeFolder(QFileInfo(dst).absolutePath())) {
            *error = QStringLiteral("无法创建文件夹 %1").arg(native(QFileInfo(dst).absolutePath()));
            return false;
        }
        if (QFileInfo::exists(dst)) {
            if (sameBytes(src, dst))
                continue;
            const QFileInfo d(dst);
            QString kept = d.dir().filePath(d.completeBaseName() + QStringLiteral("（程序自带）.") + d.suffix());
            for (int n = 2; QFileInfo::exists(kept); ++n)
                kept = d.dir().filePath(d.completeBaseName() + QStringLiteral("（程序自带%1）.").arg(n) + d.suffix());
            if (!QFile::rename(dst, kept)) {
                *error = QStringLiteral("无法把自带模板 %1 改名为 %2").arg(native(dst), native(kept));
                return false;
            }
            changes->movedAside.append({dst, kept});
            summary->notes << QStringLiteral("模板 %1 使用贵单位的文件，程序自带的同名模板保存为 %2")
                                  .arg(rel, QFileInfo(kept).fileName());
        }
        if (!QFile::copy(src, dst)) {
            QFile::remove(dst); // a copy cut short
            *error = QStringLiteral("无法复制模板 %1").arg(native(src));
            return false;
        }
        changes->made << dst;
        ++summary->templateFiles;
    }
    return true;
}

} // namespace

QString readerProgram() {
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("intro-letters-cli.exe");
#else
    const QString name = QStringLiteral("intro-letters-cli");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

int readerMain() {
    // First of all, before a byte of the old file is read.
    Isolation::limitMemory(qint64(1024) * 1024 * 1024);
    const int fd = Isolation::takeStandardOutput();
    if (fd < 0)
        return 3;
    Lines out{Isolation::Channel(fd)};
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        out.say(Tag::Error, {QStringLiteral("读取程序收不到要读的文件")});
        return 2;
    }
    ReaderProtocol::Request request;
    if (!ReaderProtocol::decode(in.readAll(), &request)) {
        out.say(Tag::Error, {QStringLiteral("读取程序收到的请求不完整")});
        return 2;
    }
    try {
        return fillNewDatabase(out, request.mdb, request.building, request.key);
    } catch (...) {
        out.say(Tag::Error, {QStringLiteral("读取旧数据库时内存不足或出现意外错误，文件可能已损坏")});
        return 1;
    }
}

bool locate(const QString& folderOrMdb, Source* s, QString* error) {
    const QFileInfo fi(folderOrMdb);
    *s = {};
    if (fi.isDir()) {
        const QDir dir(fi.absoluteFilePath());
        for (const QString& candidate : {QStringLiteral("Data/Data.mdb"), QStringLiteral("Data.mdb")}) {
            if (QFileInfo(dir.filePath(candidate)).isFile()) {
                s->mdb = dir.filePath(candidate);
                break;
            }
        }
        if (s->mdb.isEmpty()) {
            *error = QStringLiteral("文件夹 %1 中没有 Data\\Data.mdb").arg(native(dir.absolutePath()));
            return false;
        }
        if (QFileInfo(dir.filePath(QStringLiteral("Report"))).isDir())
            s->reportDir = dir.filePath(QStringLiteral("Report"));
        if (QFileInfo(dir.filePath(QStringLiteral("RAZConfig.ini"))).isFile())
            s->iniPath = dir.filePath(QStringLiteral("RAZConfig.ini"));
        return true;
    }
    if (fi.isFile()) {
        s->mdb = fi.absoluteFilePath();
        return true;
    }
    *error = QStringLiteral("找不到 %1").arg(native(folderOrMdb));
    return false;
}

QString originalCopyPath(const QString& programFolder, const QDate& day) {
    const QDir backup(QDir(programFolder).filePath(QStringLiteral("Backup")));
    const QString stem = QStringLiteral("旧版数据库") + day.toString(QStringLiteral("yyyy-MM-dd"));
    QString path = backup.filePath(stem + QStringLiteral(".mdb"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = backup.filePath(stem + QStringLiteral("-%1.mdb").arg(n));
    return path;
}

bool readOldSettings(const QString& path, OldSettings* out) {
    *out = {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    // A byte-order mark says what the file is; without one it is UTF-8 when it decodes as such (this
    // program's own file), else the Chinese ANSI code page the old program wrote.
    struct Candidate {
        const char* mark;
        QStringConverter::Encoding encoding;
        const char* name;
    };
    static const Candidate marked[] = {{"\xef\xbb\xbf", QStringConverter::Utf8, "UTF-8"},
                                       {"\xff\xfe", QStringConverter::Utf16LE, "UTF-16"},
                                       {"\xfe\xff", QStringConverter::Utf16BE, "UTF-16"}};
    auto decode = [&](QStringDecoder&& decoder, const QByteArray& b, const char* name) {
        const QString text = decoder.decode(b); // decoding happens here, not lazily: hasError() is now true or false
        if (decoder.hasError() || text.contains(QChar(0)))
            return false;
        out->text = text;
        out->encoding = QString::fromLatin1(name);
        out->readable = true;
        return true;
    };
    for (const Candidate& c : marked)
        if (bytes.startsWith(c.mark)) {
            QStringDecoder d(c.encoding, QStringConverter::Flag::Stateless);
            const bool ok = decode(std::move(d), bytes.mid(qsizetype(std::strlen(c.mark))), c.name);
            // Our own file keeps the name UTF-8 only without a mark; one with a mark is written again.
            if (ok && c.encoding == QStringConverter::Utf8)
                out->encoding = QStringLiteral("UTF-8 (BOM)");
            return ok;
        }
    return decode(QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless), bytes, "UTF-8") ||
           decode(QStringDecoder("GB18030", QStringConverter::Flag::Stateless), bytes, "GB18030");
}

bool mergeSettings(const QString& oldText, const QString& newIni, QStringList* merged, QString* error) {
    // What the office chose in the old program wins over this program's delivered default; every other key
    // the new file already has keeps its value (the database key above all).
    static const QStringList officeChoices = {QStringLiteral("System/BakData")};
    QSettings target(newIni, QSettings::IniFormat);
    QString section;
    for (QString line : oldText.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed();
        QString key = section.isEmpty() || section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0
                          ? name : section + QLatin1Char('/') + name;
        const QString value = line.mid(eq + 1).trimmed();
        bool chosen = false;
        for (const QString& c : officeChoices)
            if (c.compare(key, Qt::CaseInsensitive) == 0) {
                key = c;
                chosen = true;
            }
        if (target.contains(key) && !chosen)
            continue;
        if (chosen && target.value(key).toString() == value)
            continue;
        target.setValue(key, value);
        if (merged)
            *merged << (key == QLatin1String("System/BakData")
                            ? QStringLiteral("%1=%2（退出时自动备份数据库：%3）").arg(key, value,
                                                                                       value.toInt() == 1 ? QStringLiteral("开") : QStringLiteral("关"))
                            : key);
    }
    target.sync();
    if (target.status() != QSettings::NoError) {
        *error = QStringLiteral("无法写入 %1").arg(native(newIni));
        return false;
    }
    return true;
}

QString Summary::describe(bool dryRun) const {
    QStringList lines;
    if (cut.isEmpty())
        lines << (dryRun ? QStringLiteral("试运行：以下内容可以导入，未写入任何文件。") : QStringLiteral("旧数据已导入。"));
    else
        lines << (dryRun ? QStringLiteral("试运行：以下内容可以导入，未写入任何文件。但旧数据库有损坏，%1 条记录的长文字无法完整读出（见下）。")
                         : QStringLiteral("旧数据已导入，但旧数据库有损坏：%1 条记录的长文字无法完整读出，请逐条核对（见下）。"))
                     .arg(cut.size());
    lines << QStringLiteral("帐套 %1 个，介绍信 %2 封，法人委托书 %3 份，用户 %4 个，人员 %5 人，委托代理人 %6 人，报表模板 %7 个。")
                 .arg(accountSets).arg(letters).arg(attorneys).arg(users).arg(staff).arg(clients).arg(templates);
    if (templateFiles > 0)
        lines << QStringLiteral("复制模板文件 %1 个。").arg(templateFiles);
    if (!keptOriginal.isEmpty())
        lines << QStringLiteral("原数据库原样保存在 %1。").arg(native(keptOriginal));
    if (!keptCurrent.isEmpty())
        lines << QStringLiteral("被替换的数据库保存在 %1。").arg(native(keptCurrent));
    if (!cut.isEmpty()) {
        lines << QStringLiteral("未能完整读出：");
        for (const QString& c : cut)
            lines << QStringLiteral("  ") + c;
    }
    if (!leftBehind.isEmpty()) {
        lines << QStringLiteral("未导入或需要注意：");
        for (const QString& l : leftBehind)
            lines << QStringLiteral("  ") + l;
    }
    for (const QString& n : notes)
        lines << n;
    return lines.join(QLatin1Char('\n'));
}

Result run(const Source& source, const Options& options, const Progress& progress, Summary* summary, QString* error) {
    *summary = {};
    const LegacyFormat::Kind kind = LegacyFormat::sniff(source.mdb);
    if (!LegacyFormat::isAccess(kind)) {
        *error = QStringLiteral("文件 %1 不是 Access 数据库（文件头不符）").arg(native(source.mdb));
        return Result::Failed;
    }
    const QString target = QDir(options.programFolder).filePath(QStringLiteral("Data/Data.mdb"));
    const bool targetIsSource = QFileInfo(target).exists() &&
                                QFileInfo(target).canonicalFilePath() == QFileInfo(source.mdb).canonicalFilePath();
    bool targetIsOurs = false;
    if (QFileInfo::exists(target) && !targetIsSource) {
        if (LegacyFormat::isAccess(LegacyFormat::sniff(target))) {
            *error = QStringLiteral("当前数据库 %1 本身就是旧格式，请直接导入它").arg(native(target));
            return Result::Refused;
        }
        // A save of the current database killed midway leaves its journal beside it; the engine would apply
        // that journal to whatever file bears the name next, the imported one included. It goes back into
        // the current database first, before anything is counted, kept or replaced.
        if (!options.dryRun && !Database::rollBackJournal(target, options.key)) {
            *error = QStringLiteral("当前数据库 %1 有一次没有完成的保存（%2），未导入。请先用本软件打开一次当前数据库，再导入。")
                         .arg(native(target), native(target + QStringLiteral("-journal")));
            return Result::Refused;
        }
        Database current;
        QString why;
        qint64 letters = -1;
        if (current.open(target, options.key, &why, Database::Access::ReadOnly)) {
            bool ok = false;
            letters = current.scalar(QStringLiteral("SELECT COUNT(*) FROM R_RefList"), {}, &why, &ok).toLongLong();
            if (!ok)
                letters = -1;
        }
        current.close();
        if (letters != 0 && !options.replace) {
            *error = letters > 0 ? QStringLiteral("当前数据库已有 %1 封介绍信，未导入。确需用旧数据替换，请加 --replace（会先保存当前数据库的备份）。").arg(letters)
                                 : QStringLiteral("当前数据库 %1 无法打开，未导入。确需替换，请加 --replace。").arg(native(target));
            return Result::Refused;
        }
        targetIsOurs = true;
    }

    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        *error = QStringLiteral("无法创建文件夹 %1").arg(native(QFileInfo(target).absolutePath()));
        return Result::Failed;
    }
    const QString building = target + QStringLiteral(".import");
    removeBuilding(building);
    // The seeded users' passwords are hashed only if those users stay (an old file without a users table).
    if (!DatabaseSetup::createWithoutPasswords(building, options.key, error))
        return Result::Failed;
    ChildFigures figures;
    bool cancelled = false;
    Isolation::Child reader;
    reader.program = options.readerProgram.isEmpty() ? readerProgram() : options.readerProgram;
    reader.arguments = {QString::fromLatin1(ReaderProtocol::kCommand)};
    reader.input = ReaderProtocol::encode(ReaderProtocol::Request{source.mdb, building, options.key});
    const Isolation::Result child = Isolation::run(
        reader,
        [&](const QByteArray& line) {
            const auto message = ReaderProtocol::decode(line);
            if (!message)
                return true;
            const QStringList& f = message->fields;
            switch (message->tag) {
            case Tag::Error: figures.error = f.value(0); break;
            case Tag::Note: figures.notes << f.value(0); break;
            case Tag::Left: figures.leftBehind << f.value(0); break;
            case Tag::Table:
            case Tag::Rows:
            case Tag::Done: {
                const qint64 done = message->tag == Tag::Table ? 0 : f.value(1).toLongLong();
                const qint64 total = message->tag == Tag::Rows ? f.value(2).toLongLong()
                                     : message->tag == Tag::Table ? f.value(1).toLongLong() : done;
                if (message->tag == Tag::Done)
                    figures.rows[f.value(0)] = done;
                if (progress.onRows && !progress.onRows(f.value(0), done, total)) {
                    cancelled = true;
                    return false;
                }
                break;
            }
            case Tag::Set: figures.perSet[f.value(0)] = {f.value(1).toLongLong(), f.value(2)}; break;
            case Tag::Cut: {
                const int kept = f.value(3).toInt();
                figures.cut << (kept > 0 ? QStringLiteral("%1的 %2 未能完整读出（旧数据库中存放它的页已损坏），只导入了读出的前 %3 个字")
                                               .arg(f.value(1), f.value(2)).arg(kept)
                                         : QStringLiteral("%1的 %2 未能读出（旧数据库中存放它的页已损坏），导入为空")
                                               .arg(f.value(1), f.value(2)));
                break;
            }
            case Tag::MadeSet: figures.madeSets.append({f.value(0), f.value(1)}); break;
            case Tag::End: figures.ended = true; break;
            }
            return true;
        },
        progress.idle, 30000);
    if (cancelled || child.outcome == Isolation::Outcome::Stopped) {
        removeBuilding(building);
        *error = QStringLiteral("已取消，没有做任何改动。");
        return Result::Cancelled;
    }
    if (child.outcome != Isolation::Outcome::Finished || !figures.ended) {
        removeBuilding(building);
        *error = !figures.error.isEmpty() ? figures.error : child.describe();
        return Result::Failed;
    }
    summary->leftBehind = figures.leftBehind;
    summary->notes = figures.notes;
    summary->cut = figures.cut;
    if (!check(building, options.key, figures, options.programFolder, source, summary, error)) {
        removeBuilding(building);
        return Result::Failed;
    }
    for (const auto& [item, year] : std::as_const(figures.madeSets))
        summary->leftBehind << QStringLiteral("旧数据库中没有帐套 %1，而有介绍信属于它：已补建帐套 %1（%2），这些介绍信已导入其中，请核对该帐套的年度和单位名称")
                                   .arg(item, year.isEmpty() ? QStringLiteral("年度不详") : QStringLiteral("%1年").arg(year));
    {
        Database db;
        db.setDescriber(&DbMessages::describe);
        if (!db.open(building, options.key, error) || !keepAnAdministrator(db, options.defaultPassword, summary, error)) {
            db.close();
            removeBuilding(building);
            return Result::Failed;
        }
        listTwins(db, summary);
    }
    // The old settings file is read now, so that a dry run says what the import will do with it.
    OldSettings settings;
    if (!source.iniPath.isEmpty() && !readOldSettings(source.iniPath, &settings))
        summary->leftBehind << QStringLiteral("旧设置文件 %1 的编码无法识别，未并入（新程序使用自己的设置）").arg(native(source.iniPath));
    if (options.dryRun) {
        removeBuilding(building);
        return Result::Done;
    }
    if (!figures.rows.contains(QStringLiteral("I_SysUser"))) {
        Database db;
        const QString hash = HashPassword(options.defaultPassword);
        if (hash.isEmpty() || !db.open(building, options.key, error) ||
            !db.exec(QStringLiteral("UPDATE I_SysUser SET Pass = ? WHERE Pass = ''"), {hash}, error)) {
            if (hash.isEmpty())
                *error = QStringLiteral("无法生成密码摘要");
            db.close();
            removeBuilding(building);
            return Result::Failed;
        }
    }

    // From here the files change: the original first, kept byte for byte, then the rest, the database last.
    // Whatever fails on the way takes back what came before it.
    Changes changes;
    auto giveUp = [&] {
        changes.undo();
        removeBuilding(building);
        summary->keptOriginal.clear();
        return Result::Failed;
    };
    const QString original = originalCopyPath(options.programFolder, options.today);
    // The old file holds the old password codes: the copy is for the owner's eyes only, like every backup.
    QString why;
    if (!changes.makeFolder(QFileInfo(original).absolutePath()) || !FileOps::copyFile(source.mdb, original, &why) ||
        !sameBytes(source.mdb, original)) {
        QFile::remove(original);
        *error = QStringLiteral("无法把原数据库保存到 %1").arg(native(original)) + (why.isEmpty() ? QString() : QStringLiteral("（%1）").arg(why));
        return giveUp();
    }
    changes.made << original;
    summary->keptOriginal = original;
    if (targetIsOurs) {
        // The copy of the current database stays even when a later step fails: it is a backup like any other.
        if (!options.keepCurrent || !options.keepCurrent(target, error)) {
            if (!options.keepCurrent)
                *error = QStringLiteral("无法保存当前数据库的备份");
            return giveUp();
        }
    }
    const QString reportDir = QDir(options.programFolder).filePath(QStringLiteral("Report"));
    if (!copyTemplates(source.reportDir, reportDir, summary, &changes, error))
        return giveUp();
    const QString newIni = QDir(options.programFolder).filePath(QStringLiteral("RAZConfig.ini"));
    if (settings.readable) {
        QStringList merged;
        changes.keepSettings(newIni);
        if (QFileInfo(source.iniPath).canonicalFilePath() == QFileInfo(newIni).canonicalFilePath()) {
            // The old settings file is already ours: written again as UTF-8, the old bytes kept in Backup/.
            if (settings.encoding != QLatin1String("UTF-8")) {
                const QString kept = QDir(QFileInfo(original).absolutePath()).filePath(QStringLiteral("旧版RAZConfig.ini"));
                if (QString ignored; !QFileInfo::exists(kept) && FileOps::copyFile(newIni, kept, &ignored))
                    changes.made << kept;
                QFile w(newIni);
                if (!w.open(QIODevice::WriteOnly | QIODevice::Truncate) || w.write(settings.text.toUtf8()) < 0 || !w.flush()) {
                    *error = QStringLiteral("无法转换设置文件 %1").arg(native(newIni));
                    return giveUp();
                }
                summary->notes << QStringLiteral("设置文件 %1 已由 %2 编码转换为 UTF-8，原文件保存为 %3")
                                      .arg(native(newIni), settings.encoding, native(kept));
            }
        } else if (!mergeSettings(settings.text, newIni, &merged, error)) {
            return giveUp();
        }
        if (!merged.isEmpty())
            summary->notes << QStringLiteral("从旧设置文件并入：%1").arg(merged.join(QStringLiteral("、")));
    }
    // One step puts the new database in the old one's place: there is never a moment without a database.
    std::error_code failed;
    std::filesystem::rename(std::filesystem::path(QFileInfo(building).absoluteFilePath().toStdU16String()),
                            std::filesystem::path(QFileInfo(target).absoluteFilePath().toStdU16String()), failed);
    if (failed) {
        *error = QStringLiteral("无法把新数据库放到 %1（%2），导入已撤销，没有做任何改动")
                     .arg(native(target), QString::fromLocal8Bit(failed.message().c_str()));
        return giveUp();
    }
    // The rename lasts through a power failure only once the folder's entry is on the disk.
    if (!FileOps::syncFolder(QFileInfo(target).absolutePath()))
        summary->notes << QStringLiteral("注意：无法确认 %1 已写入磁盘，请在关闭电脑前正常退出程序。").arg(native(QFileInfo(target).absolutePath()));
    return Result::Done;
}

} // namespace LegacyImport
