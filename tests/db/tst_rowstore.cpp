// The packed rows of a result set on their own: every value comes back with its type and its exact bits or
// characters, wherever it sits in a row and whichever way it was packed (unboxed, as a day number, shared).
#include "db/RowStore.h"

#include <QTest>
#include <cmath>
#include <cstring>
#include <limits>

// Registers RowStore::Tag as a meta-type, so it can be a QTest data column through addColumn and
// read back with QFETCH like any built-in type.
Q_DECLARE_METATYPE(RowStore::Tag)

namespace {

// Same type and same value, doubles compared bit for bit (so that -0.0 is not 0.0).
bool sameValue(const QVariant& a, const QVariant& b) {
    // Null-ness and type id must match before any value is looked at. So a null QVariant never
    // equals an empty text, and an int64 1 never equals a double 1.0, though QVariant's own == may
    // convert between them.
    if (a.isNull() != b.isNull() || a.typeId() != b.typeId())
        return false;
    // Doubles are compared by their bytes, not with ==. Here -0.0 == 0.0 is true, but the sign bit
    // differs, so memcmp tells the "-0.0" row apart from the "0.0" row.
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    // A null QString and an empty one compare equal with ==. The extra isNull check makes the
    // "empty text" row fail if it reads back as null, and the same holds for byte arrays below.
    if (a.typeId() == QMetaType::QString)
        return a.toString() == b.toString() && a.toString().isNull() == b.toString().isNull();
    if (a.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray() && a.toByteArray().isNull() == b.toByteArray().isNull();
    return a == b;
}

// Builds the failure message: the type name, or "null" when QVariant has none. Doubles are printed
// with 17 significant digits so two different doubles never print alike. Other values are cut to
// 40 characters, since the long rows hold thousands.
QString describe(const QVariant& v) {
    return QStringLiteral("%1(%2)").arg(
        QString::fromLatin1(v.typeName() ? v.typeName() : "null"),
        v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17) : v.toString().left(40));
}

} // namespace

class TestRowStore : public QObject {
    Q_OBJECT

private slots:
    void valuesReadBackExactly_data();
    void valuesReadBackExactly();
    void repeatedTextIsSharedNotCopied();
    void uniqueColumnStopsSharingAndStaysRight();
    void replacingAndRemovingRowsKeepsTheOthers();
};

// Each row pairs a value with the tag the store is expected to pick for it. Integers sit on both
// sides of each width's edge: 127 and -128 still fit Int8, while 128 and -129 need Int16. Doubles
// are whole only inside the int32 range: 2147483647.0 is WholeDouble, 2147483648.0 is Double.
void TestRowStore::valuesReadBackExactly_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<RowStore::Tag>("packedAs");
    const auto i64 = [](qint64 v) { return QVariant(v); };
    QTest::newRow("null") << QVariant() << RowStore::Tag::Null;
    // An empty text of length zero. sameValue checks its null flag, so reading it back as a null
    // string fails this row.
    QTest::newRow("empty text") << QVariant(QString::fromUtf8("", 0)) << RowStore::Tag::EmptyText;
    QTest::newRow("zero") << i64(0) << RowStore::Tag::Int8;
    QTest::newRow("127") << i64(127) << RowStore::Tag::Int8;
    QTest::newRow("-128") << i64(-128) << RowStore::Tag::Int8;
    QTest::newRow("128") << i64(128) << RowStore::Tag::Int16;
    QTest::newRow("-129") << i64(-129) << RowStore::Tag::Int16;
    QTest::newRow("32767") << i64(32767) << RowStore::Tag::Int16;
    QTest::newRow("32768") << i64(32768) << RowStore::Tag::Int32;
    QTest::newRow("-32769") << i64(-32769) << RowStore::Tag::Int32;
    QTest::newRow("int32 max") << i64(std::numeric_limits<qint32>::max()) << RowStore::Tag::Int32;
    QTest::newRow("int32 min") << i64(std::numeric_limits<qint32>::min()) << RowStore::Tag::Int32;
    QTest::newRow("int32 max + 1") << i64(qint64(std::numeric_limits<qint32>::max()) + 1)
                                   << RowStore::Tag::Int64;
    QTest::newRow("int32 min - 1") << i64(qint64(std::numeric_limits<qint32>::min()) - 1)
                                   << RowStore::Tag::Int64;
    QTest::newRow("int64 max") << i64(std::numeric_limits<qint64>::max()) << RowStore::Tag::Int64;
    QTest::newRow("int64 min") << i64(std::numeric_limits<qint64>::min()) << RowStore::Tag::Int64;
    QTest::newRow("0.0") << QVariant(0.0) << RowStore::Tag::WholeDouble;
    // Whole in value but expected as Double, not WholeDouble. sameValue then demands that its sign
    // bit comes back.
    QTest::newRow("-0.0") << QVariant(-0.0) << RowStore::Tag::Double;
    QTest::newRow("200.0") << QVariant(200.0) << RowStore::Tag::WholeDouble;
    QTest::newRow("-7.0") << QVariant(-7.0) << RowStore::Tag::WholeDouble;
    QTest::newRow("12.5") << QVariant(12.5) << RowStore::Tag::Double;
    QTest::newRow("0.1 + 0.2") << QVariant(0.1 + 0.2) << RowStore::Tag::Double;
    QTest::newRow("2147483647.0") << QVariant(2147483647.0) << RowStore::Tag::WholeDouble;
    QTest::newRow("-2147483648.0") << QVariant(-2147483648.0) << RowStore::Tag::WholeDouble;
    QTest::newRow("2147483648.0") << QVariant(2147483648.0) << RowStore::Tag::Double;
    QTest::newRow("-2147483649.0") << QVariant(-2147483649.0) << RowStore::Tag::Double;
    QTest::newRow("1e300") << QVariant(1e300) << RowStore::Tag::Double;
    QTest::newRow("-1e-300") << QVariant(-1e-300) << RowStore::Tag::Double;
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << RowStore::Tag::Double;
    // Texts shaped as a calendar day are expected as Date: four-digit year, zero-padded month and
    // day, the day real, and the year from 0001 to 9999. The rows after this group keep other
    // shapes as Shared text, read back unchanged.
    QTest::newRow("day") << QVariant(QStringLiteral("2010-01-05")) << RowStore::Tag::Date;
    QTest::newRow("leap day") << QVariant(QStringLiteral("2000-02-29")) << RowStore::Tag::Date;
    QTest::newRow("first day") << QVariant(QStringLiteral("0001-01-01")) << RowStore::Tag::Date;
    QTest::newRow("last day") << QVariant(QStringLiteral("9999-12-31")) << RowStore::Tag::Date;
    // 2010 is not a leap year, so 29 February does not exist and the text stays text.
    QTest::newRow("no such day") << QVariant(QStringLiteral("2010-02-29")) << RowStore::Tag::Shared;
    QTest::newRow("year zero") << QVariant(QStringLiteral("0000-01-01")) << RowStore::Tag::Shared;
    QTest::newRow("day unpadded") << QVariant(QStringLiteral("2010-1-5")) << RowStore::Tag::Shared;
    QTest::newRow("day with slashes") << QVariant(QStringLiteral("2010/01/05")) << RowStore::Tag::Shared;
    // The year is written in full-width digits. These are digits to Unicode but not ASCII digits,
    // so this row expects Shared.
    QTest::newRow("wide digits") << QVariant(QStringLiteral("２０１０-01-05")) << RowStore::Tag::Shared;
    QTest::newRow("minus year") << QVariant(QStringLiteral("-010-01-05")) << RowStore::Tag::Shared;
    // Day and time are expected as DateTime only with a single space between them. Hour 24, second
    // 60 and a "T" separator each leave the value as Shared text.
    QTest::newRow("day and time") << QVariant(QStringLiteral("2010-01-05 23:59:59"))
                                  << RowStore::Tag::DateTime;
    QTest::newRow("midnight") << QVariant(QStringLiteral("9999-12-31 00:00:00")) << RowStore::Tag::DateTime;
    QTest::newRow("hour 24") << QVariant(QStringLiteral("2010-01-05 24:00:00")) << RowStore::Tag::Shared;
    QTest::newRow("second 60") << QVariant(QStringLiteral("2010-01-05 12:00:60")) << RowStore::Tag::Shared;
    QTest::newRow("T between") << QVariant(QStringLiteral("2010-01-05T12:00:00")) << RowStore::Tag::Shared;
    QTest::newRow("Chinese") << QVariant(QStringLiteral("某市建设工程交易中心")) << RowStore::Tag::Shared;
    QTest::newRow("NUL inside") << QVariant(QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")))
                                << RowStore::Tag::Shared;
    // 5000 repeats of two characters make a long text, expected as Text and not as Shared.
    QTest::newRow("long text") << QVariant(QStringLiteral("工程").repeated(5000)) << RowStore::Tag::Text;
    // 129 one-byte characters are expected as Text, while every shorter text row here is Shared.
    QTest::newRow("text just over shared size")
        << QVariant(QString(129, QLatin1Char('x'))) << RowStore::Tag::Text;
    // Both characters lie outside the Basic Multilingual Plane. Each is a surrogate pair in
    // QString and four bytes in UTF-8, and they are still expected as Shared.
    QTest::newRow("four-byte characters") << QVariant(QStringLiteral("𠀀𪚥")) << RowStore::Tag::Shared;
    // The blob holds a NUL and a 0xff byte, so nothing that stops at a zero byte or treats bytes
    // as signed can pass it.
    QTest::newRow("blob") << QVariant(QByteArray("\0\1\2\xff", 4)) << RowStore::Tag::Blob;
    // 70000 bytes is more than 65535, so the blob's length does not fit in two bytes.
    QTest::newRow("long blob") << QVariant(QByteArray(70000, '\xee')) << RowStore::Tag::Blob;
}

void TestRowStore::valuesReadBackExactly() {
    QFETCH(QVariant, value);
    QFETCH(RowStore::Tag, packedAs);
    // The value sits between neighbours of other widths, in several rows, so that a wrong width of any cell
    // shows in the cells after it.
    const QVariant before = QStringLiteral("前");
    const QVariant after = qint64(-70000);
    RowStore store;
    store.reset(4);
    // Three rows go in. Column 3 holds the tested value only in row 1 and small integers
    // elsewhere, so the value is also read at the end of a row.
    for (int r = 0; r < 3; ++r) {
        store.beginRow();
        store.addValue(0, before);
        store.addValue(1, value);
        store.addValue(2, after);
        store.addValue(3, r == 1 ? value : QVariant(qint64(r)));
        store.appendRow();
    }
    QCOMPARE(store.rowCount(), 3);
    // Only the middle row's tag is checked. It is the row where column 3 also holds the value.
    QCOMPARE(int(store.cell(1, 1).tag), int(packedAs));
    for (int r = 0; r < 3; ++r) {
        QVERIFY2(sameValue(store.value(r, 1), value), qPrintable(describe(store.value(r, 1))));
        QVERIFY(sameValue(store.value(r, 0), before));
        QVERIFY2(sameValue(store.value(r, 2), after), qPrintable(describe(store.value(r, 2))));
        QVERIFY(sameValue(store.value(r, 3), r == 1 ? value : QVariant(qint64(r))));
        // rowValues is a second read path, besides value(), so it is checked on its own for the
        // size and the cells next to the value.
        const QVariantList row = store.rowValues(r);
        QCOMPARE(row.size(), 4);
        QVERIFY(sameValue(row.at(1), value));
        QVERIFY(sameValue(row.at(2), after));
    }
    // textOf gives the characters only for text cells. For any other cell it must give a null
    // QString.
    const RowStore::Cell c = store.cell(0, 1);
    if (c.isText())
        QCOMPARE(store.textOf(c), value.toString());
    else
        QVERIFY(store.textOf(c).isNull());
    // Outside the rows and columns there is nothing, not a crash.
    QVERIFY(store.value(3, 0).isNull());
    QVERIFY(store.value(0, 4).isNull());
    QVERIFY(store.value(-1, 0).isNull());
}

void TestRowStore::repeatedTextIsSharedNotCopied() {
    RowStore store;
    store.reset(2);
    const QStringList names = {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
    // 3000 rows cycle through three names by r % 3. The names go in as raw UTF-8 bytes with their
    // length, and addInteger is called with no column index, after the text cell.
    for (int r = 0; r < 3000; ++r) {
        store.beginRow();
        const QByteArray name = names[r % 3].toUtf8();
        store.addText(0, name.constData(), size_t(name.size()));
        store.addInteger(r);
        store.appendRow();
    }
    // Only three distinct texts ever go in, so the shared table holds three entries, however many
    // rows use them.
    QCOMPARE(store.sharedCount(), 3);
    // Every seventh row is read back. Because 7 and 3 share no factor, all three names come up.
    for (int r = 0; r < 3000; r += 7)
        QCOMPARE(store.value(r, 0).toString(), names[r % 3]);
    // Two reads of the same name hand out one string, not two copies of its characters.
    const QString a = store.textOf(store.cell(0, 0));
    // 2997 % 3 == 0, so row 2997 holds the same name as row 0. Row 1 holds another name.
    const QString b = store.textOf(store.cell(2997, 0));
    QCOMPARE(a, names[0]);
    // Equal constData pointers mean both reads hand out one string buffer. Equal text alone would
    // not prove that.
    QCOMPARE(a.constData(), b.constData());
    QVERIFY(a.constData() != store.textOf(store.cell(1, 0)).constData());
}

void TestRowStore::uniqueColumnStopsSharingAndStaysRight() {
    RowStore store;
    store.reset(2);
    const int rows = 20000;
    for (int r = 0; r < rows; ++r) {
        store.beginRow();
        // Each row number is padded to six digits: 42 becomes "000042". All 20000 differ, while
        // the units "单位0" to "单位39" repeat every 40 rows.
        const QByteArray number = QByteArray::number(r).rightJustified(6, '0');
        const QByteArray unit = "单位" + QByteArray::number(r % 40);
        store.addText(0, number.constData(), size_t(number.size()));
        store.addText(1, unit.constData(), size_t(unit.size()));
        store.appendRow();
    }
    // The numbers never repeat: the shared table holds only the few tried before the column was judged,
    // while the 40 units stay shared all the way down.
    QVERIFY2(store.sharedCount() < 2000, qPrintable(QString::number(store.sharedCount())));
    // Looks at the last row: the unique column has gone over to Text, and the repeating column is
    // still Shared.
    QCOMPARE(int(store.cell(rows - 1, 0).tag), int(RowStore::Tag::Text));
    QCOMPARE(int(store.cell(rows - 1, 1).tag), int(RowStore::Tag::Shared));
    // A step of 997 spreads the checks over the whole store. Since 997 % 40 == 37, the unit
    // changes from one checked row to the next.
    for (int r = 0; r < rows; r += 997) {
        QCOMPARE(store.value(r, 0).toString(), QString::number(r).rightJustified(6, QLatin1Char('0')));
        QCOMPARE(store.value(r, 1).toString(), QStringLiteral("单位%1").arg(r % 40));
    }
}

void TestRowStore::replacingAndRemovingRowsKeepsTheOthers() {
    // Rows large enough that repeated edits leave more dead bytes than live ones, so the blocks get
    // rewritten.
    RowStore store;
    store.reset(3);
    std::vector<QString> memo;
    // Fills a row without storing it; the caller then calls appendRow or replaceRow. Length
    // example: round 7 on row 7 repeats "第7行第7次", 14 UTF-8 bytes, 2000 + 500 * 2 = 3000 times,
    // giving 42000 bytes.
    const auto put = [&](int r, int round) {
        const QString text =
            QStringLiteral("第%1行第%2次").arg(r).arg(round).repeated(2000 + 500 * (round % 5));
        store.beginRow();
        store.addInteger(r);
        store.addValue(1, text);
        // The double is r + 0.25, so column 2 can be checked against column 0 of the same row
        // after each edit.
        store.addDouble(r + 0.25);
        return text;
    };
    for (int r = 0; r < 8; ++r) {
        memo.push_back(put(r, 0));
        store.appendRow();
    }
    // Round n replaces row n % rowCount. That is modulo 8 up to round 30 and modulo 7 after the
    // removal, so every row is replaced several times.
    for (int round = 1; round <= 60; ++round) {
        const int r = round % store.rowCount();
        memo[size_t(r)] = put(r, round);
        store.replaceRow(r);
        // Row 3 is dropped from both the store and memo, so memo's indexes keep matching the
        // store's rows.
        if (round == 30) {
            store.removeRow(3);
            memo.erase(memo.begin() + 3);
        }
        // After each round every live row is read. An edit that spoils another row shows at once.
        for (int i = 0; i < store.rowCount(); ++i) {
            QCOMPARE(store.value(i, 1).toString(), memo[size_t(i)]);
            QCOMPARE(store.value(i, 2).toDouble(), store.value(i, 0).toLongLong() + 0.25);
        }
    }
    QCOMPARE(store.rowCount(), 7);
    // The live rows are counted exactly (a few bytes of tags and lengths beside the text), and the blocks do
    // not keep every replaced row: 60 replacements of rows of 40 to 90 KB would hold over 3 MB.
    size_t live = 0;
    for (const QString& m : memo)
        live += size_t(m.toUtf8().size());
    // rowBytes may exceed the texts' UTF-8 bytes by less than 32 per row, which is 224 bytes for
    // the 7 rows left.
    QVERIFY(store.rowBytes() >= live);
    QVERIFY2(store.rowBytes() < live + 7 * 32, qPrintable(QString::number(store.rowBytes())));
    // heldBytes may exceed the live bytes by less than 1.5 MiB (1572864 bytes), far below what
    // keeping every replaced row would hold.
    QVERIFY2(store.heldBytes() < live + 1536 * 1024,
             qPrintable(QStringLiteral("%1 held for %2 live").arg(store.heldBytes()).arg(live)));
}

QTEST_MAIN(TestRowStore)
#include "tst_rowstore.moc"
