#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace reports::engine {

// The cursor a data band walks. The host implements it over its own result sets, and may move its real
// current row with it, so that values the host answers by callback follow the band record by record.
//
// After next() has passed the last record, eof() is true and value() still reads the last record; a
// dataset without records is eof() after first().
class ReportDataset {
public:
    virtual ~ReportDataset() = default;

    virtual void first() = 0;
    virtual void next() = 0;
    // One record back; false when there is none. Group footers use it to print with the last record of
    // their group, since a group ends only when the next record is read.
    virtual bool prior() = 0;
    virtual bool eof() const = 0;
    virtual bool isEmpty() const = 0;

    virtual QStringList fieldNames() const = 0;
    // Field names compare without case. An absent field is an invalid QVariant; NULL is a null QVariant of
    // the field's type or an invalid one, as the host likes: both print empty.
    virtual bool hasField(const QString& name) const = 0;
    virtual QVariant value(const QString& name) const = 0;

    // Called once before a report is prepared and once after, even when it fails: a host that moves its
    // real current row puts it back in endReport().
    virtual void beginReport() {}
    virtual void endReport() {}
};

} // namespace reports::engine
