#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the importer and its reader process say to each other. The parent starts the command-line tool with
// the hidden command below and writes one request to its standard input (the key travels there, never in the
// argument list another user can read); the reader answers with one message per line on its standard output.
// Its standard error is the libraries' own chatter and is never shown.
namespace ReaderProtocol {

inline constexpr char kCommand[] = "legacy-reader";

struct Request {
    QString mdb;      // the old database file
    QString building; // the new database being filled (made, with its tables, by the parent)
    QByteArray key;   // of the new database
};
QByteArray encode(const Request& request);
// False for anything that is not a whole request.
bool decode(const QByteArray& bytes, Request* request);

enum class Tag {
    Table,   // table, rows the old table declares: a table begins
    Rows,    // table, rows so far, rows declared
    Done,    // table, rows read
    Set,     // account set ("-" for letters of none), letters, sum of CountCost (shortest round-trip text)
    Note,    // text: something the office should know
    Left,    // text: something that did not come in
    Cut,     // table, the row in the office's words, column, characters kept: a long text not read whole
    MadeSet, // account set, year (may be empty): made for letters whose set the old file lacks
    Error,   // text: why the reader stopped
    End,     // everything read and committed
};

struct Message {
    Tag tag = Tag::Error;
    QStringList fields;
};

// One line, newline included. Tabs, line breaks and backslashes inside a field are escaped.
QByteArray encode(const Message& message);
// A line without its newline; nothing for a line that is no message (a stray print of a library).
std::optional<Message> decode(const QByteArray& line);

} // namespace ReaderProtocol
