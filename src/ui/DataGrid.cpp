#include "DataGrid.h"

#include "GridFooter.h"
#include "GridItemDelegate.h"
#include "GridSummaries.h"
#include "RecordSetModel.h"
#include "RowNumberHeader.h"
#include "Skin.h"
#include "db/RecordSet.h"

#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>

DataGrid::DataGrid(QWidget* parent) : QTableView(parent) {
    m_rowNumbers = new RowNumberHeader(this);
    setVerticalHeader(m_rowNumbers);
    m_rowNumbers->setSectionResizeMode(QHeaderView::Fixed);
    m_rowNumbers->setMinimumSectionSize(1);
    m_rowNumbers->setDefaultSectionSize(dataRowHeight());
    m_rowNumbers->setFixedWidth(25);

    QHeaderView* columns = horizontalHeader();
    columns->setSectionsMovable(false);
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setSortIndicatorShown(false);
    columns->setStretchLastSection(false);
    columns->setDefaultAlignment(Qt::AlignCenter);
    columns->setSectionResizeMode(QHeaderView::Interactive);

    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(false);
    setAcceptDrops(false);
    setTabKeyNavigation(false); // Tab leaves the grid, as in every dialog of the program
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setItemDelegate(new GridItemDelegate(this));

    m_scrollTimer.setSingleShot(true);
    m_scrollTimer.setInterval(0);
    connect(&m_scrollTimer, &QTimer::timeout, this, &DataGrid::scrollToCurrent);

    m_footer = new GridFooter(columns, this);
    m_footer->hide();
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
}

DataGrid::~DataGrid() {
    // A model given to the grid may outlive it: nothing of the grid may hear from it any more. A model the
    // grid made goes first, while the view is still whole.
    unbind();
    if (m_ownsModel && m_model) {
        RecordSetModel* own = m_model;
        m_model = nullptr;
        QTableView::setModel(nullptr);
        delete own;
    }
}

RecordSet* DataGrid::recordSet() const {
    return m_model ? m_model->recordSet() : nullptr;
}

RecordSetModel* DataGrid::bind(RecordSet& rows, const QList<GridColumn>& columns) {
    auto* model = new RecordSetModel(rows, columns, this);
    setRecordSetModel(model);
    m_ownsModel = true;
    return model;
}

void DataGrid::unbind() {
    if (m_model) {
        disconnect(m_model, nullptr, this, nullptr);
        if (RecordSet* rows = m_model->recordSet())
            disconnect(rows, nullptr, this, nullptr);
    }
    if (m_summaries) {
        m_footer->setSummaries(nullptr);
        delete m_summaries;
        m_summaries = nullptr;
    }
    m_structureChanging = 0;
}

void DataGrid::setRecordSetModel(RecordSetModel* model) {
    if (model == m_model)
        return;
    unbind();
    RecordSetModel* old = m_model;
    const bool ownedOld = m_ownsModel;
    m_model = model;
    m_ownsModel = false;

    // The view moves its own current row while rows come and go; those moves are not the user's choice. These
    // connections are made before the view's own, so they are heard first.
    if (model) {
        auto begin = [this] { ++m_structureChanging; };
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, begin);
    }
    QTableView::setModel(model);
    if (old && ownedOld)
        delete old;
    if (!model) {
        m_footerVisible = false;
        updateGeometries();
        return;
    }
    // ... and these after the view's own, so they are heard last.
    auto end = [this] { m_structureChanging = std::max(0, m_structureChanging - 1); };
    connect(model, &QAbstractItemModel::rowsInserted, this, end);
    connect(model, &QAbstractItemModel::rowsRemoved, this, end);
    connect(model, &QAbstractItemModel::modelReset, this, end);
    // Columns fitted to their texts follow the texts.
    const auto refit = [this] {
        if (m_fitWidth)
            fitColumns();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, refit);
    connect(model, &QAbstractItemModel::rowsRemoved, this, refit);
    connect(model, &QAbstractItemModel::modelReset, this, refit);
    connect(model, &QAbstractItemModel::layoutChanged, this, refit);
    connect(model, &QAbstractItemModel::dataChanged, this, refit);

    const QList<GridColumn>& columns = model->columns();
    for (qsizetype c = 0; c < columns.size(); ++c) {
        setColumnWidth(int(c), columns[c].width);
        setColumnHidden(int(c), columns[c].hidden);
    }

    if (RecordSet* rows = model->recordSet()) {
        m_summaries = new GridSummaries(*rows, columns, this);
        if (!m_markedRows.isEmpty())
            m_summaries->setMarkedRows(m_markedRows);
        m_footer->setSummaries(m_summaries);
        connect(rows, &RecordSet::currentChanged, this, &DataGrid::followRecordSet);
        followRecordSet(rows->currentRow());
    }
    setFooterVisible(m_summaries && m_summaries->hasSummaries());
    if (m_fitWidth)
        fitColumns();
}

void DataGrid::setModel(QAbstractItemModel* model) {
    if (auto* records = qobject_cast<RecordSetModel*>(model)) {
        setRecordSetModel(records);
        return;
    }
    setRecordSetModel(nullptr);
    QTableView::setModel(model);
}

int DataGrid::currentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

int DataGrid::firstVisibleColumn() const {
    const QHeaderView* columns = horizontalHeader();
    for (int visual = 0; visual < columns->count(); ++visual) {
        const int logical = columns->logicalIndex(visual);
        if (!columns->isSectionHidden(logical))
            return logical;
    }
    return 0;
}

// The result set moved: select its row here at once, and bring it into view once the moves stop. A report
// walks every row with First/Next; scrolling the painted view at each step would cost far more than the walk.
void DataGrid::followRecordSet(int row) {
    if (!m_model || !selectionModel())
        return;
    QScopedValueRollback<bool> guard(m_following, true);
    if (row < 0 || row >= m_model->rowCount()) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex current = currentIndex();
    const int column = current.isValid() ? current.column() : firstVisibleColumn();
    if (current.row() != row || !selectionModel()->isRowSelected(row, QModelIndex())) {
        const bool autoScrolling = hasAutoScroll();
        setAutoScroll(false);
        selectionModel()->setCurrentIndex(m_model->index(row, column),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        setAutoScroll(autoScrolling);
    }
    m_scrollTimer.start();
}

void DataGrid::scrollToCurrent() {
    const QModelIndex current = currentIndex();
    if (current.isValid())
        scrollTo(current);
}

void DataGrid::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    // A grid on a page that was not shown followed the result set without scrolling.
    m_scrollTimer.start();
}

// The user (or the owner's code) chose a row here: move the result set there, or take the choice back when
// the result set refuses to move (an edit that cannot be posted).
void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (m_indicator == Indicator::Plain)
        m_rowNumbers->viewport()->update();
    RecordSet* rows = recordSet();
    if (m_following || m_structureChanging > 0 || !rows || !current.isValid())
        return;
    if (current.row() == rows->currentRow())
        return;
    if (rows->moveTo(current.row()))
        return;
    // Taken back once the mouse or key event that made the choice has finished selecting, or else it would
    // select the refused row after us.
    if (!m_revertPending) {
        m_revertPending = true;
        QMetaObject::invokeMethod(this, &DataGrid::revertToRecordSet, Qt::QueuedConnection);
    }
}

void DataGrid::revertToRecordSet() {
    if (!m_revertPending)
        return;
    m_revertPending = false;
    if (RecordSet* rows = recordSet())
        followRecordSet(rows->currentRow());
}

void DataGrid::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    revertToRecordSet();
}

void DataGrid::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    revertToRecordSet();
}

void DataGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    revertToRecordSet();
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    QTableView::keyPressEvent(event);
    revertToRecordSet();
}

QString DataGrid::columnCaption(int position) const {
    if (!m_model || position < 0 || position >= m_model->columnCount())
        return QString();
    return m_model->column(position).caption;
}

int DataGrid::columnCount() const {
    return m_model ? m_model->columnCount() : 0;
}

void DataGrid::setColumnCaption(int position, const QString& caption) {
    if (m_model)
        m_model->setCaption(position, caption);
}

bool DataGrid::applyColumnLayout(int position, int width, const QString& caption, bool visible) {
    if (position < 0 || position >= columnCount())
        return false;
    setColumnCaption(position, caption);
    // A hidden section remembers the width it is given and takes it when shown again.
    if (visible)
        setColumnHidden(position, false);
    if (width >= 1)
        setColumnWidth(position, width);
    if (!visible)
        setColumnHidden(position, true);
    if (m_fitWidth)
        fitColumns();
    return true;
}

void DataGrid::setColumnsFitWidth(bool on) {
    m_fitWidth = on;
    horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Fixed : QHeaderView::Interactive);
    if (on)
        fitColumns();
    else if (m_model)
        for (int c = 0; c < m_model->columnCount(); ++c)
            setColumnWidth(c, m_model->column(c).width);
}

// Each column is at least as wide as its caption and its longest cell, so that no text is cut; the room left
// over is shared in proportion to the columns' given widths. Columns whose texts need more than the grid has
// keep their widths and the grid scrolls sideways.
void DataGrid::fitColumns() {
    if (!m_model)
        return;
    const int available = viewport()->width();
    const int count = m_model->columnCount();
    QList<int> need(count, 0);
    int total = 0;
    for (int c = 0; c < count; ++c) {
        if (isColumnHidden(c))
            continue;
        total += std::max(1, m_model->column(c).width);
        need[c] = textWidthOfColumn(c);
    }
    if (total <= 0 || available <= 0)
        return;
    // Columns whose share is narrower than their texts take what they need; the others share the rest. A
    // column that takes its need narrows the others' shares, so this repeats until no column changes side.
    QList<bool> fixed(count, false);
    int weights = total;
    int rest = available;
    for (bool changed = true; changed;) {
        changed = false;
        for (int c = 0; c < count; ++c) {
            if (isColumnHidden(c) || fixed[c])
                continue;
            const int weight = std::max(1, m_model->column(c).width);
            if (weights > 0 && qint64(weight) * rest / weights < need[c]) {
                fixed[c] = true;
                weights -= weight;
                rest -= need[c];
                changed = true;
            }
        }
    }
    int last = -1;
    for (int c = 0; c < count; ++c)
        if (!isColumnHidden(c) && !fixed[c])
            last = c;
    int used = 0;
    for (int c = 0; c < count; ++c) {
        if (isColumnHidden(c))
            continue;
        int w = need[c];
        if (!fixed[c]) {
            const int weight = std::max(1, m_model->column(c).width);
            w = c == last ? rest - used : int(qint64(weight) * rest / weights);
            used += w;
            w = std::max(w, need[c]);
        }
        if (columnWidth(c) != w)
            setColumnWidth(c, std::max(1, w));
    }
}

// The width a column's caption and cells need: the header's own measure of its section, and each cell's text in
// the font its row is drawn with plus the cell's clearance (GridItemDelegate keeps 2 pixels on each side) and
// the grid line. Long lists are measured on their first rows only.
int DataGrid::textWidthOfColumn(int column) const {
    int width = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sectionSizeHint(column);
    const int rows = std::min(m_model->rowCount(), 2000);
    const int clearance = 4 + (showGrid() ? 1 : 0);
    for (int row = 0; row < rows; ++row) {
        const QString text = m_model->index(row, column).data(Qt::DisplayRole).toString();
        if (!text.isEmpty())
            width = std::max(width, QFontMetrics(cellLook(row, false).font).horizontalAdvance(text) + clearance);
    }
    return width;
}

void DataGrid::setContextMenu(QMenu* menu) {
    setContextMenuPolicy(Qt::CustomContextMenu);
    disconnect(this, &QWidget::customContextMenuRequested, nullptr, nullptr);
    if (menu)
        connect(this, &QWidget::customContextMenuRequested, menu,
                [this, menu](const QPoint& at) { menu->popup(viewport()->mapToGlobal(at)); });
}

void DataGrid::setEmptyText(const QString& text) {
    m_emptyText = text;
    viewport()->update();
}

void DataGrid::setRowStyle(RowStyleHook hook) {
    m_rowStyle = std::move(hook);
    viewport()->update();
}

std::optional<GridRowStyle> DataGrid::rowStyle(int row) const {
    RecordSet* rows = recordSet();
    if (!m_rowStyle || !rows || row < 0 || row >= rows->recordCount())
        return std::nullopt;
    return m_rowStyle(*rows, row);
}

DataGrid::CellLook DataGrid::cellLook(int row, bool selected) const {
    CellLook look{font(), palette().color(QPalette::Text), QColor()};
    if (const std::optional<GridRowStyle> style = rowStyle(row)) {
        if (style->font)
            look.font = *style->font;
        if (style->text.isValid())
            look.text = style->text;
        if (style->background.isValid())
            look.background = style->background;
    }
    // The selection colours win over a row's colours; its font stays, so a struck-out row is still seen as
    // one.
    if (selected) {
        if (hasFocus()) {
            look.background = Skin::selectedRowColor();
            look.text = QColor(0, 0, 128);
        } else {
            look.background = Skin::selectedRowInactiveColor();
            look.text = QColor(0, 0, 0);
        }
    }
    return look;
}

void DataGrid::setIndicator(Indicator mode, int width) {
    m_indicator = mode;
    m_rowNumbers->setShowNumbers(mode == Indicator::RowNumbers);
    m_rowNumbers->setFixedWidth(std::max(1, width));
    m_rowNumbers->setVisible(mode != Indicator::None);
    updateGeometries();
}

void DataGrid::setFooterVisible(bool on) {
    m_footerVisible = on;
    updateGeometries();
}

void DataGrid::setMarkedRows(const MarkedRows& marked) {
    m_markedRows = marked;
    if (m_summaries)
        m_summaries->setMarkedRows(marked);
}

QString DataGrid::footerText(int position) const {
    return m_summaries ? m_summaries->text(position) : QString();
}

// QTableView lays out its headers and scroll ranges for a viewport that reaches the bottom of the frame; the
// footer row takes a strip off that bottom, so the row indicator and the scroll ranges are fitted again to
// the shorter viewport.
void DataGrid::updateGeometries() {
    if (m_layingOut)
        return;
    QScopedValueRollback<bool> guard(m_layingOut, true);
    QTableView::updateGeometries();
    if (!m_footer) // still being built
        return;
    const int footerHeight = m_footerVisible ? m_footer->preferredHeight() : 0;
    QMargins margins = viewportMargins();
    if (margins.bottom() != footerHeight) {
        margins.setBottom(footerHeight);
        setViewportMargins(margins);
    }
    if (footerHeight > 0) {
        const QRect vg = viewport()->geometry();
        const bool indicator = !m_rowNumbers->isHidden();
        const int indicatorWidth = indicator ? m_rowNumbers->width() : 0;
        if (indicator)
            m_rowNumbers->setGeometry(m_rowNumbers->x(), vg.top(), indicatorWidth, vg.height());
        m_footer->setIndicatorWidth(indicatorWidth);
        m_footer->setGeometry(vg.left() - indicatorWidth, vg.bottom() + 1, vg.width() + indicatorWidth,
                              footerHeight);
        m_footer->show();
        fitScrollRanges();
    } else {
        m_footer->hide();
    }
    if (m_fitWidth)
        fitColumns();
}

void DataGrid::fitScrollRanges() {
    const QSize size = viewport()->size();
    const QHeaderView* rowsHeader = verticalHeader();
    QScrollBar* vbar = verticalScrollBar();
    if (verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
        const int count = rowsHeader->count();
        int rowsInViewport = 0;
        int height = 0;
        for (int visual = count - 1; visual >= 0; --visual) {
            const int logical = rowsHeader->logicalIndex(visual);
            if (rowsHeader->isSectionHidden(logical))
                continue;
            height += rowsHeader->sectionSize(logical);
            if (height > size.height())
                break;
            ++rowsInViewport;
        }
        rowsInViewport = std::max(rowsInViewport, 1);
        const int visibleRows = count - rowsHeader->hiddenSectionCount();
        vbar->setRange(0, std::max(0, visibleRows - rowsInViewport));
        vbar->setPageStep(rowsInViewport);
        vbar->setSingleStep(1);
    } else {
        vbar->setPageStep(size.height());
        vbar->setRange(0, std::max(0, rowsHeader->length() - size.height()));
    }
    if (horizontalScrollMode() == QAbstractItemView::ScrollPerPixel) {
        QScrollBar* hbar = horizontalScrollBar();
        hbar->setPageStep(size.width());
        hbar->setRange(0, std::max(0, horizontalHeader()->length() - size.width()));
    }
}

void DataGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (m_emptyText.isEmpty() || (m_model && m_model->rowCount() > 0))
        return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(QRect(0, 4, viewport()->width(), dataRowHeight()), Qt::AlignHCenter | Qt::AlignVCenter,
               m_emptyText);
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    revertToRecordSet();
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    // The owner acts on the result set's current row: only when it is the double-clicked one.
    RecordSet* rows = recordSet();
    if (!rows || rows->currentRow() == index.row())
        emit rowDoubleClicked(index.row());
}

void DataGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update(); // the selected row changes colour with the focus
}

void DataGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}
