#pragma once

#include <QString>

class Prompt;
class QWidget;

// What a clerk expects checked in an agent's data. Neither is a refusal: an old card, a foreign passport or
// an age written "约40" may be what the office really has, so the clerk is warned and may save anyway.

// An identity card number: 18 characters (17 digits and a check digit, "X" for ten, computed by the national
// rule) or an old 15-digit one. Blanks at the ends do not count.
bool IsIdCardNumber(const QString& text);

// Warns about an ID number that is not a card number and an age that is not a whole number (empty ones pass)
// in one question, No the default. True when there was nothing to warn about or the clerk chose to save.
bool AcceptPersonData(Prompt& prompt, QWidget* parent, const QString& idNumber, const QString& age);
