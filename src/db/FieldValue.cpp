/*
 * Converts column values between the QVariant the database stores and the text and typed views the
 * program uses. Reads go through textOf and the as* accessors, which turn NULL into an empty
 * string, zero, an invalid date or false. Writes go through fromValue, which sorts a program value
 * by its type and passes strings and unrecognised types on to fromText. fromText maps empty text
 * to NULL and refuses text that does not parse. Dates are held as "yyyy-MM-dd" text and yes/no
 * values as integers.
 */
#include "FieldValue.h"

#include <QLocale>
#include <cmath>

QString FieldValue::numberText(double v) {
    // Shortest text that reads back to the same double, without a trailing ".0" (200 -> "200", 12.5 -> "12.5"),
    // in plain digits for every amount an office meets (1000000 -> "1000000", never "1e+06").
    if (std::fabs(v) < 1e15)
        return QString::number(v, 'f', QLocale::FloatingPointShortest);
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString FieldValue::textOf(const QVariant& value, FieldKind kind) {
    if (value.isNull())
        return QString();
    switch (kind) {
    case FieldKind::Number:
        // Only a double goes through numberText; any other type stored in a Number column is shown
        // by its own toString.
        if (value.typeId() == QMetaType::Double)
            return numberText(value.toDouble());
        return value.toString();
    case FieldKind::YesNo:
        // Any nonzero integer reads as "1", so a stored -1 shows as "1".
        return value.toLongLong() != 0 ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

QString FieldValue::asString() const { return textOf(m_value, m_kind); }

qint64 FieldValue::asInteger() const {
    if (m_value.isNull())
        return 0;
    // llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (m_value.typeId() == QMetaType::Double)
        return qint64(std::llround(m_value.toDouble()));
    bool ok = false;
    const qint64 v = m_value.toLongLong(&ok);
    if (ok)
        return v;
    // Last resort for text such as " 12.7 ", which gives 13; text that does not parse gives 0.
    return qint64(std::llround(m_value.toString().trimmed().toDouble()));
}

double FieldValue::asFloat() const { return m_value.isNull() ? 0.0 : m_value.toString().trimmed().toDouble(); }

QDate FieldValue::asDate() const { return m_value.isNull() ? QDate() : parseDate(m_value.toString()); }

bool FieldValue::asBool() const { return !m_value.isNull() && asInteger() != 0; }

QDate FieldValue::parseDate(const QString& text) {
    const QString t = text.trimmed();
    // The strict form comes first, then forms that accept one-digit months and days separated by
    // '-', '/' or '.'.
    static const char* const formats[] = {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d", "yyyy.M.d"};
    for (const char* f : formats) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    // A date written with a time of day still names its day.
    if (t.size() > 10 && (t.at(10) == QLatin1Char(' ') || t.at(10) == QLatin1Char('T')))
        return QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    return QDate();
}

bool FieldValue::fromText(const QString& text, FieldKind kind, const QString& fieldName, QVariant* out,
                          DbError* error) {
    // The reason is filled in only when the caller passed somewhere to put it; the lambda always
    // returns false.
    const auto refuse = [&] {
        if (error) {
            *error = DbError::aboutField(DbError::Kind::BadValue, fieldName);
            error->value = text;
            error->fieldKind = kind;
        }
        return false;
    };
    const QString t = text.trimmed();
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::Memo:
        *out = text;
        return true;
    case FieldKind::Long:
    case FieldKind::AutoNumber: {
        if (t.isEmpty()) {
            *out = QVariant();
            return true;
        }
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (!ok) {
            return refuse();
        }
        *out = v;
        return true;
    }
    case FieldKind::Number: {
        if (t.isEmpty()) {
            *out = QVariant();
            return true;
        }
        bool ok = false;
        // The C locale fixes '.' as the decimal point whatever the user's locale, so "1,5" is
        // refused; isfinite also refuses "inf" and "nan".
        const double v = QLocale::c().toDouble(t, &ok);
        if (!ok || !std::isfinite(v)) {
            return refuse();
        }
        *out = v;
        return true;
    }
    case FieldKind::Date: {
        if (t.isEmpty()) {
            *out = QVariant();
            return true;
        }
        const QDate d = parseDate(t);
        if (!d.isValid()) {
            return refuse();
        }
        *out = d.toString(QStringLiteral("yyyy-MM-dd"));
        return true;
    }
    case FieldKind::YesNo: {
        if (t.isEmpty()) {
            *out = QVariant();
            return true;
        }
        const QString l = t.toLower();
        // "-1" is accepted as true alongside "1" and "true", and all three are stored as 1.
        if (l == QLatin1String("1") || l == QLatin1String("true") || l == QLatin1String("-1")) {
            *out = qint64(1);
            return true;
        }
        if (l == QLatin1String("0") || l == QLatin1String("false")) {
            *out = qint64(0);
            return true;
        }
        return refuse();
    }
    }
    // Reached only when kind holds a value outside the enumerators.
    return false;
}

bool FieldValue::fromValue(const QVariant& value, FieldKind kind, const QString& fieldName, QVariant* out,
                           DbError* error) {
    if (value.isNull()) {
        *out = QVariant();
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        return fromText(value.toString(), kind, fieldName, out, error);
    case QMetaType::QDate:
        if (kind == FieldKind::Date || kind == FieldKind::Text || kind == FieldKind::Memo) {
            const QDate d = value.toDate();
            *out = d.isValid() ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant();
            return true;
        }
        break;
    // A bool is stored as 1 or 0 whatever the column's kind.
    case QMetaType::Bool:
        *out = qint64(value.toBool() ? 1 : 0);
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        if (kind == FieldKind::Number) {
            *out = value.toDouble();
            return true;
        }
        if (kind == FieldKind::Text || kind == FieldKind::Memo) {
            *out = numberText(value.toDouble());
            return true;
        }
        // For the other kinds a double goes through its text: 3.0 becomes "3" and is accepted as a
        // Long, while 3.5 becomes "3.5" and is refused.
        return fromText(numberText(value.toDouble()), kind, fieldName, out, error);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        if (kind == FieldKind::Number) {
            *out = value.toDouble();
            return true;
        }
        if (kind == FieldKind::Text || kind == FieldKind::Memo) {
            *out = value.toString();
            return true;
        }
        // An integer meant for a Date falls through to fromText: 5 becomes "5", which parseDate
        // rejects.
        if (kind == FieldKind::Date)
            break;
        *out = value.toLongLong();
        return true;
    default:
        break;
    }
    return fromText(value.toString(), kind, fieldName, out, error);
}
