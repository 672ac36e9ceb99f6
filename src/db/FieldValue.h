#pragma once

#include "DbError.h"
#include "FieldKind.h"

#include <QDate>
#include <QVariant>

// Views of one stored value: as text, integer, float, date or yes/no, with NULL kept apart from empty text.
// Dates are stored as text "yyyy-MM-dd"; Numbers as doubles whose text is the shortest that round-trips.
class FieldValue {
public:
    FieldValue() = default;
    FieldValue(QVariant value, FieldKind kind) : m_value(std::move(value)), m_kind(kind), m_valid(true) {}

    bool isValid() const { return m_valid; }
    bool isNull() const { return m_value.isNull(); }
    FieldKind kind() const { return m_kind; }
    const QVariant& value() const { return m_value; }

    QString asString() const;
    qint64 asInteger() const;
    double asFloat() const;
    QDate asDate() const;
    bool asBool() const;

    // The text of a value of the given kind, as grids, reports and edits show it.
    static QString textOf(const QVariant& value, FieldKind kind);
    static QString numberText(double v);
    // Turns user or program text into the stored value for a kind. Empty text gives NULL for every kind but
    // Text and Memo. Returns false, with a reason naming the field and the text, for text that is not of the kind.
    static bool fromText(const QString& text, FieldKind kind, const QString& fieldName, QVariant* out,
                         DbError* error);
    // Normalises a program value (QDate, bool, numbers in text) to what the database stores for the kind.
    static bool fromValue(const QVariant& value, FieldKind kind, const QString& fieldName, QVariant* out,
                          DbError* error);
    static QDate parseDate(const QString& text);

private:
    QVariant m_value;
    FieldKind m_kind = FieldKind::Text;
    bool m_valid = false;
};
