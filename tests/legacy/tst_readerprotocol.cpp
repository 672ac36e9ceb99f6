// The importer and its reader process: the lines between them, and the child that is started (never forked),
// stopped, found silent, found crashed or not found at all.
#include "legacy/Isolation.h"
#include "legacy/ReaderProtocol.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using ReaderProtocol::Message;
using ReaderProtocol::Tag;

Q_DECLARE_METATYPE(Tag)

class TestReaderProtocol : public QObject {
    Q_OBJECT

    static Isolation::Child shell(const QString& script) {
        return {QStandardPaths::findExecutable(QStringLiteral("sh")), {QStringLiteral("-c"), script}, {}};
    }

private slots:
    // Each message comes back as it was sent, whatever its fields hold.
    void messagesRoundTrip_data() {
        QTest::addColumn<Tag>("tag");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("table") << Tag::Table << QStringList{QStringLiteral("R_RefList"), QStringLiteral("100000")};
        QTest::newRow("rows") << Tag::Rows << QStringList{QStringLiteral("R_RefList"), QStringLiteral("2000"), QStringLiteral("100000")};
        QTest::newRow("done") << Tag::Done << QStringList{QStringLiteral("E_Client"), QStringLiteral("0")};
        QTest::newRow("set of none") << Tag::Set << QStringList{QStringLiteral("-"), QStringLiteral("3"), QStringLiteral("1234567.895")};
        QTest::newRow("note with a tab and lines") << Tag::Note << QStringList{QStringLiteral("第一行\t制表\r\n第二行\\n不是换行")};
        QTest::newRow("left") << Tag::Left << QStringList{QStringLiteral("表 R_RefList 的列 OldOnly 本系统没有，未导入")};
        QTest::newRow("cut, empty kept") << Tag::Cut << QStringList{QStringLiteral("I_SysUser"), QStringLiteral("用户“系统\t管理员”"),
                                                                    QStringLiteral("Pur"), QStringLiteral("0")};
        QTest::newRow("made set without a year") << Tag::MadeSet << QStringList{QStringLiteral("99"), QString()};
        QTest::newRow("error ending in a backslash") << Tag::Error << QStringList{QStringLiteral("路径 C:\\旧\\")};
        QTest::newRow("end") << Tag::End << QStringList{};
    }
    void messagesRoundTrip() {
        QFETCH(Tag, tag);
        QFETCH(QStringList, fields);
        const QByteArray line = ReaderProtocol::encode(Message{tag, fields});
        QVERIFY(line.endsWith('\n'));
        QCOMPARE(line.count('\n'), 1); // one message, one line, whatever its text
        const auto back = ReaderProtocol::decode(line.chopped(1));
        QVERIFY(back.has_value());
        QCOMPARE(back->tag, tag);
        QCOMPARE(back->fields, fields);
    }

    // What a library prints among the lines, or a line cut off, is no message.
    void strayLinesAreNoMessages_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("libmdb's warning") << QByteArray("Warning: incorrect memo length");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unknown word") << QByteArray("HELLO\tx");
        QTest::newRow("a field short") << QByteArray("ROWS\tR_RefList\t2000");
        QTest::newRow("a field too many") << QByteArray("END\tx");
        QTest::newRow("bad escape") << QByteArray("NOTE\tx\\q");
        QTest::newRow("escape at the end") << QByteArray("NOTE\tx\\");
        QTest::newRow("lower case") << QByteArray("end");
    }
    void strayLinesAreNoMessages() {
        QFETCH(QByteArray, line);
        QVERIFY(!ReaderProtocol::decode(line).has_value());
    }

    void requestCarriesTheKeyExactly_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("the delivered key") << QByteArrayLiteral("$QxMvLz$");
        QTest::newRow("bytes of every kind") << QByteArray("\x00\t\n\\\xff key", 9);
    }
    void requestCarriesTheKeyExactly() {
        QFETCH(QByteArray, key);
        const ReaderProtocol::Request sent{QStringLiteral("/旧 文件夹/Data\tx.mdb"), QStringLiteral("/新/Data.mdb.import"), key};
        const QByteArray bytes = ReaderProtocol::encode(sent);
        QVERIFY(!bytes.contains(key)); // never in the clear, where a line break in it could end the request early
        ReaderProtocol::Request got;
        QVERIFY(ReaderProtocol::decode(bytes, &got));
        QCOMPARE(got.mdb, sent.mdb);
        QCOMPARE(got.building, sent.building);
        QCOMPARE(got.key, sent.key);
        // Cut anywhere, it is refused rather than read as another file or key.
        for (qsizetype cut = 0; cut < bytes.size(); ++cut)
            QVERIFY2(!ReaderProtocol::decode(bytes.left(cut), &got), qPrintable(QString::number(cut)));
    }

    // The child as a process of its own: lines heard in order, its chatter on standard error dropped (even a
    // flood of it, which would fill a pipe nobody reads), and each way it can end told apart.
    void childOutcomes_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("finished") << "printf 'one\\ntwo\\n'" << int(Isolation::Outcome::Finished) << 0
                                  << QStringList{QStringLiteral("one"), QStringLiteral("two")};
        QTest::newRow("failed") << "echo why; exit 4" << int(Isolation::Outcome::Failed) << 4 << QStringList{QStringLiteral("why")};
        QTest::newRow("crashed") << "echo before; kill -SEGV $$" << int(Isolation::Outcome::Crashed) << -1
                                 << QStringList{QStringLiteral("before")};
        QTest::newRow("silent") << "echo hello; sleep 20" << int(Isolation::Outcome::Stalled) << -1 << QStringList{QStringLiteral("hello")};
        QTest::newRow("flood on standard error") << "head -c 3000000 /dev/zero >&2; echo after" << int(Isolation::Outcome::Finished) << 0
                                                 << QStringList{QStringLiteral("after")};
        QTest::newRow("stopped by the listener") << "echo stop; sleep 20" << int(Isolation::Outcome::Stopped) << -1
                                                 << QStringList{QStringLiteral("stop")};
    }
    void childOutcomes() {
        QFETCH(QString, script);
        QFETCH(int, outcome);
        QFETCH(int, exitCode);
        QFETCH(QStringList, heard);
        QStringList lines;
        QElapsedTimer t;
        t.start();
        const Isolation::Result r = Isolation::run(
            shell(script),
            [&](const QByteArray& line) {
                lines << QString::fromUtf8(line);
                return line != "stop";
            },
            {}, 1500);
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(lines, heard);
        QVERIFY2(t.elapsed() < 10000, "a silent or stopped child is killed, not waited for");
        QVERIFY(!r.describe().isEmpty());
    }

    void theChildGetsItsInput() {
        QStringList lines;
        Isolation::Child child = shell(QStringLiteral("cat"));
        child.input = ReaderProtocol::encode(Message{Tag::Note, {QStringLiteral("甲\t乙")}});
        const Isolation::Result r = Isolation::run(child, [&](const QByteArray& line) {
            lines << QString::fromUtf8(line);
            return true;
        }, {}, 5000);
        QCOMPARE(r.outcome, Isolation::Outcome::Finished);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(ReaderProtocol::decode(lines.first().toUtf8())->fields, QStringList{QStringLiteral("甲\t乙")});
    }

    void idleCanStopAQuietChild() {
        int calls = 0;
        const Isolation::Result r = Isolation::run(shell(QStringLiteral("sleep 20")), [](const QByteArray&) { return true; },
                                                   [&] { return ++calls < 5; }, 30000);
        QCOMPARE(r.outcome, Isolation::Outcome::Stopped);
        QCOMPARE(calls, 5);
    }

    void aMissingReaderIsToldInChinese() {
        const Isolation::Result r = Isolation::run({QStringLiteral("/nonexistent/intro-letters-cli"), {}, {}},
                                                   [](const QByteArray&) { return true; }, {}, 1000);
        QCOMPARE(r.outcome, Isolation::Outcome::NotStarted);
        QVERIFY(r.describe().contains(QStringLiteral("读取程序")));
    }

    // The real reader: a request that is not whole is refused in words, on its own line, and nothing else
    // reaches its standard output.
    void theReaderRefusesABrokenRequest() {
        QProcess p;
        p.start(QStringLiteral(CLI_PATH), {QString::fromLatin1(ReaderProtocol::kCommand)});
        QVERIFY(p.waitForStarted());
        p.write("REQUEST\t/x.mdb\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
        const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
        QCOMPARE(lines.size(), 2);
        const auto message = ReaderProtocol::decode(lines.first());
        QVERIFY(message.has_value());
        QCOMPARE(message->tag, Tag::Error);
        QVERIFY(message->fields.first().contains(QStringLiteral("不完整")));
    }

    // The hidden command is a child's, not a clerk's: the usage never lists it.
    void theReaderIsNotListed() {
        QProcess p;
        p.start(QStringLiteral(CLI_PATH), {});
        QVERIFY(p.waitForFinished(30000));
        QVERIFY(!p.readAllStandardError().contains(ReaderProtocol::kCommand));
    }
};

QTEST_GUILESS_MAIN(TestReaderProtocol)
#include "tst_readerprotocol.moc"
