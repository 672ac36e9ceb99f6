#pragma once

#include <QList>
#include <QString>

// A letter as the clerk filled it in, before the store takes it: every column as typed text (the stored kinds
// are made from it on the way in: empty text stores nothing, "12.50" a number), and what the editor knew
// about its number.
struct LetterDraft {
    struct Column {
        QString name;
        QString text;
    };

    int itemId = 0;   // the account set a new letter joins
    QString number;   // RefNumber as the editor showed or the clerk typed it
    // The clerk typed the number: the account set had no numbered letter when the editor opened, so the clerk
    // chose where its numbering starts.
    bool numberTyped = false;
    int validDays = 0; // 有效期(天): DateEnd is DateStart plus these days
    QList<Column> columns; // every other column, ItemID and RefNumber excepted

    // The text of a column, empty when the draft does not name it.
    QString text(const QString& column) const {
        for (const Column& c : columns)
            if (c.name.compare(column, Qt::CaseInsensitive) == 0)
                return c.text;
        return {};
    }
};
