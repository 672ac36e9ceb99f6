#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Test equipment: writes small Access (Jet 4) files holding the tables a test asks for. It starts from a real
// empty database made by Access, appends a table definition page, data pages and long-value pages per table,
// and registers each table in the catalog (MSysObjects). No indexes: readers scan the data pages. Every file
// a test writes is read back through mdb-export, so the fixtures are Jet files that others read, not only ours.
class JetWriter {
public:
    enum Kind { Bool = 1, Byte = 2, Integer = 3, Long = 4, Money = 5, Float = 6, Double = 7, Date = 8, Text = 10, Memo = 12,
                Ole = 11 };
    struct Column {
        QString name;
        int kind;
    };
    // Values: an invalid QVariant is null; Bool a bool; Byte/Integer/Long a qint64; Money a qint64 of
    // ten-thousandths; Float/Double/Date a double (Date: days since 1899-12-30); Text/Memo a QString, or a
    // QByteArray written as the raw bytes of the field (for text that does not decode).
    struct Table {
        QString name;
        QList<Column> columns;
        QList<QVariantList> rows;
    };

    // Writes emptyJet4 plus the tables to out. Text is stored compressed when it can be, as Access does.
    static bool write(const QString& emptyJet4, const QString& out, const QList<Table>& tables, QString* error);
};
