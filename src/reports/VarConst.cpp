/*
 * Shows the macro-variable help dialog and prints its text. FixedText turns the 121-line table
 * into strings, which MemoVar shows in the fixed-pitch ListFont so the box-drawing columns line
 * up, and the user may edit them in place. BtnPrintClick takes the current text through MemoLines
 * and hands it to PrintLines, which paints it line by line on a printer set to 300 dpi. The two
 * header pictures are painted in code when the dialog is built. ShowVarConst opens one dialog
 * modally and discards it when it closes.
 */
#include "VarConst.h"

#include "core/AppContext.h"
#include "ui/Prompt.h"
#include "ui_VarConst.h"

#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QScreen>
#include <iterator>

namespace {

// Every line of the table is 12 blanks, then cells of 18 and 24 columns between rules, where a Chinese
// character and each box-drawing character take two columns; the headings carry six trailing blanks as they
// always have.
constexpr const char16_t* VarConstText[] = {
    u"    ",
    u"",
    u"                   栎川介绍信管理系统<报表宏变量>",
    u"",
    u"",
    u"    栎川介绍信管理系统为了适应每个公司的介绍信报表格式，提供报表制作功能，",
    u"在报表格式制作工程中，系统提供全部宏变量进行调用。",
    u"",
    u"            ┌─────────┬────────────┐",
    u"            │     变量解释     │         变量名         │",
    u"            ├─────────┴────────────┤",
    u"            │           A：公司信息变量区                │      ",
    u"            ├─────────┬────────────┤",
    u"            │     公司名称     │      {公司名称}        │",
    u"            ├─────────┼────────────┤",
    u"            │     编号简称     │      {编号简称}        │",
    u"            ├─────────┼────────────┤",
    u"            │     公司电话     │      {公司电话}        │",
    u"            ├─────────┼────────────┤",
    u"            │       传真       │      {传真}            │",
    u"            ├─────────┼────────────┤",
    u"            │     公司地址     │      {公司地址}        │",
    u"            ├─────────┼────────────┤",
    u"            │     法人姓名     │      {法人姓名}        │",
    u"            ├─────────┴────────────┤",
    u"            │           B：介绍信变量区                  │      ",
    u"            ├─────────┬────────────┤",
    u"            │    介绍信编号    │      {介绍信编号}      │",
    u"            ├─────────┼────────────┤",
    u"            │     建设单位     │      {建设单位}        │",
    u"            ├─────────┼────────────┤",
    u"            │     工程名称     │      {工程名称}        │",
    u"            ├─────────┼────────────┤",
    u"            │     兹介绍人     │      {介绍人}          │",
    u"            ├─────────┼────────────┤",
    u"            │     介绍人数     │      {介绍人数}        │",
    u"            ├─────────┼────────────┤",
    u"            │    介绍人电话    │      {介绍人电话}      │",
    u"            ├─────────┼────────────┤",
    u"            │    介绍信状态    │      {介绍信状态}      │",
    u"            ├─────────┼────────────┤",
    u"            │      审批人      │      {审批人}          │",
    u"            ├─────────┼────────────┤",
    u"            │  开具日期(大写)  │      {开具日期大写}    │",
    u"            ├─────────┼────────────┤",
    u"            │  作废日期(大写)  │      {作废日期大写}    │",
    u"            ├─────────┼────────────┤",
    u"            │  开具日期(小写)  │      {开具日期小写}    │",
    u"            ├─────────┼────────────┤",
    u"            │  作废日期(小写)  │      {作废日期小写}    │",
    u"            ├─────────┼────────────┤",
    u"            │    有效期(天)    │      {有效期}          │",
    u"            ├─────────┼────────────┤",
    u"            │     工程类型     │      {工程类型}        │",
    u"            ├─────────┼────────────┤",
    u"            │     项目经理     │      {项目经理}        │",
    u"            ├─────────┼────────────┤",
    u"            │    技术负责人    │      {技术负责人}      │",
    u"            ├─────────┼────────────┤",
    u"            │      施工员      │      {施工员}          │",
    u"            ├─────────┼────────────┤",
    u"            │      质检员      │      {质检员}          │",
    u"            ├─────────┼────────────┤",
    u"            │      安全员      │      {安全员}          │",
    u"            ├─────────┼────────────┤",
    u"            │     招标公告     │      {招标公告}        │",
    u"            ├─────────┼────────────┤",
    u"            │     招标代理     │      {招标代理}        │",
    u"            ├─────────┼────────────┤",
    u"            │     申请单位     │      {申请单位}        │",
    u"            ├─────────┼────────────┤",
    u"            │    业务主办人    │      {业务主办人}      │",
    u"            ├─────────┼────────────┤",
    u"            │    主办人电话    │      {主办人电话}      │",
    u"            ├─────────┼────────────┤",
    u"            │     报名地址     │      {报名地址}        │",
    u"            ├─────────┼────────────┤",
    u"            │      报名费      │      {报名费}          │",
    u"            ├─────────┼────────────┤",
    u"            │      其他费      │      {其他费}          │",
    u"            ├─────────┼────────────┤",
    u"            │     金额小写     │      {金额小写}        │",
    u"            ├─────────┼────────────┤",
    u"            │     金额大写     │      {金额大写}        │",
    u"            ├─────────┼────────────┤",
    u"            │     是否中标     │      {是否中标}        │",
    u"            ├─────────┼────────────┤",
    u"            │     中标造价     │      {中标造价}        │",
    u"            ├─────────┼────────────┤",
    u"            │     备     注    │      {备注}            │",
    u"            ├─────────┴────────────┤",
    u"            │           C：法人委托区                    │      ",
    u"            ├─────────┬────────────┤",
    u"            │    委托代理人    │      {委托代理人}      │",
    u"            ├─────────┼────────────┤",
    u"            │       性别       │      {性别}            │",
    u"            ├─────────┼────────────┤",
    u"            │       年龄       │      {年龄}            │",
    u"            ├─────────┼────────────┤",
    u"            │       职务       │      {职务}            │",
    u"            ├─────────┼────────────┤",
    u"            │       部门       │      {部门}            │",
    u"            ├─────────┼────────────┤",
    u"            │    身份证号码    │      {代理人身份证号}  │",
    u"            ├─────────┼────────────┤",
    u"            │  代理人所属单位  │      {代理人所属单位}  │",
    u"            ├─────────┼────────────┤",
    u"            │     委托备注     │      {委托备注}        │",
    u"            └─────────┴────────────┘",
    u"",
    u"",
    u"注意：",
    u"      1:使用变量时，要以“[]”括起来才有效，如：[{工程名称}],否则无效。",
    u"",
    u"",
    u"",
    u"                                         2010年6月1日",
    u"",
    u"",
    u"",
    u"   ",
};
// Breaks the build when a line is added or removed, so the count of 121 given for FixedText stays
// true.
static_assert(std::size(VarConstText) == 121);

// A sheet with a pair of braces: what a macro looks like in a template.
QPixmap bracesPicture(int side) {
    // Filled transparent first, because a new QPixmap holds undefined pixels and only the sheet is
    // painted over them.
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The sheet is 64% of the side wide and 88% high; at side 40 that is 25.6 by 35.2 pixels from
    // (7.2, 2.4).
    const QRectF sheet(side * 0.18, side * 0.06, side * 0.64, side * 0.88);
    QPainterPath outline;
    outline.moveTo(sheet.topLeft());
    // The outline cuts 16% of the side off the top-right corner with a diagonal.
    outline.lineTo(sheet.right() - side * 0.16, sheet.top());
    outline.lineTo(sheet.right(), sheet.top() + side * 0.16);
    outline.lineTo(sheet.bottomRight());
    outline.lineTo(sheet.bottomLeft());
    outline.closeSubpath();
    p.setPen(QPen(QColor(70, 100, 150), 1.2));
    p.setBrush(QColor(245, 249, 255));
    p.drawPath(outline);
    QFont f(QStringLiteral("宋体"));
    // At side 40 the braces are int(16.8) = 16 pixels high.
    f.setPixelSize(int(side * 0.42));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(30, 90, 180));
    // The text box starts 10% of the side below the sheet's top, so the centred braces sit lower
    // on the sheet.
    p.drawText(sheet.adjusted(0, side * 0.1, 0, 0), Qt::AlignCenter, QStringLiteral("{ }"));
    return pm;
}

// A blue tile with 宏 (macro) on it.
QPixmap macroPicture(int side) {
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // At side 40 the tile is inset 3.2 pixels, is 33.6 pixels across, and has corner radii of 6.4.
    const QRectF tile(side * 0.08, side * 0.08, side * 0.84, side * 0.84);
    // The gradient runs top to bottom, from the lighter blue to the darker one.
    QLinearGradient g(tile.topLeft(), tile.bottomLeft());
    g.setColorAt(0, QColor(110, 160, 225));
    g.setColorAt(1, QColor(40, 90, 170));
    p.setPen(QPen(QColor(30, 70, 140), 1));
    p.setBrush(g);
    p.drawRoundedRect(tile, side * 0.16, side * 0.16);
    QFont f(QStringLiteral("黑体"));
    // At side 40 the character is int(20.8) = 20 pixels high.
    f.setPixelSize(int(side * 0.52));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(tile, Qt::AlignCenter, QStringLiteral("宏"));
    return pm;
}

} // namespace

TFrmVarConst::TFrmVarConst(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_ctx(ctx), ui(std::make_unique<Ui::TFrmVarConst>()) {
    ui->setupUi(this);
    // Called after setupUi, so this size replaces whatever size the form gives.
    setFixedSize(500, 579);

    // Only the top panel's own palette gets a white Window colour; the rest of the dialog keeps
    // its palette.
    QPalette band = ui->PanelTop->palette();
    band.setColor(QPalette::Window, Qt::white);
    ui->PanelTop->setPalette(band);
    ui->ImageLeft->setPixmap(bracesPicture(40));
    ui->ImageRight->setPixmap(macroPicture(40));
    QFont title = ui->LblTitle->font();
    title.setPixelSize(14);
    title.setBold(true);
    ui->LblTitle->setFont(title);

    ui->MemoVar->setFont(ListFont(12));
    // Joined with '\n' and no trailing break, so MemoLines splits an unedited memo back into the
    // same 121 lines.
    ui->MemoVar->setPlainText(FixedText().join(QLatin1Char('\n')));
    // The view opens at the top of the table, with keyboard focus in the text.
    ui->MemoVar->moveCursor(QTextCursor::Start);
    ui->MemoVar->setFocus();

    connect(ui->BtnPrint, &QPushButton::clicked, this, &TFrmVarConst::BtnPrintClick);
    connect(ui->BtnClose, &QPushButton::clicked, this, &TFrmVarConst::BtnCloseClick);

    // Centred on the screen rather than on the main window, as this window has always opened.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // With no screen to ask, the dialog stays where Qt places it.
    if (screen) {
        // The dialog's rectangle is centred on the screen's available area, which leaves out areas
        // such as a taskbar.
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

TFrmVarConst::~TFrmVarConst() = default;

QStringList TFrmVarConst::FixedText() {
    QStringList lines;
    // One string per table line, so the capacity is known in advance.
    lines.reserve(qsizetype(std::size(VarConstText)));
    for (const char16_t* line : VarConstText)
        lines << QString::fromUtf16(line);
    return lines;
}

QFont TFrmVarConst::ListFont(int pixelHeight) {
    // 新宋体 is the fixed-pitch Song face; where it is missing the program's substitute stands in, and
    // failing that the substitute by name, so that the columns stay aligned even before the substitutions
    // exist.
    QFont font;
    // The first family found on the system is used, in the order listed.
    font.setFamilies({QStringLiteral("新宋体"), QStringLiteral("NSimSun"), QStringLiteral("AR PL UMing CN")});
    font.setPixelSize(pixelHeight);
    // Kerning is off so that every character keeps its own advance and the columns do not drift.
    font.setKerning(false);
    return font;
}

bool TFrmVarConst::PrintLines(const QStringList& lines, QPagedPaintDevice& device, QString* error) {
    QPainter painter;
    // When the device cannot be opened, nothing is painted and the caller gets the no-printer
    // message.
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("无法开始打印：没有可用的打印机，或者打印机没有准备好。");
        return false;
    }
    // A glyph height that leaves a little air between lines 24 units apart.
    painter.setFont(ListFont(PrintLineStep * 5 / 6));
    const int ascent = painter.fontMetrics().ascent();
    // y is the top of the next line. Line k starts at 20 + 24k and a page breaks once that exceeds
    // 2950, so lines k = 0 to 122 fit: 123 lines a page, enough for all 121.
    int y = PrintTop;
    bool ok = true;
    for (const QString& line : lines) {
        // The page break waits for a line to put on the new page, so a full last page leaves no blank one.
        if (y > PrintPageBottom) {
            // A failed page feed stops the painting, but the painter is still ended below.
            if (!device.newPage()) {
                ok = false;
                break;
            }
            y = PrintTop;
        }
        // The position is the top of the line; Qt draws from the baseline.
        painter.drawText(QPoint(PrintLeft, y + ascent), line);
        y += PrintLineStep;
    }
    // A failure to finish the job counts as a failure too, so both it and a failed page feed get
    // the same message.
    if (!painter.end())
        ok = false;
    if (!ok && error)
        *error = QStringLiteral("打印没有完成：打印机报告了错误。");
    return ok;
}

QStringList TFrmVarConst::MemoLines() const {
    const QString text = ui->MemoVar->toPlainText();
    if (text.isEmpty())
        return {};
    // Example: "a\nb\n" splits into "a", "b" and "", and the empty last entry is dropped below. An
    // empty memo gives no lines at all rather than one empty line.
    QStringList lines = text.split(QLatin1Char('\n'));
    // A line break at the very end closes the last line; it does not open another.
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

void TFrmVarConst::BtnPrintClick() {
    std::unique_ptr<QPrinter> defaultPrinter;
    // m_printer is not owned here. The default printer is owned by defaultPrinter and is destroyed
    // when the click returns.
    QPrinter* printer = m_printer;
    if (!printer) {
        defaultPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = defaultPrinter.get();
    }
    // The resolution is forced to 300 even on a printer set through setPrinter, so the units
    // PrintLines uses are always those of a 300 dpi page.
    printer->setResolution(PrintResolution);
    // The window title becomes the print job's document name.
    printer->setDocName(windowTitle());
    QString error;
    // Only a failure is reported; a finished print shows no message.
    if (!PrintLines(MemoLines(), *printer, &error))
        m_ctx.prompt.information(error, QStringLiteral("提示"), this);
}

void TFrmVarConst::BtnCloseClick() {
    close();
}

void ShowVarConst(AppContext& ctx, QWidget* parent) {
    // The dialog lives on the stack: exec blocks until it closes (BtnCloseClick or the title bar),
    // and it is destroyed on return.
    TFrmVarConst form(ctx, parent);
    form.exec();
}
