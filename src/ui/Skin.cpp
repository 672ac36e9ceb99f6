#include "Skin.h"

#include "Resources.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

namespace Skin {

void installFontSubstitutions() {
    const QString song = QStringLiteral("AR PL UMing CN");
    for (const char* name : {"宋体", "SimSun", "NSimSun", "新宋体"})
        QFont::insertSubstitution(QString::fromUtf8(name), song);
    const QString hei = QStringLiteral("WenQuanYi Micro Hei");
    for (const char* name : {"黑体", "SimHei"})
        QFont::insertSubstitution(QString::fromUtf8(name), hei);
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans"), hei});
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
