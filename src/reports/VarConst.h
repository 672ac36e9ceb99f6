#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

class AppContext;
class QFont;
class QPagedPaintDevice;
class QPrinter;
namespace Ui {
class TFrmVarConst;
}

// The help window that lists every macro variable a template may use, with a short explanation of each, and
// prints the list. The text can be edited while the window is open (to print a shortened list, say); nothing
// is kept, so the next opening shows the fixed text again.
class TFrmVarConst : public QDialog {
    Q_OBJECT
public:
    // The printed page is laid out in the units of a 300 dpi page: a line every 24 units from (20, 20), and a
    // new page once the next line would start below 2950, so the whole list fits on one A4 sheet.
    static constexpr int PrintResolution = 300;
    static constexpr int PrintLeft = 20;
    static constexpr int PrintTop = 20;
    static constexpr int PrintLineStep = 24;
    static constexpr int PrintPageBottom = 2950;

    explicit TFrmVarConst(AppContext& ctx, QWidget* parent = nullptr);
    ~TFrmVarConst() override;

    // The fixed text: 121 lines, the table drawn with box-drawing characters for a font in which a Chinese
    // character (and a box-drawing one) is exactly two blanks wide.
    static QStringList FixedText();
    // That font for the screen: the fixed-pitch Song face at a pixel height.
    static QFont ListFont(int pixelHeight = 12);

    // Paints the lines onto the device, a line at a time from the top left, in the device's own units (the
    // caller sets the resolution), starting a new page when one is full. False, with a message, when the
    // device cannot be painted on (no printer, a file that cannot be written).
    static bool PrintLines(const QStringList& lines, QPagedPaintDevice& device, QString* error = nullptr);

    // The lines of MemoVar as they stand now, edits included.
    QStringList MemoLines() const;

    // Where BtnPrint prints; by default (nullptr) the system's default printer.
    void setPrinter(QPrinter* printer) { m_printer = printer; }

public slots:
    void BtnPrintClick();
    void BtnCloseClick();

private:
    AppContext& m_ctx;
    std::unique_ptr<Ui::TFrmVarConst> ui;
    QPrinter* m_printer = nullptr;
};

// The 报表宏变量 command: the list, modal, for one use. It needs no right.
void ShowVarConst(AppContext& ctx, QWidget* parent = nullptr);
