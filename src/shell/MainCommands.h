#pragma once

#include <QList>
#include <QString>

class TFrmMain;

// Where a command of the main window sits.
enum class CommandPlace {
    Button,         // a ribbon button with a command of its own
    MenuButton,     // a ribbon button that only drops its page's print menu
    Popup,          // an entry of the letter grid's popup menu
    PopupSeparator, // a rule between popup entries
    Key,            // a key of the grids alone, with no button or entry
};

// The grids a command serves: a popup entry shows in their popup menus, and a command with keys answers
// those keys while one of them has the focus.
enum GridMask { NoGrid = 0, LetterGrid = 1, AttorneyGrid = 2, BothGrids = 3 };

// The print menu a MenuButton drops, and what its items do while that button is down.
enum class PrintMenu { None, LetterPreview, LetterPrint, AttorneyPreview, AttorneyPrint };

// One row of the main window's command table. The window builds its ribbon and popup from the rows in order
// (a new group starts where the page or the group caption changes), and every trigger goes through one door:
// nothing without an open account set where one is needed, then the right, then the handler.
struct MainCommand {
    CommandPlace place;
    const char* page;  // ribbon page object name; nullptr for popup rows
    const char* group; // group caption on that page
    const char* objectName;
    const char* caption;
    const char* hint;
    const char* icon;  // breeze icon name; nullptr for none
    const char* right; // the right checked first; nullptr for a command open to everyone
    // Needs an open account set: the ribbon button is disabled without one, and a popup entry does nothing.
    bool needsOpenSet;
    // nullptr: the command's window is not there yet, and the right check is all it does.
    void (*handler)(TFrmMain&);
    PrintMenu menu = PrintMenu::None;
    // Shortcut keys, as QKeySequence reads them ("Ins; Ctrl+N"); shown beside a popup entry.
    const char* keys = nullptr;
    int grids = NoGrid;
};

struct RibbonPageRow {
    const char* objectName;
    const char* caption;
};

namespace MainCommands {

const QList<RibbonPageRow>& pages();
const QList<MainCommand>& all();
// The row with this object name, or nullptr.
const MainCommand* find(const QString& objectName);

} // namespace MainCommands
