/*
 * Two helpers for the dialogs: TrimBlanks strips a name as it is stored, and FillComboFromTable
 * checks a table and column against the schema before any SQL is built, then loads that column
 * into a combo box in ID order.
 */
#include "PubModule.h"

#include "ADOClass.h"
#include "AppContext.h"
#include "db/Database.h"

#include <QComboBox>

QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every code unit at or below 32 counts as blank, so spaces, tabs and line breaks go; an
    // all-blank text ends with begin equal to end and gives empty.
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

bool FillComboFromTable(AppContext& ctx, QComboBox* combo, const QString& table, const QString& field,
                        QString* error) {
    // Cleared first, so every failure leaves the combo empty.
    combo->clear();
    Database& db = ctx.connection();
    const QString exactTable = db.tableName(table);
    const QString exactField = exactTable.isEmpty() ? QString() : db.columnName(exactTable, field);
    if (exactTable.isEmpty() || exactField.isEmpty()) {
        if (error)
            *error = exactTable.isEmpty() ? QStringLiteral("数据库中没有表“%1”。").arg(table)
                                          : QStringLiteral("表“%1”中没有字段“%2”。").arg(table, field);
        return false;
    }
    TADOClass query(db, ctx.prompt);
    if (!query.Search(QStringLiteral("Select * from %1 order by ID").arg(Database::quoteIdentifier(exactTable)))) {
        if (error)
            *error = QStringLiteral("读取表“%1”失败。").arg(table);
        return false;
    }
    RecordSet& rs = query.Query();
    const int col = rs.fieldIndex(exactField);
    QStringList items;
    items.reserve(rs.recordCount());
    for (int row = 0; row < rs.recordCount(); ++row)
        items << rs.text(row, col);
    combo->addItems(items);
    return true;
}
