#pragma once

#include "JetWriter.h"

#include <QList>
#include <QString>

// The tables of the old program as an office's Access file holds them, with a few letters whose values are
// the hard cases of the conversions. Column kinds as the old program declared them.
namespace OfficeFixture {

QString emptyJet4(); // the real empty Access database the writer starts from

// Every table of the old program; letters: that many in each of the account sets 1..sets.
QList<JetWriter::Table> tables(int sets = 2, int lettersPerSet = 3);
// The same tables with one cell replaced (by table and column name, in row `row`).
void setCell(QList<JetWriter::Table>& tables, const QString& table, int row, const QString& column, const QVariant& value);
JetWriter::Table* find(QList<JetWriter::Table>& tables, const QString& name);

} // namespace OfficeFixture
