#pragma once

#include "EditMode.h"
#include "LetterDraft.h"
#include "StoreResult.h"

#include <QString>
#include <optional>

class Database;
class Transaction;
class RecordSet;

// Every change of a letter passes here: issuing one under the next number of its account set, modifying,
// voiding and restoring, deleting. The rules (what a letter must hold, its amounts and period, numbering under
// several seats, the duplicate question, a commit whose answer was lost) live here once, below every window;
// the editor, the letter commands, the command-line tool and the tests call the same operations.
//
// A caller that shows a list hands its result set, and the change is written through it so that the list
// shows it at once; without one the store writes on its own.
class LetterStore {
public:
    explicit LetterStore(Database& db);

    // The number a new letter of the account set gets: one more than its highest whole number; empty when the
    // set has no numbered letter yet (see firstNumber).
    StoreResult nextNumber(int itemId, QString* next);
    // What the editor offers as the first number of a set of that year: 2010 → 2010001.
    static QString firstNumber(int year);

    // The save checks in the order the clerk meets them: project and builder, the number the clerk typed to
    // start a set, the amounts, the period. The refusal names the column to correct.
    static StoreResult check(const LetterDraft& draft, EditMode mode);

    // A letter of the same project (compared without Latin case) already issued in the account set: the
    // clerk must say whether a second one is wanted.
    struct Question {
        QString title;
        QString text;
    };
    StoreResult duplicateQuestion(int itemId, const QString& project, std::optional<Question>* question);

    // The outcome of a write.
    struct Outcome {
        QString number;            // the number the new letter got (another seat may have taken the one shown)
        qint64 rowId = -1;         // the stored row
        bool listStale = false;    // the list shows what the database may not hold: read it again
        std::optional<Question> question; // asked before anything is written; nothing was
    };
    enum class Duplicate { Ask, Wanted };

    // Issues a letter in the draft's account set. The number is taken under the set's lock, in the
    // transaction that writes the letter: a number shown when the editor opened, or the first number typed
    // for a set that a colleague has started since, gives way to the next free one. With Duplicate::Ask a
    // duplicate project ends in outcome->question and nothing is written.
    StoreResult add(const LetterDraft& draft, RecordSet* list, Duplicate duplicate, Outcome* outcome);
    // Changes the list's current letter; its number and account set stay.
    StoreResult modify(RecordSet& list, const LetterDraft& draft, Outcome* outcome);
    // Voids (true) or restores (false) the list's current letter; it stays current.
    StoreResult setVoided(RecordSet& list, bool voided);
    // What to ask before the list's current letter is deleted, naming its project.
    static QString deleteQuestion(const RecordSet& list);
    StoreResult remove(RecordSet& list);

private:
    bool begin(Transaction& transaction, QString* why);
    // After a commit that got no answer: whether the row reached the database, checked once the connection
    // is back. Done when it is there as written; otherwise why the clerk must look again.
    StoreResult confirmLostCommit(const RecordSet& written, int row, const QString& failure);

    Database& m_db;
};
