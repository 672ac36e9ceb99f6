#pragma once

#include <QString>

class Prompt;
class QLineEdit;

// Makes a line edit an amount field that keeps every habit of a text field: Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+X and
// Ctrl+Z, the context menu and dropping text all work. What would leave the field holding something other than
// plain decimal digits with at most one point (a minus sign, a letter, a second point) is refused whole, typed or
// pasted, and the user is told why, naming the field by `caption`: a pasted "-500" never turns into 500.
// Blanks around a pasted amount are dropped. The field's undo history is kept across a refusal.
void TypeAmountsOnly(QLineEdit* edit, Prompt& prompt, const QString& caption);

// The text an amount field accepts while it is typed: empty, digits, one point anywhere among them.
bool IsAmountText(const QString& text);
