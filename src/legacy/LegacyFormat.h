#pragma once

#include <QString>

// What the first page of a file says it is. Decided by the header alone, never by a failed open.
namespace LegacyFormat {

enum class Kind { NotJet, Jet3, Jet4, Ace };

Kind sniff(const QString& path);
Kind sniffHeader(const QByteArray& firstBytes);
bool isAccess(Kind kind);
QString describe(Kind kind); // for messages: "Access 97（Jet 3）" ...

} // namespace LegacyFormat
