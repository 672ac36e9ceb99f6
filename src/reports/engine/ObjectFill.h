#pragma once

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <functional>

namespace reports::engine {

struct DrawItem;
struct ObjectPlan;
class ReportTemplate;

// The objects that print more than their text: bar codes encoded from it, charts that walk their datasets for
// points, and pictures kept in files beside the template. Kept apart from pagination, which only asks each
// object to fill its draw item.
class ObjectFill {
public:
    // What the objects need of the run that lays them out.
    struct Host {
        std::function<QString(const ObjectPlan&)> text; // an object's text with its expressions evaluated
        std::function<void(const QString&)> warn;
        std::function<int()> errorCount;
        std::function<bool()> stopped; // too many errors: the run is ending
    };

    // More points than a chart box can show apart; the rest of the dataset is left out.
    static constexpr int MaxChartPoints = 5000;
    static constexpr int MaxDatasetWalk = 1000000; // records stepped over to put a dataset back
    // A chart repeated in a long list walks its dataset on every record; past this many points in a run the
    // remaining charts are left out instead of keeping the clerk waiting.
    static constexpr qint64 MaxChartPointsPerRun = 500000;

    ObjectFill(const ReportTemplate& report, Host host);

    // Each pass counts its chart points afresh.
    void startPass() { m_chartPoints = 0; }
    // Bar codes are encoded and charts collect their points as they are laid out; false when nothing prints.
    bool fill(const ObjectPlan& object, DrawItem* d);
    // The picture a FileLink names, confined to the template's folder; null when none prints.
    QImage linkedPicture(const ObjectPlan& object);

private:
    bool fillBarcode(const ObjectPlan& object, DrawItem* d);
    bool fillChart(const ObjectPlan& object, DrawItem* d);
    QString sourceText(const ObjectPlan& object, const QString& source);

    const ReportTemplate& m_template;
    Host m_host;
    qint64 m_chartPoints = 0;
    QSet<QString> m_refused; // bar codes and charts already reported as not printed
    QHash<QString, QImage> m_linkedPictures;
};

} // namespace reports::engine
