/*
 * Builds the old program's tables with rows chosen for tests, as JetWriter::Table values ready for
 * JetWriter::write. tables fills the per-set tables from sets and lettersPerSet and adds fixed
 * small tables, each row listing its values in its table's column order. find and setCell then let
 * a test change one cell by name before writing. An empty QString is a present zero-length text
 * while an invalid QVariant is a null, and the rows use both.
 */
#include "OfficeFixture.h"

namespace OfficeFixture {

using W = JetWriter;

// TEST_DATA_DIR must be a string literal from the build, joined to the path by literal
// concatenation.
QString emptyJet4() { return QStringLiteral(TEST_DATA_DIR "/legacy-mdb/empty-jet4.mdb"); }

namespace {
// Every name becomes a Text column, in the given order.
QList<W::Column> textColumns(const QStringList& names) {
    QList<W::Column> c;
    for (const QString& n : names)
        c.append({n, W::Text});
    return c;
}
// One row per person, with IDs 1, 2, 3 in list order; an empty list gives a table without rows,
// which JetWriter still writes with one empty data page.
W::Table staff(const QString& name, const QStringList& people) {
    W::Table t{name, {{QStringLiteral("ID"), W::Long}, {QStringLiteral("Name"), W::Text}}, {}};
    for (int i = 0; i < people.size(); ++i)
        t.rows.append({qint64(i + 1), people[i]});
    return t;
}
} // namespace

QList<W::Table> tables(int sets, int lettersPerSet) {
    QList<W::Table> all;
    // One row per account set: set s gets ItemID s × 10 and year 2000 + s, so set 1 holds 10, 2001
    // and "2001年".
    W::Table item{QStringLiteral("R_Item"),
                  {{QStringLiteral("ItemID"), W::Long}, {QStringLiteral("Year"), W::Long},
                   {QStringLiteral("YearText"), W::Text}, {QStringLiteral("CorpName"), W::Text}}, {}};
    for (int s = 1; s <= sets; ++s)
        item.rows.append({qint64(s * 10), qint64(2000 + s), QStringLiteral("%1年").arg(2000 + s), QStringLiteral("栎川建设有限公司")});
    all << item;

    // Built in runs of columns; each letter row below must list its 40 values in exactly this
    // order.
    W::Table letters{QStringLiteral("R_RefList"), {}, {}};
    letters.columns = {{QStringLiteral("ItemID"), W::Long}};
    letters.columns += textColumns({QStringLiteral("RefNumber"), QStringLiteral("ProjectName"), QStringLiteral("BuildUnits"),
                                    QStringLiteral("Introducer"), QStringLiteral("IntUserCount"), QStringLiteral("IntContact"),
                                    QStringLiteral("Auditing"), QStringLiteral("Status")});
    letters.columns += {{QStringLiteral("DateStart"), W::Date}, {QStringLiteral("DateEnd"), W::Date}};
    letters.columns += textColumns({QStringLiteral("BuildType"), QStringLiteral("XMJL"), QStringLiteral("JSFZR"), QStringLiteral("SGR"),
                                    QStringLiteral("ZJR"), QStringLiteral("AQR"), QStringLiteral("Affiche"), QStringLiteral("Supply"),
                                    QStringLiteral("AppUnit"), QStringLiteral("Transactor"), QStringLiteral("TraTel"),
                                    QStringLiteral("SignUpAddres")});
    letters.columns += {{QStringLiteral("SignUpCost"), W::Money}, {QStringLiteral("ElseCost"), W::Money},
                        {QStringLiteral("CountCost"), W::Money}, {QStringLiteral("ISZhongbiao"), W::Text},
                        {QStringLiteral("ZBCost"), W::Double}};
    letters.columns += textColumns({QStringLiteral("ArtName"), QStringLiteral("A_Sex"), QStringLiteral("A_age"), QStringLiteral("A_Bumen"),
                                    QStringLiteral("A_ZhiWu"), QStringLiteral("A_DW"), QStringLiteral("A_CardCode"), QStringLiteral("A_Memo")});
    letters.columns += {{QStringLiteral("Memo"), W::Memo}, {QStringLiteral("BlankOut"), W::Long},
                        {QStringLiteral("ArtPerson"), W::Text}, {QStringLiteral("ArtCardCode"), W::Text}};
    for (int s = 1; s <= sets; ++s) {
        for (int i = 0; i < lettersPerSet; ++i) {
            QVariantList r;
            // n numbers letters across all sets, so with 3 letters per set, set 2's first letter
            // is n = 3.
            const int n = (s - 1) * lettersPerSet + i;
            // RefNumber joins the year and a four-digit letter number, so set 1's first letter is
            // 20010001. Cells mix present empty strings (QString()) and nulls (QVariant()).
            // BlankOut is null when n is a multiple of 3, otherwise n % 2, and ArtName is
            // non-empty only for odd n. Only letter 0 gets the long Memo: 60 lines of nine
            // characters, 1080 UTF-16 bytes, over the 1000-byte inline limit, so it goes to a
            // long-value page.
            r << qint64(s * 10) << QStringLiteral("%1%2").arg(2000 + s).arg(i + 1, 4, 10, QLatin1Char('0'))
              << QStringLiteral("第%1号工程 Bridge").arg(n) << QStringLiteral("建设单位%1").arg(n) << QStringLiteral("张三")
              << QStringLiteral("贰") << QString() << QStringLiteral("李四") << QStringLiteral("开具")
              << QVariant(38753.75 + n) << QVariant() // 2006-02-05 18:00 + n days; no lapse date
              << QStringLiteral("土建") << QStringLiteral("王五") << QString() << QVariant() << QStringLiteral("赵六")
              << QStringLiteral("钱七") << QStringLiteral("有") << QStringLiteral("招标代理") << QStringLiteral("申请单位")
              << QStringLiteral("孙八") << QStringLiteral("13907318800") << QStringLiteral("长沙市")
              << QVariant(qint64(12345678900) + n)   // 1234567.89 + n/10000
              << QVariant(qint64(50))                // 0.0050
              << QVariant(qint64(12345678950) + n)
              << QStringLiteral("中标") << QVariant(98765.4321)
              << (n % 2 ? QStringLiteral("周九") : QString()) << QStringLiteral("男") << QStringLiteral("35")
              << QStringLiteral("经营部") << QStringLiteral("经理") << QStringLiteral("栎川建设") << QStringLiteral("430102197001011234")
              << QStringLiteral("委托")
              << (n == 0 ? QVariant(QString(QStringLiteral("长备注，第一行\r\n")).repeated(60)) : QVariant(QStringLiteral("备注 memo")))
              << (n % 3 == 0 ? QVariant() : QVariant(qint64(n % 2))) << QStringLiteral("法人") << QString();
            letters.rows << r;
        }
    }
    all << letters;

    // One company row whose fax is an empty string, not a null.
    W::Table corp{QStringLiteral("R_Corp"), textColumns({QStringLiteral("CorpName"), QStringLiteral("CorpTel"), QStringLiteral("CorpFax"),
                                                         QStringLiteral("CorpAddress"), QStringLiteral("LicenceName"),
                                                         QStringLiteral("RefCodeShort")}), {}};
    corp.rows << QVariantList{QStringLiteral("栎川建设有限公司"), QStringLiteral("0731-1"), QString(), QStringLiteral("长沙"),
                              QStringLiteral("法人甲"), QStringLiteral("栎建")};
    all << corp;
    // Both report tables share their columns; only their rows differ.
    for (const char* reg : {"R_Report", "W_Report"}) {
        W::Table t{QLatin1String(reg), {{QStringLiteral("ID"), W::Long}, {QStringLiteral("ReportName"), W::Text},
                                        {QStringLiteral("ReportPath"), W::Text}}, {}};
        if (QLatin1String(reg) == QLatin1String("R_Report")) {
            t.rows << QVariantList{qint64(1), QStringLiteral("介绍信"), QStringLiteral("Report\\介绍信.fr3")}
                   << QVariantList{qint64(7), QStringLiteral("本单位介绍信"), QStringLiteral("Report\\本单位介绍信.fr3")};
        } else {
            t.rows << QVariantList{qint64(3), QStringLiteral("法人委托书"), QStringLiteral("Report\\法人委托书.fr3")};
        }
        all << t;
    }
    // The user rights are kept in a Memo column.
    W::Table users{QStringLiteral("I_SysUser"), textColumns({QStringLiteral("Name"), QStringLiteral("Pass")}), {}};
    users.columns.append({QStringLiteral("Pur"), W::Memo});
    // The administrator holds all sixteen rights, as the old program made him.
    QString everyRight;
    // "P1=1\r\n" to "P16=1\r\n" make 9 × 6 + 7 × 7 = 103 characters, all narrow, so 105 bytes with
    // the FF FE mark, short enough to stay in the row.
    for (int i = 1; i <= 16; ++i)
        everyRight += QStringLiteral("P%1=1\r\n").arg(i);
    // The second user's password is an empty string, present but zero-length.
    users.rows << QVariantList{QStringLiteral("系统管理员"), QStringLiteral("9F0C6BA91DE5"), everyRight}
               << QVariantList{QStringLiteral("出纳"), QString(), QStringLiteral("P1=0")};
    all << users;
    // Branch is an empty string and Duty a null, the two kinds of blank side by side.
    W::Table clients{QStringLiteral("E_Client"), textColumns({QStringLiteral("Name"), QStringLiteral("Sex"), QStringLiteral("Age"),
                                                              QStringLiteral("Branch"), QStringLiteral("Duty"), QStringLiteral("Company"),
                                                              QStringLiteral("CardID")}), {}};
    clients.rows << QVariantList{QStringLiteral("周九"), QStringLiteral("男"), QStringLiteral("40"), QString(), QVariant(),
                                 QStringLiteral("栎川"), QStringLiteral("43010219800101123X")};
    all << clients;
    all << staff(QStringLiteral("E_Transactor"), {QStringLiteral("孙八"), QStringLiteral("孙九")})
        << staff(QStringLiteral("E_Auditing"), {QStringLiteral("李四")}) << staff(QStringLiteral("E_XMJL"), {QStringLiteral("王五")})
        << staff(QStringLiteral("E_JSFZR"), {}) << staff(QStringLiteral("E_SGR"), {QStringLiteral("施工甲")})
        << staff(QStringLiteral("E_ZJR"), {QStringLiteral("赵六")}) << staff(QStringLiteral("E_AQR"), {QStringLiteral("钱七")});
    // A Bool column: true sets the null-mask bit, false is written as null.
    W::Table cols{QStringLiteral("S_ColConfig"), {{QStringLiteral("Index"), W::Long}, {QStringLiteral("ColName"), W::Text},
                                                  {QStringLiteral("ColWidth"), W::Long}, {QStringLiteral("IsShow"), W::Bool}}, {}};
    cols.rows << QVariantList{qint64(0), QStringLiteral("介绍信编号"), qint64(80), true}
              << QVariantList{qint64(28), QStringLiteral("作废"), qint64(30), false};
    all << cols;
    return all;
}

// First table with that exact name, or nullptr; the pointer into the list stays valid only while
// the list is not resized.
JetWriter::Table* find(QList<JetWriter::Table>& tables, const QString& name) {
    for (auto& t : tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

// Does nothing for an unknown table or column. row must lie within the table's rows and each row
// must be long enough to index the column, as every row tables() builds is. Every column with that
// name is set.
void setCell(QList<JetWriter::Table>& tables, const QString& table, int row, const QString& column, const QVariant& value) {
    JetWriter::Table* t = find(tables, table);
    for (int c = 0; t && c < t->columns.size(); ++c)
        if (t->columns[c].name == column)
            t->rows[row][c] = value;
}

} // namespace OfficeFixture
