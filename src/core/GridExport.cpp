#include "GridExport.h"

#include "AppContext.h"
#include "ui/BackgroundTask.h"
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
    // The workbook is written on a worker; the rows stay as they are meanwhile, as nothing else runs on the
    // window's thread that could change them (a colleague's save waits for the end of long work).
    const QList<GridColumn> columns = XlsxExport::visibleColumns(grid);
    QString error;
    const bool written = BackgroundTask::run({parent, QStringLiteral("提示"), QStringLiteral("正在导出到Excel……")},
                                             [&](WorkControl&) {
                                                 return XlsxExport::write(rows, columns, name, path, &error, VoidedLetters());
                                             });
    if (!written)
        ctx.prompt.show({QStringLiteral("提示"), QStringLiteral("导出到Excel没有完成：") + error, Prompt::Critical,
                         Prompt::Ok, Prompt::Ok, parent});
}
