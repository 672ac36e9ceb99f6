#pragma once

#include "core/LetterSearchDialog.h"

class AppContext;
class TADOClass;

// 查找介绍信: the letter search over the open account set.
class TFrmRefFind : public LetterSearchDialog {
    Q_OBJECT
public:
    TFrmRefFind(AppContext& ctx, TADOClass& refListQuery, QWidget* parent = nullptr);

    static LetterSearchSetup setup();
};

// Shows the letter search modally for one use; the caller has checked "P3".
void ShowRefFind(AppContext& ctx, TADOClass& refListQuery, QWidget* parent = nullptr);
