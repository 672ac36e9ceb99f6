#pragma once

#include "EditMode.h"
#include "StoreResult.h"

#include <QString>

class RecordSet;

// The people of one staff role (业务主办人, 审核人 ...): a list of names the letter editor offers.
namespace StaffLists {

// Writes a name into the role's list: a new row (Add) or the current one (Modify). The name is taken with
// its blanks trimmed; an empty one is refused, and so is a name the list holds already, which would offer
// the clerk two entries that look alike. rows is the role's open list.
StoreResult save(RecordSet& rows, EditMode mode, const QString& name, const QString& roleCaption);

// What to ask before a person leaves the list.
QString deleteQuestion(const QString& name);
StoreResult remove(RecordSet& rows);

} // namespace StaffLists
