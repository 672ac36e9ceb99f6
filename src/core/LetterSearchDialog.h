#pragma once

#include "ui/GridColumn.h"

#include <QDialog>
#include <QList>
#include <memory>

class AppContext;
class DataGrid;
class TADOClass;
namespace Ui {
class LetterSearchDialog;
}

// What makes one search dialog over the letters of the open account set: the letter search and the
// power-of-attorney search differ only in these.
struct LetterSearchSetup {
    QString objectName;   // the form's name
    QString caption;      // the window title
    QString datePanel;    // the date panel's title
    QString gridName;     // the result grid's object name
    QString emptyText;    // what the result grid shows without rows
    // The keyword choices by position: the item's text and the column it searches.
    QList<std::pair<QString, QString>> fields;
    QList<GridColumn> columns;
    int indicatorWidth = 25;
    QString notFound;     // the message when nothing was found
};

// Finds letters of the open account set by a keyword in one chosen column or by a range of issue dates, shows
// them in its own grid, and on a double-click makes the chosen letter the current row of the main letter list.
// The keyword travels as a bound parameter, exactly as typed: % and _ keep their wildcard meaning and the
// blanks around it count; only the emptiness test trims. Dates compare as the stored yyyy-MM-dd text, both
// ends included.
class LetterSearchDialog : public QDialog {
    Q_OBJECT
public:
    LetterSearchDialog(AppContext& ctx, TADOClass& refListQuery, const LetterSearchSetup& setup,
                       QWidget* parent = nullptr);
    ~LetterSearchDialog() override;

    DataGrid* resultGrid() const;
    TADOClass& resultQuery() { return *m_findQuery; }

public slots:
    void ChBDateClick();
    void BtnOKClick();
    // Focuses the result row's letter in the main list; the dialog stays open.
    void cxGridTableFindCellDblClick(int row);
    // 导出到Excel… of the result grid's popup.
    void exportResult();

private:
    bool runSearch();

    AppContext& m_ctx;
    TADOClass& m_refListQuery;
    const LetterSearchSetup m_setup;
    std::unique_ptr<Ui::LetterSearchDialog> ui;
    std::unique_ptr<TADOClass> m_findQuery;
};
