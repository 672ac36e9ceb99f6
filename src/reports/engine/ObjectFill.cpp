#include "ObjectFill.h"

#include "BarcodeEncoder.h"
#include "DrawItem.h"
#include "LayoutPlan.h"
#include "MemoTextScanner.h"
#include "ReportDataset.h"
#include "ReportTemplate.h"
#include "TemplateFolder.h"
#include "TextExcerpt.h"
#include "ValueFormatter.h"

#include <QFileInfo>
#include <cmath>

namespace reports::engine {

ObjectFill::ObjectFill(const ReportTemplate& report, Host host) : m_template(report), m_host(std::move(host)) {}

// A picture kept in a file (a company seal, a logo): the name may be relative to the template's folder.
constexpr qsizetype MaxFileLink = 4096;

QImage ObjectFill::linkedPicture(const ObjectPlan& o) {
    ObjectPlan name = o;
    name.segments = o.fileLink;
    name.formatKind = QLatin1Char('t');
    name.formats.clear();
    name.hideZeros = false;
    // No file name is this long; evaluating it would only fail as an overlong memo that names no FileLink.
    qsizetype length = 0;
    for (const MemoSegment& seg : o.fileLink)
        length += seg.text.size();
    if (length > MaxFileLink) {
        m_host.warn(QStringLiteral("图片 %1 不打印：属性 FileLink 过长（%2 个字符），不是文件名。")
                       .arg(o.name)
                       .arg(length));
        return {};
    }
    const QString named = m_host.text(name).trimmed();
    if (named.isEmpty())
        return {};
    if (named.size() > MaxFileLink) {
        m_host.warn(QStringLiteral("图片 %1 不打印：属性 FileLink 得出的文件名过长（%2 个字符）。")
                       .arg(o.name)
                       .arg(named.size()));
        return {};
    }
    // The same rule as for the template it inherits from, whatever produced the name: a FileLink of the
    // template, an expression, or a script.
    const QString folder =
        m_template.filePath().isEmpty() ? QString() : QFileInfo(m_template.filePath()).absolutePath();
    auto it = m_linkedPictures.constFind(named);
    if (it == m_linkedPictures.constEnd()) {
        QString path;
        QImage image;
        switch (TemplateFolder::resolve(named, folder, folder, &path)) {
        case TemplateFolder::Verdict::Inside:
            image = QImage(path);
            if (image.isNull())
                m_host.warn(QStringLiteral("图片 %1 不打印：无法读取文件“%2”（属性 FileLink）。")
                               .arg(o.name, excerpt(named)));
            break;
        case TemplateFolder::Verdict::Missing:
            // Named as the template names it: the folder it was looked for in means nothing to whoever fixes it.
            m_host.warn(QStringLiteral("图片 %1 不打印：找不到文件“%2”（属性 FileLink）。").arg(o.name, excerpt(named)));
            break;
        case TemplateFolder::Verdict::NotFile:
            // Only ordinary files: a device or a pipe named by a template would never finish loading.
            m_host.warn(QStringLiteral("图片 %1 不打印：“%2”不是普通文件（属性 FileLink）。").arg(o.name, excerpt(named)));
            break;
        case TemplateFolder::Verdict::NoFolder:
            m_host.warn(QStringLiteral("图片 %1 不打印：模板不是从文件夹中读取的，不能使用图片文件“%2”（属性 FileLink）。")
                           .arg(o.name, excerpt(named)));
            break;
        default:
            m_host.warn(QStringLiteral("图片 %1 不打印：文件“%2”不在模板所在的文件夹内，不予读取（属性 FileLink）。")
                           .arg(o.name, excerpt(named)));
            break;
        }
        it = m_linkedPictures.insert(named, image);
    }
    return it.value();
}

bool ObjectFill::fill(const ObjectPlan& o, DrawItem* d) {
    if (o.type == ObjectPlan::Type::BarCode)
        return fillBarcode(o, d);
    if (o.type == ObjectPlan::Type::Chart)
        return fillChart(o, d);
    return true;
}

bool ObjectFill::fillBarcode(const ObjectPlan& o, DrawItem* d) {
    const QString value = m_host.text(o);
    BarcodeEncoder::Symbol symbol;
    QString why;
    if (!BarcodeEncoder::encode(o.barType, value, &symbol, &why)) {
        // Once per object: a column of labels with the same fault is one fault.
        if (!m_refused.contains(o.name)) {
            m_refused.insert(o.name);
            m_host.warn(QStringLiteral("条码 %1 不打印：%2。").arg(o.name, why));
        }
        return false;
    }
    d->text = value;
    d->bars = symbol.bars;
    d->symbolSize = symbol.size;
    d->matrix = symbol.matrix;
    d->humanText = o.showText && !symbol.matrix ? symbol.humanText : QString();
    // The zoom gives one module this many pixels at 96 dpi; without one the code fills its box.
    d->moduleWidth = o.zoom > 0 && symbol.size.width() > 0
                         ? o.zoom * 25.4 / 96.0 * symbol.modules / symbol.size.width()
                         : 0;
    return true;
}

// A chart's source is an expression, or a text with bracketed expressions in it.
QString ObjectFill::sourceText(const ObjectPlan& o, const QString& source) {
    ObjectPlan piece;
    piece.name = o.name;
    piece.source = source;
    const QString s = source.trimmed();
    piece.segments = s.contains(QLatin1Char('['))
                        ? MemoTextScanner::scan(s)
                        : QList<MemoSegment>{MemoSegment{true, s, QChar(), QString()}};
    return m_host.text(piece);
}

bool ObjectFill::fillChart(const ObjectPlan& o, DrawItem* d) {
    d->series.clear();
    for (const ObjectPlan::Series& s : o.series) {
        if (s.fixed) {
            d->series.append({s.type, s.title, s.color, s.fixedPoints});
            continue;
        }
        ReportDataset* ds = s.dataset;
        // Where the dataset stands now, to put it back: a band may be walking it around this chart.
        const bool wasEof = ds->eof();
        int back = 0;
        if (!wasEof)
            while (back < MaxDatasetWalk && ds->prior())
                ++back;
        DrawItem::ChartSeries out;
        out.type = s.type;
        out.title = s.title;
        out.color = s.color;
        const int errorsBefore = m_host.errorCount();
        for (ds->first(); !ds->eof() && !m_host.stopped(); ds->next()) {
            if (++m_chartPoints > MaxChartPointsPerRun) {
                m_host.warn(QStringLiteral("报表中的图表共超过 %1 个数据点，其余的图表未画出。")
                               .arg(MaxChartPointsPerRun));
                break;
            }
            if (out.points.size() >= MaxChartPoints) {
                m_host.warn(QStringLiteral("图表 %1 的数据超过 %2 个点，其余的未画出。")
                               .arg(o.name)
                               .arg(MaxChartPoints));
                break;
            }
            const QString label = s.labelSource.trimmed().isEmpty() ? QString::number(out.points.size() + 1)
                                                                    : sourceText(o, s.labelSource);
            const QString valueText = sourceText(o, s.valueSource);
            double value = 0;
            if (!ValueFormatter::toNumber(QVariant(valueText), &value) || !std::isfinite(value)) {
                if (!valueText.trimmed().isEmpty() && !m_refused.contains(o.name)) {
                    m_refused.insert(o.name);
                    m_host.warn(
                        QStringLiteral("图表 %1 的数值“%2”不是数字，按 0 画出。").arg(o.name, valueText));
                }
                value = 0;
            }
            out.points.append({label, value});
        }
        ds->first();
        if (wasEof) {
            for (int guard = 0; !ds->eof() && guard < MaxDatasetWalk; ++guard)
                ds->next();
        } else {
            for (int i = 0; i < back && !ds->eof(); ++i)
                ds->next();
        }
        if (m_host.errorCount() > errorsBefore || m_chartPoints > MaxChartPointsPerRun)
            return false;
        d->series.append(out);
    }
    return true;
}

} // namespace reports::engine
