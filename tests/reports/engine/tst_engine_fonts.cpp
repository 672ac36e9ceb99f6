// The faces a report prints in are chosen by name, whatever else the system has installed: the Windows
// faces templates name map to our installed stand-ins, an unknown face to one default.
#include "reports/engine/FontFaces.h"
#include "reports/engine/MemoTextLayout.h"
#include "reports/engine/ReportEngine.h"
#include "TemplateText.h"

#include <QFile>
#include <QFontInfo>
#include <QSet>
#include <QtTest>

using namespace reports::engine;
using namespace templatetext;

class TestFonts : public QObject {
    Q_OBJECT
private slots:
    void faces_data();
    void faces();
    void facesUsedByARun_data();
    void facesUsedByARun();
};

void TestFonts::faces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("face");
    QTest::addColumn<bool>("known"); // a name of the table or an installed face
    QTest::newRow("Arial") << "Arial" << "Liberation Sans" << true;
    QTest::newRow("Helvetica") << "Helvetica" << "Liberation Sans" << true;
    QTest::newRow("Times New Roman") << "Times New Roman" << "Liberation Serif" << true;
    QTest::newRow("Courier New") << "Courier New" << "Liberation Mono" << true;
    QTest::newRow("宋体") << "宋体" << "AR PL UMing CN" << true;
    QTest::newRow("SimSun") << "SimSun" << "AR PL UMing CN" << true;
    QTest::newRow("黑体") << "黑体" << "WenQuanYi Micro Hei" << true;
    QTest::newRow("Tahoma") << "Tahoma" << "DejaVu Sans" << true;
    QTest::newRow("case does not count") << "times new roman" << "Liberation Serif" << true;
    QTest::newRow("an installed face is itself") << "Liberation Mono" << "Liberation Mono" << true;
    QTest::newRow("unknown Chinese face") << "楷体_GB2312" << "AR PL UMing CN" << false;
    QTest::newRow("unknown Western face") << "Arial Rounded MT Bold" << "AR PL UMing CN" << false;
}

// The engine's choice is an installed face, and a QFont made from a known name anywhere in the program
// gets the same face once the substitutions are installed.
void TestFonts::faces() {
    QFETCH(QString, name);
    QFETCH(QString, face);
    QFETCH(bool, known);
    QCOMPARE(FontFaces::faceFor(name), face);
    QCOMPARE(QFontInfo(QFont(FontFaces::faceFor(name))).family(), face);
    FontFaces::install();
    QFont font;
    font.setFamilies(FontFaces::familiesFor(name));
    QCOMPARE(QFontInfo(font).family(), face);
    // A known name stays the font's family, as the template wrote it.
    QCOMPARE(font.family() == name, known);
    if (known)
        QCOMPARE(QFontInfo(QFont(name)).family(), face);
}

void TestFonts::facesUsedByARun_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("faces");

    // One memo per face a template may name, and one that names none (the page's Arial).
    QString memos;
    const QStringList names = {"Arial", "Helvetica", "Times New Roman", "Courier New", "宋体",
                               "黑体",  "Tahoma",    "华文行楷",       ""};
    for (int i = 0; i < names.size(); ++i)
        memos += memo(QStringLiteral("M%1").arg(i), 0, 8 * i, 150, 7, QStringLiteral("Face 字体 %1").arg(i),
                      names.at(i).isEmpty() ? QString()
                                            : QStringLiteral("ParentFont=\"False\" Font.Name=\"%1\"").arg(names.at(i)));
    QTest::newRow("every face") << report(band("TfrxReportTitle", "T", 0, 80, "", memos))
                                << QStringList{"AR PL UMing CN", "DejaVu Sans",      "Liberation Mono",
                                               "Liberation Sans", "Liberation Serif", "WenQuanYi Micro Hei"};

    QFile letter(QStringLiteral(SOURCE_ROOT "/data/Report/介绍信.fr3"));
    QVERIFY(letter.open(QIODevice::ReadOnly));
    QTest::newRow("delivered letter") << letter.readAll() << QStringList{"AR PL UMing CN"};
}

// A run of a real template: every text it prints is measured and drawn in the named faces and no other.
void TestFonts::facesUsedByARun() {
    QFETCH(QByteArray, data);
    QFETCH(QStringList, faces);
    ReportEngine engine;
    QVERIFY2(engine.loadFromData(data), qPrintable(engine.errors().join('\n')));
    engine.setUnresolvedNamesAreWarnings(true);
    engine.setValueCallback([](const QString&, QString*) { return QVariant(QStringLiteral("样本 Sample")); });
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    QVERIFY(engine.pageCount() > 0);

    QSet<QString> used, measured;
    for (const PreparedPage& page : engine.pages())
        for (const DrawItem& item : page.items) {
            if (item.kind != DrawItem::Kind::Text || item.text.isEmpty())
                continue;
            used << QFontInfo(item.font).family();
            measured << QFontInfo(MemoTextLayout::unitFont(item.font)).family();
        }
    auto sorted = [](const QSet<QString>& set) {
        QStringList list(set.cbegin(), set.cend());
        list.sort();
        return list;
    };
    faces.sort();
    QCOMPARE(sorted(used), faces);
    QCOMPARE(sorted(measured), faces);
}

QTEST_MAIN(TestFonts)
#include "tst_engine_fonts.moc"
