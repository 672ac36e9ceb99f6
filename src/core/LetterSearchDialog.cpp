/*
 * Implements the search dialog that the letter and power-of-attorney searches share, configured
 * entirely from a LetterSearchSetup. The constructor fills the keyword choices from setup.fields,
 * binds the result grid to the dialog's own query and wires the buttons. BtnOKClick calls
 * runSearch and then reports an empty result. runSearch filters R_RefList of the current account
 * set either by a date range or by a keyword in one column, picked by index from setup.fields. A
 * double-click on a result row locates the same RefNumber in the main letter query, and the grid's
 * popup exports the result.
 */
#include "LetterSearchDialog.h"

#include "ADOClass.h"
#include "AppContext.h"
#include "BlankOutRule.h"
#include "DialogChrome.h"
#include "GridExport.h"
#include "db/RecordSet.h"
#include "ui/BusyCursor.h"
#include "ui/DataGrid.h"
#include "ui/DateTyping.h"
#include "ui/Prompt.h"
#include "ui_LetterSearchDialog.h"

#include <QApplication>
#include <QDate>
#include <QMenu>
#include <QPalette>

LetterSearchDialog::LetterSearchDialog(AppContext& ctx, TADOClass& refListQuery, const LetterSearchSetup& setup,
                                       QWidget* parent)
    : QDialog(parent, FixedDialogFlags),
      m_ctx(ctx), m_refListQuery(refListQuery), m_setup(setup), ui(std::make_unique<Ui::LetterSearchDialog>()) {
    SetUpDialog(*this, *ui);
    setObjectName(setup.objectName);
    setWindowTitle(setup.caption);
    ui->PanelDate->setTitle(setup.datePanel);
    ui->ResultGrid->setObjectName(setup.gridName);
    for (const auto& field : setup.fields)
        ui->ComBoxZD->addItem(field.first);
    // No keyword column is chosen at the start; until the user picks one, a keyword search runs no
    // query.
    ui->ComBoxZD->setCurrentIndex(-1);
    const QDate today = QDate::currentDate();
    ui->DatePStart->setDate(today);
    ui->DatePEnd->setDate(today);
    // Digits typed into a date go section by section, as in the letter editor ("20250101").
    TypeDatesBySection(ui->DatePStart);
    TypeDatesBySection(ui->DatePEnd);

    // A query of the dialog's own, separate from refListQuery, so searching never replaces the
    // main list's rows. It must exist before the grid is bound to its record set just below.
    m_findQuery = std::make_unique<TADOClass>(ctx.connection(), ctx.prompt);
    DataGrid* grid = ui->ResultGrid;
    grid->setIndicator(DataGrid::Indicator::Plain, setup.indicatorWidth);
    grid->setEmptyText(setup.emptyText);
    grid->bind(m_findQuery->Query(), setup.columns);
    // Found voided letters look and count as they do in the main list.
    grid->setRowStyle(BlankOutRule());
    grid->setMarkedRows(VoidedLetters());
    grid->setFooterVisible(true);

    connect(ui->ChBDate, &QCheckBox::clicked, this, &LetterSearchDialog::ChBDateClick);
    connect(ui->BtnOK, &QPushButton::clicked, this, &LetterSearchDialog::BtnOKClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid, &DataGrid::rowDoubleClicked, this, &LetterSearchDialog::cxGridTableFindCellDblClick);

    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("PopupMenuFind"));
    QAction* exportAction = popup->addAction(QStringLiteral("导出到Excel…"));
    exportAction->setObjectName(QStringLiteral("ExportExcel"));
    connect(exportAction, &QAction::triggered, this, &LetterSearchDialog::exportResult);
    grid->setContextMenu(popup);
}

LetterSearchDialog::~LetterSearchDialog() = default;

DataGrid* LetterSearchDialog::resultGrid() const { return ui->ResultGrid; }

// Switches between the two search modes. Turning dates on enables the date pickers, and clears and
// disables the keyword controls so runSearch sees no stale keyword. The keyword box also takes the
// button colour as its background so it looks inactive.
void LetterSearchDialog::ChBDateClick() {
    const bool byDate = ui->ChBDate->isChecked();
    ui->DatePStart->setEnabled(byDate);
    ui->DatePEnd->setEnabled(byDate);
    if (byDate) {
        ui->ComBoxZD->setCurrentIndex(-1);
        ui->TxtFindtext->clear();
    }
    ui->ComBoxZD->setEnabled(!byDate);
    ui->TxtFindtext->setEnabled(!byDate);
    QPalette palette = ui->TxtFindtext->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(byDate ? QPalette::Button : QPalette::Base));
    ui->TxtFindtext->setPalette(palette);
}

void LetterSearchDialog::BtnOKClick() {
    const bool tell = runSearch();
    // A search never run counts as finding nothing.
    if (tell && m_findQuery->Query().recordCount() == 0)
        m_ctx.prompt.information(m_setup.notFound, QStringLiteral("提示"), this);
}

// False when the search ended with its own message, or left an earlier result standing without a word.
bool LetterSearchDialog::runSearch() {
    // Every search is limited to the account set that is open now.
    const int set = m_ctx.CurrentItemID;
    if (ui->ChBDate->isChecked()) {
        const QString format = QStringLiteral("yyyy-MM-dd");
        const BusyCursor busy; // a large account set may take a moment
        // Both dates go in as yyyy-MM-dd text and compare with the stored text. For example,
        // 2025-01-01 to 2025-01-31 includes both end days.
        m_findQuery->Search(QStringLiteral("Select * From R_RefList where ItemID=? and DateStart>=? and DateStart<=?"),
                            {set, ui->DatePStart->date().toString(format), ui->DatePEnd->date().toString(format)});
        return true;
    }
    const QString keyword = ui->TxtFindtext->text();
    // Only this emptiness test trims; the keyword itself is bound untrimmed.
    if (keyword.trimmed().isEmpty()) {
        m_ctx.prompt.information(QStringLiteral("\"关键字\"不能为空，请重新输入后再试？"), QStringLiteral("提示"), this);
        return false;
    }
    const int choice = ui->ComBoxZD->currentIndex();
    // With no valid column chosen, nothing is searched. The result is true only when the standing
    // result is empty, so BtnOKClick reports not-found; an earlier non-empty result stays without
    // a message.
    if (choice < 0 || choice >= m_setup.fields.size())
        return m_findQuery->Query().recordCount() == 0; // no query; an earlier result stays
    // The column comes from the dialog's own table, never from what was typed.
    const QString column = m_setup.fields.at(choice).second;
    const BusyCursor busy;
    m_findQuery->Search(
        QStringLiteral("Select * From R_RefList where ItemID=? and ") + column + QStringLiteral(" like '%' || ? || '%'"),
        {set, keyword});
    return true;
}

void LetterSearchDialog::exportResult() {
    ExportGridToExcel(m_ctx, m_findQuery->Query(), *ui->ResultGrid, m_setup.caption, this);
}

void LetterSearchDialog::cxGridTableFindCellDblClick(int row) {
    RecordSet& found = m_findQuery->Query();
    // Ignores a row outside the result, or a move that fails, so RefNumber is never read from a
    // different record than the one clicked.
    if (row < 0 || row >= found.recordCount() || !found.moveTo(row))
        return;
    const QString number = found.fieldByName(QStringLiteral("RefNumber")).asString();
    // Moves the main list's current record to the first letter with this number.
    m_refListQuery.Query().locate(QStringLiteral("RefNumber"), number);
}
