#include "Skin.h"

#include "Resources.h"
#include "fonts/FontFaces.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

namespace Skin {

void installFontSubstitutions() {
    // One table for the screens and the reports, so that a name never means two faces.
    FontFaces::install();
}

void apply(QApplication& app) {
    installFontSubstitutions();
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setFont(songFont(12));
    ensureResources();
    QFile sheet(QStringLiteral(":/data/Office2010_Blue.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

QFont songFont(int pixelHeight) {
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(pixelHeight);
    return f;
}

QFont tahomaFont(int pixelHeight) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixelHeight);
    return f;
}

} // namespace Skin
