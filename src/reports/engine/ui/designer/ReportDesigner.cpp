/*
 * The main designer window: a field tree, the page tabs above the DesignView, and the
 * PropertyPanel side by side, all working on the one DesignDocument m_doc. Menu and toolbar
 * actions are made through addAction(), which files each under its name in m_actions so
 * updateActions() can enable them by name from the selection and the undo stack. Edits go through
 * m_doc.change for one page or m_doc.changeReport for the whole report, each as one undo step. The
 * document's changed and selectionChanged signals and the undo stack's signals keep the title, the
 * actions and the page tabs current. Messages, file choosers, preview and the save question come
 * from the DesignerHost.
 */
#include "ReportDesigner.h"

#include "FieldTree.h"
#include "MemoEditor.h"
#include "PropertyPanel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QMimeData>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace reports::engine {

using namespace DesignEdits;

namespace {

// The MIME type copied objects are put under; paste() ignores clipboard content without it.
const QString ClipboardType = QStringLiteral("application/x-fr3-objects");

} // namespace

ReportDesigner::ReportDesigner(DesignerHost& host, const DesignCatalog& catalog, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint), m_host(host),
      m_catalog(catalog) {
    setObjectName(QStringLiteral("ReportDesigner"));
    resize(1200, 800);
    m_view = new DesignView(m_doc, this);
    m_panel = new PropertyPanel(m_doc, this);
    m_panel->setCatalog(catalog);
    // The panel's edit button opens a MemoEditor on the same catalog. Cancelling returns false and
    // leaves *text as it was.
    m_panel->setTextEditor([this](QString* text) {
        MemoEditor editor(*text, m_catalog, this);
        if (editor.exec() != QDialog::Accepted)
            return false;
        *text = editor.text();
        return true;
    });
    m_tree = new FieldTree(this);
    m_tree->setCatalog(catalog);
    m_pages = new QTabBar(this);
    m_pages->setObjectName(QStringLiteral("PageTabs"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("DesignerStatus"));

    auto* split = new QSplitter(this);
    split->addWidget(m_tree);
    auto* middle = new QWidget(split);
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    middleLayout->addWidget(m_pages);
    middleLayout->addWidget(m_view);
    split->addWidget(middle);
    split->addWidget(m_panel);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 0);
    // Initial widths are 200 for the tree, 720 for the canvas and 280 for the panel. The stretch
    // factors 0/1/0 give only the middle extra space on resize.
    split->setSizes({200, 720, 280});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // buildMenus() appends the menu bar and toolbar to this layout, so it has to run after the
    // layout exists and before the splitter is added, which puts them on top.
    buildMenus();
    layout->addWidget(split, 1);
    auto* statusBar = new QStatusBar(this);
    statusBar->addWidget(m_status, 1);
    layout->addWidget(statusBar);

    // Source for the picture tool. It returns the chosen file's bytes, or nothing when no file was
    // chosen, the file cannot be opened, or QImage cannot decode it. The user is told in the last
    // two cases.
    m_view->setPictureSource([this]() -> QByteArray {
        const QString path = m_host.choosePicture(this);
        if (path.isEmpty())
            return {};
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            m_host.tell(this, QStringLiteral("无法读取图片文件“%1”。").arg(path));
            return {};
        }
        const QByteArray data = f.readAll();
        if (QImage::fromData(data).isNull()) {
            m_host.tell(this, QStringLiteral("“%1”不是可以使用的图片文件。").arg(QFileInfo(path).fileName()));
            return {};
        }
        return data;
    });
    connect(m_view, &DesignView::editRequested, this, [this](const NodePath& path) { editMemo(path); });
    // Shows the cursor position with one decimal and the zoom rounded to a whole percent, e.g.
    // 12.3, 45.0 mm at 100%.
    connect(m_view, &DesignView::cursorMoved, this, [this](const QPointF& mm) {
        m_status->setText(QStringLiteral("位置 %1, %2 mm    缩放 %3%")
                              .arg(mm.x(), 0, 'f', 1)
                              .arg(mm.y(), 0, 'f', 1)
                              .arg(qRound(m_view->zoom())));
    });
    connect(m_tree, &FieldTree::insertRequested, this, [this](const QString& text) { insertIntoMemo(text); });
    // Tab index equals the document's page index. rebuildPageTabs() blocks the tab bar's signals,
    // so refilling it does not switch pages.
    connect(m_pages, &QTabBar::currentChanged, this, [this](int i) { m_doc.setPageIndex(i); });
    connect(&m_doc, &DesignDocument::changed, this, [this] {
        updateTitle();
        updateActions();
    });
    connect(&m_doc, &DesignDocument::selectionChanged, this, &ReportDesigner::updateActions);
    connect(&m_doc.undoStack(), &QUndoStack::cleanChanged, this, &ReportDesigner::updateTitle);
    // A step is on the stack only after it has been applied, so the undo commands follow the stack itself.
    connect(&m_doc.undoStack(), &QUndoStack::indexChanged, this, &ReportDesigner::updateActions);
    updateTitle();
    updateActions();
    // Enter in a property field applies the value and nothing else: the designer has no default button, so
    // no button of the panel (the colour swatches first of all) may become one as it would in a dialog.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

ReportDesigner::~ReportDesigner() {
    // The document goes before the widgets that show it; its undo stack clears itself on the way out.
    disconnect(&m_doc.undoStack(), nullptr, this, nullptr);
    disconnect(&m_doc, nullptr, nullptr, nullptr);
}

// Creates an action owned by the dialog and adds it to the window, so its shortcut works even for
// actions shown in no menu. It also registers the action under name, and action(name) reads it
// back from m_actions.
QAction* ReportDesigner::addAction(const QString& name, const QString& text, const QKeySequence& key,
                                   std::function<void()> run, const QString& icon) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty())
        a->setShortcut(key);
    if (!icon.isEmpty())
        a->setIcon(QIcon::fromTheme(icon));
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    QWidget::addAction(a);
    m_actions.insert(name, a);
    return a;
}

void ReportDesigner::buildMenus() {
    auto* bar = new QMenuBar(this);
    auto* tools = new QToolBar(this);
    tools->setIconSize(QSize(18, 18));
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // layout() is the QVBoxLayout made in the constructor, hence the cast.
    static_cast<QVBoxLayout*>(layout())->addWidget(bar);
    static_cast<QVBoxLayout*>(layout())->addWidget(tools);

    QMenu* file = bar->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(addAction("save", QStringLiteral("保存(&S)"), QKeySequence::Save, [this] { save(); }, "document-save"));
    file->addAction(addAction("saveAs", QStringLiteral("另存为(&A)…"), QKeySequence(), [this] { saveAs(); }, "document-save-as"));
    file->addSeparator();
    file->addAction(addAction("preview", QStringLiteral("预览(&P)"), QKeySequence(Qt::CTRL | Qt::Key_P),
                              [this] { m_host.preview(m_doc.report(), this); }, "document-print-preview"));
    file->addSeparator();
    file->addAction(addAction("close", QStringLiteral("关闭(&C)"), QKeySequence(), [this] { reject(); }, "window-close"));

    QMenu* edit = bar->addMenu(QStringLiteral("编辑(&E)"));
    edit->addAction(addAction("undo", QStringLiteral("撤销(&U)"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { m_doc.undoStack().undo(); },
                              "edit-undo"));
    edit->addAction(addAction("redo", QStringLiteral("重做(&R)"), QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { m_doc.undoStack().redo(); },
                              "edit-redo"));
    edit->addSeparator();
    edit->addAction(addAction("cut", QStringLiteral("剪切(&T)"), QKeySequence(Qt::CTRL | Qt::Key_X), [this] { cutSelection(); }, "edit-cut"));
    edit->addAction(addAction("copy", QStringLiteral("复制(&C)"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] { copySelection(); }, "edit-copy"));
    edit->addAction(addAction("paste", QStringLiteral("粘贴(&P)"), QKeySequence(Qt::CTRL | Qt::Key_V), [this] { paste(); }, "edit-paste"));
    edit->addAction(addAction("duplicate", QStringLiteral("复制一份(&D)"), QKeySequence(Qt::CTRL | Qt::Key_D), [this] { duplicate(); }));
    edit->addAction(addAction("delete", QStringLiteral("删除(&L)"), QKeySequence(Qt::Key_Delete), [this] { deleteSelection(); }, "edit-delete"));
    edit->addSeparator();
    edit->addAction(addAction("selectAll", QStringLiteral("全选(&A)"), QKeySequence(Qt::CTRL | Qt::Key_A), [this] { selectAll(); }));
    edit->addAction(addAction("editText", QStringLiteral("编辑文本(&E)…"), QKeySequence(Qt::Key_F2), [this] {
        if (m_doc.selection().size() == 1)
            editMemo(m_doc.selection().first());
    }));

    QMenu* insert = bar->addMenu(QStringLiteral("插入(&I)"));
    auto* toolGroup = new QActionGroup(this);
    // The tools are exclusive through toolGroup, and Select starts checked. When the view reports
    // toolFinished, the check goes back to Select.
    const QList<std::tuple<const char*, QString, DesignView::Tool, const char*>> toolList = {
        {"toolSelect", QStringLiteral("选择"), DesignView::Tool::Select, "edit-select"},
        {"toolMemo", QStringLiteral("文本"), DesignView::Tool::Memo, "insert-text"},
        {"toolLine", QStringLiteral("线条"), DesignView::Tool::Line, "draw-line"},
        {"toolShape", QStringLiteral("矩形"), DesignView::Tool::Shape, "draw-rectangle"},
        {"toolPicture", QStringLiteral("图片"), DesignView::Tool::Picture, "insert-image"}};
    for (const auto& [name, text, tool, icon] : toolList) {
        QAction* a = addAction(QLatin1String(name), text, QKeySequence(), [this, t = tool] { m_view->setTool(t); },
                               QLatin1String(icon));
        a->setCheckable(true);
        a->setChecked(tool == DesignView::Tool::Select);
        toolGroup->addAction(a);
        insert->addAction(a);
        tools->addAction(a);
    }
    // This also keeps the checked tool in line with the view after a one-shot tool has placed its
    // object.
    connect(m_view, &DesignView::toolFinished, this, [this] { action("toolSelect")->setChecked(true); });
    insert->addSeparator();
    QMenu* bands = insert->addMenu(QStringLiteral("带区(&B)"));
    const QList<std::pair<const char*, BandKind>> bandList = {
        {"bandTitle", BandKind::ReportTitle},   {"bandPageHeader", BandKind::PageHeader},
        {"bandMaster", BandKind::MasterData},   {"bandGroupHeader", BandKind::GroupHeader},
        {"bandGroupFooter", BandKind::GroupFooter}, {"bandPageFooter", BandKind::PageFooter},
        {"bandSummary", BandKind::ReportSummary}, {"bandChild", BandKind::Child}};
    // Each band action is labelled with the caption of its band class, and each calls insertBand()
    // with no dataset or condition, so those are asked for.
    for (const auto& [name, kind] : bandList)
        bands->addAction(addAction(QLatin1String(name), bandCaption(bandClass(kind)), QKeySequence(),
                                   [this, k = kind] { insertBand(k); }));
    tools->addSeparator();

    QMenu* arrange = bar->addMenu(QStringLiteral("排列(&A)"));
    const QList<std::tuple<const char*, QString, Align, const char*>> alignList = {
        {"alignLeft", QStringLiteral("左对齐"), Align::Left, "align-horizontal-left"},
        {"alignRight", QStringLiteral("右对齐"), Align::Right, "align-horizontal-right"},
        {"alignTop", QStringLiteral("顶端对齐"), Align::Top, "align-vertical-top"},
        {"alignBottom", QStringLiteral("底端对齐"), Align::Bottom, "align-vertical-bottom"},
        {"alignCenterH", QStringLiteral("水平居中"), Align::CenterH, "align-horizontal-center"},
        {"alignCenterV", QStringLiteral("垂直居中"), Align::CenterV, "align-vertical-center"},
        {"sameWidth", QStringLiteral("同宽"), Align::SameWidth, ""},
        {"sameHeight", QStringLiteral("同高"), Align::SameHeight, ""}};
    for (const auto& [name, text, how, icon] : alignList) {
        QAction* a = addAction(QLatin1String(name), text, QKeySequence(), [this, h = how] { alignSelection(h); },
                               QLatin1String(icon));
        arrange->addAction(a);
        // Entries with an empty icon name (same width, same height) go only into the menu, not the
        // toolbar.
        if (*icon)
            tools->addAction(a);
    }
    arrange->addSeparator();
    arrange->addAction(addAction("toFront", QStringLiteral("置于顶层"), QKeySequence(), [this] { orderSelection(true); }, "go-top"));
    arrange->addAction(addAction("toBack", QStringLiteral("置于底层"), QKeySequence(), [this] { orderSelection(false); }, "go-bottom"));

    QMenu* view = bar->addMenu(QStringLiteral("视图(&V)"));
    view->addAction(addAction("zoomFit", QStringLiteral("适合页宽"), QKeySequence(), [this] { m_view->zoomFit(); }, "zoom-fit-width"));
    view->addAction(addAction("zoom100", QStringLiteral("100%"), QKeySequence(Qt::CTRL | Qt::Key_0), [this] { m_view->setZoom(100); },
                              "zoom-original"));
    view->addAction(addAction("zoomIn", QStringLiteral("放大"), QKeySequence::ZoomIn, [this] { m_view->zoomBy(1); }, "zoom-in"));
    view->addAction(addAction("zoomOut", QStringLiteral("缩小"), QKeySequence::ZoomOut, [this] { m_view->zoomBy(-1); }, "zoom-out"));
    view->addSeparator();
    // The grid and snap actions run nothing when triggered. Both start checked, and toggled passes
    // each new state straight to the view.
    QAction* grid = addAction("grid", QStringLiteral("显示网格"), QKeySequence(), [] {});
    grid->setCheckable(true);
    grid->setChecked(true);
    connect(grid, &QAction::toggled, m_view, &DesignView::setGridVisible);
    QAction* snap = addAction("snap", QStringLiteral("对齐网格"), QKeySequence(), [] {});
    snap->setCheckable(true);
    snap->setChecked(true);
    connect(snap, &QAction::toggled, m_view, &DesignView::setSnapToGrid);
    view->addAction(grid);
    view->addAction(snap);
    auto* stepGroup = new QActionGroup(this);
    // The 1 mm and 5 mm grid steps are exclusive and 1 mm starts checked. The view's step is set
    // only when one of them is triggered.
    for (const double step : {1.0, 5.0}) {
        QAction* a = addAction(step == 1 ? "grid1" : "grid5", QStringLiteral("网格 %1 mm").arg(step), QKeySequence(),
                               [this, step] { m_view->setGridStep(step); });
        a->setCheckable(true);
        a->setChecked(step == 1);
        stepGroup->addAction(a);
        view->addAction(a);
    }
    tools->addSeparator();
    // These toolbar entries reuse actions by name, so each name must match one created above for
    // action() to find it.
    for (const char* name : {"zoomFit", "zoom100", "zoomIn", "zoomOut"})
        tools->addAction(action(QLatin1String(name)));
    tools->addSeparator();
    for (const char* name : {"save", "undo", "redo", "preview"})
        tools->addAction(action(QLatin1String(name)));
}

// On a load failure the host shows the error and false is returned. With no reportName, the title
// uses the file name without its last suffix, e.g. sales.month.fr3 gives sales.month.
bool ReportDesigner::open(const QString& path, const QString& reportName) {
    QString error;
    if (!m_doc.load(path, &error)) {
        m_host.tell(this, error);
        return false;
    }
    m_reportName = reportName.isEmpty() ? QFileInfo(path).completeBaseName() : reportName;
    rebuildPageTabs();
    updateTitle();
    return true;
}

void ReportDesigner::setReport(const ReportTemplate& report, const QString& path, const QString& reportName) {
    m_doc.setTemplate(report, path);
    m_reportName = reportName;
    rebuildPageTabs();
    updateTitle();
}

// Refills the tabs with signals blocked, so removing and adding tabs does not change the
// document's page. Unnamed pages are numbered by their count among unnamed pages only: pages named
// A, blank, blank get tabs A, 1 and 2. The bar is hidden when there is only one page.
void ReportDesigner::rebuildPageTabs() {
    const QSignalBlocker block(m_pages);
    while (m_pages->count() > 0)
        m_pages->removeTab(0);
    int n = 0;
    for (const TemplateNode* p : m_doc.report().pages())
        m_pages->addTab(p->name().isEmpty() ? QStringLiteral("第 %1 页").arg(++n) : p->name());
    m_pages->setCurrentIndex(m_doc.pageIndex());
    m_pages->setVisible(m_pages->count() > 1);
}

void ReportDesigner::updateTitle() {
    // A trailing " *" marks unsaved changes, read from m_doc.isModified().
    setWindowTitle(QStringLiteral("报表设计 - %1%2").arg(m_reportName, m_doc.isModified() ? QStringLiteral(" *") : QString()));
}

// Copy, cut, duplicate and the two ordering actions need at least one selected object. Delete
// needs any selection, a band included. The align and same-size actions need two objects or more.
// When the tab count no longer matches the document's page count, the tabs are rebuilt.
void ReportDesigner::updateActions() {
    const QList<NodePath> objects = m_doc.selectedObjects();
    const bool any = !m_doc.selection().isEmpty();
    for (const char* name : {"copy", "cut", "duplicate", "toFront", "toBack"})
        action(QLatin1String(name))->setEnabled(!objects.isEmpty());
    action("delete")->setEnabled(any);
    for (const char* name : {"alignLeft", "alignRight", "alignTop", "alignBottom", "alignCenterH", "alignCenterV", "sameWidth", "sameHeight"})
        action(QLatin1String(name))->setEnabled(objects.size() >= 2);
    action("undo")->setEnabled(m_doc.undoStack().canUndo());
    action("redo")->setEnabled(m_doc.undoStack().canRedo());
    action("undo")->setToolTip(QStringLiteral("撤销 %1").arg(m_doc.undoStack().undoText()));
    action("redo")->setToolTip(QStringLiteral("重做 %1").arg(m_doc.undoStack().redoText()));
    if (m_pages->count() != m_doc.pageCount())
        rebuildPageTabs();
}

// With no file path yet, saving becomes saveAs(). A failed save shows the host's error and returns
// false.
bool ReportDesigner::save() {
    if (m_doc.filePath().isEmpty())
        return saveAs();
    QString error;
    if (!m_doc.save(m_doc.filePath(), &error)) {
        m_host.tell(this, error);
        return false;
    }
    m_savedOnce = true;
    updateTitle();
    return true;
}

// The chooser starts from the current path, and an empty answer means it was cancelled. A
// successful save sets m_savedOnce, as save() does.
bool ReportDesigner::saveAs() {
    const QString path = m_host.chooseSaveAs(this, m_doc.filePath());
    if (path.isEmpty())
        return false;
    QString error;
    if (!m_doc.save(path, &error)) {
        m_host.tell(this, error);
        return false;
    }
    m_savedOnce = true;
    updateTitle();
    return true;
}

// An unmodified document closes without asking. Yes closes only if the save succeeds, so a
// cancelled Save As keeps the window open; No closes without saving, and Cancel keeps it open.
bool ReportDesigner::maybeClose() {
    if (!m_doc.isModified())
        return true;
    switch (m_host.askSaveChanges(this, m_reportName)) {
    case DesignerHost::Answer::Yes: return save();
    case DesignerHost::Answer::No: return true;
    case DesignerHost::Answer::Cancel: return false;
    }
    return false;
}

// An edit still in progress is cancelled before the save question is asked.
void ReportDesigner::reject() {
    if (m_doc.isLive())
        m_doc.cancelLive();
    if (maybeClose())
        QDialog::reject();
}

void ReportDesigner::keyPressEvent(QKeyEvent* event) {
    // Esc lets go of the selection first; only with nothing chosen does it close the window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_doc.isLive()) {
            m_doc.cancelLive();
            event->accept();
            return;
        }
        if (m_view->tool() != DesignView::Tool::Select) {
            m_view->setTool(DesignView::Tool::Select);
            action("toolSelect")->setChecked(true);
            event->accept();
            return;
        }
        if (!m_doc.selection().isEmpty()) {
            m_doc.clearSelection();
            event->accept();
            return;
        }
    }
    // Enter that a field has not taken (it has applied its value) goes no further: a dialog would press its
    // default button with it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        return;
    }
    // Esc with nothing to undo reaches QDialog, which calls reject() and so the save question.
    QDialog::keyPressEvent(event);
}

int ReportDesigner::targetBand() const {
    // The chosen band, or the band of the first chosen object.
    for (const NodePath& p : m_doc.selection())
        if (const TemplateNode* n = m_doc.node(p.mid(0, 1)); n && isBand(*n))
            return p.first();
    // Returns the first band met in selection order, or -1 when no selected path starts in a band,
    // e.g. only objects lying directly on the page, or no selection.
    return -1;
}

// An editable list of the catalog's dataset names with the first preselected. Cancel or a blank
// entry returns an empty string, which insertBand() treats as giving up.
QString ReportDesigner::askDataset() {
    QStringList names;
    for (const DesignCatalog::Dataset& d : m_catalog.datasets)
        names << d.name;
    bool ok = false;
    const QString chosen = QInputDialog::getItem(this, QStringLiteral("主数据"), QStringLiteral("数据集："), names, 0,
                                                 true, &ok);
    return ok ? chosen.trimmed() : QString();
}

// Cancel or blank text returns an empty string, which stops a group header from being inserted.
QString ReportDesigner::askCondition() {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("分组页眉"),
                                               QStringLiteral("分组条件（如 frxDBDatasetRef.\"Transactor\"）："),
                                               QLineEdit::Normal, QString(), &ok);
    return ok ? text.trimmed() : QString();
}

// A master data band needs a dataset and a group header a condition. Missing ones are asked for,
// and a cancelled or blank answer stops before any change. addBand() places the band relative to
// the target band and returns its path, or an empty path when it cannot. An empty path makes
// changeReport fail, and the new band becomes the selection on success.
bool ReportDesigner::insertBand(BandKind kind, const QString& datasetIn, const QString& conditionIn) {
    QString dataset = datasetIn;
    QString condition = conditionIn;
    if (kind == BandKind::MasterData && dataset.isEmpty()) {
        dataset = askDataset();
        if (dataset.isEmpty())
            return false;
    }
    if (kind == BandKind::GroupHeader && condition.isEmpty()) {
        condition = askCondition();
        if (condition.isEmpty())
            return false;
    }
    const int pageChild = m_doc.pageChild();
    const int band = targetBand();
    NodePath added;
    const bool ok = m_doc.changeReport(QStringLiteral("插入带区"), [&](ReportTemplate& report) {
        added = addBand(report, pageChild, kind, band >= 0 ? NodePath{band} : NodePath{}, dataset, condition);
        return !added.isEmpty();
    });
    if (ok) {
        m_doc.setSelection({added});
        return true;
    }
    QString why;
    switch (kind) {
    case BandKind::GroupHeader:
    // The message shown after a failure depends only on the band kind.
    case BandKind::GroupFooter: why = QStringLiteral("请先添加主数据带区，分组带区要放在主数据带区的上下。"); break;
    case BandKind::Child: why = QStringLiteral("请先选中一个带区，子带区接在它的下面。"); break;
    default: why = QStringLiteral("页面上已经有%1，每页只能有一个。").arg(bandCaption(bandClass(kind))); break;
    }
    m_host.tell(this, why);
    return false;
}

// Removes everything selected, bands included, as one undo step, and hands the empty list none to
// change() along with it.
bool ReportDesigner::deleteSelection() {
    const QList<NodePath> sel = m_doc.selection();
    if (sel.isEmpty())
        return false;
    const QList<NodePath> none;
    return m_doc.change(QStringLiteral("删除"), [&](TemplateNode& page) {
        removeNodes(page, sel);
        return true;
    }, &none);
}

// copyNodes() serialises the selection. Empty data leaves the clipboard untouched and returns
// false. A new copy resets m_pasteCount so its first paste is offset by 2 mm again, and the
// clipboard takes ownership of the QMimeData.
bool ReportDesigner::copySelection() {
    const TemplateNode* page = m_doc.page();
    if (!page)
        return false;
    const QByteArray data = copyNodes(*page, m_doc.selection());
    if (data.isEmpty())
        return false;
    auto* mime = new QMimeData;
    mime->setData(ClipboardType, data);
    QApplication::clipboard()->setMimeData(mime);
    m_pasteCount = 0;
    return true;
}

// Copies first and gives up if that fails. The removal then keeps only paths whose nodes are
// objects, so a selected band stays on the page.
bool ReportDesigner::cutSelection() {
    if (!copySelection())
        return false;
    const QList<NodePath> objects = m_doc.selection();
    const QList<NodePath> none;
    return m_doc.change(QStringLiteral("剪切"), [&](TemplateNode& page) {
        QList<NodePath> only;
        for (const NodePath& p : objects)
            if (const TemplateNode* n = DesignDocument::nodeIn(page, p); n && isObject(*n))
                only.append(p);
        removeNodes(page, only);
        return true;
    }, &none);
}

// The offset grows by 2 mm on both axes with each paste of the same copy: 2, 4, 6 and so on.
bool ReportDesigner::paste() {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(ClipboardType))
        return false;
    const QByteArray data = mime->data(ClipboardType);
    // Each paste of the same copy lands a little lower and to the right, so copies do not hide each other.
    ++m_pasteCount;
    return pasteAsStep(QStringLiteral("粘贴"), data, QPointF(2.0 * m_pasteCount, 2.0 * m_pasteCount));
}

// Duplicating bypasses the clipboard, always offsets by 2 mm and leaves m_pasteCount alone.
bool ReportDesigner::duplicate() {
    const TemplateNode* page = m_doc.page();
    if (!page)
        return false;
    const QByteArray data = copyNodes(*page, m_doc.selection());
    if (data.isEmpty())
        return false;
    return pasteAsStep(QStringLiteral("复制一份"), data, QPointF(2, 2));
}

// pasteNodes() gets the target band, or -1 when there is none. An empty result aborts the step,
// and on success the pasted paths become the selection.
bool ReportDesigner::pasteAsStep(const QString& step, const QByteArray& data, const QPointF& offset) {
    const int pageChild = m_doc.pageChild();
    const int band = targetBand();
    QList<NodePath> added;
    const bool ok = m_doc.changeReport(step, [&](ReportTemplate& report) {
        added = pasteNodes(report, pageChild, data, band, offset);
        return !added.isEmpty();
    });
    if (ok)
        m_doc.setSelection(added);
    return ok;
}

// The step is kept only when align() reports a change.
bool ReportDesigner::alignSelection(Align how) {
    const QList<NodePath> sel = m_doc.selection();
    return m_doc.change(QStringLiteral("对齐"), [&](TemplateNode& page) { return align(page, sel, how); });
}

// bringToFront() returns the nodes' new paths, which become the selection because reordering
// shifts the indexes. An empty result aborts the step.
bool ReportDesigner::orderSelection(bool front) {
    const QList<NodePath> sel = m_doc.selection();
    QList<NodePath> after;
    const bool ok = m_doc.change(front ? QStringLiteral("置于顶层") : QStringLiteral("置于底层"), [&](TemplateNode& page) {
        after = bringToFront(page, sel, front);
        return !after.isEmpty();
    });
    if (ok)
        m_doc.setSelection(after);
    return ok;
}

// Selects every object on the current page, both those directly on it (path {i}) and those inside
// bands (path {i, j}). Bands themselves are not selected. For example, a title band with two memos
// plus a loose line gives three paths.
void ReportDesigner::selectAll() {
    const TemplateNode* page = m_doc.page();
    if (!page)
        return;
    QList<NodePath> all;
    for (int i = 0; i < page->children().size(); ++i) {
        const TemplateNode& c = page->children().at(i);
        if (isObject(c))
            all.append(NodePath{i});
        else if (isBand(c))
            for (int j = 0; j < c.children().size(); ++j)
                if (isObject(c.children().at(j)))
                    all.append(NodePath{i, j});
    }
    m_doc.setSelection(all);
}

// Appends text to the end of one selected TfrxMemoView's text. The current text is Text, falling
// back to Memo.Text. The change goes through the panel's setText(), so it is one undo step and
// drops the Memo.Text key.
bool ReportDesigner::insertIntoMemo(const QString& text) {
    const QList<NodePath>& sel = m_doc.selection();
    if (sel.size() != 1) {
        m_host.tell(this, QStringLiteral("请先选中一个文本对象，或把字段、变量拖到页面上。"));
        return false;
    }
    const TemplateNode* n = m_doc.node(sel.first());
    if (!n || !n->isClass(QStringLiteral("TfrxMemoView"))) {
        m_host.tell(this, QStringLiteral("请先选中一个文本对象，或把字段、变量拖到页面上。"));
        return false;
    }
    return m_panel->setText(n->value(QStringLiteral("Text"), n->value(QStringLiteral("Memo.Text"))) + text);
}

// Accepts both memo classes. The node is selected first because the panel's setText() edits the
// selection, so the new text reaches exactly this node. Cancelling changes nothing and returns
// false.
bool ReportDesigner::editMemo(const NodePath& path) {
    const TemplateNode* n = m_doc.node(path);
    if (!n || !(n->isClass(QStringLiteral("TfrxMemoView")) || n->isClass(QStringLiteral("TfrxSysMemoView"))))
        return false;
    m_doc.setSelection({path});
    MemoEditor editor(n->value(QStringLiteral("Text"), n->value(QStringLiteral("Memo.Text"))), m_catalog, this);
    if (editor.exec() != QDialog::Accepted)
        return false;
    return m_panel->setText(editor.text());
}

} // namespace reports::engine
