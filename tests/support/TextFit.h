#pragma once

#include <QStringList>

class QChart;
class QWidget;

// Texts a clerk cannot read whole where a window shows them. Each check walks every visible part of the
// window, so a field or label added later is checked without naming it here; every fault is one line naming
// the part, its text, the width it needs and the width it has.
namespace TextFit {

// Captions of labels, buttons, radio buttons, check boxes and group boxes; the text shown in line edits,
// combo boxes, date and spin boxes; the header sections of tables and the texts of their visible cells; and
// any part that sticks out of its parent so that the parent cuts it off.
QStringList cutTexts(const QWidget* window);

// The chart's texts (title, axis labels, value marks and legend): each inside the chart's own rectangle,
// none shortened by the chart, no two overlapping.
QStringList cutChartTexts(const QChart* chart);

} // namespace TextFit
