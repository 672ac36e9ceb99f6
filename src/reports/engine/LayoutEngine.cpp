#include "LayoutEngine.h"

#include "LayoutPlan.h"
#include "LayoutPlanner.h"


#include "MemoTextLayout.h"
#include "PictureDecoder.h"
#include "ScriptRunner.h"
#include "TemplateStyle.h"
#include "TextExcerpt.h"
#include "ValueFormatter.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <optional>

namespace reports::engine {

namespace {

bool sameValue(const QVariant& a, const QVariant& b) {
    return a.typeId() == b.typeId() ? a == b : ValueFormatter::toText(a) == ValueFormatter::toText(b);
}

} // namespace

struct LayoutEngine::Snapshot {
    qsizetype pageCount = 0;
    qsizetype itemCount = 0;
    double y = 0, contentTop = 0, bottomLimit = 0;
    int pageInTemplate = 0;
    bool fresh = false;
    QHash<const BandPlan*, int> lines;
    QList<BandPlan*> reprint;
    std::vector<Accumulator> accumulators;
};

LayoutEngine::LayoutEngine(const ReportTemplate& report, const QHash<QString, ReportDataset*>& datasets,
                           ValueCallback callback, Options options)
    : m_template(report), m_options(options), m_evaluator(*this),
      m_names(report, datasets, std::move(callback), m_options.unresolvedNamesAreWarnings, m_evaluator,
              LayoutNames::Host{[this](LayoutNames::System s) { return systemValue(s); },
                                [this](const QString& w) { addWarning(w); }}),
      m_now(QDateTime::currentDateTime()), m_plan(std::make_unique<ReportPlan>()),
      m_fill(report, ObjectFill::Host{[this](const ObjectPlan& o) { return memoText(o); },
                                             [this](const QString& w) { addWarning(w); },
                                             [this] { return int(m_errors.size()); },
                                             [this] { return m_tooManyErrors; }}) {
}

LayoutEngine::~LayoutEngine() = default;

void LayoutEngine::addError(const QString& text) {
    const QString message = boundedMessage(text);
    const QString key = QStringLiteral("E:") + message;
    if (m_seen.contains(key))
        return;
    m_seen.insert(key);
    if (m_errors.size() < MaxErrors) {
        m_errors.append(message);
        return;
    }
    if (!m_tooManyErrors) {
        m_tooManyErrors = true;
        m_errors.append(QStringLiteral("错误过多，报表在前 %1 个错误之后停止生成。").arg(MaxErrors));
    }
}

void LayoutEngine::addWarning(const QString& text) {
    const QString message = boundedMessage(text);
    const QString key = QStringLiteral("W:") + message;
    if (m_seen.contains(key))
        return;
    m_seen.insert(key);
    m_warnings.append(message);
}

// ------------------------------------------------------------------------------------------- expressions

ExpressionContext::Lookup LayoutEngine::lookup(const QString& name, QVariant* value, QString* error) {
    return m_names.lookup(name, value, error);
}

QVariant LayoutEngine::systemValue(LayoutNames::System which) const {
    switch (which) {
    case LayoutNames::System::Date:
        return m_now.date();
    case LayoutNames::System::Time:
        return m_now.time();
    case LayoutNames::System::Page:
        return m_pageInTemplate;
    case LayoutNames::System::PageNumber:
        return int(m_pages.size());
    case LayoutNames::System::TotalPages:
    case LayoutNames::System::TotalPagesNumber:
        return m_totalPages;
    case LayoutNames::System::Line:
    case LayoutNames::System::LineNumber:
        break;
    }
    return m_dataStack.isEmpty() ? 0 : m_lines.value(m_dataStack.last());
}

bool LayoutEngine::aggregate(const ExpressionNode& call, QVariant* value, QString* error) {
    const QString key = ReportPlan::aggregateKey(m_currentBand, call.source());
    Accumulator* acc = m_plan->accumulatorByKey.value(key);
    if (!acc) {
        *error = QStringLiteral("%1 不能用在这里：汇总函数只能用在页脚、分组页脚和报表汇总带区的文本中")
                     .arg(call.source());
        return false;
    }
    if (!acc->target) {
        *error = QStringLiteral("%1 指定的数据带区不在本页上").arg(call.source());
        return false;
    }
    if (acc->function == QLatin1String("SUM"))
        *value = acc->sum;
    else if (acc->function == QLatin1String("COUNT"))
        *value = acc->count;
    else if (acc->function == QLatin1String("AVG"))
        *value = acc->count ? acc->sum / double(acc->count) : 0.0;
    else if (acc->function == QLatin1String("MIN"))
        *value = acc->min;
    else
        *value = acc->max;
    return true;
}

// A function the template's script declares, called from a memo.
ExpressionContext::Lookup LayoutEngine::function(const ExpressionNode& call, QVariant* value, QString* error) {
    return m_script ? m_script->function(call, value, error) : Lookup::NotFound;
}

bool LayoutEngine::evaluate(const QString& text, QVariant* value, const QString& owner, const QString& role,
                            const QString& shown) {
    QString error;
    if (m_evaluator.evaluateText(text, value, &error))
        return true;
    *value = QVariant();
    // Named only now: evaluations run for every record, failures seldom.
    const QString what = excerpt(shown.isEmpty() ? text : shown);
    const QString where = role.isEmpty() ? QStringLiteral("%1（%2）").arg(owner, what)
                                         : QStringLiteral("%1（%2 %3）").arg(owner, role, what);
    if (m_options.unresolvedNamesAreWarnings && error.startsWith(ExpressionEvaluator::UnknownNamePrefix))
        addWarning(QStringLiteral("%1：%2，打印为空。").arg(where, error));
    else
        addError(QStringLiteral("%1：%2").arg(where, error));
    return false;
}

QString LayoutEngine::memoText(const ObjectPlan& o) {
    QString out;
    int expressionIndex = -1;
    // A copy that cannot change under the loop: a script function called by the text may set the memo's text.
    const QList<MemoSegment> segments = o.segments;
    for (const MemoSegment& seg : segments) {
        if (!seg.isExpression) {
            out += seg.text;
            continue;
        }
        ++expressionIndex;
        QVariant v;
        if (!evaluate(seg.text, &v, o.name, QStringLiteral("Text"), o.source))
            continue;
        if (o.hideZeros) {
            double d = 0;
            if (ValueFormatter::isNumeric(v) && ValueFormatter::toNumber(v, &d) && d == 0)
                continue;
        }
        const QPair<QChar, QString> own = o.formats.value(expressionIndex, {QLatin1Char('t'), QString()});
        if (!seg.formatKind.isNull())
            out += ValueFormatter::applyFormat(v, seg.formatKind, seg.format);
        else if (own.first != QLatin1Char('t'))
            out += ValueFormatter::applyFormat(v, own.first, own.second);
        else if (o.formatKind != QLatin1Char('t'))
            out += ValueFormatter::applyFormat(v, o.formatKind, o.format);
        else
            out += ValueFormatter::toText(v);
    }
    // No form holds a text of this size; laying it out would only keep the clerk waiting for pages nobody
    // reads.
    if (out.size() > MaxMemoText) {
        addError(QStringLiteral("%1：文本过长（%2 个字符，最多 %3 个），报表不能生成。")
                     .arg(o.name)
                     .arg(out.size())
                     .arg(MaxMemoText));
        return QString();
    }
    return out;
}

void LayoutEngine::accumulate(BandPlan* band) {
    for (auto& acc : m_plan->accumulators) {
        if (acc->target != band || (!band->visible && !acc->countInvisible))
            continue;
        if (!acc->argument) {
            ++acc->count;
            continue;
        }
        QVariant v;
        QString error;
        const BandPlan* saved = m_currentBand;
        m_currentBand = band;
        const bool ok = m_evaluator.evaluate(acc->argument, &v, &error);
        m_currentBand = saved;
        if (!ok) {
            addError(QStringLiteral("%1（%2）：%3").arg(band->name, excerpt(acc->argument->source()), error));
            continue;
        }
        if (v.isNull() || !v.isValid())
            continue; // empty values are left out, as a database aggregate would
        ++acc->count;
        double d = 0;
        const bool numeric = ValueFormatter::toNumber(v, &d);
        if (acc->function == QLatin1String("SUM") || acc->function == QLatin1String("AVG")) {
            if (!numeric) {
                addError(QStringLiteral("%1（%2）：“%3”不是数字")
                             .arg(band->name, excerpt(acc->argument->source()), ValueFormatter::toText(v)));
                continue;
            }
            acc->sum += d;
        } else {
            auto less = [&](const QVariant& a, const QVariant& b) {
                double x = 0, y = 0;
                if (ValueFormatter::toNumber(a, &x) && ValueFormatter::toNumber(b, &y))
                    return x < y;
                return ValueFormatter::toText(a) < ValueFormatter::toText(b);
            };
            if (!acc->min.isValid() || less(v, acc->min))
                acc->min = v;
            if (!acc->max.isValid() || less(acc->max, v))
                acc->max = v;
        }
    }
}

void LayoutEngine::resetAggregates(const BandPlan* band) {
    for (auto& acc : m_plan->accumulators)
        if (acc->container == band && acc->target != band)
            acc->reset();
}

// ------------------------------------------------------------------------------------------------ layout

// What a memo's lines depend on; the box's height only when the text is turned.
QString LayoutEngine::memoLayoutKey(const DrawItem& d) {
    const QChar sep(0x1f);
    const bool sideways = d.rotation % 180 != 0;
    const QString settings =
        sep + d.font.key() + sep + QString::number(d.rect.width(), 'g', 17) + sep +
        (sideways ? QString::number(d.rect.height(), 'g', 17) : QString()) + sep +
        QString::number(d.gapX, 'g', 17) + sep + QString::number(d.gapY, 'g', 17) + sep +
        QString::number(d.lineSpacing, 'g', 17) + sep + QString::number(d.charSpacing, 'g', 17) + sep +
        QString::number(d.firstLineIndent, 'g', 17) + sep + QString::number(d.paragraphGap, 'g', 17) + sep +
        QString::number(d.rotation) + sep + QString::number(int(d.wordWrap)) + QString::number(int(d.html)) +
        QString::number(int(d.clipped)) + QString::number(int(d.hAlign)) + QString::number(int(d.vAlign));
    // The text is copied once: joined piece by piece, a long memo would be copied for every piece.
    QString key;
    key.reserve(d.text.size() + settings.size());
    key += d.text;
    key += settings;
    return key;
}

// The last memo laid out is kept: a memo measured to stretch is the one cut across pages next.
std::shared_ptr<const LayoutEngine::LaidOutMemo> LayoutEngine::laidOut(const DrawItem& d) {
    const QString key = memoLayoutKey(d);
    if (m_lastMemo && m_lastMemo->key == key)
        return m_lastMemo;
    auto memo = std::make_shared<LaidOutMemo>();
    memo->item = d;
    memo->layout = std::make_unique<MemoTextLayout>(memo->item);
    memo->key = key;
    m_lastMemo = memo;
    return memo;
}

LayoutEngine::MemoMeasure LayoutEngine::measureMemo(const DrawItem& d) {
    MemoMeasure quick;
    if (!m_options.fullTextLayout && m_measurer.measure(d, &quick.height, &quick.overflows))
        return quick;
    const QString key = memoLayoutKey(d) + QChar(0x1f) + QString::number(d.rect.height(), 'g', 17) +
                        QString::number(d.rect.width(), 'g', 17);
    const auto found = m_memoMeasures.constFind(key);
    if (found != m_memoMeasures.constEnd())
        return *found;
    const auto memo = laidOut(d);
    const MemoMeasure m{memo->layout->requiredHeight(), memo->layout->overflows(d.rect)};
    m_memoMeasures.insert(key, m);
    return m;
}

// A memo cut off by its box prints without the rest of its text, which nobody notices on a busy page. It is
// told once per object; short one-line texts that clearly fit are passed without laying them out.
void LayoutEngine::checkFit(const ObjectPlan& o, const DrawItem& d) {
    if (d.text.isEmpty() || m_cutOff.contains(o.name))
        return;
    if (d.rotation == 0 && !d.html && d.text.size() < 64 && !d.text.contains(QLatin1Char('\n')) &&
        !d.text.contains(QLatin1Char('\r'))) {
        auto it = m_fontExtents.constFind(d.font.key());
        if (it == m_fontExtents.constEnd()) {
            // No glyph of the report faces is wider than its em; the line height as the layout measures it.
            const QFontMetricsF metrics(MemoTextLayout::unitFont(d.font));
            it = m_fontExtents.insert(d.font.key(),
                                      {metrics.height() / 100.0, d.font.pointSizeF() * 25.4 / 72.0});
        }
        const bool oneLine =
            d.text.size() * (it->second + std::max(0.0, d.charSpacing)) <= d.rect.width() - 2 * d.gapX;
        // With room to spare: Chinese in a Western face falls back to the Song face's taller lines.
        if (oneLine && it->first * 1.3 <= d.rect.height() - d.gapY)
            return;
    }
    if (measureMemo(d).overflows) {
        m_cutOff.insert(o.name);
        addWarning(QStringLiteral("文本超出框：%1").arg(cutOffBox(o, d, int(m_pages.size()))));
    }
}

// A cut-off box as the one who reads the warning knows it: by what the template writes in it (its fixed words,
// and its fields as {工程名称} or ProjectName), with the page and the start of what was printed, never by an
// object name such as Memo42 that nobody sees.
QString LayoutEngine::cutOffBox(const ObjectPlan& o, const DrawItem& printed, int page) {
    static const QRegularExpression field(QStringLiteral("^<?\\s*[A-Za-z_][\\w]*\\s*\\.\\s*\"([^\"]+)\"\\s*>?$"));
    auto shorten = [](QString text, int most) {
        text = text.simplified();
        return text.size() > most ? text.left(most) + QStringLiteral("…") : text;
    };
    QString written;
    bool fields = false;
    for (const MemoSegment& segment : o.segments) {
        if (!segment.isExpression) {
            written += segment.text;
            continue;
        }
        fields = true;
        const QString expression = segment.text.trimmed();
        const QRegularExpressionMatch m = field.match(expression);
        written += m.hasMatch() ? m.captured(1) : expression;
    }
    written = shorten(written, 30);
    const QString shown = shorten(printed.plainText(), 16);
    QString where = QStringLiteral("第 %1 页").arg(std::max(1, page));
    // Fixed words print as they are written; a field's value is worth quoting.
    if (fields && !shown.isEmpty())
        where += QStringLiteral("，印出“%1”").arg(shown);
    if (written.isEmpty())
        written = o.name;
    return QStringLiteral("“%1”（%2）").arg(written, where);
}

void LayoutEngine::run() {
    LayoutPlanner planner(
        m_template, [this](const QString& name) { return m_names.findDataset(name); }, m_evaluator);
    *m_plan = planner.plan();
    for (const QString& e : std::as_const(m_plan->errors))
        addError(e);
    for (const QString& w : std::as_const(m_plan->warnings))
        addWarning(w);
    m_script = ScriptRunner::create(m_template, *m_plan, *this, [this](const QString& w) { addWarning(w); });
    m_names.setScript(m_script.get());
    const bool twoPasses =
        m_plan->usesTotalPages || m_template.root().flag(QStringLiteral("EngineOptions.DoublePass"), false);
    m_passCount = 0;
    if (twoPasses) {
        runPass();
        m_totalPages = int(m_pages.size());
        if (!m_errors.isEmpty())
            return; // the run has failed already; a second pass would only find the same errors
    }
    runPass();
    if (!twoPasses)
        m_totalPages = int(m_pages.size());
}

void LayoutEngine::runPass() {
    ++m_passCount;
    m_pages.clear();
    m_dataStack.clear();
    m_lines.clear();
    m_reprint.clear();
    m_column = 0;
    m_fill.startPass();
    for (auto& acc : m_plan->accumulators)
        acc->reset();
    if (m_script)
        m_script->startPass();
    for (auto& plan : m_plan->pages) {
        PagePlan& p = *plan;
        if (p.dataset && !p.dataset->isEmpty()) {
            // A page over an empty dataset still prints once, as if it had none: the user sees the form.
            for (p.dataset->first(); !p.dataset->eof() && !m_tooManyErrors; p.dataset->next())
                runPage(p);
        } else {
            runPage(p);
        }
    }
}

void LayoutEngine::runPage(PagePlan& p) {
    m_page = &p;
    m_pageInTemplate = 0;
    startPage(true);
    if (p.title && !p.titleBeforeHeader)
        showBand(p.title);
    for (BandPlan* master : p.masters)
        runDataBand(master);
    if (p.summary)
        showBand(p.summary);
    finishPage(true);
}

bool LayoutEngine::pageIsFresh() const {
    return m_y <= m_contentTop + 0.001;
}

void LayoutEngine::startPage(bool firstOfTemplate) {
    if (m_options.progress && !m_cancelled && !m_options.progress(m_passCount, int(m_pages.size()))) {
        m_cancelled = true;
        addError(QStringLiteral("报表已取消。"));
        m_tooManyErrors = true; // stops the loops the same way
    }
    PagePlan& p = *m_page;
    PreparedPage page;
    page.size = p.paper;
    page.margins = QMarginsF(p.leftMargin, p.topMargin, p.rightMargin, p.bottomMargin);
    if (!p.background.isNull()) {
        // First, so that everything else draws over it.
        DrawItem back;
        back.kind = DrawItem::Kind::Picture;
        back.objectName = p.node ? p.node->name() : QString();
        back.rect = QRectF(QPointF(0, 0), p.paper);
        back.image = p.background;
        back.stretch = true;
        back.keepAspectRatio = false;
        page.items.append(back);
    }
    m_pages.append(page);
    ++m_pageInTemplate;
    m_y = p.topMargin;
    m_contentTop = m_y;
    m_bottomLimit = p.paper.height() - p.bottomMargin;
    if (p.pageFooter && p.pageFooter->visible)
        m_bottomLimit -= p.pageFooter->height;
    if (p.columnFooter && p.columnFooter->visible)
        m_bottomLimit -= p.columnFooter->height;
    // Footers taller than the page start at its top margin and are cut at the bottom one.
    m_bottomLimit = std::max(m_bottomLimit, p.topMargin);

    if (p.script >= 0)
        m_script->fire(p.script, ScriptRunner::Event::BeforePrint);
    // Objects placed on the page itself print at their place on every page, under the bands.
    if (!p.pageObjects.isEmpty()) {
        const BandPlan* saved = m_currentBand;
        m_currentBand = nullptr;
        QList<DrawItem> items;
        for (const ObjectPlan& o : p.pageObjects) {
            if (o.script >= 0)
                m_script->fire(o.script, ScriptRunner::Event::BeforePrint);
            if (o.type == ObjectPlan::Type::Skip || !o.visible)
                continue;
            DrawItem d = o.proto;
            if (o.type == ObjectPlan::Type::Memo) {
                d.text = memoText(o);
                checkFit(o, d);
            }
            if (!m_fill.fill(o, &d))
                continue;
            items.append(d);
        }
        emitItems(items, p.leftMargin, p.topMargin, QString());
        m_currentBand = saved;
    }

    if (firstOfTemplate && p.title && p.titleBeforeHeader) {
        // With nothing to repeat at the top of a page, a title and the bands chained to it run on over the
        // next pages like any band when they are longer than the first, rather than being cut at its end;
        // under a page header the title keeps to the first page.
        const bool runsOn = !p.pageHeader && !p.columnHeader && m_reprint.isEmpty();
        showBand(p.title, runsOn);
    }
    if (p.pageHeader && (!firstOfTemplate || p.pageHeader->printOnFirstPage))
        showBand(p.pageHeader, false);
    if (p.columnHeader)
        showBand(p.columnHeader, false);
    for (BandPlan* h : QList<BandPlan*>(m_reprint))
        showBand(h, false);
    m_contentTop = m_y;
}

void LayoutEngine::finishPage(bool lastOfTemplate) {
    PagePlan& p = *m_page;
    const double footerTop =
        std::max(p.topMargin, p.paper.height() - p.bottomMargin -
                                  (p.pageFooter && p.pageFooter->visible ? p.pageFooter->height : 0));
    if (p.columnFooter && p.columnFooter->visible) {
        m_y = std::max(p.topMargin, footerTop - p.columnFooter->height);
        showBand(p.columnFooter, false);
    }
    // The footer's room stays reserved on every page, so that the page breaks do not depend on it.
    const bool footerHere = p.pageFooter && (m_pageInTemplate > 1 || p.pageFooter->printOnFirstPage) &&
                            (!lastOfTemplate || p.pageFooter->printOnLastPage);
    if (footerHere && p.pageFooter->visible) {
        m_y = footerTop;
        showBand(p.pageFooter, false);
    }
    if (p.overlay && p.overlay->visible) {
        m_y = p.topMargin;
        showBand(p.overlay, false);
    }
}

void LayoutEngine::newPage() {
    finishPage(false);
    startPage(false);
}

void LayoutEngine::emitItems(const QList<DrawItem>& items, double x, double y, const QString& bandName) {
    QList<DrawItem>& out = m_pages.last().items;
    for (DrawItem d : items) {
        d.rect.translate(x, y);
        d.line.translate(x, y);
        if (!d.pageClip.isNull())
            d.pageClip.translate(x, y);
        d.bandName = bandName;
        out.append(d);
    }
}

double LayoutEngine::buildBand(BandPlan* band, QList<DrawItem>* items) {
    const BandPlan* saved = m_currentBand;
    m_currentBand = band;
    struct Placed {
        DrawItem item;
        double designBottom;
        double grow = 0;
        bool toBottom = false;
    };
    QList<Placed> placed;
    for (const ObjectPlan& o : band->objects) {
        if (o.script >= 0)
            m_script->fire(o.script, ScriptRunner::Event::BeforePrint);
        if (o.type == ObjectPlan::Type::Skip || !o.visible)
            continue;
        Placed p{o.proto, o.proto.rect.bottom()};
        DrawItem& d = p.item;
        if (o.type == ObjectPlan::Type::Memo) {
            d.text = memoText(o);
            if (o.script >= 0 && m_script->fire(o.script, ScriptRunner::Event::AfterData, d.text)) {
                // The handler changed what prints: the object as it is now, its text computed again.
                if (!o.visible)
                    continue;
                p = Placed{o.proto, o.proto.rect.bottom()};
                d.text = memoText(o);
            }
            if (band->stretched && o.stretchMode != 0) {
                const double need = measureMemo(d).height;
                if (need > d.rect.height())
                    p.grow = need - d.rect.height();
                p.toBottom = o.stretchMode == 2;
            } else {
                checkFit(o, d);
            }
        } else if (o.type == ObjectPlan::Type::Picture && !o.pictureField.isEmpty()) {
            QVariant v;
            QString error;
            const QString field = o.pictureAlias + QStringLiteral(".\"") + o.pictureField + QLatin1Char('"');
            if (lookup(field, &v, &error) == Lookup::Found && v.typeId() == QMetaType::QByteArray)
                d.image = PictureDecoder::fromBytes(v.toByteArray());
            else if (!error.isEmpty())
                addError(QStringLiteral("%1: %2").arg(o.name, error));
        }
        if (o.type == ObjectPlan::Type::Picture && d.image.isNull() && !o.fileLink.isEmpty())
            d.image = m_fill.linkedPicture(o);
        if (!m_fill.fill(o, &d))
            continue;
        placed.append(p);
    }
    double height = band->height;
    if (band->stretched) {
        // Objects below a growing object move down with it.
        std::vector<double> shift(size_t(placed.size()), 0.0);
        for (qsizetype i = 0; i < placed.size(); ++i) {
            const QRectF r = placed.at(i).item.rect;
            for (qsizetype j = 0; j < placed.size(); ++j) {
                if (i == j || placed.at(j).grow <= 0)
                    continue;
                const QRectF s = placed.at(j).item.rect;
                const bool below = r.top() >= placed.at(j).designBottom - 0.01;
                const bool overlaps = r.left() < s.right() && s.left() < r.right();
                if (below && overlaps)
                    shift[size_t(i)] = std::max(shift[size_t(i)], placed.at(j).grow + shift[size_t(j)]);
            }
        }
        for (qsizetype i = 0; i < placed.size(); ++i) {
            Placed& p = placed[i];
            p.item.rect.translate(0, shift[size_t(i)]);
            p.item.line.translate(0, shift[size_t(i)]);
            p.item.rect.setHeight(p.item.rect.height() + p.grow);
            height = std::max(height, p.item.rect.bottom());
        }
        for (Placed& p : placed)
            if (p.toBottom)
                p.item.rect.setBottom(height);
    }
    if (m_script)
        for (const ObjectPlan& o : band->objects)
            if (o.script >= 0 && o.visible)
                m_script->fire(o.script, ScriptRunner::Event::AfterPrint);
    for (const Placed& p : placed) {
        const DrawItem& d = p.item;
        const bool framed =
            std::any_of(d.frame.begin(), d.frame.end(), [](const FrameLine& f) { return f.visible; });
        if (d.kind == DrawItem::Kind::Text && d.text.isEmpty() && !framed && !d.fill.isValid() &&
            !d.underlines)
            continue; // nothing to see
        items->append(d);
    }
    m_currentBand = saved;
    return height;
}

void LayoutEngine::showBand(BandPlan* band, bool allowBreak, bool firstOfRun) {
    // A band and the chain of its children, walked rather than recursed: a template may chain many.
    for (; band; band = band->child, firstOfRun = false) {
        if (band->script >= 0)
            m_script->fire(band->script, ScriptRunner::Event::BeforePrint);
        if (!band->visible)
            break;
        // StartNewPage separates records (or groups) from each other; the first of a run stays with what
        // precedes it, such as the report title.
        if (allowBreak && band->startNewPage && !firstOfRun && !pageIsFresh())
            newPage();
        QList<DrawItem> items;
        double height = buildBand(band, &items);
        if (allowBreak && m_y + height > m_bottomLimit + 0.001 && !pageIsFresh() && !band->allowSplit) {
            newPage();
            items.clear();
            height = buildBand(band, &items); // again, so that page numbers are those of the new page
        }
        if (allowBreak)
            noteTallBand(band, height);
        if (allowBreak && m_y + height > m_bottomLimit + 0.001)
            emitSplit(band, items, height); // taller than a page, or allowed to split
        else {
            double limit = m_bottomLimit;
            if (!allowBreak) {
                // Footers and the overlay stand below the room of the bands; their own end is the margin.
                const PagePlan& p = *m_page;
                const double pageEnd = p.paper.height() - p.bottomMargin;
                if (band == p.pageFooter || band == p.overlay)
                    limit = pageEnd;
                else if (band == p.columnFooter)
                    limit = pageEnd - (p.pageFooter && p.pageFooter->visible ? p.pageFooter->height : 0);
                cutAtPageEnd(band, &items, height, limit);
            }
            emitItems(items, m_page->leftMargin + band->left, m_y, band->name);
            m_y += allowBreak ? height : std::min(height, std::max(0.0, limit - m_y));
        }
        resetAggregates(band);
        if (band->script >= 0)
            m_script->fire(band->script, ScriptRunner::Event::AfterPrint);
    }
}

void LayoutEngine::noteTallBand(const BandPlan* band, double height) {
    const double room = m_bottomLimit - m_contentTop;
    // A band that may split is expected to grow over pages with its text; only its design cannot be.
    const bool tall = band->height > room + 0.001 || (!band->allowSplit && height > room + 0.001);
    if (!tall || m_tallBands.contains(band->name))
        return;
    m_tallBands.insert(band->name);
    addWarning(QStringLiteral("带区 %1 高 %2 毫米，超过页面可打印的 %3 毫米：它分页打印，每页在页底截断。")
                   .arg(band->name)
                   .arg(std::max(band->height, height), 0, 'f', 1)
                   .arg(std::max(0.0, room), 0, 'f', 1));
}

void LayoutEngine::cutAtPageEnd(const BandPlan* band, QList<DrawItem>* items, double height, double limit) {
    const double room = limit - m_y;
    if (height <= room + 0.001)
        return;
    if (!m_tallBands.contains(band->name)) {
        m_tallBands.insert(band->name);
        addWarning(QStringLiteral("带区 %1 高 %2 毫米，超出页面可打印的范围，页底以下的部分不打印。")
                       .arg(band->name)
                       .arg(height, 0, 'f', 1));
    }
    for (DrawItem& d : *items)
        cutRows(&d, -m_y, std::max(0.0, room), m_page->leftMargin + band->left);
}

void LayoutEngine::cutRows(DrawItem* d, double top, double bottom, double x) const {
    const QRectF rows(-x, top, m_page->paper.width(), std::max(0.0, bottom - top));
    d->pageClip = d->pageClip.isNull() ? rows : d->pageClip.intersected(rows);
    if (d->pageClip.isNull()) // nothing left to see; an empty clip would read as "no clip"
        d->pageClip = QRectF(rows.left(), rows.top(), 0.0001, 0.0001);
}

// Prints a band over as many pages as it needs: what lies above the page's end goes on this page, a memo
// across it is cut between two lines, and the rest continues at the top of the next page. A memo cut once is
// laid out once: its later pieces are taken from that layout line by line, so that a memo of many pages
// costs the length of its text, not that length once per page.
void LayoutEngine::emitSplit(BandPlan* band, QList<DrawItem> items, double height) {
    struct Continued {
        std::shared_ptr<const LaidOutMemo> memo; // as it was before its first cut
        const MemoTextLayout* layout = nullptr;
        int next = 0; // its first line not printed yet
        explicit operator bool() const { return layout != nullptr; }
    };
    // Parallel to items; empty where an item has not been cut. A cut item's own text is left empty until it
    // is placed, as it would only be copied again on every page.
    std::vector<Continued> continued(size_t(items.size()));
    auto placed = [&](qsizetype i) {
        DrawItem d = items.at(i);
        if (const auto& c = continued[size_t(i)])
            d.text = c.layout->textFrom(c.next);
        return d;
    };
    const double x = m_page->leftMargin + band->left;
    for (int guard = 0; guard < MaxSplitPages; ++guard) {
        const double room = m_bottomLimit - m_y;
        if (height <= room + 0.001 || room <= 0.5) {
            if (room <= 0.5 && !items.isEmpty()) {
                if (pageIsFresh()) {
                    // A new page would have no more room: the page's fixed bands take it all.
                    addError(QStringLiteral("页眉、页脚等每页都打印的带区占满了页面，带区 %1 无处打印，"
                                            "报表不能生成。")
                                 .arg(band->name));
                    m_tooManyErrors = true; // stops the loops over the records
                    return;
                }
                newPage();
                continue;
            }
            QList<DrawItem> all;
            for (qsizetype i = 0; i < items.size(); ++i)
                all.append(placed(i));
            emitItems(all, x, m_y, band->name);
            m_y += std::min(height, std::max(room, 0.0));
            return;
        }
        QList<DrawItem> here, rest;
        std::vector<Continued> restContinued;
        double grown = 0; // the continued parts may need a little more room than was left of their memo
        double grownBelow = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            DrawItem d = items.at(i);
            if (d.rect.bottom() <= room + 0.001 &&
                (d.kind != DrawItem::Kind::Line || std::max(d.line.y1(), d.line.y2()) <= room + 0.001)) {
                here.append(placed(i));
                continue;
            }
            if (d.rect.top() >= room - 0.001) {
                d.rect.translate(0, -room);
                d.line.translate(0, -room);
                rest.append(d);
                restContinued.push_back(continued[size_t(i)]);
                continue;
            }
            QString head;
            int next = 0;
            Continued c = continued[size_t(i)];
            if (d.kind == DrawItem::Kind::Text && !c) {
                auto memo = laidOut(d);
                c = Continued{memo, memo->layout.get(), 0};
            }
            if (c && c.layout->splitFrom(c.next, room - d.rect.top(), &next, &head)) {
                DrawItem first = d;
                first.text = head;
                first.rect.setBottom(room);
                first.frame[DrawItem::BottomSide].visible = false;
                here.append(first);
                DrawItem second = d;
                second.text.clear();
                second.rect = QRectF(d.rect.left(), 0, d.rect.width(), d.rect.bottom() - room);
                second.frame[DrawItem::TopSide].visible = false;
                const double need = c.layout->requiredHeightFrom(next);
                if (need > second.rect.height()) {
                    grown = std::max(grown, need - second.rect.height());
                    grownBelow = std::max(grownBelow, second.rect.bottom());
                    second.rect.setHeight(need);
                }
                c.next = next;
                rest.append(second);
                restContinued.push_back(c);
            } else {
                // Pictures, shapes and text that cannot be cut between lines print in two pieces: the
                // rows above the page's end here, the rest at the top of the next page.
                DrawItem top = placed(i);
                cutRows(&top, -m_y, room, x);
                here.append(top);
                d.rect.translate(0, -room);
                d.line.translate(0, -room);
                if (!d.pageClip.isNull())
                    d.pageClip.translate(0, -room);
                cutRows(&d, 0, m_page->paper.height(), x);
                rest.append(d);
                restContinued.push_back(continued[size_t(i)]);
            }
        }
        if (grown > 0) {
            for (DrawItem& d : rest)
                if (d.rect.top() >= grownBelow - 0.001) {
                    d.rect.translate(0, grown);
                    d.line.translate(0, grown);
                }
            height += grown;
        }
        emitItems(here, x, m_y, band->name);
        height -= room;
        items = rest;
        continued = std::move(restContinued);
        if (items.isEmpty()) { // only empty band space remains: it ends with the page
            m_y = m_bottomLimit;
            return;
        }
        newPage();
    }
    addWarning(QStringLiteral("带区 %1 超过 %2 页，其余部分未打印。").arg(band->name).arg(MaxSplitPages));
}

bool LayoutEngine::passesFilter(BandPlan* band) {
    if (band->filter.trimmed().isEmpty())
        return true;
    QVariant v;
    const BandPlan* saved = m_currentBand;
    m_currentBand = band;
    const bool ok = evaluate(band->filter, &v, band->name, QStringLiteral("筛选条件"));
    m_currentBand = saved;
    return !ok || ExpressionEvaluator::truth(v);
}

LayoutEngine::Snapshot LayoutEngine::snapshot() const {
    Snapshot s;
    s.pageCount = m_pages.size();
    s.itemCount = m_pages.isEmpty() ? 0 : m_pages.last().items.size();
    s.y = m_y;
    s.contentTop = m_contentTop;
    s.bottomLimit = m_bottomLimit;
    s.pageInTemplate = m_pageInTemplate;
    s.fresh = pageIsFresh();
    s.lines = m_lines;
    s.reprint = m_reprint;
    for (const auto& acc : m_plan->accumulators)
        s.accumulators.push_back(*acc);
    return s;
}

void LayoutEngine::restore(const Snapshot& s) {
    while (m_pages.size() > s.pageCount)
        m_pages.removeLast();
    QList<DrawItem>& items = m_pages.last().items;
    items.erase(items.begin() + s.itemCount, items.end());
    m_y = s.y;
    m_contentTop = s.contentTop;
    m_bottomLimit = s.bottomLimit;
    m_pageInTemplate = s.pageInTemplate;
    m_lines = s.lines;
    m_reprint = s.reprint;
    for (size_t i = 0; i < m_plan->accumulators.size(); ++i)
        *m_plan->accumulators[i] = s.accumulators[i];
}

void LayoutEngine::showDataRow(BandPlan* band, bool firstOfRun) {
    if (band->columns > 1 && band->details.isEmpty() && !band->child && band->visible) {
        showColumnCell(band);
        accumulate(band);
        return;
    }
    showBand(band, true, firstOfRun);
    accumulate(band);
    for (BandPlan* detail : band->details)
        runDataBand(detail);
}

// Records of a multi-column band (labels, cards) fill a row of columns left to right; the row is as tall as
// its tallest cell, and a row that does not fit starts a new page.
void LayoutEngine::showColumnCell(BandPlan* band) {
    if (band->script >= 0) {
        m_script->fire(band->script, ScriptRunner::Event::BeforePrint);
        if (!band->visible)
            return;
    }
    const double width = band->columnWidth > 0
                             ? band->columnWidth
                             : (TemplateStyle::toMm(band->node->number(QStringLiteral("Width"))) -
                                band->columnGap * (band->columns - 1)) /
                                   band->columns;
    QList<DrawItem> items;
    double height = buildBand(band, &items);
    if (m_column == 0) {
        if (m_y + height > m_bottomLimit + 0.001 && !pageIsFresh()) {
            newPage();
            items.clear();
            height = buildBand(band, &items);
        }
        m_columnRowTop = m_y;
        m_columnRowHeight = 0;
    }
    emitItems(items, m_page->leftMargin + band->left + m_column * (width + band->columnGap), m_columnRowTop,
              band->name);
    m_columnRowHeight = std::max(m_columnRowHeight, height);
    m_y = m_columnRowTop + m_columnRowHeight;
    resetAggregates(band);
    if (band->script >= 0)
        m_script->fire(band->script, ScriptRunner::Event::AfterPrint);
    if (++m_column >= band->columns)
        m_column = 0;
}

void LayoutEngine::endColumnRow() {
    m_column = 0;
}

void LayoutEngine::closeGroups(BandPlan* band, int from) {
    for (int g = int(band->groups.size()) - 1; g >= from; --g) {
        showBand(band->groupFooters.at(g));
        m_reprint.removeAll(band->groups.at(g));
    }
}

void LayoutEngine::runDataBand(BandPlan* band) {
    ReportDataset* ds = band->dataset;
    if (!ds && band->rowCount <= 0)
        return;
    int row = 0;
    auto atEnd = [&]() { return ds ? ds->eof() : row >= band->rowCount; };
    auto advance = [&]() {
        do {
            if (ds)
                ds->next();
            else
                ++row;
        } while (!atEnd() && !passesFilter(band));
    };
    if (ds)
        ds->first();
    if (!atEnd() && !passesFilter(band))
        advance();
    if (atEnd())
        return; // an empty band prints neither its header nor its footer

    m_dataStack.append(band);
    m_lines[band] = 0;
    if (band->header) {
        showBand(band->header);
        if (band->header->reprintOnNewPage)
            m_reprint.append(band->header);
    }
    QVariantList groupValues;
    bool firstRow = true;
    while (!atEnd() && !m_tooManyErrors) {
        if (!band->groups.isEmpty()) {
            QVariantList values;
            for (BandPlan* g : band->groups) {
                QVariant v;
                const BandPlan* saved = m_currentBand;
                m_currentBand = g;
                evaluate(g->condition, &v, g->name, QStringLiteral("分组条件"));
                m_currentBand = saved;
                values.append(v);
            }
            int changed = firstRow ? 0 : -1;
            for (int i = 0; changed < 0 && i < values.size(); ++i)
                if (!sameValue(values.at(i), groupValues.at(i)))
                    changed = i;
            if (changed >= 0) {
                if (!firstRow) {
                    // The group ended with the previous record: print its footers with that record current.
                    const bool back = ds && ds->prior();
                    endColumnRow();
                    closeGroups(band, changed);
                    if (back)
                        ds->next();
                }
                for (int g = changed; g < band->groups.size(); ++g) {
                    showBand(band->groups.at(g), true, firstRow);
                    if (band->groups.at(g)->reprintOnNewPage)
                        m_reprint.append(band->groups.at(g));
                }
                groupValues = values;
            }
        }
        ++m_lines[band];
        if (band->keepTogether) {
            const Snapshot s = snapshot();
            showDataRow(band, firstRow);
            if (m_pages.size() > s.pageCount && !s.fresh) {
                restore(s);
                newPage();
                showDataRow(band, firstRow);
            }
        } else {
            showDataRow(band, firstRow);
        }
        firstRow = false;
        advance();
    }
    endColumnRow();
    if (!band->groups.isEmpty())
        closeGroups(band, 0);
    if (band->header)
        m_reprint.removeAll(band->header);
    showBand(band->footer);
    m_dataStack.removeLast();
}

} // namespace reports::engine
