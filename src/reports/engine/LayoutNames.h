#pragma once

#include "ExpressionContext.h"
#include "ValueCallback.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>

namespace reports::engine {

class ExpressionEvaluator;
class ReportDataset;
class ReportTemplate;
class ScriptRunner;

// Who answers a name a template prints: a dataset's field (Alias."Field"), a system variable (Page#,
// TotalPages#, Line#, Date …), the host, a variable the script set, or a report variable. How a name resolves
// is worked out once per run; only the answer is asked for on every record.
class LayoutNames {
public:
    // In the order templates name them.
    enum class System { Date, Time, Page, PageNumber, TotalPages, TotalPagesNumber, Line, LineNumber };

    struct Host {
        std::function<QVariant(System)> system; // the run's page, line and clock
        std::function<void(const QString&)> warn;
    };

    // Datasets by the names the host registered them under; they are looked up without case.
    LayoutNames(const ReportTemplate& report, const QHash<QString, ReportDataset*>& datasets, ValueCallback callback,
                bool unresolvedNamesAreWarnings, ExpressionEvaluator& evaluator, Host host);

    // By the name a template uses: DataSetName, or the DataSet component name as a fallback.
    ReportDataset* findDataset(const QString& name) const;
    // The script whose variables memos may print; null when the template runs none.
    void setScript(const ScriptRunner* script) { m_script = script; }
    ExpressionContext::Lookup lookup(const QString& name, QVariant* value, QString* error);

private:
    struct Resolution {
        enum class Kind { Field, System, Other } kind = Kind::Other;
        QString alias, field;
        ReportDataset* dataset = nullptr; // the datasets do not change during a run
        System system = System::Date;
    };
    const Resolution& resolve(const QString& name);
    ExpressionContext::Lookup field(const Resolution& r, QVariant* value, QString* error);
    ExpressionContext::Lookup other(const QString& name, QVariant* value, QString* error);

    const ReportTemplate& m_template;
    QHash<QString, ReportDataset*> m_datasets; // by lower-case name
    ValueCallback m_callback;
    bool m_unresolvedAreWarnings;
    ExpressionEvaluator& m_evaluator;
    Host m_host;
    const ScriptRunner* m_script = nullptr;
    QHash<QString, Resolution> m_resolutions;
    QSet<QString> m_missingDatasets; // told once each, however they are spelt
    int m_variableDepth = 0;
};

} // namespace reports::engine
