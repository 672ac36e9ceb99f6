#pragma once

#include "ExpressionContext.h"
#include "ExpressionEvaluator.h"
#include "ScriptProgram.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <memory>
#include <vector>

namespace reports::engine {

// What a script reaches outside itself: the report's data and the template's objects. A script has no
// function for files, processes or the network; a picture file goes through the host, which decides.
class ScriptHost {
public:
    using Lookup = ExpressionContext::Lookup;
    virtual ~ScriptHost() = default;
    // Fields, system names (Page, TotalPages, Line#), report variables and the host program's names.
    virtual ExpressionContext& data() = 0;
    // A property of a template object by its path below the object (visible, font.color, memo.text).
    // NotFound when no object has that name; Failed with *error when the object lacks the property.
    virtual ExpressionContext::Lookup property(const QString& object, const QString& path, QVariant* value,
                                               QString* error) = 0;
    virtual ExpressionContext::Lookup setProperty(const QString& object, const QString& path,
                                                  const QVariant& value, QString* error) = 0;
    // Memo1.Memo.Clear, Memo1.Memo.Add('…'), Picture1.Picture.LoadFromFile('…').
    virtual ExpressionContext::Lookup method(const QString& object, const QString& path,
                                             const QVariantList& args, QString* error) = 0;
    virtual void warn(const QString& message) = 0;
};

// Runs a parsed script: the main block once per pass and the event handlers as the layout fires them.
// Every fault ends the routine that met it with one warning naming the handler and the line; a construct
// the subset leaves out also keeps that handler from running again in the pass. Loops, call depth and the
// pass's total steps are bounded, so that no script keeps a report from finishing.
class ScriptInterpreter : public ExpressionContext {
public:
    static constexpr qint64 MaxLoopIterations = 100000;
    static constexpr int MaxCallDepth = 32;
    static constexpr qint64 MaxSteps = 2000000;

    ScriptInterpreter(std::shared_ptr<const ScriptProgram> program, ScriptHost& host);

    // A pass starts from the script's own values: globals set afresh, nothing disabled, the budget full.
    void reset();
    void runMain();
    bool hasRoutine(const QString& name) const;
    // Runs one handler for the object whose event fires; false when it did not run to its end.
    bool runHandler(const QString& name, const QString& sender);
    // A memo's call of a function the script declares, as [Discount(<D."Total">)].
    Lookup callFromReport(const ExpressionNode& call, QVariant* value, QString* error);
    // A global variable or a report variable the script set, for memos that print it.
    bool variable(const QString& name, QVariant* value) const;

    Lookup lookup(const QString& name, QVariant* value, QString* error) override;
    bool aggregate(const ExpressionNode& call, QVariant* value, QString* error) override;
    Lookup function(const ExpressionNode& call, QVariant* value, QString* error) override;

    static QVariant defaultValue(ScriptType type);
    // A value stored in a variable of a declared type, as Pascal would convert it; false when it cannot.
    static bool convert(const QVariant& in, ScriptType type, QVariant* out, QString* error);

private:
    enum class Flow { Normal, Exit, Break, Continue, Abort };
    enum class Fault { None, Runtime, Unsupported, Limit };
    struct Frame {
        const ScriptRoutine* routine = nullptr;
        QHash<QString, QVariant> values;
        QHash<QString, ScriptType> types;
    };

    bool start(const ScriptRoutine& routine, const QString& sender);
    void finish(const ScriptRoutine& routine);
    Flow exec(const ScriptStatement& s);
    Flow execBody(const std::vector<ScriptStatementPtr>& body);
    Flow assign(const ScriptStatement& s);
    Flow call(const ScriptStatement& s);
    Flow loopFor(const ScriptStatement& s);
    bool eval(const ExpressionPtr& e, int line, QVariant* out);
    bool invoke(const ScriptRoutine& r, const QVariantList& args, int line, QVariant* result);
    bool setVariable(const QString& lowerName, const QVariant& value, int line, bool* known);
    bool readVariable(const QString& lowerName, QVariant* value) const;
    bool iterate(qint64* count, int line);
    Flow fail(int line, const QString& message, Fault fault);
    // What the host answered about a property or method of object, as the flow of the statement at line.
    Flow hostAnswer(Lookup answer, const QString& error, int line, const QString& object);
    QString objectName(const QString& written) const;

    std::shared_ptr<const ScriptProgram> m_program;
    ScriptHost& m_host;
    ExpressionEvaluator m_evaluator;
    std::vector<Frame> m_frames;
    QHash<QString, QVariant> m_globals;
    QHash<QString, ScriptType> m_globalTypes;
    QHash<QString, QVariant> m_reportVariables;
    QSet<QString> m_disabled;
    qint64 m_steps = 0;
    bool m_exhausted = false;
    QString m_sender;
    int m_lastLine = 0;

    // The fault that ends the routine in progress; the first one wins, as the rest follow from it.
    Fault m_fault = Fault::None;
    QString m_faultMessage;
    int m_faultLine = 0;
    bool m_unknown = false; // set by the lookups when a name, function or property is outside the subset
};

} // namespace reports::engine
