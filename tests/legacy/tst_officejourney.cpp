// The way an office takes from its old program to a database server, through the command-line tool each
// step, with every value compared at each step: the old folder is imported, an imported letter is printed on
// every delivered template, a backup is made and restored over a changed database, the register goes to the
// server and comes back.
#include "JetWriter.h"
#include "OfficeFixture.h"
#include "db/Database.h"
#include "db/RecordSet.h"
#include "support/PgTestServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

namespace {

// The key passed on every open of the file database and later written into the settings for the
// server run.
const QByteArray kKey = QByteArrayLiteral("$QxMvLz$");

// Every table the office keeps, each in an order both engines give alike (every column, left to right).
const QStringList kTables = {QStringLiteral("R_Item"),       QStringLiteral("R_RefList"),  QStringLiteral("R_Corp"),
                             QStringLiteral("R_Report"),     QStringLiteral("W_Report"),   QStringLiteral("I_SysUser"),
                             QStringLiteral("E_Client"),     QStringLiteral("E_Transactor"), QStringLiteral("E_Auditing"),
                             QStringLiteral("E_XMJL"),       QStringLiteral("E_JSFZR"),    QStringLiteral("E_SGR"),
                             QStringLiteral("E_ZJR"),        QStringLiteral("E_AQR"),      QStringLiteral("S_ColConfig")};

// All values of the listed tables: lower-cased column names and rows in a fixed order, so two
// databases can be compared cell by cell.
struct Snapshot {
    QMap<QString, QStringList> columns;
    QMap<QString, QList<QVariantList>> rows;
};

// For each table a query with WHERE 1 = 0 reads only the column list, then the rows are read
// sorted by every column position, so both engines return them in the same order. It stops at the
// first failed query, with the snapshot partly filled.
bool take(Database& db, Snapshot* shot, QString* error) {
    for (const QString& table : kTables) {
        RecordSet probe(db);
        if (!probe.open(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table), {}, error))
            return false;
        QStringList order, names;
        for (int c = 0; c < probe.fieldCount(); ++c) {
            order << QString::number(c + 1);
            // Names are lower-cased so engines that report a column's name in different letter
            // case still compare equal.
            names << probe.fieldName(c).toLower();
        }
        RecordSet rs(db);
        if (!rs.open(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order.join(QLatin1Char(','))), {}, error))
            return false;
        shot->columns[table] = names;
        QList<QVariantList>& rows = shot->rows[table];
        for (int r = 0; r < rs.recordCount(); ++r) {
            QVariantList row;
            for (int c = 0; c < rs.fieldCount(); ++c)
                row << rs.value(r, c);
            rows << row;
        }
    }
    return true;
}

// Nulls match only nulls; otherwise two values match when their string forms are equal, so a whole
// number and the text of the same digits count as the same.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() != b.isNull())
        return false;
    if (a.isNull())
        return true;
    // If either side is a double both are compared bit for bit, so even 0.0 and -0.0 differ.
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0; // to the last bit: an amount that moved is a fault
    }
    return a.toString() == b.toString();
}

// Empty when both hold the same rows and values, else the first difference.
QString difference(const Snapshot& a, const Snapshot& b) {
    for (const QString& table : kTables) {
        if (a.columns.value(table) != b.columns.value(table))
            return QStringLiteral("%1: columns %2 / %3").arg(table, a.columns.value(table).join(QLatin1Char(',')),
                                                          b.columns.value(table).join(QLatin1Char(',')));
        const auto& x = a.rows.value(table);
        const auto& y = b.rows.value(table);
        if (x.size() != y.size())
            return QStringLiteral("%1: %2 rows / %3 rows").arg(table).arg(x.size()).arg(y.size());
        for (qsizetype r = 0; r < x.size(); ++r)
            for (qsizetype c = 0; c < x[r].size(); ++c)
                if (!sameValue(x[r][c], y[r].value(c)))
                    return QStringLiteral("%1 row %2 %3: %4 / %5")
                        .arg(table).arg(r).arg(a.columns[table][c], x[r][c].toString(), y[r].value(c).toString());
    }
    return {};
}

// One command-line run: its exit code, -1 when the process did not exit normally, and its output
// and error text.
struct Run {
    int code = -1;
    QString out, err;
};

// Extracts a PDF's text with pdftotext, waiting up to a minute, and removes every space so layout
// spacing cannot change a match or a comparison.
QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QLatin1Char(' '));
}

} // namespace

class TestOfficeJourney : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString program() const { return m_dir.filePath(QStringLiteral("program")); }
    QString old() const { return m_dir.filePath(QStringLiteral("old")); }
    QString database() const { return m_dir.filePath(QStringLiteral("program/Data/Data.mdb")); }

    // Runs the tool with INTRO_LETTERS_HOME set to the program folder, so every command works on
    // the program's settings and database, and waits up to five minutes.
    Run cli(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("INTRO_LETTERS_HOME"), program());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CLI_PATH), args);
        p.waitForFinished(300000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // Snapshots the program's file database with kKey, printing the error through qWarning when
    // opening or reading fails.
    bool snapshotOfFile(Snapshot* shot) {
        Database db;
        QString error;
        if (!db.open(database(), kKey, &error) || !take(db, shot, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        return true;
    }

private slots:
    void oldFolderToServerAndBack() {
        // The whole journey needs the PostgreSQL test cluster and pdftotext; without either it
        // fails at once.
        QVERIFY2(PgTestServer::available(), "the throwaway PostgreSQL cluster is not running");
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty());

        // The old office: two account sets of letters and powers of attorney, every table of the old program.
        auto tables = OfficeFixture::tables(2, 4);
        // Two sets of four letters make the eight letters the import must report.
        const int lettersPerSet = 4;
        for (int r = 0; r < 2 * lettersPerSet; ++r)
            OfficeFixture::setCell(tables, QStringLiteral("R_RefList"), r, QStringLiteral("DateEnd"), QVariant(38783.0 + r));
        QString error;
        QVERIFY(QDir().mkpath(old() + QStringLiteral("/Data")));
        QVERIFY2(JetWriter::write(OfficeFixture::emptyJet4(), old() + QStringLiteral("/Data/Data.mdb"), tables, &error), qPrintable(error));
        QFile oldIni(old() + QStringLiteral("/RAZConfig.ini"));
        QVERIFY(oldIni.open(QIODevice::WriteOnly));
        // The old folder gets its own settings file beside its data folder.
        oldIni.write("[System]\r\nBakData=1\r\n");
        oldIni.close();
        // The program as delivered: its templates and settings, no database yet.
        QVERIFY(QDir().mkpath(program() + QStringLiteral("/Report")));
        QDirIterator delivered(QStringLiteral(SOURCE_ROOT "/data/Report"), {QStringLiteral("*.fr3")}, QDir::Files);
        QStringList templates;
        while (delivered.hasNext()) {
            const QString from = delivered.next();
            templates << delivered.fileName();
            QVERIFY(QFile::copy(from, program() + QStringLiteral("/Report/") + delivered.fileName()));
        }
        // At least four templates must have been found, so the print step cannot pass on an empty
        // folder.
        QVERIFY(templates.size() >= 4);
        QVERIFY(QFile::copy(QStringLiteral(SOURCE_ROOT "/data/RAZConfig.ini"), program() + QStringLiteral("/RAZConfig.ini")));
        // The copied settings file is made writable by its owner, so step 4 can overwrite it.
        QVERIFY(QFile::setPermissions(program() + QStringLiteral("/RAZConfig.ini"), QFile::ReadOwner | QFile::WriteOwner));

        // 1. Import: every letter comes in with the old file's texts and amounts.
        Run r = cli({QStringLiteral("import"), old()});
        QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
        // The import output must report the count of eight letters.
        QVERIFY2(r.out.contains(QStringLiteral("介绍信 8 封")), qPrintable(r.out));
        QVERIFY2(!r.err.contains(QStringLiteral("Warning")), qPrintable(r.err));
        Snapshot imported;
        QVERIFY(snapshotOfFile(&imported));
        const JetWriter::Table* letters = OfficeFixture::find(tables, QStringLiteral("R_RefList"));
        const QStringList letterColumns = imported.columns[QStringLiteral("R_RefList")];
        QCOMPARE(imported.rows[QStringLiteral("R_RefList")].size(), letters->rows.size());
        for (int c = 0; c < letters->columns.size(); ++c) {
            if (letters->columns[c].kind != JetWriter::Text && letters->columns[c].kind != JetWriter::Memo)
                continue;
            // Columns are found by lower-cased name, since the snapshot stores names that way.
            const int mine = int(letterColumns.indexOf(letters->columns[c].name.toLower()));
            QVERIFY2(mine >= 0, qPrintable(letters->columns[c].name));
            // The fixture's letters are in number order within their sets, as the snapshot sorts them.
            for (int row = 0; row < letters->rows.size(); ++row)
                QVERIFY2(sameValue(imported.rows[QStringLiteral("R_RefList")][row][mine], letters->rows[row][c]),
                         qPrintable(QStringLiteral("letter %1 %2").arg(row).arg(letters->columns[c].name)));
        }
        double sum = 0;
        for (const QVariantList& row : imported.rows[QStringLiteral("R_RefList")])
            sum += row[letterColumns.indexOf(QStringLiteral("countcost"))].toDouble();
        // The expected total is eight times 1234567.895 plus 0.0028 from the summed r / 10000
        // terms; QCOMPARE on doubles allows a small relative fuzz.
        QCOMPARE(sum, 8 * 1234567.895 + (0 + 1 + 2 + 3 + 4 + 5 + 6 + 7) / 10000.0);

        // 2. Print an imported letter of the second set on every delivered template, as the clerk's preview does.
        for (const QString& name : std::as_const(templates)) {
            const QString pdf = m_dir.filePath(name + QStringLiteral(".pdf"));
            r = cli({QStringLiteral("render"), QStringLiteral("--template"), program() + QStringLiteral("/Report/") + name,
                     QStringLiteral("--account"), QStringLiteral("20"), QStringLiteral("--letter"), QStringLiteral("20020003"),
                     QStringLiteral("--out"), pdf});
            QVERIFY2(r.code == 0, qPrintable(name + QLatin1Char(' ') + r.err));
            const QString text = pdfText(pdf);
            QVERIFY2(!text.trimmed().isEmpty(), qPrintable(name));
            // Only these two templates are checked for a text of the printed letter, matched with
            // spaces removed as pdfText gives it.
            if (name == QLatin1String("介绍信.fr3") || name == QLatin1String("法人委托书.fr3"))
                QVERIFY2(text.contains(QStringLiteral("建设单位6")) || text.contains(QStringLiteral("第6号工程")), qPrintable(name + text));
        }

        // 3. Backup, a change, restore: the database is the imported one again.
        const QString bak = m_dir.filePath(QStringLiteral("office.bak"));
        r = cli({QStringLiteral("backup"), QStringLiteral("--out"), bak});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        {
            Database db;
            QVERIFY(db.open(database(), kKey, &error));
            QVERIFY(db.exec(QStringLiteral("DELETE FROM R_RefList WHERE ItemID = 10"), {}, &error));
            QVERIFY(db.exec(QStringLiteral("UPDATE R_Corp SET CorpName = '改过'"), {}, &error));
        }
        Snapshot changed;
        QVERIFY(snapshotOfFile(&changed));
        QVERIFY(!difference(imported, changed).isEmpty());
        r = cli({QStringLiteral("restore"), bak});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        Snapshot restored;
        QVERIFY(snapshotOfFile(&restored));
        // The difference is computed again for the message, so a failure reports the first
        // differing table, row or column.
        QVERIFY2(difference(imported, restored).isEmpty(), qPrintable(difference(imported, restored)));

        // 4. To the server: the same rows there, and the same letter prints from it.
        const ServerSettings s = PgTestServer::freshDatabase(false, &error);
        QVERIFY2(!s.name.isEmpty(), qPrintable(error));
        QFile ini(program() + QStringLiteral("/RAZConfig.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Opening with WriteOnly truncates the file, so the settings become only this database
        // section pointing at the fresh server database.
        ini.write(QStringLiteral("[Database]\nKey=%1\nEngine=postgresql\nHost=%2\nPort=%3\nName=%4\nUser=%5\n")
                      .arg(QString::fromLatin1(kKey), s.host, s.port, s.name, s.user).toUtf8());
        ini.close();
        r = cli({QStringLiteral("migrate"), QStringLiteral("--to"), QStringLiteral("postgresql")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        {
            Database server;
            // The server is read directly, not through the tool, so the check does not depend on
            // the tool's own reading.
            QVERIFY2(server.openServer(s, &error), qPrintable(error));
            Snapshot there;
            QVERIFY2(take(server, &there, &error), qPrintable(error));
            QVERIFY2(difference(imported, there).isEmpty(), qPrintable(difference(imported, there)));
        }
        const QString fromServer = m_dir.filePath(QStringLiteral("server.pdf"));
        r = cli({QStringLiteral("render"), QStringLiteral("--template"), program() + QStringLiteral("/Report/介绍信.fr3"),
                 QStringLiteral("--account"), QStringLiteral("20"), QStringLiteral("--letter"), QStringLiteral("20020003"),
                 QStringLiteral("--out"), fromServer});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The letter printed from the server must give the same text as the one printed from the
        // file in step 2, which wrote that template's PDF under its name plus .pdf.
        QCOMPARE(pdfText(fromServer), pdfText(m_dir.filePath(QStringLiteral("介绍信.fr3.pdf"))));

        // 5. And back to a file (the one there is kept beside): every value as imported.
        r = cli({QStringLiteral("migrate"), QStringLiteral("--to"), QStringLiteral("file"), QStringLiteral("--replace")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        Snapshot back;
        QVERIFY(snapshotOfFile(&back));
        QVERIFY2(difference(imported, back).isEmpty(), qPrintable(difference(imported, back)));
    }
};

// Runs the journey under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestOfficeJourney)
#include "tst_officejourney.moc"
