#pragma once

#include "StoreResult.h"

#include <QString>

class RecordSet;

// The company's own data (R_Corp): one row, printed on every letter.
namespace Company {

struct Data {
    QString corpName;
    QString tel;
    QString fax;
    QString address;
    QString licenceName;
    QString refCodeShort; // the prefix of the printed number, as in 浙建介NO：2009001号
};

// The name and the number's prefix must be there; the refusal names the column to correct.
StoreResult check(const Data& data);
// Checks, then writes the company's row through the open list of R_Corp: the first row whichever row the list
// stands on, or a new one when the table is empty.
StoreResult save(RecordSet& rows, const Data& data);

} // namespace Company
