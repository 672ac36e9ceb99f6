#pragma once

#include <QPointer>
#include <QWidget>

class GridSummaries;
class QHeaderView;

// The footer row of a DataGrid: one cell per visible column, aligned with the column headers above (it
// follows their widths and the horizontal scroll through the header's geometry), with the column's summary
// text. The part under the row indicator stays empty.
class GridFooter : public QWidget {
    Q_OBJECT
public:
    GridFooter(QHeaderView* columns, QWidget* parent);

    void setSummaries(GridSummaries* summaries);
    GridSummaries* summaries() const { return m_summaries; }
    // Width of the part under the row indicator.
    void setIndicatorWidth(int width);
    int preferredHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHeaderView* m_columns;
    QPointer<GridSummaries> m_summaries;
    int m_indicatorWidth = 0;
};
