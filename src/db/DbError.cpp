/*
 * Sorts engine result codes into DbError kinds and gives each kind plain English words. fromEngine
 * masks an extended code down to its primary code for every case but the trigger refusal, which
 * needs the full code; plainText words the data layer's own refusals and the server's, and for the
 * engine's kinds falls back to the engine's text or its standard description of the code.
 */
#include "DbError.h"

#include <sqlcipher/sqlite3.h>

DbError DbError::fromEngine(int code, const QString& text) {
    DbError e;
    e.engineCode = code;
    e.engineText = text;
    // Example: SQLITE_CONSTRAINT_UNIQUE is 2067; 2067 & 0xff is 19, SQLITE_CONSTRAINT, and being
    // no trigger variant it becomes a plain Constraint.
    switch (code & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: e.kind = Kind::Engine; break; // asked about a failure that was none: still a failure
    case SQLITE_READONLY:
    case SQLITE_PERM: e.kind = Kind::ReadOnly; break;
    case SQLITE_CANTOPEN: e.kind = Kind::CannotOpen; break;
    case SQLITE_FULL: e.kind = Kind::DiskFull; break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: e.kind = Kind::Busy; break;
    case SQLITE_CORRUPT: e.kind = Kind::Damaged; break;
    case SQLITE_NOTADB: e.kind = Kind::WrongKeyOrNotDatabase; break;
    case SQLITE_CONSTRAINT:
        // Compared whole, since only the trigger variant means a trigger refused, with its own
        // words in engineText.
        e.kind = code == SQLITE_CONSTRAINT_TRIGGER ? Kind::TriggerRefusal : Kind::Constraint;
        break;
    case SQLITE_IOERR: e.kind = Kind::Io; break;
    case SQLITE_ERROR:
    case SQLITE_RANGE:
    // Faults in the statement itself: a syntax error or missing table, a parameter index out of
    // range, a type mismatch.
    case SQLITE_MISMATCH: e.kind = Kind::BadStatement; break;
    // Any code not listed, such as SQLITE_INTERRUPT or SQLITE_NOMEM, is a plain engine failure.
    default: e.kind = Kind::Engine; break;
    }
    return e;
}

QString DbError::plainText() const {
    switch (kind) {
    case Kind::None: return {};
    case Kind::Missing: return QStringLiteral("file not found");
    case Kind::NotReadable: return QStringLiteral("file not readable");
    case Kind::AlreadyExists: return QStringLiteral("file exists and is not overwritten");
    case Kind::WrongKeyOrNotDatabase: return QStringLiteral("wrong key or not a database");
    case Kind::Damaged: return QStringLiteral("database damaged");
    case Kind::NotOurs: return QStringLiteral("not this program's database (no schema version)");
    case Kind::NotOpen: return QStringLiteral("database not open");
    case Kind::EmptyStatement: return QStringLiteral("empty statement");
    case Kind::SeveralStatements: return QStringLiteral("more than one statement");
    case Kind::ParameterCount:
        // Example: expected 2 and given 3 read "statement takes 2 parameters, 3 given".
        return QStringLiteral("statement takes %1 parameters, %2 given").arg(expected).arg(given);
    case Kind::NotAQuery: return QStringLiteral("statement returns no rows");
    case Kind::SetClosed: return QStringLiteral("result set not open");
    case Kind::NotUpdatable: return QStringLiteral("result set cannot be changed");
    case Kind::NotEditing: return QStringLiteral("result set not being edited");
    case Kind::NoRecordToEdit: return QStringLiteral("no record to edit");
    case Kind::NoRecordToDelete: return QStringLiteral("no record to delete");
    case Kind::NoSuchField: return QStringLiteral("no field %1").arg(field);
    case Kind::AutoNumberField: return QStringLiteral("field %1 is numbered by the database").arg(field);
    case Kind::BadValue: return QStringLiteral("\"%1\" does not fit field %2").arg(value, field);
    case Kind::RecordGone: return QStringLiteral("record no longer in the database");
    case Kind::RecordGoneNotSaved: return QStringLiteral("record no longer in the database, change not saved");
    case Kind::ServerUnreachable: return QStringLiteral("database server not reachable");
    case Kind::ServerLogin: return QStringLiteral("database server refused the login");
    // field is the kind of object and value its name, as in "permission denied for table Orders".
    case Kind::ServerPermission: return QStringLiteral("permission denied for %1 %2").arg(field, value);
    case Kind::ServerTls: return QStringLiteral("no encrypted connection: %1").arg(engineText);
    case Kind::ServerTimeout: return QStringLiteral("database server did not answer in time");
    case Kind::ChangedByOther: return QStringLiteral("record changed by another user since it was read");
    case Kind::ReadOnly:
    case Kind::CannotOpen:
    case Kind::DiskFull:
    case Kind::Busy:
    case Kind::Constraint:
    case Kind::TriggerRefusal:
    case Kind::Io:
    case Kind::BadStatement:
    // These kinds have no fixed words and break out to the engine's text below.
    case Kind::Engine: break;
    }
    // With no engineText, the engine's standard description of engineCode is used instead.
    return engineText.isEmpty() ? QString::fromUtf8(sqlite3_errstr(engineCode)) : engineText;
}
