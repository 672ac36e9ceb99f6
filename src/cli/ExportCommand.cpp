/*
 * Exports one account set's letters to an .xlsx file. It checks the options, opens the session's
 * database, resolves the account set with AccountChoice, selects its R_RefList rows and writes
 * them under the visible columns of the stored letter-grid layout. Usage errors return 2 before
 * any database is opened; failures after that return 1.
 */
#include "ExportCommand.h"

#include "AccountChoice.h"
#include "CliSession.h"
#include "CommandParser.h"
#include "core/ADOClass.h"
#include "core/GridExport.h"
#include "db/RecordSet.h"
#include "letters/RefListLayout.h"
#include "ui/XlsxExport.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>

int exportCommand(const QStringList& args) {
    auto err = [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("把一个帐套的介绍信写入 Excel 工作簿。"));
    const QCommandLineOption account(QStringLiteral("account"),
                                     QStringLiteral("帐套：年度、年度/公司名称 或 ID:帐套号（check 列出全部帐套）。"),
                                     QStringLiteral("ACCOUNT"));
    const QCommandLineOption output(QStringLiteral("out"), QStringLiteral("输出的 .xlsx 文件。"), QStringLiteral("FILE"));
    parser.addOptions({account, output});
    CommandParser::process(parser, args, QStringLiteral("export"));
    if (!parser.isSet(account) || !parser.isSet(output)) {
        err(QStringLiteral("export 需要 --account ACCOUNT 和 --out FILE.xlsx"));
        return 2;
    }
    const QString target = parser.value(output);
    // Only the suffix is checked, ignoring case: report.XLSX passes, while report.xls and a name
    // without a suffix are refused.
    if (QFileInfo(target).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0) {
        err(QStringLiteral("--out 必须是 .xlsx 文件"));
        return 2;
    }

    CliSession session;
    // The session has already printed why the database did not open.
    if (!session.ok())
        return 1;
    AppContext& ctx = session.ctx();
    AccountChoice::AccountSet set;
    QString why;
    if (!AccountChoice::find(ctx.connection(), parser.value(account), &set, &why)) {
        err(why);
        return 1;
    }
    TADOClass letters(ctx.connection(), ctx.prompt);
    // A failed search returns 1 without a message from this function.
    if (!letters.Search(QStringLiteral("Select * From R_RefList where ItemID=?"), {set.itemId}))
        return 1;
    // Columns the stored layout hides are left out, so the workbook shows the same columns as the
    // grid.
    QList<GridColumn> shown;
    for (const GridColumn& c : RefListLayout::columns(RefListLayout::stored(ctx)))
        if (!c.hidden)
            shown << c;
    QString error;
    if (!XlsxExport::write(letters.Query(), shown, QStringLiteral("介绍信"), target, &error, VoidedLetters())) {
        err(error);
        return 1;
    }
    // The count printed is the number of rows the query returned.
    std::printf("%s（%d 份介绍信）\n", qPrintable(target), letters.Query().recordCount());
    return 0;
}
