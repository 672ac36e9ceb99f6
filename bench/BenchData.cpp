/*
 * Helpers the benchmarks share. Generated letters go in through one SQL statement. fillAccountSet
 * puts an account-set row and those letters in a single transaction, and median picks the middle
 * timing. runSqlcipherTool times the external sqlcipher shell over the same file. fillLetters
 * needs an open Database, and fillAccountSet calls it between begin and commit.
 */
#include "BenchData.h"

#include "db/Database.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>

bool fillLetters(Database& db, int itemId, int count, QString* error) {
    // Built once per process. The recursive CTE n counts x from 1 up to the first bound value,
    // giving one row per letter. Its anchor row is always produced, so a count below 1 still
    // inserts one letter. Every column is derived from x; for example, x = 42 gives RefNumber
    // 000042.
    static const QString sql = QStringLiteral(

    "INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, Introducer, IntUserCount, "
    "IntContact, Auditing, Status, DateStart, DateEnd, BuildType, XMJL, JSFZR, SGR, ZJR, AQR, Affiche, "
    "Supply, AppUnit, Transactor, TraTel, SignUpAddres, SignUpCost, ElseCost, CountCost, ISZhongbiao, "
    "ZBCost, ArtName, A_Sex, A_age, A_Bumen, A_ZhiWu, A_DW, A_CardCode, A_Memo, Memo, BlankOut, ArtPerson, "
    "ArtCardCode) "
    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
    "SELECT ?, printf('%06d', x), '某市第' || x || '中学教学楼及附属工程', '某市教育局基建处' || (x % 97), "
    "'张三、李四', '2', '1390000' || (x % 10000), '王审批', '已报名', "
    "date('2010-01-01', '+' || (x % 365) || ' days'), date('2010-01-31', '+' || (x % 365) || ' days'), "
    "'房建', '项目经理' || (x % 50), '技术' || (x % 40), '施工' || (x % 30), '质检' || (x % 20), "
    "'安全' || (x % 10), '某市建设工程交易中心公告第' || x || '号', '某某招标代理有限公司', "
    "'本公司第' || (x % 5) || '分公司', '主办人' || (x % 25), '0571-8800' || (x % 1000), '某市建设大厦三楼', "
    "CASE WHEN x % 7 = 0 THEN NULL ELSE 200 + x % 300 END, "
    "CASE WHEN x % 7 = 0 THEN NULL ELSE (x % 100) * 0.5 END, "
    "CASE WHEN x % 7 = 0 THEN NULL ELSE 200 + x % 300 + (x % 100) * 0.5 END, "
    "CASE WHEN x % 3 = 0 THEN '中标' ELSE '未中标' END, "
    "CASE WHEN x % 3 = 0 THEN 1000000 + x * 13.25 ELSE NULL END, '代理人' || (x % 60), '男', '35', "
    "'经营部', '经理', '本公司', '33010219800101' || printf('%04d', x % 10000), '委托书备注', "
    "'备注第' || x || '条', CASE WHEN x % 10 = 0 THEN 1 ELSE 0 END, '法人', '330102196001010000' "
    "FROM n");
    // Bound in placeholder order: count goes to the CTE limit, then itemId to the first selected
    // column.
    return db.exec(sql, {count, itemId}, error);
}

bool fillAccountSet(Database& db, int count) {
    QString error;
    // The && chain stops at the first step that fails, leaving that step's reason in error for the
    // message below.
    if (db.begin(&error) &&
        db.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES (1, 2010, '2010年', 'X')"),
                {}, &error) &&
        fillLetters(db, 1, count, &error) && db.commit(&error))
        return true;
    std::fprintf(stderr, "filling failed: %s\n", qPrintable(error));
    return false;
}

// Takes the values by copy so the caller's order is kept. For an even count it returns the upper
// middle: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives 3. The vector must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray runSqlcipherTool(const QString& file, const QByteArray& key, const QByteArray& sql, bool discard,
                            double* ms) {
    QByteArray quoted = key;
    // Doubling each single quote keeps the key inside the SQL string literal, so a key it's is
    // written 'it''s'.
    quoted.replace('\'', "''");
    QByteArray script = "PRAGMA key = '" + quoted + "';\n";
    if (discard)
        script += ".output /dev/null\n";
    script += sql + ";\n";
    // Started before the process so the time covers process start, key derivation and the query.
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {file});
    if (!p.waitForStarted(30000))
        return {};
    p.write(script);
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    const QByteArray out = p.readAllStandardOutput();
    if (ms)
        *ms = t.nsecsElapsed() / 1e6;
    // A run with no output can read as a null array; returning an empty, non-null one keeps null
    // meaning only failure.
    return out.isNull() ? QByteArray("") : out;
}
