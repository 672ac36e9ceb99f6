#pragma once

#include <QString>

class QDateTimeEdit;

// Lets a date field take digits the way date fields do: the section under the cursor is the one typed over,
// and a filled section hands on to the next. Qt's own field only overwrites a selected section, so digits
// typed after a click into the text, or after Home, were refused and the date stayed as it was. A click
// into the text now selects the section clicked, and a digit typed with nothing selected first selects the
// section at the cursor.
void TypeDatesBySection(QDateTimeEdit* edit);

// What the clerk typed into the field in the last go, when the field refused a digit of it: "20260230" leaves
// the field at 2026-02-03 and a phone number leaves only its first four digits as a year, so the date shown is
// not the one typed. Empty while the date is the one typed, and again once the date is set anew (typed whole,
// picked from the calendar, stepped with the arrow keys or set by the program). A field still showing a text
// that is no date yet (2026年02月30日, before Qt puts the last valid date back) answers with what was typed too.
QString RefusedDateTyping(const QDateTimeEdit* edit);
