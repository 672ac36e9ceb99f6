#pragma once

#include "LegacyValues.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// An old Access file read through libmdb: its user tables, their columns and their rows (deleted rows are
// skipped, overflow rows and long memos followed). Values come off the page undecorated, see SourceValue.
// libmdb trusts the file; read a file you did not make in a child process (Isolation.h).
class AccessFile {
public:
    struct Column {
        QString name;
        int type = 0;
        int scale = 0;
    };
    struct Table {
        QString name;
        QList<Column> columns;
        qint64 declaredRows = 0; // what the table's definition says; the rows read are what counts
    };
    // rowNumber counts from 1 in the order rows are read. Return false to stop (error set by the callee).
    using RowSink = std::function<bool(qint64 rowNumber, const QList<LegacyValues::SourceValue>& row, QString* error)>;

    AccessFile();
    ~AccessFile();
    AccessFile(const AccessFile&) = delete;
    AccessFile& operator=(const AccessFile&) = delete;

    bool open(const QString& path, QString* error);
    void close();
    bool isJet3() const;
    QStringList tableNames() const; // user tables, in catalog order
    // The table's name as the file spells it, or empty (names compare without Latin case).
    QString findTable(const QString& name) const;
    bool describe(const QString& table, Table* def, QString* error);
    // Reads every row, giving the values of the wanted columns (indexes into Table::columns) in that order.
    // A text that does not decode, or a wanted column of a kind this reader cannot take, is an error naming
    // the table, row and column.
    bool read(const QString& table, const QList<int>& wanted, const RowSink& sink, QString* error);

private:
    struct Impl;
    Impl* d;
};
