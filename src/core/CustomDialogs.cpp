/*
 * Builds a multi-line input dialog at run time. Every position is laid out in units derived from
 * the font's average character size, so the whole layout scales with the font. The entered text
 * comes back as lines, each ended by CR LF.
 */
#include "CustomDialogs.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>


namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int mulDiv(int a, int b, int c) {
    // The product is formed in 64 bits so a large a*b cannot overflow. For example, mulDiv(184, 7,
    // 4) = (1288 + 2) / 4 = 322.
    const long long num = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return int(num >= 0 ? (num + half) / c : -((-num + half) / c));
}

} // namespace

QSize AverageCharSize(const QFont& font) {
    const QFontMetrics fm(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QSize(fm.horizontalAdvance(letters) / 52, fm.height());
}

bool InputMemoQuery(const QString& caption, const QString& prompt, QString& value, QWidget* parent) {
    QDialog form(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    form.setObjectName(QStringLiteral("InputMemoQuery"));
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    form.setFont(font);
    form.setWindowTitle(caption);
    const QSize unit = AverageCharSize(font);
    const int x = unit.width();
    const int y = unit.height();

    auto* label = new QLabel(prompt, &form);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setWordWrap(true);
    // Horizontal units are quarters of the average width and vertical units are eighths of the
    // height. With x = 7, the label may be at most 184*7/4 = 322 pixels wide.
    const int labelMax = mulDiv(184, x, 4);
    // The prompt is measured wrapped at that width inside a very tall rectangle, so the result is
    // the height the wrapped text needs. The label gets that height, but never less than one line.
    const QRect textRect = QFontMetrics(font).boundingRect(QRect(0, 0, labelMax, 100000), Qt::TextWordWrap, prompt);
    label->setGeometry(mulDiv(8, x, 4), mulDiv(8, y, 8), std::min(labelMax, textRect.width() + 1),
                       std::max(textRect.height(), y));

    auto* memo = new QPlainTextEdit(&form);
    memo->setObjectName(QStringLiteral("Memo"));
    // The memo sits 5 pixels under the label, takes the label's width limit, and has a fixed
    // height of 160 pixels.
    memo->setGeometry(label->x(), label->y() + label->height() + 5, mulDiv(184, x, 4), 160);
    memo->setPlainText(value);
    memo->selectAll();
    // Tab moves the focus instead of typing a tab character, so the buttons can be reached from
    // the keyboard.
    memo->setTabChangesFocus(true);

    const int buttonTop = memo->y() + memo->height() + 10;
    const int buttonWidth = mulDiv(50, x, 4);
    const int buttonHeight = mulDiv(14, y, 8);
    auto* ok = new QPushButton(QStringLiteral("确定(&O)"), &form);
    ok->setObjectName(QStringLiteral("BtnOK"));
    ok->setGeometry(mulDiv(90, x, 4), buttonTop, buttonWidth, buttonHeight);
    // The memo takes Enter for a new line before the dialog sees it, so the default button only answers Enter
    // from elsewhere in the dialog.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), &form);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    cancel->setGeometry(mulDiv(143, x, 4), buttonTop, buttonWidth, buttonHeight);
    cancel->setAutoDefault(false);
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);

    // The dialog is 200 quarter-units wide and ends 10 pixels below the buttons. It is centred on
    // the primary screen's available area when a screen exists.
    form.setFixedSize(mulDiv(200, x, 4), cancel->y() + cancel->height() + 10);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    memo->setFocus();

    if (form.exec() != QDialog::Accepted)
        return false;
    // For example, "a\nb\n" splits into a, b and an empty string; the empty string is dropped,
    // giving "a\r\nb\r\n". An empty memo gives an empty value.
    QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    // Like an edit control's line list: a final empty line (text ending in a break) is not a line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString result;
    for (const QString& line : lines)
        result += line + QStringLiteral("\r\n");
    value = result;
    return true;
}
