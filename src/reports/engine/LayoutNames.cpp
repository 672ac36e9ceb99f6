/*
 * Works out what each name printed by a template's expressions stands for, and answers it.
 * resolve() classifies a name once and caches the result. A name of the form Alias."Field" is a
 * dataset field. One of eight system names becomes a System value, which the host answers. Any
 * other name goes to other(), which asks the host callback, then the script, then the report
 * variables. Missing datasets and fields are errors, or a single warning per dataset when
 * unresolved names are warnings.
 */
#include "LayoutNames.h"

#include "ExpressionEvaluator.h"
#include "ReportDataset.h"
#include "ReportTemplate.h"
#include "ScriptRunner.h"

#include <QRegularExpression>

namespace reports::engine {

namespace {

// Example: Orders."Amount" gives alias Orders and field Amount. The alias may not hold dots,
// quotes, brackets or parentheses. The field runs to the closing quote at the very end, so it may
// hold anything, including quotes.
const QRegularExpression& fieldPattern() {
    static const QRegularExpression re(QStringLiteral("^([^.\"<>\\[\\]()']+)\\.\"(.*)\"$"));
    return re;
}

} // namespace

LayoutNames::LayoutNames(const ReportTemplate& report, const QHash<QString, ReportDataset*>& datasets,
                         ValueCallback callback, bool unresolvedNamesAreWarnings, ExpressionEvaluator& evaluator,
                         Host host)
    : m_template(report), m_callback(std::move(callback)), m_unresolvedAreWarnings(unresolvedNamesAreWarnings),
      m_evaluator(evaluator), m_host(std::move(host)) {
    // Keys are lowered here so that findDataset can match any spelling by lowering the name it is
    // given.
    for (auto it = datasets.cbegin(); it != datasets.cend(); ++it)
        m_datasets.insert(it.key().toLower(), it.value());
}

ReportDataset* LayoutNames::findDataset(const QString& name) const {
    if (name.isEmpty())
        return nullptr;
    if (ReportDataset* ds = m_datasets.value(name.toLower()))
        return ds;
    // A template may name the dataset component where the host registered the user name, or the reverse.
    for (const TemplateNode& item : m_template.datasets()) {
        // Example: the template has DataSet "DS1" with DataSetName "Orders", and the host
        // registered "orders". Asking for "DS1" misses the direct lookup, matches the component
        // here, and returns the dataset found under "orders".
        const QString component = item.value(QStringLiteral("DataSet"));
        const QString alias = item.value(QStringLiteral("DataSetName"));
        if (component.compare(name, Qt::CaseInsensitive) == 0 && !alias.isEmpty())
            if (ReportDataset* ds = m_datasets.value(alias.toLower()))
                return ds;
        if (alias.compare(name, Qt::CaseInsensitive) == 0 && !component.isEmpty())
            if (ReportDataset* ds = m_datasets.value(component.toLower()))
                return ds;
    }
    return nullptr;
}

// The cache is keyed by the exact spelling, so "page#" and "Page#" are resolved separately, though
// to the same System value. Every kind, Other included, is kept for the run, together with the
// dataset pointer found now.
const LayoutNames::Resolution& LayoutNames::resolve(const QString& name) {
    auto it = m_resolutions.constFind(name);
    if (it != m_resolutions.constEnd())
        return it.value();
    Resolution r;
    // The list's order is the System enum's order, so the index converts straight to the enum; a
    // name that matches none of them stays Kind::Other.
    static const QStringList system = {"Date",       "Time",        "Page", "Page#",
                                       "TotalPages", "TotalPages#", "Line", "Line#"};
    if (const auto m = fieldPattern().match(name); m.hasMatch()) {
        r.kind = Resolution::Kind::Field;
        r.alias = m.captured(1).trimmed();
        r.field = m.captured(2);
        // This may be null. field() then reports the missing dataset on every lookup, rather than
        // once here.
        r.dataset = findDataset(r.alias);
    } else {
        for (int i = 0; i < system.size(); ++i)
            if (system.at(i).compare(name, Qt::CaseInsensitive) == 0) {
                r.kind = Resolution::Kind::System;
                r.system = System(i);
            }
    }
    return m_resolutions.insert(name, r).value();
}

ExpressionContext::Lookup LayoutNames::lookup(const QString& name, QVariant* value, QString* error) {
    const Resolution& r = resolve(name);
    switch (r.kind) {
    case Resolution::Kind::Field:
        return field(r, value, error);
    case Resolution::Kind::System:
        *value = m_host.system(r.system);
        return ExpressionContext::Lookup::Found;
    case Resolution::Kind::Other:
        break;
    }
    return other(name, value, error);
}

ExpressionContext::Lookup LayoutNames::field(const Resolution& r, QVariant* value, QString* error) {
    using Lookup = ExpressionContext::Lookup;
    ReportDataset* ds = r.dataset;
    if (!ds) {
        if (m_unresolvedAreWarnings) {
            // Datasets are found without case, so one missing dataset is one warning however it is spelt.
            const QString key = r.alias.toCaseFolded();
            if (!m_missingDatasets.contains(key)) {
                m_missingDatasets.insert(key);
                m_host.warn(QStringLiteral("数据集“%1”不存在，它的字段打印为空。").arg(r.alias));
            }
            *value = QVariant();
            return Lookup::Found;
        }
        *error = QStringLiteral("未知的数据集“%1”").arg(r.alias);
        return Lookup::Failed;
    }
    // A field the dataset lacks is an error only while the dataset has records.
    if (!ds->hasField(r.field)) {
        if (ds->isEmpty()) { // nothing to print either way
            *value = QVariant();
            return Lookup::Found;
        }
        *error = QStringLiteral("数据集“%1”没有字段“%2”").arg(r.alias, r.field);
        return Lookup::Failed;
    }
    *value = ds->isEmpty() ? QVariant() : ds->value(r.field);
    return Lookup::Found;
}

// The host first, then the script's variables, then the report's own.
ExpressionContext::Lookup LayoutNames::other(const QString& name, QVariant* value, QString* error) {
    using Lookup = ExpressionContext::Lookup;
    bool answeredEmpty = false;
    if (m_callback) {
        QString hostError;
        const QVariant answer = m_callback(name, &hostError);
        if (!hostError.isEmpty()) {
            *error = hostError;
            return Lookup::Failed;
        }
        if (answer.isValid()) {
            // Null values and empty strings count as empty. Example: if the host returns "" for a
            // name, a report variable of that name may still answer, and "" is printed only if
            // none does.
            if (!answer.isNull() && !(answer.typeId() == QMetaType::QString && answer.toString().isEmpty())) {
                *value = answer;
                return Lookup::Found;
            }
            answeredEmpty = true; // known to the host but empty: a report variable may still say more
        }
    }
    // Script variables come before report variables of the same name.
    if (m_script && m_script->variable(name, value))
        return Lookup::Found;
    if (const TemplateNode* variable = m_template.variable(name)) {
        const QString expression = variable->value(QStringLiteral("Value"));
        // A blank Value prints an empty string without being evaluated.
        if (expression.trimmed().isEmpty()) {
            *value = QString();
            return Lookup::Found;
        }
        // m_variableDepth counts nested variable evaluations. Past 16 levels the lookup fails with
        // a self-reference error naming this variable.
        if (m_variableDepth > 16) {
            *error = QStringLiteral("变量“%1”引用了自身").arg(name);
            return Lookup::Failed;
        }
        // The depth is restored whether or not evaluation succeeds, so one failure does not
        // shorten later chains.
        ++m_variableDepth;
        const bool ok = m_evaluator.evaluateText(expression, value, error);
        --m_variableDepth;
        // The variable's name is put in front of the evaluator's message.
        if (!ok) {
            *error = QStringLiteral("变量“%1”：%2").arg(name, *error);
            return Lookup::Failed;
        }
        return Lookup::Found;
    }
    if (answeredEmpty) {
        *value = QString();
        return Lookup::Found;
    }
    // NotFound leaves the decision about an unknown name to the caller.
    return Lookup::NotFound;
}

} // namespace reports::engine
