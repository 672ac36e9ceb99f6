// intro-letters-cli import end to end: exit codes, messages, dry run, refusal and --replace.
#include "JetWriter.h"
#include "OfficeFixture.h"
#include "db/Database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// One CLI run: exit code and the standard output and error decoded as UTF-8.
struct Run {
    int code;
    QString out, err;
};
} // namespace

class TestLegacyCli : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Home of the program under test, passed through INTRO_LETTERS_HOME; target() is the database
    // the import creates there, and old() the old office folder holding the fixture.
    QString program() const { return m_dir.filePath(QStringLiteral("program")); }
    QString old() const { return m_dir.filePath(QStringLiteral("old")); }
    QString target() const { return m_dir.filePath(QStringLiteral("program/Data/Data.mdb")); }

    // Runs CLI_PATH with "import" before args and waits up to 120 seconds.
    Run cli(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("INTRO_LETTERS_HOME"), program());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CLI_PATH), QStringList{QStringLiteral("import")} + args);
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    // Counts letters in the imported database; -1 when it cannot be opened, so a missing database
    // fails every count comparison.
    qint64 letters() {
        Database db;
        QString error;
        if (!db.open(target(), QByteArrayLiteral("$QxMvLz$"), &error))
            return -1;
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM R_RefList"), {}, &error).toLongLong();
    }

private slots:
    // Writes 2 sets of 4 letters, the 8 that later checks expect. QtTest runs the slots in
    // declaration order within the one m_dir, so later tests rely on what earlier ones leave: no
    // database after the dry run, 8 letters after the import.
    void initTestCase() {
        QVERIFY(QDir().mkpath(old() + QStringLiteral("/Data")));
        QVERIFY(QDir().mkpath(program()));
        QString error;
        QVERIFY2(JetWriter::write(OfficeFixture::emptyJet4(), old() + QStringLiteral("/Data/Data.mdb"),
                                  OfficeFixture::tables(2, 4), &error), qPrintable(error));
    }

    // Exit 2 for no source, two sources and an unknown option.
    void usageIsExitTwo() {
        QCOMPARE(cli({}).code, 2);
        QCOMPARE(cli({old(), old()}).code, 2);
        QCOMPARE(cli({old(), QStringLiteral("--no-such-option")}).code, 2);
    }

    // A missing source gives exit 1 and must not create the target.
    void missingSourceIsRefusedInChinese() {
        const Run r = cli({m_dir.filePath(QStringLiteral("nowhere"))});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("找不到")), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(target()));
    }

    // The dry run reports the 8 letters but creates neither the database nor a Backup folder.
    void dryRunWritesNothing() {
        const Run r = cli({old(), QStringLiteral("--dry-run")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("试运行")) && r.out.contains(QStringLiteral("介绍信 8 封")), qPrintable(r.out));
        QVERIFY(!QFileInfo::exists(target()));
        QVERIFY(!QFileInfo::exists(program() + QStringLiteral("/Backup")));
    }

    // The first import succeeds with 2 sets and 8 letters.
    void importThenRefuseThenReplace() {
        Run r = cli({old()});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("帐套 2 个")), qPrintable(r.out));
        QCOMPARE(letters(), qint64(8));
        // A second time the database holds letters: refused, nothing changed.
        const QByteArray before = [&] {
            QFile f(target());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // Passing the .mdb file rather than its folder is still refused, since the database
        // already holds letters.
        r = cli({old() + QStringLiteral("/Data/Data.mdb")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("--replace")) && r.err.contains(QStringLiteral("8 封介绍信")), qPrintable(r.err));
        QFile f(target());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        f.close();
        // --replace keeps a checked copy of the current database first.
        r = cli({old(), QStringLiteral("--replace")});
        QCOMPARE(r.code, 0);
        // --replace must leave exactly one backup and name it in its output; the count stays 8
        // after the reimport.
        const QStringList kept = QDir(program() + QStringLiteral("/Backup")).entryList({QStringLiteral("恢复前自动备份*.bak")});
        QCOMPARE(kept.size(), 1);
        QVERIFY2(r.out.contains(kept.first()), qPrintable(r.out));
        QCOMPARE(letters(), qint64(8));
    }

    // A damaged office folder with a settings file saved as UTF-16: the dry run's yes holds for the import,
    // libmdb's English stays out of the clerk's sight, and the copy of the old file is the owner's alone.
    void aDamagedOfficeWithAUtf16SettingsFile() {
        // A separate home keeps this test's Backup folder apart from the first program folder.
        const QString office = m_dir.filePath(QStringLiteral("damaged"));
        const QString home = m_dir.filePath(QStringLiteral("program2"));
        QVERIFY(QDir().mkpath(office + QStringLiteral("/Data")) && QDir().mkpath(home));
        // One set with two letters: 20010001 with the long memo on a long-value page, and 20010002
        // with a short memo inside its row.
        auto tables = OfficeFixture::tables(1, 2);
        QString error;
        const QString mdb = office + QStringLiteral("/Data/Data.mdb");
        QVERIFY2(JetWriter::write(OfficeFixture::emptyJet4(), mdb, tables, &error), qPrintable(error));
        QFile f(mdb);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        int zeroed = 0;
        // Zeroes each page carrying the LVAL marker at its offset 4; exactly one exists because
        // only the first letter's memo exceeds 1000 bytes.
        for (qsizetype at = 0; at + 4096 <= bytes.size(); at += 4096)
            if (bytes.mid(at + 4, 4) == "LVAL") {
                bytes.replace(at, 4096, QByteArray(4096, '\0'));
                ++zeroed;
            }
        QCOMPARE(zeroed, 1); // the first letter's long memo
        QVERIFY(f.seek(0) && f.write(bytes) == bytes.size());
        f.close();
        QFile ini(office + QStringLiteral("/RAZConfig.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        const QString text = QStringLiteral("[System]\r\nBakData=1\r\n");
        // The FF FE mark followed by the string's UTF-16 units as held in memory.
        ini.write(QByteArray("\xff\xfe") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
        ini.close();

        // Same as cli, but against the second home.
        auto run = [&](const QStringList& args) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("INTRO_LETTERS_HOME"), home);
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(CLI_PATH), QStringList{QStringLiteral("import")} + args);
            p.waitForFinished(120000);
            return Run{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
        };
        // Dry run and real import must give the same outcome: exit 0, output naming set 10's
        // letter 20010001 with a failure notice, nothing about 20010002, and no libmdb warnings on
        // standard error.
        for (const QStringList& args : {QStringList{office, QStringLiteral("--dry-run")}, QStringList{office}}) {
            const Run r = run(args);
            QCOMPARE(r.code, 0);
            QVERIFY2(r.out.contains(QStringLiteral("帐套 10 的介绍信 20010001")) && r.out.contains(QStringLiteral("未能")), qPrintable(r.out));
            QVERIFY2(!r.out.contains(QStringLiteral("20010002")), qPrintable(r.out)); // its short memo lives in its row, whole
            QVERIFY2(!r.err.contains(QStringLiteral("memo")) && !r.err.contains(QStringLiteral("Warning")), qPrintable(r.err));
        }
        // The import keeps exactly one copy of the old database, with no read or write permission
        // for group or others.
        const QStringList kept = QDir(home + QStringLiteral("/Backup")).entryList({QStringLiteral("旧版数据库*.mdb")});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(QFile::permissions(home + QStringLiteral("/Backup/") + kept.first()) &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }

    // 8192 bytes of 'x' are not a Jet file; even with --replace the CLI exits 1, and the earlier
    // import's 8 letters remain.
    void notAnAccessFileIsExitOne() {
        const QString bad = m_dir.filePath(QStringLiteral("bad.mdb"));
        QFile w(bad);
        QVERIFY(w.open(QIODevice::WriteOnly));
        w.write(QByteArray(8192, 'x'));
        w.close();
        const Run r = cli({bad, QStringLiteral("--replace")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("不是 Access 数据库")), qPrintable(r.err));
        QCOMPARE(letters(), qint64(8));
    }
};

// Runs the slots without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestLegacyCli)
#include "tst_legacycli.moc"
