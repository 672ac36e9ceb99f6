// Texts whole at a dialog's default size, with the program's own look and fonts: the client-agent list, the
// letter editor (new, and a letter whose fields hold long but ordinary texts) and the chart with long names and
// large amounts. The checks walk every part of the window, not a list of today's names.
#include "support/FindPart.h"
#include "support/TestEnv.h"
#include "support/TextFit.h"

#include "admin/UserMg.h"
#include "attorney/AddClient.h"
#include "attorney/Client.h"
#include "letters/AddEditRef.h"
#include "letters/RefChart.h"
#include "ui/Skin.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QValueAxis>
#include <cmath>

namespace {

// A clerk's long but ordinary texts: a company of twelve and of eighteen characters, an ID number with its
// check letter, four-character and compound names, and amounts of thirteen whole digits.
const QString LongCompany = QStringLiteral("湖南栎川建设工程有限公司");
const QString LongerCompany = QStringLiteral("中国建筑第五工程局有限公司湖南分公司");
const QString CardId = QStringLiteral("43010219720315003X");

void addAgents(TestEnv& env) {
    env.exec(QStringLiteral("INSERT INTO E_Client (Name, Sex, Age, Branch, Duty, Company, CardID) VALUES "
                            "('欧阳明月', '男', '38', '市场经营部', '副总经理', ?, ?), "
                            "('吴丽', '女', '29', '办公室', '主任', ?, '430103198106220048')"),
             {LongCompany, CardId, LongerCompany});
}

// Opens the dialog at the size it opens with, on the screen, and lets it lay itself out.
void showAtDefaultSize(QWidget& dialog) {
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QApplication::processEvents();
}

// With WHOLE_TEXTS_SHOTS naming a folder, each checked window is also saved there as a picture to look at.
void keepShot(QWidget& dialog, const QString& name) {
    const QString dir = qEnvironmentVariable("WHOLE_TEXTS_SHOTS");
    if (!dir.isEmpty())
        dialog.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A value axis that labels its ticks as whole numbers has its ticks a whole step apart; otherwise a label
// names a value its line does not stand at.
void verifyWholeSteps(const QChart* chart) {
    for (const QAbstractAxis* axis : chart->axes(Qt::Vertical)) {
        const auto* values = qobject_cast<const QValueAxis*>(axis);
        if (!values || values->labelFormat() != QStringLiteral("%.0f") || values->tickCount() < 2)
            continue;
        const double step = (values->max() - values->min()) / (values->tickCount() - 1);
        QVERIFY2(std::abs(step - std::round(step)) < 1e-9,
                 qPrintable(QStringLiteral("%1 to %2 in %3 ticks").arg(values->min()).arg(values->max()).arg(values->tickCount())));
    }
}

void verifyFitsScreen(const QWidget& dialog) {
    const QSize outer = dialog.frameGeometry().size();
    QVERIFY2(outer.width() <= 1024 && outer.height() <= 768,
             qPrintable(QStringLiteral("%1 x %2").arg(outer.width()).arg(outer.height())));
}

} // namespace

class TestWholeTexts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void agentList_data();
    void agentList();
    void agentEditor_data();
    void agentEditor();
    void letterEditor_data();
    void letterEditor();
    void chart_data();
    void chart();
    void userManagement();
};

void TestWholeTexts::initTestCase() {
    // The program's look: Fusion, the style sheet and 宋体 at 12 pixels, the font substitutions installed.
    Skin::apply(*qApp);
}

// 用户管理: its buttons (新建(N) among them) read whole at the dialog's size.
void TestWholeTexts::userManagement() {
    TestEnv env;
    QVERIFY(env.ok());
    env.loginAs(QStringLiteral("管理员"), TestEnv::allRights());
    TFrmUserMg dialog(env.ctx());
    showAtDefaultSize(dialog);
    verifyFitsScreen(dialog);
    keepShot(dialog, QStringLiteral("user-management"));
    const QStringList cut = TextFit::cutTexts(&dialog);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
}

void TestWholeTexts::agentList_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("manage") << int(ClientMode::Manage);
    QTest::newRow("pick") << int(ClientMode::Pick);
}

void TestWholeTexts::agentList() {
    QFETCH(int, mode);
    TestEnv env;
    QVERIFY(env.ok());
    addAgents(env);
    TFrmClient dialog(env.ctx(), ClientMode(mode));
    showAtDefaultSize(dialog);
    verifyFitsScreen(dialog);
    keepShot(dialog, QString::fromLatin1(QTest::currentDataTag()));
    const QStringList cut = TextFit::cutTexts(&dialog);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
}

void TestWholeTexts::agentEditor_data() {
    QTest::addColumn<int>("row");
    QTest::newRow("agent of a twelve-character company") << 0;
    QTest::newRow("agent of an eighteen-character company") << 1;
}

void TestWholeTexts::agentEditor() {
    QFETCH(int, row);
    TestEnv env;
    QVERIFY(env.ok());
    addAgents(env);
    TFrmClient list(env.ctx(), ClientMode::Manage);
    QVERIFY(list.ClientQuery().Query().moveTo(row));
    TFrmAddClient dialog(env.ctx(), list.ClientQuery(), 2);
    showAtDefaultSize(dialog);
    verifyFitsScreen(dialog);
    keepShot(dialog, QString::fromLatin1(QTest::currentDataTag()));
    const QStringList cut = TextFit::cutTexts(&dialog);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
}

void TestWholeTexts::letterEditor_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("new letter, first of its set") << int(EditMode::Add);
    QTest::newRow("letter with long texts") << int(EditMode::Modify);
}

void TestWholeTexts::letterEditor() {
    QFETCH(int, mode);
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (1, 2010, '2010年', ?), "
                            "(2, 2011, '2011年', ?)"),
             {LongCompany, LongCompany});
    env.exec(QStringLiteral(
                 "INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, Introducer, IntUserCount, "
                 "IntContact, Auditing, Status, DateStart, DateEnd, BuildType, XMJL, JSFZR, SGR, ZJR, AQR, Affiche, "
                 "Supply, AppUnit, Transactor, TraTel, SignUpAddres, SignUpCost, ElseCost, CountCost, ISZhongbiao, "
                 "ZBCost, ArtName, A_Sex, A_age, A_Bumen, A_ZhiWu, A_DW, A_CardCode, A_Memo, Memo) VALUES "
                 "(1, '2010001', '岳麓区保障性住房三期工程（第二标段）', '长沙市岳麓区住房和城乡建设局', "
                 "'欧阳明月、司马相如', '贰', '0731-85566801', '欧阳明月', '开具', '2010-12-28', '2011-01-27', '土建', "
                 "'欧阳明月', '司马相如', '欧阳明月', '司马相如', '欧阳明月', '有', '湖南省建设工程招标代理有限公司', ?, "
                 "'欧阳明月', '0731-85566801', '长沙市公共资源交易中心', '9999999999999.99', '9999999999999.99', "
                 "'19999999999999.98', '未中标', '9999999999999.99', '欧阳明月', '男', '38', '市场经营部', "
                 "'副总经理', ?, ?, '', '')"),
             {LongCompany, LongCompany, CardId});
    // A new letter opens on the empty set, where the hint for the first number shows too.
    const int set = mode == int(EditMode::Add) ? 2 : 1;
    env.ctx().CurrentItemID = set;
    env.ctx().CurrentItemYear = 2009 + set;
    TADOClass list(env.db(), env.prompt);
    QVERIFY(list.Search(QStringLiteral("Select * From R_RefList where ItemID=?"), {set}));
    TFrmAddEditRef dialog(env.ctx(), list, EditMode(mode));
    showAtDefaultSize(dialog);
    verifyFitsScreen(dialog);
    keepShot(dialog, QString::fromLatin1(QTest::currentDataTag()));
    const QStringList cut = TextFit::cutTexts(&dialog);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
}

void TestWholeTexts::chart_data() {
    QTest::addColumn<int>("statistic");
    QTest::addColumn<QString>("kind");
    for (int s = 0; s < 3; ++s)
        for (const char* kind : {"RadioBar", "RadioLine"})
            QTest::addRow("statistic %d, %s", s, kind) << s << QString::fromLatin1(kind);
}

void TestWholeTexts::chart() {
    QFETCH(int, statistic);
    QFETCH(QString, kind);
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (1, 2010, '2010年', ?)"),
             {LongerCompany});
    // Eight transactors, some with long names, each with a letter a month worth millions.
    const QStringList transactors = {QStringLiteral("欧阳明月"),       QStringLiteral("司马相如"),
                                     QStringLiteral("阿卜杜热合曼·买买提"), QStringLiteral("李明"),
                                     QStringLiteral("张华"),           QStringLiteral("上官婉儿"),
                                     QStringLiteral("诸葛孔明"),       QStringLiteral("Wang Xiaoming")};
    for (int m = 1; m <= 12; ++m)
        for (int t = 0; t < transactors.size(); ++t)
            env.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, DateStart, Transactor, CountCost) VALUES (1, ?, ?, ?)"),
                     {QStringLiteral("2010-%1-05").arg(m, 2, 10, QLatin1Char('0')), transactors.at(t),
                      1234567.89 * (t + 1) + m});
    TFrmRefChart dialog(env.ctx());
    showAtDefaultSize(dialog);
    verifyFitsScreen(dialog);
    const QChartView* view = part<QChartView>(dialog, "ChartView");
    verifyWholeSteps(view->chart()); // before any statistic is chosen
    part<QComboBox>(dialog, "CBXSumIF")->setCurrentIndex(statistic);
    part<QRadioButton>(dialog, kind.toLatin1().constData())->click();
    // The chart lays itself out in steps: axes first, then the labels placed on the plot they leave.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    keepShot(dialog, QString::fromLatin1(QTest::currentDataTag()));
    const QStringList cut = TextFit::cutTexts(&dialog);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    verifyWholeSteps(view->chart());
    const QStringList chartCut = TextFit::cutChartTexts(view->chart());
    QVERIFY2(chartCut.isEmpty(), qPrintable(chartCut.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestWholeTexts)
#include "tst_wholetexts.moc"
