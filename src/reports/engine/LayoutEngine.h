#pragma once

#include "ExpressionContext.h"
#include "ExpressionEvaluator.h"
#include "LayoutNames.h"
#include "MemoTextLayout.h"
#include "PreparedPage.h"
#include "ReportDataset.h"
#include "ReportTemplate.h"
#include "ObjectFill.h"
#include "ValueCallback.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace reports::engine {

struct ObjectPlan;
struct BandPlan;
struct PagePlan;
struct ReportPlan;
class ScriptRunner;

// Prepares a report: walks the pages, bands and datasets of a template and stacks the bands into output
// pages of draw items. Runs twice when the template prints the total page count, so that the second pass
// knows it. Every failure lands in errors(); things that print but not as designed land in warnings().
class LayoutEngine : public ExpressionContext {
public:
    // A run that meets this many different errors stops: the list is for reading, and the rest of a long
    // report would only repeat them.
    static constexpr int MaxErrors = 50;
    // One band printed over more pages than this is a runaway, not a report.
    static constexpr int MaxSplitPages = 10000;

    struct Options {
        // Names nobody answers print empty and are warnings instead of errors (a layout proof without data).
        bool unresolvedNamesAreWarnings = false;
        // Told the number of pages made so far in a pass (1 or 2); returning false cancels the run.
        std::function<bool(int pass, int pages)> progress;
        // Every memo measured by its full text layout, never by the one-line shortcut (which gives the same
        // answers; this is for showing that it does).
        bool fullTextLayout = false;
    };

    // Datasets are looked up without case by the names templates use (DataSetName, or the DataSet
    // component name as a fallback).
    LayoutEngine(const ReportTemplate& report, const QHash<QString, ReportDataset*>& datasets,
                 ValueCallback callback, Options options);
    ~LayoutEngine() override;

    void run();
    const QList<PreparedPage>& pages() const { return m_pages; }
    QStringList errors() const { return m_errors; }
    QStringList warnings() const { return m_warnings; }
    int passes() const { return m_passCount; }

    Lookup lookup(const QString& name, QVariant* value, QString* error) override;
    bool aggregate(const ExpressionNode& call, QVariant* value, QString* error) override;
    Lookup function(const ExpressionNode& call, QVariant* value, QString* error) override;

private:
    // The height a memo's text needs, and whether it is cut off by a box that does not grow. The second pass
    // lays out the same texts again, so the answers are kept for the run: text layout is most of what
    // preparing a long list costs.
    struct MemoMeasure {
        double height = 0;
        bool overflows = false;
    };
    struct LaidOutMemo {
        DrawItem item;
        std::unique_ptr<MemoTextLayout> layout;
        QString key;
    };
    static QString memoLayoutKey(const DrawItem& d);
    std::shared_ptr<const LaidOutMemo> laidOut(const DrawItem& d);
    MemoMeasure measureMemo(const DrawItem& d);
    QHash<QString, MemoMeasure> m_memoMeasures;
    MemoMeasurer m_measurer; // one-line texts, without their layout
    void checkFit(const ObjectPlan& object, const DrawItem& d);
    static QString cutOffBox(const ObjectPlan& object, const DrawItem& printed, int page);
    QSet<QString> m_cutOff;                                  // memos already reported as cut off
    QSet<QString> m_tallBands;                               // bands already reported as taller than a page
    QHash<QString, std::pair<double, double>> m_fontExtents; // by font: line height and em, millimetres
    std::shared_ptr<const LaidOutMemo> m_lastMemo;

    struct Snapshot;

    QVariant systemValue(LayoutNames::System which) const;

    // Running
    void runPass();
    void runPage(PagePlan& page);
    void startPage(bool firstOfTemplate);
    void finishPage(bool lastOfTemplate);
    void newPage();
    bool pageIsFresh() const;
    void showBand(BandPlan* band, bool allowBreak = true, bool firstOfRun = false);
    double buildBand(BandPlan* band, QList<DrawItem>* items);
    void emitItems(const QList<DrawItem>& items, double x, double y, const QString& bandName);
    void emitSplit(BandPlan* band, QList<DrawItem> items, double height);
    // A band taller than a page's room is told once; a band that cannot break is cut at `limit`.
    void noteTallBand(const BandPlan* band, double height);
    void cutAtPageEnd(const BandPlan* band, QList<DrawItem>* items, double height, double limit);
    // Keeps only the rows from top to bottom of an item, in the band's coordinates; x is the band's left.
    void cutRows(DrawItem* d, double top, double bottom, double x) const;
    void runDataBand(BandPlan* band);
    void showDataRow(BandPlan* band, bool firstOfRun);
    void showColumnCell(BandPlan* band);
    void endColumnRow();
    void closeGroups(BandPlan* band, int from);
    bool passesFilter(BandPlan* band);
    QString memoText(const ObjectPlan& object);
    // The longest text one memo prints: a whole letter is a few thousand characters.
    static constexpr int MaxMemoText = 100000;
    void accumulate(BandPlan* band);
    void resetAggregates(const BandPlan* band);
    Snapshot snapshot() const;
    void restore(const Snapshot& s);

    void addError(const QString& message);
    void addWarning(const QString& message);
    // An error names the owner and what was evaluated: its role ("filter", "condition") and the text shown,
    // which for a memo is the memo's whole text rather than the one bracket that failed.
    bool evaluate(const QString& text, QVariant* value, const QString& owner, const QString& role = QString(),
                  const QString& shown = QString());

    const ReportTemplate& m_template;
    Options m_options;
    ExpressionEvaluator m_evaluator;
    LayoutNames m_names;
    QDateTime m_now;

    std::unique_ptr<ReportPlan> m_plan;
    std::unique_ptr<ScriptRunner> m_script; // null when the template has no script to run
    ObjectFill m_fill;

    // Run state
    QList<PreparedPage> m_pages;
    PagePlan* m_page = nullptr;
    const BandPlan* m_currentBand = nullptr;
    double m_y = 0;
    double m_contentTop = 0;
    double m_bottomLimit = 0;
    int m_pageInTemplate = 0;
    int m_totalPages = 0;
    int m_passCount = 0;
    QList<BandPlan*> m_dataStack;
    QHash<const BandPlan*, int> m_lines;
    QList<BandPlan*> m_reprint;
    // A multi-column band's row in progress: the next column, where the row started and how tall it is.
    int m_column = 0;
    double m_columnRowTop = 0;
    double m_columnRowHeight = 0;

    QStringList m_errors;
    bool m_tooManyErrors = false;
    bool m_cancelled = false;
    QStringList m_warnings;
    QSet<QString> m_seen;
};

} // namespace reports::engine
