/*
 * Lists the thirteen columns of the power-of-attorney grid in display order, each with its field,
 * caption, width, alignment, a boolean flag and a summary kind.
 */
#include "WTListColumns.h"

QList<GridColumn> wtListColumns() {
    // Three columns use centred alignment: the number, the agent's name and the sex. The other
    // columns sit left and are centred vertically.
    const Qt::Alignment centred = Qt::AlignCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    // Only 编号 carries a summary, a count shown with the text "共：####张", and only the last column,
    // 作废, has the boolean set. The widths add up to 1240.
    return {
        {QStringLiteral("RefNumber"), QStringLiteral("编号"), 70, centred, false, SummaryKind::Count,
         QStringLiteral("共：####张")},
        {QStringLiteral("ProjectName"), QStringLiteral("工程名称"), 200, left, false, SummaryKind::None, {}},
        {QStringLiteral("BuildUnits"), QStringLiteral("建设单位"), 180, left, false, SummaryKind::None, {}},
        {QStringLiteral("DateStart"), QStringLiteral("开具日期"), 70, left, false, SummaryKind::None, {}},
        {QStringLiteral("ArtName"), QStringLiteral("委托代理人"), 70, centred, false, SummaryKind::None, {}},
        {QStringLiteral("A_Sex"), QStringLiteral("性别"), 50, centred, false, SummaryKind::None, {}},
        {QStringLiteral("A_age"), QStringLiteral("年龄"), 50, left, false, SummaryKind::None, {}},
        {QStringLiteral("A_Bumen"), QStringLiteral("部门"), 70, left, false, SummaryKind::None, {}},
        {QStringLiteral("A_ZhiWu"), QStringLiteral("职务"), 70, left, false, SummaryKind::None, {}},
        {QStringLiteral("A_CardCode"), QStringLiteral("身份证号码"), 120, left, false, SummaryKind::None, {}},
        {QStringLiteral("A_DW"), QStringLiteral("代理人所属单位"), 110, left, false, SummaryKind::None, {}},
        {QStringLiteral("A_Memo"), QStringLiteral("备注"), 150, left, false, SummaryKind::None, {}},
        {QStringLiteral("BlankOut"), QStringLiteral("作废"), 30, left, true, SummaryKind::None, {}},
    };
}
