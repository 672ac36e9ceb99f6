#pragma once

#include <QSize>
#include <QString>

class QFont;
class QWidget;

// Average width (rounded down) and height of the 52 letters A-Z a-z in a font: the unit the run-time dialogs
// are laid out in, so that they grow with the font.
QSize AverageCharSize(const QFont& font);

// A modal dialog, built at run time, for entering a text of one or more lines. On 确定 value becomes the
// lines, each followed by CR LF, and the answer is true; any other way of closing leaves value as it was.
bool InputMemoQuery(const QString& caption, const QString& prompt, QString& value, QWidget* parent = nullptr);
