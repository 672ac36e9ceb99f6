// Templates made to hurt: each must end in a message, in little time and memory, never in a crash or a hang.
#include "TemplateText.h"
#include "reports/engine/Fr3Reader.h"
#include "reports/engine/MemoryDataset.h"
#include "reports/engine/PropDataStream.h"
#include "reports/engine/ReportEngine.h"

#include <QElapsedTimer>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace reports::engine;
using namespace templatetext;

namespace {

// A megabyte of text to lay out takes a few seconds on a slow machine; minutes would be a fault.
constexpr qint64 TimeLimitMs = 6000;
// The peak is the resident high-water mark of the whole process, so this bound covers every row
// run so far and not only the current one.
constexpr qint64 MemoryLimitKb = 200 * 1024;

// The most memory the process has held so far; -1 where the system does not say.
qint64 peakMemoryKb() {
#ifdef Q_OS_LINUX
    // Linux reports the peak as a "VmHWM:" line in kilobytes, and the number is the first word
    // after the label.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
#endif
    // Reached on other systems, when the file cannot be opened, or when no such line is found; -1
    // is below any limit, so the memory check then passes.
    return -1;
}

// Deflate bits go out least significant first; Huffman codes most significant first.
class BitWriter {
public:
    // Appends the low `count` bits of value, lowest first, each at the next free position of the
    // current byte, and sends a full byte to the output at once. Example: bits(1, 1) then bits(1,
    // 2) leave 0b011 in the byte with three bits used.
    void bits(quint32 value, int count) {
        for (int i = 0; i < count; ++i) {
            m_byte |= ((value >> i) & 1u) << m_used;
            if (++m_used == 8)
                flush();
        }
    }
    // Sends a code highest bit first by handing bits() one bit at a time, so the 8-bit code 0xC5
    // goes out as 1, 1, 0, 0, 0, 1, 0, 1.
    void code(quint32 value, int length) {
        for (int i = length - 1; i >= 0; --i)
            bits((value >> i) & 1u, 1);
    }
    // Pads a part-filled byte with zero bits and appends it. A second call adds nothing, because
    // m_used is 0 after the flush.
    QByteArray finish() {
        if (m_used)
            flush();
        return m_out;
    }

private:
    // Starts a fresh byte. Only the low eight bits of m_byte are ever set, since bits() flushes as
    // soon as m_used reaches 8.
    void flush() {
        m_out.append(char(m_byte));
        m_byte = 0;
        m_used = 0;
    }
    QByteArray m_out;
    quint32 m_byte = 0;
    int m_used = 0;
};

// A gzip member of one fixed-Huffman block: one '<', then copies of 258 bytes at distance 1 until
// `unpacked` bytes. A gigabyte takes some megabytes; the trailer's checksum is wrong, as a bomb's may be.
QByteArray gzipBomb(qint64 unpacked) {
    BitWriter w;
    w.bits(1, 1); // last block
    w.bits(1, 2); // fixed codes
    // The single literal byte that every copy repeats: at distance 1, each copy reads back the
    // byte just written.
    w.code(0x30 + '<', 8);
    // done counts bytes produced so far, starting at 1 for the literal, and a copy is written only
    // while it stays within `unpacked`. For 1 << 30 this gives 4161790 copies of 13 bits each,
    // about 6.8 million bytes, which unpack to 1073741821 bytes. For 64 MB + 300 it gives 260113
    // copies, which unpack to 67109155 bytes, 291 past 64 MB.
    for (qint64 done = 1; done + 258 <= unpacked; done += 258) {
        w.code(0xC5, 8); // length 258
        w.code(0, 5);    // distance 1
    }
    w.code(0, 7); // end of block
    // Ten header bytes, then the bit stream, then eight zero bytes where the trailer goes; nothing
    // here matches the trailer to the data.
    return QByteArray("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10) + w.finish() + QByteArray(8, '\0');
}

// Builds a PropData value whose length field claims `length` bytes while only the four bytes
// "PNG!" follow, returned as upper-case hex text ready for an attribute. The byte order is: a
// count byte and the four-letter name, the caller's tag byte, the 32-bit length, then the payload.
QByteArray propDataWithLength(quint8 tag, quint32 length) {
    QByteArray raw;
    raw.append(char(4));
    raw.append("Data");
    raw.append(char(tag));
    char b[4];
    // qToLittleEndian stores the low byte first on any host, so 0x7FFFFFF0 is written as F0 FF FF
    // 7F.
    qToLittleEndian(length, b);
    raw.append(b, 4);
    raw.append("PNG!", 4);
    return raw.toHex().toUpper();
}

QString repeatedTerms(int terms) {
    QString s;
    // The result holds 2 * terms - 1 characters, for example "1+1+1" for terms = 3, so the
    // reservation always suffices; terms of 0 gives an empty string.
    s.reserve(terms * 2);
    for (int i = 0; i < terms; ++i)
        s += i ? QStringLiteral("+1") : QStringLiteral("1");
    return s;
}

// Builds a one-row data band "M" whose Child names `master`, then one child band per name. Each
// child names the next and the last names the first, so the chain always closes into a cycle. With
// {"A", "B", "C", "D"} and master "C", the walk is M → C → D → A → B → C.
QByteArray childChain(const QStringList& names, const QString& master) {
    QString body =
        band("TfrxMasterData", "M", 0, 5, QStringLiteral("RowCount=\"1\" Child=\"%1\"").arg(master),
             memo("Row", 0, 0, 50, 5, "row"));
    // Children sit 10 mm apart starting at 10 mm, each 5 mm tall, with one memo printing the
    // band's own name.
    for (qsizetype i = 0; i < names.size(); ++i)
        body += band("TfrxChild", names.at(i), 10.0 * (i + 1), 5,
                     QStringLiteral("Child=\"%1\"").arg(names.at((i + 1) % names.size())),
                     memo(names.at(i) + "Text", 0, 0, 50, 5, names.at(i)));
    return report(body);
}

// One row and one 190 mm wide memo that grows with its text inside a stretching band, so the whole
// text has to be laid out.
QByteArray stretchingMemo(const QString& text) {
    return report(band("TfrxMasterData", "M", 0, 10, "RowCount=\"1\" Stretched=\"True\"",
                       memo("Long", 0, 0, 190, 10, text, "StretchMode=\"smActualHeight\"")));
}

} // namespace

// Each slot that has a _data partner runs once for every row that partner adds.
class TestHostile : public QObject {
    Q_OBJECT
private slots:
    void endsWithAMessage_data();
    void endsWithAMessage();
    void longChildChainPrints();
    void utf16TemplatesReadAsTheirUtf8Twin_data();
    void utf16TemplatesReadAsTheirUtf8Twin();
    void parentsStayInTheirFolder_data();
    void parentsStayInTheirFolder();
};

// Besides the three stages named below, "prepare-ok" means the report must print; its message
// column is left empty and is not checked.
void TestHostile::endsWithAMessage_data() {
    QTest::addColumn<QByteArray>("data");
    // load: loading fails; prepare: preparing fails; warning: the report prints and says what it left out.
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("message");

    // Each declared length makes two rows, one in a picture's PropData and one in the report's, so
    // each size is tried in both places. All three lengths are far beyond the four bytes that
    // actually follow.
    for (const quint32 length : {0x7FFFFFFFu, 0x7FFFFFF0u, 0xFFFFFFF0u}) {
        const QString hex = QString::fromLatin1(propDataWithLength(0x0A, length));
        QTest::addRow("picture stream length %08x", length)
            << report(band("TfrxReportTitle", "T", 0, 20, "",
                           QStringLiteral("<TfrxPictureView Name=\"Pic\" Left=\"0\" Top=\"0\" Width=\"50\" "
                                          "Height=\"50\" Picture.PropData=\"%1\"/>")
                               .arg(hex)))
            << "warning"
            << "图片 Pic 不打印";
        // replace() splices the attribute into the opening <TfrxReport tag, so it comes before any
        // attributes report() writes there.
        QTest::addRow("report stream length %08x", length)
            << report(QString(), QString())
                   .replace("<TfrxReport ",
                            "<TfrxReport PropData=\"" + propDataWithLength(0x0C, length) + "\" ")
            << "warning"
            << "PropData";
    }
    // A length of 0x40000000 under this tag; the report must still print, with a warning that
    // names PropData.
    QTest::newRow("wide string of half the address space")
        << report(QString()).replace("<TfrxReport ", "<TfrxReport PropData=\"" +
                                                         propDataWithLength(0x12, 0x40000000u) + "\" ")
        << "warning"
        << "PropData";
    // Both gzip rows must fail at load with the 64 MB message: one unpacks to about a gigabyte,
    // the other only 291 bytes past the limit.
    QTest::newRow("gzip that unpacks to a gigabyte") << gzipBomb(qint64(1) << 30) << "load"
                                                     << "超过 64 MB";
    QTest::newRow("gzip just over the limit") << gzipBomb(64 * 1024 * 1024 + 300) << "load"
                                              << "超过 64 MB";
    // The expected warning lists the cycle from the band where it is entered back to that same
    // band.
    QTest::newRow("two children naming each other") << childChain({"A", "B"}, "A") << "warning"
                                                    << "循环：A → B → A";
    QTest::newRow("longer cycle entered from a data band")
        << childChain({"A", "B", "C", "D"}, "C") << "warning"
        << "循环：C → D → A → B → C";
    // Child C names itself. The row asks only that the report prints, whatever warnings it gives.
    QTest::newRow("a child of itself through its data band")
        << report(band("TfrxMasterData", "M", 0, 5, "RowCount=\"1\" Child=\"C\"", "") +
                  band("TfrxChild", "C", 10, 5, "Child=\"C\"", ""))
        << "prepare-ok"
        << "";
    // A billion rows is refused at prepare with a message that quotes the RowCount as written. A
    // value too big for an int is refused with a message naming the 1000000 limit.
    QTest::newRow("RowCount of a billion")
        << report(
               band("TfrxMasterData", "M", 0, 5, "RowCount=\"1000000000\"", memo("R", 0, 0, 20, 5, "[Line]")))
        << "prepare"
        << "RowCount=1000000000";
    QTest::newRow("RowCount beyond an int")
        << report(band("TfrxMasterData", "M", 0, 5, "RowCount=\"99999999999\"", "")) << "prepare"
        << "上限 1000000 行";
    // Sums of ones at three sizes: 200000 and 50000 terms fail with two different messages, while
    // 200 terms prints.
    QTest::newRow("expression of 200000 terms")
        << report(band("TfrxReportTitle", "T", 0, 5, "",
                       memo("Sum", 0, 0, 50, 5, QLatin1Char('[') + repeatedTerms(200000) + QLatin1Char(']'))))
        << "prepare"
        << "表达式过长";
    QTest::newRow("expression of 50000 terms")
        << report(band("TfrxReportTitle", "T", 0, 5, "",
                       memo("Sum", 0, 0, 50, 5, QLatin1Char('[') + repeatedTerms(50000) + QLatin1Char(']'))))
        << "prepare"
        << "嵌套过深";
    QTest::newRow("expression of 200 terms is fine")
        << report(band("TfrxReportTitle", "T", 0, 5, "",
                       memo("Sum", 0, 0, 50, 5, QLatin1Char('[') + repeatedTerms(200) + QLatin1Char(']'))))
        << "prepare-ok"
        << "";
    // 350000 copies of a three-character word make 1,050,000 characters, and the next two rows
    // make 1,000,000 each; all three fail at prepare with the same message.
    QTest::newRow("memo of a megabyte of Chinese")
        << stretchingMemo(QStringLiteral("介绍信").repeated(350000)) << "prepare"
        << "文本过长";
    QTest::newRow("memo of a megabyte without a space")
        << stretchingMemo(QString(1000000, QLatin1Char('x'))) << "prepare"
        << "文本过长";
    QTest::newRow("memo of a megabyte of words")
        << stretchingMemo(QStringLiteral("word ").repeated(200000)) << "prepare"
        << "文本过长";
    // Up to the limit, long text is laid out, in time linear in its length, and cut across pages.
    QTest::newRow("memo of 99,999 Chinese characters prints")
        << stretchingMemo(QStringLiteral("介绍信").repeated(33333)) << "prepare-ok"
        << "";
    // 33333 copies above give 99,999 characters. Here, 19999 lines of four characters each,
    // newline included, give 79,996 characters.
    QTest::newRow("memo of 20,000 lines under the limit prints")
        << stretchingMemo(QStringLiteral("第一行\n").repeated(19999)) << "prepare-ok"
        << "";
    // A byte-order mark followed by a short report encoded as UTF-16LE. chop(1) then drops the
    // last byte, leaving an odd count, so the final character is cut in half.
    QStringEncoder wide(QStringConverter::Utf16LE);
    QByteArray odd = QByteArray("\xFF\xFE", 2) + QByteArray(wide.encode(u"<TfrxReport/>"));
    odd.chop(1);
    QTest::newRow("UTF-16 cut in a character") << odd << "load"
                                               << "UTF-16";
}

// Every row takes the same path: load, then prepare unless load is expected to fail, then the
// checks on message length, time and peak memory, which apply at every stage.
void TestHostile::endsWithAMessage() {
    QFETCH(QByteArray, data);
    QFETCH(QString, stage);
    QFETCH(QString, message);
    QElapsedTimer timer;
    timer.start();
    ReportEngine engine;
    // The timer starts before the engine is made, so loading and preparing both count against
    // TimeLimitMs.
    const bool loaded = engine.loadFromData(data);
    // A load failure must be reported through errors(), and prepare() is then never called.
    if (stage == QLatin1String("load")) {
        QVERIFY(!loaded);
        QVERIFY2(engine.errors().join('\n').contains(message), qPrintable(engine.errors().join('\n')));
    } else {
        QVERIFY2(loaded, qPrintable(engine.errors().join('\n')));
        const bool prepared = engine.prepare();
        if (stage == QLatin1String("prepare")) {
            QVERIFY(!prepared);
            QVERIFY2(engine.errors().join('\n').contains(message), qPrintable(engine.errors().join('\n')));
            // A failed prepare hands out no pages.
            QCOMPARE(engine.pageCount(), 0);
        } else {
            QVERIFY2(prepared, qPrintable(engine.errors().join('\n')));
            // "warning" and "prepare-ok" both need at least one page; only "warning" also checks
            // warnings().
            QVERIFY(engine.pageCount() >= 1);
            if (stage == QLatin1String("warning")) {
                const QString warnings = engine.warnings().join('\n');
                QVERIFY2(warnings.contains(message), qPrintable(warnings));
            }
        }
    }
    // Every message stays short enough to read, whatever the template quoted.
    for (const QString& m : engine.errors() + engine.warnings())
        QVERIFY2(m.size() < 400, qPrintable(m.left(400)));
    // Time is read after all checks of the row, so it covers making the engine, load, prepare and
    // the message scan.
    QVERIFY2(timer.elapsed() < TimeLimitMs, qPrintable(QString::number(timer.elapsed())));
    // Where VmHWM cannot be read, peak is -1 and this check passes.
    const qint64 peak = peakMemoryKb();
    QVERIFY2(peak < MemoryLimitKb, qPrintable(QString::number(peak)));
}

void TestHostile::longChildChainPrints() {
    // A chain without a cycle is no fault, however long: each child prints once, under the one before.
    QStringList names;
    // The title's Child starts the chain. The title has no memo of its own, so every printed item
    // belongs to a child.
    QString body = band("TfrxReportTitle", "T", 0, 1, "Child=\"C0\"", "");
    // 20000 children, each 1 mm tall at Top i + 1 and naming the next one; the last names none, so
    // the chain ends without a cycle.
    const int count = 20000;
    for (int i = 0; i < count; ++i)
        body += band("TfrxChild", QStringLiteral("C%1").arg(i), i + 1, 1,
                     i + 1 < count ? QStringLiteral("Child=\"C%1\"").arg(i + 1) : QString(),
                     memo(QStringLiteral("M%1").arg(i), 0, 0, 20, 1, QString::number(i)));
    ReportEngine engine;
    QVERIFY(engine.loadFromData(report(body)));
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    int printed = 0;
    // Items are counted over all pages, so the chain may spread across many pages; a total of
    // 20000 shows that no child was dropped or repeated.
    for (const PreparedPage& p : engine.pages())
        printed += int(p.items.size());
    QCOMPARE(printed, count);
    // The last item printed belongs to the last child, C19999, whose memo reads "19999".
    QCOMPARE(engine.pages().last().items.last().text, QString::number(count - 1));
}

void TestHostile::utf16TemplatesReadAsTheirUtf8Twin_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("bom");
    QTest::newRow("little endian with mark") << "UTF-16LE" << true;
    QTest::newRow("big endian with mark") << "UTF-16BE" << true;
    QTest::newRow("little endian without mark") << "UTF-16LE" << false;
    QTest::newRow("big endian without mark") << "UTF-16BE" << false;
}

void TestHostile::utf16TemplatesReadAsTheirUtf8Twin() {
    QFETCH(QString, encoding);
    QFETCH(bool, bom);
    // "¬" in an attribute: UTF-8 bytes that would read as GBK "卢" if the file were taken for a legacy one.
    const QString body = QStringLiteral(
        "<TfrxReport Version=\"6.0\"><TfrxReportPage Name=\"Page1\" Font.Name=\"宋体\">"
        "<TfrxReportTitle Name=\"T\" Height=\"40\" Hint=\"¬\"><TfrxMemoView Name=\"M\" Width=\"100\" "
        "Height=\"20\" Text=\"介绍信 ¬\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>");
    // The UTF-8 twin declares utf-8 and the UTF-16 text declares utf-16. Only that declaration
    // line differs, so the two parsed templates must be equal.
    const QByteArray utf8 =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n").toUtf8() +
        body.toUtf8();
    const QString wide = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n") + body;
    const auto kind =
        encoding == QLatin1String("UTF-16LE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
    // With WriteBom the encoder writes the byte-order mark first; with Default it writes none, and
    // the reader must then tell the byte order from the text itself.
    QStringEncoder encoder(kind, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    const QByteArray utf16 = QByteArray(encoder.encode(wide));

    Fr3Reader reader;
    ReportTemplate expected, actual;
    // The UTF-8 read is the reference. The UTF-16 read must succeed and compare equal as a whole;
    // then two values are checked by object name.
    QVERIFY(reader.readData(utf8, &expected));
    QVERIFY2(reader.readData(utf16, &actual), qPrintable(reader.errorString()));
    QVERIFY(actual == expected);
    QCOMPARE(actual.root().findByName(QStringLiteral("M"))->value(QStringLiteral("Text")),
             QStringLiteral("介绍信 ¬"));
    QCOMPARE(actual.root().findByName(QStringLiteral("T"))->value(QStringLiteral("Hint")),
             QStringLiteral("¬"));
}

void TestHostile::parentsStayInTheirFolder_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("refusal"); // empty: the parent is read
    QTest::newRow("beside it") << "base.fr3"
                               << "";
    QTest::newRow("in a subfolder") << "sub/base.fr3"
                                    << "";
    QTest::newRow("Windows separators") << "sub\\base.fr3"
                                        << "";
    QTest::newRow("dots that stay inside") << "sub/../base.fr3"
                                           << "";
    QTest::newRow("absolute path") << "/dev/zero"
                                   << "不在本模板所在的文件夹内";
    QTest::newRow("absolute path to a real template") << "@OUTSIDE@/base.fr3"
                                                      << "不在本模板所在的文件夹内";
    QTest::newRow("drive letter") << "C:\\Reports\\base.fr3"
                                  << "不在本模板所在的文件夹内";
    QTest::newRow("UNC path") << "\\\\server\\share\\base.fr3"
                              << "不在本模板所在的文件夹内";
    QTest::newRow("up and out") << "../outside/base.fr3"
                                << "不在本模板所在的文件夹内";
    QTest::newRow("up and out by a longer way") << "sub/../../outside/base.fr3"
                                                << "不在本模板所在的文件夹内";
    QTest::newRow("link that leads out") << "link.fr3"
                                         << "不在本模板所在的文件夹内";
    QTest::newRow("link to a device") << "device.fr3"
                                      << "不在本模板所在的文件夹内";
    QTest::newRow("a folder") << "sub"
                              << "不是普通文件";
    QTest::newRow("missing") << "nowhere.fr3"
                             << "找不到";
}

// Builds a folder holding a template inside tpl and a twin outside it, plus two links from inside.
// It then writes a child template naming the row's parent and reads the child.
void TestHostile::parentsStayInTheirFolder() {
    QFETCH(QString, parent);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString base = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport>"
                                        "<TfrxReportPage Name=\"Page1\" PaperWidth=\"148\"/></TfrxReport>");
    // Writes UTF-8 text to a path under the temporary folder, creating its folders first.
    auto put = [&](const QString& name, const QString& text) {
        QFile f(dir.filePath(name));
        QVERIFY(QDir().mkpath(QFileInfo(f).absolutePath()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    };
    // outside/base.fr3, tpl/base.fr3 and tpl/sub/base.fr3 share one body with PaperWidth 148.
    // tpl/link.fr3 leads to the outside copy, and tpl/device.fr3 leads to /dev/zero.
    put(QStringLiteral("outside/base.fr3"), base);
    put(QStringLiteral("tpl/base.fr3"), base);
    put(QStringLiteral("tpl/sub/base.fr3"), base);
    // Where symbolic links cannot be made, the row is skipped, so every row that runs has both
    // links in place.
    if (!QFile::link(dir.filePath(QStringLiteral("outside/base.fr3")),
                     dir.filePath(QStringLiteral("tpl/link.fr3"))) ||
        !QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("tpl/device.fr3"))))
        QSKIP("symbolic links cannot be made here");
    // @OUTSIDE@ becomes the absolute path of the outside folder, so that row names a real template
    // outside tpl.
    parent.replace(QLatin1String("@OUTSIDE@"), dir.filePath(QStringLiteral("outside")));
    // The child sets only LeftMargin on Page1 and names its parent through ParentReport; the path
    // goes through esc() before it enters the attribute.
    put(QStringLiteral("tpl/child.fr3"),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<inherited ParentReport=\"%1\">"
                       "<TfrxReportPage Name=\"Page1\" LeftMargin=\"5\"/></inherited>")
            .arg(esc(parent)));

    QElapsedTimer timer;
    timer.start();
    Fr3Reader reader;
    ReportTemplate t;
    // Reading /dev/zero never reaches an end, so the time is checked right after the read, whether
    // the read passed or not.
    const bool read = reader.readFile(dir.filePath(QStringLiteral("tpl/child.fr3")), &t);
    QVERIFY(timer.elapsed() < TimeLimitMs);
    if (refusal.isEmpty()) {
        QVERIFY2(read, qPrintable(reader.errorString()));
        // PaperWidth comes from the parent and LeftMargin from the child, so both must show on the
        // merged first page.
        QCOMPARE(t.pages().first()->value(QStringLiteral("PaperWidth")), QStringLiteral("148"));
        QCOMPARE(t.pages().first()->value(QStringLiteral("LeftMargin")), QStringLiteral("5"));
        return;
    }
    QVERIFY(!read);
    const QString error = reader.errorString();
    QVERIFY2(error.contains(refusal), qPrintable(error));
    // The parent is named as the template names it; the machine's folders are not told.
    QVERIFY2(error.contains(QStringLiteral("“%1”").arg(parent)), qPrintable(error));
    // The absolute path of tpl, written with a forward slash, must not appear in the message.
    QVERIFY2(!error.contains(dir.path() + QStringLiteral("/tpl/")), qPrintable(error));
}

QTEST_MAIN(TestHostile)
#include "tst_engine_hostile.moc"
