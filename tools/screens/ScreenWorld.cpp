/*
 * Builds a throw-away world for drawing the program's screens: a fresh database in the temporary
 * folder, opened through the data module, a session logged in as 系统管理员, and sample rows. The
 * constructor runs these steps in order and returns at the first failure, so m_ok stays false
 * unless every step succeeded. SilentPrompt answers every dialog without showing it: messages go
 * to stderr and get their default button, while file, printer, URL and launch requests are
 * refused.
 */
#include "ScreenWorld.h"

#include "core/DatabaseSetup.h"
#include "core/ProgramFolder.h"

#include "db/Database.h"

#include <QDate>
#include <cstdio>

class ScreenWorld::SilentPrompt : public PromptBackend {
public:
    Prompt::Button message(const Prompt::Message& m) override {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(m.title), qPrintable(m.text));
        // A message with no default button is answered Ok, so code waiting on a choice still goes
        // on.
        return m.defaultButton != Prompt::NoButton ? m.defaultButton : Prompt::Ok;
    }
    QString fileName(const Prompt::FileRequest&) override { return {}; }
    bool choosePrinter(QPrinter&, QWidget*) override { return false; }
    bool openUrl(const QUrl&) override { return false; }
    bool startDetached(const QString&, const QStringList&) override { return false; }
};

ScreenWorld::ScreenWorld() : m_silent(std::make_unique<SilentPrompt>()) {
    m_prompt.setBackend(m_silent.get());
    // Set before the settings and database are made in the temporary folder; the variable is
    // process-wide and is not unset when this object goes away.
    qputenv("INTRO_LETTERS_HOME", m_dir.path().toUtf8());
    m_settings = AppSettings(m_dir.path());
    const QString path = ProgramFolder::databasePath(m_dir.path());
    if (!DatabaseSetup::create(path, m_settings.databaseKey(), m_settings.defaultPassword(), &m_error))
        return;
    if (!m_data.DataModuleCreate(m_dir.path(), m_settings, m_prompt)) {
        m_error = QStringLiteral("cannot open the sample database");
        return;
    }
    m_ctx = std::make_unique<AppContext>(m_data, m_prompt, m_settings, m_dir.path());
    QStringList rights;
    // One line per right, P1=1 to P16=1, joined by CRLF, gives the operator every right.
    for (int i = 1; i <= 16; ++i)
        rights << QStringLiteral("P%1=1").arg(i);
    m_ctx->SetOperator(QStringLiteral("系统管理员"), rights.join(QStringLiteral("\r\n")));
    if (!addSamples())
        return;
    m_ok = true;
}

bool ScreenWorld::addSamples() {
    Database& db = m_data.ADOConData;
    auto run = [&](const QString& sql, const QVariantList& params = {}) {
        return db.exec(sql, params, &m_error);
    };
    if (!run(QStringLiteral("INSERT INTO R_Corp (CorpName, CorpTel, CorpFax, CorpAddress, LicenceName, RefCodeShort) "
                            "VALUES ('湖南栎川建设工程有限公司', '0731-85566801', '0731-85566802', "
                            "'长沙市芙蓉区五一大道 188 号', '王建国', '湘栎建介NO：')")) ||
        !run(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES "
                            "(1, 2010, '2010年', '湖南栎川建设工程有限公司'), (2, 2011, '2011年', '湖南栎川建设工程有限公司')")))
        return false;
    // Each of these seven staff tables gets the same four names, so every staff picker has
    // choices.
    const QStringList staffTables = {QStringLiteral("E_Transactor"), QStringLiteral("E_Auditing"), QStringLiteral("E_XMJL"),
                                     QStringLiteral("E_JSFZR"), QStringLiteral("E_SGR"), QStringLiteral("E_ZJR"),
                                     QStringLiteral("E_AQR")};
    const QStringList people = {QStringLiteral("李明"), QStringLiteral("张华"), QStringLiteral("刘洋"), QStringLiteral("陈静")};
    for (const QString& table : staffTables)
        for (const QString& name : people)
            if (!run(QStringLiteral("INSERT INTO %1 (Name) VALUES (?)").arg(table), {name}))
                return false;
    if (!run(QStringLiteral("INSERT INTO E_Client (Name, Sex, Age, Branch, Duty, Company, CardID) VALUES "
                            "('周强', '男', '38', '经营部', '经理', '湖南栎川建设工程有限公司', '430102197203150031'), "
                            "('吴丽', '女', '29', '办公室', '主任', '湖南栎川建设工程有限公司', '430103198106220048')")))
        return false;
    const QStringList projects = {QStringLiteral("长沙市第一中学教学楼"), QStringLiteral("湘江大道绿化带改造"),
                                  QStringLiteral("岳麓区保障性住房三期"), QStringLiteral("株洲市人民医院门诊楼"),
                                  QStringLiteral("浏阳河桥梁加固工程"), QStringLiteral("星沙工业园标准厂房")};
    const QStringList owners = {QStringLiteral("长沙市教育局"), QStringLiteral("长沙市园林局"),
                                QStringLiteral("岳麓区住房保障中心"), QStringLiteral("株洲市卫生局"),
                                QStringLiteral("浏阳市交通局"), QStringLiteral("长沙经开区管委会")};
    const QStringList results = {QStringLiteral("已报名"), QStringLiteral("中标"), QStringLiteral("未中标"), QString()};
    // The 24 letters go in as one transaction; the company, items, staff and clients inserted
    // above are outside it and stay if a letter fails.
    if (!db.begin(&m_error))
        return false;
    for (int i = 0; i < 24; ++i) {
        // Month runs 1 to 12 (i/2) and the day runs 3 to 27, valid in any month; i=5 gives
        // 2010-03-03.
        const QDate start = QDate(2010, 1 + i / 2, 3 + (i * 5) % 25);
        // Letters 3, 10 and 17 have no fee, other cost or total.
        const bool noAmounts = i % 7 == 3;
        const QVariant fee = noAmounts ? QVariant() : QVariant(200.0 + 50 * (i % 4));
        // Total is fee plus other: i=1 gives 250 + 12.5 = 262.5.
        const QVariant other = noAmounts ? QVariant() : QVariant(i % 3 == 0 ? 0.0 : 12.5 * (i % 3));
        const QVariant total = noAmounts ? QVariant() : QVariant(fee.toDouble() + other.toDouble());
        // Only letters whose result is 中标 (i%4==1) get a winning amount, e.g. i=1 gives 1260000.
        const QVariant won = results.at(i % 4) == QStringLiteral("中标") ? QVariant(1250000.0 + 10000 * i) : QVariant();
        // BlankOut takes three states: 1 for i=4, 13 and 22 (checked first), 0 where i%5==0,
        // otherwise NULL.
        const QVariant blankOut = i % 9 == 4 ? QVariant(1) : (i % 5 == 0 ? QVariant(0) : QVariant());
        // RefNumber is 2010 plus i+1 padded to three digits (i=0 gives 2010001); project names
        // repeat after six with a lot suffix, so i=6 gives 长沙市第一中学教学楼（2标段）; only i%6==1 gets a
        // memo.
        if (!run(QStringLiteral(
                     "INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, Introducer, IntUserCount, "
                     "IntContact, Auditing, Status, DateStart, DateEnd, BuildType, XMJL, JSFZR, SGR, ZJR, AQR, Affiche, "
                     "Supply, AppUnit, Transactor, TraTel, SignUpAddres, SignUpCost, ElseCost, CountCost, ISZhongbiao, "
                     "ZBCost, ArtName, A_Sex, A_age, A_Bumen, A_ZhiWu, A_DW, A_CardCode, A_Memo, Memo, BlankOut) "
                     "VALUES (1, ?, ?, ?, ?, '贰', '13807310000', ?, '开具', ?, ?, '土建', ?, ?, ?, ?, ?, '有', "
                     "'湖南建科招标代理有限公司', '湖南栎川建设工程有限公司', ?, '13907311111', '长沙市公共资源交易中心', "
                     "?, ?, ?, ?, ?, '周强', '男', '38', '经营部', '经理', '湖南栎川建设工程有限公司', "
                     "'430102197203150031', '', ?, ?)"),
                 {QStringLiteral("2010%1").arg(i + 1, 3, 10, QLatin1Char('0')),
                  projects.at(i % projects.size()) + (i >= projects.size() ? QStringLiteral("（%1标段）").arg(i / projects.size() + 1) : QString()),
                  owners.at(i % owners.size()), people.at(i % 4) + QStringLiteral("、") + people.at((i + 1) % 4),
                  people.at((i + 2) % 4), start.toString(QStringLiteral("yyyy-MM-dd")),
                  start.addDays(30).toString(QStringLiteral("yyyy-MM-dd")), people.at(i % 4), people.at((i + 1) % 4),
                  people.at((i + 2) % 4), people.at((i + 3) % 4), people.at(i % 4), people.at((i + 1) % 4),
                  fee, other, total, results.at(i % 4), won,
                  i % 6 == 1 ? QStringLiteral("需携带资质证书原件\r\n") : QString(), blankOut})) {
            // m_error already holds the failed insert's error; the rollback drops the letters
            // inserted so far.
            db.rollback();
            return false;
        }
    }
    // The world is ok only if the commit itself succeeds.
    return db.commit(&m_error);
}
