// The prepared pages as an Excel workbook and as an RTF document: the preview's quick exports beside PDF.
#include "MemoTextLayout.h"
#include "PageTextGrid.h"
#include "fonts/FontFaces.h"
#include "ReportExporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <xlsxwriter.h>

namespace reports::engine {

namespace {

bool fail(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

QByteArray cellText(const QString& text) {
    return text.left(32767).toUtf8();
}

// Excel's column width is in characters of its default font (Calibri 11: about 1.9 mm each at 100 %).
double columnCharacters(double mm) {
    return std::max(0.5, mm / 1.9);
}

double points(double mm) {
    return mm * 72.0 / 25.4;
}

struct FormatKey {
    QString face;
    int halfPoints;
    bool bold, italic, underline;
    int hAlign, vAlign;
    bool wrap;
    int frame; // bit per side that is drawn
    QString numberFormat;
    bool operator==(const FormatKey& o) const {
        return face == o.face && halfPoints == o.halfPoints && bold == o.bold && italic == o.italic &&
               underline == o.underline && hAlign == o.hAlign && vAlign == o.vAlign && wrap == o.wrap &&
               frame == o.frame && numberFormat == o.numberFormat;
    }
};

size_t qHash(const FormatKey& k, size_t seed = 0) {
    return ::qHash(k.face, seed) ^ ::qHash(k.halfPoints * 131 + k.hAlign * 7 + k.vAlign * 3 + k.frame * 17 +
                                           (k.bold ? 1000 : 0) + (k.italic ? 2000 : 0) + (k.wrap ? 4000 : 0) +
                                           (k.underline ? 8000 : 0)) ^
           ::qHash(k.numberFormat);
}

QString numberFormatFor(int decimals, bool grouped) {
    QString f = grouped ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        f += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return f;
}

} // namespace

bool ReportExporter::exportXlsx(const QList<PreparedPage>& pages, const QString& path, QString* error) {
    const QFileInfo target(path);
    if (!target.absoluteDir().exists())
        return fail(error, QStringLiteral("文件夹不存在：") + QDir::toNativeSeparators(target.absolutePath()));
    QTemporaryFile part(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    if (!part.open())
        return fail(error, QStringLiteral("不能在此文件夹写入文件：") + QDir::toNativeSeparators(target.absolutePath()));
    part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    part.close();
    const QByteArray partPath = QFile::encodeName(part.fileName());

    lxw_workbook* book = workbook_new(partPath.constData());
    if (!book)
        return fail(error, QStringLiteral("不能创建工作簿。"));
    lxw_worksheet* sheet = workbook_add_worksheet(book, cellText(QStringLiteral("报表")).constData());

    const PageTextGrid grid = PageTextGrid::build(pages);
    for (int c = 0; c < grid.columnWidthsMm.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), columnCharacters(grid.columnWidthsMm.at(c)), nullptr);
    // A row that holds a wrapping text of its own gets no fixed height: the spreadsheet grows it to the text,
    // which its fonts may set in more lines than the page did. Other rows keep the page's spacing.
    QSet<int> growing;
    for (const PageTextGrid::Cell& c : grid.cells)
        if (c.lastRow == c.row && c.item->wordWrap && !c.item->plainText().trimmed().isEmpty())
            growing.insert(c.row);
    for (int r = 0; r < grid.rowHeightsMm.size(); ++r)
        if (!growing.contains(r))
            worksheet_set_row(sheet, lxw_row_t(r), points(grid.rowHeightsMm.at(r)), nullptr);
    // Each page of the report starts a printed page of the sheet.
    std::vector<lxw_row_t> breaks;
    for (int i = 1; i < grid.pageFirstRows.size() && breaks.size() < 1023; ++i)
        breaks.push_back(lxw_row_t(grid.pageFirstRows.at(i)));
    breaks.push_back(0);
    if (breaks.size() > 1)
        worksheet_set_h_pagebreaks(sheet, breaks.data());
    if (!pages.isEmpty() && pages.first().size.width() > pages.first().size.height())
        worksheet_set_landscape(sheet);
    worksheet_set_paper(sheet, 9); // A4
    // The columns fit the page's width, as the report's page did; the rows take as many pages as they need.
    worksheet_fit_to_pages(sheet, 1, 0);
    if (!pages.isEmpty()) {
        const QMarginsF& m = pages.first().margins;
        worksheet_set_margins(sheet, m.left() / 25.4, m.right() / 25.4, m.top() / 25.4, m.bottom() / 25.4);
    }

    QHash<FormatKey, lxw_format*> formats;
    auto formatFor = [&](const FormatKey& key) {
        if (lxw_format* f = formats.value(key))
            return f;
        lxw_format* f = workbook_add_format(book);
        format_set_font_name(f, cellText(key.face).constData());
        format_set_font_size(f, key.halfPoints / 2.0);
        if (key.bold)
            format_set_bold(f);
        if (key.italic)
            format_set_italic(f);
        if (key.underline)
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        format_set_align(f, uint8_t(key.hAlign));
        format_set_align(f, uint8_t(key.vAlign));
        if (key.wrap)
            format_set_text_wrap(f);
        if (key.frame & 1)
            format_set_left(f, LXW_BORDER_THIN);
        if (key.frame & 2)
            format_set_top(f, LXW_BORDER_THIN);
        if (key.frame & 4)
            format_set_right(f, LXW_BORDER_THIN);
        if (key.frame & 8)
            format_set_bottom(f, LXW_BORDER_THIN);
        if (!key.numberFormat.isEmpty())
            format_set_num_format(f, cellText(key.numberFormat).constData());
        formats.insert(key, f);
        return f;
    };

    // Cells already taken: a box that would overlap another's range gets its first cell only, and a box whose
    // first cell is taken adds its text to that cell's on a new line.
    QHash<qint64, int> owner; // cell -> index into placed
    struct Placed {
        PageTextGrid::Cell cell;
        QString text;
    };
    QList<Placed> placed;
    const auto key = [](int r, int c) { return (qint64(r) << 20) | qint64(c); };
    for (const PageTextGrid::Cell& c : grid.cells) {
        const QString text = c.item->plainText();
        if (const auto it = owner.constFind(key(c.row, c.column)); it != owner.constEnd()) {
            placed[it.value()].text += QLatin1Char('\n') + text;
            continue;
        }
        PageTextGrid::Cell cell = c;
        bool free = true;
        for (int r = c.row; r <= c.lastRow && free; ++r)
            for (int col = c.column; col <= c.lastColumn && free; ++col)
                free = !owner.contains(key(r, col));
        if (!free) {
            cell.lastRow = c.row;
            cell.lastColumn = c.column;
        }
        for (int r = cell.row; r <= cell.lastRow; ++r)
            for (int col = cell.column; col <= cell.lastColumn; ++col)
                owner.insert(key(r, col), int(placed.size()));
        placed.append({cell, text});
    }

    for (const Placed& p : std::as_const(placed)) {
        const DrawItem& d = *p.cell.item;
        FormatKey k;
        k.face = d.font.family();
        k.halfPoints = std::max(2, int(std::lround(d.font.pointSizeF() * 2)));
        k.bold = d.font.bold();
        k.italic = d.font.italic();
        k.underline = d.font.underline();
        k.hAlign = d.hAlign == DrawItem::Center  ? LXW_ALIGN_CENTER
                   : d.hAlign == DrawItem::Right ? LXW_ALIGN_RIGHT
                   : d.hAlign == DrawItem::Justify ? LXW_ALIGN_JUSTIFY
                                                   : LXW_ALIGN_LEFT;
        k.vAlign = d.vAlign == DrawItem::Middle   ? LXW_ALIGN_VERTICAL_CENTER
                   : d.vAlign == DrawItem::Bottom ? LXW_ALIGN_VERTICAL_BOTTOM
                                                  : LXW_ALIGN_VERTICAL_TOP;
        k.wrap = d.wordWrap || p.text.contains(QLatin1Char('\n'));
        k.frame = (d.frame[DrawItem::LeftSide].visible ? 1 : 0) | (d.frame[DrawItem::TopSide].visible ? 2 : 0) |
                  (d.frame[DrawItem::RightSide].visible ? 4 : 0) | (d.frame[DrawItem::BottomSide].visible ? 8 : 0);
        double number = 0;
        int decimals = 0;
        bool grouped = false;
        const bool isNumber = sheetNumber(p.text, &number, &decimals, &grouped);
        if (isNumber)
            k.numberFormat = numberFormatFor(decimals, grouped);
        lxw_format* format = formatFor(k);
        const PageTextGrid::Cell& c = p.cell;
        const lxw_row_t row = lxw_row_t(c.row);
        const lxw_col_t col = lxw_col_t(c.column);
        if (c.lastRow > c.row || c.lastColumn > c.column) {
            // The range first, with the value written into its first cell afterwards: a merged range keeps
            // the type of what is written there.
            worksheet_merge_range(sheet, row, col, lxw_row_t(c.lastRow), lxw_col_t(c.lastColumn), "", format);
        }
        if (isNumber)
            worksheet_write_number(sheet, row, col, number, format);
        else
            worksheet_write_string(sheet, row, col, cellText(p.text).constData(), format);
    }

    const lxw_error written = workbook_close(book);
    if (written != LXW_NO_ERROR)
        return fail(error, QStringLiteral("工作簿没有写成：") + QString::fromUtf8(lxw_strerror(written)));
    if (std::rename(partPath.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return fail(error, QStringLiteral("不能写入文件：") + QDir::toNativeSeparators(target.absoluteFilePath()));
    part.setAutoRemove(false);
    return true;
}

namespace {

int twips(double mm) {
    return int(std::lround(mm * 1440.0 / 25.4));
}

// Text for RTF: ASCII as itself with the three control characters escaped, everything else as \uN? (a
// signed 16-bit code unit, UTF-16 surrogates each on their own), line breaks as \line.
QByteArray rtfText(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 6);
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u == '\n') {
            out += "\\line ";
        } else if (u == '\r') {
            continue;
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u >= 0x80) {
            out += "\\u" + QByteArray::number(int(qint16(u))) + '?';
        }
    }
    return out;
}

// The distance from line to line as the page set the text, in millimetres: the word processor keeps to it,
// so that the lines fall where they fell on the page and a box's text needs the room it had there.
double linePitch(const DrawItem& d) {
    return QFontMetricsF(MemoTextLayout::unitFont(d.font)).height() / 100.0 + d.lineSpacing;
}

// A name in the font table, which readers take in the document's code page (936) rather than as \\u escapes.
QByteArray codePageText(const QString& text) {
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk.encode(text);
    QByteArray out;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if (u >= 0x80 || c == '\\' || c == '{' || c == '}' || c == ';') {
            out += "\\'" + QByteArray::number(u, 16).rightJustified(2, '0');
        } else if (u >= 0x20) {
            out += c;
        }
    }
    return out;
}

} // namespace

bool ReportExporter::exportRtf(const QList<PreparedPage>& pages, const QString& path, QString* error) {
    // Each page is a section of its own size; each text box a frame placed on the page where the box is,
    // with the box's size, font and alignment, so that a word processor shows every page's text in place.
    QList<QString> faces;
    for (const PreparedPage& p : pages)
        for (const DrawItem& d : p.items)
            if (d.kind == DrawItem::Kind::Text && !faces.contains(d.font.family()))
                faces << d.font.family();
    if (faces.isEmpty())
        faces << QStringLiteral("宋体");

    QByteArray out;
    out += "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1\n{\\fonttbl";
    // Each face under the face this program printed it in, with the name the template gives (宋体) as the
    // alternative: a word processor that has the printed face sets the text in the widths the page was laid
    // out with, one on a Chinese Windows takes 宋体, and neither falls back to a face without Chinese.
    for (int i = 0; i < faces.size(); ++i) {
        const QString installed = FontFaces::faceFor(faces.at(i));
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset134\\fprq2 " + codePageText(installed);
        if (installed.compare(faces.at(i), Qt::CaseInsensitive) != 0)
            out += "{\\*\\falt " + codePageText(faces.at(i)) + '}';
        out += ";}";
    }
    out += "}\n{\\colortbl;";
    QList<QRgb> colors;
    for (const PreparedPage& p : pages)
        for (const DrawItem& d : p.items) {
            if (d.kind != DrawItem::Kind::Text)
                continue;
            if (!colors.contains(d.textColor.rgb()))
                colors << d.textColor.rgb();
            for (const FrameLine& side : d.frame)
                if (side.visible && !colors.contains(side.color.rgb()))
                    colors << side.color.rgb();
        }
    for (QRgb c : std::as_const(colors))
        out += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) + "\\blue" +
               QByteArray::number(qBlue(c)) + ';';
    out += "}\n{\\info{\\title " + rtfText(QFileInfo(path).completeBaseName()) + "}}\n";

    for (int page = 0; page < pages.size(); ++page) {
        const PreparedPage& p = pages.at(page);
        const QByteArray size = "\\pgwsxn" + QByteArray::number(twips(p.size.width())) + "\\pghsxn" +
                                QByteArray::number(twips(p.size.height())) +
                                (p.size.width() > p.size.height() ? "\\lndscpsxn" : "");
        if (page == 0) {
            out += "\\paperw" + QByteArray::number(twips(p.size.width())) + "\\paperh" +
                   QByteArray::number(twips(p.size.height())) + "\\margl0\\margr0\\margt0\\margb0\n";
            out += "\\sectd" + size + "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0\n";
        } else {
            out += "\\sect\\sectd\\sbkpage" + size + "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0\n";
        }
        for (const DrawItem& d : p.items) {
            if (d.kind != DrawItem::Kind::Text)
                continue;
            const QString text = d.plainText();
            if (text.trimmed().isEmpty())
                continue;
            const QRectF r = d.rect.normalized();
            const int face = int(faces.indexOf(d.font.family()));
            const int color = int(colors.indexOf(d.textColor.rgb())) + 1;
            const QByteArray align = d.hAlign == DrawItem::Center    ? "\\qc"
                                     : d.hAlign == DrawItem::Right   ? "\\qr"
                                     : d.hAlign == DrawItem::Justify ? "\\qj"
                                                                     : "\\ql";
            // The frame's height is a least height: a text longer than its box on the page runs on to more
            // lines in the word processor instead of losing them. The box's rules become the paragraph's
            // borders, which a framed paragraph draws around its frame.
            QByteArray borders;
            static const char* const sideWords[] = {"\\brdrl", "\\brdrt", "\\brdrr", "\\brdrb"};
            for (int side = DrawItem::LeftSide; side <= DrawItem::BottomSide; ++side) {
                const FrameLine& line = d.frame[side];
                if (!line.visible)
                    continue;
                borders += QByteArray(sideWords[side]) +
                           (line.style == FrameLine::Solid    ? "\\brdrs"
                            : line.style == FrameLine::Double ? "\\brdrdb"
                            : line.style == FrameLine::Dot    ? "\\brdrdot"
                                                              : "\\brdrdash") +
                           "\\brdrw" + QByteArray::number(std::clamp(twips(line.width), 2, 75)) + "\\brdrcf" +
                           QByteArray::number(int(colors.indexOf(line.color.rgb())) + 1);
            }
            out += "\\pard\\plain\\phpg\\pvpg\\posx" + QByteArray::number(twips(r.left() + d.gapX)) + "\\posy" +
                   QByteArray::number(twips(r.top() + d.gapY)) + "\\absw" +
                   QByteArray::number(std::max(1, twips(r.width() - 2 * d.gapX))) + "\\absh" +
                   QByteArray::number(std::max(1, twips(r.height() - d.gapY))) + "\\nowrap\\dxfrtext0\\dfrmtxtx0\\dfrmtxty0" +
                   borders + align + "\\sl-" + QByteArray::number(std::max(1, twips(linePitch(d)))) + "\\slmult0\\f" + QByteArray::number(std::max(0, face)) + "\\fs" +
                   QByteArray::number(std::max(2, int(std::lround(d.font.pointSizeF() * 2)))) + "\\cf" +
                   QByteArray::number(color) + (d.font.bold() ? "\\b" : "") + (d.font.italic() ? "\\i" : "") +
                   (d.font.underline() ? "\\ul" : "") + ' ' + rtfText(text) + "\\par\n";
        }
    }
    out += "}\n";

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("不能写入文件：%1（%2）").arg(QDir::toNativeSeparators(path), file.errorString()));
    if (file.write(out) != out.size() || !file.commit())
        return fail(error, QStringLiteral("不能写入文件：%1（%2）").arg(QDir::toNativeSeparators(path), file.errorString()));
    return true;
}

} // namespace reports::engine
