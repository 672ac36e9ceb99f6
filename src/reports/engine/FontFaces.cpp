#include "FontFaces.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>

namespace reports::engine::FontFaces {

namespace {

const QString Song = QStringLiteral("AR PL UMing CN");     // fonts-arphic-uming
const QString Hei = QStringLiteral("WenQuanYi Micro Hei"); // fonts-wqy-microhei
// fonts-liberation2: the metric twins of Arial, Times New Roman and Courier New, so that a line that fits
// on Windows fits here.
const QString Sans = QStringLiteral("Liberation Sans");
const QString Serif = QStringLiteral("Liberation Serif");
const QString Mono = QStringLiteral("Liberation Mono");
// Tahoma has no metric twin; DejaVu Sans (fonts-dejavu-core) is as wide and as plain.
const QString Tahoma = QStringLiteral("DejaVu Sans");

QMutex& lock() {
    static QMutex mutex;
    return mutex;
}

} // namespace

const QList<Substitution>& substitutions() {
    // Chinese in a Western face comes from the Song face, as Windows links Arial and its kin to SimSun;
    // Tahoma's Chinese has always come from the Hei face on our screens.
    static const QList<Substitution> table = {
        {QStringLiteral("宋体"), Song, {}},
        {QStringLiteral("SimSun"), Song, {}},
        {QStringLiteral("新宋体"), Song, {}},
        {QStringLiteral("NSimSun"), Song, {}},
        {QStringLiteral("黑体"), Hei, {}},
        {QStringLiteral("SimHei"), Hei, {}},
        {QStringLiteral("微软雅黑"), Hei, {}},
        {QStringLiteral("Microsoft YaHei"), Hei, {}},
        {QStringLiteral("Tahoma"), Tahoma, Hei},
        {QStringLiteral("Arial"), Sans, Song},
        {QStringLiteral("Helvetica"), Sans, Song},
        // The face of Delphi forms, and so of many an old template.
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

} // namespace reports::engine::FontFaces
