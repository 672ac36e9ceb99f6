#include "GridExport.h"

#include "AppContext.h"
#include "ui/BusyCursor.h"
#include "ui/Prompt.h"
#include "ui/XlsxExport.h"

#include <QDir>
#include <QFileInfo>

XlsxExport::MarkedRows VoidedLetters() {
    return {QStringLiteral("BlankOut"), QStringLiteral("作废"), QStringLiteral("，其中作废 %1 张")};
}

void ExportGridToExcel(AppContext& ctx, const RecordSet& rows, const DataGrid& grid, const QString& name,
                       QWidget* parent) {
    QString path = ctx.prompt.getSaveFileName(parent, QStringLiteral("导出到Excel"),
                                              QDir(ctx.programFolder).filePath(name + QStringLiteral(".xlsx")),
                                              QStringLiteral("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xlsx");
    QString error;
    bool written = false;
    {
        const BusyCursor busy;
        written = XlsxExport::write(rows, XlsxExport::visibleColumns(grid), name, path, &error, VoidedLetters());
    }
    if (!written)
        ctx.prompt.show({QStringLiteral("提示"), QStringLiteral("导出到Excel没有完成：") + error, Prompt::Critical,
                         Prompt::Ok, Prompt::Ok, parent});
}
