#pragma once

#include "core/LetterSearchDialog.h"

class AppContext;
class TADOClass;

// 委托书查找: the power-of-attorney search over the open account set.
class TFrmWTFind : public LetterSearchDialog {
    Q_OBJECT
public:
    TFrmWTFind(AppContext& ctx, TADOClass& refListQuery, QWidget* parent = nullptr);

    static LetterSearchSetup setup();
};

// Shows the power-of-attorney search modally for one use; the caller has checked "P9".
void ShowWTFind(AppContext& ctx, TADOClass& refListQuery, QWidget* parent = nullptr);
