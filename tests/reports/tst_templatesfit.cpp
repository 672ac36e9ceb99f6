// The delivered templates with every printed field at the longest an office fills in: nothing may be cut
// off, no amount may break across lines, and a letter or a power of attorney still prints on one sheet with
// its counterfoil and the seal line where the paper form has them.
#include "support/TestEnv.h"

#include "reports/ReportRunner.h"
#include "reports/engine/MemoTextLayout.h"
#include "reports/engine/ReportEngine.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using reports::engine::DrawItem;
using reports::engine::MemoTextLayout;
using reports::engine::PreparedPage;

// Runs the report templates kept under SOURCE_ROOT/data/Report through ReportRunner against a
// TestEnv database filled with letters, then inspects the prepared pages and the text of an
// exported PDF. Fixture writes the company, one account-set item and every letter, makes the first
// letter current and calls PrepareReportData; each test then calls prepareTemplate, requires no
// engine warnings and runs checkPages on the drawn items. The two document tests also check the
// split at the seal line and search the whitespace-free PDF text for each value. The three list
// tests check that amounts keep to one line and that each letter's number appears once in the
// MasterData1 band.
class TestTemplatesFit : public QObject {
    Q_OBJECT

private slots:
    // Rows pair each of the two document templates with the shapes longest, tidy and empty, six
    // rows in all.
    void documentsPrintEveryFieldOnOneSheet_data();
    void documentsPrintEveryFieldOnOneSheet();
    // Rows pair each of the three list templates with the shapes longest and tidy; the list tests
    // have no empty shape.
    void listsPrintEveryFieldAndWholeAmounts_data();
    void listsPrintEveryFieldAndWholeAmounts();
};

namespace {

// The path is built from the compile-time SOURCE_ROOT, so the templates are read from the source
// tree.
QString templatePath(const QString& name) {
    return QStringLiteral(SOURCE_ROOT "/data/Report/") + name + QStringLiteral(".fr3");
}

// Exactly `length` characters taken from a sample text, repeated if it is too short.
QString ofLength(const QString& sample, int length) {
    // Example: sample "ab" at length 5 grows to "ababab" and is cut to "ababa"; a length of 0
    // returns an empty string without entering the loop.
    QString out;
    while (out.size() < length)
        out += sample;
    out.truncate(length);
    return out;
}

// Every text field of a letter and of its company, as the forms take them.
struct Fields {
    // Only the first letter's company fields reach the database, because Fixture writes a single
    // R_Corp row from them.
    QString corpName, corpTel, corpFax, corpAddress, legalPerson, codeShort;
    QString number, project, builder, introducer, introCount, introPhone, auditor, transactor,
        transactorPhone;
    QString agent, sex, age, department, duty, agentUnit, idCard, agentMemo;
    QString dateStart, dateEnd;
    // These are QVariant so that empty() can store a null value in the money columns instead of
    // zero.
    QVariant signUp, other, total, wonPrice;
    QString result;
    // What the letter prints of them: the issue date in capitals, both dates and the days between them in
    // figures, and the fees as the counterfoil shows them.
    QString issuedInCapitals, issuedInFigures, expiresInFigures, days;
    // The last entry is the total; the letter test looks for it followed by 元.
    QStringList feeFigures;
    QString totalInCapitals;
};

// The longest an office writes: names and units of forty characters, projects of sixty, addresses of forty,
// amounts of ten figures before the point, and the widest date in capitals (十二月二十七日).
Fields longest(int variant = 0) {
    // variant % 20 picks one character, so variants 0 and 20 get the same tag; number still
    // differs between them.
    const QString tag = QStringLiteral("甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉")
                            .mid(variant % 20, 1); // tells a list's letters apart
    Fields f;
    f.corpName =
        ofLength(QStringLiteral(
                     "湖南省第六工程建设集团有限公司长沙市岳麓区梅溪湖分公司第三工程项目经理部驻湘潭办事处"),
                 40);
    f.corpTel = QStringLiteral("0731-88886666转8080");
    f.corpFax = QStringLiteral("0731-88886677转9090");
    f.corpAddress =
        ofLength(QStringLiteral(
                     "湖南省长沙市岳麓区梅溪湖街道梅溪湖路一千二百三十四号金茂梅溪湖国际广场写字楼二十八层"),
                 40);
    f.legalPerson = ofLength(
        QStringLiteral("欧阳德明（董事长兼总经理、法定代表人、湖南省第六工程建设集团有限公司党委书记）"), 40);
    f.codeShort = QStringLiteral("湘六建经营部投标介字");
    // The suffix is variant + 1 padded to two digits: variant 13 gives "2028122714", so the
    // fourteen letters of a list have distinct numbers of equal width.
    f.number = QStringLiteral("20281227%1").arg(variant + 1, 2, 10, QLatin1Char('0'));
    // One tag character plus 59 makes exactly 60, so each letter's project differs from the first
    // character while staying at the limit; builder does the same with 1 + 39 = 40.
    f.project =
        tag + ofLength(QStringLiteral("长沙市岳麓区梅溪湖国际新城二期住宅楼及地下车库工程施工总承包暨配套市政"
                                      "道路排水管网绿化照明及室外附属设施改造提质工程第一标段"),
                       59);
    f.builder =
        tag +
        ofLength(QStringLiteral(
                     "长沙市梅溪湖国际新城开发建设投资有限责任公司城市更新事业部工程管理中心第二项目组"),
                 39);
    // 36 characters of the list plus a four-character name give 40 again.
    f.introducer =
        ofLength(QStringLiteral("张三丰、李四海、王五洲、赵六合、孙七星、周八荒、吴九州、郑十方、钱一鸣、"),
                 36) +
        QStringLiteral("欧阳明月");
    f.introCount = QStringLiteral("拾贰");
    f.introPhone = QStringLiteral("13807310000转0731-88");
    f.auditor = ofLength(
        QStringLiteral("钱审批（公司分管经营副总经理兼总经济师，代董事长审批投标报名介绍信及法人委托书）"),
        40);
    // Three transactors, so that the statistics by transactor have groups of such names.
    f.transactor =
        QStringLiteral("王李赵").mid(variant % 3, 1) +
        ofLength(QStringLiteral("五（经营部投标报名业务主办人兼项目前期联络员，负责湘潭株洲衡阳岳阳常德）"),
                 39);
    f.transactorPhone = QStringLiteral("13907310000转0731-66");
    f.agent = ofLength(
        QStringLiteral("孙立平（经营部副经理、注册一级建造师、高级工程师、投标报名及开标现场委托代理人）"),
        40);
    f.sex = QStringLiteral("男");
    f.age = QStringLiteral("45");
    f.department = ofLength(
        QStringLiteral("经营部（投标报名科、合同管理科、造价咨询科及市场开发部驻长沙办事处联合办公室）"), 40);
    f.duty = ofLength(
        QStringLiteral("副经理（主持工作）兼投标报名科科长、合同管理科科长及市场开发部驻长沙办事处主任"), 40);
    f.agentUnit = ofLength(
        QStringLiteral("湖南省第六工程建设集团有限公司长沙市岳麓区梅溪湖分公司第三工程项目经理部经营部"), 40);
    f.idCard = QStringLiteral("43010219680315451X");
    f.agentMemo = ofLength(QStringLiteral("仅限本工程投标报名、资格预审文件递交、招标文件领取、答疑会及开标会"
                                          "现场签到使用，不得转委托，不得用于其他工程或其他用途，复印无效。"),
                           60);
    f.dateStart = QStringLiteral("2028-12-27");
    f.dateEnd = QStringLiteral("2029-12-27");
    // Ten figures before the point; the list test expects them formatted as "9,999,999,999.99".
    f.signUp = 9999999999.99;
    f.other = 9999999999.99;
    f.total = 9999999999.99;
    f.wonPrice = 9999999999.99;
    f.result = QStringLiteral("未中标");
    // These printed forms are searched for in the PDF and are not derived from dateStart or
    // dateEnd, so a change to the dates must change them too.
    f.issuedInCapitals = QStringLiteral("二○二八年十二月二十七日");
    f.issuedInFigures = QStringLiteral("2028年12月27日");
    f.expiresInFigures = QStringLiteral("2029年12月27日");
    f.days = QStringLiteral("365");
    f.feeFigures = {QStringLiteral("9999999999.99"), QStringLiteral("9999999999.99"),
                    QStringLiteral("9999999999.99")};
    f.totalInCapitals = QStringLiteral("玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分");
    return f;
}

// A letter as most are: short names, a project of a line, a few hundred yuan.
Fields tidy() {
    // wonPrice is left as a null QVariant; the list test sets it for its tidy letters.
    Fields f;
    f.corpName = QStringLiteral("湖南甲建设集团有限公司");
    f.corpTel = QStringLiteral("0731-84412345");
    f.corpFax = QStringLiteral("0731-84412346");
    f.corpAddress = QStringLiteral("长沙市五一大道1号");
    f.legalPerson = QStringLiteral("赵德明");
    f.codeShort = QStringLiteral("湘甲介字");
    f.number = QStringLiteral("2010002");
    f.project = QStringLiteral("长沙市岳麓区梅溪湖国际新城二期住宅楼及地下车库工程");
    f.builder = QStringLiteral("长沙梅溪湖投资有限公司");
    f.introducer = QStringLiteral("张三");
    f.introCount = QStringLiteral("贰");
    f.introPhone = QStringLiteral("13800000000");
    f.auditor = QStringLiteral("钱审批");
    f.transactor = QStringLiteral("王五");
    f.transactorPhone = QStringLiteral("13900000000");
    f.agent = QStringLiteral("孙立平");
    f.sex = QStringLiteral("男");
    f.age = QStringLiteral("42");
    f.department = QStringLiteral("经营部");
    f.duty = QStringLiteral("副经理");
    f.agentUnit = QStringLiteral("湖南甲建设集团有限公司");
    f.idCard = QStringLiteral("430102196803154512");
    f.agentMemo = QStringLiteral("仅限本工程报名");
    f.dateStart = QStringLiteral("2010-03-25");
    f.dateEnd = QStringLiteral("2010-04-24");
    f.signUp = 1000;
    f.other = 234.56;
    f.total = 1234.56;
    // The list test overwrites result, alternating won and lost.
    f.result = QStringLiteral("已报名");
    f.issuedInCapitals = QStringLiteral("二○一○年三月二十五日");
    f.issuedInFigures = QStringLiteral("2010年03月25日");
    f.expiresInFigures = QStringLiteral("2010年04月24日");
    f.days = QStringLiteral("30");
    f.feeFigures = {QStringLiteral("1000"), QStringLiteral("234.56"), QStringLiteral("1234.56")};
    f.totalInCapitals = QStringLiteral("壹仟贰佰叁拾肆元伍角陆分");
    return f;
}

// A letter filled in with nothing but its dates, which the forms require.
Fields empty() {
    // Starting from longest keeps the company at its longest and keeps the dates and their printed
    // forms; only the letter's own strings and amounts are blanked.
    Fields f = longest();
    for (QString* s : {&f.number, &f.project, &f.builder, &f.introducer, &f.introCount, &f.introPhone,
                       &f.auditor, &f.transactor, &f.transactorPhone, &f.agent, &f.sex, &f.age, &f.department,
                       &f.duty, &f.agentUnit, &f.idCard, &f.agentMemo, &f.result})
        s->clear();
    // The chained assignment leaves all four amounts as null QVariants.
    f.signUp = f.other = f.total = f.wonPrice = QVariant();
    return f;
}

// Members are built in declaration order: env must come first, since refList takes its database
// and prompt, and runner takes refList.
struct Fixture {
    TestEnv env;
    TADOClass refList{env.db(), env.prompt};
    ReportRunner runner{env.ctx(), refList};

    // The company of the first letter, then every letter in account set 1; the first is the current one.
    explicit Fixture(const QList<Fields>& letters) {
        // letters must not be empty; first() supplies both the company and the current letter.
        const Fields& c = letters.first();
        env.exec(QStringLiteral("INSERT INTO R_Corp (CorpName, CorpTel, CorpFax, CorpAddress, LicenceName, "
                                "RefCodeShort) VALUES (?, ?, ?, ?, ?, ?)"),
                 {c.corpName, c.corpTel, c.corpFax, c.corpAddress, c.legalPerson, c.codeShort});
        // ItemID 1 and Year 2028 match the CurrentItemID and CurrentItemYear set after the
        // inserts.
        env.exec(QStringLiteral(
                     "INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (1, 2028, '2028年', ?)"),
                 {c.corpName});
        // The 24 values are bound by position to the 24 question marks, so a new column must be
        // added at the same place in both lists; Status is fixed to '开具' for every row.
        for (const Fields& l : letters)
            env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, "
                                    "Introducer, IntUserCount, "
                                    "IntContact, Status, Auditing, DateStart, DateEnd, Transactor, TraTel, "
                                    "SignUpCost, ElseCost, "
                                    "CountCost, ISZhongbiao, ZBCost, ArtName, A_Sex, A_age, A_Bumen, "
                                    "A_ZhiWu, A_DW, A_CardCode, "
                                    "A_Memo) VALUES (1, ?, ?, ?, ?, ?, ?, '开具', ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                    "?, ?, ?, ?, ?, ?, "
                                    "?, ?, ?)"),
                     {l.number,  l.project,    l.builder, l.introducer, l.introCount,      l.introPhone,
                      l.auditor, l.dateStart,  l.dateEnd, l.transactor, l.transactorPhone, l.signUp,
                      l.other,   l.total,      l.result,  l.wonPrice,   l.agent,           l.sex,
                      l.age,     l.department, l.duty,    l.agentUnit,  l.idCard,          l.agentMemo});
        // The context is set before Search and PrepareReportData, which run against the current
        // item.
        env.ctx().CurrentItemID = 1;
        env.ctx().CurrentItemYear = 2028;
        refList.Search(QStringLiteral("Select * From R_RefList where ItemID=?"), {1});
        // Placing the query on the first letter's number makes it the current record for the
        // document templates.
        refList.Query().locate(QStringLiteral("RefNumber"), letters.first().number);
        // Report data is prepared once here; each test then prepares only the template.
        runner.PrepareReportData();
    }

    // These are the pages of the last template prepared, so call this only after prepareTemplate.
    const QList<PreparedPage>& pages() { return runner.engine().pages(); }

    // The text a reader copies out of the PDF, in the order it was drawn: a wrapped memo's lines follow each
    // other, so a value cut into lines is whole again once the line ends are taken out.
    QString pdfText(QString* lines) {
        // The temporary folder and the PDF are removed when the function returns, after pdftotext
        // has read the file.
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        QString error;
        // On a failed export the text is empty and *lines is left unchanged; callers then fail on
        // QVERIFY(!text.isEmpty()).
        if (!runner.engine().exportPdf(pdf, &error)) {
            qWarning() << error;
            return QString();
        }
        QProcess tool;
        // -raw keeps the order in which text was drawn and "-" sends it to standard output; a tool
        // that cannot start or run within 60 s yields empty text.
        tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
            return QString();
        *lines = QString::fromUtf8(tool.readAllStandardOutput());
        // Example: "9999999999.\n99" becomes "9999999999.99", so a split value still matches here;
        // the raw lines are returned separately for checks that must see values whole on one line.
        return QString(*lines).remove(QRegularExpression(QStringLiteral("\\s")));
    }

    // For the eye: with DELIVERED_TEMPLATES_PNG set, the pages are written there as PNG.
    void keepPictures(const QString& name) {
        // With the variable unset or empty nothing is written.
        const QString folder = qEnvironmentVariable("DELIVERED_TEMPLATES_PNG");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QStringList written;
        QString error;
        // A failing QVERIFY2 returns only from keepPictures; the failure is recorded and the
        // caller's later currentTestFailed check stops the test.
        QVERIFY2(runner.engine().exportPng(QDir(folder).filePath(name + QStringLiteral(".png")), 110,
                                           &written, &error),
                 qPrintable(error));
    }
};

// The same whitespace removal as pdfText, so a value compares equal to the extracted text however
// it was wrapped.
QString withoutSpace(QString s) {
    return s.remove(QRegularExpression(QStringLiteral("\\s")));
}

// Every item inside the printable area, no two texts over one another, and the framed cells of a table row
// as tall as each other, so that a cell that grew does not stand out of its row.
void checkPages(const QList<PreparedPage>& pages, double margin) {
    // A QVERIFY2 failing inside these loops returns from checkPages at the first offending item.
    for (int p = 0; p < pages.size(); ++p) {
        const PreparedPage& page = pages.at(p);
        // Rows are keyed by the top rounded to hundredths: a top of 12.345 gives qRound64(1234.5)
        // = 1235, so framed cells whose tops agree to about 0.01 form one row.
        QMap<qint64, double> rowBottoms;
        for (const DrawItem& item : page.items) {
            const bool framed =
                std::any_of(item.frame.begin(), item.frame.end(), [](const auto& f) { return f.visible; });
            // Only texts with at least one visible frame side take part; an unframed text may be
            // any height.
            if (item.kind != DrawItem::Kind::Text || !framed)
                continue;
            const qint64 row = qRound64(item.rect.top() * 100);
            const auto known = rowBottoms.constFind(row);
            if (known == rowBottoms.constEnd())
                rowBottoms.insert(row, item.rect.bottom());
            else
                QVERIFY2(
                    qAbs(*known - item.rect.bottom()) < 0.01,
                    qPrintable(QStringLiteral("page %1: %2 leaves its row").arg(p + 1).arg(item.objectName)));
        }
        // The margin is taken off every side with 0.1 of slack: margin 12 on a width of 210 allows
        // 11.9 to 198.1.
        const QRectF printable =
            QRectF(QPointF(0, 0), page.size).adjusted(margin - 0.1, margin - 0.1, 0.1 - margin, 0.1 - margin);
        QList<const DrawItem*> texts;
        for (const DrawItem& item : page.items) {
            // Lines are checked by their two end points, every other item by its whole rect.
            const bool inside = item.kind == DrawItem::Kind::Line
                                    ? printable.contains(item.line.p1()) && printable.contains(item.line.p2())
                                    : printable.contains(item.rect);
            QVERIFY2(inside,
                     qPrintable(
                         QStringLiteral("page %1: %2 outside the margins").arg(p + 1).arg(item.objectName)));
            // Blank texts can sit under others, so they are left out of the overlap check.
            if (item.kind == DrawItem::Kind::Text && !item.plainText().trimmed().isEmpty())
                texts << &item;
        }
        for (int i = 0; i < texts.size(); ++i)
            for (int j = i + 1; j < texts.size(); ++j) {
                const QRectF both = texts.at(i)->rect.intersected(texts.at(j)->rect);
                // Shared areas under 0.5 are tolerated, so texts that only touch at an edge pass;
                // every pair on a page is compared.
                QVERIFY2(both.width() * both.height() < 0.5,
                         qPrintable(QStringLiteral("page %1: %2 overlaps %3")
                                        .arg(p + 1)
                                        .arg(texts.at(i)->objectName, texts.at(j)->objectName)));
            }
    }
}

// Lines the memo's text takes at the memo's width: its height against that of one line of the same face.
int lineCount(const DrawItem& item) {
    // The copy keeps the face, width and gaps of the item and holds a single character, giving the
    // height of one line.
    DrawItem one = item;
    one.text = QStringLiteral("0");
    const double single = MemoTextLayout(one).requiredHeight();
    const double gaps = 2 * item.gapY;
    return qRound((MemoTextLayout(item).requiredHeight() - gaps) / (single - gaps));
}

} // namespace

void TestTemplatesFit::documentsPrintEveryFieldOnOneSheet_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shape");
    // Row names join template and shape, such as "介绍信 tidy".
    for (const char* name : {"介绍信", "法人委托书"})
        for (const char* shape : {"longest", "tidy", "empty"})
            QTest::newRow(qPrintable(QString::fromUtf8(name) + QLatin1Char(' ') + QLatin1String(shape)))
                << QString::fromUtf8(name) << QString::fromLatin1(shape);
}

void TestTemplatesFit::documentsPrintEveryFieldOnOneSheet() {
    QFETCH(QString, name);
    QFETCH(QString, shape);
    // Only the empty shape skips the PDF text checks at the end, since it has no values to find.
    const bool filled = shape != QLatin1String("empty");
    const Fields f = shape == QLatin1String("longest") ? longest()
                     : shape == QLatin1String("tidy")  ? tidy()
                                                       : empty();
    Fixture fx({f});
    QVERIFY(fx.env.ok());
    // On failure the runner's errors are joined into the message.
    QVERIFY2(fx.runner.prepareTemplate(templatePath(name)),
             qPrintable(fx.runner.errors().join(QLatin1Char('\n'))));
    fx.keepPictures(name + QLatin1Char('-') + shape);
    const QStringList warnings = fx.runner.engine().warnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    // Every shape, the longest included, must fit on one page.
    QCOMPARE(fx.runner.engine().pageCount(), 1);
    // Documents keep a margin of 12, lists one of 10.
    checkPages(fx.pages(), 12);
    // Stops after any earlier failure, so first() below never runs on pages that failed the count.
    if (QTest::currentTestFailed())
        return;

    const PreparedPage& page = fx.pages().first();
    if (name == QStringLiteral("介绍信")) {
        // The counterfoil above the dashed seal line, the letter below it, nothing across it but its label.
        const DrawItem* seal = nullptr;
        // If several dashed lines are drawn, the last one found is taken as the seal line.
        for (const DrawItem& item : page.items)
            if (item.kind == DrawItem::Kind::Line &&
                item.frame[DrawItem::TopSide].style == reports::engine::FrameLine::Dash)
                seal = &item;
        QVERIFY(seal);
        // The seal's height is read from the line's first end point.
        const double y = seal->line.y1();
        int above = 0, below = 0;
        bool counterfoilAbove = false, letterBelow = false;
        for (const DrawItem& item : page.items) {
            if (item.kind != DrawItem::Kind::Text || item.plainText().isEmpty())
                continue;
            // Only this label may cross the seal line, and it must.
            if (item.plainText() == QStringLiteral("（此处加盖骑缝章）")) {
                QVERIFY(item.rect.top() < y && item.rect.bottom() > y);
                continue;
            }
            // Every other text lies wholly on one side, with 0.01 of tolerance.
            QVERIFY2(item.rect.bottom() <= y + 0.01 || item.rect.top() >= y - 0.01,
                     qPrintable(item.objectName));
            (item.rect.bottom() <= y + 0.01 ? above : below) += 1;
            counterfoilAbove =
                counterfoilAbove ||
                (item.plainText() == QStringLiteral("介  绍  信  存  根") && item.rect.bottom() <= y);
            letterBelow =
                letterBelow || (item.plainText() == QStringLiteral("介  绍  信") && item.rect.top() >= y);
        }
        QVERIFY(counterfoilAbove);
        QVERIFY(letterBelow);
        // The counts make sure both parts carry their fields, not just their titles.
        QVERIFY(above > 20);
        QVERIFY(below > 8);
    }
    if (!filled)
        return;

    QString lines;
    const QString text = fx.pdfText(&lines);
    QVERIFY(!text.isEmpty());
    // The code and number are printed together, so they are searched as one string.
    QStringList values = {f.corpName, f.codeShort + f.number, f.project, f.builder, f.issuedInCapitals};
    if (name == QStringLiteral("介绍信")) {
        values << f.introducer << f.introCount << f.introPhone << f.auditor << f.transactor
               << f.transactorPhone << f.corpAddress << f.corpTel << f.corpFax << f.issuedInFigures
               << QStringLiteral("有效期%1天").arg(f.days) << f.feeFigures.last() + QStringLiteral("元")
               << f.totalInCapitals;
        // The figures of the fees stand whole on their lines.
        for (const QString& figures : f.feeFigures)
            QVERIFY2(lines.count(figures) >= f.feeFigures.count(figures), qPrintable(figures));
    } else {
        // The power of attorney prints its validity as one sentence built from days and both
        // printed dates.
        values << f.legalPerson << f.agent << f.sex << f.age << f.department << f.duty << f.agentUnit
               << f.idCard << f.agentMemo
               << QStringLiteral("本委托书有效期%1天，自%2起至%3止。")
                      .arg(f.days, f.issuedInFigures, f.expiresInFigures);
    }
    // Whitespace is removed from both sides, so only a value that is cut off or missing fails.
    for (const QString& v : values)
        QVERIFY2(text.contains(withoutSpace(v)), qPrintable(v + QStringLiteral(" is not printed whole")));
}

void TestTemplatesFit::listsPrintEveryFieldAndWholeAmounts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shape");
    for (const char* name : {"介绍信登记表", "业务主办人统计表", "中标统计表"})
        for (const char* shape : {"longest", "tidy"})
            QTest::newRow(qPrintable(QString::fromUtf8(name) + QLatin1Char(' ') + QLatin1String(shape)))
                << QString::fromUtf8(name) << QString::fromLatin1(shape);
}

void TestTemplatesFit::listsPrintEveryFieldAndWholeAmounts() {
    QFETCH(QString, name);
    QFETCH(QString, shape);
    const bool longestShape = shape == QLatin1String("longest");
    const QString band = QStringLiteral("MasterData1");
    QList<Fields> letters;
    // Fourteen letters, enough for the longest rows to fill more than one page.
    for (int i = 0; i < 14; ++i) {
        Fields f = longestShape ? longest(i) : tidy();
        // Tidy letters get distinct numbers 2010001 to 2010014, distinct projects and a won price,
        // so each row can be found by them.
        if (!longestShape) {
            f.number = QString::number(2010001 + i);
            f.project = QStringLiteral("第%1号楼工程").arg(i + 1);
            f.wonPrice = 1234567.89;
        }
        // Odd letters are won, so seven of the fourteen are won.
        f.result = i % 2 ? QStringLiteral("中标") : QStringLiteral("未中标");
        letters << f;
    }
    Fixture fx(letters);
    QVERIFY(fx.env.ok());
    QVERIFY2(fx.runner.prepareTemplate(templatePath(name)),
             qPrintable(fx.runner.errors().join(QLatin1Char('\n'))));
    fx.keepPictures(name + QLatin1Char('-') + shape);
    const QStringList warnings = fx.runner.engine().warnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    checkPages(fx.pages(), 10);
    if (QTest::currentTestFailed())
        return;
    for (const PreparedPage& page : fx.pages())
        QCOMPARE(qRound(page.size.width() * page.size.height()), 210 * 297);

    // Each amount, and each sum of them, on a line of its own cell.
    static const QRegularExpression amount(QStringLiteral("^\\d{1,3}(,\\d{3})*\\.\\d\\d$"));
    int amounts = 0;
    for (const PreparedPage& page : fx.pages())
        for (const DrawItem& item : page.items)
            if (item.kind == DrawItem::Kind::Text && amount.match(item.plainText()).hasMatch()) {
                ++amounts;
                // An amount split over two lines of its cell fails here.
                QVERIFY2(lineCount(item) == 1,
                         qPrintable(item.objectName + QStringLiteral(": ") + item.plainText()));
            }
    const bool wonOnly = name == QStringLiteral("中标统计表");
    // The won statistics list only the seven won letters; the register shows three amounts per
    // row, the others one.
    const int rows = wonOnly ? letters.size() / 2 : letters.size();
    const int perRow = name == QStringLiteral("介绍信登记表") ? 3 : 1;
    // Strictly more than one per row and column, because the sums are amounts too.
    QVERIFY2(amounts > rows * perRow, qPrintable(QString::number(amounts)));

    QString lines;
    const QString text = fx.pdfText(&lines);
    QVERIFY(!text.isEmpty());
    // The amount each row shows, whole on its line of the PDF; the longest letters have it in every column.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const Fields& first = letters.first();
    // Example: tidy totals give "1,234.56", tidy won prices "1,234,567.89", the longest letters
    // "9,999,999,999.99".
    const QString shown = english.toString((wonOnly ? first.wonPrice : first.total).toDouble(), 'f', 2);
    // The longest letters have the same value in every amount column, so it appears rows * perRow
    // times; a tidy row shows it once.
    QCOMPARE(lines.count(shown), rows * (longestShape ? perRow : 1));
    QVERIFY(text.contains(withoutSpace(letters.first().corpName)));
    for (const Fields& f : letters) {
        // One row per letter listed, its number printed once in the data band; a lost bid is not listed.
        const bool listed = !wonOnly || f.result == QStringLiteral("中标");
        int printed = 0;
        for (const PreparedPage& page : fx.pages())
            for (const DrawItem& item : page.items)
                printed += item.bandName == band && item.plainText() == f.number;
        // A letter listed twice, or a lost bid listed in the won statistics, fails here.
        QCOMPARE(printed, listed ? 1 : 0);
        if (!listed)
            continue;
        // The longest letters differ in their first character, so each letter's own project and
        // builder must be found.
        for (const QString& v : {f.project, f.builder, f.dateStart})
            QVERIFY2(text.contains(withoutSpace(v)), qPrintable(v + QStringLiteral(" is not printed whole")));
        // The won statistics have no transactor column to check.
        if (!wonOnly)
            QVERIFY2(text.contains(withoutSpace(f.transactor)), qPrintable(f.transactor));
    }
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestTemplatesFit)
#include "tst_templatesfit.moc"
