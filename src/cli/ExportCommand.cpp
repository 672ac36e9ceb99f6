#include "ExportCommand.h"

#include "CliSession.h"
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
    const QCommandLineOption account(QStringLiteral("account"), QStringLiteral("帐套的 ItemID。"),
                                     QStringLiteral("ITEMID"));
    const QCommandLineOption output(QStringLiteral("out"), QStringLiteral("输出的 .xlsx 文件。"), QStringLiteral("FILE"));
    parser.addOptions({account, output});
    parser.addHelpOption();
    parser.process(args);
    if (!parser.isSet(account) || !parser.isSet(output)) {
        err(QStringLiteral("export 需要 --account ITEMID 和 --out FILE.xlsx"));
        return 2;
    }
    const QString target = parser.value(output);
    if (QFileInfo(target).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0) {
        err(QStringLiteral("--out 必须是 .xlsx 文件"));
        return 2;
    }
    bool numeric = false;
    const int itemId = parser.value(account).toInt(&numeric);
    if (!numeric) {
        err(QStringLiteral("--account 需要一个数字"));
        return 2;
    }

    CliSession session;
    if (!session.ok())
        return 1;
    AppContext& ctx = session.ctx();
    TADOClass item(ctx.connection(), ctx.prompt);
    if (!item.Search(QStringLiteral("Select * From R_Item where ItemID=?"), {itemId}) ||
        item.Query().recordCount() == 0) {
        err(QStringLiteral("没有 ItemID 为 %1 的帐套").arg(itemId));
        return 1;
    }
    TADOClass letters(ctx.connection(), ctx.prompt);
    if (!letters.Search(QStringLiteral("Select * From R_RefList where ItemID=?"), {itemId}))
        return 1;
    QList<GridColumn> shown;
    for (const GridColumn& c : RefListLayout::columns(RefListLayout::stored(ctx)))
        if (!c.hidden)
            shown << c;
    QString error;
    if (!XlsxExport::write(letters.Query(), shown, QStringLiteral("介绍信"), target, &error, VoidedLetters())) {
        err(error);
        return 1;
    }
    std::printf("%s（%d 份介绍信）\n", qPrintable(target), letters.Query().recordCount());
    return 0;
}
