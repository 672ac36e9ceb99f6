// Start-up finds an old Access file as its database: the clerk's Yes, No and 取消.
#include "JetWriter.h"
#include "OfficeFixture.h"
#include "core/AppSettings.h"
#include "core/DataCon.h"
#include "legacy/LegacyStartup.h"
#include "support/PromptScript.h"
#include "ui/Prompt.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
QByteArray sha(const QString& path) {
    // A file that cannot be opened hashes to an empty array, which never equals the hash of a file
    // that exists.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}
} // namespace

class TestLegacyStartup : public QObject {
    Q_OBJECT
    struct World {
        // Each World has its own temporary folder holding Data/Data.mdb, and the prompts are
        // answered by the script instead of a person.
        QTemporaryDir dir;
        PromptScript script;
        Prompt prompt;
        QString db() const { return dir.filePath(QStringLiteral("Data/Data.mdb")); }
        World(int sets, int perSet) {
            prompt.setBackend(&script);
            QDir().mkpath(dir.filePath(QStringLiteral("Data")));
            QString error;
            // The fixture writes sets × perSet letters into the Jet 4 file; a failed write only
            // warns, so the test's own checks are the ones that fail.
            if (!JetWriter::write(OfficeFixture::emptyJet4(), db(), OfficeFixture::tables(sets, perSet), &error))
                qWarning("%s", qPrintable(error));
        }
        // The destructor body runs before any member is destroyed, so prompt gives up its pointer
        // to script while script still exists.
        ~World() { prompt.setBackend(nullptr); }
    };

private slots:
    void yesConvertsAndTheProgramOpensIt() {
        World w(2, 3);
        const QByteArray original = sha(w.db());
        // The queued Yes answers the conversion question.
        w.script.answer(Prompt::Yes);
        const AppSettings settings(w.dir.path());
        QCOMPARE(LegacyStartup::offerConversion(w.dir.path(), settings, w.prompt, nullptr, QStringLiteral(CLI_PATH)), LegacyStartup::Outcome::Converted);
        // At least two prompts: the question first and a report last.
        QVERIFY(w.script.shown.size() >= 2);
        const auto& question = w.script.shown.first();
        QCOMPARE(question.title, QStringLiteral("提示"));
        QVERIFY2(question.text.contains(QDir::toNativeSeparators(w.db())) && question.text.contains(QStringLiteral("KB")),
                 qPrintable(question.text));
        QVERIFY(question.buttons & Prompt::Yes);
        // The World was built with 2 sets of 3, so the final report must give the count 2 × 3 = 6.
        QVERIFY2(w.script.lastText().contains(QStringLiteral("介绍信 6 封")), qPrintable(w.script.lastText()));
        // The original is kept byte for byte, and the program opens what took its place.
        const QStringList kept = QDir(w.dir.filePath(QStringLiteral("Backup"))).entryList({QStringLiteral("旧版*.mdb")});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(sha(w.dir.filePath(QStringLiteral("Backup/")) + kept.first()), original);
        TDataFrmCon data;
        QVERIFY(data.DataModuleCreate(w.dir.path(), settings, w.prompt));
        QString error;
        // The converted database opens and R_RefList holds the same 6 rows.
        QCOMPARE(data.ADOConData.scalar(QStringLiteral("SELECT COUNT(*) FROM R_RefList"), {}, &error).toInt(), 6);
        // A second start finds this program's database and asks nothing.
        const int asked = int(w.script.shown.size());
        QCOMPARE(LegacyStartup::offerConversion(w.dir.path(), settings, w.prompt, nullptr, QStringLiteral(CLI_PATH)), LegacyStartup::Outcome::NotLegacy);
        QCOMPARE(int(w.script.shown.size()), asked);
    }

    // The old program's settings file copied in with its database: in the Chinese code page, converted with it.
    void theOldSettingsFileIsConvertedWithTheDatabase() {
        World w(1, 1);
        QFile ini(w.dir.filePath(QStringLiteral("RAZConfig.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        QStringEncoder gb("GB18030");
        // The settings are written as GB18030 bytes, with CRLF line ends.
        const QByteArray old = gb.encode(QStringLiteral("[System]\r\nBakData=1\r\n[Office]\r\nTitle=栎川建设介绍信\r\n"));
        ini.write(old);
        ini.close();
        w.script.answer(Prompt::Yes);
        QCOMPARE(LegacyStartup::offerConversion(w.dir.path(), AppSettings(w.dir.path()), w.prompt, nullptr, QStringLiteral(CLI_PATH)),
                 LegacyStartup::Outcome::Converted);
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray now = ini.readAll();
        // After conversion the same text, line ends included, is stored as UTF-8.
        QCOMPARE(now, QStringLiteral("[System]\r\nBakData=1\r\n[Office]\r\nTitle=栎川建设介绍信\r\n").toUtf8());
        // AppSettings can now read the converted file.
        QCOMPARE(AppSettings(w.dir.path()).bakData(), 1);
        // The old bytes are kept beside the old database.
        QFile kept(w.dir.filePath(QStringLiteral("Backup/旧版RAZConfig.ini")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), old);
    }

    void noLeavesTheFileAsItIs() {
        World w(1, 2);
        const QByteArray original = sha(w.db());
        w.script.answer(Prompt::No);
        QCOMPARE(LegacyStartup::offerConversion(w.dir.path(), AppSettings(w.dir.path()), w.prompt, nullptr, QStringLiteral(CLI_PATH)), LegacyStartup::Outcome::Declined);
        // Only the question is shown; with No, no report follows.
        QCOMPARE(w.script.shown.size(), 1);
        QCOMPARE(sha(w.db()), original);
        // Declining leaves neither a Backup folder nor an .import file next to the database.
        QVERIFY(!QFileInfo::exists(w.dir.filePath(QStringLiteral("Backup"))));
        QVERIFY(!QFileInfo::exists(w.db() + QStringLiteral(".import")));
    }

    void cancelInTheProgressDialogChangesNothing() {
        // 5 × 4000 = 20000 letters make the copy long enough for the progress dialog to be on
        // screen while R_RefList is being copied.
        World w(5, 4000);
        const QByteArray original = sha(w.db());
        w.script.answer(Prompt::Yes);
        bool clicked = false;
        QTimer poll;
        // Checks every 5 ms from the event loop that runs during conversion; once a visible
        // progress dialog names R_RefList, it clicks the cancel button named BtnCancel and stops
        // checking.
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dlg = qobject_cast<QProgressDialog*>(top);
                if (!dlg || !dlg->isVisible() || !dlg->labelText().contains(QStringLiteral("R_RefList")))
                    continue;
                if (auto* cancel = dlg->findChild<QPushButton*>(QStringLiteral("BtnCancel"))) {
                    QCOMPARE(cancel->text(), QStringLiteral("取消"));
                    QTest::mouseClick(cancel, Qt::LeftButton);
                    clicked = true;
                    poll.stop();
                }
            }
        });
        poll.start(5);
        // A cancel during the copy reports Declined, just as a No would.
        QCOMPARE(LegacyStartup::offerConversion(w.dir.path(), AppSettings(w.dir.path()), w.prompt, nullptr, QStringLiteral(CLI_PATH)), LegacyStartup::Outcome::Declined);
        QVERIFY(clicked);
        QVERIFY2(w.script.lastText().contains(QStringLiteral("已取消")), qPrintable(w.script.lastText()));
        QCOMPARE(sha(w.db()), original);
        QVERIFY(!QFileInfo::exists(w.db() + QStringLiteral(".import")));
        // The Backup folder may have been created, but it must hold no files.
        QVERIFY(QDir(w.dir.filePath(QStringLiteral("Backup"))).entryList(QDir::Files).isEmpty());
    }
};

// QTEST_MAIN creates a full QApplication, which the progress dialog and mouse clicks need.
QTEST_MAIN(TestLegacyStartup)
#include "tst_legacystartup.moc"
