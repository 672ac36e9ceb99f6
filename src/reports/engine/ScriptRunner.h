#pragma once

#include "ExpressionContext.h"
#include "LayoutPlan.h"
#include "ReportTemplate.h"
#include "ScriptInterpreter.h"

#include <QDir>
#include <QHash>
#include <functional>
#include <memory>
#include <vector>

namespace reports::engine {

// The template's script in a run: finds the handlers the objects, bands and pages name, fires them when
// the layout says, and lets them read and change the planned objects. Changes stay for later prints within
// the pass; every pass starts again from the planned values, so that two passes print the same.
class ScriptRunner : public ScriptHost {
public:
    enum class Event { BeforePrint, AfterData, AfterPrint };

    // Null when the template has nothing to run and no handler to look for: such a report pays nothing.
    static std::unique_ptr<ScriptRunner> create(const ReportTemplate& report, ReportPlan& plan,
                                                ExpressionContext& data,
                                                std::function<void(const QString&)> warn);

    void startPass();
    // Runs the handler of a target (ObjectPlan::script, BandPlan::script, PagePlan::script) for the event.
    // For AfterData, shown is the text the memo is about to print. True when the handler changed a
    // property of some object, so that the caller takes the object's values again.
    bool fire(int target, Event event, const QString& shown = QString());
    // A variable the script set (a global, Report.Variables['x']), for memos that print it.
    bool variable(const QString& name, QVariant* value) const { return m_interpreter->variable(name, value); }
    // A memo's call of a function the script declares.
    ExpressionContext::Lookup function(const ExpressionNode& call, QVariant* value, QString* error) {
        return m_interpreter->callFromReport(call, value, error);
    }

    ExpressionContext& data() override { return m_data; }
    ExpressionContext::Lookup property(const QString& object, const QString& path, QVariant* value,
                                       QString* error) override;
    ExpressionContext::Lookup setProperty(const QString& object, const QString& path, const QVariant& value,
                                          QString* error) override;
    ExpressionContext::Lookup method(const QString& object, const QString& path, const QVariantList& args,
                                     QString* error) override;
    void warn(const QString& message) override { m_warn(message); }

private:
    struct Target {
        QString name;
        const TemplateNode* node = nullptr;
        ObjectPlan* object = nullptr;
        BandPlan* band = nullptr;
        PagePlan* page = nullptr;
        QString handlers[3]; // by Event; empty: none
        ObjectPlan original;
        bool originalVisible = true;
        double originalHeight = 0;
        QString shown; // the memo's text in its AfterData handler
        bool hasShown = false;
    };

    ScriptRunner(ExpressionContext& data, std::function<void(const QString&)> warn)
        : m_data(data), m_warn(std::move(warn)) {}
    void setText(Target& t, const QString& text);
    bool linkPicture(Target& t, const QVariant& value, QString* error);

    ExpressionContext& m_data;
    std::function<void(const QString&)> m_warn;
    std::unique_ptr<ScriptInterpreter> m_interpreter;
    std::vector<Target> m_targets;
    QHash<QString, QList<int>> m_byName; // lower-case object name to targets
    QString m_folder;                    // the template's folder, canonical; empty when it has none
    QString m_startReport, m_reportName; // the report's OnStartReport handler, run after the main block
    int m_changes = 0;
};

} // namespace reports::engine
