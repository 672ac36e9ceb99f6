/*
 * Gives a dialog the program's Song font and fixed size.
 */
#include "DialogChrome.h"

#include "ui/Skin.h"

void FixDialogFace(QDialog& dialog, QSize fixed) {
    dialog.setFont(Skin::songFont(12));
    dialog.setFixedSize(fixed.isValid() ? fixed : dialog.size());
}
