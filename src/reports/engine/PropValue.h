#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace reports::engine {

// One tagged value of a binary property stream (PropData). Strings and binaries keep their raw bytes so
// that a value the engine does not interpret is written back byte for byte.
struct PropValue {
    enum Tag : quint8 {
        Null = 0,
        List = 1,
        Int8 = 2,
        Int16 = 3,
        Int32 = 4,
        Extended = 5,
        String = 6,
        Ident = 7,
        False = 8,
        True = 9,
        Binary = 10,
        Set = 11,
        LString = 12,
        Nil = 13,
        Single = 15,
        Currency = 16,
        Date = 17,
        WString = 18,
        Int64 = 19,
        Utf8String = 20,
        Double = 21
    };

    quint8 tag = Null;
    qint64 integer = 0;     // Int8 … Int64
    QByteArray bytes;       // strings, binaries, and the fixed-size floating kinds as stored
    QList<PropValue> items; // List; Set keeps its names as String items

    // The text of a string value: UTF-16 and UTF-8 kinds as such, the ANSI kinds as UTF-8 when valid, else
    // GBK.
    QString text() const;

    bool operator==(const PropValue& other) const;
};

} // namespace reports::engine
