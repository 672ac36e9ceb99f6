#pragma once

#include <QString>

// What a column holds, as the program reads and writes it. The declared SQL type of each column carries it
// (see data/schema.sql); anything the program does not recognise is treated as text.
enum class FieldKind { Text, Long, Number, Date, YesNo, Memo, AutoNumber };

FieldKind fieldKindFromDeclType(const QString& declType, bool isRowIdAlias);
QString fieldKindName(FieldKind kind);
