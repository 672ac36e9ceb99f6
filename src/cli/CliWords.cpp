/*
 * Builds the tool's usage text from the Commands table: a heading, one block per row in table
 * order, then notes on accounts, server settings and --help. Each row's meaning is split at \n.
 * Its first line sits beside the synopsis when the synopsis fits before the 27-column indent;
 * otherwise the first line goes under the synopsis.
 */
#include "CliWords.h"

#include <QStringList>

namespace {

// A command joins the tool with a row here, in the order the usage lists them.
const CliWords::UsageRow Commands[] = {
    {"init [--if-missing]", "在程序文件夹（$INTRO_LETTERS_HOME 或本程序所在文件夹）中建立 Data/Data.mdb；\n"
                            "数据库已存在时从不覆盖"},
    {"render --template FILE [--account ACCOUNT [--letter REFNUMBER]] --out FILE.pdf|FILE.png [--strict]",
     "用程序的报表宿主运行一个报表模板；警告写到标准错误输出，\n加 --strict 时有任何警告退出码为 3"},
    {"template FILE [--save OUT]", "列出读取模板所理解的内容；加 --save 时写回模板文件"},
    {"export --account ACCOUNT --out FILE.xlsx", "把一个帐套的介绍信按介绍信列表的样子导出到 Excel"},
    {"backup [--out FILE]", "经过检查的数据库备份（默认 Backup/数据备份yyyy-MM-dd.bak）"},
    {"restore FILE [--templates]", "用经过检查的备份替换数据库（程序运行时不可用）；\n"
                                   "加 --templates 时同时恢复备份中带的报表模板"},
    {"compact [--repair [--accept-loss]]", "就地压缩数据库（程序运行时不可用）；损坏的数据库用 --repair 抢救，\n"
                                           "有记录丢失时只有加 --accept-loss 才替换"},
    {"check [FILE]", "检查数据库：完整性、结构版本和各表行数，并列出各帐套"},
    {"import OLD_FOLDER_OR_MDB [--dry-run] [--replace]", "把旧版程序的 Access 数据库、报表模板和设置转入本系统"},
    {"migrate --to postgresql|file [--replace]", "在 Data/Data.mdb 和 RAZConfig.ini 指定的服务器之间复制登记簿，\n"
                                                 "按各表行数和各帐套合计核对"},
};

} // namespace

QString CliWords::usage() {
    QStringList lines{QStringLiteral("用法：intro-letters-cli 命令 [选项]"), QString(), QStringLiteral("命令：")};
    const QString indent(27, QLatin1Char(' '));
    for (const UsageRow& row : Commands) {
        const QString synopsis = QStringLiteral("  ") + QString::fromUtf8(row.synopsis);
        const QStringList meaning = QString::fromUtf8(row.meaning).split(QLatin1Char('\n'));
        // A synopsis shorter than 26 characters, counting its two leading spaces, is padded to 27,
        // which always leaves at least one blank before the meaning. "  check [FILE]" (14
        // characters) fits; the render synopsis gets a line of its own, with its meaning indented
        // below it.
        if (synopsis.size() < indent.size() - 1) {
            lines << synopsis.leftJustified(indent.size()) + meaning.first();
        } else {
            lines << synopsis << indent + meaning.first();
        }
        // Every later line of the meaning is indented to the same column.
        for (qsizetype i = 1; i < meaning.size(); ++i)
            lines << indent + meaning.at(i);
    }
    lines << QString() << QStringLiteral("ACCOUNT 是帐套的年度（2026）、年度/公司名称（2026/某某公司）或 ID:帐套号。")
          << QStringLiteral("RAZConfig.ini 指定数据库服务器时，backup、restore、compact、check 针对服务器，"
                            "不动本机的 Data/Data.mdb；import 不可用。")
          << QStringLiteral("每个命令加 --help 可以看到它的全部选项。");
    return lines.join(QLatin1Char('\n'));
}
