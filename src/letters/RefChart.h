#pragma once

#include "RefStatistics.h"

#include <QDialog>
#include <QList>
#include <memory>

class AppContext;
class TADOClass;
class QChart;
class QChartView;
class QBarSeries;
class QLineSeries;
class QPieSeries;
class QGraphicsSimpleTextItem;
namespace Ui {
class TFrmRefChart;
}

// 介绍信统计分析: letters per month, fees per month or fees per transactor of any account set, as bars, a line
// or a pie. The three series always hold the same points; the radio group only chooses which one shows.
class TFrmRefChart : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Bars = 0, Line = 1, Pie = 2 };

    explicit TFrmRefChart(AppContext& ctx, QWidget* parent = nullptr);
    ~TFrmRefChart() override;

    // The ItemID of the account set at this position of the list, or 0.
    int GetItemID(int position) const;
    // Rebuilds the points for the statistic at this position of the statistic list; any other value only
    // clears the series and sets the title.
    void BuildChart(int statistic);
    QList<ChartPoint> points() const { return m_points; }
    Kind kind() const;
    QChart* chart() const { return m_chart; }
    QChartView* chartView() const { return m_view; }
    // The value labels drawn over the bars or the line, as they read.
    QStringList valueLabels() const;

public slots:
    void CBXSumIFChange();
    void RadioGroupChartClick();
    void BtnPrintClick();
    void BtnExportClick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void placeValueLabels();
    QString heading() const;

    AppContext& m_ctx;
    std::unique_ptr<Ui::TFrmRefChart> ui;
    std::unique_ptr<TADOClass> m_chartQuery;
    QList<int> m_itemIds;
    QList<ChartPoint> m_points;
    RefStatistic m_statistic = RefStatistic::CountPerMonth;
    QChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    QBarSeries* m_bars = nullptr;
    QLineSeries* m_line = nullptr;
    QPieSeries* m_pie = nullptr;
    QList<QGraphicsSimpleTextItem*> m_labels;
    bool m_placing = false;
};

// Shows the chart analysis modally for one use; the caller has checked "P4".
void ShowRefChart(AppContext& ctx, QWidget* parent = nullptr);
