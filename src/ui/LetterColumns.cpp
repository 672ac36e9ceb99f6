/*
 * Builds the two fixed column tables of the letter grids from small helpers. col fills a column's
 * field, caption, width and alignment, and counted, summed and hidden take a column by value and
 * return it changed, so they wrap around col. Each call returns a new list whose order is the
 * column order.
 */
#include "LetterColumns.h"

namespace LetterColumns {

namespace {

constexpr Qt::Alignment centred = Qt::AlignCenter;

// Field names are plain ASCII and captions are UTF-8 text; without an alignment argument a column
// is left-aligned and vertically centred.
GridColumn col(const char* field, const char* caption, int width,
               Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    GridColumn c;
    c.field = QString::fromLatin1(field);
    c.caption = QString::fromUtf8(caption);
    c.width = width;
    c.alignment = align;
    return c;
}

// The footer format strings come from the header's countFormat and sumFormat, so both tables share
// them.
GridColumn counted(GridColumn c) {
    c.summary = SummaryKind::Count;
    c.summaryFormat = QString::fromUtf8(countFormat);
    return c;
}

GridColumn summed(GridColumn c) {
    c.summary = SummaryKind::Sum;
    c.summaryFormat = QString::fromUtf8(sumFormat);
    return c;
}

// A hidden column stays in the list, so the columns before it keep their positions.
GridColumn hidden(GridColumn c) {
    c.hidden = true;
    return c;
}

} // namespace

QList<GridColumn> refList() {
    return {
        counted(col("RefNumber", "介绍信编号", 70, centred)),
        col("ProjectName", "工程名称", 200),
        col("BuildUnits", "建设单位", 180),
        col("Introducer", "兹介绍人", 60, centred),
        col("IntUserCount", "人数", 40, centred),
        col("IntContact", "联系方式", 80),
        col("Status", "状态", 50),
        col("Transactor", "业务主办人", 70),
        col("TraTel", "业务主办人电话", 90),
        col("DateStart", "开具日期", 65),
        col("DateEnd", "作废日期", 65),
        col("Auditing", "审批人", 60),
        col("AppUnit", "申请单位", 100),
        col("BuildType", "工程类型", 60),
        col("XMJL", "项目经理", 60),
        col("JSFZR", "技术负责人", 65),
        col("SGR", "施工员", 60),
        col("ZJR", "质检员", 60),
        col("AQR", "安全员", 60),
        col("Affiche", "招标公告", 70),
        col("Supply", "招标代理", 100),
        col("SignUpAddres", "报名地址", 100),
        summed(col("SignUpCost", "报名费用", 70)),
        summed(col("ElseCost", "其它费用", 70)),
        summed(col("CountCost", "金额合计", 70)),
        col("ISZhongbiao", "是否中标", 60),
        summed(col("ZBCost", "中标造价(元)", 78)),
        col("Memo", "备注", 150),
        hidden(col("BlankOut", "作废", 30)),
    };
}

QList<GridColumn> powerOfAttorney() {
    return {
        counted(col("RefNumber", "编号", 70, centred)),
        col("ProjectName", "工程名称", 200),
        col("BuildUnits", "建设单位", 180),
        col("DateStart", "开具日期", 70),
        col("ArtName", "委托代理人", 70, centred),
        col("A_Sex", "性别", 50, centred),
        col("A_age", "年龄", 50),
        col("A_Bumen", "部门", 70),
        col("A_ZhiWu", "职务", 70),
        col("A_CardCode", "身份证号码", 120),
        col("A_DW", "代理人所属单位", 110),
        col("A_Memo", "备注", 150),
        hidden(col("BlankOut", "作废", 30)),
    };
}

} // namespace LetterColumns
