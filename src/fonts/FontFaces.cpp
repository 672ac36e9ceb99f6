#include "FontFaces.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QRawFont>
#include <cmath>

namespace FontFaces {

namespace {

const QString Song = QStringLiteral("AR PL UMing CN");     // fonts-arphic-uming
const QString Hei = QStringLiteral("WenQuanYi Micro Hei"); // fonts-wqy-microhei
// fonts-liberation2: the metric twins of Arial, Times New Roman and Courier New, so that a line that fits
// on Windows fits here.
const QString Sans = QStringLiteral("Liberation Sans");
const QString Serif = QStringLiteral("Liberation Serif");
const QString Mono = QStringLiteral("Liberation Mono");
// Wine's Tahoma (fonts-wine) has Tahoma's advance widths, and in its Windows metrics Tahoma's ascent 2049
// and descent 423 (em 2048). But it asks for its typographic metrics to be used (ascent 1566), and Qt does:
// its lines would stand a fifth closer than on Windows. So it prints for Tahoma only where its metrics, as
// Qt reads them, are Tahoma's; otherwise DejaVu Sans, as plain and of Tahoma's line height, stands in. The
// font lies outside the font configuration's folders, so the program adds it itself to try it.
const QString WineTahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
const QString TahomaTwin = QStringLiteral("Tahoma");
const QString TahomaStandIn = QStringLiteral("DejaVu Sans");
// DejaVu Sans grew from Bitstream Vera, which was drawn to Verdana's proportions.
const QString Verdana = QStringLiteral("DejaVu Sans");

QMutex& lock() {
    static QMutex mutex;
    return mutex;
}

} // namespace

bool hasTahomaMetrics(const QRawFont& font) {
    if (!font.isValid() || font.unitsPerEm() <= 0)
        return false;
    const double unit = font.pixelSize() / font.unitsPerEm();
    const auto close = [unit](double measured, double published) {
        return std::abs(measured / unit - published) < 2;
    };
    const QList<quint32> digit = font.glyphIndexesForString(QStringLiteral("0"));
    const QList<QPointF> advance = font.advancesForGlyphIndexes(digit);
    return close(font.ascent(), 2049) && close(font.descent(), 423) && advance.size() == 1 &&
           close(advance.first().x(), 1118);
}

namespace {

// A Tahoma the font configuration knows, or Wine's when its metrics are Tahoma's; false leaves nothing added.
bool useTahomaTwin() {
    if (QFontDatabase::hasFamily(TahomaTwin)) {
        QFont tahoma(TahomaTwin);
        tahoma.setPixelSize(2048);
        return hasTahomaMetrics(QRawFont::fromFont(tahoma));
    }
    if (!QFileInfo::exists(WineTahoma) || !hasTahomaMetrics(QRawFont(WineTahoma, 2048)))
        return false;
    if (QFontDatabase::addApplicationFont(WineTahoma) < 0)
        return false;
    // Without its bold, bold Tahoma is emboldened; that changes no width a layout relies on less than others.
    QFontDatabase::addApplicationFont(QFileInfo(WineTahoma).dir().filePath(QStringLiteral("tahomabd.ttf")));
    return QFontDatabase::hasFamily(TahomaTwin);
}

} // namespace

const QList<Substitution>& substitutions() {
    // Chinese in a Western face comes from the Song face, as Windows links Arial and its kin to SimSun;
    // Tahoma's Chinese has always come from the Hei face on our screens.
    static const QString tahoma = useTahomaTwin() ? TahomaTwin : TahomaStandIn;
    static const QList<Substitution> table = {
        {QStringLiteral("宋体"), Song, {}},
        {QStringLiteral("SimSun"), Song, {}},
        {QStringLiteral("新宋体"), Song, {}},
        {QStringLiteral("NSimSun"), Song, {}},
        {QStringLiteral("黑体"), Hei, {}},
        {QStringLiteral("SimHei"), Hei, {}},
        {QStringLiteral("微软雅黑"), Hei, {}},
        {QStringLiteral("Microsoft YaHei"), Hei, {}},
        {QStringLiteral("Tahoma"), tahoma, Hei},
        {QStringLiteral("Verdana"), Verdana, Hei},
        {QStringLiteral("Arial"), Sans, Song},
        {QStringLiteral("Helvetica"), Sans, Song},
        // The face of Delphi forms, and so of many an old template. A screen face of pixels, drawn on paper
        // in an outline face of Arial's kind (Microsoft Sans Serif). Wine's MS Sans Serif traces the pixels
        // (blocky in print) and is sized by its cell, so it would print a sixth smaller than Windows.
        {QStringLiteral("MS Sans Serif"), Sans, Song},
        {QStringLiteral("Microsoft Sans Serif"), Sans, Song},
        {QStringLiteral("Times New Roman"), Serif, Song},
        {QStringLiteral("Times"), Serif, Song},
        {QStringLiteral("Courier New"), Mono, Song},
        {QStringLiteral("Courier"), Mono, Song},
    };
    return table;
}

QString defaultFace() { return Song; }

QString faceFor(const QString& name) {
    const QString wanted = name.trimmed();
    for (const Substitution& s : substitutions())
        if (s.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return s.face;

    // Asking the font database is slow, and a long list asks for the same few names on every row.
    QMutexLocker locker(&lock());
    static QHash<QString, QString> installed;
    auto it = installed.constFind(wanted);
    if (it == installed.constEnd()) {
        QString face = defaultFace();
        for (const QString& family : QFontDatabase::families())
            if (family.compare(wanted, Qt::CaseInsensitive) == 0) {
                face = family;
                break;
            }
        it = installed.insert(wanted, face);
    }
    return it.value();
}

QStringList familiesFor(const QString& name) {
    const QString wanted = name.trimmed();
    const QString face = faceFor(wanted);
    if (face.compare(wanted, Qt::CaseInsensitive) == 0)
        return {face};
    if (face != defaultFace())
        return {wanted, face};
    for (const Substitution& s : substitutions())
        if (s.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return {wanted, face};
    return {face};
}

void install() {
    QMutexLocker locker(&lock());
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const Substitution& s : substitutions()) {
        QStringList faces{s.face};
        if (!s.fallback.isEmpty())
            faces << s.fallback;
        QFont::insertSubstitutions(s.name, faces);
    }
}

} // namespace FontFaces
