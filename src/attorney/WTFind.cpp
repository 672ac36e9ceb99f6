/*
 * Configures the shared letter search dialog for powers of attorney. setup fills one
 * LetterSearchSetup with captions, the five searchable fields and the power-of-attorney grid
 * columns. The constructor hands that setup, with the letter list's result set, to
 * LetterSearchDialog.
 */
#include "WTFind.h"

#include "WTListColumns.h"

TFrmWTFind::TFrmWTFind(AppContext& ctx, TADOClass& refListQuery, QWidget* parent)
    : LetterSearchDialog(ctx, refListQuery, setup(), parent) {}

LetterSearchSetup TFrmWTFind::setup() {
    LetterSearchSetup s;
    s.objectName = QStringLiteral("FrmWTFind");
    s.caption = QStringLiteral("委托书查找");
    s.datePanel = QStringLiteral("开具日期查找");
    s.gridName = QStringLiteral("cxGridTableWT");
    s.emptyText = QStringLiteral("<当前无委托书>");
    s.notFound = QStringLiteral("满足你查找条件的法人委托书没有找到？");
    // Each pair joins the caption offered for searching to the letter column it searches.
    s.fields = {{QStringLiteral("工程名称"), QStringLiteral("ProjectName")},
                {QStringLiteral("建设单位"), QStringLiteral("BuildUnits")},
                {QStringLiteral("委托代理人"), QStringLiteral("ArtName")},
                {QStringLiteral("身份证号码"), QStringLiteral("A_CardCode")},
                {QStringLiteral("代理人所属单位"), QStringLiteral("A_DW")}};
    s.columns = wtListColumns();
    s.indicatorWidth = 13;
    return s;
}

void ShowWTFind(AppContext& ctx, TADOClass& refListQuery, QWidget* parent) {
    TFrmWTFind dialog(ctx, refListQuery, parent);
    dialog.exec();
}
