#pragma once

class QDateTimeEdit;

// Lets a date field take digits the way date fields do: the section under the cursor is the one typed over,
// and a filled section hands on to the next. Qt's own field only overwrites a selected section, so digits
// typed after a click into the text, or after Home, were refused and the date stayed as it was. A click
// into the text now selects the section clicked, and a digit typed with nothing selected first selects the
// section at the cursor.
void TypeDatesBySection(QDateTimeEdit* edit);
