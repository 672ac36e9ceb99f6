// How long the delivered templates take to run through the program's report host. A temporary database gets
// two account sets with every letter column filled: a small one for the letter (介绍信.fr3), the current
// letter in its middle, and a large one for the register list (介绍信登记表.fr3). Each round times
//
//   - the letter from command to ready preview pages: what ReportRunner::run does before it shows the
//     window (PrepareReportData and prepareTemplate: load, register the macros, prepare), and beside it the
//     painting of the prepared page alone into an image at screen resolution and at 300 dpi;
//   - the register over the large set: preparing, and exporting the pages to PDF (which is painting them).
//
// Prints the medians, pages per second and the share of the layout as (prepare + paint) / paint.
//
//   bench_reports [letters] [rounds] [letter.png]
//   (defaults 10000 and 5; the letter's account set has 200 letters; the picture is the letter at 96 dpi)
#include "BenchData.h"
#include "support/TestEnv.h"

#include "reports/ReportRunner.h"
#include "reports/engine/ReportEngine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int kLetterSetSize = 200;
const int kLetterSet = 2;
const int kRegisterSet = 1;

QString templatePath(const QString& name) {
    return QStringLiteral(BENCH_SOURCE_ROOT "/data/Report/") + name + QStringLiteral(".fr3");
}

const QString kLetters = QStringLiteral("Select * From R_RefList where ItemID=?");

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// The page as the preview draws it: white paper, millimetres scaled to pixels.
double paintToImage(const reports::engine::ReportEngine& engine, int page, double dpi, QImage* keep = nullptr) {
    QElapsedTimer t;
    t.start();
    const double scale = dpi / 25.4;
    const QSizeF mm = engine.pageSize(page);
    QImage image(QSize(qRound(mm.width() * scale), qRound(mm.height() * scale)), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        engine.paintPage(page, painter);
    }
    const double elapsed = ms(t);
    if (keep)
        *keep = image;
    return elapsed;
}

// One line of the table: the label padded to a column by its width on a terminal (a Chinese character
// takes two cells, three bytes).
void row(const QString& label, const QString& value) {
    int cells = 0;
    for (const QChar c : label)
        cells += c.unicode() >= 0x2E80 ? 2 : 1;
    std::printf("%s%s %s\n", qPrintable(label), qPrintable(QString(std::max(0, 50 - cells), QLatin1Char(' '))),
                qPrintable(value));
}

bool fail(const char* what, const QStringList& errors) {
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(errors.join(QStringLiteral("; "))));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int letters = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    TestEnv env;
    if (!env.ok()) {
        std::fprintf(stderr, "cannot make the temporary database\n");
        return 1;
    }
    Database& db = env.db();
    QString error;
    QElapsedTimer fill;
    fill.start();
    if (!db.begin(&error) ||
        !db.exec(QStringLiteral("INSERT INTO R_Corp (CorpName, CorpTel, CorpFax, CorpAddress, LicenceName, "
                                "RefCodeShort) VALUES ('某市建设集团有限公司', '0571-88001234', "
                                "'0571-88001235', '某市建设路100号', '赵德明', '建介字')"),
                 {}, &error) ||
        !db.exec(QStringLiteral("INSERT INTO R_Item (ItemID, Year, YearText, CorpName) VALUES "
                                "(1, 2010, '2010年', 'X'), (2, 2011, '2011年', 'X')"),
                 {}, &error) ||
        !fillLetters(db, kRegisterSet, letters, &error) || !fillLetters(db, kLetterSet, kLetterSetSize, &error) ||
        !db.commit(&error)) {
        std::fprintf(stderr, "filling failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("filled %d + %d letters in %lld ms\n", letters, kLetterSetSize, fill.elapsed());

    TADOClass refList{db, env.prompt};
    ReportRunner runner{env.ctx(), refList};
    reports::engine::ReportEngine& engine = runner.engine();

    // ---- The letter: the small account set open as the main window holds it, the current letter in the middle.
    const QString letterPath = templatePath(QStringLiteral("介绍信"));
    if (!QFileInfo::exists(letterPath)) {
        std::fprintf(stderr, "no template at %s\n", qPrintable(letterPath));
        return 1;
    }
    env.ctx().CurrentItemID = kLetterSet;
    env.ctx().CurrentItemYear = 2011;
    refList.Search(kLetters, {kLetterSet});
    refList.Query().moveTo(kLetterSetSize / 2);
    const QString currentNumber = refList.Query().fieldByName(QStringLiteral("RefNumber")).asString();

    auto runLetter = [&]() -> double {
        QElapsedTimer t;
        t.start();
        runner.PrepareReportData();
        if (!runner.prepareTemplate(letterPath))
            return -1;
        return ms(t);
    };
    // The first run of a process also loads the fonts and the template's first parse; it is shown apart.
    const double letterFirst = runLetter();
    if (letterFirst < 0 || engine.pageCount() != 1) {
        fail("the letter did not prepare to one page", runner.errors());
        return 1;
    }
    std::vector<double> letterTimes, screenTimes, printTimes;
    QImage letterImage;
    for (int round = 0; round < rounds; ++round) {
        letterTimes.push_back(runLetter());
        if (letterTimes.back() < 0) {
            fail("the letter failed", runner.errors());
            return 1;
        }
        screenTimes.push_back(paintToImage(engine, 0, 96, &letterImage));
        printTimes.push_back(paintToImage(engine, 0, 300));
        std::printf("letter round %d: command to pages %.1f ms, paint 96 dpi %.1f ms, paint 300 dpi %.1f ms\n",
                    round + 1, letterTimes.back(), screenTimes.back(), printTimes.back());
    }
    // The run must not have moved the window's current letter.
    if (refList.Query().currentRow() != kLetterSetSize / 2 ||
        refList.Query().fieldByName(QStringLiteral("RefNumber")).asString() != currentNumber) {
        std::fprintf(stderr, "the letter run moved the current letter\n");
        return 1;
    }

    // ---- The register list over the large account set, prepared and exported to PDF.
    const QString registerPath = templatePath(QStringLiteral("介绍信登记表"));
    env.ctx().CurrentItemID = kRegisterSet;
    env.ctx().CurrentItemYear = 2010;
    QElapsedTimer t;
    t.start();
    refList.Search(kLetters, {kRegisterSet});
    runner.PrepareReportData();
    const double registerData = ms(t);
    if (refList.Query().recordCount() != letters) {
        std::fprintf(stderr, "the account set holds %d letters, not %d\n", refList.Query().recordCount(), letters);
        return 1;
    }
    const QString pdf = QDir(env.folder()).filePath(QStringLiteral("register.pdf"));
    std::vector<double> prepareTimes, exportTimes;
    int pages = 0;
    qint64 pdfBytes = 0;
    for (int round = 0; round < rounds; ++round) {
        t.start();
        if (!runner.prepareTemplate(registerPath)) {
            fail("the register did not prepare", runner.errors());
            return 1;
        }
        prepareTimes.push_back(ms(t));
        pages = engine.pageCount();
        t.start();
        if (!engine.exportPdf(pdf, &error)) {
            std::fprintf(stderr, "PDF export failed: %s\n", qPrintable(error));
            return 1;
        }
        exportTimes.push_back(ms(t));
        pdfBytes = QFileInfo(pdf).size();
        if (round == 0 && qEnvironmentVariableIsSet("BENCH_KEEP_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("BENCH_KEEP_PDF"));
        std::printf("register round %d: %d pages, prepare %.0f ms, PDF %.0f ms\n", round + 1, pages,
                    prepareTimes.back(), exportTimes.back());
    }
    if (pages < 2 || pdfBytes <= 0) {
        std::fprintf(stderr, "the register made %d pages and %lld bytes of PDF\n", pages, pdfBytes);
        return 1;
    }

    // The same register with no bold anywhere (every Font.Style without its bold bit), in the same rounds'
    // manner: what bold text costs in PDF size and painting.
    QString plainPath;
    {
        QFile source(registerPath);
        if (!source.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(registerPath));
            return 1;
        }
        QString text = QString::fromUtf8(source.readAll());
        const QRegularExpression style(QStringLiteral("Font\\.Style=\"(\\d+)\""));
        QString stripped;
        qsizetype from = 0;
        for (auto it = style.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            stripped += text.mid(from, m.capturedStart() - from);
            stripped += QStringLiteral("Font.Style=\"%1\"").arg(m.captured(1).toInt() & ~1);
            from = m.capturedEnd();
        }
        stripped += text.mid(from);
        plainPath = QDir(env.folder()).filePath(QStringLiteral("登记表无粗体.fr3"));
        QFile plain(plainPath);
        if (!plain.open(QIODevice::WriteOnly) || plain.write(stripped.toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(plainPath));
            return 1;
        }
    }
    std::vector<double> plainTimes;
    qint64 plainBytes = 0;
    const QString plainPdf = QDir(env.folder()).filePath(QStringLiteral("register-plain.pdf"));
    for (int round = 0; round < rounds; ++round) {
        if (!runner.prepareTemplate(plainPath)) {
            fail("the register without bold did not prepare", runner.errors());
            return 1;
        }
        t.start();
        if (!engine.exportPdf(plainPdf, &error)) {
            std::fprintf(stderr, "PDF export failed: %s\n", qPrintable(error));
            return 1;
        }
        plainTimes.push_back(ms(t));
        plainBytes = QFileInfo(plainPdf).size();
        std::printf("register without bold, round %d: %d pages, PDF %.0f ms\n", round + 1, engine.pageCount(),
                    plainTimes.back());
    }

    const double letter = median(letterTimes);
    const double screen = median(screenTimes);
    const double print = median(printTimes);
    const double prepare = median(prepareTimes);
    const double exported = median(exportTimes);
    const double ratio = (prepare + exported) / exported;
    std::printf("\n");
    row(QStringLiteral("measure"), QStringLiteral("median of %1 rounds").arg(rounds));
    row(QStringLiteral("介绍信, the current letter %1 of %2").arg(kLetterSetSize / 2 + 1).arg(kLetterSetSize), {});
    row(QStringLiteral("  command to ready pages (data, load, prepare)"),
        QStringLiteral("%1 ms (goal < 100 ms)").arg(letter, 0, 'f', 1));
    row(QStringLiteral("  the same, first run in the process"), QStringLiteral("%1 ms").arg(letterFirst, 0, 'f', 1));
    row(QStringLiteral("  paint the page, 96 dpi"),
        QStringLiteral("%1 ms (%2 x %3 px)").arg(screen, 0, 'f', 1).arg(letterImage.width()).arg(letterImage.height()));
    row(QStringLiteral("  paint the page, 300 dpi"), QStringLiteral("%1 ms").arg(print, 0, 'f', 1));
    row(QStringLiteral("  (command + paint 96 dpi) / paint 96 dpi"),
        QStringLiteral("%1").arg((letter + screen) / screen, 0, 'f', 2));
    row(QStringLiteral("介绍信登记表, %1 letters").arg(letters),
        QStringLiteral("%1 pages, %2 MB of PDF").arg(pages).arg(pdfBytes / 1e6, 0, 'f', 1));
    row(QStringLiteral("  data (letter, group and won queries)"), QStringLiteral("%1 ms").arg(registerData, 0, 'f', 0));
    auto timed = [pages](double msecs) {
        return QStringLiteral("%1 ms (%2 pages/s)").arg(msecs, 0, 'f', 0).arg(pages / msecs * 1000, 0, 'f', 0);
    };
    row(QStringLiteral("  prepare"), timed(prepare));
    row(QStringLiteral("  export to PDF (paint)"), timed(exported));
    row(QStringLiteral("  prepare + export"), timed(prepare + exported));
    row(QStringLiteral("  (prepare + paint) / paint"), QStringLiteral("%1 (goal <= 1.3)").arg(ratio, 0, 'f', 2));
    const double plainExport = median(plainTimes);
    row(QStringLiteral("  the same without bold: PDF size, export"),
        QStringLiteral("%1 MB, %2").arg(plainBytes / 1e6, 0, 'f', 1).arg(timed(plainExport)));
    row(QStringLiteral("  bold / without bold: PDF size"),
        QStringLiteral("%1 (goal <= 1.5)").arg(double(pdfBytes) / double(std::max<qint64>(1, plainBytes)), 0, 'f', 2));
    row(QStringLiteral("  bold / without bold: export (paint)"),
        QStringLiteral("%1 (goal <= 1.3)").arg(exported / std::max(1.0, plainExport), 0, 'f', 2));
    if (argc > 3)
        letterImage.save(QString::fromLocal8Bit(argv[3]));
    return letter < 100 && ratio <= 1.3 ? 0 : 2;
}
