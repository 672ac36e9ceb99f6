// An office's old Access file comes in: fixtures written as real Jet 4 files (checked through mdb-export),
// every table and conversion, the checks, the refusals, and damaged files that must fail cleanly.
#include "JetWriter.h"
#include "OfficeFixture.h"
#include "core/DatabaseSetup.h"
#include "db/Database.h"
#include "legacy/LegacyImport.h"
#include "legacy/LegacyValues.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Every database these tests create or open uses this key: importInto passes it as Options::key,
// and the new program's settings files in several tests carry the same text under Database/Key.
const QByteArray kKey = QByteArrayLiteral("$QxMvLz$");

// Gives the SHA-256 of a whole file, so a test can prove a file stayed byte for byte as it was. A
// file that cannot be opened gives an empty array, so two missing files compare equal.
QByteArray sha(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Runs mdb-export on one table. -H drops the header row. The multi-character cell and row
// separators let the output be split without CSV parsing, and -T fixes the date format. Only
// standard output is read, so a failing mdb-export shows up as missing rows, and the row count
// check then fails.
QString exportTable(const QString& file, const QString& table) {
    QProcess p;
    p.start(QStringLiteral("mdb-export"), {QStringLiteral("-H"), QStringLiteral("-d"), QStringLiteral("<|c|>"), QStringLiteral("-R"),
                                           QStringLiteral("<|r|>"), QStringLiteral("-T"), QStringLiteral("%Y-%m-%d %H:%M:%S"),
                                           file, table});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// What mdb-export prints for a value the writer wrote.
QString expectedCell(int kind, const QVariant& v) {
    // An invalid QVariant is a null cell. A Jet Yes/No column has no null, so mdb-export prints 0
    // for it; every other kind prints nothing.
    if (!v.isValid())
        return kind == JetWriter::Bool ? QStringLiteral("0") : QString();
    switch (kind) {
    case JetWriter::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Byte, Integer and Long all print as plain decimal from the 64-bit value.
    case JetWriter::Byte: case JetWriter::Integer: case JetWriter::Long: return QString::number(v.toLongLong());
    // Money is formatted by the same LegacyValues routine the importer uses, but cellMatches
    // compares it as a number, so the exact digits mdb-export prints do not matter.
    case JetWriter::Money: return LegacyValues::moneyToText(v.toLongLong());
    // Uses the shortest text that reads back as the same double; cellMatches still compares it
    // fuzzily.
    case JetWriter::Double: return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    // The success flag of jetDateToText is not checked, so the expected text is whatever it left
    // in d.
    case JetWriter::Date: {
        QString d;
        LegacyValues::jetDateToText(v.toDouble(), &d);
        return d;
    }
    // Text and memo: quoted as CSV quotes them, with each inner quote doubled, so a value
    // containing one quote becomes two.
    default: {
        QString t = v.toString();
        if (t.isEmpty())
            return {}; // mdb-export prints an empty text as it prints a null one
        t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + t + QLatin1Char('"');
    }
    }
}

// Decides whether one exported cell shows the written value. Money and Double are compared as
// numbers with qFuzzyCompare, because the printed digits may differ. A date only has to start with
// an opening quote and the expected text, which allows mdb-export to add text after it. For these
// three kinds a null must print as an empty field.
bool cellMatches(int kind, const QVariant& v, const QString& cell) {
    const QString want = expectedCell(kind, v);
    switch (kind) {
    case JetWriter::Money: case JetWriter::Double:
        return v.isValid() ? qFuzzyCompare(cell.toDouble(), want.toDouble()) : cell.isEmpty();
    case JetWriter::Date:
        return v.isValid() ? cell.startsWith(QLatin1Char('"') + want) : cell.isEmpty();
    default:
        return cell == want;
    }
}

// A temporary tree holding the office's old install under "old", with its database at
// old/Data/Data.mdb, and the new program under "new". target is where the import puts the new
// database. Everything goes when the QTemporaryDir is destroyed at the end of each test.
struct Folder {
    QTemporaryDir dir;
    QString mdb() const { return dir.filePath(QStringLiteral("old/Data/Data.mdb")); }
    QString oldFolder() const { return dir.filePath(QStringLiteral("old")); }
    QString program() const { return dir.filePath(QStringLiteral("new")); }
    QString target() const { return dir.filePath(QStringLiteral("new/Data/Data.mdb")); }
};

// Creates the parent folders, then has JetWriter write the tables into a copy of the fixture's
// empty Jet 4 file. The writer's error text is only logged; the caller just sees false.
bool writeFixture(const QString& path, const QList<JetWriter::Table>& tables) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    const bool ok = JetWriter::write(OfficeFixture::emptyJet4(), path, tables, &error);
    if (!ok)
        qWarning("%s", qPrintable(error));
    return ok;
}

LegacyImport::Result importInto(const QString& oldFolderOrMdb, const QString& program, bool dryRun, LegacyImport::Summary* summary,
                                QString* error, bool replace = false) {
    LegacyImport::Source source;
    if (!LegacyImport::locate(oldFolderOrMdb, &source, error))
        return LegacyImport::Result::Failed;
    LegacyImport::Options o;
    o.programFolder = program;
    o.key = kKey;
    o.defaultPassword = QStringLiteral("888888");
    o.readerProgram = QStringLiteral(CLI_PATH);
    o.dryRun = dryRun;
    o.replace = replace;
    o.keepCurrent = [&](const QString& current, QString*) {
        return QFile::copy(current, QDir(program).filePath(QStringLiteral("Backup/kept.bak")));
    };
    return LegacyImport::run(source, o, {}, summary, error);
}

// Runs a query that returns one value. A failure is logged together with its SQL, and whatever
// scalar returned is passed on, so the comparison that follows fails with the cause visible in the
// log.
QVariant value(Database& db, const QString& sql, const QVariantList& params = {}) {
    QString error;
    bool ok = false;
    const QVariant v = db.scalar(sql, params, &error, &ok);
    if (!ok)
        qWarning("%s: %s", qPrintable(sql), qPrintable(error));
    return v;
}

// The pages of long values in a Jet file, in the order they lie in it.
QList<qsizetype> longValuePages(const QByteArray& file) {
    QList<qsizetype> pages;
    for (qsizetype at = 0; at + 4096 <= file.size(); at += 4096)
        if (file[at] == 0x01 && file.mid(at + 4, 4) == "LVAL")
            pages << at / 4096;
    return pages;
}

// Writes bytes to a path, creating its folders first and truncating any existing file. Returns
// false if the file cannot be opened or the write is short.
bool put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile w(path);
    return w.open(QIODevice::WriteOnly) && w.write(bytes) == bytes.size();
}

// Returns the whole file, or an empty array if it cannot be opened.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A memo long enough to need a chain of pages of long values: distinct lines, so a cut shows where.
QString longMemo(int characters) {
    QString text;
    for (int line = 1; text.size() < characters; ++line)
        text += QStringLiteral("第%1行：施工组织设计与安全措施说明。\r\n").arg(line);
    return text.left(characters);
}

// Sixteen lines, P1=1 to P16=1, each ending in CRLF. The damaged-memo test counts a user as
// holding every right only if all sixteen of these lines appear in the user's Pur.
QString allRights() {
    QString text;
    for (int i = 1; i <= 16; ++i)
        text += QStringLiteral("P%1=1\r\n").arg(i);
    return text;
}

} // namespace

// Qt Test runs each private slot as a test, in the order they are declared, with initTestCase
// first. Each slot ending in _data supplies the rows for the slot of the same name without that
// suffix.
class TestLegacyImport : public QObject {
    Q_OBJECT
private slots:
    // Stops the whole run at the start if mdb-export is not on PATH, because the fixture checks
    // read files back through it.
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
            QFAIL("mdb-export (package mdbtools) is needed to check the fixtures");
    }

    // The writer's files are real Jet files: mdbtools reads back every value as it was written.
    void fixtureReadsBackThroughMdbExport() {
        // The test writes the fixture, lists its tables with mdb-tables -1 (one name per line),
        // and then checks every table, every row and every cell against what was written.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("office.mdb"));
        // The same tables(2, 3) fixture imports as 2 account sets and 6 letters, in
        // everyTableComesInWithKeysAndValues.
        const auto tables = OfficeFixture::tables(2, 3);
        QVERIFY(writeFixture(path, tables));
        QProcess list;
        list.start(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), path});
        list.waitForFinished();
        const QStringList names = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const JetWriter::Table& t : tables) {
            QVERIFY2(names.contains(t.name), qPrintable(t.name));
            // SkipEmptyParts stops the row separator after the last row from adding an empty row
            // to the count.
            const QStringList rows = exportTable(path, t.name).split(QStringLiteral("<|r|>"), Qt::SkipEmptyParts);
            QCOMPARE(rows.size(), t.rows.size());
            for (int r = 0; r < rows.size(); ++r) {
                // Cells are split without skipping empty parts, because a null or empty field
                // still holds its place among the columns.
                const QStringList cells = rows[r].split(QStringLiteral("<|c|>"));
                QCOMPARE(cells.size(), t.columns.size());
                for (int c = 0; c < cells.size(); ++c)
                    QVERIFY2(cellMatches(t.columns[c].kind, t.rows[r].value(c), cells[c]),
                             qPrintable(QStringLiteral("%1 row %2 %3: wrote %4, mdb-export %5")
                                            .arg(t.name).arg(r).arg(t.columns[c].name, expectedCell(t.columns[c].kind, t.rows[r].value(c)), cells[c])));
            }
        }
    }

    // Runs a full import of the 2-set, 3-letter fixture, then checks the counts, keys, value
    // conversions and the kept original.
    void everyTableComesInWithKeysAndValues() {
        Folder f;
        QVERIFY(writeFixture(f.mdb(), OfficeFixture::tables(2, 3)));
        LegacyImport::Summary summary;
        QString error;
        // A real run, not a dry run, so the new database and the kept copy of the original both
        // exist afterwards.
        QCOMPARE(importInto(f.oldFolder(), f.program(), false, &summary, &error), LegacyImport::Result::Done);
        QCOMPARE(summary.accountSets, 2);
        QCOMPARE(summary.letters, 6);
        QCOMPARE(summary.attorneys, 3);
        QCOMPARE(summary.users, 2);
        QCOMPARE(summary.clients, 1);
        QCOMPARE(summary.staff, 7);

        // The imported database opens only with the key the import was given.
        Database db;
        QVERIFY(db.open(f.target(), kKey, &error));
        // Keys kept: the letters stay in their account sets, templates keep their IDs.
        QCOMPARE(value(db, QStringLiteral("SELECT group_concat(ItemID) FROM R_Item")).toString(), QStringLiteral("10,20"));
        QCOMPARE(value(db, QStringLiteral("SELECT COUNT(*) FROM R_RefList WHERE ItemID=20")).toInt(), 3);
        QCOMPARE(value(db, QStringLiteral("SELECT group_concat(ID) FROM R_Report")).toString(), QStringLiteral("1,7"));
        // The template path keeps its Windows backslash as stored.
        QCOMPARE(value(db, QStringLiteral("SELECT ReportPath FROM W_Report WHERE ID=3")).toString(), QStringLiteral("Report\\法人委托书.fr3"));
        // Currency to the last fen, and a stored 0.0050 not rounded away.
        QCOMPARE(value(db, QStringLiteral("SELECT SignUpCost FROM R_RefList WHERE RefNumber='20010001'")).toDouble(), 1234567.89);
        QCOMPARE(value(db, QStringLiteral("SELECT ElseCost FROM R_RefList WHERE RefNumber='20010001'")).toDouble(), 0.005);
        // Jet currency keeps four decimal places, so 98765.4321 checks that all four survive, not
        // only the two of a fen.
        QCOMPARE(value(db, QStringLiteral("SELECT ZBCost FROM R_RefList WHERE RefNumber='20010001'")).toDouble(), 98765.4321);
        // The date without its time of day; a null date stays null.
        QCOMPARE(value(db, QStringLiteral("SELECT DateStart FROM R_RefList WHERE RefNumber='20010001'")).toString(), QStringLiteral("2006-02-05"));
        QVERIFY(value(db, QStringLiteral("SELECT DateEnd FROM R_RefList WHERE RefNumber='20010001'")).isNull());
        // An empty text stays empty, a null one null.
        QCOMPARE(value(db, QStringLiteral("SELECT typeof(IntContact) FROM R_RefList WHERE RefNumber='20010001'")).toString(), QStringLiteral("text"));
        QCOMPARE(value(db, QStringLiteral("SELECT typeof(SGR) FROM R_RefList WHERE RefNumber='20010001'")).toString(), QStringLiteral("null"));
        // BlankOut: never blanked out stays null.
        QVERIFY(value(db, QStringLiteral("SELECT BlankOut FROM R_RefList WHERE RefNumber='20010001'")).isNull());
        QCOMPARE(value(db, QStringLiteral("SELECT BlankOut FROM R_RefList WHERE RefNumber='20010002'")).toInt(), 1);
        // A long memo from a page of long values, lines kept.
        QCOMPARE(value(db, QStringLiteral("SELECT Memo FROM R_RefList WHERE RefNumber='20010001'")).toString(),
                 QString(QStringLiteral("长备注，第一行\r\n")).repeated(60));
        // Yes/No to 0/1.
        QCOMPARE(value(db, QStringLiteral("SELECT group_concat(IsShow) FROM S_ColConfig")).toString(), QStringLiteral("1,0"));
        // Old passwords as the old codec wrote them: the login replaces them at first use.
        QCOMPARE(value(db, QStringLiteral("SELECT Pass FROM I_SysUser WHERE Name='系统管理员'")).toString(), QStringLiteral("9F0C6BA91DE5"));
        // SQLite answers integrity_check with the single row "ok" when it finds no fault.
        QCOMPARE(value(db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // Closed before the file checks below.
        db.close();
        // The original, byte for byte, under a name with 旧版 and the date.
        QVERIFY(QFileInfo::exists(summary.keptOriginal));
        QVERIFY(QFileInfo(summary.keptOriginal).fileName().contains(QStringLiteral("旧版")));
        QVERIFY(QFileInfo(summary.keptOriginal).fileName().contains(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
        // The kept copy must match the source file's hash exactly.
        QCOMPARE(sha(summary.keptOriginal), sha(f.mdb()));
        // The import's working file at target.import must be gone after a successful run.
        QVERIFY(!QFileInfo::exists(f.target() + QStringLiteral(".import")));
    }

    // The old file spells a column in upper case and a table in lower case; the import must still
    // match both to the new schema by name.
    void columnsByNameIgnoringCase() {
        Folder f;
        auto tables = OfficeFixture::tables(1, 1);
        JetWriter::Table* letters = OfficeFixture::find(tables, QStringLiteral("R_RefList"));
        for (auto& c : letters->columns)
            if (c.name == QLatin1String("CountCost"))
                c.name = QStringLiteral("COUNTCOST");
        OfficeFixture::find(tables, QStringLiteral("R_Item"))->name = QStringLiteral("r_item");
        QVERIFY(writeFixture(f.mdb(), tables));
        LegacyImport::Summary summary;
        QString error;
        QCOMPARE(importInto(f.oldFolder(), f.program(), false, &summary, &error), LegacyImport::Result::Done);
        Database db;
        QVERIFY(db.open(f.target(), kKey, &error));
        // Shows that the column renamed to COUNTCOST was matched: its fixture value arrives in
        // CountCost.
        QCOMPARE(value(db, QStringLiteral("SELECT CountCost FROM R_RefList")).toDouble(), 1234567.895);
        QCOMPARE(value(db, QStringLiteral("SELECT COUNT(*) FROM R_Item")).toInt(), 1);
    }

    // Without a users table the delivered administrator stays, with the default password hashed as init does.
    void withoutUsersTheDeliveredAdministratorStays() {
        Folder f;
        auto tables = OfficeFixture::tables(1, 1);
        // The old file has no I_SysUser table at all.
        tables.removeIf([](const JetWriter::Table& t) { return t.name == QLatin1String("I_SysUser"); });
        QVERIFY(writeFixture(f.mdb(), tables));
        LegacyImport::Summary summary;
        QString error;
        QCOMPARE(importInto(f.oldFolder(), f.program(), false, &summary, &error), LegacyImport::Result::Done);
        Database db;
        QVERIFY(db.open(f.target(), kKey, &error));
        // Exactly the one delivered user remains.
        QCOMPARE(value(db, QStringLiteral("SELECT COUNT(*) FROM I_SysUser")).toInt(), 1);
        // The stored password is an Argon2id hash string, not the plain default.
        QVERIFY(value(db, QStringLiteral("SELECT Pass FROM I_SysUser")).toString().startsWith(QLatin1String("$argon2id$")));
    }

    // A dry run against an old file that has one table missing, one expected column missing, and
    // one extra column, all of which the report must name.
    void missingTableAndColumnAreReported() {
        Folder f;
        auto tables = OfficeFixture::tables(1, 2);
        tables.removeIf([](const JetWriter::Table& t) { return t.name == QLatin1String("E_Client"); });
        JetWriter::Table* letters = OfficeFixture::find(tables, QStringLiteral("R_RefList"));
        // Both the column and the matching cell of every row are removed, so each row stays
        // aligned with the column list.
        const int col = 1; // RefNumber
        letters->columns.removeAt(col);
        for (auto& r : letters->rows)
            r.removeAt(col);
        letters->columns.append({QStringLiteral("OldOnly"), JetWriter::Text});
        for (auto& r : letters->rows)
            r.append(QStringLiteral("x"));
        QVERIFY(writeFixture(f.mdb(), tables));
        LegacyImport::Summary summary;
        QString error;
        // A dry run (true) still reads every row, so the letters are counted even though nothing
        // is written.
        QCOMPARE(importInto(f.oldFolder(), f.program(), true, &summary, &error), LegacyImport::Result::Done);
        const QString all = summary.describe(true);
        QVERIFY2(all.contains(QStringLiteral("E_Client")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("RefNumber")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("OldOnly")), qPrintable(all));
        QCOMPARE(summary.letters, 2);
        // A dry run writes nothing at all.
        QVERIFY(!QFileInfo::exists(f.target()));
        QVERIFY(!QFileInfo::exists(f.target() + QStringLiteral(".import")));
        QVERIFY(!QFileInfo::exists(QDir(f.program()).filePath(QStringLiteral("Backup"))));
    }

    // Each bad input: a clear Chinese message naming table and row where there is one, nothing changed.
    void badInputFailsCleanly_data() {
        // Each row puts one bad value into a cell, given by table, 0-based row and column.
        // expected is text the error must contain. Rows are shown 1-based, so row 1 is reported as
        // 第 2 行.
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        // Raw bytes are written where text belongs.
        QTest::newRow("text that does not decode") << "R_RefList" << 1 << "ProjectName" << QVariant(QByteArray("\x41\x00\x00\xd8", 4))
                                                   << "表 R_RefList 第 2 行 ProjectName 列的文字无法解码";
        // Three bytes: an odd count for two-byte text.
        QTest::newRow("odd UTF-16") << "E_Client" << 0 << "Name" << QVariant(QByteArray("\x41\x00\x42", 3))
                                    << "表 E_Client 第 1 行 Name 列的文字无法解码";
        // 1.0e12 days lies far beyond any date the converter accepts, so only table, row and
        // column are required in the message.
        QTest::newRow("date out of range") << "R_RefList" << 2 << "DateStart" << QVariant(1.0e12) << "表 R_RefList 第 3 行 DateStart 列";
    }
    // A bad cell must fail the whole import. The source file keeps its hash, and neither the
    // target nor target.import may exist.
    void badInputFailsCleanly() {
        QFETCH(QString, table);
        QFETCH(int, row);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        Folder f;
        auto tables = OfficeFixture::tables(1, 3);
        OfficeFixture::setCell(tables, table, row, column, value);
        QVERIFY(writeFixture(f.mdb(), tables));
        const QByteArray before = sha(f.mdb());
        LegacyImport::Summary summary;
        QString error;
        QCOMPARE(importInto(f.oldFolder(), f.program(), false, &summary, &error), LegacyImport::Result::Failed);
        QVERIFY2(error.contains(expected), qPrintable(error));
        QVERIFY(!QFileInfo::exists(f.target()));
        QVERIFY(!QFileInfo::exists(f.target() + QStringLiteral(".import")));
        QCOMPARE(sha(f.mdb()), before);
    }

    // Column 1 of R_Corp is CorpTel; its kind is changed to OLE, which the import must refuse by
    // table, column and kind.
    void unknownColumnKindIsNamed() {
        Folder f;
        auto tables = OfficeFixture::tables(1, 1);
        JetWriter::Table* corp = OfficeFixture::find(tables, QStringLiteral("R_Corp"));
        corp->columns[1].kind = JetWriter::Ole;
        QVERIFY(writeFixture(f.mdb(), tables));
        LegacyImport::Summary summary;
        QString error;
        QCOMPARE(importInto(f.oldFolder(), f.program(), false, &summary, &error), LegacyImport::Result::Failed);
        QVERIFY2(error.contains(QStringLiteral("R_Corp")) && error.contains(QStringLiteral("CorpTel")) &&
                     error.contains(QStringLiteral("OLE")), qPrintable(error));
    }

    // Two refusals: a file that is not Jet at all, and a real Jet file that holds none of this
    // system's tables.
    void notAJetFileAndNoTablesOfOurs() {
        Folder f;
        QDir().mkpath(QFileInfo(f.mdb()).absolutePath());
        {
            QFile w(f.mdb());
            QVERIFY(w.open(QIODevice::WriteOnly));
            // The length is given explicitly because the text contains a \0 byte, which would
            // otherwise end it.
            w.write("SQLite format 3\0 and some more bytes that are not Access", 56);
        }
        LegacyImport::Summary summary;
        QString error;
        QCOMPARE(importInto(f.oldFolder(), f.program(), false, &summary, &error), LegacyImport::Result::Failed);
        QVERIFY2(error.contains(QStringLiteral("不是 Access 数据库")), qPrintable(error));
        // A real Access file without any table of this system.
        QFile::remove(f.mdb());
        // A Jet 4 file from the test data, copied into the place of the database.
        QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/legacy-mdb/types-jet4.mdb"), f.mdb()));
        QCOMPARE(importInto(f.oldFolder(), f.program(), false, &summary, &error), LegacyImport::Result::Failed);
        QVERIFY2(error.contains(QStringLiteral("找不到本系统的任何一张表")), qPrintable(error));
        QVERIFY(!QFileInfo::exists(f.target()));
    }

    // A target database that already holds a letter is refused. With replace it is kept aside and
    // overwritten.
    void refusesADatabaseWithLettersUnlessReplace() {
        Folder f;
        QVERIFY(writeFixture(f.mdb(), OfficeFixture::tables(1, 2)));
        QString error;
        // Creates a real new database at the target, then adds one account set and one letter to
        // it.
        QVERIFY2(DatabaseSetup::create(f.target(), kKey, QStringLiteral("888888"), &error), qPrintable(error));
        {
            Database db;
            QVERIFY(db.open(f.target(), kKey, &error));
            QVERIFY(db.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year) VALUES (1, 2020)"), {}, &error));
            QVERIFY(db.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber) VALUES (1, 'mine')"), {}, &error));
        }
        // Hashed only after the Database in the block above is destroyed, so the hash covers what
        // was committed.
        const QByteArray before = sha(f.target());
        LegacyImport::Summary summary;
        // The refusal must report the one letter already there, and leave the target byte for byte
        // as it was.
        QCOMPARE(importInto(f.oldFolder(), f.program(), false, &summary, &error), LegacyImport::Result::Refused);
        QVERIFY2(error.contains(QStringLiteral("1 封介绍信")), qPrintable(error));
        QCOMPARE(sha(f.target()), before);
        // With replace set, the old database goes through keepCurrent first, so kept.bak must hash
        // like the database before the import.
        QCOMPARE(importInto(f.oldFolder(), f.program(), false, &summary, &error, true), LegacyImport::Result::Done);
        QCOMPARE(sha(QDir(f.program()).filePath(QStringLiteral("Backup/kept.bak"))), before);
        Database db;
        QVERIFY(db.open(f.target(), kKey, &error));
        // The letter added by hand is gone; only the fixture's two remain.
        QCOMPARE(value(db, QStringLiteral("SELECT COUNT(*) FROM R_RefList WHERE RefNumber='mine'")).toInt(), 0);
        QCOMPARE(value(db, QStringLiteral("SELECT COUNT(*) FROM R_RefList")).toInt(), 2);
    }

    // A save of the current database killed midway left a hot journal beside it. The import replaces the
    // database all the same, and the old journal is never applied to the imported file.
    void aJournalLeftByACrashNeverReachesTheImportedFile() {
#ifndef Q_OS_UNIX
        // The test needs fork and SIGKILL, which exist only on Unix.
        QSKIP("needs fork");
#else
        Folder f;
        QVERIFY(writeFixture(f.mdb(), OfficeFixture::tables(1, 2)));
        QString error;
        QVERIFY2(DatabaseSetup::create(f.target(), kKey, QStringLiteral("888888"), &error), qPrintable(error));
        {
            Database db;
            QVERIFY(db.open(f.target(), kKey, &error));
            QVERIFY(db.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year) VALUES (1, 2020)"), {}, &error));
            // 400 letters with 500-character names fill many pages. Updating them all then
            // overflows an 8-page cache, which forces changed pages into the file before any
            // commit.
            QVERIFY(db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                                           "INSERT INTO R_RefList (ItemID, RefNumber, ProjectName) "
                                           "SELECT 1, 'mine' || i, printf('%0500d', i) FROM n"),
                            {}, &error));
        }
        const QString target = f.target();
        // The child forks a copy of this process and opens its own connection to the same file.
        const pid_t child = ::fork();
        if (child == 0) {
            Database crashing;
            QString why;
            // An open failure exits with status 3, which fails the WIFSIGNALED check in the
            // parent.
            if (!crashing.open(target, kKey, &why))
                ::_exit(3);
            // A small cache spills the changed pages into the file before the commit: the journal is hot.
            crashing.exec(QStringLiteral("PRAGMA cache_size=8"), {}, &why);
            // The update runs inside an open transaction. SIGKILL then ends the process with no
            // rollback and no close, so the journal stays behind. _exit, not exit, so the child
            // runs none of the parent's exit handlers.
            crashing.begin(&why);
            crashing.exec(QStringLiteral("UPDATE R_RefList SET ProjectName = '写到一半'"), {}, &why);
            ::raise(SIGKILL);
            ::_exit(4);
        }
        int status = 0;
        // The child must have died from a signal and left a journal that is not empty, or the test
        // is not testing what it should.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QVERIFY(QFileInfo(target + QStringLiteral("-journal")).size() > 0);

        LegacyImport::Summary summary;
        // replace must be set, because the current database holds letters.
        QCOMPARE(importInto(f.oldFolder(), f.program(), false, &summary, &error, true), LegacyImport::Result::Done);
        // No journal may remain beside the imported database.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("-journal")));
        Database db;
        QVERIFY2(db.open(target, kKey, &error), qPrintable(error));
        QCOMPARE(value(db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // Only the fixture's two letters.
        QCOMPARE(value(db, QStringLiteral("SELECT COUNT(*) FROM R_RefList")).toInt(), 2);
        // The copy kept of the replaced database holds what was committed, nothing of the half save.
        Database kept;
        QVERIFY2(kept.open(QDir(f.program()).filePath(QStringLiteral("Backup/kept.bak")), kKey, &error), qPrintable(error));
        // The kept copy opens cleanly, holds all 400 committed letters, and none of the half-done
        // update.
        QCOMPARE(value(kept, QStringLiteral("SELECT COUNT(*) FROM R_RefList WHERE ProjectName = '写到一半'")).toInt(), 0);
        QCOMPARE(value(kept, QStringLiteral("SELECT COUNT(*) FROM R_RefList")).toInt(), 400);
#endif
    }

    // Templates: the office's file wins over a delivered one of the same name, which stays beside it; a
    // register row whose file is missing is reported. Settings: old keys merged, the new file's own kept.
    void templatesAndSettings() {
        // The old folder has two templates, one of which clashes with a delivered one, plus
        // GB18030 settings with CRLF line ends. The new folder has its own settings holding the
        // database key.
        Folder f;
        QVERIFY(writeFixture(f.mdb(), OfficeFixture::tables(1, 1)));
        const QDir oldDir(f.oldFolder()), newDir(f.program());
        QVERIFY(oldDir.mkpath(QStringLiteral("Report")) && newDir.mkpath(QStringLiteral("Report")));
        // This local put does not create folders; the mkpath calls above have already made them.
        auto put = [](const QString& path, const QByteArray& bytes) {
            QFile w(path);
            return w.open(QIODevice::WriteOnly) && w.write(bytes) == bytes.size();
        };
        QVERIFY(put(oldDir.filePath(QStringLiteral("Report/介绍信.fr3")), "office's own"));
        QVERIFY(put(oldDir.filePath(QStringLiteral("Report/法人委托书.fr3")), "office attorney"));
        QVERIFY(put(newDir.filePath(QStringLiteral("Report/介绍信.fr3")), "delivered"));
        QStringEncoder enc("GB18030");
        QVERIFY(put(oldDir.filePath(QStringLiteral("RAZConfig.ini")),
                    enc.encode(QStringLiteral("[System]\r\nBakData=1\r\n[Office]\r\n名称=栎川\r\n[Database]\r\nKey=old\r\n"))));
        QVERIFY(put(newDir.filePath(QStringLiteral("RAZConfig.ini")), "[Database]\nKey=$QxMvLz$\n"));
        LegacyImport::Summary summary;
        QString error;
        QCOMPARE(importInto(f.oldFolder(), f.program(), false, &summary, &error), LegacyImport::Result::Done);
        QFile mine(newDir.filePath(QStringLiteral("Report/介绍信.fr3")));
        QVERIFY(mine.open(QIODevice::ReadOnly));
        // The office's template takes the delivered template's name.
        QCOMPARE(mine.readAll(), QByteArray("office's own"));
        // The delivered one is moved aside under its name plus （程序自带）, before the extension.
        QFile delivered(newDir.filePath(QStringLiteral("Report/介绍信（程序自带）.fr3")));
        QVERIFY(delivered.open(QIODevice::ReadOnly));
        QCOMPARE(delivered.readAll(), QByteArray("delivered"));
        QVERIFY(QFileInfo::exists(newDir.filePath(QStringLiteral("Report/法人委托书.fr3"))));
        // R_Report 7 points to a file nobody has.
        QCOMPARE(summary.templates, 2);
        // The summary must name the register entry whose file is missing.
        QVERIFY2(summary.describe(false).contains(QStringLiteral("本单位介绍信")), qPrintable(summary.describe(false)));
        QSettings ini(newDir.filePath(QStringLiteral("RAZConfig.ini")), QSettings::IniFormat);
        // Keys only the old file has are merged in.
        QCOMPARE(ini.value(QStringLiteral("System/BakData")).toString(), QStringLiteral("1"));
        QCOMPARE(ini.value(QStringLiteral("Office/名称")).toString(), QStringLiteral("栎川"));
        // The key comes from the new program's own settings, not the old "old".
        QCOMPARE(ini.value(QStringLiteral("Database/Key")).toString(), QStringLiteral("$QxMvLz$"));
    }

    // The last step, putting the new database in place, fails: the templates and settings already copied
    // are taken back, and the folder is as it was (here the place is taken by a folder that cannot go).
    void aFailedRenameTakesBackTemplatesAndSettings() {
        // The rename at the end must fail after templates and settings were already copied.
        // Everything must then be taken back, including the sub-folder Report/分公司 that the copy
        // created.
        Folder f;
        QVERIFY(writeFixture(f.mdb(), OfficeFixture::tables(1, 1)));
        const QDir oldDir(f.oldFolder()), newDir(f.program());
        QVERIFY(oldDir.mkpath(QStringLiteral("Report/分公司")) && newDir.mkpath(QStringLiteral("Report")));
        auto put = [](const QString& path, const QByteArray& bytes) {
            QFile w(path);
            return w.open(QIODevice::WriteOnly) && w.write(bytes) == bytes.size();
        };
        QVERIFY(put(oldDir.filePath(QStringLiteral("Report/介绍信.fr3")), "office's own"));
        QVERIFY(put(oldDir.filePath(QStringLiteral("Report/分公司/委托书.fr3")), "branch"));
        QVERIFY(put(newDir.filePath(QStringLiteral("Report/介绍信.fr3")), "delivered"));
        QVERIFY(put(oldDir.filePath(QStringLiteral("RAZConfig.ini")), "[System]\r\nBakData=1\r\n"));
        const QByteArray settings = "[Database]\nKey=$QxMvLz$\n";
        QVERIFY(put(newDir.filePath(QStringLiteral("RAZConfig.ini")), settings));
        // A folder with a child stands where the new database must go, so the final rename cannot
        // succeed and the folder cannot simply be removed.
        QVERIFY(newDir.mkpath(QStringLiteral("Data/Data.mdb/in-the-way")));
        const QByteArray oldBytes = sha(f.mdb());
        // Every entry under the program folder, hidden ones included, relative and sorted, so the
        // before and after listings compare without depending on order.
        auto listing = [&] {
            QStringList all;
            QDirIterator it(f.program(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                all << QDir(f.program()).relativeFilePath(it.next());
            all.sort();
            return all;
        };
        const QStringList before = listing();

        // Runs the import directly rather than through importInto. That way keepCurrent only
        // records that it was called and writes nothing, so any change in the listing afterwards
        // comes from the import itself.
        LegacyImport::Source source;
        QString error;
        QVERIFY(LegacyImport::locate(f.oldFolder(), &source, &error));
        LegacyImport::Options o;
        o.programFolder = f.program();
        o.key = kKey;
        o.defaultPassword = QStringLiteral("888888");
        o.readerProgram = QStringLiteral(CLI_PATH);
        o.replace = true;
        bool keptCurrent = false;
        // The assignment yields true, so the callback also reports success.
        o.keepCurrent = [&](const QString&, QString*) { return keptCurrent = true; };
        LegacyImport::Summary summary;
        QCOMPARE(LegacyImport::run(source, o, {}, &summary, &error), LegacyImport::Result::Failed);
        QVERIFY(keptCurrent); // it did get as far as the rename
        // No leftover file, folder or renamed template.
        QCOMPARE(listing(), before);
        QVERIFY2(error.contains(QStringLiteral("没有做任何改动")), qPrintable(error));
        QFile delivered(newDir.filePath(QStringLiteral("Report/介绍信.fr3")));
        QVERIFY(delivered.open(QIODevice::ReadOnly));
        // The delivered template is back under its own name with its own bytes.
        QCOMPARE(delivered.readAll(), QByteArray("delivered"));
        QFile ini(newDir.filePath(QStringLiteral("RAZConfig.ini")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The settings file is byte for byte as before, not merged.
        QCOMPARE(ini.readAll(), settings);
        QCOMPARE(sha(f.mdb()), oldBytes);
    }

    // A page of long values zeroed: the rows whose memos it held come in with what could be read, each is
    // named, the summary does not call the import whole, and someone still holds every right.
    void damagedMemoPagesAreNamed_data() {
        // zeroed lists which of the five long-value pages are filled with zeros. memoKept is how
        // much of letter 2's 5021-character memo should survive. rightsLost says whether the
        // administrator's rights memo is lost.
        QTest::addColumn<QList<int>>("zeroed"); // indexes into the file's long-value pages, in file order
        QTest::addColumn<int>("memoKept");      // characters of the long memo that come in
        QTest::addColumn<bool>("rightsLost");
        // Pages in file order: letter 1's memo, letter 2's chain from its last piece back, the rights memo.
        QTest::newRow("middle of a chain") << QList<int>{2} << 2028 << false;
        // With the head page gone, nothing of the memo can be reached.
        QTest::newRow("head of a chain") << QList<int>{3} << 0 << false;
        // Letter 2's memo is intact; only the administrator's rights page is lost.
        QTest::newRow("the administrator's rights") << QList<int>{4} << 5021 << true;
        // Everything lost: letter 1's memo, all of letter 2's, and the rights.
        QTest::newRow("every page") << QList<int>{0, 1, 2, 3, 4} << 0 << true;
    }
    // Damages chosen pages of long values, imports, then checks what came in and who was named.
    // Whatever was lost, exactly one user must still hold every right.
    void damagedMemoPagesAreNamed() {
        QFETCH(QList<int>, zeroed);
        QFETCH(int, memoKept);
        QFETCH(bool, rightsLost);
        Folder f;
        auto tables = OfficeFixture::tables(1, 3);
        const QString memo = longMemo(5021);
        // Row 1 is the letter numbered 20010002, whose memo needs a chain of pages.
        OfficeFixture::setCell(tables, QStringLiteral("R_RefList"), 1, QStringLiteral("Memo"), memo);
        // Long enough for a page of its own; the first line of each key is the one that counts.
        OfficeFixture::setCell(tables, QStringLiteral("I_SysUser"), 0, QStringLiteral("Pur"), allRights().repeated(12));
        QVERIFY(writeFixture(f.mdb(), tables));
        QByteArray bytes = bytesOf(f.mdb());
        const QList<qsizetype> pages = longValuePages(bytes);
        // The data rows' page indexes assume exactly five long-value pages in this order.
        QCOMPARE(pages.size(), 5);
        for (int i : zeroed)
            bytes.replace(pages[i] * 4096, 4096, QByteArray(4096, '\0'));
        QVERIFY(put(f.mdb(), bytes));

        LegacyImport::Summary summary;
        QString error;
        // Damaged memos do not fail the import; what could be read comes in.
        QCOMPARE(importInto(f.oldFolder(), f.program(), false, &summary, &error), LegacyImport::Result::Done);
        const QString said = summary.describe(false);
        // The summary may not open with the plain "all imported" sentence.
        QVERIFY2(!said.startsWith(QStringLiteral("旧数据已导入。")), qPrintable(said));
        Database db;
        QVERIFY(db.open(f.target(), kKey, &error));
        QCOMPARE(value(db, QStringLiteral("SELECT Memo FROM R_RefList WHERE RefNumber='20010002'")).toString(), memo.left(memoKept));
        // Letter 2 is named exactly when its memo lost characters; letter 1 only when page 0,
        // which held its memo, was zeroed.
        QCOMPARE(said.contains(QStringLiteral("帐套 10 的介绍信 20010002")), memoKept < memo.size());
        QCOMPARE(said.contains(QStringLiteral("帐套 10 的介绍信 20010001")), zeroed.contains(0));
        QCOMPARE(said.contains(QStringLiteral("用户“系统管理员”")), rightsLost);
        // Only the rows whose pages were lost are named, each once.
        const int expectedCut = (memoKept < memo.size() ? 1 : 0) + (zeroed.contains(0) ? 1 : 0) + (rightsLost ? 1 : 0);
        QCOMPARE(summary.cut.size(), expectedCut);
        // Whatever was lost, one user holds all sixteen rights and can give them again.
        DbError why;
        // For each user, checks whether Pur holds all sixteen Pn=1 lines, and collects the names
        // of those that do.
        Statement users = db.prepare(QStringLiteral("SELECT Name, Pur, Pass FROM I_SysUser"), {}, &why);
        QStringList holders;
        while (users.step() == Statement::Row) {
            bool all = true;
            for (int i = 1; i <= 16; ++i)
                all = all && users.value(1).toString().contains(QStringLiteral("P%1=1\r\n").arg(i));
            if (all)
                holders << users.value(0).toString();
        }
        QCOMPARE(holders.size(), 1);
        if (rightsLost) {
            // When the rights are lost, a new user 系统管理员2 holds them all, is named in the summary,
            // and has an Argon2id password.
            QCOMPARE(holders.first(), QStringLiteral("系统管理员2"));
            QVERIFY2(said.contains(QStringLiteral("系统管理员2")), qPrintable(said));
            QVERIFY(value(db, QStringLiteral("SELECT Pass FROM I_SysUser WHERE Name='系统管理员2'")).toString().startsWith(QLatin1String("$argon2id$")));
        } else {
            // Otherwise the original administrator keeps them.
            QCOMPARE(holders.first(), QStringLiteral("系统管理员"));
        }
    }

    // The settings file an office copies in, in whatever its editor saved: converted to UTF-8 when it is the
    // program folder's own, merged when it comes from the old folder, and a dry run that says yes is kept.
    void settingsInEveryEncoding_data() {
        // Each row holds the same settings text in one encoding, and says whether it lies in the
        // program folder or the old one, which gives ten rows. UTF-16 always carries its
        // byte-order mark, and one UTF-8 row does too. GB18030 and the other UTF-8 row have none,
        // so they must be told apart by their bytes.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("sameFolder");
        const QString text = QStringLiteral("[System]\r\nBakData=1\r\n[Office]\r\nName=栎川建设\r\n");
        QStringEncoder gb("GB18030"), le(QStringConverter::Utf16LE), be(QStringConverter::Utf16BE);
        const QByteArray gbBytes = gb.encode(text), leBytes = le.encode(text), beBytes = be.encode(text);
        const QList<std::pair<const char*, QByteArray>> encodings = {
            {"GB18030", gbBytes},
            {"UTF-16LE", QByteArray("\xff\xfe") + leBytes},
            {"UTF-16BE", QByteArray("\xfe\xff") + beBytes},
            {"UTF-8 with mark", QByteArray("\xef\xbb\xbf") + text.toUtf8()},
            {"UTF-8", text.toUtf8()},
        };
        for (const auto& [name, bytes] : encodings) {
            QTest::addRow("%s in the program folder", name) << bytes << true;
            QTest::addRow("%s in the old folder", name) << bytes << false;
        }
    }
    void settingsInEveryEncoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, sameFolder);
        Folder f;
        // In the program folder: the old Data.mdb and its settings copied in, as the start-up question finds them.
        const QString folder = sameFolder ? f.program() : f.oldFolder();
        const QString mdb = QDir(folder).filePath(QStringLiteral("Data/Data.mdb"));
        QVERIFY(writeFixture(mdb, OfficeFixture::tables(1, 1)));
        QVERIFY(put(QDir(folder).filePath(QStringLiteral("RAZConfig.ini")), bytes));
        if (!sameFolder)
            QVERIFY(put(QDir(f.program()).filePath(QStringLiteral("RAZConfig.ini")), "[Database]\nKey=$QxMvLz$\n\n[System]\nBakData=0\n"));
        LegacyImport::Summary summary;
        QString error;
        // A dry run first, then the real import; the dry run must not disturb anything the real
        // run needs.
        QCOMPARE(importInto(folder, f.program(), true, &summary, &error), LegacyImport::Result::Done);
        QCOMPARE(importInto(folder, f.program(), false, &summary, &error), LegacyImport::Result::Done);
        const QByteArray now = bytesOf(QDir(f.program()).filePath(QStringLiteral("RAZConfig.ini")));
        QStringDecoder utf8(QStringConverter::Utf8);
        const QString text = utf8.decode(now);
        // The result must be valid UTF-8 with no byte-order mark. The hex dump shows what was
        // written.
        QVERIFY2(!utf8.hasError() && !now.startsWith("\xef\xbb\xbf"), now.toHex().constData());
        QSettings ini(QDir(f.program()).filePath(QStringLiteral("RAZConfig.ini")), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("Office/Name")).toString(), QStringLiteral("栎川建设"));
        QCOMPARE(ini.value(QStringLiteral("System/BakData")).toString(), QStringLiteral("1"));
        if (!sameFolder) {
            QCOMPARE(ini.value(QStringLiteral("Database/Key")).toString(), QStringLiteral("$QxMvLz$"));
            // The automatic backup the office had switched on stays on, and the summary says so.
            QVERIFY2(summary.describe(false).contains(QStringLiteral("BakData=1")), qPrintable(summary.describe(false)));
        }
    }

    // A settings file in no encoding the importer knows is left out with a word, by the dry run as by the import.
    void anUnreadableSettingsFileIsSkippedWithANote() {
        Folder f;
        QVERIFY(writeFixture(f.mdb(), OfficeFixture::tables(1, 1)));
        // Readable lines followed by bytes that no encoding the importer accepts can read.
        QVERIFY(put(QDir(f.oldFolder()).filePath(QStringLiteral("RAZConfig.ini")), QByteArray("[System]\r\nBakData=1\r\n") + QByteArray("\x81\x30\xff\xff", 4)));
        QVERIFY(put(QDir(f.program()).filePath(QStringLiteral("RAZConfig.ini")), "[System]\nBakData=0\n"));
        // The dry run and the real run must both report the file as unreadable and still succeed.
        for (bool dryRun : {true, false}) {
            LegacyImport::Summary summary;
            QString error;
            QCOMPARE(importInto(f.oldFolder(), f.program(), dryRun, &summary, &error), LegacyImport::Result::Done);
            QVERIFY2(summary.describe(dryRun).contains(QStringLiteral("编码无法识别")), qPrintable(summary.describe(dryRun)));
        }
        QSettings ini(QDir(f.program()).filePath(QStringLiteral("RAZConfig.ini")), QSettings::IniFormat);
        // The program's own value is kept; nothing from the unreadable file is merged.
        QCOMPARE(ini.value(QStringLiteral("System/BakData")).toString(), QStringLiteral("0"));
    }

    // Template rows must name a file in the program's Report folder, as every file a template names must.
    void templateRowsOutsideReportAreRefused_data() {
        // path is written into register row 0 of R_Report. registered says whether that row may
        // come in: only paths that stay inside Report do.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("registered");
        QTest::newRow("ordinary") << "Report\\介绍信.fr3" << true;
        QTest::newRow("in a sub-folder") << "Report\\分公司\\介绍信.fr3" << true;
        QTest::newRow("up and out") << "..\\..\\x.fr3" << false;
        QTest::newRow("up from Report") << "Report\\..\\..\\x.fr3" << false;
        QTest::newRow("the database") << "Report\\..\\Data\\Data.mdb" << false;
        QTest::newRow("drive letter") << "C:\\Windows\\x.fr3" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("network share") << "\\\\server\\share\\x.fr3" << false;
    }
    void templateRowsOutsideReportAreRefused() {
        QFETCH(QString, path);
        QFETCH(bool, registered);
        Folder f;
        auto tables = OfficeFixture::tables(1, 1);
        OfficeFixture::setCell(tables, QStringLiteral("R_Report"), 0, QStringLiteral("ReportPath"), path);
        QVERIFY(writeFixture(f.mdb(), tables));
        QVERIFY(put(QDir(f.oldFolder()).filePath(QStringLiteral("Report/介绍信.fr3")), "office's own"));
        QVERIFY(put(QDir(f.oldFolder()).filePath(QStringLiteral("Report/分公司/介绍信.fr3")), "branch"));
        // A file is placed outside Report too, so a refused row fails because of its path and not
        // because a file is missing.
        QVERIFY(put(QDir(f.oldFolder()).filePath(QStringLiteral("x.fr3")), "outside"));
        LegacyImport::Summary summary;
        QString error;
        QCOMPARE(importInto(f.oldFolder(), f.program(), false, &summary, &error), LegacyImport::Result::Done);
        Database db;
        QVERIFY(db.open(f.target(), kKey, &error));
        // Row 0 of R_Report has ID 1.
        QCOMPARE(value(db, QStringLiteral("SELECT COUNT(*) FROM R_Report WHERE ID=1")).toInt(), registered ? 1 : 0);
        QCOMPARE(value(db, QStringLiteral("SELECT COUNT(*) FROM R_Report WHERE ID=7")).toInt(), 1); // the other row stays
        // "未登记" appears exactly when the row is refused, and the refused path is quoted in the
        // summary.
        QCOMPARE(summary.describe(false).contains(QStringLiteral("未登记")), !registered);
        if (!registered)
            QVERIFY2(summary.describe(false).contains(path), qPrintable(summary.describe(false)));
    }

    // Letters whose account set the old file lacks come in, into a set made for them and named.
    void lettersOfAMissingSetComeIntoASetMadeForThem() {
        // Letters 0 and 4, one in each of the fixture's sets 10 and 20, are moved to set 99, which
        // the old file lacks.
        Folder f;
        auto tables = OfficeFixture::tables(2, 3);
        OfficeFixture::setCell(tables, QStringLiteral("R_RefList"), 0, QStringLiteral("ItemID"), qint64(99));
        OfficeFixture::setCell(tables, QStringLiteral("R_RefList"), 4, QStringLiteral("ItemID"), qint64(99));
        QVERIFY(writeFixture(f.mdb(), tables));
        LegacyImport::Summary summary;
        QString error;
        QCOMPARE(importInto(f.oldFolder(), f.program(), false, &summary, &error), LegacyImport::Result::Done);
        // No letter is dropped, and one set is added for them.
        QCOMPARE(summary.letters, 6);
        QCOMPARE(summary.accountSets, 3);
        const QString said = summary.describe(false);
        // The summary names set 99 and the year that was given to it.
        QVERIFY2(said.contains(QStringLiteral("帐套 99")) && said.contains(QStringLiteral("2006年")), qPrintable(said));
        Database db;
        QVERIFY(db.open(f.target(), kKey, &error));
        QCOMPARE(value(db, QStringLiteral("SELECT COUNT(*) FROM R_RefList WHERE ItemID=99")).toInt(), 2);
        // The new set's year, year text and company name are filled in.
        QCOMPARE(value(db, QStringLiteral("SELECT Year || '/' || YearText || '/' || CorpName FROM R_Item WHERE ItemID=99")).toString(),
                 QStringLiteral("2006/2006年/栎川建设有限公司"));
        // foreign_key_check returns no rows, so the value is null and its text empty.
        QCOMPARE(value(db, QStringLiteral("PRAGMA foreign_key_check")).toString(), QString());
    }

    // Two letters under one number in a set come in as they were, and are named.
    void twinsAreListed() {
        // Letters 0 to 2 are in set 10 and 3 to 5 in set 20. Row 2 takes row 0's number, making
        // twins in set 10.
        Folder f;
        auto tables = OfficeFixture::tables(2, 3);
        OfficeFixture::setCell(tables, QStringLiteral("R_RefList"), 2, QStringLiteral("RefNumber"), QStringLiteral("20010001"));
        // The same number in another set is no twin.
        OfficeFixture::setCell(tables, QStringLiteral("R_RefList"), 3, QStringLiteral("RefNumber"), QStringLiteral("20010001"));
        QVERIFY(writeFixture(f.mdb(), tables));
        LegacyImport::Summary summary;
        QString error;
        // A dry run is enough, since twins are reported while reading.
        QCOMPARE(importInto(f.oldFolder(), f.program(), true, &summary, &error), LegacyImport::Result::Done);
        const QString said = summary.describe(true);
        QVERIFY2(said.contains(QStringLiteral("帐套 10 中编号 20010001 的介绍信有 2 封")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("帐套 20 中编号")), qPrintable(said));
        // Both twins are counted; neither is dropped or merged.
        QCOMPARE(summary.letters, 6);
    }

    // A file cut short is called damaged, not someone else's database; the copy of the old file is the owner's.
    void aFileCutShortIsCalledDamaged_data() {
        // Each row keeps that percentage of the file from its start; for 50 the file is cut to
        // bytes.size() × 50 / 100 bytes.
        QTest::addColumn<int>("percent");
        for (int p : {5, 10, 25, 50, 90})
            QTest::addRow("%d %%", p) << p;
    }
    void aFileCutShortIsCalledDamaged() {
        QFETCH(int, percent);
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good.mdb"));
        // 2 sets of 300 letters make the file large enough that every cut leaves some pages.
        QVERIFY(writeFixture(good, OfficeFixture::tables(2, 300)));
        const QByteArray bytes = bytesOf(good);
        const QString cut = dir.filePath(QStringLiteral("cut.mdb"));
        QVERIFY(put(cut, bytes.left(bytes.size() * percent / 100)));
        LegacyImport::Summary summary;
        QString error;
        // A bare .mdb path is given, with a program folder that does not yet exist.
        QCOMPARE(importInto(cut, dir.filePath(QStringLiteral("p")), false, &summary, &error), LegacyImport::Result::Failed);
        // The error must not call the file a foreign database, and must say it is damaged or
        // incomplete.
        QVERIFY2(!error.contains(QStringLiteral("不是介绍信管理系统的数据库")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("损坏")) || error.contains(QStringLiteral("不完整")), qPrintable(error));
    }

    void theKeptOriginalIsForItsOwnerOnly() {
        Folder f;
        QVERIFY(writeFixture(f.mdb(), OfficeFixture::tables(1, 1)));
        // The source is readable by group and others, so the kept copy's permissions must not come
        // from it.
        QVERIFY(QFile::setPermissions(f.mdb(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        LegacyImport::Summary summary;
        QString error;
        QCOMPARE(importInto(f.oldFolder(), f.program(), false, &summary, &error), LegacyImport::Result::Done);
        // Neither group nor others may read or write the kept copy.
        QCOMPARE(QFile::permissions(summary.keptOriginal) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QCOMPARE(sha(summary.keptOriginal), sha(f.mdb()));
    }

    // Truncated and damaged files: every one fails or imports, none crashes, hangs or leaves a file behind.
    void damagedFilesNeverCrash() {
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good.mdb"));
        QVERIFY(writeFixture(good, OfficeFixture::tables(1, 3)));
        QFile g(good);
        QVERIFY(g.open(QIODevice::ReadOnly));
        const QByteArray bytes = g.readAll();
        g.close();
        QList<QByteArray> cases;
        // Four cuts: two pages and 77 bytes in, half, one page short, and one byte short.
        for (qsizetype cut : {qsizetype(4096 * 2 + 77), bytes.size() / 2, bytes.size() - 4096, bytes.size() - 1})
            cases << bytes.left(cut);
        // A fixed seed gives the same damage on every run.
        QRandomGenerator rng(20);
        for (int i = 0; i < 8; ++i) {
            QByteArray b = bytes;
            for (int k = 0; k < 8; ++k) {
                // Each offset lies between 4096 and the end of the file, so the first page is
                // never touched. One random bit is flipped at each of 8 offsets.
                const qsizetype at = 4096 + qsizetype(rng.bounded(int(b.size() - 4096)));
                b[at] = char(b[at] ^ char(1 << rng.bounded(8)));
            }
            cases << b;
        }
        int failed = 0;
        for (int i = 0; i < cases.size(); ++i) {
            // Each case has its own program folder and file, so a leftover from one case cannot
            // affect the next.
            const QString program = dir.filePath(QStringLiteral("p%1").arg(i));
            const QString mdb = dir.filePath(QStringLiteral("c%1.mdb").arg(i));
            QFile w(mdb);
            QVERIFY(w.open(QIODevice::WriteOnly));
            w.write(cases[i]);
            w.close();
            LegacyImport::Summary summary;
            QString error;
            const auto result = importInto(mdb, program, false, &summary, &error);
            // Refused is not accepted here, because these program folders hold no database.
            QVERIFY(result == LegacyImport::Result::Done || result == LegacyImport::Result::Failed);
            if (result == LegacyImport::Result::Failed) {
                ++failed;
                QVERIFY2(!error.isEmpty(), "a failure says why");
                // A failure leaves neither the new database nor its working file.
                QVERIFY(!QFileInfo::exists(QDir(program).filePath(QStringLiteral("Data/Data.mdb"))));
                QVERIFY(!QFileInfo::exists(QDir(program).filePath(QStringLiteral("Data/Data.mdb.import"))));
            }
        }
        // At least one case must fail, so the damage cannot all pass silently.
        QVERIFY(failed > 0);
    }

    // Found by cutting the file short: the last data pages of a table gone, the rest read as if whole.
    void aTableCutShortIsNotTakenAsWhole() {
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good.mdb"));
        // 1200 letters make the letters table span many data pages.
        QVERIFY(writeFixture(good, OfficeFixture::tables(1, 1200)));
        QFile g(good);
        QVERIFY(g.open(QIODevice::ReadOnly));
        const QByteArray bytes = g.readAll();
        g.close();
        const QString cut = dir.filePath(QStringLiteral("cut.mdb"));
        QFile w(cut);
        QVERIFY(w.open(QIODevice::WriteOnly));
        // Drops the last 40 pages, 163840 bytes.
        w.write(bytes.left(bytes.size() - 4096 * 40)); // the letters' last pages and everything after them
        w.close();
        LegacyImport::Summary summary;
        QString error;
        QCOMPARE(importInto(cut, dir.filePath(QStringLiteral("p")), false, &summary, &error), LegacyImport::Result::Failed);
        // The error must say that only part of the table was read, instead of treating the rest as
        // the whole table.
        QVERIFY2(error.contains(QStringLiteral("只读出")), qPrintable(error));
    }
};

// Runs the test object under QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestLegacyImport)
#include "tst_legacyimport.moc"
