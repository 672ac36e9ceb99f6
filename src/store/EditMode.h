#pragma once

// What an editor is opened for: Add writes a new row (a letter joins the open account set under its next
// number), Modify changes the row the list stands on.
enum class EditMode { Add = 1, Modify = 2 };
