#include "RefChart.h"

#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/DialogChrome.h"
#include "db/RecordSet.h"
#include "ui/BusyCursor.h"
#include "ui/FloatFormat.h"
#include "ui/Prompt.h"
#include "ui_RefChart.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrinter>
#include <QSaveFile>
#include <QValueAxis>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("介绍信统计分析趋势图");
}

TFrmRefChart::TFrmRefChart(AppContext& ctx, QWidget* parent)
    : QDialog(parent, FixedDialogFlags),
      m_ctx(ctx), ui(std::make_unique<Ui::TFrmRefChart>()) {
    SetUpDialog(*this, *ui);
    setObjectName(QStringLiteral("FrmRefChart"));
    ui->CBXSumIF->setCurrentIndex(-1);

    m_chart = new QChart;
    m_chart->setObjectName(QStringLiteral("ChartRef"));
    QFont titleFont(QStringLiteral("黑体"));
    titleFont.setPixelSize(15);
    m_chart->setTitleFont(titleFont);
    m_chart->setTitle(kTitle);
    m_chart->legend()->hide();
    m_view = new QChartView(m_chart, ui->ChartHost);
    m_view->setObjectName(QStringLiteral("ChartView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    auto* layout = new QVBoxLayout(ui->ChartHost);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    m_bars = new QBarSeries(m_chart);
    m_bars->setObjectName(QStringLiteral("SeriesBar"));
    m_line = new QLineSeries(m_chart);
    m_line->setObjectName(QStringLiteral("SeriesLine"));
    m_line->setPen(QPen(Qt::red, 2));
    m_pie = new QPieSeries(m_chart);
    m_pie->setObjectName(QStringLiteral("SeriesPie"));
    m_chart->addSeries(m_bars);
    m_chart->addSeries(m_line);
    m_chart->addSeries(m_pie);
    auto* x = new QBarCategoryAxis(m_chart);
    auto* y = new QValueAxis(m_chart);
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setRange(0, 5);
    // Ticks a whole step apart, so that the whole-number labels name the lines they stand at (five ticks over
    // 0 to 5 would read 0, 1, 2, 4, 5).
    y->applyNiceNumbers();
    // Names are never shortened to "..."; too long for their place, they stand upright (placeValueLabels).
    x->setTruncateLabels(false);
    m_chart->addAxis(x, Qt::AlignBottom);
    m_chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(m_bars), static_cast<QAbstractSeries*>(m_line)}) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { placeValueLabels(); });

    connect(ui->CBXItem, &QComboBox::currentIndexChanged, this, &TFrmRefChart::CBXSumIFChange);
    connect(ui->CBXSumIF, &QComboBox::currentIndexChanged, this, &TFrmRefChart::CBXSumIFChange);
    for (QRadioButton* r : {ui->RadioBar, ui->RadioLine, ui->RadioPie})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                RadioGroupChartClick();
        });
    connect(ui->BtnPrint, &QToolButton::clicked, this, &TFrmRefChart::BtnPrintClick);
    connect(ui->BtnExport, &QToolButton::clicked, this, &TFrmRefChart::BtnExportClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
    RadioGroupChartClick();
}

TFrmRefChart::~TFrmRefChart() = default;

void TFrmRefChart::FormCreate() {
    m_chartQuery = std::make_unique<TADOClass>(m_ctx.connection(), m_ctx.prompt);
    const QSignalBlocker quiet(ui->CBXItem); // choosing in code draws nothing yet
    ui->CBXItem->clear();
    m_itemIds.clear();
    if (!m_chartQuery->Search(QStringLiteral("Select * From R_Item")))
        return;
    RecordSet& items = m_chartQuery->Query();
    for (bool more = items.first(); more; more = items.next()) {
        // Year and company, as the status bar names an open set: one company keeps a set a year, and the
        // clerk must tell them apart.
        const QString year = items.fieldByName(QStringLiteral("Year")).asString();
        const QString corp = items.fieldByName(QStringLiteral("CorpName")).asString();
        ui->CBXItem->addItem(year.isEmpty() ? corp : year + QStringLiteral("年 - ") + corp);
        m_itemIds << int(items.fieldByName(QStringLiteral("ItemID")).asInteger());
    }
    if (!m_itemIds.isEmpty())
        ui->CBXItem->setCurrentIndex(0);
}

int TFrmRefChart::GetItemID(int position) const {
    return position >= 0 && position < m_itemIds.size() ? m_itemIds.at(position) : 0;
}

TFrmRefChart::Kind TFrmRefChart::kind() const {
    if (ui->RadioLine->isChecked())
        return Kind::Line;
    if (ui->RadioPie->isChecked())
        return Kind::Pie;
    return Kind::Bars;
}

void TFrmRefChart::CBXSumIFChange() { BuildChart(ui->CBXSumIF->currentIndex()); }

void TFrmRefChart::BuildChart(int statistic) {
    m_bars->clear();
    m_line->clear();
    m_pie->clear();
    m_points.clear();
    m_chart->setTitle(kTitle);
    if (statistic >= 0 && statistic <= 2) {
        m_statistic = RefStatistic(statistic);
        const int id = GetItemID(ui->CBXItem->currentIndex());
        // With no account set at all the series simply stay empty.
        if (id != 0) {
            const BusyCursor busy;
            RefStatistics::build(*m_chartQuery, id, m_statistic, &m_points);
        }
    }

    auto* set = new QBarSet(QString());
    QLinearGradient fill(0, 0, 0, 1); // top to bottom, in the manner of an active caption
    fill.setCoordinateMode(QGradient::ObjectBoundingMode);
    fill.setColorAt(0, QColor(0x0a, 0x24, 0x6a));
    fill.setColorAt(1, QColor(0xa6, 0xca, 0xf0));
    set->setBrush(fill);
    QStringList labels;
    double top = 0;
    double total = 0;
    for (const ChartPoint& p : m_points)
        total += p.value;
    for (int i = 0; i < m_points.size(); ++i) {
        const ChartPoint& p = m_points.at(i);
        set->append(p.value);
        m_line->append(i, p.value);
        labels << p.label;
        top = qMax(top, p.value);
        const double share = total > 0 ? 100.0 * p.value / total : 0.0;
        QPieSlice* slice = m_pie->append(p.label + QLatin1Char(' ') + QString::number(share, 'f', 1) + QLatin1Char('%'),
                                         p.value);
        slice->setLabelVisible(p.value > 0);
    }
    m_bars->append(set);
    auto* x = qobject_cast<QBarCategoryAxis*>(m_chart->axes(Qt::Horizontal).value(0));
    auto* y = qobject_cast<QValueAxis*>(m_chart->axes(Qt::Vertical).value(0));
    x->clear();
    x->append(labels);
    // Whole numbers on the axis: a little room over the highest bar, and at least 0 to 5 so that an empty
    // chart or a single letter does not print the same rounded label several times.
    y->setRange(0, qMax(5.0, top * 1.15));
    y->applyNiceNumbers();
    RadioGroupChartClick();
}

void TFrmRefChart::RadioGroupChartClick() {
    const Kind k = kind();
    m_bars->setVisible(k == Kind::Bars);
    m_line->setVisible(k == Kind::Line);
    m_pie->setVisible(k == Kind::Pie);
    for (QAbstractAxis* axis : m_chart->axes())
        axis->setVisible(k != Kind::Pie);
    placeValueLabels();
}

void TFrmRefChart::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeValueLabels();
}

// Bars and the line carry their values in the program's own number format, which the chart's label
// patterns cannot express; they are drawn over the plot instead. Texts too wide for their place stand upright:
// the names under the axis when a category is narrower than the longest name, the values over the points when
// one is wider than a category, with room made above the highest point for them.
void TFrmRefChart::placeValueLabels() {
    if (m_placing)
        return; // the axes changed below: the chart lays itself out again and calls back
    QScopedValueRollback<bool> guard(m_placing, true);
    qDeleteAll(m_labels);
    m_labels.clear();
    const Kind k = kind();
    const QRectF plot = m_chart->plotArea();
    if (k == Kind::Pie || m_points.isEmpty() || plot.width() <= 0 || plot.height() <= 0)
        return;
    const qreal slot = plot.width() / m_points.size();

    auto* x = qobject_cast<QBarCategoryAxis*>(m_chart->axes(Qt::Horizontal).value(0));
    if (x) {
        const QFontMetricsF names(x->labelsFont());
        qreal widest = 0;
        for (const ChartPoint& p : m_points)
            widest = qMax(widest, names.horizontalAdvance(p.label));
        const int angle = widest + 8 > slot ? -90 : 0;
        if (x->labelsAngle() != angle)
            x->setLabelsAngle(angle);
    }

    QFont f = font();
    f.setPixelSize(11);
    const QFontMetricsF metrics(f);
    const QString format = RefStatistics::valueFormat(m_statistic);
    QStringList texts;
    qreal widest = 0;
    for (const ChartPoint& p : m_points) {
        texts << FloatFormat::format(format, p.value);
        widest = qMax(widest, metrics.horizontalAdvance(texts.last()));
    }
    const bool upright = widest + 4 > slot;

    // The highest value must leave its label's length free above it, inside the plot.
    const qreal length = (upright ? widest : metrics.height()) + 6;
    if (auto* y = qobject_cast<QValueAxis*>(m_chart->axes(Qt::Vertical).value(0)); y && plot.height() > length) {
        qreal needed = 0;
        for (const ChartPoint& p : m_points)
            needed = qMax(needed, p.value * plot.height() / (plot.height() - length));
        if (needed > y->max()) {
            y->setRange(0, needed);
            y->applyNiceNumbers();
        }
    }

    QAbstractSeries* series = k == Kind::Bars ? static_cast<QAbstractSeries*>(m_bars) : m_line;
    for (int i = 0; i < m_points.size(); ++i) {
        auto* label = new QGraphicsSimpleTextItem(texts.at(i), m_chart);
        label->setFont(f);
        const QPointF at = m_chart->mapToPosition(QPointF(i, m_points.at(i).value), series);
        const QRectF box = label->boundingRect();
        if (upright) {
            // Turned a quarter to the left about its top-left corner, it reads upwards from the point.
            label->setRotation(-90);
            label->setPos(at.x() - box.height() / 2, at.y() - 2);
        } else {
            label->setPos(at.x() - box.width() / 2, at.y() - box.height() - 2);
        }
        m_labels << label;
    }
}

QStringList TFrmRefChart::valueLabels() const {
    QStringList texts;
    for (const QGraphicsSimpleTextItem* l : m_labels)
        texts << l->text();
    return texts;
}

QString TFrmRefChart::heading() const {
    return QStringLiteral("帐套：") + ui->CBXItem->currentText() + QStringLiteral("    统计条件：") +
           ui->CBXSumIF->currentText();
}

void TFrmRefChart::BtnPrintClick() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!m_ctx.prompt.choosePrinter(printer, this))
        return;
    QPainter painter;
    if (!painter.begin(&printer)) {
        m_ctx.prompt.information(QStringLiteral("打印没有完成：打印机不能开始打印。"), QStringLiteral("提示"), this);
        return;
    }
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRectF area(0, 0, page.width(), page.height());
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(12);
    painter.setFont(f);
    const QRectF head(area.left(), area.top(), area.width(), painter.fontMetrics().height() * 1.6);
    painter.drawText(head, Qt::AlignLeft | Qt::AlignVCenter, heading());
    const QRectF body = area.adjusted(0, head.height(), 0, 0);
    // Fitted to the page, keeping the chart's proportions.
    QSizeF size = QSizeF(m_view->size()).scaled(body.size(), Qt::KeepAspectRatio);
    m_view->render(&painter, QRectF(body.topLeft(), size));
    painter.end();
}

void TFrmRefChart::BtnExportClick() {
    const QString path = m_ctx.prompt.getSaveFileName(this, QStringLiteral("导出图片…"),
                                                      QStringLiteral("介绍信统计分析.png"),
                                                      QStringLiteral("PNG 图片 (*.png);;PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok && QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        QPdfWriter pdf(&file);
        pdf.setPageOrientation(QPageLayout::Landscape);
        QPainter painter(&pdf);
        const QRectF area(QPointF(0, 0), QSizeF(pdf.width(), pdf.height()));
        QFont f(QStringLiteral("宋体"));
        f.setPointSize(12);
        painter.setFont(f);
        const QRectF head(0, 0, area.width(), painter.fontMetrics().height() * 1.6);
        painter.drawText(head, Qt::AlignLeft | Qt::AlignVCenter, heading());
        const QRectF body = area.adjusted(0, head.height(), 0, 0);
        m_view->render(&painter, QRectF(body.topLeft(), QSizeF(m_view->size()).scaled(body.size(), Qt::KeepAspectRatio)));
        ok = painter.end();
    } else if (ok) {
        ok = m_view->grab().toImage().save(&file, "PNG");
    }
    if (!ok || !file.commit())
        m_ctx.prompt.show({QStringLiteral("提示"), QStringLiteral("图片没有导出：") + file.errorString(),
                           Prompt::Critical, Prompt::Ok, Prompt::Ok, this});
}

void ShowRefChart(AppContext& ctx, QWidget* parent) {
    TFrmRefChart dialog(ctx, parent);
    dialog.exec();
}
