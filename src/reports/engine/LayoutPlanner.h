#pragma once

#include "LayoutPlan.h"
#include "ReportTemplate.h"

#include <QColor>
#include <QFont>
#include <functional>

namespace reports::engine {

class ExpressionEvaluator;

// Turns a template into the plan the layout runs: the bands of every page in their roles (which header and
// footer serve which data band, the groups, the details, the child chains) and the aggregates footers print.
// The structure comes from the designer's vertical order, not from where bands will print.
class LayoutPlanner {
public:
    using DatasetLookup = std::function<ReportDataset*(const QString& name)>;

    // The evaluator parses aggregate calls once, into the cache the run uses afterwards.
    LayoutPlanner(const ReportTemplate& report, DatasetLookup findDataset, ExpressionEvaluator& evaluator);

    // A data band without a dataset prints RowCount empty rows; more than this is no form anyone fills in.
    static constexpr int MaxRowCount = 1000000;

    ReportPlan plan();

    static BandKind bandKind(const QString& cls, int* level);
    static bool isBandClass(const QString& cls);
    static bool isObjectClass(const QString& cls);
    // How one object looks in the designer: the draw item the layout would start from, with the memo's text
    // as written instead of evaluated and the rect relative to its band. Classes the layout does not draw
    // come back as Kind::Shape with unsupported set.
    static DrawItem designItem(const TemplateNode& node, const QFont& inheritedFont, const QColor& inheritedColor,
                               bool* unsupported = nullptr);

    // Rotations of bar codes are quarter turns; other angles go to the nearest one.
    static int quarterTurns(double degrees);
    static QList<MemoSegment> valueSegments(const QString& expression, const QString& alias, const QString& field,
                                            const QString& text);

private:
    void buildPage(const TemplateNode& pageNode);
    ObjectPlan makeObject(const TemplateNode& node, const QFont& font, const QColor& fontColor);
    void planBarcode(const TemplateNode& node, const QFont& font, const QColor& fontColor, ObjectPlan* o);
    void planChart(const TemplateNode& node, ObjectPlan* o);
    QString bandAlias(const QString& bandName) const;
    static bool fixedPoints(const QString& labels, const QString& values, QList<QPair<QString, double>>* out);
    void linkStructure(PagePlan& page);
    void breakChildCycles(PagePlan& page);
    void registerAggregates(PagePlan& page);
    static QString datasetAlias(const TemplateNode& node);
    void addError(const QString& message) { m_plan.errors.append(message); }
    void addWarning(const QString& message) { m_plan.warnings.append(message); }

    const ReportTemplate& m_template;
    DatasetLookup m_findDataset;
    ExpressionEvaluator& m_evaluator;
    ReportPlan m_plan;
};

} // namespace reports::engine
