#pragma once

#include <QDialog>
#include <QSize>

// The frame and face every fixed dialog of the program shares: a title bar with only the close box, no
// resizing, the designer's form in the 12-pixel Song face, and a client size that never changes.

// The window flags of such a dialog: they belong in the QDialog constructor, before the window exists.
constexpr Qt::WindowFlags FixedDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                             Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// Sets the program's dialog font and fixes the size: `fixed` when given, otherwise the size the form left.
void FixDialogFace(QDialog& dialog, QSize fixed = QSize());

// Builds a designer form on the dialog, then gives it the program's face and fixed size as above.
template <class Form> void SetUpDialog(QDialog& dialog, Form& form, QSize fixed = QSize()) {
    form.setupUi(&dialog);
    FixDialogFace(dialog, fixed);
}
