#pragma once

#include <QHash>
#include <QString>

// The program writes its SQL once, in the file engine's dialect. The server engine takes it through here:
// "?" marks become $1, $2 ...; LIKE keeps its Latin-case-blind meaning (ILIKE); GLOB becomes the schema's own
// glob operator; char() becomes chr(); table and column names are spelled as the schema spells them (the server
// folds unquoted names to lower case, the file engine ignores case), and so are aliases after AS.
// Strings, quoted names and comments pass unchanged apart from the spelling of known names.
namespace PgDialect {

struct Translation {
    QString sql;
    int parameters = 0;
    QString firstWord; // upper-cased first keyword: SELECT, INSERT, ...
};

// names: lower-cased name -> the schema's spelling, for every table and column.
Translation translate(const QString& sql, const QHash<QString, QString>& names);

} // namespace PgDialect
