/*
 * Supplies the ribbon's icons. installTheme looks once for the breeze theme among the usual icon
 * folders and, only if it finds it, makes it Qt's icon theme. themed takes a named icon from that
 * theme when it has one. Otherwise fallback draws a blue tile at several sizes, carrying the
 * caption's first character, or a sheet of paper when the caption is blank.
 */
#include "RibbonIcons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStandardPaths>

namespace {

const QString kTheme = QStringLiteral("breeze");

QStringList candidateSearchPaths() {
    QStringList paths = QIcon::themeSearchPaths();
    paths += QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                       QStandardPaths::LocateDirectory);
#ifdef Q_OS_UNIX
    paths += {QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/local/share/icons")};
#endif
    // applicationDirPath needs an application object, so that folder is only added once one
    // exists.
    if (QCoreApplication::instance())
        paths += QCoreApplication::applicationDirPath() + QStringLiteral("/icons");
    paths.removeDuplicates();
    return paths;
}

bool findAndSelectBreeze() {
    const QStringList paths = candidateSearchPaths();
    bool found = false;
    for (const QString& path : paths) {
        // A folder counts as the theme only if it holds an index.theme file.
        if (QFileInfo::exists(path + QLatin1Char('/') + kTheme + QStringLiteral("/index.theme"))) {
            found = true;
            break;
        }
    }
    // When the theme is not found, Qt's theme settings are left as they were.
    if (!found)
        return false;
    // The whole candidate list becomes the search path, so Qt finds the same folder that was just
    // found here.
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(kTheme);
    return true;
}

// The first character a person would read, kept whole when it lies outside the basic plane.
QString firstCharacter(const QString& caption) {
    const QString text = caption.trimmed();
    if (text.isEmpty())
        return QString();
    // A high surrogate begins a pair, and both halves are kept so the character is not split.
    return text.left(text.at(0).isHighSurrogate() ? 2 : 1);
}

QPixmap drawTile(int size, const QString& glyph) {
    // A transparent fill keeps the corners outside the rounded tile see-through.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The inset grows with the size but is never under one pixel: 16 gives 1, 64 gives 4.
    const qreal inset = qMax<qreal>(1.0, size / 16.0);
    const QRectF tile = QRectF(0, 0, size, size).adjusted(inset, inset, -inset, -inset);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0.0, QColor(0x7d, 0xaa, 0xe2));
    fill.setColorAt(1.0, QColor(0x2c, 0x62, 0xab));
    p.setPen(QPen(QColor(0x22, 0x4e, 0x8a), 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(tile, size / 7.0, size / 7.0);

    if (!glyph.isEmpty()) {
        QFont font;
        // For example, a 32-pixel tile gets a letter 20 pixels high.
        font.setPixelSize(qRound(size * 0.62));
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(tile, Qt::AlignCenter, glyph);
    } else {
        // A sheet of paper with a folded corner.
        const QRectF page = tile.adjusted(size * 0.25, size * 0.18, -size * 0.25, -size * 0.18);
        const qreal fold = page.width() * 0.35;
        QPainterPath sheet;
        sheet.moveTo(page.topLeft());
        sheet.lineTo(page.right() - fold, page.top());
        sheet.lineTo(page.right(), page.top() + fold);
        sheet.lineTo(page.bottomRight());
        sheet.lineTo(page.bottomLeft());
        sheet.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(sheet);
    }
    // The painter must end before the image is converted into a pixmap.
    p.end();
    return QPixmap::fromImage(image);
}

} // namespace

namespace RibbonIcons {

bool installTheme() {
    // The static local runs the search on the first call only; later calls return its result.
    static const bool found = findAndSelectBreeze();
    return found;
}

QIcon fallback(const QString& caption) {
    const QString glyph = firstCharacter(caption);
    QIcon icon;
    // One pixmap per size lets QIcon choose the nearest size instead of scaling a single image.
    for (int size : {16, 22, 32, 48, 64})
        icon.addPixmap(drawTile(size, glyph));
    return icon;
}

QIcon themed(const QString& name, const QString& caption) {
    installTheme();
    // With no theme installed, hasThemeIcon is false, and the drawn tile is used.
    if (!name.isEmpty() && QIcon::hasThemeIcon(name)) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    return fallback(caption);
}

} // namespace RibbonIcons
