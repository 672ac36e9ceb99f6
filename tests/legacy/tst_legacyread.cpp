// The reading layer on real files written by Access itself, checked cell by cell against mdbtools' own
// mdb-export: kinds, Unicode compression, overflow rows, an encoded file and Jet 3.
#include "legacy/AccessFile.h"
#include "legacy/LegacyFormat.h"
#include "legacy/LegacyValues.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <cmath>

using LegacyValues::SourceValue;

namespace {

// Each test appends a file name to this folder, which is built from TEST_DATA_DIR, a path fixed at
// build time.
const QString kDir = QStringLiteral(TEST_DATA_DIR "/legacy-mdb/");

// mdb-export with separators no test text holds, text-like fields in quotes (so a null is an empty unquoted field).
QList<QStringList> exported(const QString& file, const QString& table) {
    QProcess p;
    // -H drops the header line, -d and -R set the column and row separators, and -T fixes the date
    // format, so each DateTime cell begins with text that jetDateToText can be matched against.
    p.start(QStringLiteral("mdb-export"), {QStringLiteral("-H"), QStringLiteral("-d"), QStringLiteral("<|col|>"), QStringLiteral("-R"),
                                           QStringLiteral("<|row|>"), QStringLiteral("-T"), QStringLiteral("%Y-%m-%d %H:%M:%S"),
                                           file, table});
    // Waits at most 60 seconds; if it times out or the program is missing, whatever output was
    // read, possibly none, is returned, and the caller's row count comparison then fails.
    p.waitForFinished(60000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QList<QStringList> rows;
    // The output ends with a row separator, so the last piece of the split is empty and is
    // skipped.
    for (const QString& r : out.split(QStringLiteral("<|row|>"))) {
        if (r.isEmpty())
            continue;
        rows << r.split(QStringLiteral("<|col|>"));
    }
    return rows;
}

// What mdb-export prints for a value, compared the way its printing allows.
bool matches(const SourceValue& v, const QString& cell, QString* why) {
    using namespace LegacyValues;
    // An invalid QVariant is a null, so it matches only an empty cell; why is filled before each
    // return so the caller can show it when the match fails.
    if (!v.value.isValid()) {
        *why = QStringLiteral("null vs %1").arg(cell);
        return cell.isEmpty();
    }
    switch (v.type) {
    case Text:
    case Memo: {
        QString t = v.value.toString();
        // mdb-export doubles quotes inside quoted text, so the read text is escaped the same way
        // before comparing: a"b must appear as "a""b".
        t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        *why = QStringLiteral("text %1 vs %2").arg(t, cell);
        return cell == QLatin1Char('"') + t + QLatin1Char('"');
    }
    case Bool: case Byte: case Integer: case LongInteger:
        *why = QStringLiteral("%1 vs %2").arg(v.value.toLongLong()).arg(cell);
        return cell == QString::number(v.value.toLongLong());
    case Money:
        *why = QStringLiteral("%1 vs %2").arg(moneyToText(v.value.toLongLong()), cell);
        // Money goes through moneyToText and is then parsed as a double, so the number of decimals
        // mdb-export prints does not matter; the allowed difference is an absolute 1e-9.
        return std::fabs(moneyToText(v.value.toLongLong()).toDouble() - cell.toDouble()) < 1e-9;
    case Float: case Double: {
        const double a = v.value.toDouble(), b = cell.toDouble();
        *why = QStringLiteral("%1 vs %2").arg(a, 0, 'g', 17).arg(cell);
        // The tolerance is relative for large values and absolute below 1: for a = 2000 it allows
        // 0.002, and for a = 0.5 it allows 1e-6.
        return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a));
    }
    case DateTime: {
        QString d;
        *why = QStringLiteral("%1 vs %2").arg(v.value.toDouble()).arg(cell);
        // The cell may be quoted or carry more text after the date, so d only has to be a prefix,
        // either bare or after a quote; a day number that jetDateToText cannot render never
        // matches.
        return jetDateToText(v.value.toDouble(), &d) && (cell.startsWith(d) || cell.startsWith(QLatin1Char('"') + d));
    }
    case Numeric:
        *why = QStringLiteral("%1 vs %2").arg(v.value.toString(), cell);
        // Both sides are parsed from text and compared as exact doubles.
        return v.value.toString().toDouble() == cell.toDouble();
    }
    // A type that none of the cases handles never matches.
    return false;
}

} // namespace

class TestLegacyRead : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Runs once before any test; every comparison depends on mdb-export, so without it the
        // whole run fails instead of some tests passing vacuously.
        if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
            QFAIL("mdb-export (package mdbtools) is needed to check what the reader reads");
    }

    void header_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::newRow("jet4") << "types-jet4.mdb" << int(LegacyFormat::Kind::Jet4);
        QTest::newRow("jet3") << "tables-jet3.mdb" << int(LegacyFormat::Kind::Jet3);
        QTest::newRow("encoded") << "encoded-jet4.mdb" << int(LegacyFormat::Kind::Jet4);
        QTest::newRow("README is no database") << "README.md" << int(LegacyFormat::Kind::NotJet);
    }
    void header() {
        QFETCH(QString, file);
        QFETCH(int, kind);
        // sniff judges the file by its header; the README row shows that a file that is not a
        // database comes back as NotJet.
        QCOMPARE(int(LegacyFormat::sniff(kDir + file)), kind);
    }
    void aceAndDamagedHeaders() {
        // 20 bytes taken from the literal plus 12 bytes of 0x02 give a 32-byte header.
        QByteArray h = QByteArray("\x00\x01\x00\x00Standard ACE DB\x00", 20) + QByteArray(12, '\x02');
        QCOMPARE(LegacyFormat::sniffHeader(h), LegacyFormat::Kind::Ace);
        // Cut to 10 bytes, the header is too short to be recognized.
        QCOMPARE(LegacyFormat::sniffHeader(h.left(10)), LegacyFormat::Kind::NotJet);
        // Changing one byte inside the signature text makes the same header unrecognized.
        h[5] = 'X';
        QCOMPARE(LegacyFormat::sniffHeader(h), LegacyFormat::Kind::NotJet);
        // A SQLite header padded to the same 32 bytes is refused as well.
        QCOMPARE(LegacyFormat::sniffHeader(QByteArray("SQLite format 3\0", 16) + QByteArray(16, 0)), LegacyFormat::Kind::NotJet);
    }

    void sameAsMdbExport_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("minRows");
        QTest::newRow("kinds") << "types-jet4.mdb" << 1;
        QTest::newRow("unicode compression") << "unicode-compressed-jet4.mdb" << 2;
        QTest::newRow("overflow rows") << "overflow-rows-jet4.mdb" << 2;
        QTest::newRow("numeric") << "numeric-jet4.mdb" << 1;
        QTest::newRow("jet3") << "tables-jet3.mdb" << 1;
        QTest::newRow("encoded") << "encoded-jet4.mdb" << 2;
    }
    void sameAsMdbExport() {
        QFETCH(QString, file);
        QFETCH(int, minRows);
        AccessFile f;
        QString error;
        QVERIFY2(f.open(kDir + file, &error), qPrintable(error));
        QVERIFY(!f.tableNames().isEmpty());
        qint64 total = 0;
        for (const QString& table : f.tableNames()) {
            AccessFile::Table def;
            QVERIFY2(f.describe(table, &def, &error), qPrintable(error));
            QList<int> wanted;
            // Only columns of known source types are read; position k in each delivered row is
            // column wanted[k], which is also that column's index among the exported cells.
            for (int i = 0; i < def.columns.size(); ++i)
                if (LegacyValues::isKnownSourceType(def.columns[i].type))
                    wanted << i;
            const QList<QStringList> expected = exported(kDir + file, table);
            qint64 rows = 0;
            // The callback gets row numbers counting from 1; returning false with err set stops
            // the read, and read then returns false with that text in error.
            const bool ok = f.read(table, wanted, [&](qint64 n, const QList<SourceValue>& row, QString* err) {
                // A row beyond the exported count fails at once, before expected is indexed out of
                // range.
                if (n > expected.size()) {
                    *err = QStringLiteral("more rows than mdb-export");
                    return false;
                }
                const QStringList& cells = expected[n - 1];
                for (int k = 0; k < wanted.size(); ++k) {
                    QString why;
                    // A whole file's memos are whole: the length each announces is the length found.
                    if (row[k].cut) {
                        *err = QStringLiteral("%1 row %2 column %3 taken as damaged").arg(table).arg(n).arg(def.columns[wanted[k]].name);
                        return false;
                    }
                    // cells.value returns an empty string for a missing index, and an empty string
                    // matches only a null.
                    if (!matches(row[k], cells.value(wanted[k]), &why)) {
                        *err = QStringLiteral("%1 row %2 column %3: %4").arg(table).arg(n).arg(def.columns[wanted[k]].name, why);
                        return false;
                    }
                }
                // rows holds the last row number delivered, so after the read it equals the count
                // of rows read.
                rows = n;
                return true;
            }, &error);
            QVERIFY2(ok, qPrintable(error));
            // Catches a reader that stops early, which the callback alone cannot detect.
            QCOMPARE(rows, qint64(expected.size()));
            // The importer trusts the definition's row count to tell a damaged table from a whole one.
            QCOMPARE(def.declaredRows, rows);
            total += rows;
        }
        // minRows is checked against the total over all tables in the file, not against each
        // table.
        QVERIFY(total >= minRows);
    }

    void unicodeCompressedTextIsNotAscii() {
        AccessFile f;
        QString error;
        QVERIFY(f.open(kDir + QStringLiteral("unicode-compressed-jet4.mdb"), &error));
        AccessFile::Table def;
        QVERIFY(f.describe(f.tableNames().first(), &def, &error));
        QList<int> wanted;
        // Only Text and Memo columns are read, since only they can hold characters beyond Latin-1.
        for (int i = 0; i < def.columns.size(); ++i)
            if (def.columns[i].type == LegacyValues::Text || def.columns[i].type == LegacyValues::Memo)
                wanted << i;
        bool wide = false;
        QVERIFY(f.read(def.name, wanted, [&](qint64, const QList<SourceValue>& row, QString*) {
            for (const SourceValue& v : row)
                for (QChar c : v.value.toString())
                    wide = wide || c.unicode() > 0xff;
            return true;
        }, &error));
        QVERIFY2(wide, "the file holds text beyond Latin-1");
    }

    void unknownKindIsRefusedByName() {
        // types-jet4 has no OLE column, but asking for a column index that is not there must not crash.
        AccessFile f;
        QString error;
        QVERIFY(f.open(kDir + QStringLiteral("types-jet4.mdb"), &error));
        // Index 9999 is past any column, so read must fail and report the problem instead of
        // calling back.
        QVERIFY(!f.read(f.tableNames().first(), {9999}, [](qint64, const QList<SourceValue>&, QString*) { return true; }, &error));
        // The error must name the table it was reading.
        QVERIFY(error.contains(f.tableNames().first()));
    }
};

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestLegacyRead)
#include "tst_legacyread.moc"
