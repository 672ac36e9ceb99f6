// intro-letters-manual: builds the manual's HTML from its Markdown source, and the program's icons from its SVG.
//   intro-letters-manual SOURCE_DIR OUT_DIR SCREENS_DIR   pages, pictures, contents.txt and dialogs.txt
//   intro-letters-manual --icons FILE.svg OUT_DIR          OUT_DIR/<n>x<n>/apps/<name>.png in the desktop sizes
// The pictures are not kept beside the pages: a page names "images/<screen>.png" and the picture is taken from
// SCREENS_DIR, where the build has just drawn every screen (intro-letters-screens). So a picture is always the
// screen as the program draws it today, and a page that names a screen nobody draws fails the build.
// A link to a page or picture that is not there, or a dialog given two pages, fails the build.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QTextDocument>
#include <cstdio>

namespace {

void fail(const QString& text) { std::fprintf(stderr, "intro-letters-manual: %s\n", qPrintable(text)); }

bool writeText(const QString& path, const QString& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    f.write(text.toUtf8());
    return true;
}

int icons(const QString& svg, const QString& out) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        fail(QStringLiteral("cannot read %1").arg(svg));
        return 1;
    }
    const QString name = QFileInfo(svg).completeBaseName();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (!QDir().mkpath(dir) || !image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) {
            fail(QStringLiteral("cannot write the %1 pixel icon").arg(size));
            return 1;
        }
    }
    return 0;
}

const QString PicturesFolder = QStringLiteral("images/");

// The screen a page's "images/<screen>.png" names, or the empty text for any other link.
QString pictureName(const QString& target) {
    return target.startsWith(PicturesFolder) ? target.mid(PicturesFolder.size()) : QString();
}

// A screen picture is as wide as the screen it was taken on; the manual's window shows it at most 720 wide.
QString fitPictures(QString html, const QDir& pictures) {
    const QRegularExpression img(QStringLiteral("<img src=\"([^\"]+)\""));
    QString out;
    qsizetype last = 0;
    for (auto m = img.globalMatch(html); m.hasNext();) {
        const auto one = m.next();
        out += html.mid(last, one.capturedEnd() - last);
        last = one.capturedEnd();
        const QImage picture(pictures.filePath(pictureName(one.captured(1))));
        if (!picture.isNull() && picture.width() > 720)
            out += QStringLiteral(" width=\"720\" height=\"%1\"").arg(picture.height() * 720 / picture.width());
    }
    return out + html.mid(last);
}

struct Page {
    QString file;  // name.html
    QString title;
    QString html;
};

int manual(const QString& source, const QString& out, const QString& screens) {
    const QDir src(source);
    const QDir pictures(screens);
    const QStringList sources = src.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    if (!sources.contains(QStringLiteral("index.md"))) {
        fail(QStringLiteral("%1 has no index.md").arg(source));
        return 1;
    }
    QDir().mkpath(out);
    const QRegularExpression dialogsLine(QStringLiteral("<!--\\s*dialogs:([^>]*)-->"));
    const QRegularExpression link(QStringLiteral("(!?)\\[([^\\]]*)\\]\\(([^)\\s#]*)(#[^)\\s]*)?\\)"));
    QHash<QString, QString> dialogPage;
    QStringList dialogLines;
    QList<Page> pages;
    QStringList order;
    QStringList shown; // the screens the pages show, copied beside them
    bool ok = true;
    for (const QString& name : sources) {
        QFile f(src.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("cannot read %1").arg(name));
            return 1;
        }
        QString text = QString::fromUtf8(f.readAll());
        const QString html = QFileInfo(name).completeBaseName() + QStringLiteral(".html");
        for (auto m = dialogsLine.globalMatch(text); m.hasNext();) {
            const auto one = m.next();
            for (const QString& dialog : one.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                if (dialogPage.contains(dialog)) {
                    fail(QStringLiteral("%1 is given two pages: %2 and %3").arg(dialog, dialogPage[dialog], html));
                    ok = false;
                }
                dialogPage.insert(dialog, html);
                dialogLines << dialog + QLatin1Char('\t') + html;
            }
        }
        text.remove(dialogsLine);
        // Links between pages are written to the Markdown files, so that the source reads on its own too.
        QString rewritten;
        qsizetype last = 0;
        for (auto m = link.globalMatch(text); m.hasNext();) {
            const auto one = m.next();
            QString target = one.captured(3);
            const bool external = target.contains(QLatin1Char(':'));
            if (!external && !pictureName(target).isEmpty()) {
                if (!QFileInfo::exists(pictures.filePath(pictureName(target)))) {
                    fail(QStringLiteral("%1 shows %2, a screen intro-letters-screens does not draw").arg(name, target));
                    ok = false;
                } else if (!shown.contains(pictureName(target))) {
                    shown << pictureName(target);
                }
            } else if (!external && !target.isEmpty()) {
                if (!QFileInfo::exists(src.filePath(target))) {
                    fail(QStringLiteral("%1 links to %2, which is not there").arg(name, target));
                    ok = false;
                }
                if (target.endsWith(QLatin1String(".md"))) {
                    target.chop(3);
                    target += QStringLiteral(".html");
                    if (name == QLatin1String("index.md") && one.captured(1).isEmpty() && !order.contains(target))
                        order << target;
                }
            }
            rewritten += text.mid(last, one.capturedStart() - last);
            rewritten += one.captured(1) + QLatin1Char('[') + one.captured(2) + QStringLiteral("](") + target +
                         one.captured(4) + QLatin1Char(')');
            last = one.capturedEnd();
        }
        rewritten += text.mid(last);

        QTextDocument doc;
        doc.setMarkdown(rewritten);
        const QString title = doc.firstBlock().text().trimmed();
        doc.setMetaInformation(QTextDocument::DocumentTitle, title);
        pages.append({html, title, fitPictures(doc.toHtml(), pictures)});
    }
    for (const Page& page : pages)
        ok = writeText(QDir(out).filePath(page.file), page.html) && ok;
    // The contents: the index first, then its pages in the order it names them, then any it does not name.
    QStringList contents;
    auto titleOf = [&](const QString& file) {
        for (const Page& page : pages)
            if (page.file == file)
                return page.title;
        return QString();
    };
    contents << QStringLiteral("index.html\t") + titleOf(QStringLiteral("index.html"));
    for (const QString& file : order)
        contents << file + QLatin1Char('\t') + titleOf(file);
    for (const Page& page : pages)
        if (page.file != QLatin1String("index.html") && !order.contains(page.file))
            contents << page.file + QLatin1Char('\t') + page.title;
    ok = writeText(QDir(out).filePath(QStringLiteral("contents.txt")), contents.join(QLatin1Char('\n')) + QLatin1Char('\n')) && ok;
    dialogLines.sort();
    ok = writeText(QDir(out).filePath(QStringLiteral("dialogs.txt")), dialogLines.join(QLatin1Char('\n')) + QLatin1Char('\n')) && ok;

    // The pictures the pages show, fresh from the screens; other files beside the pages, as they are.
    QDir().mkpath(QDir(out).filePath(PicturesFolder));
    for (const QString& picture : std::as_const(shown)) {
        const QString to = QDir(out).filePath(PicturesFolder + picture);
        QFile::remove(to);
        if (!QFile::copy(pictures.filePath(picture), to)) {
            fail(QStringLiteral("cannot copy %1").arg(pictures.filePath(picture)));
            ok = false;
        }
    }
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.endsWith(QLatin1String(".md")))
            continue;
        const QString to = QDir(out).filePath(src.relativeFilePath(file));
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::remove(to);
        if (!QFile::copy(file, to)) {
            fail(QStringLiteral("cannot copy %1").arg(file));
            ok = false;
        }
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--icons"))
        return icons(args[2], args[3]);
    if (args.size() == 4)
        return manual(args[1], args[2], args[3]);
    fail(QStringLiteral("usage: intro-letters-manual SOURCE_DIR OUT_DIR SCREENS_DIR | --icons FILE.svg OUT_DIR"));
    return 2;
}
