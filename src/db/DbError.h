#pragma once

#include "FieldKind.h"

#include <QString>
#include <cstddef>

// Why the data layer refused or failed: a kind the caller can act on, the engine's own words for the log, and
// what the refusal is about. The data layer never words a message for the user; whoever shows one does, from
// the kind (see Database::setDescriber).
struct DbError {
    enum class Kind {
        None,
        // Opening the file
        Missing,
        NotReadable,
        CannotOpen,
        WrongKeyOrNotDatabase,
        Damaged,
        NotOurs,
        AlreadyExists,
        // The engine at work
        ReadOnly,
        DiskFull,
        Busy,
        Constraint,
        TriggerRefusal, // a trigger of the schema said no, in the words it was written with (engineText)
        Io,
        BadStatement,
        Engine,
        // Our own refusals
        NotOpen,
        EmptyStatement,
        SeveralStatements,
        ParameterCount,
        NotAQuery,
        SetClosed,
        NotUpdatable,
        NotEditing,
        NoRecordToEdit,
        NoRecordToDelete,
        NoSuchField,
        AutoNumberField,
        BadValue,
        RecordGone,
        RecordGoneNotSaved,
        // The server engine
        ServerUnreachable, // no answer from the server, or it went away; the next command connects again
        ServerLogin,       // the server refused the user or password (field: "password-file" or "environment" when
                           // the password came from there rather than from the user)
        ServerPermission,  // the account (account) lacks a right on an object: field says what it is ("schema",
                           // "table", "sequence", "database"), value names it
        ServerTls,         // the encrypted connection SslMode asks for could not be made (field: "no-tls" when
                           // the server offers none, "certificate" when its certificate was not trusted)
        ServerTimeout,     // the server gave no answer in time and the statement was cancelled
        ChangedByOther,    // another seat changed the row since it was read; nothing was written
    };

    Kind kind = Kind::None;
    int engineCode = 0; // the engine's extended result code; 0 for our own refusals
    QString engineText; // the engine's own words: for the developer's console, never for a box
    QString field;      // the field a refusal names
    QString value;      // the text that was refused
    FieldKind fieldKind = FieldKind::Text;
    QString account;  // the server account a refusal concerns
    int expected = 0; // parameter counts
    int given = 0;

    bool isError() const { return kind != Kind::None; }

    // Sorts an engine result code (primary or extended) into a kind.
    static DbError fromEngine(int code, const QString& text);
    static DbError of(Kind kind) {
        DbError e;
        e.kind = kind;
        return e;
    }
    static DbError aboutField(Kind kind, const QString& field) {
        DbError e = of(kind);
        e.field = field;
        return e;
    }

    // Plain words without any user interface language, for connections nobody gave a describer (the
    // command-line tool and tests) and for the developer's console.
    QString plainText() const;
};

// Words a user can read for a reason; each connection has one (Database::setDescriber).
using DbDescriber = QString (*)(const DbError&);

// Where a call that fails leaves its reason: whole (DbError*), as words for the user made by the connection's
// describer (QString*), or nowhere (nullptr). Every call of the data layer reports this one way: false and the
// reason here.
class DbErrorOut {
public:
    DbErrorOut(std::nullptr_t = nullptr) {}
    DbErrorOut(DbError* error) : m_error(error) {}
    DbErrorOut(QString* text) : m_text(text) {}

    void put(const DbError& error, DbDescriber describe) const {
        if (m_error)
            *m_error = error;
        if (m_text)
            *m_text = describe ? describe(error) : error.plainText();
    }
    bool wanted() const { return m_error || m_text; }

private:
    DbError* m_error = nullptr;
    QString* m_text = nullptr;
};
