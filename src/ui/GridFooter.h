#pragma once

#include <QPointer>
#include <QWidget>

#include <utility>

class GridSummaries;
class QHeaderView;

// The footer row of a DataGrid: one cell per visible column, aligned with the column headers above (it
// follows their widths and the horizontal scroll through the header's geometry), with the column's summary
// text. The part under the row indicator stays empty. A summary is never cut: a text wider than its column
// runs on over the neighbouring columns that show none, and where they do not give room enough the column
// is widened to it.
class GridFooter : public QWidget {
    Q_OBJECT
public:
    GridFooter(QHeaderView* columns, QWidget* parent);

    void setSummaries(GridSummaries* summaries);
    GridSummaries* summaries() const { return m_summaries; }
    // Width of the part under the row indicator.
    void setIndicatorWidth(int width);
    int preferredHeight() const;
    // The part of the header's width (section coordinates, left and right edge) that a column's summary uses.
    std::pair<int, int> span(int logical) const;
    // Widens every column whose summary does not fit in the room it may use.
    void widenToFit();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString summaryText(int logical) const;
    int neededWidth(const QString& text) const;

    QHeaderView* m_columns;
    QPointer<GridSummaries> m_summaries;
    int m_indicatorWidth = 0;
};
