#pragma once

#include <QString>

// Where the top-level FROM of a SELECT starts, and whether the statement is a plain select of one table whose
// rows map one to one onto stored rows, so that it can take a rowid column and be written back. Only the shape
// of the text is judged; whether every column comes from that table is the engine's to say.
struct SelectShape {
    int fromPos = -1; // index of the FROM keyword, -1 when there is none at the top level
    bool simple = false;
    bool ordered = false; // ORDER BY, LIMIT, OFFSET, FETCH or FOR at the top level after FROM
};

// Strings, quoted names ("x", [x], `x`) and comments are skipped, so a keyword inside them counts for nothing;
// keywords compare without case. Joins, unions, DISTINCT, grouping, aggregates and subqueries in FROM all make
// a select that is not simple.
SelectShape scanSelect(const QString& sql);
