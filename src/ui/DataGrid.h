#pragma once

#include "GridColumn.h"
#include "GridRowStyle.h"
#include "MarkedRows.h"
#include "RecordSetModel.h"

#include <QList>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <optional>

class GridFooter;
class QMenu;
class GridSummaries;
class RowNumberHeader;

// The program's grid: a read-only table over a result set (through a RecordSetModel) with the look every list
// of the program shares: fixed 19-pixel rows, whole-row single selection in the selection colours (one pair
// while the grid has the focus, another while it has not), a row indicator with row numbers, an optional
// footer row of counts and sums, a row-style hook and a text shown while there are no rows. No sorting,
// filtering, column moving or editing in place.
//
// The grid's current row and the result set's current row are one: choosing a row moves the result set, and
// moving the result set (Locate, Next, an append or a delete) selects and shows the row in every grid bound
// to it. The owner gives it its context menu (setContextMenu) and listens to rowDoubleClicked.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    enum class Indicator {
        RowNumbers, // the row's display position plus one, drawn by RowNumberHeader
        Plain,      // the same cell without numbers; a mark shows the current row
        None
    };
    // What one data cell is drawn with; computed per painted cell.
    struct CellLook {
        QFont font;
        QColor text;
        QColor background; // invalid: the viewport's own background
    };

    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // Shows a result set through a new model owned by the grid; a footer row appears when a column asks for a
    // summary. Binding again replaces the earlier model.
    RecordSetModel* bind(RecordSet& rows, const QList<GridColumn>& columns);
    // Shows an existing model; the grid does not take it over.
    void setRecordSetModel(RecordSetModel* model);
    RecordSetModel* recordSetModel() const { return m_model; }
    // Any other model is shown as a plain table without footer, row style or a shared current row.
    void setModel(QAbstractItemModel* model) override;
    RecordSet* recordSet() const;

    // The grid's current row (the result set's current row), or -1.
    int currentRow() const;

    // Column layout by position (the order of the GridColumn list). Widths and visibility also go through
    // QTableView::setColumnWidth / setColumnHidden.
    int columnCount() const;
    QString columnCaption(int position) const;
    void setColumnCaption(int position, const QString& caption);
    // Sets width, caption and visibility of one column at once, as a stored layout row does. A width below 1
    // keeps the column's width. False, with nothing changed, for a position the grid does not have.
    bool applyColumnLayout(int position, int width, const QString& caption, bool visible);
    // Spreads the columns over the grid's width in proportion to their given widths instead of keeping them,
    // each column at least as wide as its caption and its cells' texts.
    void setColumnsFitWidth(bool on);
    bool columnsFitWidth() const { return m_fitWidth; }

    // The menu a right-click on the grid pops up, where the click was; the owner keeps it.
    void setContextMenu(QMenu* menu);

    // Look
    void setEmptyText(const QString& text);
    QString emptyText() const { return m_emptyText; }
    void setRowStyle(RowStyleHook hook);
    std::optional<GridRowStyle> rowStyle(int row) const;
    CellLook cellLook(int row, bool selected) const;
    void setIndicator(Indicator mode, int width = 25);
    Indicator indicator() const { return m_indicator; }
    RowNumberHeader* rowNumbers() const { return m_rowNumbers; }
    static constexpr int dataRowHeight() { return 19; }

    // Footer row
    void setFooterVisible(bool on);
    bool isFooterVisible() const { return m_footerVisible; }
    QString footerText(int position) const;
    // Rows the footer counts but leaves out of its sums (voided letters); kept when the grid is bound again.
    void setMarkedRows(const MarkedRows& marked);
    GridSummaries* summaries() const { return m_summaries; }
    GridFooter* footer() const { return m_footer; }

signals:
    // A double-click with the left mouse button on a data row.
    void rowDoubleClicked(int row);

protected:
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void unbind();
    void followRecordSet(int row);
    void scrollToCurrent();
    void revertToRecordSet();
    void fitScrollRanges();
    void fitColumns();
    int textWidthOfColumn(int column) const;
    int firstVisibleColumn() const;

    QPointer<RecordSetModel> m_model;
    bool m_ownsModel = false;
    GridSummaries* m_summaries = nullptr;
    GridFooter* m_footer = nullptr;
    RowNumberHeader* m_rowNumbers = nullptr;
    RowStyleHook m_rowStyle;
    MarkedRows m_markedRows;
    QString m_emptyText;
    Indicator m_indicator = Indicator::RowNumbers;
    bool m_footerVisible = false;
    bool m_fitWidth = false;
    QTimer m_scrollTimer;
    bool m_layingOut = false;
    bool m_following = false; // selecting the result set's row: not a choice of the user
    bool m_revertPending = false;
    // Inside a model insert/remove/reset, when the view moves its own current row.
    int m_structureChanging = 0;
};
