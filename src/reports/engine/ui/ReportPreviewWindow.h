#pragma once

#include <QDialog>
#include <QList>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QTreeWidget;

namespace reports::engine {

class PreviewActions;
class PreviewPagesView;
class ReportEngine;

// The preview of a prepared report: pages at a chosen zoom (whole page, page width, percentages, in and
// out, Ctrl+wheel), page navigation with a counter (buttons, PageUp/PageDown/Home/End), text search, and
// print, page setup and PDF, Excel and RTF export through the host's actions, and an outline of the pages. Works as a modal dialog (exec) or a window (show).
class ReportPreviewWindow : public QDialog {
    Q_OBJECT
public:
    enum class ZoomMode { WholePage, PageWidth, Percent };

    // The report must outlive the window; actions may be null (then print and export are unavailable).
    ReportPreviewWindow(const ReportEngine& report, PreviewActions* actions, QWidget* parent = nullptr);

    int currentPage() const { return m_currentPage; } // from 0
    void goToPage(int index);
    ZoomMode zoomMode() const { return m_zoomMode; }
    int zoomPercent() const { return m_percent; }
    void setZoom(ZoomMode mode, int percent = 100);
    void zoomBy(int steps);
    // Finds the next item whose text contains `text`, after the last one found; wraps around once.
    bool findNext(const QString& text);
    // Call after the report was prepared again.
    void reload();
    // Lines the host wants read before printing (a letter that ran onto a second page); shown above the
    // pages together with the boxes whose text is cut.
    void setNotes(const QStringList& notes);
    // The boxes whose text does not fit and would be cut on paper, each with its first page and the start of
    // its text, as the preview lists them.
    static QStringList cutBoxes(const ReportEngine& report);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyZoom();
    void updateControls();
    void scrolled(int value);
    void updateNotes();
    double screenPixelsPerMm() const;
    void fillOutline();

    const ReportEngine& m_report;
    PreviewActions* m_actions;
    PreviewPagesView* m_view;
    QScrollArea* m_scroll;
    QComboBox* m_zoomBox;
    QSpinBox* m_pageSpin;
    QLabel* m_pageCount;
    QLineEdit* m_findText;
    QLabel* m_status;
    QLabel* m_notes = nullptr;
    QStringList m_hostNotes;
    QAction* m_print;
    QAction* m_exportPdf;
    QAction* m_first;
    QAction* m_prior;
    QAction* m_next;
    QAction* m_last;
    QAction* m_outlineAction;
    QAction* m_pageSetup;
    QList<QAction*> m_quickExports;
    QTreeWidget* m_outline;

    ZoomMode m_zoomMode = ZoomMode::WholePage;
    int m_percent = 100;
    int m_currentPage = 0;
    bool m_navigating = false;
    bool m_fitting = false;
    int m_foundPage = -1;
    int m_foundItem = -1;
};

} // namespace reports::engine
