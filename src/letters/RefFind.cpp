/*
 * Builds the fixed setup of the letter search and shows the search modally. The LetterSearchDialog
 * base receives the setup at construction: the caption, the texts for an empty grid and for no
 * match, the searchable fields and the result grid's columns with their summaries. Because setup()
 * is static, the constructor can compute it in the initialiser list, before the base part exists.
 */
#include "RefFind.h"

// The setup is built before the base constructor runs, so setup() cannot read anything of this
// object.
TFrmRefFind::TFrmRefFind(AppContext& ctx, TADOClass& refListQuery, QWidget* parent)
    : LetterSearchDialog(ctx, refListQuery, setup(), parent) {}

LetterSearchSetup TFrmRefFind::setup() {
    const Qt::Alignment centred = Qt::AlignCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const QString money = QStringLiteral("####.##元");
    // Plain columns default to left-aligned, not hidden and without a summary; only the caption,
    // width and alignment vary.
    auto column = [&](const char* field, const char* caption, int width, Qt::Alignment align = Qt::AlignLeft |
                                                                                        Qt::AlignVCenter) {
        return GridColumn{QLatin1String(field), QString::fromUtf8(caption), width, align, false, SummaryKind::None, {}};
    };
    // Fee columns are all 70 wide, left-aligned, and summed in the footer with the money format.
    auto sum = [&](const char* field, const char* caption) {
        return GridColumn{QLatin1String(field), QString::fromUtf8(caption), 70, left, false, SummaryKind::Sum, money};
    };
    LetterSearchSetup s;
    s.objectName = QStringLiteral("FrmRefFind");
    s.caption = QStringLiteral("查找介绍信");
    s.datePanel = QStringLiteral("日期查找");
    s.gridName = QStringLiteral("cxGridTableFind");
    s.emptyText = QStringLiteral("<当前无介绍信>");
    s.notFound = QStringLiteral("满足你查找条件的介绍信没有找到？");
    // Each pair links the caption offered to the clerk to the R_RefList column it searches. For
    // example, choosing 业务主办人 searches Transactor.
    s.fields = {{QStringLiteral("工程名称"), QStringLiteral("ProjectName")},
                {QStringLiteral("建设单位"), QStringLiteral("BuildUnits")},
                {QStringLiteral("介绍人"), QStringLiteral("Introducer")},
                {QStringLiteral("审批人"), QStringLiteral("Auditing")},
                {QStringLiteral("项目经理"), QStringLiteral("XMJL")},
                {QStringLiteral("工程类型"), QStringLiteral("BuildType")},
                {QStringLiteral("申请单位"), QStringLiteral("AppUnit")},
                {QStringLiteral("业务主办人"), QStringLiteral("Transactor")},
                {QStringLiteral("委托人"), QStringLiteral("ArtPerson")},
                {QStringLiteral("备注"), QStringLiteral("Memo")}};
    // The number column's footer counts the rows found rather than adding them up.
    GridColumn number = column("RefNumber", "介绍信编号", 70, centred);
    number.summary = SummaryKind::Count;
    number.summaryFormat = QStringLiteral("共：####张");
    // BlankOut sits in the grid as a hidden column, so it is never shown among the results.
    GridColumn blankOut = column("BlankOut", "作废", 30);
    blankOut.hidden = true;
    // The list order is the display order. This grid has fewer columns than refListColumns() and
    // is not affected by the stored S_ColConfig layout.
    s.columns = {number,
                 column("ProjectName", "工程名称", 150),
                 column("BuildUnits", "建设单位", 150),
                 column("Introducer", "兹介绍人", 60, centred),
                 column("IntUserCount", "人数", 40, centred),
                 column("IntContact", "联系方式", 80),
                 column("DateStart", "开具日期", 65),
                 column("DateEnd", "作废日期", 65),
                 column("Auditing", "审批人", 60),
                 column("XMJL", "项目经理", 60),
                 column("BuildType", "工程类型", 60),
                 column("Affiche", "招标公告", 70),
                 column("Supply", "招标代理", 100),
                 column("AppUnit", "申请单位", 100),
                 column("Transactor", "业务主办人", 70),
                 column("TraTel", "业务主办人电话", 90),
                 column("SignUpAddres", "报名地址", 100),
                 sum("SignUpCost", "报名费用"),
                 sum("ElseCost", "其它费用"),
                 sum("CountCost", "金额合计"),
                 column("ArtPerson", "委托人", 60),
                 column("ArtCardCode", "委托人身份证", 100),
                 column("Memo", "备注", 150),
                 blankOut};
    return s;
}

// The dialog lives on the stack and is destroyed when exec() returns, so each search starts
// afresh.
void ShowRefFind(AppContext& ctx, TADOClass& refListQuery, QWidget* parent) {
    TFrmRefFind dialog(ctx, refListQuery, parent);
    dialog.exec();
}
