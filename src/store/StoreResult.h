#pragma once

#include <QString>

// What every rule of the store answers: done, or not done with the reason in the clerk's words. The store shows
// nothing; the dialog, the command-line tool or the test decides how to tell it.
class StoreResult {
public:
    static StoreResult done() { return StoreResult(); }
    static StoreResult refused(const QString& reason);
    // A refusal about one input, named by the column it is stored in, so that a dialog can put the cursor
    // there.
    static StoreResult refused(const QString& reason, const QString& field);

    bool ok() const { return m_reason.isEmpty(); }
    explicit operator bool() const { return ok(); }
    // Empty when done.
    const QString& reason() const { return m_reason; }
    // The column the refusal is about; empty when it is about no single input.
    const QString& field() const { return m_field; }

private:
    QString m_reason;
    QString m_field;
};
