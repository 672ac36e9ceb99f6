// The macro answers a template gets for the current letter and the company, and the designer's list.
#include "support/TestEnv.h"

#include "reports/ReportMacros.h"
#include "reports/engine/ReportTemplate.h"

#include <QTest>

class TestReportMacros : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void notMacros_data();
    void notMacros();
    void conversionErrors_data();
    void conversionErrors();
    void emptyDatesPrintEmpty_data();
    void emptyDatesPrintEmpty();
    void reversedPeriodRefused_data();
    void reversedPeriodRefused();
    void amountBothWays_data();
    void amountBothWays();
    void emptyListAndCompany();
    void registration();
};

namespace {

// Builds one company row, one account-set row and one letter row in a fresh test database, then
// opens a query over each table. Each macro test asks through this fixture, so every data row
// starts from the same letter and changes only its dates and its amount.
struct Fixture {
    // Must stay declared before the two queries. Members are built in declaration order, and both
    // query initialisers read env.db() and env.prompt.
    TestEnv env;
    TADOClass corp{env.db(), env.prompt};
    TADOClass letters{env.db(), env.prompt};

    // The defaults give a period of 30 days: from 2011-03-25 to 2011-04-24 is 6 days left in March
    // plus 24 in April. countCost is a QVariant so that a row can bind NULL for an empty amount.
    explicit Fixture(const QString& dateStart = QStringLiteral("2011-03-25"),
                     const QString& dateEnd = QStringLiteral("2011-04-24"), const QVariant& countCost = 200.0) {
        env.exec(QStringLiteral("INSERT INTO R_Corp (CorpName, CorpTel, CorpFax, CorpAddress, LicenceName, RefCodeShort) "
                                "VALUES ('甲建设公司', '0731-1', '0731-2', '长沙市', '王法人', '湘甲建介NO：')"));
        // ItemID 3 links this account set to the letter below, which the letters query selects by
        // ItemID.
        env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (3, 2010, '2010年', '甲')"));
        // The three placeholders take DateStart, DateEnd and CountCost, in that order. The project
        // name keeps its leading, inner and trailing blanks, and the memo ends in CR LF, so the
        // answers show whether a macro trims or rewrites stored text.
        env.exec(QStringLiteral(
                     "INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, Introducer, IntUserCount, "
                     "IntContact, Status, Auditing, DateStart, DateEnd, BuildType, XMJL, JSFZR, SGR, ZJR, AQR, Affiche, "
                     "Supply, AppUnit, Transactor, TraTel, SignUpAddres, SignUpCost, ElseCost, CountCost, ISZhongbiao, "
                     "ZBCost, ArtName, A_Sex, A_age, A_Bumen, A_ZhiWu, A_DW, A_CardCode, A_Memo, Memo) VALUES "
                     "(3, '2010007', ' 工程 一 ', '乙业主', '张三', '贰', '138', '开具', '审批甲', ?, ?, '土建', 'XM', 'JS', "
                     "'SG', 'ZJ', 'AQ', '有', '代理乙', '申请丙', '主办丁', '139', '报名处', 200, 12.5, ?, '中标', 1250000.5, "
                     "'周强', '男', '38', '经营部', '经理', '甲建设公司', '430102', '备注甲', '第一行' || char(13) || char(10))"),
                 {dateStart, dateEnd, countCost});
        // Both searches run after the inserts, so each query stands on the row just written.
        corp.Search(QStringLiteral("Select * From R_Corp"));
        letters.Search(QStringLiteral("Select * From R_RefList where ItemID=?"), {3});
    }
    // Calls frxReportRefGetValue with the fixture's two queries and account year 2010. The reason
    // text is copied out on every call, success included. A caller who reuses one error string
    // therefore always sees the outcome of the latest ask.
    QVariant ask(const QString& name, QString* error = nullptr) {
        QString why;
        const QVariant v = ReportMacros::frxReportRefGetValue(name, &corp.Query(), &letters.Query(), 2010, &why);
        if (error)
            *error = why;
        return v;
    }
};

} // namespace

// One row per answered macro, tagged by the macro itself. Company macros come from R_Corp; letter
// and attorney macros come from the current R_RefList row. Dates are formatted from DateStart and
// DateEnd, and the period is their difference in days.
void TestReportMacros::answers_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // SignUpCost 200 answers "200" while CountCost 200.0 answers "200.00" and 贰佰元整. Only the
    // amount macros format to two decimals and to capitals.
    const QList<std::pair<const char*, const char*>> rows = {
        {"{软件名称}", "栎川介绍信管理系统"}, {"{公司名称}", "甲建设公司"}, {"{公司电话}", "0731-1"},
        {"{传真}", "0731-2"}, {"{公司地址}", "长沙市"}, {"{编号简称}", "湘甲建介NO："}, {"{法人姓名}", "王法人"},
        {"{介绍信编号}", "2010007"}, {"{建设单位}", "乙业主"}, {"{工程名称}", " 工程 一 "}, {"{介绍人}", "张三"},
        {"{介绍人数}", "贰"}, {"{介绍人电话}", "138"}, {"{介绍信状态}", "开具"}, {"{审批人}", "审批甲"},
        {"{开具日期大写}", "二○一一年三月二十五日"}, {"{开具日期小写}", "2011年03月25日"},
        {"{作废日期小写}", "2011年04月24日"}, {"{有效期}", "30"}, {"{工程类型}", "土建"}, {"{项目经理}", "XM"},
        {"{招标公告}", "有"}, {"{招标代理}", "代理乙"}, {"{申请单位}", "申请丙"}, {"{业务主办人}", "主办丁"},
        {"{主办人电话}", "139"}, {"{报名地址}", "报名处"}, {"{报名费}", "200"}, {"{其他费}", "12.5"},
        {"{金额小写}", "200.00"}, {"{金额大写}", "贰佰元整"}, {"{备注}", "第一行\r\n"}, {"{技术负责人}", "JS"},
        {"{施工员}", "SG"}, {"{质检员}", "ZJ"}, {"{安全员}", "AQ"}, {"{是否中标}", "中标"}, {"{中标造价}", "1250000.5"},
        {"{委托代理人}", "周强"}, {"{性别}", "男"}, {"{年龄}", "38"}, {"{部门}", "经营部"}, {"{职务}", "经理"},
        {"{代理人所属单位}", "甲建设公司"}, {"{代理人身份证号}", "430102"}, {"{委托备注}", "备注甲"}};
    // The UTF-8 macro text serves both as the row's data tag and as the name column.
    for (const auto& [name, value] : rows)
        QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(value);
}

// Every answered macro must come back as a QString with no reason set, including fields stored as
// numbers.
void TestReportMacros::answers() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    Fixture f;
    QVERIFY(f.env.ok());
    QString error;
    const QVariant v = f.ask(name, &error);
    QVERIFY(error.isEmpty());
    // The type check keeps these answers apart from {帐套年度}, which emptyListAndCompany expects as
    // an Int.
    QCOMPARE(v.typeId(), QMetaType::QString);
    QCOMPARE(v.toString(), value);
}

// Each row is close to a macro without being one. A blank inside the braces, a surrounding pair of
// brackets, an unknown name or a raw field name are all not recognised.
void TestReportMacros::notMacros_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("without braces") << QStringLiteral("工程名称");
    QTest::newRow("blank after brace") << QStringLiteral("{ 工程名称}");
    QTest::newRow("in brackets") << QStringLiteral("[{工程名称}]");
    QTest::newRow("other name") << QStringLiteral("{工程编号}");
    QTest::newRow("field name") << QStringLiteral("ProjectName");
}

// An unrecognised name and a failed macro both give an invalid QVariant. Only a failure fills the
// reason, so an empty error is what marks "not a macro".
void TestReportMacros::notMacros() {
    QFETCH(QString, name);
    Fixture f;
    QVERIFY(f.env.ok());
    QString error;
    QVERIFY(!f.ask(name, &error).isValid());
    QVERIFY(error.isEmpty());
}

// The answer column splits on null versus empty. QString() expects a refusal, while QString("") is
// empty but not null and expects a valid, empty answer.
void TestReportMacros::conversionErrors_data() {
    QTest::addColumn<QString>("dateStart");
    QTest::addColumn<QVariant>("countCost");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("answer"); // empty: a conversion error naming the macro
    // 明天 cannot be read as a date, so the start date in figures is refused.
    QTest::newRow("unreadable date") << QStringLiteral("明天") << QVariant(1.0) << "{开具日期小写}" << QString();
    // A NULL amount still answers 0.00 in figures, but in capitals the answer is empty text.
    QTest::newRow("empty amount, digits") << QStringLiteral("2011-03-25") << QVariant() << "{金额小写}" << QStringLiteral("0.00");
    QTest::newRow("empty amount, capitals") << QStringLiteral("2011-03-25") << QVariant() << "{金额大写}" << QString("");
    // A negative amount and 1e13 are both refused in capitals. 1234.5 in figures is padded to
    // 1234.50.
    QTest::newRow("negative amount") << QStringLiteral("2011-03-25") << QVariant(-5.0) << "{金额大写}" << QString();
    QTest::newRow("too large amount") << QStringLiteral("2011-03-25") << QVariant(1e13) << "{金额大写}" << QString();
    QTest::newRow("fraction amount") << QStringLiteral("2011-03-25") << QVariant(1234.5) << "{金额小写}" << QStringLiteral("1234.50");
}

// The fixture takes the row's start date and amount, with the default end date.
void TestReportMacros::conversionErrors() {
    QFETCH(QString, dateStart);
    QFETCH(QVariant, countCost);
    QFETCH(QString, name);
    QFETCH(QString, answer);
    Fixture f(dateStart, QStringLiteral("2011-04-24"), countCost);
    QVERIFY(f.env.ok());
    QString error;
    const QVariant v = f.ask(name, &error);
    // Only isNull() selects the refusal branch. An empty-but-not-null answer goes to the
    // comparison below.
    if (answer.isNull()) {
        QVERIFY(!v.isValid());
        // The reason must name the macro that failed, so the clerk can find the box in the
        // template.
        QVERIFY2(error.contains(name), qPrintable(error));
    } else {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(v.toString(), answer);
        QVERIFY(v.isValid());
    }
}

// The dates are QVariants so a row can bind NULL (none), empty text (blank) or blanks only. The
// answer column follows the same null-versus-empty split as conversionErrors.
void TestReportMacros::emptyDatesPrintEmpty_data() {
    QTest::addColumn<QVariant>("dateStart");
    QTest::addColumn<QVariant>("dateEnd");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("answer"); // null: refused with a message naming the macro
    const QVariant start(QStringLiteral("2011-03-25")), end(QStringLiteral("2011-04-24")), none, blank(QString(""));
    // Most letters brought in from the old program have no end date.
    QTest::newRow("no end, period") << start << none << "{有效期}" << QString("");
    QTest::newRow("no end, end capitals") << start << none << "{作废日期大写}" << QString("");
    QTest::newRow("no end, end digits") << start << none << "{作废日期小写}" << QString("");
    // A missing end leaves the start macros untouched: they still print the full date.
    QTest::newRow("no end, start capitals") << start << none << "{开具日期大写}" << QStringLiteral("二○一一年三月二十五日");
    QTest::newRow("no end, start digits") << start << none << "{开具日期小写}" << QStringLiteral("2011年03月25日");
    QTest::newRow("empty text end, period") << start << blank << "{有效期}" << QString("");
    QTest::newRow("blanks for an end, period") << start << QVariant(QStringLiteral("  ")) << "{有效期}" << QString("");
    // With no start, the start macros and the period fall back to empty text. The end date alone
    // still prints in figures.
    QTest::newRow("no start, start digits") << none << end << "{开具日期小写}" << QString("");
    QTest::newRow("no start, start capitals") << none << end << "{开具日期大写}" << QString("");
    QTest::newRow("no start, period") << none << end << "{有效期}" << QString("");
    QTest::newRow("no start, end digits") << none << end << "{作废日期小写}" << QStringLiteral("2011年04月24日");
    QTest::newRow("neither, period") << none << none << "{有效期}" << QString("");
    // A text that is not a date is still refused, beside an empty one too.
    QTest::newRow("unreadable end, no start") << none << QVariant(QStringLiteral("明天")) << "{有效期}" << QString();
    QTest::newRow("unreadable start, no end") << QVariant(QStringLiteral("明天")) << none << "{有效期}" << QString();
    // A readable start does not rescue an unreadable end; the end is refused rather than printed
    // empty.
    QTest::newRow("unreadable end") << start << QVariant(QStringLiteral("明天")) << "{作废日期小写}" << QString();
}

void TestReportMacros::emptyDatesPrintEmpty() {
    QFETCH(QVariant, dateStart);
    QFETCH(QVariant, dateEnd);
    QFETCH(QString, name);
    QFETCH(QString, answer);
    // Built with readable dates first, then overwritten below with the row's raw QVariants, so
    // NULL and plain text reach the table as stored.
    Fixture f(QStringLiteral("2011-03-25"), QStringLiteral("2011-04-24"));
    QVERIFY(f.env.ok());
    // Written as an import writes them: NULL, or text as it stood.
    f.env.exec(QStringLiteral("UPDATE R_RefList SET DateStart = ?, DateEnd = ?"), {dateStart, dateEnd});
    // Re-runs the search so the query holds the updated row, not the one loaded in the
    // constructor.
    QVERIFY(f.letters.Search(QStringLiteral("Select * From R_RefList where ItemID=?"), {3}));
    QString error;
    const QVariant v = f.ask(name, &error);
    if (answer.isNull()) {
        QVERIFY(!v.isValid());
        QVERIFY2(error.contains(name), qPrintable(error));
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(v.isValid());
    QCOMPARE(v.toString(), answer);
}

// Every macro that depends on the end date, the period included.
void TestReportMacros::reversedPeriodRefused_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"{有效期}", "{作废日期大写}", "{作废日期小写}"})
        QTest::newRow(name) << QString::fromUtf8(name);
}

// A letter stored with its end a month before its start: the paper would read "有效期30天，自…起至…止" with the
// end first. Every macro of the end refuses it with one message that says what is wrong; the start still prints.
void TestReportMacros::reversedPeriodRefused() {
    QFETCH(QString, name);
    // Start 2011-05-24 and end 2011-04-24: the end lies 30 days before the start.
    Fixture f(QStringLiteral("2011-05-24"), QStringLiteral("2011-04-24"));
    QVERIFY(f.env.ok());
    QString error;
    QVERIFY(!f.ask(name, &error).isValid());
    // The exact text quotes both stored dates in ISO form and tells the clerk to correct the
    // period before printing.
    QCOMPARE(error, QStringLiteral("作废日期（2011-04-24）早于开具日期（2011-05-24），有效期不能为负数，"
                                   "请在介绍信中改正有效期后再打印。"));
    // The start date still prints under a reversed period. This ask also overwrites error.
    QCOMPARE(f.ask(QStringLiteral("{开具日期小写}"), &error).toString(), QStringLiteral("2011年05月24日"));
    // The same day at both ends is a period of 0 days.
    Fixture same(QStringLiteral("2011-05-24"), QStringLiteral("2011-05-24"));
    // 2011-05-24 to 2011-05-24 gives 0, so a zero period is accepted and only a negative one is
    // refused. error now reflects this call alone.
    QCOMPARE(same.ask(QStringLiteral("{有效期}"), &error).toString(), QStringLiteral("0"));
    QVERIFY(error.isEmpty());
}

void TestReportMacros::amountBothWays_data() {
    QTest::addColumn<double>("countCost");
    QTest::addColumn<QString>("figures");
    QTest::addColumn<QString>("capitals");
    // Halves of a fen as the stored double has them: exactly (0.125), a little above or a little below.
    QTest::newRow("0.125") << 0.125 << "0.12" << "壹角贰分";
    QTest::newRow("0.135") << 0.135 << "0.14" << "壹角肆分";
    QTest::newRow("0.165") << 0.165 << "0.17" << "壹角柒分";
    // 2.675 is stored as 2.67499…, just below the half, so it rounds to 2.67. 0.135 is stored as
    // 0.13500…09, just above, so it rounds to 0.14. The exact tie 0.125 gives 0.12. 0.015 is
    // stored below its half, so it gives 0.01.
    QTest::newRow("2.675") << 2.675 << "2.67" << "贰元陆角柒分";
    QTest::newRow("9.995") << 9.995 << "9.99" << "玖元玖角玖分";
    QTest::newRow("0.005") << 0.005 << "0.01" << "壹分";
    QTest::newRow("0.015") << 0.015 << "0.01" << "壹分";
}

// "{金额小写}" and "{金额大写}" beside each other on a letter never tell two different amounts.
void TestReportMacros::amountBothWays() {
    // Both answers are read from the same stored double. Matching each against fixed expectations
    // shows that the figures and the capitals round it to the same fen.
    QFETCH(double, countCost);
    QFETCH(QString, figures);
    QFETCH(QString, capitals);
    Fixture f(QStringLiteral("2011-03-25"), QStringLiteral("2011-04-24"), countCost);
    QVERIFY(f.env.ok());
    QString error;
    QCOMPARE(f.ask(QStringLiteral("{金额小写}"), &error).toString(), figures);
    QCOMPARE(f.ask(QStringLiteral("{金额大写}"), &error).toString(), capitals);
    // Each ask overwrites error, so this checks only the capitals ask. The figures ask is checked
    // through its value.
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// An empty R_Corp table, and account set 1 with no letters.
void TestReportMacros::emptyListAndCompany() {
    TestEnv env;
    QVERIFY(env.ok());
    TADOClass corp(env.db(), env.prompt), letters(env.db(), env.prompt);
    QVERIFY(corp.Search(QStringLiteral("Select * From R_Corp")));
    QVERIFY(letters.Search(QStringLiteral("Select * From R_RefList where ItemID=?"), {1}));
    QString error;
    // With no company row, a company macro still answers a valid empty string rather than
    // refusing.
    QVariant v = ReportMacros::frxReportRefGetValue(QStringLiteral("{公司名称}"), &corp.Query(), &letters.Query(), 0, &error);
    QVERIFY(v.isValid());
    QCOMPARE(v.toString(), QString());
    v = ReportMacros::frxReportRefGetValue(QStringLiteral("{工程名称}"), &corp.Query(), &letters.Query(), 0, &error);
    QCOMPARE(v.toString(), QString());
    QVERIFY(error.isEmpty());
    // {帐套年度} answers the year argument as an Int, whatever the tables hold.
    v = ReportMacros::frxReportRefGetValue(QStringLiteral("{帐套年度}"), &corp.Query(), &letters.Query(), 2010, &error);
    QCOMPARE(v.typeId(), QMetaType::Int);
    QCOMPARE(v.toInt(), 2010);
    // A list that was never opened (no account set) reads empty too.
    TADOClass never(env.db(), env.prompt);
    // The corp query is nullptr here. A letter macro reads only the letters query, and a query
    // that never ran reads as empty.
    v = ReportMacros::frxReportRefGetValue(QStringLiteral("{介绍人}"), nullptr, &never.Query(), 0, &error);
    QVERIFY(v.isValid());
    QCOMPARE(v.toString(), QString());
}

void TestReportMacros::registration() {
    reports::engine::ReportTemplate report;
    // Added before registration. The expected list below does not contain it, so
    // RegisterReportVariables must replace the template's variables rather than append to them.
    report.addVariable(QStringLiteral("FromFile"), QStringLiteral("1"));
    ReportMacros::RegisterReportVariables(report);
    QStringList names;
    for (const auto& v : report.variables())
        names << v.value(QStringLiteral("Name"));
    QStringList expected;
    // Each group header begins with a blank and comes before its macro list. The groups run
    // company, letter, attorney.
    expected << QStringLiteral(" 公司信息变量") << ReportMacros::companyMacros() << QStringLiteral(" 介绍信报表变量")
             << ReportMacros::letterMacros() << QStringLiteral(" 委托书报表变量") << ReportMacros::attorneyMacros();
    QCOMPARE(names, expected);
    QCOMPARE(ReportMacros::companyMacros().size(), 6);
    QCOMPARE(ReportMacros::letterMacros().size(), 26);
    QCOMPARE(ReportMacros::attorneyMacros().size(), 8);
    QCOMPARE(ReportMacros::letterMacros().first(), QStringLiteral("{介绍信编号}"));
    QCOMPARE(ReportMacros::letterMacros().last(), QStringLiteral("{备注}"));
    // These macros are answered (see answers_data) but are left out of the designer's list.
    for (const char* hidden : {"{技术负责人}", "{施工员}", "{质检员}", "{安全员}", "{是否中标}", "{中标造价}"})
        QVERIFY(!names.contains(QString::fromUtf8(hidden)));
    QVERIFY(report.variable(QStringLiteral("{工程名称}")));
    // A registered macro carries '' as its Value, the quoted form of an empty string.
    QCOMPARE(report.variable(QStringLiteral("{工程名称}"))->value(QStringLiteral("Value")), QStringLiteral("''"));
}

QTEST_MAIN(TestReportMacros)
#include "tst_reportmacros.moc"
