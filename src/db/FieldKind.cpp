/*
 * Maps a column's declared type to a FieldKind by prefix and gives each kind a display name.
 */
#include "FieldKind.h"

FieldKind fieldKindFromDeclType(const QString& declType, bool isRowIdAlias) {
    const QString t = declType.trimmed().toUpper();
    // A rowid alias is AutoNumber whatever type it declares.
    if (isRowIdAlias)
        return FieldKind::AutoNumber;
    if (t.startsWith(QLatin1String("DATE")))
        return FieldKind::Date;
    if (t.startsWith(QLatin1String("MEMO")))
        return FieldKind::Memo;
    if (t.startsWith(QLatin1String("YESNO")))
        return FieldKind::YesNo;
    // INTEGER and INT8 both give Long, but LONG must match whole, so LONGTEXT falls through to
    // Text.
    if (t.startsWith(QLatin1String("INT")) || t == QLatin1String("LONG"))
        return FieldKind::Long;
    if (t.startsWith(QLatin1String("REAL")) || t.startsWith(QLatin1String("NUM")) ||
        t.startsWith(QLatin1String("DOUB")) || t.startsWith(QLatin1String("FLOA")))
        return FieldKind::Number;
    // Anything else, an empty type included, is Text.
    return FieldKind::Text;
}

QString fieldKindName(FieldKind kind) {
    switch (kind) {
    case FieldKind::Text: return QStringLiteral("Text");
    case FieldKind::Long: return QStringLiteral("Long");
    case FieldKind::Number: return QStringLiteral("Number");
    case FieldKind::Date: return QStringLiteral("Date");
    case FieldKind::YesNo: return QStringLiteral("Yes/No");
    case FieldKind::Memo: return QStringLiteral("Memo");
    case FieldKind::AutoNumber: return QStringLiteral("AutoNumber");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("Text");
}
