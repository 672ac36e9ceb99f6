#pragma once

#include <QList>
#include <QRawFont>
#include <QString>
#include <QStringList>

// The one table of font faces of the whole program, below the screens and the report engine alike, so that
// a name never means two faces. It knows nothing else of the program (QtGui only).
//
// The faces templates and screens name are Windows faces. Each is printed in one installed face chosen by
// name here, never in whatever the system's font configuration would fall back to: which faces happen to
// be installed beside ours must not move a line of a letter.
namespace FontFaces {

struct Substitution {
    QString name; // as a template or screen writes it
    QString face; // the installed face printed for it
    // Where the face has no glyph (Chinese in a Western face): the face Windows links it to.
    QString fallback;
};

// Every name the program knows, with its face.
const QList<Substitution>& substitutions();

// The face for a name nobody knows and no installed face carries: the Song face, the body face of Chinese
// documents, as a Chinese Windows prints a face it does not have.
QString defaultFace();

// The face printed for a name: its stand-in, else the name itself when a face of that name is installed,
// else defaultFace(). Case is ignored, as Windows ignores it.
QString faceFor(const QString& name);

// The families a font made for a name gets. A known or installed name stays first, so that the font still
// says what the template named (宋体 is 宋体), with its face behind it; install() makes the name itself
// resolve to that face. A name nobody has becomes defaultFace() alone: left in the font, the system's
// font configuration would choose the face.
QStringList familiesFor(const QString& name);

// Whether a font, as Qt lays it out, has Tahoma's published metrics (em 2048: ascent 2049, descent 423,
// digits 1118 wide). A Tahoma stand-in that has them prints for Tahoma; one that has not is left out.
bool hasTahomaMetrics(const QRawFont& font);

// Installs the substitutions for QFont (QFont::insertSubstitution), so that a QFont made from a Windows
// name anywhere in the program gets the same face. The first call does the work; later ones return at once.
void install();

} // namespace FontFaces
