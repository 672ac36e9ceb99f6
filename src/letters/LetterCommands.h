#pragma once

class AppContext;
class RecordSet;
class QWidget;

// What the letter commands of the main window do to the current letter of the letter list. The caller has
// checked the operator's right; an empty list leaves nothing to do.
namespace LetterCommands {

// Asks, naming the project, and deletes the current letter.
void DeleteLetter(AppContext& ctx, RecordSet& letters, QWidget* parent);

// Blanks the current letter out (1) or restores it (0), posted at once; the letter stays current.
void SetBlankOut(AppContext& ctx, RecordSet& letters, int value, QWidget* parent);

} // namespace LetterCommands
