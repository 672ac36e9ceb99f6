/*
 * A table view fitted to ColConfigModel. setConfigModel must be used instead of plain setModel so
 * that m_model is set and the column widths are applied. currentChanged asks the model to store
 * the row the focus left, and moves the focus back when storing fails. commitOpenEditor flushes a
 * cell editor still open, and paintEvent draws m_emptyText when there are no rows.
 */
#include "ColConfigGrid.h"

#include "ColConfigModel.h"

#include <QHeaderView>
#include <QPainter>
#include <QTimer>

ColConfigGrid::ColConfigGrid(QWidget* parent) : QTableView(parent) {
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The minimum is lowered so the 19-pixel default is not raised by the style's own minimum.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(19);
    verticalHeader()->setFixedWidth(25);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing a digit start editing the width at once.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(false);
    setWordWrap(false);
}

void ColConfigGrid::setConfigModel(ColConfigModel* model) {
    m_model = model;
    setModel(model);
    // The widths need the model's columns, so they are set after setModel.
    setColumnWidth(ColConfigModel::ShowColumn, 44);
    setColumnWidth(ColConfigModel::NameColumn, 200);
    setColumnWidth(ColConfigModel::WidthColumn, 80);
}

void ColConfigGrid::commitOpenEditor() {
    if (state() != QAbstractItemView::EditingState)
        return;
    // The delegate's editor lives on the viewport; hand its value over as leaving the cell would.
    const QList<QWidget*> editors = viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* editor : editors) {
        // Hidden editors are skipped.
        if (!editor->isVisible())
            continue;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void ColConfigGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // m_reverting stops the snap-back below from storing again. A move within the same row, such
    // as to another column, stores nothing.
    if (m_reverting || !m_model || !previous.isValid() || current.row() == previous.row())
        return;
    // Only the row that holds buffered edits is stored.
    if (m_model->pendingRow() != previous.row())
        return;
    QString error;
    if (m_model->storePending(&error))
        return;
    // The row could not be stored: stay on it with its edits, once the event that moved has finished.
    const int back = previous.row();
    // Deferred with a zero timer, because changing the current index inside currentChanged would
    // fight the move still in progress.
    QTimer::singleShot(0, this, [this, back, error] {
        m_reverting = true;
        // Keeps the current column if there is one, else column 0.
        setCurrentIndex(model()->index(back, currentIndex().isValid() ? currentIndex().column() : 0));
        m_reverting = false;
        emit storeFailed(error);
    });
}

void ColConfigGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // The placeholder is drawn only when text is set and there is no model or no row.
    if (m_emptyText.isEmpty() || (model() && model()->rowCount() > 0))
        return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    // One row high, 4 pixels below the top of the viewport.
    p.drawText(QRect(0, 4, viewport()->width(), 19), Qt::AlignHCenter | Qt::AlignVCenter, m_emptyText);
}
