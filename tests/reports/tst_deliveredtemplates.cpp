// The report templates shipped in data/Report: each must load and round-trip cleanly, and print the
// values of a real account set where an office expects them.
#include "support/TestEnv.h"

#include "db/ColumnSizes.h"
#include "reports/ReportRunner.h"
#include "reports/engine/ReportEngine.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using reports::engine::DrawItem;
using reports::engine::PreparedPage;
using reports::engine::ReportEngine;
using reports::engine::ReportTemplate;

// Drives ReportEngine and ReportRunner in-process on the five delivered templates. Most slots
// build their own Fixture, so one slot's UPDATE statements never reach another's database.
class TestDeliveredTemplates : public QObject {
    Q_OBJECT

private slots:
    void filesAreWrittenAsTheProgramWritesThem_data();
    void filesAreWrittenAsTheProgramWritesThem();
    void loadsAndRoundTrips_data();
    void loadsAndRoundTrips();
    void layoutProofWithoutAccountSet_data();
    void layoutProofWithoutAccountSet();
    void pagesStayInsideMarginsWithoutOverlap_data();
    void pagesStayInsideMarginsWithoutOverlap();
    void letterPrintsTheCurrentLetter();
    void attorneyPrintsTheAgent();
    void voidedLetterStampsEveryPart();
    void letterWithoutEndDatePrints_data();
    void letterWithoutEndDatePrints();
    void registerListsEveryLetterWithTotals();
    void transactorReportGroupsWithSums();
    void wonBidReportListsOnlyWonLetters();
    void letterEndToEndThroughPdf();
    void everyFieldAtItsMaximumPrintsWhole_data();
    void everyFieldAtItsMaximumPrintsWhole();
    void printKeepsTheTemplatesPage_data();
    void printKeepsTheTemplatesPage();
};

namespace {

// Turns a bare template name into its .fr3 path in the source tree.
QString templatePath(const QString& name) {
    return QStringLiteral(SOURCE_ROOT "/data/Report/") + name + QStringLiteral(".fr3");
}

// Built once on first use. The data-driven slots get one row per name through addNameRows.
const QStringList& deliveredNames() {
    static const QStringList names = {QStringLiteral("介绍信"), QStringLiteral("法人委托书"),
                                      QStringLiteral("介绍信登记表"), QStringLiteral("业务主办人统计表"),
                                      QStringLiteral("中标统计表")};
    return names;
}

// One row per delivered template; the template's name serves as both the tag and the value.
void addNameRows() {
    QTest::addColumn<QString>("name");
    for (const QString& n : deliveredNames())
        QTest::newRow(qPrintable(n)) << n;
}

// Amounts as the lists format them ("#,##0.00").
QString money(double v) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(v, 'f', 2); }

// The test's own copy of each row it writes to R_RefList. Expected cells, orders and sums are
// computed from these copies, never read back from the report.
struct Letter {
    QString number;
    QString project;
    QString builder;
    QString transactor;
    QString date;
    double signUp;
    double other;
    QString result;
    double wonPrice;
    QVariant blankOut; // 1 voided, 0 voided and restored, null never voided
    // Only the value 1 counts as voided. A letter voided and then restored (0) or never voided
    // (null) prints and sums as usual.
    bool voided() const { return blankOut.isValid() && blankOut.toInt() == 1; }
    // Equals the CountCost that the fixture stores for the letter.
    double total() const { return signUp + other; }
    // What a list adds up: a voided letter was never issued.
    double counted() const { return voided() ? 0 : total(); }
};

// An account set of forty letters, enough for the lists to run over pages, with three named transactors,
// one letter without a transactor, and some won bids.
struct Fixture {
    // Each Fixture owns its TestEnv, and so its own database.
    TestEnv env;
    // Members are constructed in declaration order: env, then refList, which uses env.db(), then
    // runner, which uses refList. Reordering them would use objects not yet built.
    TADOClass refList{env.db(), env.prompt};
    ReportRunner runner{env.ctx(), refList};
    QList<Letter> letters;

    // Builds forty letters, numbered 2010001 to 2010040, in account set 1. Transactors follow i %
    // 3 and results follow i % 5.
    Fixture() {
        env.exec(QStringLiteral("INSERT INTO R_Corp (CorpName, CorpTel, CorpFax, CorpAddress, LicenceName, RefCodeShort) "
                                "VALUES ('湖南甲建设集团有限公司', '0731-1', '0731-2', '长沙市五一路1号', '赵德明', '湘甲介字')"));
        // Two account sets. Only set 1 is current, and set 2 holds the single letter that must
        // never appear.
        env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (1, 2010, '2010年', '甲')"));
        env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (2, 2011, '2011年', '甲')"));
        const QStringList transactors = {QStringLiteral("王五"), QStringLiteral("李四"), QStringLiteral("赵六")};
        const QStringList results = {QStringLiteral("中标"), QStringLiteral("未中标"), QStringLiteral("已报名"),
                                     QStringLiteral("中标"), QString()};
        // Worked example for i = 3: number 2010003, transactor 王五 (3 % 3 = 0), sign-up fee 400,
        // other fees 37.5, result 中标 and won price 1003703.5.
        for (int i = 1; i <= 40; ++i) {
            Letter l;
            l.number = QString::number(2010000 + i);
            l.project = QStringLiteral("第%1号楼工程").arg(i);
            l.builder = QStringLiteral("建设单位%1").arg(i);
            // Letter 17 has no transactor. It forms the one unnamed group in the transactor
            // report.
            l.transactor = i == 17 ? QString() : transactors.at(i % 3);
            // Issue dates are January 1 plus 7·i days, written as ISO strings, so comparing the
            // strings orders them by date. For i = 11 this gives 2010-03-19.
            l.date = QDate(2010, 1, 1).addDays(i * 7).toString(Qt::ISODate);
            l.signUp = 100 * (i % 4 + 1);
            l.other = (i % 5) * 12.5;
            l.result = results.at(i % 5);
            // 中标 falls on i % 5 of 0 or 3, which makes 16 won bids. Letter 28 is among them and is
            // voided, so the won-bid report counts exactly one voided row.
            l.wonPrice = l.result == QStringLiteral("中标") ? 1000000 + i * 1234.5 : 0;
            // One of the voided letters had won its bid before it was voided.
            if (i == 6 || i == 12 || i == 28)
                l.blankOut = 1;
            else if (i == 9)
                l.blankOut = 0;
            letters << l;
        }
        // The letter the tests print: a long project name and a total with jiao and fen.
        Letter& current = letters[1];
        current.project = QStringLiteral("长沙市岳麓区梅溪湖国际新城二期住宅楼及地下车库工程");
        current.builder = QStringLiteral("长沙梅溪湖投资有限公司");
        current.date = QStringLiteral("2010-03-25");
        current.signUp = 1000;
        current.other = 234.56;
        // The loop runs after the override, so the database gets the changed letter. DateEnd is
        // DateStart plus 30 days, giving 2010-04-24 for the current letter. ZBCost stays null
        // where there was no won bid.
        for (const Letter& l : letters)
            env.exec(QStringLiteral(
                         "INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, Introducer, IntUserCount, "
                         "IntContact, Status, Auditing, DateStart, DateEnd, Transactor, TraTel, SignUpCost, ElseCost, "
                         "CountCost, ISZhongbiao, ZBCost, ArtName, A_Sex, A_age, A_Bumen, A_ZhiWu, A_DW, A_CardCode, "
                         "A_Memo, BlankOut) VALUES (1, ?, ?, ?, '张三', '贰', '13800000000', '开具', '钱审批', ?, ?, ?, '139', ?, "
                         "?, ?, ?, ?, '孙立平', '男', '42', '经营部', '副经理', '湖南甲建设集团有限公司', "
                         "'430102196803154512', '仅限本工程报名', ?)"),
                     {l.number, l.project, l.builder, l.date, QDate::fromString(l.date, Qt::ISODate).addDays(30).toString(Qt::ISODate),
                      l.transactor, l.signUp, l.other, l.total(), l.result,
                      l.wonPrice > 0 ? QVariant(l.wonPrice) : QVariant(), l.blankOut});
        // A letter of another account set must appear nowhere.
        env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, DateStart, DateEnd, "
                                "Transactor, CountCost, ISZhongbiao, ZBCost) VALUES (2, '2011001', '别的帐套工程', '别人', "
                                "'2011-01-01', '2011-02-01', '王五', 99, '中标', 5)"));
        // Set 1 and its year become current. The list is searched and 2010002 located before
        // PrepareReportData, so that the prepared data sees that letter as current.
        env.ctx().CurrentItemID = 1;
        env.ctx().CurrentItemYear = 2010;
        refList.Search(QStringLiteral("Select * From R_RefList where ItemID=?"), {1});
        refList.Query().locate(QStringLiteral("RefNumber"), letters.at(1).number);
        runner.PrepareReportData();
    }

    // After a change to its letters: the list read again, the given letter current.
    bool reloadAt(const QString& number) {
        refList.Search(QStringLiteral("Select * From R_RefList where ItemID=?"), {1});
        return refList.Query().locate(QStringLiteral("RefNumber"), number);
    }
    // Logs the runner's errors, so that a failed QVERIFY on the result shows the reason.
    bool prepare(const QString& name) {
        const bool ok = runner.prepareTemplate(templatePath(name));
        if (!ok)
            qWarning() << runner.errors();
        return ok;
    }
    // The pages of whatever template was prepared last.
    const QList<PreparedPage>& pages() { return runner.engine().pages(); }

    // Plain text of every text item in page order, optionally restricted to one band by its name.
    QStringList texts(const QString& band = QString()) {
        QStringList out;
        for (const PreparedPage& p : pages())
            for (const DrawItem& item : p.items)
                if (item.kind == DrawItem::Kind::Text && (band.isEmpty() || item.bandName == band))
                    out << item.plainText();
        return out;
    }
    // The cells of each printed row of a band, left to right, in page order.
    QList<QStringList> rows(const QString& band) {
        QList<QStringList> out;
        for (const PreparedPage& p : pages()) {
            QMap<qint64, QMap<qint64, QString>> byTop;
            for (const DrawItem& item : p.items)
                if (item.kind == DrawItem::Kind::Text && item.bandName == band)
                    byTop[qRound64(item.rect.top() * 100)][qRound64(item.rect.left() * 100)] = item.plainText();
            for (const auto& cells : byTop)
                out << cells.values();
        }
        return out;
    }
};

// A substring match in any item, unlike QStringList::contains, which needs a whole entry.
bool containsText(const QStringList& texts, const QString& part) {
    for (const QString& t : texts)
        if (t.contains(part))
            return true;
    return false;
}

} // namespace

void TestDeliveredTemplates::filesAreWrittenAsTheProgramWritesThem_data() { addNameRows(); }

// Checks the delivered file's bytes, independent of the engine.
void TestDeliveredTemplates::filesAreWrittenAsTheProgramWritesThem() {
    QFETCH(QString, name);
    QFile f(templatePath(name));
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    const QByteArray bytes = f.readAll();
    // The header that makes every attribute UTF-8, and CRLF throughout.
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"));
    // Equal counts mean every LF in the file belongs to a CRLF pair.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    // Decoding and encoding again reproduces the bytes only if they are valid UTF-8.
    QVERIFY(QString::fromUtf8(bytes).toUtf8() == bytes);
    // Chinese stands as text, the Song face is named, the paper is A4.
    static const QRegularExpression reference(QStringLiteral("&#(\\d+);"));
    for (const auto& m : reference.globalMatch(QString::fromUtf8(bytes)))
        QVERIFY2(QList<int>({10, 13, 34, 38, 60, 62}).contains(m.captured(1).toInt()), qPrintable(m.captured()));
    QVERIFY(bytes.contains("Font.Name=\"宋体\""));
    QVERIFY(!bytes.contains("Font.Name=\"Arial\""));
    QVERIFY(bytes.contains("PaperSize=\"9\""));
}

void TestDeliveredTemplates::loadsAndRoundTrips_data() { addNameRows(); }

// Load with no warnings, save to a temporary copy, load the copy again and compare the templates.
// The bytes are then compared too.
void TestDeliveredTemplates::loadsAndRoundTrips() {
    QFETCH(QString, name);
    ReportEngine first;
    QVERIFY2(first.loadFromFile(templatePath(name)), qPrintable(first.errors().join(QLatin1Char('\n'))));
    QVERIFY2(first.warnings().isEmpty(), qPrintable(first.warnings().join(QLatin1Char('\n'))));
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.fr3"));
    QString error;
    QVERIFY2(first.saveToFile(copy, &error), qPrintable(error));
    ReportEngine second;
    QVERIFY2(second.loadFromFile(copy), qPrintable(second.errors().join(QLatin1Char('\n'))));
    QVERIFY(second.reportTemplate() == first.reportTemplate());
    // Written by hand in the writer's own form, so the writer gives back the very same bytes.
    QFile a(templatePath(name)), b(copy);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), a.readAll());
}

void TestDeliveredTemplates::layoutProofWithoutAccountSet_data() { addNameRows(); }

// A bare environment with no letters. In proof mode each template, the lists included, must yield
// exactly one page without warnings.
void TestDeliveredTemplates::layoutProofWithoutAccountSet() {
    QFETCH(QString, name);
    TestEnv env;
    QVERIFY(env.ok());
    TADOClass refList{env.db(), env.prompt};
    ReportRunner runner(env.ctx(), refList);
    runner.setLayoutProof(true);
    QVERIFY2(runner.prepareTemplate(templatePath(name)), qPrintable(runner.errors().join(QLatin1Char('\n'))));
    QCOMPARE(runner.engine().pageCount(), 1);
    // Only the letter's dates can be missing in a proof; the engine itself resolves everything.
    QVERIFY2(runner.engine().warnings().isEmpty(), qPrintable(runner.engine().warnings().join(QLatin1Char('\n'))));
}

void TestDeliveredTemplates::pagesStayInsideMarginsWithoutOverlap_data() { addNameRows(); }

// Whatever the orientation, the short side must be 210 and the long side 297. The printable area
// is inset by 9.9 on every side.
void TestDeliveredTemplates::pagesStayInsideMarginsWithoutOverlap() {
    QFETCH(QString, name);
    Fixture fx;
    QVERIFY(fx.env.ok());
    QVERIFY(fx.prepare(name));
    QVERIFY(!fx.pages().isEmpty());
    for (int p = 0; p < fx.pages().size(); ++p) {
        const PreparedPage& page = fx.pages().at(p);
        QCOMPARE(qRound(qMin(page.size.width(), page.size.height())), 210);
        QCOMPARE(qRound(qMax(page.size.width(), page.size.height())), 297);
        const QRectF printable = QRectF(QPointF(0, 0), page.size).adjusted(9.9, 9.9, -9.9, -9.9);
        QList<const DrawItem*> texts;
        for (const DrawItem& item : page.items) {
            // A line is checked by its two end points; every other item by its rectangle.
            const bool inside = item.kind == DrawItem::Kind::Line
                                    ? printable.contains(item.line.p1()) && printable.contains(item.line.p2())
                                    : printable.contains(item.rect);
            QVERIFY2(inside, qPrintable(QStringLiteral("page %1: %2 outside the margins")
                                                           .arg(p + 1)
                                                           .arg(item.objectName)));
            if (item.kind == DrawItem::Kind::Text && !item.plainText().trimmed().isEmpty())
                texts << &item;
        }
        // Every pair of non-blank texts is compared. Overlaps smaller than 0.5 square units pass,
        // so boxes that merely touch are allowed.
        for (int i = 0; i < texts.size(); ++i)
            for (int j = i + 1; j < texts.size(); ++j) {
                const QRectF both = texts.at(i)->rect.intersected(texts.at(j)->rect);
                QVERIFY2(both.width() * both.height() < 0.5,
                         qPrintable(QStringLiteral("page %1: “%2” overlaps “%3”")
                                        .arg(p + 1)
                                        .arg(texts.at(i)->plainText(), texts.at(j)->plainText())));
            }
        // Every text is set in the Song face.
        for (const DrawItem* t : texts)
            QCOMPARE(t->font.family(), QStringLiteral("宋体"));
    }
}

// The current letter alone, on one page, printed as letter and counterfoil.
void TestDeliveredTemplates::letterPrintsTheCurrentLetter() {
    Fixture fx;
    QVERIFY(fx.env.ok());
    QVERIFY(fx.prepare(QStringLiteral("介绍信")));
    QCOMPARE(fx.runner.engine().pageCount(), 1);
    const QStringList t = fx.texts();
    const Letter& l = fx.letters.at(1);
    // The letter and its counterfoil both carry the number, the project and the builder.
    QCOMPARE(t.filter(QStringLiteral("湘甲介字2010002号")).size(), 2);
    QCOMPARE(t.filter(l.project).size(), 2);
    QVERIFY(t.contains(l.project));
    QVERIFY(t.contains(l.builder + QStringLiteral("：")));
    QVERIFY(containsText(t, QStringLiteral("兹介绍张三等贰人")));
    QVERIFY(containsText(t, QStringLiteral("前往贵处联系") + l.project + QStringLiteral("投标报名事宜")));
    QVERIFY(containsText(t, QStringLiteral("有效期30天")));
    QVERIFY(t.contains(QStringLiteral("二○一○年三月二十五日")));
    // The company name appears at least twice; more occurrences are allowed.
    QCOMPARE(t.filter(QStringLiteral("湖南甲建设集团有限公司")).size() >= 2, true);
    QVERIFY(t.contains(QStringLiteral("（盖章）")));
    // The counterfoil's fees, in figures and in capitals.
    QVERIFY(containsText(t, QStringLiteral("￥1234.56元")));
    // 1234.56 written in Chinese capitals.
    QVERIFY(containsText(t, QStringLiteral("壹仟贰佰叁拾肆元伍角陆分")));
    QVERIFY(t.contains(QStringLiteral("钱审批")));
    // Only the current letter.
    QVERIFY(!containsText(t, fx.letters.at(0).project));
    QVERIFY(!containsText(t, QStringLiteral("2010001")));
}

// The legal representative comes from R_Corp's LicenceName and the agent from the letter's
// ArtName. The validity runs from DateStart to DateEnd, 30 days later.
void TestDeliveredTemplates::attorneyPrintsTheAgent() {
    Fixture fx;
    QVERIFY(fx.env.ok());
    QVERIFY(fx.prepare(QStringLiteral("法人委托书")));
    QCOMPARE(fx.runner.engine().pageCount(), 1);
    const QStringList t = fx.texts();
    const Letter& l = fx.letters.at(1);
    QVERIFY(containsText(t, QStringLiteral("我赵德明系湖南甲建设集团有限公司的法定代表人")));
    QVERIFY(containsText(t, QStringLiteral("委托本单位的孙立平为我公司的合法代理人")));
    QVERIFY(containsText(t, l.builder + QStringLiteral("组织的") + l.project));
    QVERIFY(containsText(t, QStringLiteral("有效期30天，自2010年03月25日起至2010年04月24日止")));
    for (const char* value : {"孙立平", "男", "42", "经营部", "副经理", "430102196803154512", "仅限本工程报名",
                              "二○一○年三月二十五日"})
        QVERIFY2(t.contains(QString::fromUtf8(value)), value);
    QVERIFY(t.contains(QStringLiteral("法定代表人（签字）：")));
    QVERIFY(t.contains(QStringLiteral("委托代理人（签字）：")));
}

// The letter and its counterfoil are torn apart after printing: a voided letter's 作废 lies over each.
void TestDeliveredTemplates::voidedLetterStampsEveryPart() {
    Fixture fx;
    QVERIFY(fx.env.ok());
    const Letter& l = fx.letters.at(1);
    QVERIFY(fx.env.exec(QStringLiteral("UPDATE R_RefList SET BlankOut = 1 WHERE RefNumber = ?"), {l.number}));
    QVERIFY(fx.reloadAt(l.number));
    QVERIFY(fx.prepare(QStringLiteral("介绍信")));
    QCOMPARE(fx.pages().size(), 1);
    QList<QRectF> stamps;
    QRectF counterfoilTitle, letterTitle;
    for (const DrawItem& item : fx.pages().first().items) {
        if (item.objectName == QLatin1String("PageStamp")) {
            QCOMPARE(item.plainText(), QStringLiteral("作废"));
            stamps << item.rect;
        } else if (item.plainText() == QStringLiteral("介  绍  信  存  根")) {
            counterfoilTitle = item.rect;
        } else if (item.plainText() == QStringLiteral("介  绍  信")) {
            letterTitle = item.rect;
        }
    }
    QVERIFY(!counterfoilTitle.isNull() && !letterTitle.isNull());
    // Exactly two PageStamp items. Each title's centre must lie inside exactly one of them.
    QCOMPARE(stamps.size(), 2);
    auto stampedOnce = [&stamps](const QRectF& r) {
        return std::count_if(stamps.cbegin(), stamps.cend(), [&r](const QRectF& s) { return s.contains(r.center()); });
    };
    QCOMPARE(stampedOnce(counterfoilTitle), 1);
    QCOMPARE(stampedOnce(letterTitle), 1);
}

void TestDeliveredTemplates::letterWithoutEndDatePrints_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("介绍信") << QStringLiteral("介绍信");
    QTest::newRow("法人委托书") << QStringLiteral("法人委托书");
}

// Letters brought in from the old program mostly have no end date: the period prints empty, everything else
// prints as usual.
void TestDeliveredTemplates::letterWithoutEndDatePrints() {
    QFETCH(QString, name);
    Fixture fx;
    QVERIFY(fx.env.ok());
    const Letter& l = fx.letters.at(1);
    QVERIFY(fx.env.exec(QStringLiteral("UPDATE R_RefList SET DateEnd = NULL WHERE RefNumber = ?"), {l.number}));
    QVERIFY(fx.reloadAt(l.number));
    QVERIFY(fx.prepare(name));
    QCOMPARE(fx.runner.engine().pageCount(), 1);
    const QStringList t = fx.texts();
    QVERIFY(containsText(t, l.project));
    QVERIFY(containsText(t, l.builder));
    QVERIFY(t.contains(QStringLiteral("二○一○年三月二十五日")));
    QVERIFY(!containsText(t, QStringLiteral("有效期30天")));
    QVERIFY(!containsText(t, QStringLiteral("2010年04月24日")));
}

// Forty letters in number order, voided ones included.
void TestDeliveredTemplates::registerListsEveryLetterWithTotals() {
    Fixture fx;
    QVERIFY(fx.env.ok());
    QVERIFY(fx.prepare(QStringLiteral("介绍信登记表")));
    const int pageCount = fx.runner.engine().pageCount();
    // QVERIFY2 prints its message on failure, so the message states what was expected.
    QVERIFY2(pageCount >= 2, "forty letters run over more than one page");

    const QList<QStringList> rows = fx.rows(QStringLiteral("MasterData1"));
    QCOMPARE(rows.size(), fx.letters.size());
    double signUp = 0, other = 0, total = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const Letter& l = fx.letters.at(i);
        // A voided letter keeps its place in the numbering, marked 作废 where its result would stand.
        const QStringList expected = {QString::number(i + 1), l.number, l.project, l.builder, l.date,
                                      l.transactor, money(l.signUp), money(l.other), money(l.total()),
                                      l.voided() ? QStringLiteral("作废") : l.result};
        QCOMPARE(rows.at(i), expected);
        // The sums leave out letters 6, 12 and 28; letter 9 was restored and counts.
        if (l.voided())
            continue;
        signUp += l.signUp;
        other += l.other;
        total += l.total();
    }
    // Title, column heads and page numbers on every page.
    for (int p = 0; p < pageCount; ++p) {
        QStringList onPage;
        for (const DrawItem& item : fx.pages().at(p).items)
            onPage << item.plainText();
        QVERIFY(onPage.contains(QStringLiteral("湖南甲建设集团有限公司介绍信登记表")));
        QVERIFY(onPage.contains(QStringLiteral("帐套：2010年度")));
        QVERIFY(onPage.contains(QStringLiteral("金额合计")));
        // Two spaces separate the page number from the page count.
        QVERIFY(onPage.contains(QStringLiteral("第%1页  共%2页").arg(p + 1).arg(pageCount)));
    }
    const QList<QStringList> summary = fx.rows(QStringLiteral("ReportSummary1"));
    QCOMPARE(summary.size(), 1);
    // 40 letters, 3 of them voided. The last cell of the summary is empty.
    QCOMPARE(summary.first(), (QStringList{QStringLiteral("合　计：共 40 份，其中作废 3 份"), money(signUp),
                                           money(other), money(total), QString()}));
    QVERIFY(!containsText(fx.texts(), QStringLiteral("别的帐套工程")));
    // The list ran over the letters; the letter chosen before is current again.
    QCOMPARE(fx.refList.Query().fieldByName(QStringLiteral("RefNumber")).asString(), fx.letters.at(1).number);
}

// Groups by transactor, each with its own subtotal, and ends with a grand total.
void TestDeliveredTemplates::transactorReportGroupsWithSums() {
    Fixture fx;
    QVERIFY(fx.env.ok());
    QVERIFY(fx.prepare(QStringLiteral("业务主办人统计表")));

    // Walk the pages in order, as a reader would, gathering each group's rows and footer.
    QStringList headers;
    QHash<QString, QStringList> numbers;
    QHash<QString, QStringList> footers;
    QString current;
    static const QRegularExpression number(QStringLiteral("^2010\\d{3}$"));
    // Pages and items are read in order, so each row and footer is filed under the group header
    // seen most recently.
    for (const PreparedPage& p : fx.pages())
        for (const DrawItem& item : p.items) {
            const QString text = item.plainText();
            if (item.bandName == QLatin1String("GroupHeader1")) {
                QVERIFY(text.startsWith(QStringLiteral("业务主办人：")));
                // Skips the six characters of 业务主办人：, leaving the transactor's name.
                current = text.mid(6);
                headers << current;
            } else if (item.bandName == QLatin1String("MasterData1") && number.match(text).hasMatch()) {
                numbers[current] << text;
            } else if (item.bandName == QLatin1String("GroupFooter1") && !text.isEmpty()) {
                footers[current] << text.trimmed();
            }
        }

    // QMap puts the empty name first. The sort from the second entry keeps the unnamed group,
    // shown as （未填写）, in front and orders the named transactors by their UTF-8 bytes.
    QMap<QString, QList<Letter>> byTransactor; // the order SQLite sorts the UTF-8 names in
    for (const Letter& l : fx.letters)
        byTransactor[l.transactor] << l;
    QStringList expectedHeaders;
    for (auto it = byTransactor.cbegin(); it != byTransactor.cend(); ++it)
        expectedHeaders << (it.key().isEmpty() ? QStringLiteral("（未填写）") : it.key());
    std::sort(expectedHeaders.begin() + 1, expectedHeaders.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QCOMPARE(headers, expectedHeaders);

    for (auto it = byTransactor.cbegin(); it != byTransactor.cend(); ++it) {
        const QString shown = it.key().isEmpty() ? QStringLiteral("（未填写）") : it.key();
        // Within a transactor the letters come by issue date.
        QList<Letter> ordered = it.value();
        // Stable, so letters with equal dates keep their number order.
        std::stable_sort(ordered.begin(), ordered.end(), [](const Letter& a, const Letter& b) { return a.date < b.date; });
        QStringList expectedNumbers;
        double sum = 0;
        int voided = 0;
        for (const Letter& l : ordered) {
            expectedNumbers << l.number;
            sum += l.counted();
            voided += l.voided() ? 1 : 0;
        }
        QCOMPARE(numbers.value(shown), expectedNumbers);
        // For the empty name the leading space is trimmed, so the unnamed group's footer starts
        // with 小计. 王五 takes letters 6 and 12 and so reports 2 voided.
        QCOMPARE(footers.value(shown),
                 (QStringList{QStringLiteral("%1 小计：%2 份，其中作废 %3 份")
                                  .arg(it.key())
                                  .arg(it.value().size())
                                  .arg(voided)
                                  .trimmed(),
                              money(sum)}));
    }
    // Voided letters add nothing to the grand total.
    double all = 0;
    for (const Letter& l : fx.letters)
        all += l.counted();
    QCOMPARE(fx.rows(QStringLiteral("ReportSummary1")),
             (QList<QStringList>{{QStringLiteral("总　计：共 40 份，其中作废 3 份"), money(all), QString()}}));
}

// The won bids, each with its price; a voided letter keeps its row, marked 作废 where its price would stand, and
// counts neither in the sum nor as a won bid, as the register counts it.
void TestDeliveredTemplates::wonBidReportListsOnlyWonLetters() {
    Fixture fx;
    QVERIFY(fx.env.ok());
    QVERIFY(fx.prepare(QStringLiteral("中标统计表")));
    QStringList expectedNumbers;
    double sum = 0;
    int voided = 0;
    for (const Letter& l : fx.letters)
        if (l.result == QStringLiteral("中标")) {
            expectedNumbers << l.number;
            sum += l.voided() ? 0 : l.wonPrice;
            voided += l.voided() ? 1 : 0;
        }
    // 16 won bids in the fixture; more than three are required.
    QVERIFY(expectedNumbers.size() > 3);
    QCOMPARE(voided, 1);
    const QList<QStringList> rows = fx.rows(QStringLiteral("MasterData1"));
    QCOMPARE(rows.size(), expectedNumbers.size());
    for (int i = 0; i < rows.size(); ++i) {
        const Letter& l = *std::find_if(fx.letters.cbegin(), fx.letters.cend(),
                                        [&](const Letter& x) { return x.number == expectedNumbers.at(i); });
        QCOMPARE(rows.at(i), (QStringList{QString::number(i + 1), l.number, l.project, l.builder, l.date,
                                          l.voided() ? QStringLiteral("作废") : money(l.wonPrice)}));
    }
    QCOMPARE(fx.rows(QStringLiteral("ReportSummary1")),
             (QList<QStringList>{{QStringLiteral("合　计：中标 %1 项，其中作废 %2 项").arg(expectedNumbers.size()).arg(voided),
                                  money(sum)}}));
}

// Exports the letter to PDF and reads it back with pdftotext.
void TestDeliveredTemplates::letterEndToEndThroughPdf() {
    Fixture fx;
    QVERIFY(fx.env.ok());
    QVERIFY(fx.prepare(QStringLiteral("介绍信")));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("letter.pdf"));
    QString error;
    QVERIFY2(fx.runner.engine().exportPdf(pdf, &error), qPrintable(error));
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    const QString text = QString::fromUtf8(tool.readAllStandardOutput());
    for (const QString& part : {QStringLiteral("介绍信存根"), QStringLiteral("湘甲介字2010002号"),
                                QStringLiteral("长沙梅溪湖投资有限公司："), QStringLiteral("兹介绍张三等贰人"),
                                QStringLiteral("二○一○年三月二十五日"), QStringLiteral("壹仟贰佰叁拾肆元伍角陆分")})
        QVERIFY2(QString(text).remove(QLatin1Char(' ')).remove(QLatin1Char('\n')).contains(part),
                 qPrintable(part + QStringLiteral(" not in:\n") + text));
}

// The texts that close each paper, listed in the order they must print.
void TestDeliveredTemplates::everyFieldAtItsMaximumPrintsWhole_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("closing"); // what must print after the long fields, in this order
    QTest::newRow("介绍信") << QStringLiteral("介绍信")
                         << QStringList{QStringLiteral("此致"), QStringLiteral("敬礼！"), QStringLiteral("（盖章）"),
                                        QStringLiteral("二○一○年三月二十五日"), QStringLiteral("联系人：")};
    QTest::newRow("法人委托书") << QStringLiteral("法人委托书")
                           << QStringList{QStringLiteral("委托单位（盖章）："), QStringLiteral("法定代表人（签字）："),
                                          QStringLiteral("委托日期："), QStringLiteral("二○一○年三月二十五日")};
}

// Every text of the letter and of the company as long as its column allows: nothing is cut, every line prints
// (the body, the seal, the date and the footer, on a further page when they must), and the preview says so.
void TestDeliveredTemplates::everyFieldAtItsMaximumPrintsWhole() {
    QFETCH(QString, name);
    QFETCH(QStringList, closing);
    Fixture fx;
    QVERIFY(fx.env.ok());
    const Letter& l = fx.letters.at(1);
    QHash<QString, QString> full; // column -> the text stored, the widest characters at the full size
    for (const char* column : {"ProjectName", "BuildUnits", "Introducer", "IntUserCount", "IntContact", "Auditing",
                               "Status", "BuildType", "XMJL", "JSFZR", "SGR", "ZJR", "AQR", "Affiche", "Supply", "AppUnit",
                               "Transactor", "TraTel", "SignUpAddres", "ISZhongbiao", "ArtName", "A_Sex", "A_age",
                               "A_Bumen", "A_ZhiWu", "A_DW", "A_CardCode", "A_Memo"}) {
        const QString c = QString::fromLatin1(column);
        const int size = ColumnSizes::maxChars(QStringLiteral("R_RefList"), c, FieldKind::Text);
        // The repeated pattern is cut one short of the maximum and 尾 is added, so the final
        // character is unique. If maxChars gave 10 for XMJL, the stored text would be XMJL满XMJL
        // followed by 尾.
        const QString text = (c + QStringLiteral("满")).repeated(size).left(size - 1) + QStringLiteral("尾");
        full.insert(c, text);
        QVERIFY(fx.env.exec(QStringLiteral("UPDATE R_RefList SET %1=? WHERE RefNumber=?").arg(c), {text, l.number}));
    }
    for (const char* column : {"CorpName", "CorpTel", "CorpFax", "CorpAddress", "LicenceName", "RefCodeShort"}) {
        const QString c = QString::fromLatin1(column);
        const QString text = (c + QStringLiteral("宽")).repeated(ColumnSizes::AccessText).left(ColumnSizes::AccessText - 1) +
                             QStringLiteral("末");
        // No WHERE clause: the fixture has a single company row.
        QVERIFY(fx.env.exec(QStringLiteral("UPDATE R_Corp SET %1=?").arg(c), {text}));
    }
    // The rows changed after the fixture had prepared its data, so the list is searched, the
    // letter located and the data prepared again, in that order, before the template runs.
    fx.refList.Search(QStringLiteral("Select * From R_RefList where ItemID=?"), {1});
    QVERIFY(fx.refList.Query().locate(QStringLiteral("RefNumber"), l.number));
    fx.runner.PrepareReportData();
    QVERIFY(fx.prepare(name));
    const ReportEngine& engine = fx.runner.engine();
    QVERIFY2(engine.warnings().filter(QStringLiteral("文本超出框")).isEmpty(),
             qPrintable(engine.warnings().join(QLatin1Char('\n'))));
    // Every printed box lies whole on its page, inside the margins, uncut.
    QString printed;
    for (int p = 0; p < engine.pageCount(); ++p) {
        const PreparedPage& page = engine.pages().at(p);
        // The page's own margins, widened by 0.1 to allow for rounding.
        const QRectF printable = QRectF(QPointF(0, 0), page.size).marginsRemoved(page.margins).adjusted(-0.1, -0.1, 0.1, 0.1);
        for (const DrawItem& item : page.items) {
            if (item.kind != DrawItem::Kind::Text || item.plainText().trimmed().isEmpty())
                continue;
            // A null pageClip means the page boundary did not cut the item.
            QVERIFY2(item.pageClip.isNull(),
                     qPrintable(QStringLiteral("page %1: %2 cut by the page").arg(p + 1).arg(item.objectName)));
            QVERIFY2(printable.contains(item.rect),
                     qPrintable(QStringLiteral("page %1: %2 outside the margins").arg(p + 1).arg(item.objectName)));
            printed += item.plainText();
        }
    }
    // Line breaks are dropped so that a part wrapped across lines can still be found.
    printed.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    // The long values print to their last character, and what closes the paper comes after them.
    qsizetype from = 0;
    // Each part is sought after the end of the previous one, which enforces their order.
    for (const QString& part : closing) {
        const qsizetype at = printed.indexOf(part, from);
        QVERIFY2(at >= 0, qPrintable(part + QStringLiteral(" missing or out of order")));
        from = at + part.size();
    }
    const QString project = full.value(QStringLiteral("ProjectName"));
    // The last 40 characters include the unique final 尾.
    QVERIFY2(printed.contains(project.right(40)), "the project name prints to its end");
    // When the letter needs more than one page, the preview gives exactly one note, and that note
    // states the page count.
    if (engine.pageCount() > 1) {
        const QStringList notes = fx.runner.previewNotes();
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().contains(QStringLiteral("共 %1 页").arg(engine.pageCount())), qPrintable(notes.first()));
    }
}

namespace {

// What poppler reads of a PDF: each page's size in points, and each word's box (points, from the top left).
struct PdfPage {
    // The page size in points, with width and height swapped for a page rotated by 90 or 270
    // degrees.
    QSizeF size;
    QList<QPair<QString, QRectF>> words;
};

// Returns an empty list if pdfinfo fails or pdftotext does not finish, so the caller's page-count
// comparison fails.
QList<PdfPage> readPdf(const QString& pdf) {
    QList<PdfPage> pages;
    QProcess info;
    // Pages 1 to 999 make pdfinfo print one size line and one rotation line per page.
    info.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                           QStringLiteral("999"), pdf});
    if (!info.waitForFinished(30000) || info.exitCode() != 0)
        return pages;
    static const QRegularExpression sizeLine(QStringLiteral("^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                             QRegularExpression::MultilineOption);
    static const QRegularExpression rotLine(QStringLiteral("^Page\\s+\\d+ rot:\\s+(\\d+)"),
                                            QRegularExpression::MultilineOption);
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    // Rotation lines are read alongside the size lines, one rotation per page, in order.
    auto rot = rotLine.globalMatch(out);
    for (const auto& m : sizeLine.globalMatch(out)) {
        PdfPage page;
        page.size = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
        // A page turned by its rotation shows across what its box gives upright.
        if (rot.hasNext() && rot.next().captured(1).toInt() % 180 == 90)
            page.size.transpose();
        pages << page;
    }
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!text.waitForFinished(30000))
        return {};
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    // The first chunk is the text before the first page element, so chunk i holds the words of
    // page i − 1.
    const QStringList pageTexts = QString::fromUtf8(text.readAllStandardOutput()).split(QStringLiteral("<page "));
    for (int i = 1; i < pageTexts.size() && i - 1 < pages.size(); ++i)
        for (const auto& m : word.globalMatch(pageTexts.at(i)))
            pages[i - 1].words << qMakePair(m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                                                  QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())));
    return pages;
}

} // namespace

// Each row gives the template, whether its page is landscape, the side margin in millimetres and
// texts that must print. The register is landscape with 10 mm sides; the letter is portrait with
// 15 mm sides.
void TestDeliveredTemplates::printKeepsTheTemplatesPage_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<double>("sideMargin"); // millimetres
    QTest::addColumn<QStringList>("mustPrint");
    QTest::newRow("登记表横向") << QStringLiteral("介绍信登记表") << true << 10.0
                           << QStringList{QStringLiteral("其它费用"), QStringLiteral("金额合计"), QStringLiteral("是否中标")};
    QTest::newRow("介绍信纵向") << QStringLiteral("介绍信") << false << 15.0
                           << QStringList{QStringLiteral("介绍信存根"), QStringLiteral("（盖章）")};
}

void TestDeliveredTemplates::printKeepsTheTemplatesPage() {
    // Through 打印 itself: the run, the print dialog (answered with the PDF printer) and a real QPrinter.
    QFETCH(QString, name);
    QFETCH(bool, landscape);
    QFETCH(double, sideMargin);
    QFETCH(QStringList, mustPrint);
    Fixture fx;
    QVERIFY(fx.env.ok());
    // The template is registered under ID 31 so that run() can find it.
    QVERIFY(fx.env.exec(QStringLiteral("INSERT INTO R_Report (ID, ReportName, ReportPath) VALUES (31, ?, ?)"),
                        {name, templatePath(name)}));
    QTemporaryDir dir;
    // The scripted print dialog is answered with the PDF printer writing to this file, and it
    // counts how often it was opened.
    fx.env.script.printToPdf = dir.filePath(QStringLiteral("printed.pdf"));
    QVERIFY(fx.runner.run(ReportRunner::Register::Letters, 31, ReportRunner::Mode::Print, nullptr));
    QCOMPARE(fx.env.script.printDialogs, 1);
    const QList<PdfPage> pages = readPdf(fx.env.script.printToPdf);
    QCOMPARE(pages.size(), fx.runner.engine().pageCount());
    // Points per millimetre, about 2.835. A4 portrait is then about 595.3 by 841.9 points, and
    // each size must match within 1 point.
    const double mm = 72 / 25.4;
    QString printed;
    for (const PdfPage& page : pages) {
        const QSizeF expected = landscape ? QSizeF(297 * mm, 210 * mm) : QSizeF(210 * mm, 297 * mm);
        QVERIFY2(qAbs(page.size.width() - expected.width()) < 1 && qAbs(page.size.height() - expected.height()) < 1,
                 qPrintable(QStringLiteral("page %1 x %2 pts").arg(page.size.width()).arg(page.size.height())));
        QVERIFY(!page.words.isEmpty());
        // Text at the template's place: inside its side margins, not shifted by a printer's own.
        for (const auto& [text, box] : page.words) {
            // Each word's box must lie within the side margins, with 1 point of slack. For 10 mm
            // that is at least 28.35 points from either edge.
            QVERIFY2(box.left() >= sideMargin * mm - 1 && box.right() <= page.size.width() - sideMargin * mm + 1,
                     qPrintable(text + QStringLiteral(" at %1..%2").arg(box.left()).arg(box.right())));
            printed += text;
        }
    }
    for (const QString& part : mustPrint)
        QVERIFY2(printed.contains(part), qPrintable(part));
}

// Generates main() for this test class.
QTEST_MAIN(TestDeliveredTemplates)
#include "tst_deliveredtemplates.moc"
