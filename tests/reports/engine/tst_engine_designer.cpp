// The template designer: every delivered and sample template opens and saves back unchanged, edits are undo
// steps that come back exactly, and a short session of a clerk's edits ends in the file expected.
#include "reports/engine/Fr3Reader.h"
#include "reports/engine/Fr3Writer.h"
#include "reports/engine/MemoTextLayout.h"
#include "reports/engine/ReportEngine.h"
#include "reports/engine/ui/designer/DesignEdits.h"
#include "reports/engine/ui/designer/FieldTree.h"
#include "reports/engine/ui/designer/PropertyPanel.h"
#include "reports/engine/ui/designer/ReportDesigner.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QScrollBar>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <QUndoStack>

using namespace reports::engine;
using DesignEdits::BandKind;

namespace {

// SOURCE_ROOT is a string literal joined to the suffix at compile time, giving the folder of the
// templates that ship with the program.
const QString Delivered = QStringLiteral(SOURCE_ROOT "/data/Report");

// Answers the designer's questions from a scripted list and records what it is told or asked for,
// so that no dialog opens during a test.
class FakeHost : public DesignerHost {
public:
    // Consumed front first, one answer per question. When the list is empty the answer is Cancel,
    // so a close that asks without a scripted answer leaves the window open.
    QList<Answer> answers;
    // Each message the designer shows. Tests count these to check that a refusal says something
    // exactly once.
    QStringList told;
    // Counts the save-changes questions; escapeDropsSelectionBeforeClosing expects none for an
    // unchanged document.
    int asked = 0;
    int previews = 0;
    // Returned as the chosen picture file. pictureFromFile clears it to act as a cancelled choice.
    QString picture;
    QString saveAs;
    Answer askSaveChanges(QWidget*, const QString&) override {
        ++asked;
        return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
    }
    void tell(QWidget*, const QString& text) override { told << text; }
    QString choosePicture(QWidget*) override { return picture; }
    QString chooseSaveAs(QWidget*, const QString&) override { return saveAs; }
    // Only counts calls; no preview window is built.
    void preview(const ReportTemplate&, QWidget*) override { ++previews; }
};

// Two datasets with their fields and two categories of macro variables. The field tree is built
// from these, which is why dropFieldAndVariable finds [{公司名称}] but not [{技术负责人}].
DesignCatalog catalog() {
    DesignCatalog c;
    c.datasets = {{QStringLiteral("frxDBDatasetRef"), {QStringLiteral("RefNumber"), QStringLiteral("ProjectName")}},
                  {QStringLiteral("frxDBDatasetGroup"), {QStringLiteral("Transactor")}}};
    c.categories = {{QStringLiteral("公司信息变量"), {QStringLiteral("{公司名称}")}},
                    {QStringLiteral("介络信报表变量"), {QStringLiteral("{工程名称}"), QStringLiteral("{介绍信编号}")}}};
    return c;
}

// A read that fails only warns and returns the default template, so a later comparison fails
// instead of the test stopping.
ReportTemplate readBack(const QString& path) {
    ReportTemplate t;
    Fr3Reader reader;
    if (!reader.readFile(path, &t))
        qWarning("%s", qPrintable(reader.errorString()));
    return t;
}

// QFile::copy does not overwrite, so any old target is removed first. Owner write permission is
// added because the source may be read-only and the designer must save over the copy.
QString copyTo(const QTemporaryDir& dir, const QString& source, const QString& name) {
    const QString target = dir.filePath(name);
    QFile::remove(target);
    QFile::copy(source, target);
    QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    return target;
}

// The path of the band named `name` on the first page.
// A mouse drag with the left button between two points of the paper, with a first small step so that the
// view sees a drag and not a click.
void dragMm(DesignView* view, QPointF fromMm, QPointF toMm, QPoint firstStep) {
    // toViewport maps paper millimetres to viewport pixels. The positions are rounded to whole
    // pixels, so a drag can land up to half a pixel off the millimetre asked for.
    const QPoint a = view->toViewport(fromMm).toPoint();
    const QPoint b = view->toViewport(toMm).toPoint();
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, a);
    // A press followed straight by the release point could be read as a click; the extra move gets
    // the view past its drag threshold first.
    QTest::mouseMove(view->viewport(), a + firstStep);
    QTest::mouseMove(view->viewport(), b);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, b);
}

// Looks only at direct children of the page and returns the first one whose name matches, as a
// one-element path. An empty path means not found, and callers check for it.
NodePath bandPath(const DesignDocument& doc, const QString& name) {
    const TemplateNode* page = doc.page();
    for (int i = 0; i < page->children().size(); ++i)
        if (page->children().at(i).name() == name)
            return {i};
    return {};
}

// Only bands are kept. They are sorted by their Top attribute, and the sort is stable so bands
// with equal tops keep their order in the file. The result is their class names top to bottom.
QStringList bandOrder(const TemplateNode& page) {
    QList<const TemplateNode*> bands;
    for (const TemplateNode& c : page.children())
        if (DesignEdits::isBand(c))
            bands.append(&c);
    std::stable_sort(bands.begin(), bands.end(), [](const TemplateNode* a, const TemplateNode* b) {
        return a->number(QStringLiteral("Top")) < b->number(QStringLiteral("Top"));
    });
    QStringList classes;
    for (const TemplateNode* b : bands)
        classes << b->className();
    return classes;
}

} // namespace

// QTest runs the private slots in declaration order. Each slot ending in _data supplies rows for
// the slot of the same name without the suffix.
class TestDesigner : public QObject {
    Q_OBJECT

private slots:
    void everyTemplateOpensAndSavesUnchanged_data();
    void everyTemplateOpensAndSavesUnchanged();
    void clerkSessionEndsInExpectedFile();
    void hundredStepsUndoToTheStart();
    void keys_data();
    void keys();
    void escapeDropsSelectionBeforeClosing();
    void closingAsks_data();
    void closingAsks();
    void bandsGoWhereTheyBelong();
    void bandEdgeMovesBandsBelow();
    void copyPasteDuplicateRename();
    void alignAndOrder();
    void dropFieldAndVariable();
    void objectDraggedIntoAnotherBand();
    void mouseResizesObjectAndBand();
    void unknownContentSurvivesEdits();
    void pictureFromFile();
    void propertyPanelEdits();
    void enterInAFieldAppliesAndCtrlSSaves();
    void droppedTextGetsABoxItsTextFits_data();
    void droppedTextGetsABoxItsTextFits();
    void objectPastTheMarginIsMarked();
    void panelNamesKindsInChinese();
};

// One row per .fr3 file in the delivered folder and the samples folder, in name order. Each row is
// named by its file name, so a failure says which template broke.
void TestDesigner::everyTemplateOpensAndSavesUnchanged_data() {
    QTest::addColumn<QString>("path");
    for (const QString& dir : {Delivered, QStringLiteral(SAMPLES_DIR)})
        for (const QFileInfo& f : QDir(dir).entryInfoList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(f.fileName())) << f.absoluteFilePath();
}

// Opens a copy, paints it, selects everything, saves without any edit, and requires the file and
// the in-memory report to equal what the file held before the save.
void TestDesigner::everyTemplateOpensAndSavesUnchanged() {
    QFETCH(QString, path);
    QTemporaryDir dir;
    // The designer saves over the file it opened, so it works on a temporary copy and the tree's
    // template is never written.
    const QString copy = copyTo(dir, path, QStringLiteral("t.fr3"));
    FakeHost host;
    ReportDesigner designer(host, catalog());
    // When opening fails, the messages the designer showed through the host become the failure
    // text.
    QVERIFY2(designer.open(copy, QStringLiteral("样本")), qPrintable(host.told.join('\n')));
    designer.resize(1000, 700);
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    // Grabbing renders the whole window, so every object of the template has to paint without
    // error.
    const QImage shot = designer.grab().toImage();
    QVERIFY(!shot.isNull());
    // Opening and painting alone must not mark the document changed.
    QVERIFY(!designer.document().isModified());
    // Every object of the page is on the canvas (pick one by selecting all).
    designer.selectAll();
    // Objects lying directly on the page count one each, and a band counts its direct object
    // children. Select-all must choose exactly this many.
    int objects = 0;
    for (const TemplateNode& c : designer.document().page()->children())
        objects += DesignEdits::isObject(c) ? 1 : (DesignEdits::isBand(c) ? int(std::count_if(c.children().begin(), c.children().end(),
                                                                                               [](const TemplateNode& n) { return DesignEdits::isObject(n); }))
                                                                           : 0);
    QCOMPARE(designer.document().selection().size(), objects);
    // Read from disk before the save, so the comparison after the save shows that saving an
    // unedited template writes back the same content.
    const ReportTemplate before = readBack(copy);
    QVERIFY(designer.save());
    QCOMPARE(readBack(copy), before);
    QCOMPARE(designer.document().report(), before);
    designer.hide();
}

// Six steps: create, type, move, bold, then undo, undo, redo. The saved file must equal the
// original plus one memo, and the engine must print that memo.
void TestDesigner::clerkSessionEndsInExpectedFile() {
    QTemporaryDir dir;
    const QString file = copyTo(dir, Delivered + QStringLiteral("/介绍信.fr3"), QStringLiteral("介绍信.fr3"));
    const ReportTemplate original = readBack(file);
    FakeHost host;
    ReportDesigner designer(host, catalog());
    QVERIFY(designer.open(file));
    DesignDocument& doc = designer.document();
    const NodePath title = bandPath(doc, QStringLiteral("ReportTitle1"));
    QVERIFY(!title.isEmpty());
    const QRectF band = DesignEdits::pageRectMm(*doc.page(), title);
    // Low in the title band, whatever its height in the delivered form, on a whole millimetre.
    const double down = std::floor(qMax(0.0, qMin(250.0, band.height() - 9)));
    QVERIFY(band.height() >= 9);

    // 1 add a memo, 2 type a text with a macro, 3 move it 5 mm right, 4 make it bold.
    QVERIFY(designer.view()->createObject(DesignView::Tool::Memo, QRectF(band.left() + 20, band.top() + down, 60, 8)));
    QCOMPARE(doc.selection().size(), 1);
    const NodePath memo = doc.selection().first();
    // Placed inside the title band's area, the memo is made a child of that band, so the first
    // path element is the band's index.
    QCOMPARE(memo.first(), title.first());
    const QString name = doc.node(memo)->name();
    QVERIFY(designer.properties()->setText(QStringLiteral("工程：[{工程名称}]")));
    QVERIFY(designer.view()->moveSelection(QPointF(5, 0)));
    QVERIFY(designer.properties()->setFontStyle(1, true));
    // Create, text, move and bold are four separate undo steps.
    QCOMPARE(doc.undoStack().count(), 4);
    QCOMPARE(doc.node(memo)->value(QStringLiteral("Font.Style")), QStringLiteral("1"));
    // Undo twice (bold, move), redo once (move).
    designer.action(QStringLiteral("undo"))->trigger();
    designer.action(QStringLiteral("undo"))->trigger();
    designer.action(QStringLiteral("redo"))->trigger();
    QVERIFY(designer.document().isModified());
    QVERIFY(designer.save());
    QVERIFY(!designer.document().isModified());

    // The file: the original template plus exactly this memo in the title band.
    ReportTemplate expected = original;
    // pageChild is the page's index among the root's children, so the expected template is edited
    // at the same place the designer edited.
    TemplateNode& page = expected.root().children()[doc.pageChild()];
    // Equality with the saved file means the memo holds exactly these values. mmAsPx spells each
    // size the way the writer does, so string values compare equal.
    TemplateNode m(QStringLiteral("TfrxMemoView"));
    m.setValue(QStringLiteral("Name"), name);
    m.setValue(QStringLiteral("Left"), DesignEdits::mmAsPx(25));
    // Top is down and not band.top() + down, because the stored coordinates of an object are
    // relative to its band.
    m.setValue(QStringLiteral("Top"), DesignEdits::mmAsPx(down));
    m.setValue(QStringLiteral("Width"), DesignEdits::mmAsPx(60));
    m.setValue(QStringLiteral("Height"), DesignEdits::mmAsPx(8));
    m.setValue(QStringLiteral("Text"), QStringLiteral("工程：[{工程名称}]"));
    // The new object is expected last among the band's children.
    page.children()[title.first()].children().append(m);
    const ReportTemplate saved = readBack(file);
    QCOMPARE(saved, expected);
    // Undoing bold removes the attribute entirely; it is not written back as another value.
    QVERIFY(!saved.root().findByName(name)->has(QStringLiteral("Font.Style")));

    // And the engine prints it where it was put, with the macro answered.
    ReportEngine engine;
    QVERIFY(engine.loadFromFile(file));
    // Only {工程名称} gets a value; every other name prints as an empty string.
    engine.setValueCallback([](const QString& n, QString*) {
        return n == QStringLiteral("{工程名称}") ? QVariant(QStringLiteral("一号楼")) : QVariant(QString());
    });
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    bool found = false;
    for (const DrawItem& d : engine.pages().first().items)
        if (d.objectName == name) {
            found = true;
            QCOMPARE(d.text, QStringLiteral("工程：一号楼"));
            // The printed rectangle is in page millimetres, so the memo's 25 mm inside the band
            // must come back within 0.01 mm.
            QVERIFY(qAbs(d.rect.left() - (band.left() + 25)) < 0.01);
            QVERIFY(!d.font.bold());
        }
    QVERIFY(found);
}

// 120 small moves of all objects must stay 120 separate undo steps. Undoing them passes back
// through every recorded state to the start, and redoing all of them reaches the last state again.
void TestDesigner::hundredStepsUndoToTheStart() {
    QTemporaryDir dir;
    const QString file = copyTo(dir, Delivered + QStringLiteral("/介绍信登记表.fr3"), QStringLiteral("t.fr3"));
    FakeHost host;
    ReportDesigner designer(host, catalog());
    QVERIFY(designer.open(file));
    DesignDocument& doc = designer.document();
    const ReportTemplate start = doc.report();
    designer.selectAll();
    QVERIFY(doc.selection().size() > 5);
    QList<ReportTemplate> states;
    for (int i = 0; i < 120; ++i) {
        // Even i moves 0.25 mm down and odd i moves 0.5 mm right; for example i = 0 gives (0,
        // 0.25) and i = 1 gives (0.5, 0). The count of 120 shows that moves are not merged.
        QVERIFY(designer.view()->moveSelection(QPointF(i % 2 ? 0.5 : 0, i % 2 ? 0 : 0.25)));
        states.append(doc.report());
    }
    QCOMPARE(doc.undoStack().count(), 120);
    // Each state is compared before its step is undone, so index i holds the report after move i.
    for (int i = 119; i >= 0; --i) {
        QCOMPARE(doc.report(), states.at(i));
        doc.undoStack().undo();
    }
    QCOMPARE(doc.report(), start);
    // Back at the state it was opened in, the document counts as unchanged again.
    QVERIFY(!doc.isModified());
    for (int i = 0; i < 120; ++i)
        doc.undoStack().redo();
    QCOMPARE(doc.report(), states.last());
}

// Each row is one key press on the selected memo and the millimetres it should add. Plain arrows
// move 1 mm, Shift moves 5 mm, and Ctrl resizes instead of moving.
void TestDesigner::keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QRectF>("change"); // left, top, width, height added, millimetres
    QTest::newRow("right") << int(Qt::Key_Right) << 0 << QRectF(1, 0, 0, 0);
    QTest::newRow("left shift") << int(Qt::Key_Left) << int(Qt::ShiftModifier) << QRectF(-5, 0, 0, 0);
    QTest::newRow("down") << int(Qt::Key_Down) << 0 << QRectF(0, 1, 0, 0);
    QTest::newRow("up shift") << int(Qt::Key_Up) << int(Qt::ShiftModifier) << QRectF(0, -5, 0, 0);
    QTest::newRow("wider") << int(Qt::Key_Right) << int(Qt::ControlModifier) << QRectF(0, 0, 1, 0);
    // Ctrl+Shift+Up takes 5 mm off the height and leaves the position alone.
    QTest::newRow("shorter") << int(Qt::Key_Up) << int(Qt::ControlModifier | Qt::ShiftModifier) << QRectF(0, 0, 0, -5);
}

void TestDesigner::keys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QRectF, change);
    QTemporaryDir dir;
    const QString file = copyTo(dir, Delivered + QStringLiteral("/介绍信.fr3"), QStringLiteral("t.fr3"));
    FakeHost host;
    ReportDesigner designer(host, catalog());
    QVERIFY(designer.open(file));
    designer.show();
    designer.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&designer));
    DesignDocument& doc = designer.document();
    const TemplateNode* memo5 = doc.report().root().findByName(QStringLiteral("Memo5"));
    QVERIFY(memo5);
    NodePath path;
    const TemplateNode* page = doc.page();
    // Finds Memo5 as a child of a band, giving a two-element path (band, object) that the
    // selection and rectMm use.
    for (int i = 0; i < page->children().size() && path.isEmpty(); ++i)
        for (int j = 0; j < page->children().at(i).children().size(); ++j)
            if (page->children().at(i).children().at(j).name() == QLatin1String("Memo5"))
                path = {i, j};
    doc.setSelection({path});
    const QRectF before = DesignEdits::rectMm(*doc.node(path));
    // The key clicks go to the view, so it needs focus for its shortcuts to act.
    designer.view()->setFocus();
    QTest::keyClick(designer.view(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    const QRectF after = DesignEdits::rectMm(*doc.node(path));
    QVERIFY(qAbs(after.left() - before.left() - change.left()) < 1e-3);
    QVERIFY(qAbs(after.top() - before.top() - change.top()) < 1e-3);
    QVERIFY(qAbs(after.width() - before.width() - change.width()) < 1e-3);
    QVERIFY(qAbs(after.height() - before.height() - change.height()) < 1e-3);
    // Ctrl+Z puts it back, Ctrl+Y does it again.
    QTest::keyClick(designer.view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(DesignEdits::rectMm(*doc.node(path)), before);
    QTest::keyClick(designer.view(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(DesignEdits::rectMm(*doc.node(path)), after);
    // Ctrl+A chooses every object, Delete takes them away, Ctrl+Z brings them back.
    QTest::keyClick(designer.view(), Qt::Key_A, Qt::ControlModifier);
    const int all = int(doc.selection().size());
    // The delivered letter template has more than 20 objects, so Ctrl+A must reach objects in
    // every band.
    QVERIFY(all > 20);
    const ReportTemplate full = doc.report();
    QTest::keyClick(designer.view(), Qt::Key_Delete);
    // Delete also clears the selection, because the deleted paths no longer name anything.
    QVERIFY(doc.selection().isEmpty());
    QVERIFY(!doc.report().root().findByName(QStringLiteral("Memo5")));
    QTest::keyClick(designer.view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(doc.report(), full);
    // Undoing the delete restores the selection as well as the objects.
    QCOMPARE(doc.selection().size(), all);
    // The edits left the document changed, so closing asks. A scripted No closes without saving;
    // otherwise the empty list would answer Cancel and the window would stay open.
    host.answers = {DesignerHost::Answer::No};
    designer.close();
}

// The first Escape only clears the selection and the second closes the window. An unchanged
// document closes without asking.
void TestDesigner::escapeDropsSelectionBeforeClosing() {
    QTemporaryDir dir;
    const QString file = copyTo(dir, Delivered + QStringLiteral("/介绍信.fr3"), QStringLiteral("t.fr3"));
    FakeHost host;
    ReportDesigner designer(host, catalog());
    QVERIFY(designer.open(file));
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    designer.selectAll();
    QTest::keyClick(designer.view(), Qt::Key_Escape);
    QVERIFY(designer.document().selection().isEmpty());
    QVERIFY(designer.isVisible());
    QTest::keyClick(designer.view(), Qt::Key_Escape);
    QVERIFY(!designer.isVisible()); // nothing changed: no question
    QCOMPARE(host.asked, 0);
}

// The answer is stored as int for the data column. Yes saves and closes, No closes and leaves the
// file as it was, Cancel leaves both the window and the file.
void TestDesigner::closingAsks_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("written");
    QTest::newRow("yes saves") << int(DesignerHost::Answer::Yes) << true << true;
    QTest::newRow("no discards") << int(DesignerHost::Answer::No) << true << false;
    QTest::newRow("cancel stays") << int(DesignerHost::Answer::Cancel) << false << false;
}

void TestDesigner::closingAsks() {
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(bool, written);
    QTemporaryDir dir;
    const QString file = copyTo(dir, Delivered + QStringLiteral("/法人委托书.fr3"), QStringLiteral("t.fr3"));
    // The raw bytes are kept so that "written" can be judged by whether the file on disk differs
    // at all.
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    FakeHost host;
    ReportDesigner designer(host, catalog());
    QVERIFY(designer.open(file));
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    designer.selectAll();
    // Moving everything 1 mm marks the document changed, which is what makes close ask.
    QVERIFY(designer.view()->moveSelection(QPointF(1, 1)));
    host.answers = {DesignerHost::Answer(answer)};
    designer.close();
    QCOMPARE(host.asked, 1);
    QCOMPARE(!designer.isVisible(), closed);
    QFile g(file);
    QVERIFY(g.open(QIODevice::ReadOnly));
    // The file's bytes differ from the copy's original bytes only when the answer saved.
    QCOMPARE(g.readAll() != bytes, written);
    QCOMPARE(designer.savedOnce(), written);
    // After Cancel the window is still open; closing again with No ends the test on a closed
    // designer.
    if (!closed) {
        host.answers = {DesignerHost::Answer::No};
        designer.close();
    }
}

// Bands are inserted in a jumbled order; the designer must put each kind where it belongs, keep
// the gaps, refuse a duplicate page header, and record one undo step per insert.
void TestDesigner::bandsGoWhereTheyBelong() {
    FakeHost host;
    ReportDesigner designer(host, catalog());
    // A page with one data band, as a blank template starts.
    ReportTemplate t;
    TemplateNode page(QStringLiteral("TfrxReportPage"));
    page.setValue(QStringLiteral("Name"), QStringLiteral("Page1"));
    t.root().children().append(page);
    // An empty path opens a report that has no file yet; the last argument is the title shown.
    designer.setReport(t, QString(), QStringLiteral("新"));
    // A master band takes its dataset as the second argument. The new band becomes the selection.
    QVERIFY(designer.insertBand(BandKind::MasterData, QStringLiteral("frxDBDatasetRef")));
    const NodePath data = designer.document().selection().first();
    QVERIFY(designer.insertBand(BandKind::PageFooter));
    QVERIFY(designer.insertBand(BandKind::ReportTitle));
    QVERIFY(designer.insertBand(BandKind::ReportSummary));
    QVERIFY(designer.insertBand(BandKind::PageHeader));
    // The selection is cleared, and the group header is inserted with the condition expression as
    // its third argument.
    designer.document().clearSelection();
    QVERIFY(designer.insertBand(BandKind::GroupHeader, QString(), QStringLiteral("frxDBDatasetRef.\"Transactor\"")));
    QVERIFY(designer.insertBand(BandKind::GroupFooter));
    // A child below the chosen title band, named by it.
    const TemplateNode* p = designer.document().page();
    int titleIndex = -1;
    for (int i = 0; i < p->children().size(); ++i)
        if (p->children().at(i).isClass(QStringLiteral("TfrxReportTitle")))
            titleIndex = i;
    // With the title band selected, the child band is tied to it.
    designer.document().setSelection({{titleIndex}});
    QVERIFY(designer.insertBand(BandKind::Child));
    const QString childName = designer.document().node(designer.document().selection().first())->name();
    p = designer.document().page();
    // Top to bottom: title and its child, page header, group header, master data, group footer,
    // page footer, summary.
    QCOMPARE(bandOrder(*p), (QStringList{"TfrxReportTitle", "TfrxChild", "TfrxPageHeader", "TfrxGroupHeader", "TfrxMasterData",
                                         "TfrxGroupFooter", "TfrxPageFooter", "TfrxReportSummary"}));
    // The title band's Child attribute holds the new child band's name, which is how the two are
    // linked.
    for (const TemplateNode& b : p->children())
        if (b.isClass(QStringLiteral("TfrxReportTitle")))
            QCOMPARE(b.value(QStringLiteral("Child")), childName);
    // The bands do not overlap and leave room for their name strips.
    QList<QRectF> rects;
    // Sorted by top, each band must start at least 4.9 mm below the bottom of the one above,
    // leaving room for the name strip shown above a band.
    for (int i = 0; i < p->children().size(); ++i)
        rects << DesignEdits::rectMm(p->children().at(i));
    std::sort(rects.begin(), rects.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    for (int i = 1; i < rects.size(); ++i)
        QVERIFY(rects.at(i).top() >= rects.at(i - 1).bottom() + 4.9);
    // One of a kind: a second page header is refused with a word to the user.
    QVERIFY(!designer.insertBand(BandKind::PageHeader));
    QCOMPARE(host.told.size(), 1);
    QVERIFY(host.told.first().contains(QStringLiteral("页眉")));
    // The master band's dataset is listed in the template; eight steps undo to an empty page.
    QCOMPARE(designer.document().report().datasets().size(), 1);
    Q_UNUSED(data)
    for (int i = 0; i < 8; ++i)
        designer.document().undoStack().undo();
    QCOMPARE(designer.document().report(), t);
}

// Growing the top band by 7 mm in the property panel keeps that band's top and pushes every band
// below it down by the same 7 mm.
void TestDesigner::bandEdgeMovesBandsBelow() {
    QTemporaryDir dir;
    const QString file = copyTo(dir, Delivered + QStringLiteral("/介绍信登记表.fr3"), QStringLiteral("t.fr3"));
    FakeHost host;
    ReportDesigner designer(host, catalog());
    QVERIFY(designer.open(file));
    DesignDocument& doc = designer.document();
    const TemplateNode* page = doc.page();
    QList<int> bands;
    for (int i = 0; i < page->children().size(); ++i)
        if (DesignEdits::isBand(page->children().at(i)))
            bands << i;
    // Band indices are sorted by Top, so bands.first() is the topmost band and the others are the
    // ones below it.
    std::sort(bands.begin(), bands.end(), [page](int a, int b) {
        return page->children().at(a).number(QStringLiteral("Top")) < page->children().at(b).number(QStringLiteral("Top"));
    });
    QVERIFY(bands.size() >= 2);
    QList<double> tops;
    for (int b : bands)
        tops << DesignEdits::rectMm(page->children().at(b)).top();
    doc.setSelection({{bands.first()}});
    const double height = DesignEdits::rectMm(page->children().at(bands.first())).height();
    QVERIFY(designer.properties()->setBandHeight(height + 7));
    // The page pointer is fetched again after the edit instead of reusing the one taken before it.
    page = doc.page();
    QVERIFY(qAbs(DesignEdits::rectMm(page->children().at(bands.first())).height() - height - 7) < 1e-3);
    QCOMPARE(DesignEdits::rectMm(page->children().at(bands.first())).top(), tops.first());
    for (int k = 1; k < bands.size(); ++k)
        QVERIFY(qAbs(DesignEdits::rectMm(page->children().at(bands.at(k))).top() - tops.at(k) - 7) < 1e-3);
}

// Copying and pasting a memo gives a copy under a new name, offset 2 mm each time. Duplicate and
// cut are one undo step each, and renaming refuses taken or malformed names.
void TestDesigner::copyPasteDuplicateRename() {
    QTemporaryDir dir;
    const QString file = copyTo(dir, Delivered + QStringLiteral("/介绍信.fr3"), QStringLiteral("t.fr3"));
    FakeHost host;
    ReportDesigner designer(host, catalog());
    QVERIFY(designer.open(file));
    DesignDocument& doc = designer.document();
    const TemplateNode* page = doc.page();
    NodePath path;
    for (int i = 0; i < page->children().size() && path.isEmpty(); ++i)
        for (int j = 0; j < page->children().at(i).children().size(); ++j)
            if (page->children().at(i).children().at(j).name() == QLatin1String("Memo2"))
                path = {i, j};
    doc.setSelection({path});
    // A copy of the node, not a pointer, so it can still be compared after later edits change the
    // document.
    const TemplateNode original = *doc.node(path);
    const QRectF onPaper = DesignEdits::pageRectMm(*doc.page(), path);
    QVERIFY(designer.copySelection());
    QVERIFY(designer.paste());
    QCOMPARE(doc.selection().size(), 1);
    const TemplateNode* pasted = doc.node(doc.selection().first());
    // The pasted memo gets a free name with the same Memo prefix.
    QVERIFY(pasted->name() != QLatin1String("Memo2"));
    QVERIFY(pasted->name().startsWith(QLatin1String("Memo")));
    QCOMPARE(pasted->value(QStringLiteral("Text")), original.value(QStringLiteral("Text")));
    const QRectF at = DesignEdits::pageRectMm(*doc.page(), doc.selection().first());
    // The first paste lands 2 mm right and 2 mm down from the original on the paper, at the same
    // size.
    QVERIFY(qAbs(at.left() - onPaper.left() - 2) < 1e-3 && qAbs(at.top() - onPaper.top() - 2) < 1e-3);
    QCOMPARE(at.size(), onPaper.size());
    // A second paste lands further on; duplicate and cut each make one step.
    QVERIFY(designer.paste());
    // The second paste lands 4 mm from the original, so each paste moves on another 2 mm.
    QVERIFY(qAbs(DesignEdits::pageRectMm(*doc.page(), doc.selection().first()).left() - onPaper.left() - 4) < 1e-3);
    const int steps = doc.undoStack().count();
    QVERIFY(designer.duplicate());
    QCOMPARE(doc.undoStack().count(), steps + 1);
    const QString duplicateName = doc.node(doc.selection().first())->name();
    QVERIFY(designer.cutSelection());
    QVERIFY(!doc.report().root().findByName(duplicateName));
    QVERIFY(designer.paste());
    // The cut put the duplicate on the clipboard and freed its name, so pasting it back brings the
    // same name.
    QCOMPARE(doc.node(doc.selection().first())->name(), duplicateName); // its own name is free again
    // Names: a taken name is refused, a free one accepted.
    QVERIFY(!designer.properties()->setName(QStringLiteral("Memo5")));
    QVERIFY(!designer.properties()->setName(QStringLiteral("a b")));
    QVERIFY(designer.properties()->setName(QStringLiteral("项目名称")));
    QVERIFY(doc.report().root().findByName(QStringLiteral("项目名称")));
}

// Three objects in one band. For each alignment mode, A is listed first and holds still while B
// and C follow it, and one undo restores the whole template. Z-order changes then move nodes
// within the band's child list.
void TestDesigner::alignAndOrder() {
    FakeHost host;
    ReportDesigner designer(host, catalog());
    ReportTemplate t;
    TemplateNode page(QStringLiteral("TfrxReportPage"));
    page.setValue(QStringLiteral("Name"), QStringLiteral("Page1"));
    TemplateNode band(QStringLiteral("TfrxReportTitle"));
    band.setValue(QStringLiteral("Name"), QStringLiteral("T"));
    // The band is 100 mm high at 5 mm down, large enough that aligning any edge keeps the objects
    // inside it.
    DesignEdits::setRectMm(band, QRectF(0, 5, 190, 100));
    band.children() << DesignEdits::makeMemo(t, QRectF(10, 10, 30, 6), QStringLiteral("a"));
    band.children().last().setValue(QStringLiteral("Name"), QStringLiteral("A"));
    band.children() << DesignEdits::makeMemo(t, QRectF(50, 30, 20, 9), QStringLiteral("b"));
    band.children().last().setValue(QStringLiteral("Name"), QStringLiteral("B"));
    band.children() << DesignEdits::makeShape(t, QRectF(70, 50, 40, 12));
    band.children().last().setValue(QStringLiteral("Name"), QStringLiteral("C"));
    page.children() << band;
    t.root().children() << page;
    designer.setReport(t, QString(), QStringLiteral("x"));
    DesignDocument& doc = designer.document();
    // Looks up by name in the current report, because a node's index changes when the z-order
    // changes.
    auto rect = [&doc](const QString& n) { return DesignEdits::rectMm(*doc.report().root().findByName(n)); };
    struct Case {
        DesignEdits::Align how;
        std::function<bool(const QRectF&, const QRectF&)> holds;
    };
    const QList<Case> cases = {
        {DesignEdits::Align::Left, [](const QRectF& a, const QRectF& b) { return qAbs(a.left() - b.left()) < 1e-3; }},
        {DesignEdits::Align::Right, [](const QRectF& a, const QRectF& b) { return qAbs(a.right() - b.right()) < 1e-3; }},
        {DesignEdits::Align::Top, [](const QRectF& a, const QRectF& b) { return qAbs(a.top() - b.top()) < 1e-3; }},
        {DesignEdits::Align::Bottom, [](const QRectF& a, const QRectF& b) { return qAbs(a.bottom() - b.bottom()) < 1e-3; }},
        {DesignEdits::Align::CenterH, [](const QRectF& a, const QRectF& b) { return qAbs(a.center().x() - b.center().x()) < 1e-3; }},
        {DesignEdits::Align::CenterV, [](const QRectF& a, const QRectF& b) { return qAbs(a.center().y() - b.center().y()) < 1e-3; }},
        {DesignEdits::Align::SameWidth, [](const QRectF& a, const QRectF& b) { return qAbs(a.width() - b.width()) < 1e-3; }},
        {DesignEdits::Align::SameHeight, [](const QRectF& a, const QRectF& b) { return qAbs(a.height() - b.height()) < 1e-3; }}};
    for (const Case& c : cases) {
        // A is first in the selection; B and C are aligned to it.
        doc.setSelection({{0, 0}, {0, 1}, {0, 2}});
        const QRectF anchor = rect(QStringLiteral("A"));
        QVERIFY(designer.alignSelection(c.how));
        QVERIFY(c.holds(anchor, rect(QStringLiteral("B"))));
        QVERIFY(c.holds(anchor, rect(QStringLiteral("C"))));
        QCOMPARE(rect(QStringLiteral("A")), anchor);
        doc.undoStack().undo();
        // One undo restores the template exactly, so each alignment of two objects is a single
        // step.
        QCOMPARE(doc.report(), t);
    }
    // Order: A to the front is drawn last; C to the back first; both stay chosen.
    doc.setSelection({{0, 0}});
    // To the front means last among the children. The band goes from A, B, C to B, C, A, and the
    // selection follows A to index 2.
    QVERIFY(designer.orderSelection(true));
    QCOMPARE(doc.page()->children().at(0).children().last().name(), QStringLiteral("A"));
    QCOMPARE(doc.selection(), (QList<NodePath>{{0, 2}}));
    // Index 1 is now C. Sending it to the back makes it first: C, B, A.
    doc.setSelection({{0, 1}});
    QVERIFY(designer.orderSelection(false));
    QStringList order;
    for (const TemplateNode& n : doc.page()->children().at(0).children())
        order << n.name();
    QCOMPARE(order, (QStringList{"C", "B", "A"}));
}

// Dragging a dataset field onto a band makes a memo snapped to the millimetre. Activating a tree
// item adds its text to the selected memo, and with nothing selected the user is told instead.
void TestDesigner::dropFieldAndVariable() {
    QTemporaryDir dir;
    const QString file = copyTo(dir, Delivered + QStringLiteral("/介绍信登记表.fr3"), QStringLiteral("t.fr3"));
    FakeHost host;
    ReportDesigner designer(host, catalog());
    QVERIFY(designer.open(file));
    // A field is written as [dataset."field"] and a macro variable as [{name}]; the tree's items
    // carry exactly these texts.
    const QString field = QStringLiteral("[frxDBDatasetRef.\"ProjectName\"]");
    const QString variable = QStringLiteral("[{工程名称}]");
    QVERIFY(designer.fields()->findText(field));
    QVERIFY(designer.fields()->findText(variable));
    QVERIFY(designer.fields()->findText(QStringLiteral("[{公司名称}]")));
    QVERIFY(!designer.fields()->findText(QStringLiteral("[{技术负责人}]")));
    DesignDocument& doc = designer.document();
    const NodePath master = bandPath(doc, QStringLiteral("MasterData1"));
    QVERIFY(!master.isEmpty());
    const QRectF band = DesignEdits::pageRectMm(*doc.page(), master);
    // Dropped 100.2 mm in from the band's left edge; the stored left must be snapped to 100 mm.
    QVERIFY(designer.view()->dropText(field, band.topLeft() + QPointF(100.2, 1)));
    const NodePath dropped = doc.selection().first();
    QCOMPARE(dropped.first(), master.first());
    QCOMPARE(doc.node(dropped)->value(QStringLiteral("Text")), field);
    QVERIFY(qAbs(DesignEdits::rectMm(*doc.node(dropped)).left() - 100) < 1e-3); // snapped to the millimetre
    // A double-click in the tree adds to the chosen memo.
    emit designer.fields()->itemActivated(designer.fields()->findText(variable), 0);
    QCOMPARE(doc.node(dropped)->value(QStringLiteral("Text")), field + variable);
    // With nothing chosen it says what to do instead.
    doc.clearSelection();
    // With no memo selected the insert fails and the host is told once.
    QVERIFY(!designer.insertIntoMemo(variable));
    QCOMPARE(host.told.size(), 1);
}

// Mouse drags at zoom 100: a new memo is dragged from a band above into the data band and changes
// parent in one undo step, and a rubber band chooses every object of the data band.
void TestDesigner::objectDraggedIntoAnotherBand() {
    QTemporaryDir dir;
    const QString file = copyTo(dir, Delivered + QStringLiteral("/介绍信登记表.fr3"), QStringLiteral("t.fr3"));
    FakeHost host;
    ReportDesigner designer(host, catalog());
    QVERIFY(designer.open(file));
    designer.resize(1200, 900);
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    DesignDocument& doc = designer.document();
    DesignView* view = designer.view();
    // Zoom and scroll position are fixed so that the mm-to-viewport mapping used by dragMm matches
    // what is on screen.
    view->setZoom(100);
    const NodePath master = bandPath(doc, QStringLiteral("MasterData1"));
    QVERIFY(!master.isEmpty());
    const QRectF masterRect = DesignEdits::pageRectMm(*doc.page(), master);
    // A new memo high up in the page, then dragged with the mouse into the data band.
    NodePath header;
    // The loop keeps overwriting, so header ends as the last band in child order whose top lies
    // above the data band.
    for (int i = 0; i < doc.page()->children().size(); ++i)
        if (DesignEdits::isBand(doc.page()->children().at(i)) && i != master.first() &&
            DesignEdits::pageRectMm(*doc.page(), {i}).top() < masterRect.top())
            header = {i};
    QVERIFY(!header.isEmpty());
    const QRectF headerRect = DesignEdits::pageRectMm(*doc.page(), header);
    view->verticalScrollBar()->setValue(0);
    view->horizontalScrollBar()->setValue(0);
    // The memo spans 150..170 mm across and 1..5 mm down in the header, so the press at +160, +3
    // falls inside it.
    QVERIFY(view->createObject(DesignView::Tool::Memo, QRectF(headerRect.left() + 150, headerRect.top() + 1, 20, 4)));
    const QString name = doc.node(doc.selection().first())->name();
    // The drag goes straight down; the first step of 10 pixels is vertical too.
    dragMm(view, QPointF(headerRect.left() + 160, headerRect.top() + 3),
           QPointF(headerRect.left() + 160, masterRect.top() + 3), QPoint(0, 10));
    QCOMPARE(doc.selection().size(), 1);
    QCOMPARE(doc.selection().first().first(), master.first());
    QCOMPARE(doc.node(doc.selection().first())->name(), name);
    const QRectF landed = DesignEdits::pageRectMm(*doc.page(), doc.selection().first());
    // The memo now belongs to the data band, keeps its name, and its centre lies inside the band.
    QVERIFY(masterRect.contains(landed.center()));
    // One undo step puts it back in the header band.
    doc.undoStack().undo();
    QCOMPARE(doc.selection().first().first(), header.first());
    // A rubber band from an empty corner chooses what it touches.
    doc.clearSelection();
    // The press starts 5 mm left of the band, where no object lies, so it draws a rubber band. The
    // rectangle stops just inside the band's top and bottom.
    dragMm(view, QPointF(masterRect.left() - 5, masterRect.top() + 0.5),
           QPointF(masterRect.right() + 2, masterRect.bottom() - 0.5), QPoint(10, 10));
    int inMaster = 0;
    for (const TemplateNode& c : doc.node(master)->children())
        inMaster += DesignEdits::isObject(c) ? 1 : 0;
    // Every direct object of the data band is touched by the rubber band, so all of them are
    // chosen.
    QCOMPARE(doc.selection().size(), inMaster);
    host.answers = {DesignerHost::Answer::No};
    designer.close();
}

// Dragging an object's lower-right handle resizes it, snapped to whole millimetres, with its
// top-left corner fixed. Dragging a band's lower edge grows the band and moves the bands below it.
// Each gesture is one undo step.
void TestDesigner::mouseResizesObjectAndBand() {
    QTemporaryDir dir;
    const QString file = copyTo(dir, Delivered + QStringLiteral("/介绍信登记表.fr3"), QStringLiteral("t.fr3"));
    FakeHost host;
    ReportDesigner designer(host, catalog());
    QVERIFY(designer.open(file));
    designer.resize(1200, 900);
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    DesignDocument& doc = designer.document();
    DesignView* view = designer.view();
    view->setZoom(100);
    view->verticalScrollBar()->setValue(0);
    view->horizontalScrollBar()->setValue(0);
    auto drag = [view](QPointF fromMm, QPointF toMm) { dragMm(view, fromMm, toMm, QPoint(4, 4)); };
    // The first object of the first band that has one, by its lower right handle.
    NodePath path;
    for (int i = 0; i < doc.page()->children().size() && path.isEmpty(); ++i)
        if (DesignEdits::isBand(doc.page()->children().at(i)) && !doc.page()->children().at(i).children().isEmpty())
            path = {i, 0};
    QVERIFY(!path.isEmpty());
    doc.setSelection({path});
    const QRectF before = DesignEdits::rectMm(*doc.node(path));
    const QRectF onPaper = DesignEdits::pageRectMm(*doc.page(), path);
    // A right edge at 50 mm plus 10.2 becomes 60; a bottom at 12 plus 4.8 becomes 17, the rounding
    // the checks allow within 0.3 mm.
    drag(onPaper.bottomRight(), onPaper.bottomRight() + QPointF(10.2, 4.8));
    const QRectF after = DesignEdits::rectMm(*doc.node(path));
    QCOMPARE(after.topLeft(), before.topLeft());
    QVERIFY2(qAbs(after.right() - std::round(before.right() + 10.2)) < 0.3, qPrintable(QString::number(after.right())));
    QVERIFY2(qAbs(after.bottom() - std::round(before.bottom() + 4.8)) < 0.3, qPrintable(QString::number(after.bottom())));
    QCOMPARE(doc.undoStack().count(), 1);
    // A band's lower edge: the band grows, the bands below move down by as much.
    const NodePath band = path.mid(0, 1);
    const QRectF bandBefore = DesignEdits::pageRectMm(*doc.page(), band);
    QList<QPair<int, double>> below;
    // Records the top of each other band that starts at or below this band's bottom; these are the
    // ones that must move.
    for (int i = 0; i < doc.page()->children().size(); ++i)
        if (DesignEdits::isBand(doc.page()->children().at(i)) && i != band.first() &&
            DesignEdits::rectMm(doc.page()->children().at(i)).top() >= DesignEdits::rectMm(*doc.node(band)).bottom())
            below.append({i, DesignEdits::rectMm(doc.page()->children().at(i)).top()});
    // Nothing is selected, so the press on the band's edge grabs the band and not an object
    // handle.
    doc.clearSelection();
    drag(QPointF(bandBefore.left() + 60, bandBefore.bottom()), QPointF(bandBefore.left() + 60, bandBefore.bottom() + 8));
    const double grown = DesignEdits::rectMm(*doc.node(band)).height() - bandBefore.height();
    // The band grows by about 8 mm; snapping and whole-pixel mouse positions allow 0.6 mm.
    QVERIFY2(qAbs(grown - 8) < 0.6, qPrintable(QString::number(grown)));
    // Each band below moves by exactly the growth the band got, whatever that came to.
    for (const auto& b : below)
        QVERIFY(qAbs(DesignEdits::rectMm(doc.page()->children().at(b.first)).top() - b.second - grown) < 1e-3);
    QCOMPARE(doc.undoStack().count(), 2);
    host.answers = {DesignerHost::Answer::No};
    designer.close();
}

// A hand-written template with attributes and an element the designer has no use for, plus CR LF
// line ends. A font size change and a move on Memo1 must leave every unknown part in the saved
// file.
void TestDesigner::unknownContentSurvivesEdits() {
    const QByteArray text =
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
        "<TfrxReport Version=\"6.0\" Mystery.Setting=\"42\">\r\n"
        "  <TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" Odd=\"x\">\r\n"
        "    <TfrxMasterData Name=\"MasterData1\" Left=\"0\" Top=\"18.89764\" Width=\"718.1107\" Height=\"37.79528\" "
        "DataSet=\"frxDBDatasetRef\" DataSetName=\"frxDBDatasetRef\" FutureFlag=\"True\">\r\n"
        "      <TfrxBarCodeView Name=\"BarCode1\" Left=\"10\" Top=\"2\" Width=\"100\" Height=\"30\" BarType=\"bcCode128\" "
        "Expression=\"&#60;frxDBDatasetRef.&#34;RefNumber&#34;&#62;\"/>\r\n"
        "      <TfrxMemoView Name=\"Memo1\" Left=\"200\" Top=\"2\" Width=\"100\" Height=\"20\" Whatever=\"7\" "
        "Text=\"[frxDBDatasetRef.&#34;ProjectName&#34;]\">\r\n"
        "        <Formats><item Kind=\"fkNumeric\"/></Formats>\r\n"
        "      </TfrxMemoView>\r\n"
        "    </TfrxMasterData>\r\n"
        "  </TfrxReportPage>\r\n"
        "</TfrxReport>\r\n";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("u.fr3"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    FakeHost host;
    ReportDesigner designer(host, catalog());
    QVERIFY(designer.open(file));
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    designer.grab();
    DesignDocument& doc = designer.document();
    // Path {0, 1} is Memo1, the second child of the only band; the barcode is {0, 0}.
    doc.setSelection({{0, 1}});
    QVERIFY(designer.properties()->setFontSize(14));
    QVERIFY(designer.view()->moveSelection(QPointF(2, 0)));
    QVERIFY(designer.save());
    const ReportTemplate saved = readBack(file);
    QCOMPARE(saved.root().value(QStringLiteral("Mystery.Setting")), QStringLiteral("42"));
    const TemplateNode* page = saved.pages().first();
    QCOMPARE(page->value(QStringLiteral("Odd")), QStringLiteral("x"));
    const TemplateNode* bar = saved.root().findByName(QStringLiteral("BarCode1"));
    QVERIFY(bar);
    // Escaped in the file, the expression reads back as plain text with angle brackets and quotes.
    QCOMPARE(bar->value(QStringLiteral("Expression")), QStringLiteral("<frxDBDatasetRef.\"RefNumber\">"));
    QCOMPARE(bar->value(QStringLiteral("BarType")), QStringLiteral("bcCode128"));
    const TemplateNode* memo = saved.root().findByName(QStringLiteral("Memo1"));
    QCOMPARE(memo->value(QStringLiteral("Whatever")), QStringLiteral("7"));
    QVERIFY(memo->child(QStringLiteral("Formats")));
    // The pairs in this file fit a negative pixel height of round(points × 96 / 72): 14 points
    // gives 18.67, stored as -19.
    QCOMPARE(memo->value(QStringLiteral("Font.Height")), QStringLiteral("-19"));
    // Width was not edited, so it keeps its original spelling instead of being rewritten with
    // decimals.
    QCOMPARE(memo->value(QStringLiteral("Width")), QStringLiteral("100")); // untouched sizes keep their spelling
    // The 2 mm move is added in pixels to the stored 200.
    QVERIFY(qAbs(memo->number(QStringLiteral("Left")) - (200 + DesignEdits::toPx(2))) < 1e-4);
    QCOMPARE(saved.pages().first()->children().first().value(QStringLiteral("FutureFlag")), QStringLiteral("True"));
}

// A picture file chosen through the host is placed as a picture object and printed from the saved
// file at its own size and colour. A file that is no image, or an empty choice, places nothing.
void TestDesigner::pictureFromFile() {
    QTemporaryDir dir;
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    const QString png = dir.filePath(QStringLiteral("p.png"));
    const QString jpg = dir.filePath(QStringLiteral("p.jpg"));
    QVERIFY(image.save(png));
    QVERIFY(image.save(jpg));
    QFile bad(dir.filePath(QStringLiteral("bad.png")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not an image");
    bad.close();
    const QString file = copyTo(dir, Delivered + QStringLiteral("/介绍信.fr3"), QStringLiteral("t.fr3"));
    FakeHost host;
    ReportDesigner designer(host, catalog());
    QVERIFY(designer.open(file));
    DesignDocument& doc = designer.document();
    const QRectF band = DesignEdits::pageRectMm(*doc.page(), bandPath(doc, QStringLiteral("ReportTitle1")));
    for (const QString& source : {png, jpg}) {
        host.picture = source;
        // Both pictures go at the same rectangle, 200 mm below the band's top, in band
        // millimetres.
        QVERIFY(designer.view()->createObject(DesignView::Tool::Picture, QRectF(band.left() + 5, band.top() + 200, 40, 20)));
        const TemplateNode* pic = doc.node(doc.selection().first());
        QVERIFY(pic->isClass(QStringLiteral("TfrxPictureView")));
    }
    QVERIFY(designer.save());
    ReportEngine engine;
    QVERIFY(engine.loadFromFile(file));
    engine.setValueCallback([](const QString&, QString*) { return QVariant(QString()); });
    QVERIFY2(engine.prepare(), qPrintable(engine.errors().join('\n')));
    int pictures = 0;
    for (const DrawItem& d : engine.pages().first().items)
        if (d.kind == DrawItem::Kind::Picture && !d.image.isNull()) {
            ++pictures;
            QCOMPARE(d.image.size(), QSize(20, 10));
            // JPEG is lossy, so the red channel is allowed 12 levels of difference.
            QVERIFY(qAbs(QColor(d.image.pixel(5, 5)).red() - 200) < 12);
        }
    QCOMPARE(pictures, 2);
    // A file that is no image, or a cancelled choice, places nothing.
    const int steps = doc.undoStack().count();
    host.picture = bad.fileName();
    QVERIFY(!designer.view()->createObject(DesignView::Tool::Picture, QRectF(band.left() + 5, band.top() + 200, 40, 20)));
    // The bad file produces one message; the empty choice that follows places nothing.
    QCOMPARE(host.told.size(), 1);
    host.picture.clear();
    QVERIFY(!designer.view()->createObject(DesignView::Tool::Picture, QRectF(band.left() + 5, band.top() + 200, 40, 20)));
    QCOMPARE(doc.undoStack().count(), steps);
}

// With two memos selected, each panel setter changes both in one undo step. The panel's widgets
// then show the first memo's values, and undoing every step gives back the starting template.
void TestDesigner::propertyPanelEdits() {
    FakeHost host;
    ReportDesigner designer(host, catalog());
    ReportTemplate t;
    TemplateNode page(QStringLiteral("TfrxReportPage"));
    page.setValue(QStringLiteral("Name"), QStringLiteral("Page1"));
    page.setValue(QStringLiteral("Font.Name"), QStringLiteral("宋体"));
    page.setValue(QStringLiteral("Font.Height"), QStringLiteral("-13"));
    TemplateNode band(QStringLiteral("TfrxMasterData"));
    band.setValue(QStringLiteral("Name"), QStringLiteral("MasterData1"));
    DesignEdits::setRectMm(band, QRectF(0, 5, 190, 20));
    band.children() << DesignEdits::makeMemo(t, QRectF(10, 1, 30, 6), QStringLiteral("x"));
    band.children().last().setValue(QStringLiteral("Name"), QStringLiteral("M1"));
    band.children() << DesignEdits::makeMemo(t, QRectF(50, 1, 30, 6), QStringLiteral("y"));
    band.children().last().setValue(QStringLiteral("Name"), QStringLiteral("M2"));
    page.children() << band;
    t.root().children() << page;
    designer.setReport(t, QString(), QStringLiteral("x"));
    DesignDocument& doc = designer.document();
    PropertyPanel* panel = designer.properties();
    doc.setSelection({{0, 0}, {0, 1}});
    struct Edit {
        const char* what;
        std::function<bool()> run;
        QString attribute;
        QString value;
    };
    // Style bits combine: italic 2, then underline 4 gives 6. Colours are stored as integers with
    // red lowest, so red is 255 and blue is 0xFF0000. An invalid colour means no fill.
    const QList<Edit> edits = {
        {"left", [&] { return panel->setGeometryMm(0, 12.5); }, "Left", DesignEdits::mmAsPx(12.5)},
        {"height", [&] { return panel->setGeometryMm(3, 9); }, "Height", DesignEdits::mmAsPx(9)},
        {"face", [&] { return panel->setFontFace(QStringLiteral("黑体")); }, "Font.Name", "黑体"},
        {"size", [&] { return panel->setFontSize(12); }, "Font.Height", "-16"},
        {"italic", [&] { return panel->setFontStyle(2, true); }, "Font.Style", "2"},
        {"underline", [&] { return panel->setFontStyle(4, true); }, "Font.Style", "6"},
        {"colour", [&] { return panel->setFontColor(QColor(255, 0, 0)); }, "Font.Color", "255"},
        {"centre", [&] { return panel->setEnum(QStringLiteral("HAlign"), QStringLiteral("haCenter")); }, "HAlign", "haCenter"},
        {"bottom", [&] { return panel->setEnum(QStringLiteral("VAlign"), QStringLiteral("vaBottom")); }, "VAlign", "vaBottom"},
        {"no wrap", [&] { return panel->setFlag(QStringLiteral("WordWrap"), false); }, "WordWrap", "False"},
        {"stretch", [&] { return panel->setEnum(QStringLiteral("StretchMode"), QStringLiteral("smMaxHeight")); }, "StretchMode", "smMaxHeight"},
        {"format", [&] { return panel->setFormat(QStringLiteral("fkNumeric"), QStringLiteral("%2.2f")); }, "DisplayFormat.FormatStr", "%2.2f"},
        {"frame", [&] { return panel->setFrameSide(8, true); }, "Frame.Typ", "8"},
        {"frame width", [&] { return panel->setFrameWidth(2); }, "Frame.Width", "2"},
        {"fill", [&] { return panel->setFill(QColor(0, 0, 255)); }, "Color", QString::number(0xFF0000)},
        {"no fill", [&] { return panel->setFill(QColor()); }, "Color", "536870911"},
        {"hidden", [&] { return panel->setFlag(QStringLiteral("Visible"), false); }, "Visible", "False"},
        {"text", [&] { return panel->setText(QStringLiteral("[{工程名称}]")); }, "Text", "[{工程名称}]"},
    };
    int steps = 0;
    for (const Edit& e : edits) {
        QVERIFY2(e.run(), e.what);
        ++steps;
        // One step per setter even though both memos change.
        QCOMPARE(doc.undoStack().count(), steps); // one step for both memos
        for (int k = 0; k < 2; ++k)
            QCOMPARE(doc.node({0, k})->value(e.attribute), e.value);
    }
    // Any font edit turns ParentFont off, so the memo stops taking the page's font.
    QCOMPARE(doc.node({0, 0})->value(QStringLiteral("ParentFont")), QStringLiteral("False"));
    // The panel shows the first memo's values.
    panel->refresh();
    QCOMPARE(panel->findChild<QDoubleSpinBox*>(QStringLiteral("PropLeft"))->value(), 12.5);
    QCOMPARE(panel->findChild<QComboBox*>(QStringLiteral("PropHAlign"))->currentData().toString(), QStringLiteral("haCenter"));
    QVERIFY(panel->findChild<QCheckBox*>(QStringLiteral("PropUnderline"))->isChecked());
    QVERIFY(!panel->findChild<QCheckBox*>(QStringLiteral("PropBold"))->isChecked());
    // Typing into the panel edits as well.
    auto* width = panel->findChild<QDoubleSpinBox*>(QStringLiteral("PropWidth"));
    // Setting the spin box's value edits the document straight away, and for both selected memos.
    width->setValue(44);
    QVERIFY(qAbs(DesignEdits::rectMm(*doc.node({0, 1})).width() - 44) < 1e-3);
    // Band: height and dataset.
    doc.setSelection({{0}});
    // Changing the band's dataset replaces the listed one, so the template still lists a single
    // dataset.
    QVERIFY(panel->setBandDataset(QStringLiteral("frxDBDatasetGroup")));
    QCOMPARE(doc.node({0})->value(QStringLiteral("DataSetName")), QStringLiteral("frxDBDatasetGroup"));
    QCOMPARE(doc.report().datasets().size(), 1);
    QVERIFY(panel->setBandHeight(30));
    QVERIFY(qAbs(DesignEdits::rectMm(*doc.node({0})).height() - 30) < 1e-3);
    // Undoing everything, dataset and band height included, must come back to the starting
    // template.
    while (doc.undoStack().canUndo())
        doc.undoStack().undo();
    QCOMPARE(doc.report(), t);
}

namespace {

// A page of A4 with 10 mm margins, one data band across it and two memos; the page prints in `face` at
// `height` pixels.
ReportTemplate smallReport(const QString& face = QStringLiteral("宋体"), int height = -13) {
    // Paper and margins are set explicitly, so the printable width is 190 mm from 10 mm to 200 mm.
    // The band starts 5 mm down and is 30 mm high.
    ReportTemplate t;
    TemplateNode page(QStringLiteral("TfrxReportPage"));
    page.setValue(QStringLiteral("Name"), QStringLiteral("Page1"));
    page.setValue(QStringLiteral("PaperWidth"), QStringLiteral("210"));
    page.setValue(QStringLiteral("PaperHeight"), QStringLiteral("297"));
    for (const char* m : {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"})
        page.setValue(QLatin1String(m), QStringLiteral("10"));
    page.setValue(QStringLiteral("Font.Name"), face);
    page.setValue(QStringLiteral("Font.Height"), QString::number(height));
    TemplateNode band(QStringLiteral("TfrxMasterData"));
    band.setValue(QStringLiteral("Name"), QStringLiteral("MasterData1"));
    DesignEdits::setRectMm(band, QRectF(0, 5, 190, 30));
    band.children() << DesignEdits::makeMemo(t, QRectF(10, 1, 40, 6), QStringLiteral("甲"));
    band.children().last().setValue(QStringLiteral("Name"), QStringLiteral("M1"));
    // A line has zero height; only its width spans the band.
    band.children() << DesignEdits::makeLine(t, QRectF(10, 20, 60, 0));
    band.children().last().setValue(QStringLiteral("Name"), QStringLiteral("L1"));
    page.children() << band;
    t.root().children() << page;
    return t;
}

} // namespace

// Enter in a property field applies the value and opens nothing (the fill colour's menu was the dialog's
// default button); the next Ctrl+S writes the file with the value.
void TestDesigner::enterInAFieldAppliesAndCtrlSSaves() {
    // The template is written to disk first so that the designer has a file and Ctrl+S can save
    // without asking for a name.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.fr3"));
    QString error;
    QVERIFY2(Fr3Writer::writeFile(smallReport(), file, &error), qPrintable(error));
    FakeHost host;
    ReportDesigner designer(host, catalog());
    QVERIFY(designer.open(file));
    designer.show();
    designer.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&designer));
    DesignDocument& doc = designer.document();
    doc.setSelection({{0, 0}});
    // Whatever pops up is recorded and closed, so that a fault fails the test instead of hanging it.
    QStringList popped;
    // Every 50 ms, any popup or any modal window other than the designer is recorded by class name
    // and closed.
    QTimer watch;
    connect(&watch, &QTimer::timeout, &designer, [&] {
        if (QWidget* w = QApplication::activePopupWidget()) {
            popped << w->metaObject()->className();
            w->close();
        }
        // The if with an initializer keeps w local to this check.
        if (QWidget* w = QApplication::activeModalWidget(); w && w != &designer) {
            popped << w->metaObject()->className();
            w->close();
        }
    });
    watch.start(50);

    // Each entry holds a panel widget's object name, the text typed into it, and a check that the
    // value reached the memo.
    struct Field {
        const char* name;
        const char* typed;
        std::function<bool()> applied;
    };
    const QList<Field> fields = {
        {"PropText", "新的文字", [&] { return doc.node({0, 0})->value(QStringLiteral("Text")) == QStringLiteral("新的文字"); }},
        {"PropName", "MemoTitle", [&] { return doc.node({0, 0})->name() == QStringLiteral("MemoTitle"); }},
        {"PropLeft", "25", [&] { return qAbs(DesignEdits::rectMm(*doc.node({0, 0})).left() - 25) < 1e-3; }},
        {"PropFontSize", "14", [&] { return doc.node({0, 0})->value(QStringLiteral("Font.Height")) == QStringLiteral("-19"); }},
    };
    for (const Field& f : fields) {
        // The widget may be a line edit itself or hold one inside, as a spin box or combo box
        // does.
        QWidget* field = designer.properties()->findChild<QWidget*>(QLatin1String(f.name));
        QVERIFY2(field && field->isVisible(), f.name);
        auto* edit = qobject_cast<QLineEdit*>(field);
        if (!edit)
            edit = field->findChild<QLineEdit*>();
        QVERIFY2(edit, f.name);
        edit->setFocus();
        // Focus changes arrive through the event loop, so this waits until the edit has focus.
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        edit->insert(QString::fromUtf8(f.typed)); // typed over the selection
        QTest::keyClick(edit, Qt::Key_Return);
        // The 150 ms wait is longer than the watcher's interval, so anything Enter opened is
        // caught and recorded.
        QTest::qWait(150);
        QVERIFY2(popped.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(f.name), popped.join(','))));
        QVERIFY2(f.applied(), f.name);
        QVERIFY2(designer.isVisible(), f.name);
    }
    QVERIFY(doc.isModified());
    // The shortcut goes to whatever widget has focus, the last edited field, so Ctrl+S must work
    // from inside the panel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(popped.isEmpty());
    QVERIFY(!doc.isModified());
    const ReportTemplate saved = readBack(file);
    const TemplateNode* memo = saved.root().findByName(QStringLiteral("MemoTitle"));
    QVERIFY(memo);
    QCOMPARE(memo->value(QStringLiteral("Text")), QStringLiteral("新的文字"));
    QCOMPARE(memo->value(QStringLiteral("Font.Height")), QStringLiteral("-19"));
    watch.stop();
    designer.close();
}

// Each row gives the page's font face, its negative pixel height, and the text that is dropped.
void TestDesigner::droppedTextGetsABoxItsTextFits_data() {
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("text");
    QTest::newRow("song 9pt field") << "宋体" << -12 << "[frxDBDatasetRef.\"ProjectName\"]";
    QTest::newRow("song 16pt macro") << "宋体" << -21 << "[{工程名称}]";
    QTest::newRow("hei 22pt macro") << "黑体" << -29 << "[{代理人身份证号}]";
    QTest::newRow("arial 10pt short") << "Arial" << -13 << "[{性别}]";
    QTest::newRow("times 12pt long field") << "Times New Roman" << -16 << "[frxDBDatasetRef.\"SignUpAddres\"]";
}

// A field or macro dropped on the page gets a box its text fits on one line in the font it prints in, not
// much wider; dropped near the right margin it is moved in so that it stays inside.
void TestDesigner::droppedTextGetsABoxItsTextFits() {
    QFETCH(QString, face);
    QFETCH(int, height);
    QFETCH(QString, text);
    FakeHost host;
    ReportDesigner designer(host, catalog());
    designer.setReport(smallReport(face, height), QString(), QStringLiteral("x"));
    DesignDocument& doc = designer.document();
    const QRectF band = DesignEdits::pageRectMm(*doc.page(), {0});
    // At 20 mm the box fits where it is dropped; at 185 mm it would run past the 190 mm band, so
    // it must be moved left.
    for (const double x : {20.0, 185.0}) {
        QVERIFY(designer.view()->dropText(text, band.topLeft() + QPointF(x, 10)));
        const NodePath dropped = doc.selection().first();
        const TemplateNode* memo = doc.node(dropped);
        QFont font;
        QColor color;
        // The memo inherits the page's font, and the check uses the font it actually prints in.
        DesignEdits::effectiveFont(*doc.page(), dropped, &font, &color);
        QCOMPARE(font.family(), face);
        DrawItem item;
        item.rect = DesignEdits::rectMm(*memo);
        item.text = text;
        item.font = font;
        item.wordWrap = false;
        // Laid out without wrapping, the text must fit on one line in the box's width.
        const MemoTextLayout oneLine(item);
        QVERIFY2(!oneLine.overflows(item.rect), qPrintable(QStringLiteral("%1 mm wide").arg(item.rect.width())));
        item.wordWrap = true;
        // Wrapped, the text must still need no more height than the box has.
        const MemoTextLayout wrapped(item);
        QVERIFY2(wrapped.requiredHeight() <= item.rect.height() + 1e-6, qPrintable(QString::number(wrapped.requiredHeight())));
        // Not much wider than it needs: 4 mm narrower and the text no longer fits.
        item.wordWrap = false;
        item.rect.setWidth(item.rect.width() - 4);
        // A box under 2 mm wide cannot be made 4 mm narrower, so that case is let through.
        QVERIFY(MemoTextLayout(item).overflows(item.rect) || item.rect.width() < 2);
        QVERIFY(!designer.view()->pastMargin(dropped));
        const QRectF onPage = DesignEdits::pageRectMm(*doc.page(), dropped);
        // On 210 mm paper with a 10 mm right margin, the printable area ends at 200 mm.
        QVERIFY2(onPage.right() <= 200 + 1e-6, qPrintable(QString::number(onPage.right())));
    }
}

// Moved past the page's margin, a box is marked in red on the page; moved back, it is not.
void TestDesigner::objectPastTheMarginIsMarked() {
    FakeHost host;
    ReportDesigner designer(host, catalog());
    designer.resize(1000, 800);
    designer.setReport(smallReport(), QString(), QStringLiteral("x"));
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    DesignDocument& doc = designer.document();
    DesignView* view = designer.view();
    view->setZoom(40); // the whole width of the page in sight
    // Counts strongly red pixels inside the object's viewport rectangle grown by 2 pixels. A pixel
    // counts when red is over 150 and beats both green and blue by more than 60.
    const auto redNear = [&](const NodePath& path) {
        const QImage shot = view->viewport()->grab().toImage();
        const QRectF mm = DesignEdits::pageRectMm(*doc.page(), path);
        const QRect r = QRectF(view->toViewport(mm.topLeft()), view->toViewport(mm.bottomRight())).toRect().adjusted(-2, -2, 2, 2);
        int red = 0;
        for (int y = std::max(0, r.top()); y <= std::min(shot.height() - 1, r.bottom()); ++y)
            for (int x = std::max(0, r.left()); x <= std::min(shot.width() - 1, r.right()); ++x) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() > 150 && c.red() - c.green() > 60 && c.red() - c.blue() > 60;
            }
        return red;
    };
    // {0, 0} is the memo M1 and {0, 1} the line L1; only the memo moves.
    doc.setSelection({{0, 0}});
    QVERIFY(!view->pastMargin({0, 0}));
    QCOMPARE(redNear({0, 0}), 0);
    QVERIFY(view->moveSelection(QPointF(150, 0))); // from 10..50 to 160..200 mm of the printable width 190
    QVERIFY(view->pastMargin({0, 0}));
    QVERIFY(!view->pastMargin({0, 1}));
    // repaint paints straight away, so the grab that follows shows the mark.
    view->viewport()->repaint();
    QVERIFY(redNear({0, 0}) > 20);
    // 160 − 180 takes the memo to −20..20 mm, past the left margin.
    QVERIFY(view->moveSelection(QPointF(-180, 0))); // now left of the left margin
    QVERIFY(view->pastMargin({0, 0}));
    // Another 40 mm gives 20..60 mm, back inside the printable width.
    QVERIFY(view->moveSelection(QPointF(40, 0)));
    QVERIFY(!view->pastMargin({0, 0}));
    view->viewport()->repaint();
    QCOMPARE(redNear({0, 0}), 0);
    designer.close();
}

// The panel's heading shows the object's name and a Chinese kind word in full-width parentheses,
// never a class name. objectCaption maps known classes to words and any other class to a general
// word.
void TestDesigner::panelNamesKindsInChinese() {
    FakeHost host;
    ReportDesigner designer(host, catalog());
    designer.setReport(smallReport(), QString(), QStringLiteral("x"));
    DesignDocument& doc = designer.document();
    auto* what = designer.properties()->findChild<QLabel*>(QStringLiteral("PropWhat"));
    QVERIFY(what);
    const QList<std::pair<NodePath, QString>> cases = {{{0, 0}, "M1（文本框）"}, {{0, 1}, "L1（线条）"}};
    for (const auto& [path, shown] : cases) {
        doc.setSelection({path});
        designer.properties()->refresh();
        QCOMPARE(what->text(), shown);
        QVERIFY(!what->text().contains(QLatin1String("Tfrx")));
    }
    QCOMPARE(DesignEdits::objectCaption(QStringLiteral("TfrxPictureView")), QStringLiteral("图片"));
    QCOMPARE(DesignEdits::objectCaption(QStringLiteral("TfrxShapeView")), QStringLiteral("形状"));
    QCOMPARE(DesignEdits::objectCaption(QStringLiteral("TfrxBarCodeView")), QStringLiteral("条形码"));
    QCOMPARE(DesignEdits::objectCaption(QStringLiteral("TfrxSomethingNew")), QStringLiteral("其他对象"));
}

// QTEST_MAIN builds the QApplication the widgets need and runs the slots. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDesigner)
#include "tst_engine_designer.moc"
