/*
 * Classifies a file as a Jet 3, Jet 4 or ACE Access database, or as none, from its first 32 bytes
 * alone. A file that cannot be opened counts as NotJet.
 */
#include "LegacyFormat.h"

#include <QFile>

namespace LegacyFormat {

Kind sniffHeader(const QByteArray& h) {
    // Page 0 begins 00 01 00 00, the engine's name, and at 0x14 the format version.
    if (h.size() < 0x15 || !h.startsWith(QByteArray("\x00\x01\x00\x00", 4)))
        return Kind::NotJet;
    const QByteArray name = h.mid(4, 16);
    // The byte at 0x14 is why at least 0x15 bytes are required. A value of 0 means Jet 3, and any
    // other value means Jet 4.
    const int version = static_cast<unsigned char>(h.at(0x14));
    if (name == QByteArray("Standard Jet DB\0", 16))
        return version == 0 ? Kind::Jet3 : Kind::Jet4;
    if (name == QByteArray("Standard ACE DB\0", 16))
        return Kind::Ace;
    return Kind::NotJet;
}

Kind sniff(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Kind::NotJet;
    return sniffHeader(f.read(32));
}

bool isAccess(Kind kind) { return kind != Kind::NotJet; }

QString describe(Kind kind) {
    switch (kind) {
    case Kind::Jet3: return QStringLiteral("Access 97（Jet 3）");
    case Kind::Jet4: return QStringLiteral("Access 2000–2003（Jet 4）");
    case Kind::Ace: return QStringLiteral("Access 2007 及以后（ACE）");
    case Kind::NotJet: break;
    }
    return QStringLiteral("不是 Access 数据库");
}

} // namespace LegacyFormat
