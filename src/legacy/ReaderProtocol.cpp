/*
 * Turns the importer's request and the reader's messages into tab-separated, newline-ended lines
 * and back again. kNames pairs each Tag with its leading word and the number of fields that follow
 * it, and both message functions go through that table. Each field is escaped on its UTF-8 bytes,
 * so a tab or line break inside a field never splits the line. Decoding rejects an unknown word, a
 * wrong field count or a bad escape.
 */
#include "ReaderProtocol.h"

namespace ReaderProtocol {

namespace {

struct Name {
    Tag tag;
    const char* word;
    int fields;
};
// Decoding needs exactly fields + 1 parts: "DONE\tOrders\t12" has three parts, and DONE takes 2,
// so it is accepted.
constexpr Name kNames[] = {
    {Tag::Table, "TABLE", 2}, {Tag::Rows, "ROWS", 3},   {Tag::Done, "DONE", 2},       {Tag::Set, "SET", 3},
    {Tag::Note, "NOTE", 1},   {Tag::Left, "LEFT", 1},   {Tag::Cut, "CUT", 4},         {Tag::MadeSet, "MADESET", 2},
    {Tag::Error, "ERROR", 1}, {Tag::End, "END", 0},
};

// Multibyte UTF-8 bytes are all 0x80 or above, so only the four ASCII characters below are ever
// rewritten.
QByteArray escape(const QString& field) {
    QByteArray out;
    const QByteArray bytes = field.toUtf8();
    out.reserve(bytes.size());
    for (char c : bytes) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::optional<QString> unescape(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\\') {
            out += bytes[i];
            continue;
        }
        // A lone backslash at the end, or an escape other than the four that escape() writes,
        // makes the whole line invalid.
        if (++i == bytes.size())
            return std::nullopt;
        switch (bytes[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return std::nullopt;
        }
    }
    return QString::fromUtf8(out);
}

std::optional<QStringList> fieldsOf(const QByteArray& line) {
    QStringList fields;
    // Splitting on raw tabs is sound because escaped fields hold none.
    for (const QByteArray& part : line.split('\t')) {
        const auto field = unescape(part);
        if (!field)
            return std::nullopt;
        fields << *field;
    }
    return fields;
}

QByteArray join(const QStringList& fields) {
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += '\t';
        line += escape(fields[i]);
    }
    return line + '\n';
}

} // namespace

QByteArray encode(const Request& request) {
    return join({QStringLiteral("REQUEST"), request.mdb, request.building, QString::fromLatin1(request.key.toHex())});
}

bool decode(const QByteArray& bytes, Request* request) {
    if (!bytes.endsWith('\n'))
        return false;
    const auto fields = fieldsOf(bytes.chopped(1));
    if (!fields || fields->size() != 4 || fields->at(0) != QLatin1String("REQUEST") || fields->at(1).isEmpty() ||
        fields->at(2).isEmpty())
        return false;
    const QByteArray hex = fields->at(3).toLatin1();
    const QByteArray key = QByteArray::fromHex(hex);
    // fromHex skips what it cannot read, so only text that re-encodes to itself (case aside) is
    // taken as the key.
    if (key.toHex() != hex.toLower())
        return false;
    *request = {fields->at(1), fields->at(2), key};
    return true;
}

QByteArray encode(const Message& message) {
    for (const Name& n : kNames)
        if (n.tag == message.tag)
            return join(QStringList{QString::fromLatin1(n.word)} + message.fields);
    // A tag missing from kNames encodes to an empty line.
    return {};
}

std::optional<Message> decode(const QByteArray& line) {
    const auto fields = fieldsOf(line);
    if (!fields || fields->isEmpty())
        return std::nullopt;
    for (const Name& n : kNames)
        if (fields->first() == QLatin1String(n.word)) {
            if (fields->size() != n.fields + 1)
                return std::nullopt;
            return Message{n.tag, fields->mid(1)};
        }
    return std::nullopt;
}

} // namespace ReaderProtocol
