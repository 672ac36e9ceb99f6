// The template designer's costs that a clerk feels: opening a template and seeing it, moving many objects at
// once, walking the undo history back and forth, and a large template. Usage: bench_designer [rounds]
#include "reports/engine/Fr3Writer.h"
#include "reports/engine/ui/designer/DesignEdits.h"
#include "reports/engine/ui/designer/ReportDesigner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace reports::engine;

namespace {

// Answers No to saving changes and does nothing for messages, pictures, save-as or preview, so no
// dialog stops a timed loop.
class QuietHost : public DesignerHost {
public:
    Answer askSaveChanges(QWidget*, const QString&) override { return Answer::No; }
    void tell(QWidget*, const QString&) override {}
    QString choosePicture(QWidget*) override { return {}; }
    QString chooseSaveAs(QWidget*, const QString&) override { return {}; }
    void preview(const ReportTemplate&, QWidget*) override {}
};

// Returns 0 for an empty list; otherwise it returns the upper middle after sorting.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// Two datasets with the same 40 fields, Field0 to Field39, which the generated memos refer to
// through i % 40.
DesignCatalog catalog() {
    DesignCatalog c;
    QStringList fields;
    for (int i = 0; i < 40; ++i)
        fields << QStringLiteral("Field%1").arg(i);
    c.datasets = {{QStringLiteral("frxDBDatasetRef"), fields}, {QStringLiteral("frxDBDatasetGroup"), fields}};
    c.categories = {{QStringLiteral("介络信报表变量"), {QStringLiteral("{工程名称}"), QStringLiteral("{介绍信编号}")}}};
    return c;
}

// A page of `bands` bands with `perBand` framed memos each, written to a file.
QString bigTemplate(const QString& path, int bands, int perBand) {
    // Bands are 25 mm tall and start 30 mm apart, the first at 5 mm. Memos sit six to a row, 31 mm
    // apart, each 30 by 5 mm, with rows 6 mm apart, so memo 13 lands in column 1 (x 31 mm) and row
    // 2 (y 12 mm). Each memo's Name combines the band and memo index so names stay distinct across
    // bands.
    ReportTemplate t;
    TemplateNode page(QStringLiteral("TfrxReportPage"));
    page.setValue(QStringLiteral("Name"), QStringLiteral("Page1"));
    page.setValue(QStringLiteral("Font.Name"), QStringLiteral("宋体"));
    for (int b = 0; b < bands; ++b) {
        TemplateNode band(QStringLiteral("TfrxMasterData"));
        band.setValue(QStringLiteral("Name"), QStringLiteral("MasterData%1").arg(b + 1));
        DesignEdits::setRectMm(band, QRectF(0, 5 + b * 30, 190, 25));
        for (int i = 0; i < perBand; ++i) {
            TemplateNode m = DesignEdits::makeMemo(t, QRectF((i % 6) * 31, (i / 6) * 6, 30, 5),
                                                   QStringLiteral("第%1行：[frxDBDatasetRef.\"Field%2\"]").arg(i).arg(i % 40));
            m.setValue(QStringLiteral("Name"), QStringLiteral("Memo%1_%2").arg(b).arg(i));
            m.setValue(QStringLiteral("Frame.Typ"), QStringLiteral("15"));
            band.children().append(m);
        }
        page.children().append(band);
    }
    t.root().children().append(page);
    QString error;
    Fr3Writer::writeFile(t, path, &error);
    return path;
}

// From nothing to the designer on screen with its first paint done.
double openAndPaint(const QString& path, double* paintOnly) {
    // The timer starts before the designer is built, so the time covers construction, opening the
    // file, showing, a forced repaint and the events it queued. The designer is destroyed on
    // return, so every call starts from nothing.
    QuietHost host;
    QElapsedTimer timer;
    timer.start();
    ReportDesigner designer(host, catalog());
    designer.resize(1200, 800);
    designer.open(path);
    designer.show();
    designer.view()->viewport()->repaint();
    QApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    *paintOnly = designer.view()->lastPaintMs();
    designer.hide();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    // Without a set platform Qt runs offscreen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QTemporaryDir dir;
    // BENCH_SOURCE_ROOT is a string literal joined to the relative path at compile time.
    const QString letter = QStringLiteral(BENCH_SOURCE_ROOT "/data/Report/介绍信.fr3");

    {
        // One warm-up: fonts and the style are loaded once per process, not per window.
        double p = 0;
        openAndPaint(letter, &p);
        QList<double> total, paint;
        for (int r = 0; r < rounds; ++r) {
            total << openAndPaint(letter, &p);
            paint << p;
        }
        std::printf("介绍信 open + first paint: median %.1f ms (paint alone %.1f ms), limit 200 ms\n", median(total),
                    median(paint));
    }
    {
        // Twelve bands of 50 memos make the 600 objects the line below reports.
        const QString big = bigTemplate(dir.filePath(QStringLiteral("big.fr3")), 12, 50);
        const qint64 size = QFile(big).size();
        double p = 0;
        QList<double> total, paint;
        for (int r = 0; r < rounds; ++r) {
            total << openAndPaint(big, &p);
            paint << p;
        }
        std::printf("%lld KB template (%d objects) open + first paint: median %.1f ms (paint alone %.1f ms)\n",
                    size / 1024, 12 * 50, median(total), median(paint));
    }
    {
        const QString fifty = bigTemplate(dir.filePath(QStringLiteral("fifty.fr3")), 1, 50);
        QuietHost host;
        ReportDesigner designer(host, catalog());
        designer.resize(1200, 800);
        designer.open(fifty);
        designer.show();
        QApplication::processEvents();
        // Everything is selected once, and each round's moves act on that selection.
        designer.selectAll();
        QList<double> step, drag, undo, redo;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            // Steps alternate left and right by 1 (i = 0 gives -1, i = 1 gives +1), so after the
            // even count of 100 the objects are back where they started. The per-step figure is
            // the total divided by 100.
            for (int i = 0; i < 100; ++i) {
                designer.view()->moveSelection(QPointF(i % 2 ? 1 : -1, 0));
                designer.view()->viewport()->repaint();
            }
            step << t.nsecsElapsed() / 1e6 / 100;
            // A mouse drag: the page follows the pointer 30 times, then one undo step.
            DesignDocument& doc = designer.document();
            t.restart();
            doc.beginLive();
            for (int i = 1; i <= 30; ++i) {
                // Each of the 30 moves sets an offset of 0.1 × i mm from the rect read off
                // liveStart's page, the way a drag follows the pointer; the 30th uses 3 mm.
                TemplateNode page = doc.liveStart();
                for (const NodePath& p : doc.selection())
                    if (TemplateNode* n = DesignDocument::nodeIn(page, p))
                        DesignEdits::setRectMm(*n, DesignEdits::rectMm(*n).translated(0.1 * i, 0));
                doc.setLivePage(page);
                designer.view()->viewport()->repaint();
            }
            doc.endLive(QStringLiteral("移动"));
            drag << t.nsecsElapsed() / 1e6 / 30;
            t.restart();
            // Undo and redo are timed as totals of 100 steps with one repaint after each batch,
            // not per step.
            for (int i = 0; i < 100; ++i)
                doc.undoStack().undo();
            designer.view()->viewport()->repaint();
            undo << t.nsecsElapsed() / 1e6;
            t.restart();
            for (int i = 0; i < 100; ++i)
                doc.undoStack().redo();
            designer.view()->viewport()->repaint();
            redo << t.nsecsElapsed() / 1e6;
            doc.undoStack().undo();
        }
        std::printf("move 50 objects by arrow key, one step with repaint: median %.2f ms\n", median(step));
        std::printf("drag 50 objects, per mouse move with repaint: median %.2f ms\n", median(drag));
        std::printf("undo 100 steps of 50 objects: median %.1f ms; redo 100: %.1f ms\n", median(undo), median(redo));
        designer.hide();
    }
    return 0;
}
