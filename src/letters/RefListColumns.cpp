/*
 * Defines the letter grid's full column list: field, caption, width, alignment, hidden flag,
 * summary kind and summary format, in the same order as RefFind's GridColumn initialiser. The list
 * has 29 entries, matching kRefListColumnCount. RefListLayout uses that constant to reject stored
 * positions and then indexes this list by position.
 */
#include "RefListColumns.h"

// A column's place in this list is its identity for stored layouts. Inserting or moving an entry
// makes existing S_ColConfig rows apply to different columns. For example, Index 22 is SignUpCost,
// and a column inserted before it would receive that row's width and caption. Adding a column also
// means raising kRefListColumnCount; otherwise stored rows for the new column are skipped.
QList<GridColumn> refListColumns() {
    const Qt::Alignment centred = Qt::AlignCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const QString money = QStringLiteral("####.##元");
    // Only RefNumber counts rows. The four fee columns (SignUpCost, ElseCost, CountCost, ZBCost)
    // are summed with the money format. BlankOut is the one column hidden by default, and a stored
    // row with IsShow set can reveal it.
    return {
        {QStringLiteral("RefNumber"), QStringLiteral("介绍信编号"), 70, centred, false, SummaryKind::Count,
         QStringLiteral("共：####张")},
        {QStringLiteral("ProjectName"), QStringLiteral("工程名称"), 200, left, false, SummaryKind::None, {}},
        {QStringLiteral("BuildUnits"), QStringLiteral("建设单位"), 180, left, false, SummaryKind::None, {}},
        {QStringLiteral("Introducer"), QStringLiteral("兹介绍人"), 60, centred, false, SummaryKind::None, {}},
        {QStringLiteral("IntUserCount"), QStringLiteral("人数"), 40, centred, false, SummaryKind::None, {}},
        {QStringLiteral("IntContact"), QStringLiteral("联系方式"), 80, left, false, SummaryKind::None, {}},
        {QStringLiteral("Status"), QStringLiteral("状态"), 50, left, false, SummaryKind::None, {}},
        {QStringLiteral("Transactor"), QStringLiteral("业务主办人"), 70, left, false, SummaryKind::None, {}},
        {QStringLiteral("TraTel"), QStringLiteral("业务主办人电话"), 90, left, false, SummaryKind::None, {}},
        {QStringLiteral("DateStart"), QStringLiteral("开具日期"), 65, left, false, SummaryKind::None, {}},
        {QStringLiteral("DateEnd"), QStringLiteral("作废日期"), 65, left, false, SummaryKind::None, {}},
        {QStringLiteral("Auditing"), QStringLiteral("审批人"), 60, left, false, SummaryKind::None, {}},
        {QStringLiteral("AppUnit"), QStringLiteral("申请单位"), 100, left, false, SummaryKind::None, {}},
        {QStringLiteral("BuildType"), QStringLiteral("工程类型"), 60, left, false, SummaryKind::None, {}},
        {QStringLiteral("XMJL"), QStringLiteral("项目经理"), 60, left, false, SummaryKind::None, {}},
        {QStringLiteral("JSFZR"), QStringLiteral("技术负责人"), 65, left, false, SummaryKind::None, {}},
        {QStringLiteral("SGR"), QStringLiteral("施工员"), 60, left, false, SummaryKind::None, {}},
        {QStringLiteral("ZJR"), QStringLiteral("质检员"), 60, left, false, SummaryKind::None, {}},
        {QStringLiteral("AQR"), QStringLiteral("安全员"), 60, left, false, SummaryKind::None, {}},
        {QStringLiteral("Affiche"), QStringLiteral("招标公告"), 70, left, false, SummaryKind::None, {}},
        {QStringLiteral("Supply"), QStringLiteral("招标代理"), 100, left, false, SummaryKind::None, {}},
        {QStringLiteral("SignUpAddres"), QStringLiteral("报名地址"), 100, left, false, SummaryKind::None, {}},
        {QStringLiteral("SignUpCost"), QStringLiteral("报名费用"), 70, left, false, SummaryKind::Sum, money},
        {QStringLiteral("ElseCost"), QStringLiteral("其它费用"), 70, left, false, SummaryKind::Sum, money},
        {QStringLiteral("CountCost"), QStringLiteral("金额合计"), 70, left, false, SummaryKind::Sum, money},
        {QStringLiteral("ISZhongbiao"), QStringLiteral("是否中标"), 60, left, false, SummaryKind::None, {}},
        {QStringLiteral("ZBCost"), QStringLiteral("中标造价(元)"), 78, left, false, SummaryKind::Sum, money},
        {QStringLiteral("Memo"), QStringLiteral("备注"), 150, left, false, SummaryKind::None, {}},
        {QStringLiteral("BlankOut"), QStringLiteral("作废"), 30, left, true, SummaryKind::None, {}},
    };
}
