#pragma once

#include <QString>

// What every rule of the store answers: done, or not done with the reason in the clerk's words. The store shows
// nothing; the dialog, the command-line tool or the test decides how to tell it.
class StoreResult {
public:
    static StoreResult done() { return StoreResult(); }
    static StoreResult refused(const QString& reason);

    bool ok() const { return m_reason.isEmpty(); }
    explicit operator bool() const { return ok(); }
    // Empty when done.
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};
