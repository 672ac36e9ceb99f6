#pragma once

#include "RecordSetDataset.h"
#include "core/ADOClass.h"
#include "reports/engine/ReportEngine.h"
#include "reports/engine/ui/PreviewActions.h"

#include <QVariant>
#include <functional>

class AppContext;
class QWidget;

// The main window's side of printing: the run of a chosen template with the program's three report
// datasets and its macro answers, into the preview window or to the printer. It owns the one report
// object of the window and the queries it runs, and keeps the last template and its pages until the next run.
class ReportRunner : public reports::engine::PreviewActions {
public:
    enum class Mode { Preview = 0, Print = 1 };
    enum class Register { Letters = 1, Attorney = 2 };

    // refList: the letters of the open account set, as the grids show them.
    ReportRunner(AppContext& ctx, TADOClass& refList);

    // Re-reads the company, group and won rows and binds the three datasets.
    void PrepareReportData();

    // Runs template `templateId` of a register after the caller's right check: preview or print. Errors of
    // the preparation are shown as one list and no report appears. False when nothing was shown or printed.
    bool run(Register reg, int templateId, Mode mode, QWidget* parent);

    // Loads, registers the macros and prepares, with no window: for the command line and tests. Also used
    // by run(). False with errors() when the preparation failed; a missing file prepares an empty report.
    // A template that prints the current letter alone, when that letter is blanked out (BlankOut 1), gets
    // a large red 作废 across every page.
    bool prepareTemplate(const QString& path);

    // Prepares a template held in memory (the designer's, unsaved changes included) and shows it in the
    // preview window, or the errors. False when nothing was shown.
    bool previewTemplate(const reports::engine::ReportTemplate& report, QWidget* parent);

    // The file a register's ReportPath names below the program folder; either slash separates folders.
    static QString templatePath(const QString& programFolder, const QString& reportPath);

    // The macro answer for a name, as the engine asks it during preparation.
    QVariant frxReportRefGetValue(const QString& name, QString* error);

    // A layout proof (no account set): names nothing can answer, and macros whose letter values are missing,
    // print empty and become warnings instead of errors.
    void setLayoutProof(bool on);
    QStringList proofWarnings() const { return m_proofWarnings; }

    reports::engine::ReportEngine& engine() { return m_engine; }
    // Why the last preparation failed: the engine's list, or the one line that there is no letter to print.
    QStringList errors() const;

    // The template of the last run prints the current letter alone (it walks none of the letter datasets).
    bool printsCurrentLetter() const;
    // What the preview tells above the pages: a letter that ran over onto more pages than its template has.
    QStringList previewNotes() const;

    // A stand-in for the preview window, for tests and the command line; by default the window is shown
    // modally.
    void setPreviewHandler(std::function<void(reports::engine::ReportEngine&)> handler) {
        m_previewHandler = std::move(handler);
    }

    // PreviewActions: the preview's print and PDF buttons.
    void print(const reports::engine::ReportEngine& report) override;
    void exportPdf(const reports::engine::ReportEngine& report) override;
    bool offersQuickExports() const override { return true; }
    void exportExcel(const reports::engine::ReportEngine& report) override;
    void exportRtf(const reports::engine::ReportEngine& report) override;
    bool offersPageSetup() const override { return true; }
    bool pageSetup(const reports::engine::ReportEngine& report, QWidget* parent) override;

private:
    // A new run: no template, pages, warnings or letter errors of the last one.
    void startRun();
    // Registers the macros on the loaded template and prepares it, stamping a voided letter.
    bool prepareLoaded();
    void showPreview(QWidget* parent);
    bool printPrepared(QWidget* parent);
    // Names every box whose text would be cut off on paper, before printing or exporting (`action`) goes on.
    void warnCutOff(const QString& action, QWidget* parent) const;
    // Where an export is proposed: the documents folder, named by the report and the letter it prints.
    QString proposedExport(const QString& suffix) const;
    bool printsVoidedLetter() const;
    // A letter template over an account set without letters: nothing to print, said once and calmly.
    bool refuseWithoutLetter();
    void showNoLetter(QWidget* parent) const;
    void showErrors(QWidget* parent) const;

    AppContext& m_ctx;
    TADOClass& m_refList;
    TADOClass m_reportList; // template register rows
    TADOClass m_group;      // letters by transactor and date
    TADOClass m_corp;       // the company row
    TADOClass m_wonBid;     // won letters
    reports::engine::ReportEngine m_engine;
    RecordSetDataset m_refDataset;
    RecordSetDataset m_groupDataset;
    RecordSetDataset m_wonBidDataset;
    std::function<void(reports::engine::ReportEngine&)> m_previewHandler;
    QWidget* m_parent = nullptr;
    QString m_reportName; // as the register names the template of the last run
    bool m_layoutProof = false;
    bool m_noLetter = false; // the last run stopped: the letter template had no letter to print
    QStringList m_proofWarnings;
    QStringList m_letterErrors;      // a letter's values that cannot be printed, naming the letter
    QStringList m_letterErrorCauses; // the same causes as the macros gave them
};
