#include "XlsxExport.h"

#include "DataGrid.h"
#include "FloatFormat.h"
#include "db/RecordSet.h"

#include <xlsxwriter.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace {

// Excel's column width is counted in characters of its default font, about seven pixels each plus a margin.
double widthInCharacters(int pixels) { return qMax(2.0, (pixels - 5) / 7.0); }

// The column letters of a zero-based column, as formulas name them.
QString columnName(int col) {
    QString name;
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

// A cell of text, cut to what one cell can hold.
QByteArray cellText(const QString& text) { return text.left(32767).toUtf8(); }

bool isNumberKind(FieldKind kind) {
    return kind == FieldKind::Number || kind == FieldKind::Long || kind == FieldKind::AutoNumber ||
           kind == FieldKind::YesNo;
}

} // namespace

namespace XlsxExport {

QList<GridColumn> visibleColumns(const DataGrid& grid) {
    QList<GridColumn> shown;
    const RecordSetModel* model = grid.recordSetModel();
    if (!model)
        return shown;
    for (int position = 0; position < grid.columnCount(); ++position) {
        if (grid.isColumnHidden(position))
            continue;
        GridColumn c = model->column(position);
        c.caption = grid.columnCaption(position);
        c.width = grid.columnWidth(position);
        shown << c;
    }
    return shown;
}

bool write(const RecordSet& rows, const QList<GridColumn>& columns, const QString& sheetName, const QString& path,
           QString* error, const MarkedRows& marked) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo target(path);
    if (!target.absoluteDir().exists())
        return fail(QStringLiteral("文件夹不存在：") + target.absolutePath());
    QTemporaryFile part(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    if (!part.open())
        return fail(QStringLiteral("不能在此文件夹写入文件：") + target.absolutePath());
    // A spreadsheet is for handing on: readable by others, as a file saved by hand would be.
    part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    part.close();
    const QByteArray partPath = QFile::encodeName(part.fileName());

    lxw_workbook* book = workbook_new(partPath.constData());
    if (!book)
        return fail(QStringLiteral("不能创建工作簿。"));
    lxw_worksheet* sheet = workbook_add_worksheet(book, cellText(sheetName.left(31)).constData());
    lxw_format* header = workbook_add_format(book);
    format_set_bold(header);
    format_set_align(header, LXW_ALIGN_CENTER);
    format_set_bg_color(header, 0xDDE7F5);
    format_set_border(header, LXW_BORDER_THIN);
    lxw_format* amount = workbook_add_format(book);
    format_set_num_format(amount, "0.00");
    lxw_format* whole = workbook_add_format(book);
    format_set_num_format(whole, "0");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* totalText = workbook_add_format(book);
    format_set_bold(totalText);
    lxw_format* totalAmount = workbook_add_format(book);
    format_set_bold(totalAmount);
    format_set_num_format(totalAmount, "0.00");
    // Text wraps inside its column and no row is given a height, so every row grows to its longest text
    // instead of cutting it.
    lxw_format* text = workbook_add_format(book);
    format_set_text_wrap(text);
    format_set_align(text, LXW_ALIGN_VERTICAL_TOP);
    format_set_text_wrap(header);
    format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
    // Printed across: the columns fit one page's width, as many pages down as the rows need, the column
    // heads on every page.
    worksheet_set_paper(sheet, 9); // A4
    worksheet_set_landscape(sheet);
    worksheet_fit_to_pages(sheet, 1, 0);
    worksheet_repeat_rows(sheet, 0, 0);
    worksheet_set_margins(sheet, 0.4, 0.4, 0.5, 0.5);

    // The marked rows, when the list has any.
    const int count = rows.recordCount();
    const int markField = marked.fieldIndex(rows);
    QList<bool> isMarked(count, false);
    int markedCount = 0;
    for (int r = 0; markField >= 0 && r < count; ++r) {
        isMarked[r] = MarkedRows::holdsMark(rows.value(r, markField));
        markedCount += isMarked[r] ? 1 : 0;
    }
    const bool markColumn = markedCount > 0;
    const lxw_col_t markCol = lxw_col_t(columns.size());
    auto struck = [book](const char* numberFormat) {
        lxw_format* f = workbook_add_format(book);
        if (numberFormat)
            format_set_num_format(f, numberFormat);
        format_set_font_strikeout(f);
        format_set_font_color(f, 0x808080);
        return f;
    };
    lxw_format* markedText = struck(nullptr);
    format_set_text_wrap(markedText);
    format_set_align(markedText, LXW_ALIGN_VERTICAL_TOP);
    lxw_format* markedAmount = struck("0.00");
    lxw_format* markedWhole = struck("0");
    lxw_format* markedDate = struck("yyyy-mm-dd");
    lxw_format* markLabel = workbook_add_format(book);
    format_set_font_color(markLabel, 0xC00000);
    format_set_bold(markLabel);

    QList<int> fields;
    for (int c = 0; c < columns.size(); ++c) {
        const GridColumn& col = columns.at(c);
        fields << rows.fieldIndex(col.field);
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widthInCharacters(col.width), nullptr);
        worksheet_write_string(sheet, 0, lxw_col_t(c), cellText(col.caption).constData(), header);
    }
    if (markColumn) {
        worksheet_set_column(sheet, markCol, markCol, widthInCharacters(int(marked.label.size()) * 14 + 20), nullptr);
        worksheet_write_string(sheet, 0, markCol, cellText(marked.label).constData(), header);
    }
    worksheet_freeze_panes(sheet, 1, 0);

    QList<double> sums(columns.size(), 0.0);
    for (int r = 0; r < count; ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        const bool off = isMarked.at(r);
        if (off)
            worksheet_write_string(sheet, row, markCol, cellText(marked.label).constData(), markLabel);
        for (int c = 0; c < columns.size(); ++c) {
            const int f = fields.at(c);
            if (f < 0)
                continue;
            const QVariant& v = rows.value(r, f);
            if (v.isNull())
                continue;
            const FieldKind kind = rows.fieldKind(f);
            const lxw_col_t col = lxw_col_t(c);
            if (isNumberKind(kind)) {
                bool ok = false;
                const double number = v.toDouble(&ok);
                if (ok) {
                    const bool money = kind == FieldKind::Number;
                    worksheet_write_number(sheet, row, col, number,
                                           money ? (off ? markedAmount : amount) : (off ? markedWhole : whole));
                    if (!off)
                        sums[c] += number;
                    continue;
                }
            } else if (kind == FieldKind::Date) {
                const QDate d = FieldValue::parseDate(v.toString());
                if (d.isValid()) {
                    lxw_datetime when = {d.year(), d.month(), d.day(), 0, 0, 0};
                    worksheet_write_datetime(sheet, row, col, &when, off ? markedDate : date);
                    continue;
                }
            }
            worksheet_write_string(sheet, row, col, cellText(rows.text(r, f)).constData(), off ? markedText : text);
        }
    }

    // The footer, as the grid shows it: counts as their text, sums as formulas that still add up after an edit.
    const lxw_row_t totalRow = lxw_row_t(count + 1);
    for (int c = 0; c < columns.size(); ++c) {
        const GridColumn& col = columns.at(c);
        if (col.summary == SummaryKind::Count) {
            QString text = FloatFormat::format(col.summaryFormat, count);
            if (markColumn)
                text += marked.countNote.arg(markedCount);
            worksheet_write_string(sheet, totalRow, lxw_col_t(c), cellText(text).constData(), totalText);
        } else if (col.summary == SummaryKind::Sum) {
            const QString letter = columnName(c);
            // The marked rows stay out of the total, also after an edit in the sheet.
            const QString formula =
                count == 0 ? QStringLiteral("=0")
                : markColumn
                    ? QStringLiteral("=SUMIF(%1%2:%1%3,\"<>%4\",%5%2:%5%3)")
                          .arg(columnName(int(markCol)), QStringLiteral("2"), QString::number(count + 1),
                               marked.label, letter)
                    : QStringLiteral("=SUM(%1%2:%1%3)").arg(letter).arg(2).arg(count + 1);
            worksheet_write_formula_num(sheet, totalRow, lxw_col_t(c), formula.toUtf8().constData(), totalAmount,
                                        sums.at(c));
        }
    }

    const lxw_error written = workbook_close(book);
    if (written != LXW_NO_ERROR)
        return fail(QStringLiteral("工作簿没有写成：") + QString::fromUtf8(lxw_strerror(written)));
    // rename() replaces the target in one step, so a reader sees the old file or the whole new one.
    if (std::rename(partPath.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return fail(QStringLiteral("不能写入文件：") + target.absoluteFilePath());
    part.setAutoRemove(false);
    return true;
}

} // namespace XlsxExport
